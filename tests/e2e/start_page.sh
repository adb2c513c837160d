#!/bin/sh
# Starts the app on its own bundled page under a virtual display and waits
# until the page logs a line holding EXPECTED; then ends the app.
# Usage: start_page.sh APP EXPECTED [app options...]
set -eu
app=$1
expected=$2
shift 2
home=$(mktemp -d)
# WebKit's helper processes may still be writing their caches as the app
# ends; what they leave behind does not decide the run.
trap 'rm -rf "$home" 2>/dev/null || rm -rf "$home" 2>/dev/null || true' EXIT
export HOME="$home" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_RUNTIME_DIR="$home/run" NO_AT_BRIDGE=1 GTK_A11Y=none
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
mkfifo "$home/output"
# A session of its own, so that the app, the virtual display and its runner
# end together.
setsid xvfb-run -a -n $((100 + $$ % 5000)) "$app" --watchdog=60 "$@" > "$home/output" 2>&1 &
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
