#!/usr/bin/env bash
# What the interface costs as a user meets it: the program itself, headless and in an
# SDL window under Xvfb, measured from outside in the cases users run (an MP3 playing;
# recording with the default settings and MP3 at 128 kbit/s stereo). CPU is the
# process's utime + stime (/proc/PID/stat, every thread), wake-ups its voluntary context
# switches (/proc/PID/task/*/status: the times a thread went to sleep and was woken;
# involuntary ones count how busy the machine is, not the program). Beside each figure
# stands a bare reference doing the same work, measured over the same seconds: a bare
# SDL program waking as often, mpg123 decoding into a sink that reads in real time,
# lame encoding what a source writes in real time. So the table holds as ratios on a
# noisy machine. TOLVANE_BIN_DIR: the program folder; UI_COST_SECONDS: each window.
set -euo pipefail
export LC_ALL=C
# One X server for the whole run, so every process measured is a child of this script
# and its own id is known.
if [ -z "${UI_COST_XVFB:-}" ] && [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  UI_COST_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
bin=$(cd "${TOLVANE_BIN_DIR:?the program folder}" && pwd)
seconds=${UI_COST_SECONDS:-20}
work=$(mktemp -d)
children=()
cleanup() {
  local p
  for p in "${children[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
hz=$(getconf CLK_TCK)
# The figures depend on what else the machine runs.
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"

# A fresh set of the program's folders for each run (run_env [SETTINGS_FILE_CONTENT]).
source "$(dirname "$0")/lib/run_env.sh"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n + 0}'; }
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }

# Sound to play, and as much for the microphone, for longer than a case lasts: pink noise
# under a tone, so the meters move and the encoders have real work. The song is an MP3
# at 128 kbit/s, as users play; the references read the same sounds.
span=$((seconds + 40))
sox -n -r 44100 -c 2 -b 16 "$work/song.wav" synth "$span" pinknoise vol 0.3 synth sine mix 440 vol 0.6
song="$work/song.mp3"
lame --quiet -b 128 "$work/song.wav" "$song"
rm -f "$work/song.wav"
mic="$work/mic.wav"
sox -n -r 44100 -c 2 -b 16 "$mic" synth "$span" pinknoise vol 0.3 synth sine mix 330 vol 0.6

# Real time for the references: a sink that reads a pipe at the rate a sound card plays,
# or a source that writes raw samples at the rate a microphone delivers, in 20 ms steps
# as the program's null and file devices do.
cat >"$work/pace.py" <<'EOF'
import os, sys, time
mode, rate, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
period = 0.02
step = rate * period // 4 * 4
if mode == "sink":
    src, dst = open(path, "rb", buffering=0), open(os.devnull, "wb")
else:
    src, dst = open(path, "rb"), open(sys.stdout.fileno(), "wb", buffering=0, closefd=False)
due = time.monotonic()
while True:
    block = src.read(int(step))
    if not block:
        break
    try:
        dst.write(block)
    except BrokenPipeError:
        break
    due += period
    time.sleep(max(0.0, due - time.monotonic()))
EOF

# Debian's interpreter, not a version manager's shim: the pacers must start at once.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3)

# Waits until the process $1 runs the program $2 (a background subshell execs it once
# its redirections are open, and a FIFO opens only when both ends do).
await_exec() {
  local tries
  for tries in $(seq 100); do
    case "$(readlink "/proc/$1/exe" 2>/dev/null)" in */"$2"*) return 0 ;; esac
    sleep 0.1
  done
  echo "ui_cost: $2 did not start" >&2
}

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
printf 'headless start to close (median of 5)  goal <= 0.15 s   reached %.3f s (CPU %.3f s)\n' \
  "$(median "${times[@]}")" "$(median "${cpus[@]}")"

windowed=0
[ -n "${DISPLAY:-}" ] && windowed=1

