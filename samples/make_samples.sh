#!/usr/bin/env bash
# Makes the sample database from a folder of photographs (PNG):
#   samples/make_samples.sh PHOTO_FOLDER
# Grey photographs become 8-bit BMP files with a grey palette, colour ones 24-bit BMP files;
# each is reduced to at most 96 pixels a side. Needs ImageMagick (Debian package imagemagick).
set -euo pipefail
src=${1:?usage: make_samples.sh PHOTO_FOLDER}
cd "$(dirname "$0")"

grey=(camera coins gravel cell brick text)
colour=(astronaut chelsea coffee rocket hubble_deep_field retina)

: > file_list.lst
for name in "${grey[@]}"; do
  convert "$src/$name.png" -resize 96x96 -colorspace Gray -type Palette -colors 256 -compress None BMP3:"$name.bmp"
  printf '%s\r\n' "$name.bmp" >> file_list.lst
done
for name in "${colour[@]}"; do
  convert "$src/$name.png" -resize 96x96 -type TrueColor -compress None BMP3:"$name.bmp"
  printf '%s\r\n' "$name.bmp" >> file_list.lst
done
