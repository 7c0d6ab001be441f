# shellcheck shell=bash
# Sourced by the checks that take the programs as a user gets them: what an install holds, and the
# exact bytes both programs print.

# The files of every install, below its prefix.
installed_files="bin/array_mean bin/array_search share/doc/array-tools/changelog.gz
share/doc/array-tools/copyright share/man/man1/array_mean.1.gz share/man/man1/array_search.1.gz"
# And those of an install of a source that publishes its key: the key as apt's keyring, and the
# lintian override that its name needs.
keyring_files="share/keyrings/array-tools-archive-keyring.gpg share/lintian/overrides/array-tools"

# installed_files_of SOURCE: the files of an install of the source tree SOURCE, sorted, on one line.
installed_files_of() {
  { echo "$installed_files"; [ ! -f "$1/packaging/signing-key.gpg" ] || echo "$keyring_files"; } \
    | xargs -n 1 | LC_ALL=C sort | xargs
}

# The exact bytes each program prints, array_search given 44, with LF line ends.
mean_output=$' sv sva 3 elementa = 2.000000\n sv zadnja 2 elementa = 2.500000\n'
search_output=$'\n upisi koji broj trazis u polju\n nasao x[3] = 44\n'

# run_both WHAT DIR EMULATOR [SUFFIX]: runs both programs in DIR (through EMULATOR's words, if any)
# and fails unless each prints its exact bytes, with the platform's line ends: CR LF for .exe.
run_both() {
  local what=$1 dir=$2 suffix=${4:-} eol=$'\n'
  local -a emulator_words
  read -ra emulator_words <<<"$3"
  [ "$suffix" != .exe ] || eol=$'\r\n'
  expect_output "$what: array_mean" "${mean_output//$'\n'/$eol}" \
    "${emulator_words[@]}" "$dir/array_mean$suffix" </dev/null
  expect_output "$what: array_search" "${search_output//$'\n'/$eol}" \
    "${emulator_words[@]}" "$dir/array_search$suffix" <<<44
}

# expect_output WHAT EXPECTED COMMAND...: fails unless COMMAND exits 0 and prints EXPECTED. A
# COMMAND that hangs is ended after a generous 300 s (status 124), so that it fails rather than
# holding the run.
expect_output() {
  local what=$1 expected=$2 out status=0
  shift 2
  out=$(mktemp)
  timeout --kill-after=10 300 "$@" >"$out" 2>"$out.err" || status=$?
  if [ "$status" != 0 ] || ! printf '%s' "$expected" | cmp -s - "$out"; then
    echo "${0##*/}: $what: status $status, printed other bytes or this on standard error:" >&2
    cat "$out.err" >&2
    rm -f "$out" "$out.err"
    exit 1
  fi
  rm -f "$out" "$out.err"
}
