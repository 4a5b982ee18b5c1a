#!/usr/bin/env bash
# What a still frame costs as a user pays it: `ostrel record --fps 25 --kind png`
# on a private 1920x1080 Xvfb with a few windows that do not change, run for
# 4 s and for 24 s; the difference of recorder CPU (user + system, from
# GNU time) and of X server CPU (from /proc), divided by the 500 frames in
# between, leaves start-up, first frame and packing out.
# Usage: bench/still_frame_cost.sh [path to ostrel] [display number]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ostrel=$(realpath "${1:-$root/build/rel/src/ostrel}")
display=${2:-97}
for tool in Xvfb xclock xeyes; do
  command -v "$tool" >/dev/null || { echo "needs $tool (xvfb, x11-apps)" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "needs GNU time (package time)" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() { [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -m 700 "$work/run"

Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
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

ticks=$(getconf CLK_TCK)
serverCpu() { awk '{print $14 + $15}' "/proc/$xserver/stat"; }
# Prints "recorder-seconds server-ticks" for one recording of $1 seconds.
run() {
  local before after recorder
  before=$(serverCpu)
  recorder=$(cd "$work" && DISPLAY=":$display" XDG_RUNTIME_DIR="$work/run" XDG_STATE_HOME="$work/state" \
    XDG_CACHE_HOME="$work/cache" /usr/bin/time -f "%U %S" "$ostrel" record --out "$work/still.ORec" --replace \
    --seconds "$1" --fps 25 --kind png 2>&1 >/dev/null | tail -1 | awk '{print $1 + $2}')
  after=$(serverCpu)
  echo "$recorder $((after - before))"
}
read -r shortRecorder shortServer < <(run 4)
read -r longRecorder longServer < <(run 24)
awk -v r1="$shortRecorder" -v r2="$longRecorder" -v s1="$shortServer" -v s2="$longServer" -v t="$ticks" 'BEGIN {
  recorder = (r2 - r1) / 500 * 1000; server = (s2 - s1) / t / 500 * 1000
  printf "per still frame: recorder %.3f ms + X server %.3f ms = %.3f ms\n", recorder, server, recorder + server
}'
