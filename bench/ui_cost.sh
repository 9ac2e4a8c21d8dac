#!/usr/bin/env bash
# What the interface costs as a user meets it: the program itself, headless and in an
# SDL window under Xvfb, measured from outside. CPU is the process's utime + stime
# (/proc/PID/stat, every thread), wake-ups its context switches (/proc/PID/task/*/status).
# Prints each goal with the figure reached. TOLVANE_BIN_DIR: the program folder.
set -euo pipefail
export LC_ALL=C
bin=$(cd "${TOLVANE_BIN_DIR:?the program folder}" && pwd)
seconds=${UI_COST_SECONDS:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hz=$(getconf CLK_TCK)
# The figures depend on what else the machine runs.
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"

# A fresh set of the program's folders for each run (run_env [SETTINGS_FILE_CONTENT]).
source "$(dirname "$0")/lib/run_env.sh"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {n += $2} END {print n + 0}'; }

# Sound to play, and as much for the microphone, for longer than a case lasts: pink noise under a
# tone, so the meters move and the encoder has real work.
song="$work/song.wav"
sox -n -r 44100 -c 2 -b 16 "$song" synth "$((seconds + 30))" pinknoise vol 0.3 synth sine mix 440 vol 0.6
mic="$work/mic.wav"
sox -n -r 44100 -c 2 -b 16 "$mic" synth "$((seconds + 30))" pinknoise vol 0.3 synth sine mix 330 vol 0.6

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

# Spawn to first frame in an SDL window under Xvfb, the program beside a bare SDL
# program that opens a window of the same size and presents one frame: the median
# of five of each, taken in turns on one X server. Both write "first-frame SECONDS"
# on stderr; the program does it with its script's first step, which runs once the
# settled main form has been presented. Both start through `env` from the same
# shell, so the spawn costs them the same.
if command -v xvfb-run >/dev/null; then
  printf 'mark first-frame\nclose\n' >"$work/first.txt"
  cat >"$work/first_frame.sh" <<'EOF2'
set -euo pipefail
export LC_ALL=C
elapsed() {  # the command's spawn to its first-frame mark, in seconds
  local t0 out
  out=$(mktemp)
  t0=$EPOCHREALTIME
  "$@" 2>"$out" >/dev/null || true
  awk -v t0="$t0" '$1 == "first-frame" {printf "%.4f\n", $2 - t0; found = 1} END {if (!found) print "nan"}' "$out"
  rm -f "$out"
}
env "$BIN/sdl_first_frame" 240 320 2 2>/dev/null
env $STARTED TOLVANE_DISPLAY=sdl TOLVANE_ZOOM=2 TOLVANE_SCRIPT="$WORK/first.txt" "$BIN/Tolvane" >/dev/null 2>&1
for _ in 1 2 3 4 5; do
  echo "bare $(elapsed env "$BIN/sdl_first_frame" 240 320 2)"
  echo "program $(elapsed env $STARTED TOLVANE_DISPLAY=sdl TOLVANE_ZOOM=2 TOLVANE_SCRIPT="$WORK/first.txt" "$BIN/Tolvane")"
done
EOF2
  firsts=$(BIN=$bin WORK=$work STARTED=$started xvfb-run -a bash "$work/first_frame.sh")
  # shellcheck disable=SC2046
  bare=$(median $(awk '$1 == "bare" {print $2}' <<<"$firsts"))
  # shellcheck disable=SC2046
  ours=$(median $(awk '$1 == "program" {print $2}' <<<"$firsts"))
  printf 'first frame, SDL window (median of 5)   goal <= bare SDL + 0.1 s   reached %.3f s (bare SDL %.3f s, %+.3f s)\n' \
    "$ours" "$bare" "$(echo "$ours - $bare" | bc)"
fi

# CPU share and wake-ups a second over `seconds`, from two seconds after the start.
# $1: label, $2: goal text, then the command (with its environment) to start.
# `program` names the program measured; `first_steps` are script steps run before
# the wait, `last_steps` after it, before the close (each set for one call:
# `program=... first_steps=... measure ...`).
program=Tolvane
first_steps=""
last_steps=""
measure() {
  local label=$1 goal=$2
  shift 2
  printf '%swait %s\n%sclose\n' "$first_steps" "$((seconds + 4))" "$last_steps" >"$work/steady.txt"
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

# The two ways to start: `settings` (the settings file's content) and `audio`
# (TOLVANE_AUDIO) may be set for one call as well.
settings=""
audio=null
headless() {
  env $(run_env "$settings") TOLVANE_AUDIO="$audio" TOLVANE_DISPLAY=headless TOLVANE_SCRIPT="$work/steady.txt" \
    "$bin/$program" "$@"
}
windowed() {
  xvfb-run -a env $(run_env "$settings") TOLVANE_AUDIO="$audio" TOLVANE_SCRIPT="$work/steady.txt" "$bin/$program" "$@"
}

# The levels panel is the main form's second panel: one tap on its selector.
levels="tap btnMode
"
# Recording: MP3 chosen in the settings before the start, the file microphone (paced
# as a sound card is) recording from the first step until the stop before the close.
mp3='<Settings><Record Codec="mp3" Channels="1" Bits="16" Samples="22050" Bitrate="32000"/></Settings>'
microphone="file:$mic,$work/speaker.wav"
record="tap btnRecord
"
stop="tap btnStop
"
# What the last recording case wrote, as sox reads it: the case measured a recording.
recorded() {
  local file
  file=$(ls -t "$work"/home.*/documents/*.mp3 2>/dev/null | head -1 || true)
  if [ -z "$file" ]; then
    echo "  (no MP3 was recorded)"
  else
    printf '  (recorded %s s of MP3, %s Hz, %s channel)\n' "$(soxi -D "$file")" "$(soxi -r "$file")" "$(soxi -c "$file")"
    rm -f "$file"
  fi
}

measure "idle, headless" "<= 0.2 %, <= 25/s" headless
measure "playing, headless (explorer panel)" "<= 2 %" headless "$song"
first_steps=$levels measure "playing, headless (levels panel)" "<= 3 %" headless "$song"
settings=$mp3 audio=$microphone first_steps=$record last_steps=$stop measure "recording MP3, headless" "<= 3 %" headless
recorded
if [ -x "$bin/tolvane-today" ]; then
  program=tolvane-today measure "tolvane-today idle, headless" "<= 0.1 %" headless
fi
if command -v xvfb-run >/dev/null; then
  measure "idle, SDL window" "<= 0.2 % (0.3 % bar)" windowed
  measure "playing, SDL window (explorer panel)" "<= 2 % (2.5 % bar)" windowed "$song"
  first_steps=$levels measure "playing, SDL window (levels panel)" "<= 3 %" windowed "$song"
  settings=$mp3 audio=$microphone first_steps=$record last_steps=$stop \
    measure "recording MP3, SDL window" "<= 3 %" windowed
  recorded
  if [ -x "$bin/tolvane-today" ]; then
    program=tolvane-today measure "tolvane-today idle, SDL window" "<= 0.1 %" windowed
  fi
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
