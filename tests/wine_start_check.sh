#!/bin/sh
# wine_start_check.sh WINE_START: wine_start.sh starts a program again only where wine could not
# start it, once, and keeps every other failure: a stand-in for wine fails as the table says, its
# starts counted in a file.
set -u
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
# A stand-in for wine: the Nth start fails with the message of $FAILS's Nth line on standard
# output, as wine's start gives it, and status 1 ("-" for none: that start runs, printing "ran").
cat >"$work/wine" <<'STAND_IN'
#!/bin/sh
count=$(($(cat "$WORK/count") + 1))
echo "$count" >"$WORK/count"
message=$(sed -n "${count}p" "$WORK/fails")
if [ -z "$message" ] || [ "$message" = - ]; then echo ran; exit 0; fi
echo "$message"
exit 1
STAND_IN
chmod +x "$work/wine"
failed=0
# try FAILS STATUS STARTS OUTPUT: with the stand-in failing as FAILS says (lines joined by |),
# wine_start.sh must end with STATUS after STARTS starts, printing OUTPUT.
try() {
  printf '%s\n' "$1" | tr '|' '\n' >"$work/fails"
  echo 0 >"$work/count"
  output=$(WORK=$work sh "$WINE_START" "$work/wine" program.exe 2>/dev/null)
  status=$?
  starts=$(cat "$work/count")
  if [ "$status" != "$2" ] || [ "$starts" != "$3" ] || [ "$output" != "$4" ]; then
    echo "wine failing as \"$1\": status $status after $starts starts, printing \"$output\";" \
         "not $2 after $3, printing \"$4\"" >&2
    failed=1
  fi
}
WINE_START=$1
try "-" 0 1 ran
try "ShellExecuteEx failed: Internal error." 0 2 ran
try "ShellExecuteEx failed: Internal error.|ShellExecuteEx failed: Internal error." 1 2 \
  "ShellExecuteEx failed: Internal error."
try "ShellExecuteEx failed: File not found." 1 1 "ShellExecuteEx failed: File not found."
try "wine: Unhandled page fault" 1 1 "wine: Unhandled page fault"
exit "$failed"
