#!/usr/bin/env bash
# Times `zorit_import import` of the realistic benchmark disc against `cp -r` of the same
# files, and against the import of the same disc kept as a Games on Demand container, into the
# same file system as a player feels it: the command and a `sync` right after
# it, which writes out what the command left in the page cache, inside one timing. The two
# alternate which goes first from round to round, with the page cache warm and dropped. Also
# times `inspect` of the realistic disc and of the 100,000-entry disc, and records peak memory
# of each run. Writes the median ratios and the machine into bench/README.md, between the
# "compare_copy.sh" markers, so that a rerun replaces the figures.
#
#   bench/compare_copy.sh              (after building with -DZORIT_BUILD_BENCHMARKS=ON)
#   bench/compare_copy.sh --container  the container's import against the image's alone
#
# With --container, each round times only the import from the container and from the image
# (alternating which goes first) and `inspect` of both, and the figures go between the
# "compare_copy.sh --container" markers.
#
# Environment: ZORIT_BUILD_DIR (default: build-bench), ZORIT_BENCH_DATA (default: /work/bench-data,
# generated there when missing; must not be inside the repository), ZORIT_BENCH_ROUNDS
# (default: 8, even so that each side goes first as often), ZORIT_BENCH_README (default:
# bench/README.md; "-" prints the section only).
# Every run's figures (label, command + sync s, CPU s, peak KiB, command alone s) are left in
# $ZORIT_BENCH_DATA/compare_copy-runs.txt, and the ratios of each round in
# $ZORIT_BENCH_DATA/compare_copy-ratios.txt (compare_copy-container-*.txt with --container).
set -euo pipefail

only_container=no
case ${1:-} in
  "") ;;
  --container) only_container=yes ;;
  *) echo "usage: $0 [--container]" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=${ZORIT_BUILD_DIR:-$repo/build-bench}
data=${ZORIT_BENCH_DATA:-/work/bench-data}
rounds=${ZORIT_BENCH_ROUNDS:-8}
readme=${ZORIT_BENCH_README:-$here/README.md}
tool=$build/src/zorit_import
generator=$build/bench/zorit_disc_generator
demo_maker=$build/tests/make_demo_disc
god_maker=$build/bench/zorit_god_container
hash_speed=$build/bench/zorit_hash_speed
god_header=$data/god/4D5307E6/00007000/0123ABCD
out=$data/out
results=$(mktemp -d)
trap 'rm -rf "$results" "$out"' EXIT
: >"$results/ratios"
bench_outputs=("$out/import" "$out/cp" "$out/demo" "$out/god")
# shellcheck source=bench/bench_common.sh
source "$here/bench_common.sh"

require_setup "$tool" "$generator" "$demo_maker" "$god_maker" "$hash_speed"
for disc in realistic many; do
  [[ -f $data/$disc.done ]] || "$generator" "$data" "$disc"
done
[[ -f $data/demo.iso ]] || "$demo_maker" "$data/demo.iso"
make_god_container
rm -rf "$out"
mkdir -p "$out"

