#!/usr/bin/env bash
# The window's sweep beside parcept-eval on the same list, seed and settings: prints both times,
# their ratio, the longest pause of the window's event loop and the events behind it, and checks
# that both wrote the same CSV. Run from the list's folder (it reads file_list.lst there):
#   scripts/sweep-speed.sh [BUILD] [parcept-eval options...]
# e.g. cd /tmp/fashion && .../scripts/sweep-speed.sh .../build --levels 0:100:5 --trials 1 --seed 1
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(--levels 0:100:5 --trials 1 --seed 1)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

start=$(date +%s.%N)
"$build/eval/parcept-eval" "${args[@]}" --csv "$out/eval.csv" file_list.lst > /dev/null
end=$(date +%s.%N)
eval_seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')

# The window's own clock runs from «Запустить» to the run's end: reading and searching, as above.
window_out=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_sweep_window" "${args[@]}" \
             --csv "$out/window.csv" 2>/dev/null)
window_line=$(echo "$window_out" | head -1)
window_seconds=$(echo "$window_line" | sed -E 's/window: ([0-9.]+) s.*/\1/')

printf 'parcept-eval: %.2f s\n' "$eval_seconds"
echo "$window_line"
echo "$window_out" | grep -E '^longest pause: | event: ' || true
awk -v w="$window_seconds" -v e="$eval_seconds" 'BEGIN { printf "window / parcept-eval: %.2f\n", w / e }'
if cmp -s "$out/eval.csv" "$out/window.csv"; then echo "CSV: the same"; else echo "CSV: DIFFERENT"; exit 1; fi
