#!/usr/bin/env bash
# A person's key presses reach the game through the window: the traced
# multiplayer program (which prints the top page whenever it changes) runs on
# the front-end map in a window on an Xvfb server of its own, over a copy of
# the disc with an empty memory stick, without a pad script; xdotool presses
# keys on the X server as a keyboard would. Enter on the title page opens
# the profile page and nothing more (one press, one page: the profile page
# does not take the key's release); a tap of the down arrow and one of the
# up arrow (the stick, which the disc's settings hand to the menus) walk
# its list, and Enter opens its first row, the name entry. There the
# keyboard types the name (letters, digits, Backspace deleting one) and
# Enter confirms it: the new profile on the memory stick holds the typed
# name. Each key is a tap, which the pad shows for 60 ms at least; the
# program's "frame N" lines (every 20 frames) mark that the game has read
# it. Nothing waits on a clock: the test reads the program's output as it
# comes. Last the X server is ended under the running program, which then
# ends by itself with status 1 (no crash), its last frame written. Status 1
# is also the sanitizers' exit status: the program's whole output, kept as it
# passes, must hold no sanitizer's report; a failure shows its end.
# Arguments: the traced program, the disc folder, the file of the texts that
# mark a sanitizer's report (one a line, '#' lines are comments).
set -euo pipefail
source "$(dirname "$0")/window_test_arguments.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/halvorn-window-keys-XXXXXX")
# Whether the program's output so far holds a sanitizer's report.
holds_report() {
  grep -q -F -f <(grep -v -e '^#' -e '^$' "$marks") "$work/output.txt"
}
pids=()
# On a failure the program is ended before its X server (the last step
# ends the server first, on purpose), and the end of its output is shown.
cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  if [ $status != 0 ] && [ -f "$work/output.txt" ]; then
    if holds_report; then echo "FAIL: the program's output holds a sanitizer's report"; fi
    echo "--- the end of the program's output ---"
    tail -c 6000 "$work/output.txt"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# A run ended from outside (a time limit) shows the output too.
trap "exit 1" TERM INT

# Xvfb picks a free display and writes its number once it takes clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
read -r number <"$work/display"
export DISPLAY=":$number"

# The disc's copy without its memory stick's profile: the front end makes one.
cp -r "$disc" "$work/disc"
rm -rf "$work/disc/ms0"
mkdir -p "$work/disc/ms0"

# The program's standard error passes through tee, which keeps all of it in
# output.txt, to the test's reading end.
mkfifo "$work/stderr" "$work/trace"
tee "$work/output.txt" <"$work/stderr" >"$work/trace" &
pids+=($!)
HALVORN_ROOT="$work/disc" HALVORN_SCREEN=window HALVORN_AUDIO=count HALVORN_PAD_SCRIPT= \
  HALVORN_SCREEN_PNG="$work/frames" "$program" LvS00A1_Menu.vnt -framelimit 3000 2>"$work/stderr" >/dev/null &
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
    [[ $line =~ ^frame\ [0-9]+\ at\ [0-9]+\ ms$ ]] && return 0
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
# Frames pass and no page opens.
no_page_for_frames() {
  local line frames=0
  while IFS= read -r line <&4; do
    if [[ $line =~ ^frame\ [0-9]+\ map\ [^\ ]+\ page\ (0x[0-9a-f]+) ]]; then
      echo "FAIL: page ${BASH_REMATCH[1]} opened after the page the key opened"
      exit 1
    fi
    [[ $line =~ ^frame\ [0-9]+\ at\ [0-9]+\ ms$ ]] && frames=$((frames + 1))
    [ $frames -lt "$1" ] || return 0
  done
  echo "FAIL: the program ended"
  exit 1
}
profile=0xe0115896
name_entry=0xe8555d33
main_menu=0x9da62dfb
# Enter held past the opening of the page it opens (let go after the next
# "frame N" line, some 20 frames later).
xdotool keydown Return
next_page
next_frame
xdotool keyup Return
echo "Return: page $title -> $page"
[ "$page" = $profile ] || { echo "FAIL: Return opened $page, not the profile page"; exit 1; }
no_page_for_frames 3
echo "Return released: still the profile page"
xdotool key Down
next_frame
xdotool key Up
next_frame
next_frame
echo "Down, Up: tapped"
press Return
[ "$page" = $name_entry ] || { echo "FAIL: the first row opened $page, not the name entry"; exit 1; }
next_frame
# Letters and digits type; W, S, A and D type rather than walk, X does not
# confirm, C and Backspace do not leave.
xdotool type "Wax9"
xdotool key BackSpace
xdotool type "Sc"
next_frame
next_frame
[ "$page" = $name_entry ] || { echo "FAIL: typing left the name entry for $page"; exit 1; }
echo "typed: Wax9, Backspace, Sc"
xdotool key Return
# The save dialog's list opens over the game with its "new data" entry
# focused: Return, once it is up, saves the new profile there.
for i in $(seq 30); do next_frame; done
xdotool key Return
wait_for_page $main_menu
echo "Return, Return in the save dialog: the profile is saved, page $page"
saved=$(find "$work/disc/ms0" -name DATA.BIN | head -n 1)
[ -n "$saved" ] || { echo "FAIL: no DATA.BIN on the memory stick"; exit 1; }
name=$(dd if="$saved" bs=1 skip=44 count=10 2>/dev/null | tr -d '\0')
echo "the profile's name: $name"
[ "$name" = "WaxSc" ] || { echo "FAIL: the profile's name is '$name', not WaxSc"; exit 1; }

# The display goes away under the program.
kill "${pids[0]}"
wait "${pids[0]}" 2>/dev/null || true
# The rest of its output reaches output.txt as it ends.
cat <&4 >/dev/null
status=0
wait "${pids[2]}" || status=$?
wait "${pids[1]}" || true
pids=()
# Any report of a sanitizer fails the run, whatever the status.
if holds_report; then exit 1; fi
if [ $status != 1 ]; then
  echo "FAIL: without its display the program ended with status $status, not 1"
  exit 1
fi
# Its own ending, not Xlib's exit() from the display thread.
grep -q "the connection to the display was lost" "$work/output.txt" || {
  echo "FAIL: the program did not say that its display was lost"
  exit 1
}
[ -f "$work/frames/last.png" ] || { echo "FAIL: no last frame"; exit 1; }
echo "display gone: status $status, last frame written"
echo "PASS"
