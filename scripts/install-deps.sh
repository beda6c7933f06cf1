#!/usr/bin/env bash
# Installs the Debian packages the build needs, quietly and only those that are missing.
#   install-deps.sh linux   compilers, CMake, GoogleTest, Google Benchmark, OpenSSL
#   install-deps.sh all     the above, plus clang's fuzzer runtime, mingw-w64 and wine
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
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
