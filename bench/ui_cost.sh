#!/usr/bin/env bash
# What the interface costs as a user meets it: the program itself, headless and in an
# SDL window under Xvfb, measured from outside. CPU is the process's utime + stime
# (/proc/PID/stat, every thread), wake-ups its context switches (/proc/PID/task/*/status).
# Prints each goal with the figure reached. TOLVANE_BIN_DIR: the program folder.
set -euo pipefail
bin=${TOLVANE_BIN_DIR:?the program folder}
seconds=${UI_COST_SECONDS:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hz=$(getconf CLK_TCK)

# A fresh set of the program's folders for each run, so runs never meet.
run_env() {
  local d
  d=$(mktemp -d "$work/home.XXXX")
  mkdir -p "$d"/{documents,windows,startup,programs,start_menu,program_files}
  echo TOLVANE_MY_DOCUMENTS_DIR="$d/documents" TOLVANE_WINDOWS_DIR="$d/windows" \
    TOLVANE_STARTUP_DIR="$d/startup" TOLVANE_PROGRAMS_DIR="$d/programs" \
    TOLVANE_START_MENU_DIR="$d/start_menu" TOLVANE_PROGRAM_FILES_DIR="$d/program_files" \
    TOLVANE_REGISTRY="$d/registry.xml" TOLVANE_SESSION_DIR="$d/session" HOME="$d" \
    XDG_CONFIG_HOME="$d/config" XDG_DATA_HOME="$d/data" TOLVANE_AUDIO=null
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {n += $2} END {print n + 0}'; }

# One minute of silence to play (the decoder's and the meters' cost does not depend on it).
song="$work/song.wav"
sox -n -r 44100 -c 2 -b 16 "$song" trim 0 60

# Start to close, headless: the median of five, after a first start has made the
# settings and the registry as every later start finds them.
printf 'close\n' >"$work/close.txt"
started=$(run_env)
env $started TOLVANE_DISPLAY=headless TOLVANE_SCRIPT="$work/close.txt" "$bin/Tolvane"
times=()
cpus=()
TIMEFORMAT='%R %U %S'
for _ in 1 2 3 4 5; do
  read -r real user sys < <({ time env $started TOLVANE_DISPLAY=headless TOLVANE_SCRIPT="$work/close.txt" \
    "$bin/Tolvane" >/dev/null 2>&1; } 2>&1)
  times+=("$real")
  cpus+=("$(echo "$user + $sys" | bc)")
done
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
printf 'headless start to close (median of 5)  goal <= 0.15 s   reached %.3f s (CPU %.3f s)\n' \
  "$(median "${times[@]}")" "$(median "${cpus[@]}")"

# CPU share and wake-ups a second over `seconds`, from two seconds after the start.
# $1: label, $2: goal text, then the command (with its environment) to start.
# `program` names the program measured, `first_steps` are script steps run before
# the wait (both set for one call: `program=... first_steps=... measure ...`).
program=Tolvane
first_steps=""
measure() {
  local label=$1 goal=$2
  shift 2
  printf '%swait %s\nclose\n' "$first_steps" "$((seconds + 4))" >"$work/steady.txt"
  "$@" &
  local launcher=$!
  local pid="" tries
  for tries in $(seq 50); do
    pid=$(pgrep -n -f "^$bin/$program( |$)" || true)
    [ -n "$pid" ] && break
    sleep 0.2
  done
  sleep 2
  if [ -z "$pid" ]; then
    echo "$label: the program did not start"
    wait "$launcher" || true
    return
  fi
  local c0 w0 c1 w1
  c0=$(cpu_ticks "$pid") w0=$(switches "$pid")
  sleep "$seconds"
  c1=$(cpu_ticks "$pid") w1=$(switches "$pid")
  wait "$launcher" || true
  printf '%-40s goal %-22s reached %5.2f %% of a core, %5.1f wake-ups/s\n' "$label" "$goal" \
    "$(echo "scale=4; ($c1 - $c0) * 100 / $hz / $seconds" | bc)" \
    "$(echo "scale=2; ($w1 - $w0) / $seconds" | bc)"
}

headless() { env $(run_env) TOLVANE_DISPLAY=headless TOLVANE_SCRIPT="$work/steady.txt" "$bin/$program" "$@"; }
windowed() { xvfb-run -a env $(run_env) TOLVANE_SCRIPT="$work/steady.txt" "$bin/$program" "$@"; }

measure "idle, headless" "<= 0.2 %, <= 25/s" headless
measure "playing, headless (explorer panel)" "<= 2 %" headless "$song"
if [ -x "$bin/tolvane-today" ]; then
  program=tolvane-today measure "tolvane-today idle, headless" "<= 0.1 %" headless
fi
if command -v xvfb-run >/dev/null; then
  measure "idle, SDL window" "<= 0.2 % (0.3 % bar)" windowed
  measure "playing, SDL window (explorer panel)" "<= 2 % (2.5 % bar)" windowed "$song"
fi
