#!/usr/bin/env bash
# Times the proof beside the copy against its floor: `import` of the realistic 2 GiB disc by a
# build that proves every file against the disc's list ("proven") and by a build without lists
# ("plain"), and the same disc's import from its Games on Demand container ("container", whose
# SHA-1 block checks run beside the copy) by the build without lists. The floor of a proven run
# is the longer of the plain import's time and all of its own CPU time (user + system) spread
# over every processor; the ratio printed is the run's time over its floor, per round. Each
# timing holds the command and a `sync` right after it; the sides alternate which goes first
# from round to round, with the page cache warm and (as root) dropped. The machine's SHA-256
# and SHA-1 speed on one processor, as the tool hashes, is printed beside the ratios.
#
#   bench/compare_proof.sh
#   OPENSSL_ia32cap=":~0x20000000" bench/compare_proof.sh   # a processor without SHA instructions
#
# OpenSSL reads OPENSSL_ia32cap: ":~0x20000000" clears bit 29 of its third word, the SHA
# instructions, so that a machine that has them is measured as one without. Every timing runs
# under /usr/bin/time (Debian's `time` package), for its CPU time and peak memory.
#
# Environment: ZORIT_BUILD_DIR (default: build-bench; configured with
# -DZORIT_BUILD_BENCHMARKS=ON -DZORIT_DISC_FILE_LISTS=), ZORIT_LISTS_BUILD_DIR (default:
# build-bench-lists, configured here with the disc's list), ZORIT_BENCH_DATA (default:
# /work/bench-data, outside the repository), ZORIT_BENCH_ROUNDS (default: 8, even so that each
# side goes first as often). The runs and ratios are kept in $ZORIT_BENCH_DATA/compare_proof-*.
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
god_maker=$build/bench/zorit_god_container
hash_speed=$build/bench/zorit_hash_speed
god_header=$data/god/4D5307E6/00007000/0123ABCD
out=$data/out-proof
results=$(mktemp -d)
trap 'rm -rf "$results" "$out"' EXIT
: >"$results/ratios"
bench_outputs=("$out/plain" "$out/proven" "$out/container")
# shellcheck source=bench/bench_common.sh
source "$here/bench_common.sh"

require_setup "$plain" "$generator" "$god_maker" "$hash_speed"
make_realistic_disc
list=$data/realistic.sha256
make_god_container
if [[ ! -x $proven ]] || ! grep -q "$list" "$lists_build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$repo" -B "$lists_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZORIT_BUILD_TESTS=OFF "-DZORIT_DISC_FILE_LISTS=$list" >/dev/null
fi
nice -n 10 cmake --build "$lists_build" -j2 --target zorit_import >/dev/null
"$proven" --version | grep -q "Accepted disc file lists: 1"
"$plain" --version | grep -q "Accepted disc file lists: 0"

processors=$(nproc)
echo "processors: $processors"
# The hasher's speed on one processor, as OPENSSL_ia32cap leaves it for the imports too.
speeds=$(hash_speeds "$hash_speed")
echo "$speeds"

# Both builds give the tree's files byte for byte.
rm -rf "$out"
mkdir -p "$out"
"$proven" import "$data/realistic.iso" "$out/proven" >/dev/null
diff -r "$out/proven" "$data/realistic-tree" >/dev/null
"$plain" import "$god_header" "$out/container" >/dev/null
diff -r "$out/container" "$data/realistic-tree" >/dev/null

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "load before: $load_before; rounds: $rounds; cache dropping: $can_drop"
for round in $(seq 1 "$rounds"); do
  for mode in "${modes[@]}"; do
    if ((round % 2)); then order=(plain proven container); else order=(container proven plain); fi
    for side in "${order[@]}"; do
      case $side in
        plain) prepare "$mode" "$data/realistic.iso"
          measure "plain-$mode" "$plain" import "$data/realistic.iso" "$out/plain" ;;
        proven) prepare "$mode" "$data/realistic.iso"
          measure "proven-$mode" "$proven" import "$data/realistic.iso" "$out/proven" ;;
        container) prepare "$mode" "$data/god"
          measure "container-$mode" "$plain" import "$god_header" "$out/container" ;;
      esac
    done
    # Floor: the plain import's time, or the run's CPU time over every processor if longer.
    awk -v m="$mode" -v p="$processors" '
      { wall[$1] = $2; cpu[$1] = $3 }
      END {
        plain = wall["plain-" m]
        n = split("proven container", sides, " ")
        for (i = 1; i <= n; i++) {
          s = sides[i]
          floor = cpu[s "-" m] / p > plain ? cpu[s "-" m] / p : plain
          printf "%s/floor-%s %.4f\n", s, m, wall[s "-" m] / floor
        }
      }' <(tail -n 3 "$results/runs") >>"$results/ratios"
    echo "round $round $mode: $(tail -n 2 "$results/ratios" | tr '\n' ' ')" \
      "(load $(cut -d' ' -f1 /proc/loadavg))"
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "rounds: $rounds; load before: $load_before; after: $load_after"
echo "$speeds; $processors processors"
for name in proven/floor container/floor; do
  for mode in "${modes[@]}"; do
    printf '%s-%s median %s; rounds: %s\n' "$name" "$mode" \
      "$(awk -v n="$name-$mode" '$1 == n { print $2 }' "$results/ratios" | median)" \
      "$(awk -v n="$name-$mode" '$1 == n { printf "%.2f ", $2 }' "$results/ratios")"
  done
done
for label in plain proven container; do
  for mode in "${modes[@]}"; do
    printf '%s-%s median %ss, CPU %ss, peak %s KiB\n' "$label" "$mode" \
      "$(field "$label-$mode" 2 | median)" "$(field "$label-$mode" 3 | median)" \
      "$(field "$label-$mode" 4 | sort -n | tail -n 1)"
  done
done
cp "$results/runs" "$data/compare_proof-runs.txt"
cp "$results/ratios" "$data/compare_proof-ratios.txt"
