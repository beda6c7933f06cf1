#!/usr/bin/env bash
# The Windows build in a console window of its own, as Explorer opens one for a double click:
# it waits for a key after its last line, so the player can read it, and keeps its exit code.
# A disc image dropped on the executable (its only argument) is inspected, followed by how to
# import it. Paths show on the console in the player's own letters, and on a pipe in the
# console's code page. Run in a pseudo-terminal under wine, where the tool owns a console alone.
# Where its standard input or output is redirected, it ends at once, and a single argument is the
# usage error.
#   console_window_test.sh <emulator command...> <zorit_import.exe>
# ZORIT_MAKE_DEMO_DISC names the Windows program that writes the demo disc.
set -u

tool="${*: -1}"
emulator=("${@:1:$#-1}")
failures=0

# Runs `$1` (a shell command line) in a pseudo-terminal; presses a key each time the prompt
# shows. Sets `transcript` (the screen text without control sequences, spaces or carriage
# returns) and `status` (the exit code).
run_in_console() {
  transcript=""
  local dir line keys screen pid
  dir=$(mktemp -d)
  mkfifo "$dir/keys" "$dir/screen"
  # A wide screen, so that no line wraps.
  script -qfec "stty cols 500; $1" /dev/null <"$dir/keys" >"$dir/screen" 2>&1 &
  pid=$!
  exec {keys}>"$dir/keys" {screen}<"$dir/screen"
  # The timeout only ends a run that hangs; a correct run never waits for it.
  local got=0
  while IFS= read -r -t 120 line <&"$screen" || { got=$? && false; }; do
    line=$(printf '%s' "$line" | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r ')
    transcript+="$line"$'\n'
    if [[ $line == *Pressanykeytoclosethiswindow.* ]]; then
      printf 'x' >&"$keys"
    fi
  done
  # read ends with a status above 128 only when it timed out; at the end of the output the
  # program is ending by itself.
  if ((got > 128)); then
    kill "$pid"
    transcript+="(still running after 120 s)"$'\n'
  fi
  exec {keys}>&- {screen}<&-
  wait "$pid"
  status=$?
  rm -rf "$dir"
}

# expect <name> <command line> <expected exit code> <expected transcript, spaces removed>
expect() {
  run_in_console "$2"
  if [[ $status != "$3" || $transcript != "$4" ]]; then
    printf 'FAILED %s: exit %s (expected %s)\n--- screen\n%s--- expected\n%s\n' \
      "$1" "$status" "$3" "$transcript" "$4"
    failures=$((failures + 1))
  else
    printf 'passed %s\n' "$1"
  fi
}

# expect_line_end <name> <command line> <expected exit code> <expected end of the first line>
#   <expected rest of the transcript>; spaces removed from both.
expect_line_end() {
  run_in_console "$2"
  local first=${transcript%%$'\n'*}
  local rest=${transcript#*$'\n'}
  if [[ $status != "$3" || $first != *"$4" || $rest != "$5" ]]; then
    printf 'FAILED %s: exit %s (expected %s)\n--- screen\n%s--- expected\n%s\n' \
      "$1" "$status" "$3" "$transcript" "...$4"$'\n'"$5"
    failures=$((failures + 1))
  else
    printf 'passed %s\n' "$1"
  fi
}

run="${emulator[*]} $tool"
usage="Usage:zorit_importinspect<disc.iso|game-folder|default.xex>|import<disc.iso><new-output-folder>"
prompt="Pressanykeytoclosethiswindow."

expect "the usage waits for a key" "$run" 2 "$usage
$prompt
"
expect "a failure waits for a key" "$run inspect missing.iso" 1 "$(
  "${emulator[@]}" "$tool" inspect missing.iso 2>&1 | tr -d '\r '
)
$prompt
"
expect "no wait when standard output is redirected" "$run inspect missing.iso >/dev/null" 1 "$(
  "${emulator[@]}" "$tool" inspect missing.iso 2>&1 | tr -d '\r '
)
"
expect "no wait when standard input is redirected" "$run </dev/null" 2 "$usage
"

# The disc, and paths in the player's letters, in a folder of their own; the console shows
# UTF-8 on the pseudo-terminal.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
"${emulator[@]}" "$ZORIT_MAKE_DEMO_DISC" demo.iso >/dev/null 2>&1 || {
  echo "FAILED: cannot make the demo disc"
  exit 1
}
expect "a dropped disc is inspected, then shows how to import it" "$run demo.iso" 0 "$(
  "${emulator[@]}" "$tool" inspect demo.iso 2>&1 | tr -d '\r '
)
Toimportthisdisc:zorit_importimport\"demo.iso\"<new-output-folder>
$prompt
"
expect "a dropped file that fails is reported, then waits" "$run missing.iso" 1 "$(
  "${emulator[@]}" "$tool" inspect missing.iso 2>&1 | tr -d '\r '
)
$prompt
"
expect "a single argument with a redirected input is the usage error" "$run demo.iso </dev/null" 2 \
  "$usage
"
for name in "Dé ü.iso" "Журнал.iso" "中文.iso"; do
  shown=$(printf '%s' "$name" | tr -d ' ')
  expect_line_end "the console shows $name as typed" "LANG=C.UTF-8 $run inspect '$name'" 1 \
    ":\"$shown\"" "$prompt
"
done
# A pipe of a program that has a console is read in the console's output code page (PowerShell,
# cmd's own commands). Wine's console under the C locale has code page 437, in which "é" is 0x82;
# the ANSI code page, 1252, has 0xE9 for it.
expect_line_end "a pipe from a program with a console carries the console's code page" \
  "LANG=C.UTF-8 $run inspect 'Dé.iso' 2>&1 | od -An -tx1 | tr -d ' \\n'; echo" 0 \
  "2244822e69736f220a" ""
exit $((failures > 0))
