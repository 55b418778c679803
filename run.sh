#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh deps-build.txt deps-run.txt
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVY_BUILD_TESTS=OFF -DVY_BUILD_BENCH=OFF -DVY_BUILD_GUI=ON
cmake --build build -j "$(nproc)" --target VyX509_CTXViewer
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No desktop session: run on a virtual display.
  exec xvfb-run -a build/bin/VyX509_CTXViewer "$@"
fi
exec build/bin/VyX509_CTXViewer "$@"
