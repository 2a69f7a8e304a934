#!/usr/bin/env bash
# Images per second of maculon-analyze on 2048 × 1536 membranes with 96 ROIs each, for the annular and
# the rolling-ball background, with --jobs 1 and --jobs 2: medians of several runs over the same files
# (decoding, grey conversion, polarity, quantification and the batch CSV included). Beside the wall-clock
# rate, the processor time per image (user + system, all processes), which a loaded machine disturbs less.
#   measure_throughput.sh ANALYZER IMAGE_WRITER [IMAGES] [RUNS]
set -euo pipefail
analyzer=$1
image_writer=$2
images=${3:-12}
runs=${4:-5}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$image_writer" "$folder" "$images"
files=("$folder"/membrane-*.png)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-13s %5s %14s %18s\n' background jobs 'images/second' 'CPU ms per image'
TIMEFORMAT='%R %U %S'
for background in annular rolling-ball; do
  for jobs in 1 2; do
    timings=$(for ((run = 0; run < runs; run++)); do
      { time "$analyzer" --template "$folder/grid.json" --background "$background" --jobs "$jobs" \
          --batch-csv /dev/null --force "${files[@]}"; } 2>&1
    done)
    rate=$(awk -v n="${#files[@]}" '{ print n / $1 }' <<<"$timings" | median)
    cpu=$(awk -v n="${#files[@]}" '{ print 1000 * ($2 + $3) / n }' <<<"$timings" | median)
    printf '%-13s %5s %14.2f %18.1f\n' "$background" "$jobs" "$rate" "$cpu"
  done
done
