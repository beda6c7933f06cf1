#!/usr/bin/env bash
# Builds a fuzz target with clang (libFuzzer, address and undefined-behaviour sanitizers) in its
# own build folder and runs it for a bounded time on a copy of its seed corpus. Exits non-zero
# when the fuzzer finds a crash, a leak, a timeout or a broken oracle; the input that did it is
# left under fuzz/<corpus>-run/artifacts/.
#
#   fuzz/run-fuzzer.sh [walk|god]   the directory walk (default), or Games on Demand containers
#
#   ZORIT_FUZZ_SECONDS    how long to fuzz, in seconds (default 180)
#   ZORIT_FUZZ_BUILD_DIR  the build folder (default build-fuzz at the repository root)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${ZORIT_FUZZ_SECONDS:-180}"
build="${ZORIT_FUZZ_BUILD_DIR:-$root/build-fuzz}"
target="${1:-walk}"

case $target in
  walk)
    what="the directory walk"
    corpus=corpus
    options=(-dict="$root/fuzz/walk.dict")
    ;;
  god)
    what="Games on Demand containers"
    corpus=god_corpus
    # The seeds are about 100 KiB (a container's descriptor lies at 0x12000 of Data0000);
    # inputs may grow a little beyond the largest.
    options=(-max_len=262144)
    ;;
  *)
    echo "usage: fuzz/run-fuzzer.sh [walk|god]" >&2
    exit 2
    ;;
esac
work="$root/fuzz/$corpus-run"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZORIT_BUILD_FUZZERS=ON -DZORIT_BUILD_TESTS=OFF \
  -DZORIT_SANITIZE=address,undefined -DZORIT_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" --target "${target}_fuzzer"

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp "$root/fuzz/$corpus"/* "$work/corpus/"

echo "Fuzzing $what for ${seconds} s"
if ! "$build/fuzz/${target}_fuzzer" "$work/corpus" \
  -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 "${options[@]}" \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1; then
  echo "$target fuzzer failed; inputs in $work/artifacts:" >&2
  ls -l "$work/artifacts" >&2
  exit 1
fi
echo "$target fuzzer ran clean for ${seconds} s"
