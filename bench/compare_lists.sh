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
# Environment: ZORIT_BUILD_DIR (default: build-bench; configured with
# -DZORIT_BUILD_BENCHMARKS=ON -DZORIT_DISC_FILE_LISTS=), ZORIT_LISTS_BUILD_DIR (default:
# build-bench-lists, configured here with the disc's list), ZORIT_BENCH_DATA (default:
# /work/bench-data, outside the repository), ZORIT_BENCH_ROUNDS (default: 7).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=${ZORIT_BUILD_DIR:-$repo/build-bench}
lists_build=${ZORIT_LISTS_BUILD_DIR:-$repo/build-bench-lists}
data=${ZORIT_BENCH_DATA:-/work/bench-data}
rounds=${ZORIT_BENCH_ROUNDS:-7}
plain=$build/src/zorit_import
proven=$lists_build/src/zorit_import
generator=$build/bench/zorit_disc_generator
out=$data/out-lists
results=$(mktemp -d)
trap 'rm -rf "$results" "$out"' EXIT

[[ -f $data/realistic.done ]] || "$generator" "$data" realistic
list=$data/realistic.sha256
if [[ ! -f $list ]]; then
  (cd "$data/realistic-tree" && find . -type f -printf '%P\n' | LC_ALL=C sort |
    xargs -d '\n' sha256sum) >"$list.new"
  mv "$list.new" "$list"
fi
if [[ ! -x $proven ]] || ! grep -q "$list" "$lists_build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$repo" -B "$lists_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZORIT_BUILD_TESTS=OFF "-DZORIT_DISC_FILE_LISTS=$list" >/dev/null
  nice -n 10 cmake --build "$lists_build" -j2 --target zorit_import >/dev/null
fi
"$proven" --version | grep -q "Accepted disc file lists: 1"
"$plain" --version | grep -q "Accepted disc file lists: 0"

can_drop=no
if [[ $(id -u) == 0 ]] && sync && echo 3 2>/dev/null >/proc/sys/vm/drop_caches; then
  can_drop=yes
fi
modes=(warm)
[[ $can_drop == yes ]] && modes+=(cold)

prepare() {  # mode source...
  local mode=$1
  shift
  if [[ $mode == warm ]]; then
    find "$@" -type f -print0 | xargs -0 cat >/dev/null
  fi
  rm -rf "$out/plain" "$out/proven" "$out/cp" "$out/one-core"
  sync
  if [[ $mode == cold ]]; then
    echo 3 >/proc/sys/vm/drop_caches
  fi
}

measure() {  # label command...
  local label=$1
  shift
  local start end
  start=$(date +%s.%N)
  "$@" >"$results/stdout" 2>"$results/stderr" || {
    echo "failed: $*" >&2
    cat "$results/stdout" "$results/stderr" >&2
    exit 1
  }
  sync
  end=$(date +%s.%N)
  awk -v l="$label" -v s="$start" -v e="$end" 'BEGIN { printf "%s %.4f\n", l, e - s }' \
    >>"$results/runs"
}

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

median() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) { print v[(NR + 1) / 2] } else { print (v[NR / 2] + v[NR / 2 + 1]) / 2 } }'
}
echo "rounds: $rounds; load before: $load_before; after: $load_after"
for name in proven/plain proven/cp plain/cp inspect/sha256sum one-core/plain; do
  for mode in "${modes[@]}"; do
    printf '%s-%s median %s\n' "$name" "$mode" \
      "$(awk -v n="$name-$mode" '$1 == n { print $2 }' "$results/ratios" | median)"
  done
done
for label in plain proven cp inspect sha256sum one-core; do
  for mode in "${modes[@]}"; do
    printf '%s-%s median %ss\n' "$label" "$mode" \
      "$(awk -v n="$label-$mode" '$1 == n { print $2 }' "$results/runs" | median)"
  done
done
