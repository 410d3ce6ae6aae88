#!/usr/bin/env bash
# An archive spread over GNU parallel's job slots as docs/RENDERER.md shows it (here on this
# machine only): every output and report lands beside the others without a collision, an
# upper-case ending too, the job log holds each file's exit code, a run again renders only
# what is not done, and a damaged file fails alone.
# Usage: check_parallel.sh DABRELLE
set -euo pipefail
dabrelle="$1"
command -v parallel >/dev/null || { echo "FAIL: GNU parallel is not installed (scripts/deps.sh installs it)"; exit 1; }
command -v sox >/dev/null || { echo "FAIL: sox is not installed (scripts/deps.sh installs it)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A tree with the same names in several folders and formats.
for day in day1 day2/interviews day2/voiceover; do
    mkdir -p "archive/$day"
    sox -n -r 48000 -b 24 -c 2 "archive/$day/take 1.wav" synth 1.5 pinknoise vol 0.05
    sox -n -r 44100 -b 16 -c 1 "archive/$day/take.wav" synth 1.2 pinknoise vol 0.05
    sox -n -r 44100 -b 16 -c 1 "archive/$day/take.flac" synth 0.8 pinknoise vol 0.05
done
# A recorder's upper-case ending.
sox -n -r 48000 -b 24 -c 1 "archive/day1/ZOOM0001.WAV" synth 1.0 pinknoise vol 0.05
inputs=$(cd archive && find . -type f | wc -l)

# The guide's command (docs/RENDERER.md, "An archive on many machines"), on this machine.
run() {
    (cd archive && find . -type f \( -iname '*.wav' -o -iname '*.aif' -o -iname '*.aiff' -o -iname '*.aifc' \
        -o -iname '*.flac' -o -iname '*.ogg' -o -iname '*.oga' -o -iname '*.opus' -o -iname '*.mp3' \) -print0 |
        parallel -0 --will-cite --jobs 2 --joblog ../jobs.log \
            "$dabrelle" process {} --out-dir ../fixed/{//} --report ../reports/{}.csv --skip-existing) >>log.txt 2>&1
}

run
[ "$(find fixed -type f | wc -l)" -eq "$inputs" ] || { echo "FAIL: $(find fixed -type f | wc -l) outputs for $inputs inputs"; exit 1; }
[ "$(find reports -type f -name '*.csv' | wc -l)" -eq "$inputs" ] || { echo "FAIL: reports missing"; exit 1; }
while IFS= read -r -d '' f; do
    [ "$(soxi -s "archive/$f")" = "$(soxi -s "fixed/$f")" ] || { echo "FAIL: fixed/$f differs in length from its input"; exit 1; }
    head -1 "reports/$f.csv" | grep -q '^file,start_s' || { echo "FAIL: reports/$f.csv is not a report"; exit 1; }
done < <(cd archive && find . -type f -printf '%P\0')
[ "$(awk 'NR > 1 && $7 != 0' jobs.log | wc -l)" -eq 0 ] || { echo "FAIL: a job failed:"; cat jobs.log; exit 1; }

# Run again after a stop: what is done is passed over (exit 0), what is not is rendered.
rm "fixed/day2/interviews/take.wav"
before=$(stat -c %i "fixed/day1/take.wav") # a file written again is a new one
rm jobs.log
run || { echo "FAIL: the run again failed:"; cat jobs.log; exit 1; }
[ -f "fixed/day2/interviews/take.wav" ] || { echo "FAIL: the output not done was not rendered on the run again"; exit 1; }
[ "$(stat -c %i "fixed/day1/take.wav")" = "$before" ] || { echo "FAIL: an output already done was written again"; exit 1; }
grep -q "1 already done, skipped" log.txt || { echo "FAIL: the run again did not say what it passed over"; cat log.txt; exit 1; }

# A damaged file among them: parallel says one job failed, the log names it with exit code 1,
# and every other output is still written.
rm -rf fixed reports jobs.log
echo "not audio" > "archive/day2/broken.wav"
status=0
run || status=$?
[ "$status" -eq 1 ] || { echo "FAIL: parallel exited $status with one damaged file"; cat log.txt; exit 1; }
awk -F'\t' 'NR > 1 && $7 == 1' jobs.log | grep -q "broken.wav" || { echo "FAIL: the job log does not name broken.wav:"; cat jobs.log; exit 1; }
[ "$(find fixed -type f | wc -l)" -eq "$inputs" ] || { echo "FAIL: the other outputs were not all written"; exit 1; }
echo "GNU parallel OK: $inputs files in $(find archive -mindepth 1 -type d | wc -l) folders, each output and report in place"
