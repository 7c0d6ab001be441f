#!/bin/sh
# wine_start.sh WINE PROGRAM ARGUMENT...: the tests' emulator under wine. It starts PROGRAM once
# more where wine could not start it at all: about once in a few hundred runs of a suite on a
# loaded machine, the start of a test program fails inside wine, before the program runs, with
# "ShellExecuteEx failed: Internal error." (wine's status for a new process that ended before it
# started). No test ran, so the second start loses nothing; it is said. Any other failure, and a
# second one, stand. Standard error comes after the program has ended.
errors=$(mktemp) || exit 1
trap 'rm -f "$errors"' EXIT
"$@" 2>"$errors"
status=$?
if [ "$status" -ne 0 ] && grep -q '^ShellExecuteEx failed: Internal error' "$errors"; then
  cat "$errors" >&2
  echo "wine_start.sh: wine could not start $2; once more" >&2
  "$@" 2>"$errors"
  status=$?
fi
cat "$errors" >&2
exit "$status"
