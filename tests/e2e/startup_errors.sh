#!/bin/sh
# Starts the app in every way that cannot show its page: each start must end
# with exit code 2 and write one line of its own naming the file and the
# reason. (Libraries may add lines of theirs, such as the graphics driver's
# complaint about the same cache folder.) The files are checked before the
# display is opened, so only the content filter's cache needs one.
# Usage: startup_errors.sh APP CONFIG
set -u
app=$1
config=$2
. "$(dirname "$0")/test_home.sh"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$home/folder.html" "$home/www"
ln -s loop.html "$home/loop.html"
printf '<html>' > "$home/www/page.html"
printf '<html>' > "$home/www/.hidden.html"
printf '{"plugins": ' > "$home/broken.json"
printf '{"startPage": "gone.html"}' > "$home/nopage.json"
printf 'not a folder' > "$home/cache-file"
name=$(basename "$app")
failures=0

# expect LINE [COMMAND...] -- OPTIONS...: runs the app (behind COMMAND)
# and checks how it ended.
expect() {
  line=$1
  shift
  runner=""
  while [ "$1" != "--" ]; do runner="$runner $1"; shift; done
  shift
  status=0
  $runner "$app" --watchdog=60 "$@" > "$home/output" 2>&1 || status=$?
  if [ "$status" -ne 2 ] || [ "$(grep -c "^$name: " "$home/output")" -ne 1 ] ||
     ! grep -qxF "$name: $line" "$home/output"; then
    echo "FAIL: $* ended with $status and wrote:"
    cat "$home/output"
    echo "  expected exit code 2 and: $name: $line"
    failures=$((failures + 1))
  else
    echo "ok: $line"
  fi
}

expect "$home/missing.html: no such file" -- --config="$config" --start-page="$home/missing.html"
expect "$home/folder.html: is a folder, not a file" -- --config="$config" --start-page="$home/folder.html"
expect "$home/loop.html: cannot be read: Too many levels of symbolic links" -- \
  --config="$config" --start-page="$home/loop.html"
expect "$home/www/.hidden.html: not served from the bundle $home/www (names beginning with \".\" and links leading out of it are not served)" -- \
  --config="$config" --start-page="$home/www/.hidden.html"
expect "$home/none.json: no such file" -- --config="$home/none.json"
expect "$home/broken.json: the configuration is not valid JSON" -- --config="$home/broken.json"
expect "$home/www/gone.html: no such file" -- --config="$home/nopage.json"
expect "cannot open a display: start it in a desktop session, or under a virtual display with xvfb-run -a" -- \
  --config="$config" --start-page="$home/www/page.html"
expect "$home/cache-file/pos_app/content-filters: the content filter cannot be saved there: Not a directory" \
  env XDG_CACHE_HOME="$home/cache-file" xvfb-run -a -n "$display" -- \
  --config="$config" --start-page="$home/www/page.html"

[ "$failures" -eq 0 ]
