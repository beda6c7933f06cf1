#!/usr/bin/env bash
# The Windows build in a console window of its own, as Explorer opens one for a double click:
# it waits for a key after its last line, so the player can read it, and keeps its exit code.
# Started with nothing dropped on it, it says what to drop, then shows the help. A disc image
# dropped on the executable (its only argument) is inspected, then offered for import: Enter takes
# the offered folder, a typed line another one, a refusal asks once more, Ctrl+C ends it with
# nothing created. Paths show on the console in the player's own letters, and on a pipe in the
# console's code page. Run in a pseudo-terminal under wine, where the tool owns a console alone.
# Where its standard input or output is redirected, or it shares its console with a command
# prompt, it ends at once, and a single argument is the usage error.
#   console_window_test.sh <emulator command...> <zorit_import.exe>
# ZORIT_MAKE_DEMO_DISC names the Windows program that writes the demo disc.
set -u

tool="${*: -1}"
emulator=("${@:1:$#-1}")
failures=0

question="PressEntertoimport,typeanotherfolder,orclosethiswindow."
question_again="TypeanotherfolderandpressEnter,orclosethiswindow."
# The keys typed at each question (Enter follows each), in order; set for one run at a time.
answers=()

# Runs `$1` (a shell command line) in a pseudo-terminal; presses a key each time the prompt
# shows, and types the next of `answers` each time a question shows. Sets `transcript` (the
# screen text without control sequences, spaces or carriage returns) and `status` (the exit code).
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
  local got=0 answered=0
  while IFS= read -r -t 120 line <&"$screen" || { got=$? && false; }; do
    line=$(printf '%s' "$line" | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r ')
    transcript+="$line"$'\n'
    if [[ $line == *Pressanykeytoclosethiswindow.* ]]; then
      printf 'x' >&"$keys"
    elif [[ $line == *"$question" || $line == *"$question_again" ]]; then
      # The tool forgets what was typed before it asks: these keys answer this question.
      printf '%s\r' "${answers[answered]-}" >&"$keys"
      answered=$((answered + 1))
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

# expect_match <name> <command line> <expected exit code> <pattern of the transcript>
expect_match() {
  run_in_console "$2"
  # shellcheck disable=SC2053 # the pattern is one
  if [[ $status != "$3" || $transcript != $4 ]]; then
    printf 'FAILED %s: exit %s (expected %s)\n--- screen\n%s--- expected (a pattern)\n%s\n' \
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

nothing_dropped="zorit_importimportstheZoritdiscintoafolderonthisPC.
Toimportit,dropthediscimage(oraGamesonDemandcontainer)onzorit_import.exe.
Tocheckagamefolder'sfiles,dropthefolder(oritsdefault.xex)onzorit_import.exe."
expect "a double click without a drop says what to drop, then shows the help" "$run" 0 \
  "$nothing_dropped

$("${emulator[@]}" "$tool" --help 2>&1 | tr -d '\r ')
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
expect "no wait when standard input is redirected, even for a single path" \
  "$run missing.iso </dev/null" 2 "$usage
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
inspected="$("${emulator[@]}" "$tool" inspect demo.iso 2>&1 | tr -d '\r ')"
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
# The drop of a disc, answered at the console. Wine reaches the host's folders through drive Z:,
# which it keeps as a link, and the import refuses a destination below a link: the imports go to
# a folder on wine's own drive C:.
drive_c=$(readlink -f "$("${emulator[@]}" winepath -u 'C:\' 2>/dev/null)")
drop=$(mktemp -d "$drive_c/zorit-drop.XXXXXX")
trap 'rm -rf "$work" "$drop"' EXIT
cp demo.iso "$drop/" && cd "$drop" || exit 1
offer="Importinto:demo
$question
"
# The end of an import into `$1` (the newline after the last line is the caller's).
done_in() {
  printf "Discimportandexecutableverificationcomplete\nThegame'sfilesarein:%s\n%s\n" "$1" "$prompt"
}
answers=("")
expect_match "a dropped disc is imported where Enter takes it" "$run demo.iso" 0 \
  "$inspected
$offer*$(done_in demo)
"
[[ -f demo/default.xex ]] || {
  echo "FAILED: Enter imported nothing into demo"
  failures=$((failures + 1))
}
answers=("Typed folder")
expect_match "a dropped disc is imported into the folder typed" "$run demo.iso" 0 \
  "$inspected
${offer}Typedfolder
*$(done_in Typedfolder)
"
[[ -f "Typed folder/default.xex" ]] || {
  echo "FAILED: the typed folder holds no import"
  failures=$((failures + 1))
}
answers=("" "Second")
expect_match "a refusal keeps its sentence and the question comes back once" "$run demo.iso" 0 \
  "$inspected
$offer
Importdestinationalreadyexists
$question_again
Second
*$(done_in Second)
"
before=$(ls -a)
answers=($'\x03')
expect_match "Ctrl+C at the question creates nothing" "$run demo.iso" 1 "$inspected
$offer*Discimportcancelled
$prompt
"
[[ $(ls -a) == "$before" ]] || {
  printf 'FAILED: Ctrl+C at the question left\n%s\n' "$(ls -a)"
  failures=$((failures + 1))
}
answers=()
# A console shared with a command prompt: the tool is one of two programs on it.
expect "a console shared with a command prompt makes a single path the usage error" \
  "${emulator[*]} cmd /c \"$("${emulator[@]}" winepath -w "$tool" 2>/dev/null | tr -d '\r')\" demo.iso" 2 \
  "$usage
"
cd "$work" || exit 1

# A pipe of a program that has a console is read in the console's output code page (PowerShell,
# cmd's own commands). Wine's console under the C locale has code page 437, in which "é" is 0x82;
# the ANSI code page, 1252, has 0xE9 for it.
expect_line_end "a pipe from a program with a console carries the console's code page" \
  "LANG=C.UTF-8 $run inspect 'Dé.iso' 2>&1 | od -An -tx1 | tr -d ' \\n'; echo" 0 \
  "2244822e69736f220a" ""
exit $((failures > 0))
