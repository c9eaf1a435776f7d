#!/usr/bin/env bash
# icvconv --guess on BIG5-HKSCS and on UTF-8 text of several sizes: elapsed time and peak
# memory (resident set) of each run, from /usr/bin/time -v.
#
#   bench/guess_bench.sh ICVCONV [MODULE_DIR] [SIZE_MB...]    (sizes: 1 20 200)
#
# The inputs are written under $TMPDIR (or /tmp) and removed afterwards. A
# run can be bounded, for an icvconv whose --guess holds the whole input:
# GUESS_BENCH_MEMORY_KB caps its address space (ulimit -v) and
# GUESS_BENCH_SECONDS its time (timeout); a run that hits a bound is shown
# as such.
set -euo pipefail
icvconv=${1:?usage: $0 ICVCONV [MODULE_DIR] [SIZE_MB...]}
module_dir=${2:-}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 20 200)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/guess_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
dir_args=()
[ -z "$module_dir" ] || dir_args=(--module-dir="$module_dir")

# Blocks of text: the bundled sample as BIG5 with a line of the Hong Kong
# rows (8845 885C 8A73 8BDA 8DD8, Ê with a macron 8862); the same as UTF-8,
# where the variants part and meet again at almost every character.
"$icvconv" "${dir_args[@]}" -s -f UCS-2BE -t BIG5 "$here/../samples/taohuayuan_ji.ucs2be" \
  >"$work/hkscs"
printf '\x88\x45\x88\x5c\x8a\x73\x8b\xda\x8d\xd8\x88\x62\n' >>"$work/hkscs"
"$icvconv" "${dir_args[@]}" -s -f BIG5-HKSCS -t UTF-8 "$work/hkscs" >"$work/utf8"

# Text of exactly size MB: a block doubled until it is large enough, cut.
make_input() {
  local bytes=$(($2 * 1024 * 1024)) file=$work/in_$2
  cp "$work/$1" "$file"
  while [ "$(stat -c %s "$file")" -lt "$bytes" ]; do
    cat "$file" "$file" >"$file.2" && mv "$file.2" "$file"
  done
  truncate -s "$bytes" "$file"
  echo "$file"
}

printf '%-6s  %8s  %10s  %14s  %s\n' "text" "size MB" "seconds" "peak RSS MB" "result"
for kind in hkscs utf8; do
for mb in "${sizes[@]}"; do
  input=$(make_input "$kind" "$mb")
  status=0
  (
    [ -z "${GUESS_BENCH_MEMORY_KB:-}" ] || ulimit -v "$GUESS_BENCH_MEMORY_KB"
    exec /usr/bin/time -v -o "$work/time" timeout "${GUESS_BENCH_SECONDS:-600}" \
      "$icvconv" "${dir_args[@]}" --guess "$input"
  ) >"$work/report" 2>"$work/err" || status=$?
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time" |
            awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  case $status in
    0) result=$(sed -n 's/^  recommended: \([^:]*\):.*/recommends \1/p' "$work/report") ;;
    124) result="stopped after ${GUESS_BENCH_SECONDS:-600} s" ;;
    *) result="failed (exit $status): $(head -c 120 "$work/err" | tr '\n' ' ')" ;;
  esac
  printf '%-6s  %8s  %10s  %14.1f  %s\n' "$kind" "$mb" "$seconds" "$(echo "$rss_kb / 1024" | bc -l)" \
    "$result"
  rm -f "$input"
done
done