# Spawn to first frame in an SDL window, the program beside the bare SDL program that
# opens a window of the same size and presents one frame: the median of five of each,
# taken in turns. Both write "first-frame SECONDS" on stderr; the program does it with
# its script's first step, which runs once the settled main form has been presented.
if ((windowed)); then
  printf 'mark first-frame\nclose\n' >"$work/first.txt"
  elapsed() {  # the command's spawn to its first-frame mark, in seconds
    local t0 out
    out=$(mktemp "$work/mark.XXXX")
    t0=$EPOCHREALTIME
    "$@" 2>"$out" >/dev/null || true
    awk -v t0="$t0" '$1 == "first-frame" {printf "%.4f\n", $2 - t0; found = 1} END {if (!found) print "nan"}' "$out"
    rm -f "$out"
  }
  env "$bin/sdl_reference" 240 320 2 2>/dev/null
  env $started TOLVANE_DISPLAY=sdl TOLVANE_ZOOM=2 TOLVANE_SCRIPT="$work/first.txt" "$bin/Tolvane" >/dev/null 2>&1
  bares=()
  ours=()
  for _ in 1 2 3 4 5; do
    bares+=("$(elapsed env "$bin/sdl_reference" 240 320 2)")
    ours+=("$(elapsed env $started TOLVANE_DISPLAY=sdl TOLVANE_ZOOM=2 TOLVANE_SCRIPT="$work/first.txt" "$bin/Tolvane")")
  done
  bare=$(median "${bares[@]}")
  ours=$(median "${ours[@]}")
  printf 'first frame, SDL window (median of 5)   goal <= bare SDL + 0.1 s   reached %.3f s (bare SDL %.3f s, %+.3f s)\n' \
    "$ours" "$bare" "$(echo "$ours - $bare" | bc)"
fi

# One case: the program and its reference started together, both measured over the same
# `seconds` from two seconds after the start. `settings` (the settings file's content),
# `audio` (TOLVANE_AUDIO), `display` (headless or sdl), `steps` (script steps before the
# wait) and `after` (steps after it, before the close) may be set for one call.
# $1: label, $2: goal, $3: the reference (a function that starts it in the background
# and sets `ref` to its process id), then the program's name and its arguments.
settings=""
audio=null
display=headless
steps=""
after=""
measure() {
  local label=$1 goal=$2 reference=$3 program=$4
  shift 4
  printf '%swait %s\n%sclose\n' "$steps" "$((seconds + 8))" "$after" >"$work/steady.txt"
  local vars
  vars=$(run_env "$settings")
  # `exec` in the background subshell, so that $! is the program's own process.
  (exec env $vars TOLVANE_AUDIO="$audio" TOLVANE_DISPLAY="$display" TOLVANE_SCRIPT="$work/steady.txt" \
    "$bin/$program" "$@" >/dev/null 2>&1) &
  local pid=$!
  await_exec "$pid" "$program"
  "$reference"
  children+=("$pid" "$ref")
  sleep 2
  local c0 w0 r0 v0 c1 w1 r1 v1
  c0=$(cpu_ticks "$pid") w0=$(wakeups "$pid") r0=$(cpu_ticks "$ref") v0=$(wakeups "$ref")
  sleep "$seconds"
  c1=$(cpu_ticks "$pid") w1=$(wakeups "$pid") r1=$(cpu_ticks "$ref") v1=$(wakeups "$ref")
  local gone=""
  [ -d "/proc/$pid" ] || gone="  (the program ended inside the window: figures too low)"
  [ -d "/proc/$ref" ] || gone="$gone  (the reference ended inside the window)"
  wait "$pid" || echo "$label: the program ended with an error"
  kill "$ref" 2>/dev/null || true
  wait "$ref" 2>/dev/null || true
  local cpu wake rcpu rwake
  cpu=$(echo "scale=4; ($c1 - $c0) * 100 / $hz / $seconds" | bc)
  wake=$(echo "scale=2; ($w1 - $w0) / $seconds" | bc)
  rcpu=$(echo "scale=4; ($r1 - $r0) * 100 / $hz / $seconds" | bc)
  rwake=$(echo "scale=2; ($v1 - $v0) / $seconds" | bc)
  local ratio="-"
  [ "$(echo "$rcpu > 0" | bc)" = 1 ] && ratio=$(printf '%.1fx' "$(echo "scale=3; $cpu / $rcpu" | bc)")
  printf '%-38s goal %-10s reached %5.2f %% of a core, %5.1f wake-ups/s   reference %5.2f %%, %5.1f/s   CPU %s the reference%s\n' \
    "$label" "$goal" "$cpu" "$wake" "$rcpu" "$rwake" "$ratio" "$gone"
}

