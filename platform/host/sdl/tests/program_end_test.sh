#!/usr/bin/env bash
# Every end of a program leaves its files complete: the last PNG frame, the
# WAV file (its header counts every sample written) and the state log's
# closing line "desync N", with its status and no sanitizer's report. The
# ends of the multiplayer program over a copy of the sample disc:
#   normal     in a window on an Xvfb server of the test's own, the front
#              end played to its frame limit (the program's own end, through
#              exit: the display thread, the window and SDL are shut down
#              first, then the exit handlers run and the sanitizers check the
#              whole heap);
#   close      in a window, in a level: the window is closed;
#   signal     in a window, in a level: SIGTERM;
#   interrupt  headless without PNG frames, in a level: SIGINT (Ctrl-C; the
#              program starts as a job of its own, since a shell's background
#              command ignores SIGINT);
#   refused    in a window, a start the program refuses (a frame limit that
#              is no number): status 3 and the reason.
# Each program is ended and waited for before its verdict; a failure shows
# the end of its output.
# Arguments: the program, the disc folder, the file of the texts that mark a
# sanitizer's report (one a line, '#' lines are comments).
set -euo pipefail
source "$(dirname "$0")/window_test_arguments.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/halvorn-program-end-XXXXXX")
pids=()
shown=
cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -9 "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  if [ $status != 0 ] && [ -n "$shown" ] && [ -f "$work/$shown/output.txt" ]; then
    echo "--- the end of the $shown run's output ---"
    tail -c 4000 "$work/$shown/output.txt"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" TERM INT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
pids+=($xvfb)
read -r number <"$work/display"
# A copy of the disc: the runs write to its memory stick.
cp -r "$disc" "$work/disc"
disc=$work/disc
# No session bus: its start-up (a fork of the whole program) is not what
# this test looks at.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"

# start Name Screen Map Frames: starts the program; its standard error is
# kept in Name/output.txt and read, as it comes, on descriptor 4.
start() {
  local name=$1 screen=$2 map=$3 frames=$4
  shown=$name
  mkdir -p "$work/$name"
  mkfifo "$work/$name/stderr" "$work/$name/trace"
  tee "$work/$name/output.txt" <"$work/$name/stderr" >"$work/$name/trace" &
  pids+=($!)
  local png=()
  [ "$screen" = window ] && png=(HALVORN_SCREEN_PNG="$work/$name/frames")
  env HALVORN_ROOT="$disc" HALVORN_SCREEN=$screen HALVORN_AUDIO=count HALVORN_PAD_SCRIPT= HALVORN_LOG=all \
    HALVORN_WAV_FILE="$work/$name/sound.wav" HALVORN_STATE_HASH_FILE="$work/$name/hash.txt" \
    DISPLAY=":$number" "${png[@]}" "$program" "$map" -framelimit "$frames" 2>"$work/$name/stderr" >/dev/null &
  pid=$!
  pids+=($pid)
  exec 4<"$work/$name/trace"
}
# Reads the program's output until a line holds Text.
wait_for() {
  local line
  while IFS= read -r line <&4; do
    [[ $line == *"$1"* ]] && return 0
  done
  echo "FAIL: the $shown run ended before \"$1\""
  exit 1
}
# finish [Status]: waits for the program's end (the rest of its output read),
# then checks it (status 0 unless given).
finish() {
  local name=$shown status=0 expected=${1:-0}
  cat <&4 >/dev/null
  wait $pid || status=$?
  exec 4<&-
  if grep -q -F -f <(grep -v -e '^#' -e '^$' "$marks") "$work/$name/output.txt"; then
    echo "FAIL: the $name run's output holds a sanitizer's report"
    exit 1
  fi
  [ $status = $expected ] || { echo "FAIL: the $name run ended with status $status, not $expected"; exit 1; }
  [ "$(tail -n 1 "$work/$name/hash.txt" 2>/dev/null)" = "desync 0" ] ||
    { echo "FAIL: the $name run's state log has no closing line"; exit 1; }
  local wav=$work/$name/sound.wav size riff data
  size=$(stat -c %s "$wav")
  riff=$(od -An -tu4 -j4 -N4 "$wav" | tr -d ' ')
  data=$(od -An -tu4 -j40 -N4 "$wav" | tr -d ' ')
  # A refused start plays no sound: its file holds the header alone.
  { [ $size -gt 44 ] || [ $expected != 0 ]; } && [ $((riff + 8)) = $size ] && [ $((data + 44)) = $size ] ||
    { echo "FAIL: the $name run's WAV file is not complete ($size bytes, header $riff, $data)"; exit 1; }
  # A refused start may end before its first frame.
  if [ -d "$work/$name/frames" ] && [ $expected = 0 ]; then
    [ -s "$work/$name/frames/last.png" ] || { echo "FAIL: the $name run wrote no last frame"; exit 1; }
  fi
  echo "$name: status $status, the WAV file complete ($size bytes), the state log closed"
}

start normal window LvS00A1_Menu.vnt 200
finish

start close window LvM01A_Voidhold.vnt 100000
wait_for "all loading completed"
window=$(DISPLAY=":$number" xdotool search --sync --name "^Halvorn$" | head -n 1)
DISPLAY=":$number" xdotool windowclose "$window"
finish

start signal window LvM01A_Voidhold.vnt 100000
wait_for "all loading completed"
kill -TERM $pid
finish

set -m
start interrupt headless LvM01A_Voidhold.vnt 100000
set +m
wait_for "all loading completed"
kill -INT $pid
finish

start refused window LvS00A1_Menu.vnt x
wait_for "the option -framelimit needs a whole number of frames after it"
finish 3

kill $xvfb
wait $xvfb 2>/dev/null || true
pids=()
echo "PASS"
