#!/bin/sh
# Builds the Debian package from this build folder and checks what it holds and that its
# programs run once unpacked. Exit 77: skipped.
set -eu
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/dravolink_*_*.deb)
echo "package: $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
for path in ./usr/bin/dravolink ./usr/bin/ztsim \
            ./usr/share/applications/dravolink.desktop \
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

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/root/usr/share/applications/dravolink.desktop"
else
  echo "desktop-file-validate not installed: entry not validated"
fi
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb"
fi
echo "package checked"
