#!/usr/bin/env bash
# A stand-in for a program whose sanitizer finds a fault as it ends: runs the
# program HALVORN_PLANTED_PROGRAM with the arguments given, then prints an
# AddressSanitizer-like report on standard error and ends with the program's
# own status. A window test run over it must fail on the report, although
# the status is the one it expects.
set -u
"$HALVORN_PLANTED_PROGRAM" "$@" &
child=$!
trap 'kill $child 2>/dev/null' TERM
status=0
wait $child || status=$?
# A signal ends that wait early: the program's own end is waited for.
while kill -0 $child 2>/dev/null; do
  status=0
  wait $child || status=$?
done
cat >&2 <<'REPORT'
=================================================================
==4711==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011 at pc 0x55d0 bp 0x7ffd sp 0x7ffd
WRITE of size 1 at 0x602000000011 thread T0
    #0 0x55d0 in EndDeskNow platform/host/sdl/sdl_desk.cpp
SUMMARY: AddressSanitizer: heap-buffer-overflow platform/host/sdl/sdl_desk.cpp in EndDeskNow
REPORT
exit $status
