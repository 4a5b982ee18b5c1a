#!/usr/bin/env bash
# What a still frame costs as a user pays it: `ostrel record --fps 25 --kind png`
# on a private Xvfb with a few windows that do not change. The CPU time of the
# running recorder (all its threads) and of the X server is read from
# /proc/<pid>/task/*/schedstat 5 s and 45 s into a 50 s recording and divided
# by the 1000 frames in between, so start-up, first frame and packing stay out;
# they are measured apart, as the whole CPU time of a 0.04 s recording
# (bench/cpu_of.py). Three rounds; each line and the median are printed.
# Usage: bench/still_frame_cost.sh [path to ostrel] [display number] [WxH]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ostrel=$(realpath "${1:-$root/build/rel/src/ostrel}")
display=${2:-97}
size=${3:-1920x1080}
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3) || { echo "needs python3" >&2; exit 2; }
for tool in Xvfb xclock xeyes; do
  command -v "$tool" >/dev/null || { echo "needs $tool (xvfb, x11-apps)" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
cleanup() { [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -m 700 "$work/run"

Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xserver=$!
pids+=("$xserver")
sleep 1
for geometry in 600x400+10+10 500x500+700+50 400x300+1300+600 800x300+100+700; do
  DISPLAY=":$display" xclock -analog -update 3600 -geometry "$geometry" >/dev/null 2>&1 &
  pids+=($!)
done
DISPLAY=":$display" xeyes -geometry 300x200+1500+50 >/dev/null 2>&1 &
pids+=($!)
sleep 2

# CPU seconds of a running process, all its threads, to the nanosecond.
cpuOf() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ ns += $1 } END { printf "%.6f", ns / 1e9 }'; }
environment=(env DISPLAY=":$display" XDG_RUNTIME_DIR="$work/run" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache")
# Prints "recorder-ms server-ms" per frame over 1000 frames of a running recording.
steadyRound() {
  (cd "$work" && exec "${environment[@]}" "$ostrel" record --out "$work/still.ORec" --replace --seconds 50 \
    --fps 25 --kind png >/dev/null 2>&1) &
  local recorder=$!
  sleep 5
  local r1 s1 r2 s2
  r1=$(cpuOf "$recorder"); s1=$(cpuOf "$xserver")
  sleep 40
  r2=$(cpuOf "$recorder"); s2=$(cpuOf "$xserver")
  wait "$recorder"
  awk -v r1="$r1" -v r2="$r2" -v s1="$s1" -v s2="$s2" 'BEGIN { printf "%.3f %.3f\n", r2 - r1, s2 - s1 }'
}

echo "$size, ostrel at $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
before=$(cpuOf "$xserver")
startRecorder=$(cd "$work" && "${environment[@]}" "$python" "$root/bench/cpu_of.py" -- "$ostrel" record \
  --out "$work/still.ORec" --replace --seconds 0.04 --fps 25 --kind png)
startServer=$(awk -v a="$before" -v b="$(cpuOf "$xserver")" 'BEGIN { print b - a }')
printf 'start-up, first frame and packing (0.04 s): recorder %.1f ms + X server %.1f ms\n' \
  "$(awk -v v="$startRecorder" 'BEGIN { print v * 1000 }')" "$(awk -v v="$startServer" 'BEGIN { print v * 1000 }')"
totals=()
for round in 1 2 3; do
  read -r recorder server < <(steadyRound)
  total=$(awk -v r="$recorder" -v s="$server" 'BEGIN { printf "%.3f", r + s }')
  echo "round $round, per still frame: recorder $recorder ms + X server $server ms = $total ms"
  totals+=("$total")
done
printf 'median per still frame: %s ms\n' "$(printf '%s\n' "${totals[@]}" | sort -n | sed -n 2p)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
