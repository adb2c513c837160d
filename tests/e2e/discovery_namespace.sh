#!/bin/sh
# Runs an end-to-end page inside a network namespace of its own whose one
# LAN interface, en0, is a veth pair: the printer search broadcasts there and
# never on the machine's own interfaces. The page's printer sits on en0
# (E2E_SEARCH_ADDRESS) and hears the search on its broadcast address
# (E2E_SEARCH_BROADCAST). Exits 77 (skipped) where namespaces are refused.
# Usage: discovery_namespace.sh COMMAND [arguments...]
set -eu
if ! unshare --user --map-root-user --net true 2>/dev/null; then
  echo "skipped: network namespaces are refused here (unshare --user --map-root-user --net failed)"
  exit 77
fi
exec unshare --user --map-root-user --net sh -c '
  set -e
  ip link set lo up
  ip link add en0 type veth peer name peer0
  ip addr add 10.26.1.2/24 dev en0
  ip link set peer0 up
  ip link set en0 up
  E2E_SEARCH_ADDRESS=10.26.1.2 E2E_SEARCH_BROADCAST=10.26.1.255 exec "$@"' sh "$@"
