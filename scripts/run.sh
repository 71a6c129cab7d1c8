#!/usr/bin/env bash
# Runs the program on this machine: builds what it needs when something
# changed, prepares a runtime folder and starts the program there.
#
#   bash scripts/run.sh [options] [-- program arguments]
#     --simulate        the simulated camera and IO board instead of the
#                       devices on USB (without them the program emulates
#                       the camera from ./emu and runs without an IO board)
#     --build-dir DIR   the build folder (default: build)
#     --run-dir DIR     the runtime folder (default: <build folder>/run)
#     --no-build        start what is built, build nothing
#     --remote-click    a browser's tap clicks the program's screen (it moves
#                       this desktop's real pointer; the cabinet always does)
# The program's own arguments follow "--", for example --web-port=8081 (the
# web server listens on port 8080 unless told otherwise: a desktop has no
# right to port 80).
#
# The runtime folder gets res/pie (language files, control pictures), emu
# (emulation pictures), web (pages) from <build>/runtime, and the folders the
# program keeps its data in: storage (settings, captures, log) and
# correction (correction tables). Data in storage and correction stays from
# run to run. Environment: JOBS (parallel build jobs, default 4).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

BUILD_DIR="$ROOT/build"
RUN_DIR=""
BUILD=1
PROGRAM_ARGS=(--web-port=8080)
while [ $# -gt 0 ]; do
  case "$1" in
    --simulate) PROGRAM_ARGS+=(--simulate) ;;
    --build-dir) BUILD_DIR="${2:?--build-dir needs a folder}"; shift ;;
    --run-dir) RUN_DIR="${2:?--run-dir needs a folder}"; shift ;;
    --no-build) BUILD=0 ;;
    --remote-click) PROGRAM_ARGS+=(--remote-click) ;;
    --) shift; PROGRAM_ARGS+=("$@"); break ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$BUILD_DIR"
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
RUN_DIR="${RUN_DIR:-$BUILD_DIR/run}"

if [ "$BUILD" -eq 1 ]; then
  bash "$ROOT/scripts/deps.sh"
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release
  fi
  cmake --build "$BUILD_DIR" --target km_runtime -j "${JOBS:-4}"
fi
if [ ! -x "$BUILD_DIR/bandora820" ]; then
  echo "run.sh: $BUILD_DIR/bandora820 is not built" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (start it from a desktop, or under xvfb-run)" >&2
  exit 1
fi

mkdir -p "$RUN_DIR"/storage/sd/data "$RUN_DIR"/storage/app "$RUN_DIR"/storage/usb \
  "$RUN_DIR"/storage/ldc "$RUN_DIR"/correction "$RUN_DIR"/res/pie "$RUN_DIR"/emu
cp -a "$BUILD_DIR"/runtime/. "$RUN_DIR"/

cd "$RUN_DIR"
exec "$BUILD_DIR/bandora820" "${PROGRAM_ARGS[@]}"
