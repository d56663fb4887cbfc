# Sourced by the window tests: their three arguments (the program, the disc
# folder, the file of the texts that mark a sanitizer's report) into
# program, disc and marks, after checking that Xvfb, xdotool and the marks
# are there.
program=$1
disc=$2
marks=$3
for tool in Xvfb xdotool; do
  if ! command -v $tool >/dev/null; then
    echo "FAIL: $tool is missing (scripts/setup installs xvfb and xdotool)"
    exit 1
  fi
done
[ -s "$marks" ] || { echo "FAIL: no sanitizer report marks in '$marks'"; exit 1; }
