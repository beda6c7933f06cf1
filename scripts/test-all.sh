#!/usr/bin/env bash
# The one test command. Builds and tests the project three ways, then runs a bounded fuzz
# run when fuzz/run-fuzzer.sh exists, each in its own build folder under build-all/:
#
#   linux-asan     Linux, Debug, AddressSanitizer + UndefinedBehaviorSanitizer
#   linux-release  Linux, Release; also checks that the install holds bin/zorit_import, that
#                  the release package (tar.gz) builds, and that the tool in it needs no
#                  libcrypto.so at run time
#   windows        Windows x86-64 cross-built with mingw-w64, tests under wine in a fresh
#                  prefix, a failed test run a second time (docs/testing-under-wine.md);
#                  also checks that the install holds bin/zorit_import.exe and that the
#                  release package (zip) builds
#   fuzz           bash fuzz/run-fuzzer.sh walk, then bash fuzz/run-fuzzer.sh god (containers)
#
#   bash scripts/test-all.sh [step...]     (all steps when none is named)
#
# Warnings are errors in every build (-DZORIT_WARNINGS_AS_ERRORS=ON), locally as in CI, so a
# local run fails where CI would; set ZORIT_WARNINGS_AS_ERRORS=OFF to relax that while
# working. ZORIT_TEST_ALL_DIR moves the build folders (default: build-all). Every step runs
# even after one has failed, or after installing the dependencies failed; the command always
# ends with its summary (each step's verdict, every skipped test with its reason, then every
# failed test with the end of its output), also when interrupted, and the exit code is 1 if
# anything failed.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
builds="${ZORIT_TEST_ALL_DIR:-$root/build-all}"
warnings_as_errors="${ZORIT_WARNINGS_AS_ERRORS:-ON}"
all_steps=(linux-asan linux-release windows fuzz)
steps=("$@")
if ((${#steps[@]} == 0)); then
  steps=("${all_steps[@]}")
fi
for step in "${steps[@]}"; do
  case "$step" in
    linux-asan | linux-release | windows | fuzz) ;;
    *)
      echo "test-all: unknown step '$step' (steps: ${all_steps[*]})" >&2
      exit 2
      ;;
  esac
done

summary=()
skipped=()
failures=()
failed=0

banner() {
  printf '\n==== %s ====\n' "$*"
}

# add_verdict <name> <verdict> <seconds>
add_verdict() {
  summary+=("$(printf '%-14s %-8s %4d:%02d' "$1" "$2" $(($3 / 60)) $(($3 % 60)))")
}

print_summary() {
  banner "summary (warnings as errors: $warnings_as_errors)"
  printf '%s\n' "${summary[@]}"
  if ((${#skipped[@]} > 0)); then
    echo "skipped tests (${#skipped[@]}):"
    printf '  %s\n' "${skipped[@]}"
  fi
  # Last, so that a log cut to its head and tail still shows why each test failed.
  if ((${#failures[@]} > 0)); then
    echo "failed tests (and any that passed only when run again), each with the end of its output:"
    printf '%s\n' "${failures[@]}"
  fi
  if ((failed)); then
    echo "test-all: FAILED"
  else
    echo "test-all: all passed"
  fi
}

# Interrupted (Ctrl+C, or a CI runner that stops the job): the step running counts as failed,
# and the summary still comes.
current_step=""
on_interrupt() {
  trap - INT TERM
  if [[ -n $current_step ]]; then
    add_verdict "$current_step" "STOPPED" $((SECONDS - start))
  fi
  failed=1
  print_summary
  exit 130
}
trap on_interrupt INT TERM

# skipped_tests <step> <build folder>: one line per test that the folder's last ctest run
# skipped, with the reason the test gave (the line after GoogleTest's "Skipped"). ctest keeps
# the reasons only in its log.
skipped_tests() {
  local log="$2/Testing/Temporary/LastTest.log"
  [[ -f $log ]] || return 0
  awk -v step="$1" '
    { sub(/\r$/, "") }
    /^[0-9]+\/[0-9]+ Test: / { test = substr($0, index($0, " Test: ") + 7); reason = ""; next }
    reason_next { if (reason == "") reason = $0; reason_next = 0; next }
    /: Skipped$/ { reason_next = 1; next }
    /^Skip regular expression found in output/ {
      printf "%-14s %s: %s\n", step, test, (reason == "" ? "(no reason given)" : reason)
    }' "$log"
}

# failed_tests <step> <build folder>: for each test that the folder's last ctest run failed, a
# line naming it and the last lines of its output, which ctest keeps in its log. A test that
# failed and then passed when run again (the windows step runs a failed test twice) is named
# with the output of its failed run, as passed on its second run.
failed_tests() {
  local log="$2/Testing/Temporary/LastTest.log"
  [[ -f $log ]] || return 0
  awk -v step="$1" -v keep=25 '
    { sub(/\r$/, "") }
    /^[0-9]+\/[0-9]+ Test: / || /^Test: / {
      test = substr($0, index($0, "Test: ") + 6); n = 0; next
    }
    /^Output:$/ { getline; in_output = 1; next }
    /^<end of output>$/ { in_output = 0; next }
    in_output { lines[n % keep] = $0; n++; next }
    /^Test Failed\.$/ || /^Test Passed\.$/ {
      if ($0 == "Test Passed." && !(test in failure)) next
      if ($0 == "Test Passed.") { passed_later[test] = 1; next }
      text = ""
      for (i = (n > keep ? n - keep : 0); i < n; i++) text = text sprintf("    %s\n", lines[i % keep])
      if (!(test in failure)) order[++count] = test
      failure[test] = text
      delete passed_later[test]
    }
    END {
      for (k = 1; k <= count; k++) {
        t = order[k]
        printf "%-14s %s%s:\n%s", step, t, (t in passed_later ? " (failed, then passed when run again)" : ""), failure[t]
      }
    }' "$log"
}

# configure_build_test <folder> <cmake arguments...>
configure_build_test() {
  local dir="$1"
  shift
  local extra_ctest_arguments=()
  if [[ $dir == */windows ]]; then
    # Under wine a test process can, rarely, die before it prints a line; a failed test runs a
    # second time, and the summary names it with its first run's output either way.
    extra_ctest_arguments=(--repeat until-pass:2)
  fi
  # A log left by an earlier run must not report its skips as this run's.
  rm -f "$dir/Testing/Temporary/LastTest.log"
  cmake -S "$root" -B "$dir" -G Ninja -DZORIT_WARNINGS_AS_ERRORS="$warnings_as_errors" "$@" &&
    cmake --build "$dir" &&
    ctest --test-dir "$dir" --output-on-failure --no-tests=error --parallel 2 --timeout 600 \
      "${extra_ctest_arguments[@]}"
}

# check_install <folder> <file expected under the prefix>
check_install() {
  local prefix="$1/install-check"
  rm -rf "$prefix"
  cmake --install "$1" --prefix "$prefix" >/dev/null &&
    test -f "$prefix/$2" || {
      echo "install did not produce $2" >&2
      return 1
    }
}

# check_package <folder> <archive ending>: the release package builds and holds the tool,
# the README and the licence.
check_package() {
  rm -f "$1"/zorit_import-*"$2"
  cmake --build "$1" --target package >/dev/null || return 1
  local archive
  archive=$(ls "$1"/zorit_import-*"$2" 2>/dev/null | head -n 1)
  if [[ -z $archive ]]; then
    echo "the package target made no *$2" >&2
    return 1
  fi
  local listing
  listing=$(cmake -E tar tf "$archive") || return 1
  for wanted in /bin/zorit_import README.md LICENSE; do
    grep -q -- "$wanted" <<<"$listing" || {
      echo "$archive lacks $wanted" >&2
      return 1
    }
  done
  echo "package: $(basename "$archive")"
}

step_linux_asan() {
  # Leaks fail the tests too; halt_on_error keeps the first report readable.
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    configure_build_test "$builds/linux-asan" -DCMAKE_BUILD_TYPE=Debug \
    -DZORIT_SANITIZE=address,undefined
}

# check_no_libcrypto <executable>: the release tool carries libcrypto inside.
check_no_libcrypto() {
  if readelf -d "$1" | grep -q 'NEEDED.*libcrypto'; then
    echo "$1 needs libcrypto.so at run time" >&2
    return 1
  fi
}

step_linux_release() {
  local dir="$builds/linux-release"
  configure_build_test "$dir" -DCMAKE_BUILD_TYPE=Release &&
    check_install "$dir" bin/zorit_import &&
    check_no_libcrypto "$dir/install-check/bin/zorit_import" &&
    check_package "$dir" .tar.gz
}

step_windows() {
  local dir="$builds/windows"
  # A fresh wine prefix each run; the emulator makes it quietly on first use.
  if [[ -d "$dir/wine/prefix" ]]; then
    WINEPREFIX="$dir/wine/prefix" /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
    rm -rf "$dir/wine"
  fi
  configure_build_test "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release &&
    check_install "$dir" bin/zorit_import.exe &&
    check_package "$dir" .zip
  local result=$?
  # The persistent wineserver would linger for a minute; end it with the step.
  WINEPREFIX="$dir/wine/prefix" /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
  return $result
}

step_fuzz() {
  local result=0
  ZORIT_FUZZ_BUILD_DIR="$builds/fuzz" bash "$root/fuzz/run-fuzzer.sh" walk || result=1
  ZORIT_FUZZ_BUILD_DIR="$builds/fuzz" bash "$root/fuzz/run-fuzzer.sh" god || result=1
  return $result
}

# A fresh Debian 12 machine has none of the compilers or libraries yet. When installing them
# fails, the steps still run: each then fails or passes on what the machine has.
banner "dependencies"
start=$SECONDS
current_step=dependencies
if bash "$root/scripts/install-deps.sh" all; then
  add_verdict dependencies passed $((SECONDS - start))
else
  add_verdict dependencies FAILED $((SECONDS - start))
  failed=1
fi

for step in "${steps[@]}"; do
  banner "$step"
  start=$SECONDS
  current_step=$step
  if [[ $step == fuzz && ! -f "$root/fuzz/run-fuzzer.sh" ]]; then
    echo "fuzz/run-fuzzer.sh is not there; nothing to fuzz"
    verdict="skipped"
  elif "step_${step//-/_}"; then
    verdict="passed"
  else
    verdict="FAILED"
    failed=1
  fi
  current_step=""
  add_verdict "$step" "$verdict" $((SECONDS - start))
  if [[ $step != fuzz ]]; then
    mapfile -t -O "${#skipped[@]}" skipped < <(skipped_tests "$step" "$builds/$step")
    mapfile -t -O "${#failures[@]}" failures < <(failed_tests "$step" "$builds/$step")
  fi
done

print_summary
exit $((failed ? 1 : 0))
