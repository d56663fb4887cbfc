#!/usr/bin/env bash
# A person's key presses reach the game through the window: the traced
# multiplayer program (which prints the top page whenever it changes) runs on
# the front-end map in a window on an Xvfb server of its own, without a pad
# script; xdotool presses keys on the X server as a keyboard would. Start
# (Escape) leaves the title page; on the page that follows a tap of d-pad
# down (K) moves to the second row and Cross (Enter) opens it. Each key is a
# tap, which the pad shows for 60 ms at least; the program's "frame N" lines
# (every 20 frames) mark that the game has read it. Nothing waits on a clock:
# the test reads the program's output as it comes.
# Arguments: the traced program, the disc folder.
set -euo pipefail
program=$1
disc=$2
for tool in Xvfb xdotool; do
  if ! command -v $tool >/dev/null; then
    echo "FAIL: $tool is missing (scripts/setup installs xvfb and xdotool)"
    exit 1
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/halvorn-window-keys-XXXXXX")
pids=()
# The program ends before its X server: a client whose server goes first
# is ended by Xlib, which calls exit() from the thread that met the lost
# connection while the game's thread still runs.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it takes clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
read -r number <"$work/display"
export DISPLAY=":$number"

mkfifo "$work/trace"
HALVORN_ROOT="$disc" HALVORN_SCREEN=window HALVORN_AUDIO=count HALVORN_PAD_SCRIPT= \
  "$program" LvS00A1_Menu.vnt -framelimit 3000 2>"$work/trace" >/dev/null &
pids+=($!)
exec 4<"$work/trace"

# The next page the program reports ("frame N map M page 0xP at T ms").
next_page() {
  local line
  while IFS= read -r line <&4; do
    if [[ $line =~ ^frame\ [0-9]+\ map\ [^\ ]+\ page\ (0x[0-9a-f]+) ]]; then
      page=${BASH_REMATCH[1]}
      return 0
    fi
  done
  echo "FAIL: the program ended before its next page"
  exit 1
}
# Waits for the page Wanted; pages on the way are passed.
wait_for_page() {
  while next_page; do [ "$page" = "$1" ] && return 0; done
}

title=0x9b0e4e0a
# The next "frame N" line of the program's output.
next_frame() {
  local line
  while IFS= read -r line <&4; do
    [[ $line =~ ^frame\ [0-9]+$ ]] && return 0
  done
  echo "FAIL: the program ended"
  exit 1
}

wait_for_page $title
echo "title page $page"
# The title page takes start once its save-data check is over (the disc's
# pad script presses it at 3 s): 60 frames.
next_frame
next_frame
next_frame
# The window is centred: the pointer over it gives it the keyboard.
xdotool mousemove 640 360
# A tap (the pad shows a press for 60 ms at least; menus act on the
# release), then the page it opens.
press() {
  local key=$1 before=$page
  xdotool key "$key"
  next_page
  echo "$key: page $before -> $page"
  [ "$page" != "$before" ] || { echo "FAIL: $key changed no page"; exit 1; }
}
press Escape
# The new page takes input once it has settled.
next_frame
xdotool key k
next_frame
next_frame
echo "k: tapped"
press Return
echo "PASS"