check_import_output() {
  if [[ $(cat "$results/stdout") != "Disc import and executable verification complete" ]]; then
    echo "unexpected import output: $(cat "$results/stdout")" >&2
    exit 1
  fi
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "load before: $load_before; rounds: $rounds; cache dropping: $can_drop"

# One untimed import, compared byte for byte with the plain tree, proves that both sides
# produce the same files.
"$tool" import "$data/realistic.iso" "$out/import" >/dev/null
diff -r "$out/import" "$data/realistic-tree" >/dev/null
rm -rf "$out/import"
"$tool" import "$god_header" "$out/god" >/dev/null
diff -r "$out/god" "$data/realistic-tree" >/dev/null
rm -rf "$out/god"

for round in $(seq 1 "$rounds"); do
  for mode in "${modes[@]}"; do
    # The container's import runs next to the image's, before it and after it in turn.
    if ((round % 2)); then order=(import god cp); else order=(cp god import); fi
    if [[ $only_container == yes ]]; then
      if ((round % 2)); then order=(import god); else order=(god import); fi
    fi
    for side in "${order[@]}"; do
      if [[ $side == import ]]; then
        prepare "$mode" "$data/realistic.iso"
        measure "import-$mode" "$tool" import "$data/realistic.iso" "$out/import"
        check_import_output
      elif [[ $side == god ]]; then
        prepare "$mode" "$data/god"
        measure "god-$mode" "$tool" import "$god_header" "$out/god"
        check_import_output
      else
        prepare "$mode" "$data/realistic-tree"
        measure "cp-$mode" cp -r "$data/realistic-tree" "$out/cp"
      fi
    done
    ratios_before=$(wc -l <"$results/ratios")
    awk -v mode="$mode" '
      $1 == "import-" mode { i = $2; ic = $5 } $1 == "cp-" mode { c = $2; cc = $5 }
      $1 == "god-" mode { g = $2; gc = $5 }
      END {
        if (c) printf "ratio-%s %.4f\nratio-command-%s %.4f\n", mode, i / c, mode, ic / cc
        printf "ratio-god-%s %.4f\nratio-god-command-%s %.4f\n", mode, g / i, mode, gc / ic
      }
    ' <(tail -n "${#order[@]}" "$results/runs") >>"$results/ratios"
    discs=(realistic many)
    [[ $only_container == yes ]] && discs=(realistic)
    for disc in "${discs[@]}"; do
      prepare "$mode" "$data/$disc.iso"
      measure "inspect-$disc-$mode" "$tool" inspect "$data/$disc.iso"
    done
    prepare "$mode" "$data/god"
    measure "inspect-god-$mode" "$tool" inspect "$god_header"
    echo "round $round $mode: $(tail -n "+$((ratios_before + 1))" "$results/ratios" | tr '\n' ' ')"
  done
done
rm -rf "$out/import" "$out/cp"
if [[ $only_container == no ]]; then
  prepare warm "$data/demo.iso"
  measure import-demo "$tool" import "$data/demo.iso" "$out/demo"
  check_import_output
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "load after: $load_after"

ratio() {  # name
  awk -v name="$1" '$1 == name { print $2 }' "$results/ratios" | median
}
mib() {  # KiB on standard input
  awk '{ printf "%.1f", $1 / 1024 }'
}
secs() {
  awk '{ printf "%.2f", $1 }'
}

cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
fs_type=$(df --output=fstype "$data" | tail -n 1)
realistic_summary=$(cat "$data/realistic.done")
many_summary=$(cat "$data/many.done")

section=$(mktemp)
{
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') by \`bench/compare_copy.sh\`, $rounds alternating rounds"
  echo "per cache state, medians. Machine: $cpu_model, $(nproc) cores, $memory, $fs_type file system,"
  echo "kernel $(uname -r). Load average (1, 5, 15 min) before: $load_before; after: $load_after."
  hash_speeds "$hash_speed"
  echo
  if [[ $only_container == yes ]]; then
    echo "Realistic disc: $realistic_summary."
  else
    echo "Realistic disc: $realistic_summary. 100,000-entry disc: $many_summary."
  fi
  if [[ $can_drop == no ]]; then
    echo
    echo "**The page cache could not be dropped (not root, or /proc/sys/vm/drop_caches refused),"
    echo "so only warm-cache figures were measured.**"
  fi
  if [[ $only_container == no ]]; then
    echo
    echo "| Import of the realistic disc against \`cp -r\` | import / cp (median) | import | cp -r |"
    echo "|---|---|---|---|"
    for mode in "${modes[@]}"; do
      echo "| **$mode cache, command + \`sync\`** | **$(ratio "ratio-$mode" | secs)** |" \
        "$(field "import-$mode" 2 | median | secs) s | $(field "cp-$mode" 2 | median | secs) s |"
      echo "| $mode cache, command alone | $(ratio "ratio-command-$mode" | secs) |" \
        "$(field "import-$mode" 5 | median | secs) s | $(field "cp-$mode" 5 | median | secs) s |"
    done
  fi
  echo
  echo "| Import of the realistic disc from its Games on Demand container against from its image |" \
    "container / image (median) | container | image |"
  echo "|---|---|---|---|"
  for mode in "${modes[@]}"; do
    echo "| **$mode cache, command + \`sync\`** | **$(ratio "ratio-god-$mode" | secs)** |" \
      "$(field "god-$mode" 2 | median | secs) s | $(field "import-$mode" 2 | median | secs) s |"
    echo "| $mode cache, command alone | $(ratio "ratio-god-command-$mode" | secs) |" \
      "$(field "god-$mode" 5 | median | secs) s | $(field "import-$mode" 5 | median | secs) s |"
  done
  echo
  for mode in "${modes[@]}"; do
    kinds=("" command- god- god-command-)
    [[ $only_container == yes ]] && kinds=(god- god-command-)
    for kind in "${kinds[@]}"; do
      what="command + \`sync\`"
      [[ $kind == *command- ]] && what="command alone"
      [[ $kind == god* ]] && what="container / image, $what"
      echo "Ratios of the rounds, $mode cache, $what:" \
        "$(awk -v name="ratio-$kind$mode" '$1 == name { printf "%s%.2f", sep, $2; sep = ", " }' \
          "$results/ratios")."
    done
  done
  echo
  echo "Each run is \`command; sync\` in one timing; \"wall\" below includes that \`sync\`."
  echo
  echo "| Run | cache | wall (median) | CPU user+sys (median) | peak memory (max) |"
  echo "|---|---|---|---|---|"
  for mode in "${modes[@]}"; do
    labels=("import-$mode" "god-$mode" "cp-$mode" "inspect-realistic-$mode" "inspect-god-$mode"
      "inspect-many-$mode")
    [[ $only_container == yes ]] && labels=("import-$mode" "god-$mode" "inspect-realistic-$mode"
      "inspect-god-$mode")
    for label in "${labels[@]}"; do
      name=${label%-"$mode"}
      case $name in
        import) name="\`import\` realistic disc" ;;
        god) name="\`import\` realistic disc, container" ;;
        inspect-god) name="\`inspect\` realistic disc, container" ;;
        cp) name="\`cp -r\` realistic tree" ;;
        inspect-realistic) name="\`inspect\` realistic disc" ;;
        inspect-many) name="\`inspect\` 100,000-entry disc" ;;
      esac
      echo "| $name | $mode | $(field "$label" 2 | median | secs) s |" \
        "$(field "$label" 3 | median | secs) s | $(field "$label" 4 | sort -g | tail -n 1 | mib) MiB |"
    done
  done
  if [[ $only_container == no ]]; then
    echo "| \`import\` demo disc (7 files, largest 1 MiB) | warm | $(field import-demo 2 | secs) s |" \
      "$(field import-demo 3 | secs) s | $(field import-demo 4 | mib) MiB |"
  fi
} >"$section"

if [[ $readme == - ]]; then
  cat "$section"
else
  marker=compare_copy.sh
  [[ $only_container == yes ]] && marker="compare_copy.sh --container"
  begin="<!-- $marker: begin -->"
  end="<!-- $marker: end -->"
  if ! grep -qF "$begin" "$readme" 2>/dev/null; then
    printf '\n%s\n%s\n' "$begin" "$end" >>"$readme"
  fi
  awk -v begin="$begin" -v end="$end" -v section="$section" '
    $0 == begin { print; while ((getline line < section) > 0) print line; skip = 1; next }
    $0 == end { skip = 0 }
    !skip { print }
  ' "$readme" >"$readme.new"
  mv "$readme.new" "$readme"
  echo "figures written to $readme"
fi
suffix=
[[ $only_container == yes ]] && suffix=-container
cp "$results/runs" "$data/compare_copy$suffix-runs.txt"
cp "$results/ratios" "$data/compare_copy$suffix-ratios.txt"
rm -f "$section"
