#!/usr/bin/env bash
# Makes the second sample database, on which the classifier struggles: the first pictures of
# Fashion-MNIST's training set (28 x 28 grey pictures of clothing, MIT licence: LICENSE.txt
# beside this script) as 8-bit BMP files whose palette holds all 256 grey levels in order, with
# their file_list.lst:
#   samples/fashion/make.sh [FOLDER [COUNT]]
# FOLDER defaults to samples/fashion/pictures, COUNT to 5000 (the set holds 60000). Installs
# Debian's dataset-fashion-mnist when it is missing (as root, or with sudo) and builds the
# converter, parcept-fashion, in build/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
folder=${1:-$here/pictures}
count=${2:-5000}

source "$root/scripts/deps.sh"
ensure_deps
ensure_packages dataset-fashion-mnist
data=/usr/share/datasets/fashion-mnist

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$root/build" --target parcept-fashion

# The package ships the idx files gzipped; the converter reads them unpacked.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
gzip -dc "$data/train-images-idx3-ubyte.gz" > "$unpacked/images"
gzip -dc "$data/train-labels-idx1-ubyte.gz" > "$unpacked/labels"
"$root/build/tools/parcept-fashion" "$count" "$unpacked/images" "$unpacked/labels" "$folder"
