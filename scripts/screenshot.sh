#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the README's picture of the screen, docs/screen.png (or the PNG
# named as the argument): tolvar in a real xterm (80x25) under Xvfb, on the
# bundled sample, showing the first page of results for "berg", names with
# code page 437 letters among them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/needs.sh
need_packages xterm screenshot
export LANG=C.UTF-8
out=$(realpath -m "${1:-docs/screen.png}")
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tolvar tolvar-dir >/dev/null
tool=$(realpath build/tolvar)

work=$(mktemp -d)
xvfb=""
xterm=""
cleanup() {
    [ -z "$xterm" ] || kill "$xterm" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
build/src/tolvar-dir/tolvar-dir import sample/veskaro.csv -o "$work/veskaro.dat" >/dev/null

# Waits (30 s at most) until the command succeeds.
waitFor() {
    local tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -lt 3000 ] || { echo "screenshot: timed out waiting for: $*" >&2; exit 1; }
        sleep 0.01
    done
}
# The tool sleeps in poll without a timeout: it has handled every key.
toolWaits() {
    local call
    read -r -a call < "/proc/$pid/syscall" 2>/dev/null || return 1
    [ "${call[0]}" = 7 ] && [ "$((call[3]))" = 4294967295 ] && return 0
    [ "${call[0]}" = 271 ] && [ "$((call[3]))" = 0 ]
}
bytesRead() { awk '/^rchar:/ {print $2}' "/proc/$pid/io"; }
readAtLeast() { [ "$(bytesRead)" -ge "$1" ]; }

# Xvfb names the display it picked on descriptor 3; -noreset keeps it from
# resetting when a client disconnects.
exec 3> "$work/display"
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
waitFor test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
waitFor xdotool getdisplaygeometry > /dev/null

mkfifo "$work/go"
(cd "$work" && exec xterm -geometry 80x25 -xrm 'XTerm*metaSendsEscape: true' -e sh -c \
    'read go < go; echo $$ > tool.pid; exec "$0"' "$tool") > "$work/xterm.log" 2>&1 &
xterm=$!
window=$(xdotool search --sync --onlyvisible --pid "$xterm" | head -n 1)
xdotool windowfocus --sync "$window"
echo go > "$work/go"
waitFor test -s "$work/tool.pid"
pid=$(cat "$work/tool.pid")
waitFor toolWaits
before=$(bytesRead)
xdotool type --delay 10 berg
xdotool key Return
waitFor readAtLeast $((before + 5))
waitFor toolWaits

mkdir -p "$(dirname "$out")"
xwd -silent -id "$window" | /usr/bin/convert xwd:- -strip -colors 16 "png:$out"
echo "$out"
