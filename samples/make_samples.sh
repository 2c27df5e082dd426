#!/usr/bin/env bash
# Makes the sample database from a folder of photographs (PNG):
#   samples/make_samples.sh PHOTO_FOLDER
# Each picture is brought to at most 200 pixels a side. Grey photographs become 8-bit BMP files
# whose palette holds all 256 grey levels in order (entry i is grey i), so that any byte, the
# noise's random ones too, paints its own grey; colour ones become 24-bit BMP files. Needs
# ImageMagick (Debian package imagemagick).
set -euo pipefail
src=${1:?usage: make_samples.sh PHOTO_FOLDER}
cd "$(dirname "$0")"
size=200x200

grey=(camera coins gravel cell brick text)
colour=(astronaut chelsea coffee rocket hubble_deep_field retina)

# le32 N: N as four little-endian bytes, written for printf.
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }

# grey_bmp IN OUT: an 8-bit BMP with the full grey palette, written field by field, since
# ImageMagick keeps only the grey levels a picture uses.
grey_bmp() {
  local in=$1 out=$2 width height stride palette=1024 headers=54
  read -r width height < <(convert "$in" -resize "$size" -format '%w %h\n' info:)
  stride=$(((width + 3) / 4 * 4))
  local pixels=$((stride * height))
  {
    printf 'BM'; printf "$(le32 $((headers + palette + pixels)))"; printf "$(le32 0)"
    printf "$(le32 $((headers + palette)))"
    printf "$(le32 40)$(le32 "$width")$(le32 "$height")"; printf '\x01\x00\x08\x00'
    printf "$(le32 0)$(le32 "$pixels")$(le32 2835)$(le32 2835)$(le32 256)$(le32 256)"
    for ((i = 0; i < 256; i++)); do printf "$(le32 $((i * 0x10101)))"; done
    # Rows from the bottom, each padded with zeros to a multiple of four bytes.
    convert "$in" -resize "$size" -colorspace Gray -depth 8 -flip \
      -background black -gravity west -extent "${stride}x${height}" gray:-
  } > "$out"
}

: > file_list.lst
for name in "${grey[@]}"; do
  grey_bmp "$src/$name.png" "$name.bmp"
  printf '%s\r\n' "$name.bmp" >> file_list.lst
done
for name in "${colour[@]}"; do
  convert "$src/$name.png" -resize "$size" -type TrueColor -compress None BMP3:"$name.bmp"
  printf '%s\r\n' "$name.bmp" >> file_list.lst
done
