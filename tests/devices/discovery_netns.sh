#!/bin/sh
# Discovery with broadcast targets that must never leave this machine, inside a network
# namespace of its own. Nothing of it can leave the namespace. Without the rights to make
# one, the test is skipped (exit code 77).
#   discovery_netns.sh path/to/test_discovery [every-network]
# Without a second argument: the explicit target 255.255.255.255, with lo and a bridge with
# 198.51.100.1/24 (and 192.168.1.20, the address the answer names) and a default route.
# every-network: the default targets, with two bridges (198.51.100.0/24 and 203.0.113.0/24),
# a controller address on each, and no default route.
set -eu
test_binary=$1
layout=${2:-}

if ! command -v unshare >/dev/null 2>&1 || ! command -v ip >/dev/null 2>&1; then
  echo "SKIP: unshare or ip is missing"
  exit 77
fi
# As root a plain network namespace; otherwise one inside a user namespace, where allowed.
if unshare -n true 2>/dev/null; then
  isolate="unshare -n"
elif unshare -rn true 2>/dev/null; then
  isolate="unshare -rn"
else
  echo "SKIP: no rights to create a network namespace"
  exit 77
fi

exec $isolate sh -c '
  set -eu
  ip link set lo up
  ip link add br0 type bridge
  ip addr add 198.51.100.1/24 dev br0
  ip link set br0 up
  if [ "$1" = every-network ]; then
    ip addr add 198.51.100.20/24 dev br0
    ip link add br1 type bridge
    ip addr add 203.0.113.1/24 dev br1
    ip addr add 203.0.113.20/24 dev br1
    ip link set br1 up
    DRAVOLINK_DISCOVERY_NETNS=every-network exec "$0" everyNetworkInNamespace
  fi
  ip addr add 192.168.1.20/32 dev br0
  # Without a route the kernel refuses to send to 255.255.255.255.
  ip route add default dev br0
  DRAVOLINK_DISCOVERY_NETNS=1 exec "$0" realBroadcastInNamespace
' "$test_binary" "$layout"
