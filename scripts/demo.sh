#!/usr/bin/env bash
# Builds the tool, writes the demo disc image (a synthetic disc holding the demo default.xex
# that a default build accepts), and runs inspect and import on it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh linux
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target zorit_import make_demo_disc >/dev/null

demo=demo
rm -rf "$demo"
mkdir -p "$demo"
build/tests/make_demo_disc "$demo/disc.iso" "$demo/game"
tool=build/src/zorit_import

run() {
  echo "\$ zorit_import $*"
  "$tool" "$@"
  echo
}
run --version
run inspect "$demo/disc.iso"
run inspect "$demo/game"
run import "$demo/disc.iso" "$demo/imported"
run inspect "$demo/imported"

# The same proof with standard tools, against the demo disc's list.
echo "\$ cd $demo/imported && sha256sum -c ../../cmake/demo-disc.sha256"
(cd "$demo/imported" && sha256sum -c ../../cmake/demo-disc.sha256)
echo

# A copy of the game with one byte of a data file changed.
cp -r "$demo/imported" "$demo/damaged"
printf 'ZORIT' | dd of="$demo/damaged/data/level2.pak" bs=1 seek=1000 conv=notrunc status=none
echo "\$ zorit_import inspect $demo/damaged   # one byte of data/level2.pak changed"
"$tool" inspect "$demo/damaged" 2>&1 || true
echo
echo "The imported files are in $demo/imported."
