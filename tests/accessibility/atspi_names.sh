#!/bin/sh
# Starts the window and the line overview on a private accessibility bus under a virtual
# display and reads what a screen reader would: tests/accessibility/atspi_names.py. Exit 77:
# skipped.
set -eu
program=$1
here=$(dirname "$0")
if [ -z "${ATSPI_INNER:-}" ]; then
  for tool in xvfb-run dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || [ -x "$tool" ] || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }
  ATSPI_INNER=1 exec xvfb-run -a dbus-run-session -- sh "$0" "$program"
fi

work=$(mktemp -d)
/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus=$!
# The window looks for the accessibility bus once, at start: it must be there by then.
tries=0
until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; do
  tries=$((tries + 1))
  [ "$tries" -lt 300 ] || { echo "the accessibility bus never came up"; kill "$bus"; exit 1; }
  sleep 0.1
done
# On the virtual display, not offscreen (the test suite may have chosen that): only a real
# platform brings the accessibility bridge.
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# The device search goes to loopback, to a port nobody listens on; the line overview opens
# too, its password from a file, so that it is not asked.
printf 'zt\n' >"$work/password"
chmod 600 "$work/password"
"$program" --broadcast 127.255.255.255 --discovery-port 1 --line --password-file "$work/password" &
window=$!
status=0
/usr/bin/python3 "$here/atspi_names.py" || status=$?
kill "$window" "$bus" 2>/dev/null || true
wait "$window" 2>/dev/null || true
rm -rf "$work"
exit "$status"
