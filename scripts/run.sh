#!/usr/bin/env bash
# Sets up, builds (Release) and starts the photo-mosaic program.
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTRELL_TESTS=OFF >/dev/null
cmake --build build --target VantrellZel
exec ./build/photo/VantrellZel "$@"
