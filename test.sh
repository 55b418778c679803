#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
# The benchmarks run no test: .ci/run builds them after the tests.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh deps-build.txt deps-test.txt
jobs=$(nproc)
# Before the configure step too: CMake's search for python3 runs the
# interpreter several times.
. tools/direct-python.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVY_BUILD_TESTS=ON -DVY_BUILD_BENCH=OFF -DVY_BUILD_GUI=ON \
  -DVY_BUILD_SLOW_TESTS=OFF -DVY_WERROR="${VY_WERROR:-OFF}"
cmake --build build -j "$jobs"
export QT_QPA_PLATFORM=offscreen
# CTest starts the tests it knows to be long first, from the run times it
# keeps in the build tree. A new build tree has none and would start them in
# the order they were declared, leaving a long test for the end: it starts
# from measured times (tests/support/ctest-costs.txt, "name runs seconds"
# lines as CTest writes them) until its own runs replace them.
costs=build/Testing/Temporary/CTestCostData.txt
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/support/ctest-costs.txt "$costs"
fi
# Tests labelled "slow" (the largest key sizes) are left to a manual run, and
# their programs unbuilt: -DVY_BUILD_SLOW_TESTS=ON, then ctest -L slow. The
# runs of whole test binaries, their tests shuffled (label "whole"), follow
# in .ci/run (ctest -L whole -LE slow).
# Many tests wait on child processes (openssl, python, java) and loopback
# servers, so twice as many run side by side as there are processors.
ctest --test-dir build --output-on-failure -j "$((jobs * 2))" --timeout 600 -LE 'slow|whole'
