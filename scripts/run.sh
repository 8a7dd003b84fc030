#!/usr/bin/env bash
# Sets up, builds (Release) and starts the photo-mosaic program, or with the argument "video" the
# video-mosaic program; further arguments go to the program.
set -eu
cd "$(dirname "$0")/.."
target=VantrellZel
folder=photo
if [ "${1:-}" = "video" ]; then
  target=VantrellVideo
  folder=video
  shift
fi
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTRELL_TESTS=OFF >/dev/null
cmake --build build --target "$target"
exec "./build/$folder/$target" "$@"
