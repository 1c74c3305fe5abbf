#!/bin/sh
# Builds the Debian package from this build folder and checks what it holds, its desktop
# entry and AppStream metadata, the hardening of its programs, lintian's verdict, and that its
# programs run once unpacked. Exit 77: skipped (scripts/setup installs every tool).
set -eu
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps readelf desktop-file-validate appstreamcli lintian; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/dravolink_*_*.deb)
echo "package: $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
for path in ./usr/bin/dravolink ./usr/bin/ztsim \
            ./usr/share/applications/org.dravolink.Dravolink.desktop \
            ./usr/share/metainfo/org.dravolink.Dravolink.metainfo.xml \
            ./usr/share/icons/hicolor/scalable/apps/dravolink.svg \
            ./usr/share/man/man1/dravolink.1.gz ./usr/share/man/man1/ztsim.1.gz; do
  grep -qx "$path" "$work/contents" || { echo "FAIL: $path missing"; cat "$work/contents"; exit 1; }
done
if [ -x "$build/cli/ztctl" ]; then
  for path in ./usr/bin/ztctl ./usr/share/man/man1/ztctl.1.gz; do
    grep -qx "$path" "$work/contents" || { echo "FAIL: $path missing"; exit 1; }
  done
fi

fields=$(dpkg-deb -f "$deb" Package Version Architecture Maintainer Section Priority Depends)
echo "$fields"
echo "$fields" | grep -q '^Depends:.*libqt6widgets6' || { echo "FAIL: run-time dependencies not found"; exit 1; }
echo "$fields" | grep -q '^Section: electronics' || { echo "FAIL: section"; exit 1; }

dpkg-deb -x "$deb" "$work/root"
version=$(dpkg-deb -f "$deb" Version)
export QT_QPA_PLATFORM=offscreen
for program in dravolink ztsim; do
  "$work/root/usr/bin/$program" --help >"$work/help" 2>&1 || { echo "FAIL: $program --help"; cat "$work/help"; exit 1; }
  grep -q -- '--help' "$work/help" || { echo "FAIL: $program --help printed no options"; exit 1; }
  out=$("$work/root/usr/bin/$program" --version)
  [ "$out" = "$program $version" ] || { echo "FAIL: $program --version said '$out', expected '$program $version'"; exit 1; }
done

desktop-file-validate "$work/root/usr/share/applications/org.dravolink.Dravolink.desktop" ||
  { echo "FAIL: desktop entry"; exit 1; }
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.dravolink.Dravolink.metainfo.xml" ||
  { echo "FAIL: AppStream metadata"; exit 1; }
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$work/root/usr/share/metainfo/org.dravolink.Dravolink.metainfo.xml" ||
  { echo "FAIL: the AppStream metadata has no release $version"; exit 1; }

# Debian's hardening, on the stripped programs (the dynamic symbols stay): position-
# independent, full RELRO (GNU_RELRO and bind-now), fortified functions, stack protector.
for program in dravolink ztctl ztsim; do
  file=$work/root/usr/bin/$program
  [ -e "$file" ] || continue
  readelf -hW "$file" >"$work/header"
  readelf -dW "$file" >"$work/dynamic"
  readelf -lW "$file" >"$work/segments"
  readelf --dyn-syms -W "$file" | grep -Eo 'UND [A-Za-z0-9_]+' | cut -c5- | sort -u >"$work/imports"
  grep -q 'Type: *DYN' "$work/header" || { echo "FAIL: $program is not position-independent (ELF type not DYN)"; exit 1; }
  grep -q '(FLAGS_1).*PIE' "$work/dynamic" || { echo "FAIL: $program: no PIE flag"; exit 1; }
  grep -q 'GNU_RELRO' "$work/segments" || { echo "FAIL: $program: no GNU_RELRO segment"; exit 1; }
  grep -Eq '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' "$work/dynamic" ||
    { echo "FAIL: $program is not bound now"; exit 1; }
  grep -Eq '^__[a-z0-9_]+_chk$' "$work/imports" || { echo "FAIL: $program: no fortified function (__*_chk)"; exit 1; }
  grep -qx '__stack_chk_fail' "$work/imports" || { echo "FAIL: $program: no stack protector (__stack_chk_fail)"; exit 1; }
  fortified=$(grep -E '^__[a-z0-9_]+_chk$' "$work/imports" | paste -sd ' ' -)
  echo "$program: $(sed -n 's/^ *Type: *//p' "$work/header");" \
    "$(grep -E '\((FLAGS|FLAGS_1|BIND_NOW)\)' "$work/dynamic" | sed 's/^ *0x[0-9a-f]* *//; s/  */ /g' | paste -sd ' ' -);" \
    "GNU_RELRO; $fortified; __stack_chk_fail"
done

# Lintian: no error, and (its information tags shown) no hardening tag.
lintian --fail-on error --display-info "$deb" >"$work/lintian" 2>&1 || { cat "$work/lintian"; echo "FAIL: lintian"; exit 1; }
cat "$work/lintian"
if grep -E '^[EWI]: .*hardening-' "$work/lintian"; then
  echo "FAIL: lintian finds the programs not hardened"
  exit 1
fi
echo "package checked"
