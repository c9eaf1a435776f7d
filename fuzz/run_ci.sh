#!/usr/bin/env bash
# Builds the fuzz harnesses with clang under ASan and UBSan and runs each for
# a bounded time, starting from its seed corpus. A crash or failed check
# fails the script and prints the reproducer (hex dump) and how to replay it.
#
#   FUZZ_BUILD    build directory          (default: build-fuzz)
#   FUZZ_SECONDS  time per harness, per job (default: 60)
#   FUZZ_JOBS     parallel jobs per harness (default: 1)
#   FUZZ_ONLY     run only these harnesses  (default: stream split iconvstr engine gconv gconv_read)
#   FUZZ_NO_BUILD set to 1 to run what is built already
#   FUZZ_WERROR   ON to treat warnings as errors (default: OFF)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=${FUZZ_BUILD:-build-fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
harnesses=${FUZZ_ONLY:-stream split iconvstr engine gconv gconv_read}

if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DICV_BUILD_FUZZ=ON -DICV_SANITIZE=address,undefined -DICV_BUILD_TESTS=OFF \
    -DICV_BUILD_BENCH=OFF -DICV_WERROR="${FUZZ_WERROR:-OFF}" >/dev/null
  targets=()
  for h in $harnesses; do targets+=("${h}_fuzzer"); done
  cmake --build "$build" --target "${targets[@]}"
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
for h in $harnesses; do
  bin=$build/fuzz/${h}_fuzzer
  work=$build/fuzz-work/$h
  mkdir -p "$work/corpus" "$work/artifacts"
  rm -f "$work"/artifacts/* "$work"/fuzz-*.log
  echo "== $h: ${seconds}s x $jobs job(s)"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -dict="$root/fuzz/ucs2.dict" -artifact_prefix="$work/artifacts/"
        "$work/corpus" "$root/fuzz/corpus/$h")
  # With several jobs libFuzzer writes each job's log to fuzz-<n>.log in the
  # working directory.
  if (cd "$work" && if [ "$jobs" -gt 1 ]; then
        "$bin" -jobs="$jobs" -workers="$jobs" "${args[@]}" >"$work/run.log" 2>&1
      else
        "$bin" "${args[@]}" >"$work/run.log" 2>&1
      fi); then
    ok=1
  else
    ok=0
    status=1
  fi
  logs=("$work/run.log")
  [ "$jobs" -gt 1 ] && logs=("$work"/fuzz-*.log)
  if [ "$ok" = 1 ]; then
    grep -h -E "^stat::number_of_executed_units" "${logs[@]}" || true
  else
    echo "!! $h failed; log:"
    tail -n 60 "${logs[@]}" || true
  fi
  for a in "$work"/artifacts/*; do
    [ -e "$a" ] || continue
    status=1
    echo "!! reproducer $(basename "$a") ($(wc -c <"$a") bytes), replay with: $bin $a"
    od -An -tx1 -v "$a"
  done
done
exit $status
