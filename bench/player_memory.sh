#!/usr/bin/env bash
# Resident memory of the desktop player on one recording: `ostrel play` on a
# private 1920 × 1080 Xvfb, left to index the recording for SECONDS, then sent
# about with the keys (End, Home, ←/→, ↑/↓, a change of speed), then measured
# from /proc: VmRSS now and VmHWM, the peak.
# Usage: bench/player_memory.sh OSTREL FILE.ORec [SECONDS]   (default 20)
set -euo pipefail
ostrel=$(realpath "$1")
file=$(realpath "$2")
seconds=${3:-20}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/display")

XDG_CACHE_HOME="$work/cache" "$ostrel" play "$file" 2>/dev/null &
player=$!
pids=("$player" "${pids[@]}")
sleep "$seconds"
window=$(xdotool search --name '播放窗口' | head -1)
xdotool windowfocus --sync "$window"
for key in End Home Right Right Up Up Down Left bracketright bracketright BackSpace End Home; do
  xdotool key "$key"
  sleep 0.5
done
sleep 2
grep -E 'VmRSS|VmHWM' "/proc/$player/status"
