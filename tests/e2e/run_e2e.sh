#!/bin/sh
# Runs the app under a virtual display, with HOME in a fresh temporary
# folder. Usage: run_e2e.sh APP CONFIG [app options...]
# The run must end with exit code E2E_EXPECT_EXIT (0 when unset) and, when
# E2E_EXPECT_LINE is set, write a line holding that text.
set -eu
app=$1
config=$2
shift 2
. "$(dirname "$0")/test_home.sh"
status=0
xvfb-run -a -n "$display" "$app" --config="$config" "$@" > "$home/output" 2>&1 || status=$?
cat "$home/output"
if [ "$status" -ne "${E2E_EXPECT_EXIT:-0}" ]; then
  echo "run_e2e: exit code $status, expected ${E2E_EXPECT_EXIT:-0}"
  exit 1
fi
if [ -n "${E2E_EXPECT_LINE:-}" ] && ! grep -qF -- "$E2E_EXPECT_LINE" "$home/output"; then
  echo "run_e2e: no line holds \"$E2E_EXPECT_LINE\""
  exit 1
fi
