#!/bin/sh
# Runs a Windows program under wine for the cross-built tests:
#   wine-emulator.sh <state-dir> <program.exe> [arguments...]
# <state-dir> (inside the build directory) holds the wine prefix and a HOME of its own, so
# nothing outside the build directory is touched. The prefix is made on first use, quietly
# and without dialogs; a persistent wineserver then serves every later test process, which
# saves seconds per process. The server ends by itself after a minute without clients.
set -eu

state_dir=$1
shift

wine=${ZORIT_WINE:-/usr/lib/wine/wine64}
wineserver=${ZORIT_WINESERVER:-}
if [ -z "$wineserver" ]; then
  if [ -x /usr/lib/wine/wineserver64 ]; then
    wineserver=/usr/lib/wine/wineserver64
  else
    wineserver=wineserver
  fi
fi

mkdir -p "$state_dir/home"
state_dir=$(cd "$state_dir" && pwd)
export WINEPREFIX="$state_dir/prefix"
export HOME="$state_dir/home"
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko installer dialogs, no desktop menu entries, no window at all.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
export WINESERVER="$wineserver"
unset DISPLAY WAYLAND_DISPLAY

# One process at a time starts the server and makes the prefix; the others wait for it.
# Nothing started here may inherit the lock's descriptor, or the lock would live as long as
# the server.
(
  flock 9
  mkdir -p "$WINEPREFIX"
  # Exit code 0: a new persistent server was started; 2: one is running already.
  started=false
  if "$wineserver" -p60 >/dev/null 2>&1 </dev/null 9>&-; then
    started=true
  fi
  # A fresh server starts wine's own background processes (services, devices, desktop) with
  # the first program. Started here, they hold no test's output pipes open; started by a
  # test, they would keep its output open, and ctest waiting, until the server ends.
  if [ ! -f "$WINEPREFIX/.zorit-ready" ]; then
    "$wine" wineboot --init >/dev/null 2>&1 </dev/null 9>&-
    touch "$WINEPREFIX/.zorit-ready"
  elif $started; then
    "$wine" wineboot >/dev/null 2>&1 </dev/null 9>&-
  fi
) 9>"$state_dir/lock"

# A test program that ends with a code GoogleTest never gives (0, 1) crashed or never started:
# under wine a pipe keeps what it printed until it flushes, so that may be nothing, and the code
# is then the only trace left. Other programs' codes are theirs to report.
status=0
"$wine" "$@" || status=$?
if [ "$status" -gt 1 ] && [ "$(basename "$1")" = zorit_tests.exe ]; then
  echo "wine-emulator.sh: $(basename "$1") ended with exit code $status" >&2
fi
exit "$status"