# The references. Each sets `ref` to its process id and runs for longer than a case.
reference_idle() {  # a bare SDL program waking with the main form's 50 ms timer
  if [ "$display" = sdl ]; then
    (exec "$bin/sdl_reference" 240 320 1 "$span" 50 >/dev/null 2>&1) &
  else
    (exec "$bin/sdl_reference" --no-window "$span" 50 >/dev/null 2>&1) &
  fi
  ref=$!
}
reference_home() {  # the home screen's item polls every half second
  if [ "$display" = sdl ]; then
    (exec "$bin/sdl_reference" 240 320 1 "$span" 500 >/dev/null 2>&1) &
  else
    (exec "$bin/sdl_reference" --no-window "$span" 500 >/dev/null 2>&1) &
  fi
  ref=$!
}
reference_mpg123() {  # the song decoded into a sink that plays it in real time
  local fifo
  fifo=$(mktemp -u "$work/fifo.XXXX")
  mkfifo "$fifo"
  "$python" "$work/pace.py" sink $((44100 * 4)) "$fifo" >/dev/null 2>&1 &
  children+=("$!")
  (exec mpg123 -q -s "$song" >"$fifo" 2>/dev/null) &
  ref=$!
  await_exec "$ref" mpg123
}
# lame fed the microphone's sound in real time, at the case's rate, channels and bit rate.
reference_lame() {
  local fifo raw
  fifo=$(mktemp -u "$work/fifo.XXXX")
  raw="$work/mic.$lame_rate.$lame_channels.raw"
  [ -f "$raw" ] || sox "$mic" -r "$lame_rate" -c "$lame_channels" -b 16 -e signed -t raw "$raw"
  mkfifo "$fifo"
  local mode=m
  [ "$lame_channels" = 2 ] && mode=j
  (exec lame --quiet -r -s "$(echo "scale=2; $lame_rate / 1000" | bc)" --bitwidth 16 --signed --little-endian \
    -m "$mode" -b "$((lame_bitrate / 1000))" "$fifo" "$work/lame.mp3" >/dev/null 2>&1) &
  ref=$!
  "$python" "$work/pace.py" source $((lame_rate * lame_channels * 2)) "$raw" >"$fifo" 2>/dev/null &
  children+=("$!")
  await_exec "$ref" lame
}

# The levels panel is the main form's second panel: one tap on its selector.
levels="tap btnMode
"
# Recording from the file microphone (paced as a sound card is), from the first step
# until the stop before the close: with the settings a new user has (MP3, 22050 Hz mono,
# 32 kbit/s) and with MP3 at 128 kbit/s, 44100 Hz stereo.
defaults=""
stereo='<Settings><Record Codec="mp3" Channels="2" Bits="16" Samples="44100" Bitrate="128000"/></Settings>'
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
    printf '  (recorded %s s of MP3, %s Hz, %s channel(s), %s)\n' "$(soxi -D "$file")" "$(soxi -r "$file")" \
      "$(soxi -c "$file")" "$(soxi -B "$file")"
    rm -f "$file"
  fi
}

cases() {
  local where=$1
  measure "idle, $where" "<= 0.2 %" reference_idle Tolvane
  measure "playing MP3, $where (explorer)" "<= 2 %" reference_mpg123 Tolvane "$song"
  steps=$levels measure "playing MP3, $where (levels)" "<= 3 %" reference_mpg123 Tolvane "$song"
  lame_rate=22050 lame_channels=1 lame_bitrate=32000 settings=$defaults audio=$microphone steps=$record \
    after=$stop measure "recording, defaults, $where" "<= 3 %" reference_lame Tolvane
  recorded
  lame_rate=44100 lame_channels=2 lame_bitrate=128000 settings=$stereo audio=$microphone steps=$record \
    after=$stop measure "recording 128k stereo, $where" "<= 4 %" reference_lame Tolvane
  recorded
  if [ -x "$bin/tolvane-today" ]; then
    measure "tolvane-today idle, $where" "<= 0.1 %" reference_home tolvane-today
  fi
}

cases headless
if ((windowed)); then
  display=sdl cases "SDL window"
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
