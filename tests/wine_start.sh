#!/bin/sh
# wine_start.sh WINE PROGRAM ARGUMENT...: the tests' emulator under wine. It starts PROGRAM once
# more where wine could not start it at all: about once in a few hundred runs of a suite on a
# loaded machine, the start of a test program fails inside wine, before the program runs, with
# "ShellExecuteEx failed: Internal error." on standard output (wine's status for a new process that
# ended before it started). No test ran, so the second start loses nothing; it is said, with the
# first's output, on standard error. Any other failure, and a second one, stand. Standard output
# comes after the program has ended.
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
"$@" >"$out"
status=$?
if [ "$status" -ne 0 ] && grep -q '^ShellExecuteEx failed: Internal error' "$out"; then
  cat "$out" >&2
  echo "wine_start.sh: wine could not start $2; once more" >&2
  "$@" >"$out"
  status=$?
fi
cat "$out"
exit "$status"
