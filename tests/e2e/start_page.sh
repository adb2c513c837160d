#!/bin/sh
# Starts the app on its own bundled page under a virtual display and waits
# until the page logs a line holding EXPECTED; then ends the app.
# Usage: start_page.sh APP EXPECTED [app options...]
set -eu
app=$1
expected=$2
shift 2
. "$(dirname "$0")/test_home.sh"
mkfifo "$home/output"
# A session of its own, so that the app, the virtual display and its runner
# end together.
setsid xvfb-run -a -n "$display" "$app" --watchdog=60 "$@" > "$home/output" 2>&1 &
leader=$!
found=1
while IFS= read -r line; do
  echo "$line"
  case $line in *"$expected"*) found=0; break ;; esac
done < "$home/output"
kill -TERM "-$leader" 2>/dev/null || true
wait "$leader" 2>/dev/null || true
[ "$found" -eq 0 ] || echo "start_page: no line holds \"$expected\""
exit "$found"
