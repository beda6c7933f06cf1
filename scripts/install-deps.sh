#!/usr/bin/env bash
# Installs the Debian packages the build needs, quietly and only those that are missing.
#   install-deps.sh linux   compilers, CMake, GoogleTest, Google Benchmark, OpenSSL
#   install-deps.sh all     the above, plus clang's fuzzer runtime, mingw-w64 and wine
#
# While another package manager holds apt's or dpkg's lock (a fresh machine runs its
# first-boot upgrades), it says so and waits, up to ZORIT_APT_LOCK_WAIT seconds (default 600),
# then gives up with apt's own error.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
          pkg-config time)
if [[ "${1:-all}" == all ]]; then
  packages+=(clang libclang-rt-14-dev mingw-w64 wine64)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: missing packages: ${missing[*]} (run as root, or install them)" >&2
  exit 1
fi

lock_wait="${ZORIT_APT_LOCK_WAIT:-600}"
deadline=$((SECONDS + lock_wait))
told=false

# apt_get <arguments...>: runs apt-get quietly; while it fails only because another process
# holds one of apt's or dpkg's locks (/var/lib/dpkg/lock-frontend, /var/lib/dpkg/lock,
# /var/lib/apt/lists/lock), tries again every 5 s until the deadline. apt's own lock timeout
# (DPkg::Lock::Timeout) covers dpkg's locks for `install`, but `update` ignores it (apt 2.6),
# so one loop serves both. A run that failed on a lock has changed nothing.
apt_get() {
  local output
  while true; do
    if output=$(LC_ALL=C apt-get -qq "$@" 2>&1); then
      return 0
    fi
    if ! grep -q -e 'Could not get lock' -e 'Unable to acquire the dpkg frontend lock' \
      -e 'Unable to lock' <<<"$output" || ((SECONDS >= deadline)); then
      printf '%s\n' "$output" >&2
      return 1
    fi
    if ! $told; then
      echo "install-deps: another package manager holds apt's lock; waiting for it" \
        "(at most ${lock_wait} s)" >&2
      told=true
    fi
    sleep 5
  done
}

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
if $told; then
  echo "install-deps: done after waiting for apt's lock" >&2
fi
