#!/usr/bin/env bash
# Line coverage of the module's sources reached by the fuzz corpora: builds
# the harnesses with source-based coverage, replays every corpus given (by
# default the seeds and what fuzz/run_ci.sh grew in FUZZ_BUILD) and prints
# llvm-cov's report for engine/, encodings/ and modules/.
#
#   COV_BUILD   build directory (default: build-cov)
#   FUZZ_BUILD  where run_ci.sh keeps the grown corpora (default: build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${COV_BUILD:-build-cov}
grown=${FUZZ_BUILD:-build-fuzz}/fuzz-work
case $build in /*) ;; *) build=$root/$build ;; esac
case $grown in /*) ;; *) grown=$root/$grown ;; esac

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DICV_BUILD_FUZZ=ON -DICV_FUZZ_COVERAGE=ON -DICV_BUILD_TESTS=OFF -DICV_BUILD_BENCH=OFF \
  >/dev/null
cmake --build "$build" --target stream_fuzzer split_fuzzer iconvstr_fuzzer engine_fuzzer

profiles=$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for h in stream split iconvstr engine; do
  bin=$build/fuzz/${h}_fuzzer
  corpora=("$root/fuzz/corpus/$h")
  [ -d "$grown/$h/corpus" ] && corpora+=("$grown/$h/corpus")
  LLVM_PROFILE_FILE="$profiles/$h.profraw" "$bin" -runs=0 "${corpora[@]}" 2>&1 |
    grep -E "^#[0-9]+.*(INITED|DONE)" | tail -n 1
  objects+=(-object "$bin")
done
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
llvm-cov report "${objects[@]:1}" -instr-profile="$profiles/all.profdata" \
  "$root/engine" "$root/encodings" "$root/modules"
