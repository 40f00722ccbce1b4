#!/usr/bin/env bash
# Start-up benchmark, signed out: time from process start to the first frame that shows the
# sign-in form (not a spinner or an empty window), and resident memory once idle, for Runner
# against a window showing the same texts that loads what Runner has loaded by then (libcurl with
# TLS; same build, same machine, offscreen). Each program
# gets a private home: its first start there is the cold one (preferences, database and folders
# made), the following starts are warm and alternate between the two programs. Prints the cold
# figure, the median and the best of the warm ones; fails when a warm median misses its goal
# (start-up <= 1.5x the yardstick, idle memory <= 1.5x) or when Runner's first frame is not the form.
#   startup_bench.sh <Runner> <minimal window program> [runs=9]   (under tests/keyring/run_with_keyring.sh,
#   so the keyring answers as on a desktop)
set -euo pipefail
runner="$1"
baseline="$2"
runs="${3:-9}"
goal_ms=1.5
goal_kb=1.5

measure() { # program home expected-screen -> "ms kb libraries"
  local home="$2" out start frame rss shown libs
  start="$(date +%s%N)"
  out="$(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" \
         QT_QPA_PLATFORM=offscreen QV_STARTUP_PROBE=1 "$1" 2>/dev/null)"
  frame="$(printf '%s\n' "$out" | sed -n 's/^first-frame-ns: //p')"
  shown="$(printf '%s\n' "$out" | sed -n 's/^first-frame-of: //p')"
  rss="$(printf '%s\n' "$out" | sed -n 's/^rss-kb: //p')"
  libs="$(printf '%s\n' "$out" | sed -n 's/^libraries: //p')"
  if [ -z "$frame" ] || [ -z "$rss" ] || [ "$shown" != "$3" ]; then
    echo "$1 did not show $3 (first frame of: '${shown:-nothing}')" >&2
    exit 1
  fi
  echo "$(( (frame - start) / 1000000 )) $rss ${libs:-0}"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
best() { sort -n | head -1; }

r_home="$(mktemp -d)"; b_home="$(mktemp -d)"
chmod 700 "$r_home" "$b_home"
trap 'rm -rf "$r_home" "$b_home"' EXIT
read -r rc_ms rc_kb _ < <(measure "$runner" "$r_home" loginForm)
read -r bc_ms bc_kb _ < <(measure "$baseline" "$b_home" form)
r_ms=(); r_kb=(); b_ms=(); b_kb=(); r_libs=(); b_libs=()
for _ in $(seq 1 "$runs"); do
  read -r ms kb libs < <(measure "$runner" "$r_home" loginForm); r_ms+=("$ms"); r_kb+=("$kb"); r_libs+=("$libs")
  read -r ms kb libs < <(measure "$baseline" "$b_home" form); b_ms+=("$ms"); b_kb+=("$kb"); b_libs+=("$libs")
done
rm_ms="$(printf '%s\n' "${r_ms[@]}" | median)"; rm_kb="$(printf '%s\n' "${r_kb[@]}" | median)"
bm_ms="$(printf '%s\n' "${b_ms[@]}" | median)"; bm_kb="$(printf '%s\n' "${b_kb[@]}" | median)"
rb_ms="$(printf '%s\n' "${r_ms[@]}" | best)"; bb_ms="$(printf '%s\n' "${b_ms[@]}" | best)"
ratio() { echo "scale=2; $1 / $2" | bc -l; }
verdict() { # ratio goal -> met/MISSED
  if [ "$(echo "$1 <= $2" | bc -l)" = 1 ]; then echo "met"; else echo "MISSED"; fi
}
ms_ratio="$(ratio "$rm_ms" "$bm_ms")"; kb_ratio="$(ratio "$rm_kb" "$bm_kb")"
ms_verdict="$(verdict "$ms_ratio" "$goal_ms")"; kb_verdict="$(verdict "$kb_ratio" "$goal_kb")"
echo "runs: 1 cold + $runs warm each, offscreen; Runner's first frame: the sign-in form"
echo "start-up to the form, cold: Runner $rc_ms ms, minimal window $bc_ms ms, ratio $(ratio "$rc_ms" "$bc_ms")"
echo "start-up to the form, warm median: Runner $rm_ms ms, minimal window $bm_ms ms, ratio $ms_ratio (goal <= $goal_ms: $ms_verdict)"
echo "start-up to the form, warm best: Runner $rb_ms ms, minimal window $bb_ms ms, ratio $(ratio "$rb_ms" "$bb_ms")"
echo "resident memory once idle, median: Runner $rm_kb kB, minimal window $bm_kb kB, ratio $kb_ratio (goal <= $goal_kb: $kb_verdict)"
echo "shared libraries mapped once idle, median: Runner $(printf '%s\n' "${r_libs[@]}" | median), minimal window $(printf '%s\n' "${b_libs[@]}" | median)"
[ "$ms_verdict" = met ] && [ "$kb_verdict" = met ]
