#!/usr/bin/env bash
# What a still frame costs as a user pays it: `ostrel record --fps 25 --kind png`
# on a private Xvfb with a few windows that do not change, run for 4 s and for
# 44 s; the difference of recorder CPU (user + system, bench/cpu_of.py) and of X
# server CPU (from /proc/<pid>/schedstat), divided by the 1000 frames in
# between, leaves start-up, first frame and packing out. Three rounds; each
# line and the median are printed, with the start-up cost (a 0.04 s recording).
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

serverNs() { awk '{print $1}' "/proc/$xserver/schedstat"; }
# Prints "recorder-seconds server-seconds" for one recording of $1 seconds.
run() {
  local before recorder after
  before=$(serverNs)
  recorder=$(cd "$work" && DISPLAY=":$display" XDG_RUNTIME_DIR="$work/run" XDG_STATE_HOME="$work/state" \
    XDG_CACHE_HOME="$work/cache" "$python" "$root/bench/cpu_of.py" -- "$ostrel" record --out "$work/still.ORec" --replace \
    --seconds "$1" --fps 25 --kind png)
  after=$(serverNs)
  echo "$recorder $(awk -v a="$before" -v b="$after" 'BEGIN { printf "%.6f", (b - a) / 1e9 }')"
}

echo "$size, ostrel at $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
read -r startRecorder startServer < <(run 0.04)
printf 'start-up, first frame and packing (0.04 s): recorder %.1f ms + X server %.1f ms\n' \
  "$(awk -v v="$startRecorder" 'BEGIN { print v * 1000 }')" "$(awk -v v="$startServer" 'BEGIN { print v * 1000 }')"
totals=()
for round in 1 2 3; do
  read -r shortRecorder shortServer < <(run 4)
  read -r longRecorder longServer < <(run 44)
  line=$(awk -v r1="$shortRecorder" -v r2="$longRecorder" -v s1="$shortServer" -v s2="$longServer" 'BEGIN {
    recorder = (r2 - r1) / 1000 * 1000; server = (s2 - s1) / 1000 * 1000
    printf "%.3f %.3f %.3f", recorder, server, recorder + server }')
  read -r recorder server total <<<"$line"
  echo "round $round, per still frame: recorder $recorder ms + X server $server ms = $total ms"
  totals+=("$total")
done
printf 'median per still frame: %s ms\n' "$(printf '%s\n' "${totals[@]}" | sort -n | sed -n 2p)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
