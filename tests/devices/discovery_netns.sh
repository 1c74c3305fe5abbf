#!/bin/sh
# Discovery of the real broadcast target 255.255.255.255, inside a network namespace of its
# own: lo and a bridge with 198.51.100.1/24 (and 192.168.1.20, the address the answer names).
# Nothing of it can leave the namespace. Without the rights to make one, the test is skipped.
#   discovery_netns.sh path/to/test_discovery
set -eu
test_binary=$1

if ! command -v unshare >/dev/null 2>&1 || ! command -v ip >/dev/null 2>&1; then
  echo "SKIP: unshare or ip is missing"
  exit 0
fi
# As root a plain network namespace; otherwise one inside a user namespace, where allowed.
if unshare -n true 2>/dev/null; then
  isolate="unshare -n"
elif unshare -rn true 2>/dev/null; then
  isolate="unshare -rn"
else
  echo "SKIP: no rights to create a network namespace"
  exit 0
fi

exec $isolate sh -c '
  set -eu
  ip link set lo up
  ip link add br0 type bridge
  ip addr add 198.51.100.1/24 dev br0
  ip addr add 192.168.1.20/32 dev br0
  ip link set br0 up
  # Without a route the kernel refuses to send to 255.255.255.255.
  ip route add default dev br0
  DRAVOLINK_DISCOVERY_NETNS=1 exec "$0" realBroadcastInNamespace
' "$test_binary"
