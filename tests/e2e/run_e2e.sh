#!/bin/sh
# Runs the app under a virtual display, with HOME in a fresh temporary
# folder. Usage: run_e2e.sh APP CONFIG [app options...]
# The run must end with exit code E2E_EXPECT_EXIT (0 when unset) and, when
# E2E_EXPECT_LINE is set, write a line holding that text.
set -eu
app=$1
config=$2
shift 2
home=$(mktemp -d)
# WebKit's helper processes may still be writing their caches as the app
# ends; what they leave behind does not decide the run.
trap 'rm -rf "$home" 2>/dev/null || rm -rf "$home" 2>/dev/null || true' EXIT
export HOME="$home" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No session bus or accessibility bus in a test run.
export NO_AT_BRIDGE=1 GTK_A11Y=none
# Parallel runs each start their search for a free display at a number of
# their own, so that two of them rarely race for the same one.
status=0
xvfb-run -a -n $((100 + $$ % 5000)) "$app" --config="$config" "$@" > "$home/output" 2>&1 || status=$?
cat "$home/output"
if [ "$status" -ne "${E2E_EXPECT_EXIT:-0}" ]; then
  echo "run_e2e: exit code $status, expected ${E2E_EXPECT_EXIT:-0}"
  exit 1
fi
if [ -n "${E2E_EXPECT_LINE:-}" ] && ! grep -qF -- "$E2E_EXPECT_LINE" "$home/output"; then
  echo "run_e2e: no line holds \"$E2E_EXPECT_LINE\""
  exit 1
fi
