#!/usr/bin/env bash
# Times what the accepted disc's file lists cost: `import` of the realistic 2 GiB disc by a
# build that proves every file against the disc's list, against the same import by a build
# without lists and against `cp -r` of the same files; and `inspect` of the imported folder
# (which then reads and hashes every file) against `sha256sum` of the same files. Each timing
# holds the command and a `sync` right after it; the sides alternate which goes first from
# round to round, with the page cache warm and (as root) dropped. The proven import is timed
# once more on one core (taskset -c 0), where its hashing cannot run beside the copy. Prints
# the median ratios; bench/README.md holds the figures.
#
#   bench/compare_lists.sh
#
# Every timing runs under /usr/bin/time (Debian's `time` package), for its CPU time.
#
# Environment: ZORIT_BUILD_DIR (default: build-bench; configured with
# -DZORIT_BUILD_BENCHMARKS=ON -DZORIT_DISC_FILE_LISTS=), ZORIT_LISTS_BUILD_DIR (default:
# build-bench-lists, configured here with the disc's list), ZORIT_BENCH_DATA (default:
# /work/bench-data, outside the repository), ZORIT_BENCH_ROUNDS (default: 8, even so that each
# side goes first as often).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=${ZORIT_BUILD_DIR:-$repo/build-bench}
lists_build=${ZORIT_LISTS_BUILD_DIR:-$repo/build-bench-lists}
data=${ZORIT_BENCH_DATA:-/work/bench-data}
rounds=${ZORIT_BENCH_ROUNDS:-8}
plain=$build/src/zorit_import
proven=$lists_build/src/zorit_import
generator=$build/bench/zorit_disc_generator
hash_speed=$build/bench/zorit_hash_speed
out=$data/out-lists
results=$(mktemp -d)
trap 'rm -rf "$results" "$out"' EXIT
# The imported folder that inspect and sha256sum read, $out/folder, stays across the runs.
bench_outputs=("$out/plain" "$out/proven" "$out/cp" "$out/one-core")
# shellcheck source=bench/bench_common.sh
source "$here/bench_common.sh"

require_setup "$plain" "$generator" "$hash_speed"
make_realistic_disc
list=$data/realistic.sha256
if [[ ! -x $proven ]] || ! grep -q "$list" "$lists_build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$repo" -B "$lists_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZORIT_BUILD_TESTS=OFF "-DZORIT_DISC_FILE_LISTS=$list" >/dev/null
  nice -n 10 cmake --build "$lists_build" -j2 --target zorit_import >/dev/null
fi
"$proven" --version | grep -q "Accepted disc file lists: 1"
"$plain" --version | grep -q "Accepted disc file lists: 0"

mkdir -p "$out"
# The folder that inspect and sha256sum read: an import by the proven build.
rm -rf "$out/folder"
"$proven" import "$data/realistic.iso" "$out/folder" >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for round in $(seq 1 "$rounds"); do
  for mode in "${modes[@]}"; do
    if ((round % 2)); then order=(plain proven cp); else order=(cp proven plain); fi
    for side in "${order[@]}"; do
      if [[ $side == cp ]]; then
        prepare "$mode" "$data/realistic-tree"
        measure "cp-$mode" cp -r "$data/realistic-tree" "$out/cp"
      else
        prepare "$mode" "$data/realistic.iso"
        tool=$plain
        [[ $side == proven ]] && tool=$proven
        measure "$side-$mode" "$tool" import "$data/realistic.iso" "$out/$side"
      fi
    done
    if ((round % 2)); then order=(inspect sha256sum); else order=(sha256sum inspect); fi
    for side in "${order[@]}"; do
      prepare "$mode" "$out/folder"
      if [[ $side == inspect ]]; then
        measure "inspect-$mode" "$proven" inspect "$out/folder"
      else
        measure "sha256sum-$mode" bash -c \
          "cd '$out/folder' && sha256sum -c --quiet '$list'"
      fi
    done
    prepare "$mode" "$data/realistic.iso"
    measure "one-core-$mode" taskset -c 0 "$proven" import "$data/realistic.iso" "$out/one-core"
    awk -v m="$mode" '
      { v[$1] = $2 }
      END {
        printf "proven/plain-%s %.4f\nproven/cp-%s %.4f\nplain/cp-%s %.4f\n", m,
          v["proven-" m] / v["plain-" m], m, v["proven-" m] / v["cp-" m], m,
          v["plain-" m] / v["cp-" m]
        printf "inspect/sha256sum-%s %.4f\none-core/plain-%s %.4f\n", m,
          v["inspect-" m] / v["sha256sum-" m], m, v["one-core-" m] / v["plain-" m]
      }' <(tail -n 7 "$results/runs") >>"$results/ratios"
    echo "round $round $mode: $(tail -n 5 "$results/ratios" | tr '\n' ' ')"
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "rounds: $rounds; load before: $load_before; after: $load_after"
hash_speeds "$hash_speed"
for name in proven/plain proven/cp plain/cp inspect/sha256sum one-core/plain; do
  for mode in "${modes[@]}"; do
    printf '%s-%s median %s\n' "$name" "$mode" \
      "$(awk -v n="$name-$mode" '$1 == n { print $2 }' "$results/ratios" | median)"
  done
done
for label in plain proven cp inspect sha256sum one-core; do
  for mode in "${modes[@]}"; do
    printf '%s-%s median %ss, CPU %ss\n' "$label" "$mode" "$(field "$label-$mode" 2 | median)" \
      "$(field "$label-$mode" 3 | median)"
  done
done
