# Sourced by the end-to-end scripts: HOME and the XDG folders in a fresh
# temporary folder `$home`, removed at exit; no session or accessibility
# bus; and `$display`, the number at which this run starts its search for a
# free virtual display (parallel runs each start at one of their own, so
# that two of them rarely race for the same one).
home=$(mktemp -d)
# WebKit's helper processes may still be writing their caches as the app
# ends; what they leave behind does not decide the run.
trap 'rm -rf "$home" 2>/dev/null || rm -rf "$home" 2>/dev/null || true' EXIT
export HOME="$home" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 GTK_A11Y=none
display=$((100 + $$ % 5000))
