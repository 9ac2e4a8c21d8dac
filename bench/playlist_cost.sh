#!/usr/bin/env bash
# What a large playlist costs as a user meets it: the program started with a playlist
# of PLAYLIST_ENTRIES (100,000) tracks shown in the explorer, beside the same program
# with its documents folder shown, measured from outside. Per run: spawn to the first
# frame (the script step "mark first-frame" on standard error), the resident memory
# (VmRSS) two seconds later, and the CPU (utime + stime of every thread) over
# PLAYLIST_IDLE_SECONDS (20) of idle after that. Three runs of each, medians; in an SDL
# window under Xvfb where xvfb-run exists, headless otherwise. Prints each goal with
# the figure reached. TOLVANE_BIN_DIR: the program folder.
set -euo pipefail
export LC_ALL=C
bin=$(cd "${TOLVANE_BIN_DIR:?the program folder}" && pwd)
entries=${PLAYLIST_ENTRIES:-100000}
seconds=${PLAYLIST_IDLE_SECONDS:-20}
hz=$(getconf CLK_TCK)

# Everything runs inside one X server when there is one.
if [ -z "${PLAYLIST_COST_INNER:-}" ] && command -v xvfb-run >/dev/null; then
  PLAYLIST_COST_INNER=sdl exec xvfb-run -a bash "$0" "$@"
fi
display=${PLAYLIST_COST_INNER:-headless}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; display: $display"

# The tracks exist (a row reads its file's size and date), a thousand to a folder;
# each has an information line with a title: paths of about 45 characters and titles
# of about 20, as the lists users keep.
music="$work/m"
python3 - "$music" "$entries" "$work/big.m3u" <<'EOF'
import os, sys
music, count, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(out, "w") as m3u:
    m3u.write("#EXTM3U\n")
    for i in range(count):
        folder = os.path.join(music, "%03d" % (i // 1000))
        if i % 1000 == 0:
            os.makedirs(folder)
        path = os.path.join(folder, "track %06d.mp3" % i)
        open(path, "wb").close()
        m3u.write("#EXTINF:%d,Artist %02d - Song %d\n%s\n" % (180 + i % 240, i % 97, i, path))
EOF

# A fresh set of the program's folders for each run (run_env [SETTINGS_FILE_CONTENT]).
source "$(dirname "$0")/lib/run_env.sh"
# The settings file that shows the folder or playlist $1 in the explorer.
shown() { [ -z "$1" ] || printf '<Settings><FileExplorer Folder="%s"/></Settings>' "$1"; }

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# One run with the explorer folder $1: prints "FIRST_FRAME_S RSS_KB IDLE_PERCENT".
printf 'mark first-frame\nwait %s\nclose\n' "$((seconds + 30))" >"$work/steady.txt"
run_once() {
  local err="$work/err.$RANDOM" t0 pid first="" tries rss c0 c1
  : >"$err"
  t0=$EPOCHREALTIME
  env $(run_env "$(shown "$1")") TOLVANE_DISPLAY="$display" TOLVANE_SCRIPT="$work/steady.txt" "$bin/Tolvane" 2>"$err" >/dev/null &
  pid=$!
  for tries in $(seq 1200); do
    first=$(awk '$1 == "first-frame" {print $2}' "$err")
    [ -n "$first" ] && break
    sleep 0.05
  done
  sleep 2
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  c0=$(cpu_ticks "$pid")
  sleep "$seconds"
  c1=$(cpu_ticks "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$err"
  echo "$(echo "$first - $t0" | bc) $rss $(echo "scale=4; ($c1 - $c0) * 100 / $hz / $seconds" | bc)"
}

median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
runs_of() {  # three runs with the explorer folder $1, in turns with nothing else
  local i
  for i in 1 2 3; do run_once "$1"; done
}
with=$(runs_of "$work/big.m3u")
without=$(runs_of "")
# shellcheck disable=SC2046
{
  first_with=$(median $(awk '{print $1}' <<<"$with"))
  first_without=$(median $(awk '{print $1}' <<<"$without"))
  rss_with=$(median $(awk '{print $2}' <<<"$with"))
  rss_without=$(median $(awk '{print $2}' <<<"$without"))
  idle_with=$(median $(awk '{print $3}' <<<"$with"))
  idle_without=$(median $(awk '{print $3}' <<<"$without"))
}
printf 'memory per entry (%d entries)          goal <= 512 bytes        reached %.0f bytes (resident %d KB, %d KB without)\n' \
  "$entries" "$(echo "($rss_with - $rss_without) * 1024 / $entries" | bc)" "$rss_with" "$rss_without"
printf 'spawn to first frame (median of 3)      goal < 1 s               reached %.3f s (%.3f s without the list)\n' \
  "$first_with" "$first_without"
printf 'idle with the list shown (median of 3)  goal = idle without      reached %.2f %% of a core (%.2f %% without)\n' \
  "$idle_with" "$idle_without"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
