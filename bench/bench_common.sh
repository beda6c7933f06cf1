# Shared by the benchmark scripts (sourced, not run): their setup, the realistic disc, the page
# cache's states, the timing of `command; sync` as one run, and medians. The sourcing script
# sets `repo`, `data` (the benchmark's data folder), `generator` (the disc generator),
# `results` (a folder for this run's files) and `bench_outputs` (the folders a run writes,
# removed before each run).
# Sets `can_drop` and `modes` (warm, and cold when the page cache can be dropped: as root).

# Ends the script when a program it runs is missing, or when $data (the benchmark's discs and
# outputs, gigabytes of them) lies inside the repository $repo.
require_setup() {  # program...
  local program
  for program in "$@" /usr/bin/time; do
    if [[ ! -x $program ]]; then
      echo "missing $program (build with -DZORIT_BUILD_BENCHMARKS=ON; apt-get install time)" >&2
      exit 1
    fi
  done
  case $(realpath -m "$data")/ in
    "$repo"/*) echo "ZORIT_BENCH_DATA must lie outside the repository" >&2; exit 1 ;;
  esac
}

can_drop=no
if [[ $(id -u) == 0 ]] && sync && echo 3 2>/dev/null >/proc/sys/vm/drop_caches; then
  can_drop=yes
fi
modes=(warm)
[[ $can_drop == yes ]] && modes+=(cold)

# Makes the realistic disc in $data with $generator when it is missing, and its list of every
# file with its SHA-256 (the form a build's disc file lists take) in $data/realistic.sha256.
make_realistic_disc() {
  [[ -f $data/realistic.done ]] || "$generator" "$data" realistic
  local list=$data/realistic.sha256
  if [[ ! -f $list ]]; then
    (cd "$data/realistic-tree" && find . -type f -printf '%P\n' | LC_ALL=C sort |
      xargs -d '\n' sha256sum) >"$list.new"
    mv "$list.new" "$list"
  fi
}

# Makes the realistic disc's Games on Demand container at $god_header with $god_maker, once.
make_god_container() {
  if [[ ! -f $data/god.done ]]; then
    rm -rf "$data/god"
    mkdir -p "$(dirname "$god_header")"
    "$god_maker" "$data/realistic.iso" "$god_header"
    touch "$data/god.done"
  fi
}

# Brings the page cache into the state a run is measured in: dropped (cold), or holding the
# sources just read (warm). The previous run's output is removed last and its writes flushed,
# right before the run in both states: on a virtual machine, memory freed some seconds
# earlier may have gone back to the host and costs a fault per page when it is used again,
# which would otherwise land on whichever side ran after a pause.
prepare() {  # mode source...
  local mode=$1
  shift
  if [[ $mode == warm ]]; then
    find "$@" -type f -print0 | xargs -0 cat >/dev/null
  fi
  rm -rf "${bench_outputs[@]}"
  sync
  if [[ $mode == cold ]]; then
    echo 3 >/proc/sys/vm/drop_caches
  fi
}

# Times `command; sync` as one run, the command under /usr/bin/time -v for its CPU time and
# peak memory, and appends "label total cpu peak_kib command" to $results/runs: total is the
# wall time from the command's start to the end of the `sync` that writes out what it left in
# the page cache, command the wall time of the command alone. The command's output is left in
# $results/stdout and $results/stderr.
measure() {  # label command...
  local label=$1
  shift
  local start end sync_end
  start=$(date +%s.%N)
  if ! /usr/bin/time -v -o "$results/time" "$@" >"$results/stdout" 2>"$results/stderr"; then
    echo "failed: $*" >&2
    cat "$results/stdout" "$results/stderr" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  sync
  sync_end=$(date +%s.%N)
  awk -v label="$label" -v start="$start" -v end="$end" -v sync_end="$sync_end" '
    /User time/ { user = $NF } /System time/ { sys = $NF } /Maximum resident/ { peak = $NF }
    END { printf "%s %.4f %.4f %d %.4f\n", label, sync_end - start, user + sys, peak, end - start }
  ' "$results/time" >>"$results/runs"
}

# One line: this machine's SHA-256 and SHA-1 speed on one processor through the tool's hasher
# (`$1`, zorit_hash_speed, built with the benchmarks), whether the processor has the SHA
# instructions and whether OPENSSL_ia32cap switches them off, so that the ratios printed beside
# it explain themselves.
hash_speeds() {  # zorit_hash_speed
  local sha=no
  grep -qw sha_ni /proc/cpuinfo && sha=yes
  "$1" | awk -v sha="$sha" -v cap="${OPENSSL_ia32cap:-(unset)}" '
    { speed[$1] = $2 }
    END { printf "SHA-256 %s MB/s, SHA-1 %s MB/s per processor (zorit_hash_speed); SHA " \
            "instructions: %s; OPENSSL_ia32cap: %s\n", speed["sha256"], speed["sha1"], sha, cap }'
}

# Median of the numbers on standard input.
median() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "n/a"; exit }
    if (NR % 2) { print v[(NR + 1) / 2] } else { print (v[NR / 2] + v[NR / 2 + 1]) / 2 } }'
}

# Field of the runs whose label matches, one per line.
field() {  # label column
  awk -v label="$1" -v column="$2" '$1 == label { print $column }' "$results/runs"
}
