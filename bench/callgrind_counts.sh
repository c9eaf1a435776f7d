#!/usr/bin/env bash
# Instructions per converted character of _icv_iconv, counted by callgrind
# (repeatable where timings are not): for every input kind, in one call and
# in 4 KiB pieces, with each block kernel this CPU runs. Only what runs
# inside _icv_iconv is counted, so building
# the input and opening the handle stay out of the figures. Also shows
# whether the conversion calls an allocator, and the module's read-only data.
#
#   bench/callgrind_counts.sh BUILD_DIR [CHARACTERS]
set -euo pipefail

build=${1:?usage: callgrind_counts.sh BUILD_DIR [CHARACTERS]}
chars=${2:-1048576}
count="$build/bench/icv_count"
[ -x "$count" ] || { echo "no $count: build the icv_count target first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Under valgrind the CPU shows no AVX-512, so callgrind counts only the
# kernels below it. A kernel it cannot run is counted with perf where perf
# can count instructions: the sse2 kernel's callgrind count plus the
# difference of the two whole runs, which differ only in the kernel.
under_valgrind=$(valgrind -q "$count" --kernels | tr '\n' ' ')
instructions() {
  perf stat -x, -e instructions:u "$@" 2>&1 >/dev/null | tail -n 1 | cut -d, -f1
}
# perf may run and still count nothing ("<not supported>" in a virtual machine).
perf_ok=$(command -v perf >/dev/null && [[ $(instructions true) =~ ^[0-9]+$ ]] && echo yes || echo no)

echo "| input | calls | kernel | instructions | per character | allocates |"
echo "|---|---|---|--:|--:|---|"
for kind in real cjk ascii lacking; do
  for piece in 0 4096; do
    calls=$([ "$piece" = 0 ] && echo "1 call" || echo "4 KiB pieces")
    for kernel in $under_valgrind; do
      file="$out/$kind.$piece.$kernel"
      valgrind --tool=callgrind --toggle-collect=_icv_iconv --callgrind-out-file="$file" \
        "$count" "$kind" "$chars" "$piece" "$kernel" >/dev/null 2>&1
      ir=$(awk '/^(summary|totals):/ { print $2; exit }' "$file")
      # A function called while collecting was called from within _icv_iconv.
      allocates=$(grep -qE '^c?fn=\([0-9]+\) (malloc|calloc|realloc|free|operator new)' "$file" &&
                  echo yes || echo no)
      [ "$kernel" = sse2 ] && sse2_ir=$ir
      awk -v k="$kind" -v c="$calls" -v K="$kernel" -v ir="$ir" -v n="$chars" -v a="$allocates" \
        'BEGIN { printf "| %s | %s | %s | %d | %.2f | %s |\n", k, c, K, ir, ir / n, a }'
    done
    for kernel in $("$count" --kernels); do
      case " $under_valgrind " in *" $kernel "*) continue ;; esac
      if [ "$perf_ok" != yes ]; then
        echo "| $kind | $calls | $kernel | – | – | (neither valgrind nor perf can count it) |"
        continue
      fi
      this=$(instructions "$count" "$kind" "$chars" "$piece" "$kernel")
      base=$(instructions "$count" "$kind" "$chars" "$piece" sse2)
      awk -v k="$kind" -v c="$calls" -v K="$kernel" -v ir="$((sse2_ir + this - base))" \
        -v n="$chars" 'BEGIN { printf "| %s | %s | %s (perf) | %d | %.2f | – |\n", k, c, K, ir, ir / n }'
    done
  done
done

# The installed module's copy in the build tree, else the benchmark's own copy.
for module in "$build/lib/iconv/UCS-2BE%BIG5.so" "$build/bench/without_plugin/UCS-2BE%BIG5.so"; do
  if [ -f "$module" ]; then
    size -A "$module" | awk '$1 == ".rodata" { printf "\n.rodata of UCS-2BE%%BIG5.so: %d bytes\n", $2 }'
    break
  fi
done
