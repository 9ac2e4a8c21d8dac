#!/usr/bin/env bash
# Encodes the same 44.1 kHz stereo WAV with our MP3 encoder and with lame (a black-box
# yardstick, constant 128 kbit/s) and prints both encoding times and both decoded SNRs.
set -euo pipefail
bin=${TOLVANE_BIN_DIR:?set TOLVANE_BIN_DIR to the folder with mp3enc_yardstick}
tool="$bin/mp3enc_yardstick"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 20 s of material: a chord, speech and soft noise.
sox -n -r 44100 -c 2 -b 16 "$work/chord.wav" synth 8 sine 220 sine 277 sine 330 gain -10
espeak-ng -w "$work/speech22.wav" "This is the encoder yardstick. The quick brown fox jumps over the lazy dog. \
Recording starts now, and the level meter follows the voice."
sox "$work/speech22.wav" -r 44100 -c 2 -b 16 "$work/speech.wav"
sox -n -r 44100 -c 2 -b 16 "$work/noise.wav" synth 4 pinknoise gain -20
sox "$work/chord.wav" "$work/speech.wav" "$work/noise.wav" "$work/input.wav"
seconds=$(soxi -D "$work/input.wav")

time_of() {  # prints the wall time of a command in seconds
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

ours=$(time_of "$tool" encode "$work/input.wav" "$work/ours.mp3" 128)
lames=$(time_of lame --cbr -b 128 --quiet "$work/input.wav" "$work/lame.mp3")
snr_ours=$("$tool" snr "$work/input.wav" "$work/ours.mp3")
snr_lame=$("$tool" snr "$work/input.wav" "$work/lame.mp3")

printf 'input: %.1f s, 44.1 kHz stereo, 128 kbit/s CBR\n' "$seconds"
printf '%-10s %10s %10s %10s\n' encoder "time (s)" "x realtime" "SNR (dB)"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
printf '%-10s %10.3f %10s %10s\n' tolvane "$ours" "$(ratio "$seconds" "$ours")" "$snr_ours"
printf '%-10s %10.3f %10s %10s\n' lame "$lames" "$(ratio "$seconds" "$lames")" "$snr_lame"
