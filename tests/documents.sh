#!/bin/sh
# documents.sh MEAN_PROGRAM SEARCH_PROGRAM SOURCE_DIR: every copy of the programs' texts in the
# documents is what the built programs print, and a failure names every copy that differs:
# - the sessions: the README's console blocks and the man pages' examples (a .EX block that starts
#   with "$ "), each command run as written and its output compared byte for byte. A line of a
#   session that neither is empty nor begins with a space is what the user typed, as every line the
#   programs print is empty or begins with a space;
# - the messages shown alone: the README's table of messages, the man pages' other .EX lines (an
#   italic word there stands for a number), and the two-space indented lines of the package's
#   description and of the archives' READMEs (the message ends at a run of two spaces).
set -eu
# A hung program ends the check at once, naming its input, rather than waiting out the test's
# timeout; where coreutils' timeout is missing, that timeout alone ends it.
limit=
if command -v timeout >/dev/null 2>&1; then limit="timeout 20"; fi
cd "$3"
awk -v mean="$1" -v search="$2" -v limit="$limit" -v q="'" '
function quoted(s) { gsub(q, q "\\" q q, s); return q s q }
# What PROGRAM prints with TEXT on standard input, exactly, but with LF line ends. The status is
# echoed after the output, so that a last line without its line end shows as one.
function run(program, text,   command, line, output, status) {
  if ((program, text) in ran) return ran[program, text]
  command = "printf %s " quoted(text) " | " limit " " quoted(program) "; echo \"~status $?\""
  while ((command | getline line) > 0) {
    if (!match(line, /~status [0-9]+$/)) { output = output line "\n"; continue }
    output = output substr(line, 1, RSTART - 1); status = substr(line, RSTART + 8)
  }
  close(command)
  if (limit != "" && status == 124) {
    print program ": " shown(text) " as input: still ran after 20 s and was killed" > "/dev/stderr"
    hung = 1
    exit 1
  }
  if (status != 0) fail(program, text, "as input: status " status)
  gsub(/\r\n/, "\n", output)
  return ran[program, text] = output
}
function fail(where, text, why) { failures = failures "\n" where ": " q text q " " why }
function shown(text) { gsub(/\n/, "|", text); return q text q }
# A man page italic word as a number, and every number as one word.
function shape(text) {
  gsub(/\\fI[a-z]+\\fP/, "0", text); gsub(/-?[0-9]+(\.[0-9]+)?/, "NUMBER", text); return text
}
function session(where, n, lines,   i, command, expected, typed, output, line) {
  lines[++n] = "$ "
  for (i = 1; i <= n; i++) {
    line = lines[i]
    if (line !~ /^\$ /) {
      if (line == "" || line ~ /^ /) expected = expected line "\n"; else typed = typed line "\n"
      continue
    }
    if (match(command, /^echo [^ ]* /)) typed = substr(command, 6, RLENGTH - 6) "\n"
    if (command == "array_mean") output = run(mean, "")
    else if (command ~ /^(echo [^ ]* \| )?array_search$/)
      search_inputs[typed] = output = run(search, typed)
    else if (command != "") {
      fail(where, command, "is a command this check does not know")
      output = expected
    }
    if (output != expected)
      fail(where, command, "shows " shown(expected) ", the program prints " shown(output))
    command = substr(line, 3)
    expected = typed = output = ""
  }
  sessions[where]++
}
# TEXT is a line a program prints, with a space before it; array_search is given the last number
# of the text. A text with an italic word, which matches any number, is checked at the end, against
# what the inputs of the sessions make the programs print.
function message(where, text,   number, printed) {
  if (text ~ /\\fI/) { templates[where, text]; return }
  number = match(text, /(^| )-?[0-9]+$/) ? substr(text, RSTART) + 0 : 0
  printed = "\n" run(mean, "") run(search, number "\n")
  if (!index(printed, "\n " text "\n")) fail(where, text, "is no line the programs print")
}
function block(where,   i) {
  if (block_lines[1] ~ /^\$ /) session(where, block_size, block_lines)
  else for (i = 1; i <= block_size; i++) message(where, substr(block_lines[i], 2))
  block_size = split("", block_lines)
}
{ sub(/\r$/, ""); page = FILENAME ~ /\.1\.in$/ }
FILENAME !~ /^packaging\// && $0 == (page ? ".EX" : "```console") { in_block = 1; next }
in_block && $0 == (page ? ".EE" : "```") { in_block = 0; block(FILENAME); next }
in_block { if (page) { sub(/^\\&/, ""); gsub(/\\-/, "-") } block_lines[++block_size] = $0 }
FILENAME == "README.md" && in_table && !/^\|/ { in_table = 0 }
FILENAME == "README.md" && in_table && match($0, /^\| `[^`]*` \|/) {
  message("README.md" q "s table", substr($0, 4, RLENGTH - 6))
  table_rows++
}
FILENAME == "README.md" && /^\| message \|/ { in_table = 1 }
FILENAME ~ /^packaging\// && /^  [^ ]/ { sub(/^  /, ""); sub(/  .*/, ""); message(FILENAME, $0) }
END {
  if (hung) exit 1
  if (!table_rows) failures = failures "\nREADME.md: no table of messages found"
  for (i = split("README.md mean/array_mean.1.in search/array_search.1.in", pages, " "); i; i--)
    if (!(pages[i] in sessions)) failures = failures "\n" pages[i] ": no example session found"
  printed = run(mean, "")
  for (typed in search_inputs) printed = printed search_inputs[typed]
  for (i = split(printed, lines, "\n"); i; i--) shapes[shape(lines[i])]
  for (key in templates) {
    split(key, parts, SUBSEP)
    if (!(shape(" " parts[2]) in shapes))
      fail(parts[1], parts[2], "is no line the programs print, with any number of the examples")
  }
  if (failures == "") exit
  print "The documents show other texts than the programs print:" failures > "/dev/stderr"; exit 1
}' README.md mean/array_mean.1.in search/array_search.1.in packaging/archive/README-*.in \
  packaging/description
