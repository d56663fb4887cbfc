#!/usr/bin/env bash
# Two people at two windows: two traced multiplayer programs (which print the
# top page whenever it changes, and "frame N" every 20 frames) run as
# scripts/run --two-player runs them with a display: side by side on an Xvfb
# server of the test's own, each over its own copy of the disc and video
# memory, without a pad script, frame limit or time limit, each with its own
# game controller's number. Each player in turn gives the own window the
# focus and taps start on its title page: that window's program opens its
# profile page, and the other's stays on its title page, however many of its
# frames pass. Last each program is asked to quit: it ends with status 0, and
# its whole output, kept as it passes, holds no sanitizer's report.
# Nothing waits on a clock: the test reads each program's output as it
# comes, and a program that ends early ends the test; a failure shows the
# end of both outputs.
# Arguments: the traced program, the disc folder, the file of the texts that
# mark a sanitizer's report (one a line, '#' lines are comments).
set -euo pipefail
source "$(dirname "$0")/window_test_arguments.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/halvorn-two-windows-XXXXXX")
# Whether Peer's output so far holds a sanitizer's report.
holds_report() {
  grep -q -F -f <(grep -v -e '^#' -e '^$' "$marks") "$work/$1.txt"
}
pids=()
# On a failure the programs are ended and waited for, then what each said.
cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  if [ $status != 0 ]; then
    for peer in host join; do
      [ -f "$work/$peer.txt" ] || continue
      if holds_report $peer; then echo "FAIL: the $peer's output holds a sanitizer's report"; fi
      echo "--- the end of the $peer's output ---"
      tail -c 4000 "$work/$peer.txt"
    done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" TERM INT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
read -r number <"$work/display"
export DISPLAY=":$number"

# Each program as scripts/run --two-player starts it where a display is; the
# test reads its output from its file as it grows (4 for the host, 5 for the
# joiner), up to the program's end: the file never holds the other back.
mkdir -m 700 "$work/adhoc"
fd=4
declare -A pid
for peer in host join; do
  cp -r "$disc" "$work/$peer-disc"
  cp "$disc/start.vram" "$work/$peer.vram"
  : >"$work/$peer.txt"
  env -u HALVORN_PAD_EPOCH -u HALVORN_BOOT_TIME HALVORN_ROOT="$work/$peer-disc" HALVORN_ADHOC_DIR="$work/adhoc" \
    HALVORN_VRAM_FILE="$work/$peer.vram" HALVORN_SCREEN=window HALVORN_AUDIO=count HALVORN_PAD_SCRIPT= \
    HALVORN_PAD_CONTROLLER="$([ $peer = host ] && echo 1 || echo 2)" \
    HALVORN_WINDOW_PLACE="$([ $peer = host ] && echo left || echo right)" HALVORN_WINDOW_TITLE="Halvorn ($peer)" \
    "$program" "-uEdram " 2>"$work/$peer.txt" >/dev/null &
  pid[$peer]=$!
  pids+=($!)
  eval "exec $fd< <(tail -n +1 -f --pid=${pid[$peer]} \"$work/$peer.txt\")"
  pids+=($!)
  fd=$((fd + 1))
done
# The host's output is read on 4, the joiner's on 5. A player takes the
# keyboard by giving the own window the focus (the window last opened has it
# first).
declare -A window
focus() { xdotool windowfocus --sync "${window[$1]}"; }

declare -A page
# Reads Peer's next line; page keeps the top page it told.
next_line() {
  local line fd=5
  [ "$1" = host ] && fd=4
  IFS= read -r line <&$fd || { echo "FAIL: the $1's program ended"; exit 1; }
  if [[ $line =~ ^frame\ [0-9]+\ map\ ([^\ ]+)\ page\ (0x[0-9a-f]+) ]]; then
    page[$1]=${BASH_REMATCH[2]}
  fi
  last_line=$line
}
# Waits N "frame" lines of Peer (N times 20 frames of its game).
frames() {
  local count=0
  while [ $count -lt "$2" ]; do
    next_line "$1"
    [[ $last_line =~ ^frame\ [0-9]+\ at\ [0-9]+\ ms$ ]] && count=$((count + 1))
  done
  return 0
}
# Reads Peer's lines until its top page is Wanted; Limit "frame" lines at most.
until_page() {
  local count=0
  while [ "${page[$1]:-}" != "$2" ]; do
    next_line "$1"
    [[ $last_line =~ ^frame\ [0-9]+\ at\ [0-9]+\ ms$ ]] && count=$((count + 1))
    [ $count -le "$3" ] || return 1
  done
}

title=0x9b0e4e0a profile=0xe0115896
for peer in host join; do
  until_page $peer $title 100 || { echo "FAIL: the $peer's title page never came"; exit 1; }
  window[$peer]=$(xdotool search --sync --name "^Halvorn \\($peer\\)$" | head -n 1)
  [ -n "${window[$peer]}" ] || { echo "FAIL: no window titled 'Halvorn ($peer)'"; exit 1; }
  # The title takes start once its save-data check is over.
  frames $peer 3
done
# Start (P) on one window opens that program's profile page; a press that
# came while its title was busy is tapped again.
for turn in "host join" "join host"; do
  set -- $turn
  for tries in 1 2 3 4 5; do
    focus "$1"
    xdotool key p
    until_page "$1" $profile 2 && break
  done
  [ "${page[$1]}" = $profile ] || { echo "FAIL: start on the $1's window did not open its profile page"; exit 1; }
  echo "$1: start on its window opened its profile page"
  # The other program's frames go on; its page stays.
  frames "$2" 3
  if [ "$2" = join ]; then expected=$title; else expected=$profile; fi
  [ "${page[$2]}" = "$expected" ] || { echo "FAIL: start on the $1's window changed the $2's page to ${page[$2]}"; exit 1; }
  echo "$2: still on page ${page[$2]}"
done

# Each program is asked to quit (SIGTERM, which quits as closing the window
# does) and its output read to its end.
for peer in host join; do
  kill -TERM "${pid[$peer]}"
  fd=5
  [ $peer = host ] && fd=4
  cat <&$fd >/dev/null
  status=0
  wait "${pid[$peer]}" || status=$?
  # Any report of a sanitizer fails the run, whatever the status.
  if holds_report $peer; then exit 1; fi
  [ $status = 0 ] || { echo "FAIL: asked to quit, the $peer's program ended with status $status, not 0"; exit 1; }
  echo "$peer: asked to quit, its program ended with status 0"
done
echo "PASS"
