#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the sample database.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target parcept
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "parcept needs a display to show its window, and none is set (DISPLAY is empty)." >&2
  echo "On a machine without a screen, run it under a virtual X server:" >&2
  echo "  apt-get install xvfb xauth && xvfb-run ./run.sh" >&2
  exit 1
fi
# The program reads file_list.lst from its current folder.
cd samples
exec ../build/app/parcept
