#!/usr/bin/env bash
# The reading evaluation: builds kodeon-scan and the evaluation set (rendered symbols of versions 1 to 40 at
# every angle, under perspective, blur, noise, JPEG, uneven light, small modules, off-centre, colour casts,
# screen moire; pictures without a symbol; the real photos of ../shared/real-photos, all as 640 x 480
# camera frames) and prints read / not read / wrong per category for Kodeon with and without the second
# chance, zbarimg and ZXingReader. Kept apart from the test suite: it takes a few minutes.
# Usage: scripts/eval.sh [--smoke] [--readers LIST] [--out DIR]
#   --smoke    a few pictures per category and Kodeon only (seconds)
#   --readers  comma-separated subset of kodeon-engine,kodeon,zbarimg,zxing
#   --out      where the set is written (default build/eval-set); the per-picture outcomes go to
#              DIR/details.tsv
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=0
readers="kodeon-engine,kodeon,zbarimg,zxing"
out=build/eval-set
while [[ $# -gt 0 ]]; do
  case "$1" in
    --smoke) smoke=1; readers="kodeon-engine,kodeon"; shift ;;
    --readers) readers="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

if [[ "$smoke" -eq 1 ]]; then
  scripts/install-deps.sh
else
  scripts/install-deps.sh --eval
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j 6 --target kodeon-scan kodeon_evalset

# The real photos beside the clone (../shared), or beside the directory of worktrees; KODEON_REAL_PHOTOS
# names another place.
photos="${KODEON_REAL_PHOTOS:-}"
if [[ -z "$photos" ]]; then
  for candidate in ../shared/real-photos ../../shared/real-photos; do
    if [[ -d "$candidate" ]]; then
      photos="$candidate"
      break
    fi
  done
fi
rm -rf "$out"
mkdir -p "$out"
args=("$out")
if [[ -n "$photos" && -d "$photos" ]]; then
  args+=("$photos")
else
  echo "eval.sh: no real photos found (../shared/real-photos); the set has none" >&2
fi
[[ "$smoke" -eq 1 ]] && args+=(--small)
build/bench/eval/kodeon_evalset "${args[@]}"
python3 bench/eval/eval.py "$out" build/tools/kodeon-scan --readers "$readers" --jobs 4 --details "$out/details.tsv"
