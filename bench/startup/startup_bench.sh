#!/usr/bin/env bash
# Start-up benchmark: time from process start to the first frame of the root window, and
# resident memory once idle, for Runner against a window showing the first screen's texts (same build, same
# machine, offscreen). Each program gets a private home: its first start there is the cold one
# (preferences, database and folders made), the following starts are warm; prints the cold
# figure, the median of the warm ones and the best of them.
#   startup_bench.sh <Runner> <minimal window program> [runs=5]
set -euo pipefail
runner="$1"
baseline="$2"
runs="${3:-5}"

measure() { # program home -> "ms kb"
  local home="$2" out start frame rss
  start="$(date +%s%N)"
  out="$(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" \
         QT_QPA_PLATFORM=offscreen QV_STARTUP_PROBE=1 "$1" 2>/dev/null)"
  frame="$(printf '%s\n' "$out" | sed -n 's/^first-frame-ns: //p')"
  rss="$(printf '%s\n' "$out" | sed -n 's/^rss-kb: //p')"
  echo "$(( (frame - start) / 1000000 )) $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
best() { sort -n | head -1; }

r_home="$(mktemp -d)"; b_home="$(mktemp -d)"
chmod 700 "$r_home" "$b_home"
trap 'rm -rf "$r_home" "$b_home"' EXIT
read -r rc_ms rc_kb < <(measure "$runner" "$r_home")
read -r bc_ms bc_kb < <(measure "$baseline" "$b_home")
r_ms=(); r_kb=(); b_ms=(); b_kb=()
for _ in $(seq 1 "$runs"); do
  read -r ms kb < <(measure "$runner" "$r_home"); r_ms+=("$ms"); r_kb+=("$kb")
  read -r ms kb < <(measure "$baseline" "$b_home"); b_ms+=("$ms"); b_kb+=("$kb")
done
rm_ms="$(printf '%s\n' "${r_ms[@]}" | median)"; rm_kb="$(printf '%s\n' "${r_kb[@]}" | median)"
bm_ms="$(printf '%s\n' "${b_ms[@]}" | median)"; bm_kb="$(printf '%s\n' "${b_kb[@]}" | median)"
rb_ms="$(printf '%s\n' "${r_ms[@]}" | best)"; bb_ms="$(printf '%s\n' "${b_ms[@]}" | best)"
ratio() { echo "scale=2; $1 / $2" | bc -l; }
echo "runs: 1 cold + $runs warm each, offscreen"
echo "start-up to first frame, cold: Runner $rc_ms ms, minimal window $bc_ms ms, ratio $(ratio "$rc_ms" "$bc_ms")"
echo "start-up to first frame, warm: Runner $rm_ms ms, minimal window $bm_ms ms, ratio $(ratio "$rm_ms" "$bm_ms") (goal <= 1.5)"
echo "start-up to first frame, best: Runner $rb_ms ms, minimal window $bb_ms ms, ratio $(ratio "$rb_ms" "$bb_ms") (on a loaded machine the best is the fairer figure)"
echo "resident memory once idle:    Runner $rm_kb kB, minimal window $bm_kb kB, ratio $(ratio "$rm_kb" "$bm_kb") (goal <= 1.5)"
