#!/usr/bin/env bash
# Times the tool built from this checkout against the tool built from an earlier commit, on
# the imports a change of the copy's code could slow: the realistic 2 GiB disc imported by
# builds without lists ("plain"), the same import by builds that prove every file against the
# disc's list ("proven"), and the import of the same disc kept as a Games on Demand container
# ("container", builds without lists). Each timing holds the command and a `sync` right after
# it; the two builds alternate which goes first from round to round, with the page cache warm
# and (as root) dropped. Prints each round's ratios (this / base) and their medians, and leaves
# every run's figures in $ZORIT_BENCH_DATA/compare_builds-runs.txt; bench/README.md holds the
# figures.
#
#   bench/compare_builds.sh <commit>
#
# Environment: ZORIT_BUILD_DIR (default: build-bench, configured with -DZORIT_BUILD_BENCHMARKS=ON,
# for the disc generator and the container maker), ZORIT_BENCH_DATA (default: /work/bench-data,
# outside the repository), ZORIT_BENCH_ROUNDS (default: 6, even so that each side goes first as
# often). The four Release builds of the tool are made under $ZORIT_BENCH_DATA/builds.
set -euo pipefail

if [[ $# != 1 ]]; then
  echo "usage: $0 <commit>" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
base_commit=$(git -C "$repo" rev-parse --short "$1^{commit}")
build=${ZORIT_BUILD_DIR:-$repo/build-bench}
data=${ZORIT_BENCH_DATA:-/work/bench-data}
rounds=${ZORIT_BENCH_ROUNDS:-6}
generator=$build/bench/zorit_disc_generator
god_maker=$build/bench/zorit_god_container
god_header=$data/god/4D5307E6/00007000/0123ABCD
builds=$data/builds
out=$data/out-builds
results=$(mktemp -d)
trap 'rm -rf "$results" "$out"' EXIT
: >"$results/ratios"
: >"$results/runs"
bench_outputs=("$out/base" "$out/this")
# shellcheck source=bench/bench_common.sh
source "$here/bench_common.sh"

require_setup "$generator" "$god_maker"

make_realistic_disc
list=$data/realistic.sha256
make_god_container

# The base commit's sources, exported once; this side builds the checkout as it stands.
base_source=$builds/source-$base_commit
if [[ ! -d $base_source ]]; then
  mkdir -p "$base_source.new"
  git -C "$repo" archive "$base_commit" | tar -x -C "$base_source.new"
  mv "$base_source.new" "$base_source"
fi
build_tool() {  # source build-folder lists
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORIT_BUILD_TESTS=OFF \
    "-DZORIT_DISC_FILE_LISTS=$3" >/dev/null
  nice -n 10 cmake --build "$2" -j2 --target zorit_import >/dev/null
}
build_tool "$base_source" "$builds/base-plain" ""
build_tool "$base_source" "$builds/base-lists" "$list"
build_tool "$repo" "$builds/this-plain" ""
build_tool "$repo" "$builds/this-lists" "$list"
for side in base this; do
  "$builds/$side-plain/src/zorit_import" --version | grep -q "Accepted disc file lists: 0"
  "$builds/$side-lists/src/zorit_import" --version | grep -q "Accepted disc file lists: 1"
done

mkdir -p "$out"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for round in $(seq 1 "$rounds"); do
  for mode in "${modes[@]}"; do
    if ((round % 2)); then order=(base this); else order=(this base); fi
    for case in plain proven container; do
      for side in "${order[@]}"; do
        tool=$builds/$side-plain/src/zorit_import
        [[ $case == proven ]] && tool=$builds/$side-lists/src/zorit_import
        source_file=$data/realistic.iso
        prepare_source=$data/realistic.iso
        if [[ $case == container ]]; then
          source_file=$god_header
          prepare_source=$data/god
        fi
        prepare "$mode" "$prepare_source"
        measure "$case-$side-$mode" "$tool" import "$source_file" "$out/$side"
      done
    done
    awk -v m="$mode" '
      { v[$1] = $2 }
      END {
        n = split("plain proven container", cases, " ")
        for (i = 1; i <= n; i++) {
          c = cases[i]
          printf "%s-%s %.4f\n", c, m, v[c "-this-" m] / v[c "-base-" m]
        }
      }' <(tail -n 6 "$results/runs") >>"$results/ratios"
    echo "round $round $mode: $(tail -n 3 "$results/ratios" | tr '\n' ' ')"
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "base $base_commit; rounds: $rounds; load before: $load_before; after: $load_after"
for case in plain proven container; do
  for mode in "${modes[@]}"; do
    printf '%s-%s: this/base median %s; base %ss, this %ss\n' "$case" "$mode" \
      "$(awk -v n="$case-$mode" '$1 == n { print $2 }' "$results/ratios" | median)" \
      "$(field "$case-base-$mode" 2 | median)" "$(field "$case-this-$mode" 2 | median)"
  done
done
cp "$results/runs" "$data/compare_builds-runs.txt"
cp "$results/ratios" "$data/compare_builds-ratios.txt"
