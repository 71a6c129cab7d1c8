#!/usr/bin/env bash
# Installs what is needed, builds the project and runs the whole test suite.
#   scripts/test.sh            build in ./build and run every test
# Environment: BUILD_DIR (default build), KM_WERROR (default ON), JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

BUILD_DIR="${BUILD_DIR:-build}"
JOBS="${JOBS:-$(nproc)}"

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DKM_WERROR="${KM_WERROR:-ON}" ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j "$JOBS"

export GDK_BACKEND=x11
CTEST=(ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" "$@")
if [ -n "${DISPLAY:-}" ]; then
  "${CTEST[@]}"
else
  xvfb-run -a -s "-screen 0 1024x768x24" "${CTEST[@]}"
fi
