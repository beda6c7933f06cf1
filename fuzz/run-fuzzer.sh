#!/usr/bin/env bash
# Builds the directory-walk fuzzer with clang (libFuzzer, address and undefined-behaviour
# sanitizers) in its own build folder and runs it for a bounded time on a copy of the seed
# corpus. Exits non-zero when the fuzzer finds a crash, a leak, a timeout or a broken oracle;
# the input that did it is left under fuzz/corpus-run/artifacts/.
#
#   ZORIT_FUZZ_SECONDS    how long to fuzz, in seconds (default 180)
#   ZORIT_FUZZ_BUILD_DIR  the build folder (default build-fuzz at the repository root)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${ZORIT_FUZZ_SECONDS:-180}"
build="${ZORIT_FUZZ_BUILD_DIR:-$root/build-fuzz}"
work="$root/fuzz/corpus-run"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZORIT_BUILD_FUZZERS=ON -DZORIT_BUILD_TESTS=OFF \
  -DZORIT_SANITIZE=address,undefined -DZORIT_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" --target walk_fuzzer

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp "$root"/fuzz/corpus/* "$work/corpus/"

echo "Fuzzing the directory walk for ${seconds} s"
if ! "$build/fuzz/walk_fuzzer" "$work/corpus" \
  -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 \
  -dict="$root/fuzz/walk.dict" -artifact_prefix="$work/artifacts/" \
  -print_final_stats=1; then
  echo "walk fuzzer failed; inputs in $work/artifacts:" >&2
  ls -l "$work/artifacts" >&2
  exit 1
fi
echo "walk fuzzer ran clean for ${seconds} s"
