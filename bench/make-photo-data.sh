#!/usr/bin/env bash
# Real-looking data for the benches, made once into a cache folder from the photographs of a Debian
# wallpaper package (fetched with apt-get download and unpacked with dpkg -x, never installed):
#   CACHE/photographs/   the package's nature photographs as shipped
#   CACHE/tiles/         N crops of 800 x 600 from them, at four scales, half of them mirrored
#   CACHE/movie_photos_1080p.mp4   10 s at 25/s, 1920 x 1080: five shots that pan and zoom over
#                        five of the photographs, with a cut between each and a light grain
# Usage: make-photo-data.sh [CACHE=${XDG_CACHE_HOME:-~/.cache}/vantrell-bench] [N=2000]
# Needs apt-get, dpkg and ffmpeg. The same package and arguments give the same pictures.
set -eu
cache=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/vantrell-bench}
n=${2:-2000}
package=mate-backgrounds
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
photos=$cache/photographs
tiles=$cache/tiles
movie=$cache/movie_photos_1080p.mp4

if [ ! -f "$photos/.done" ]; then
  work=$(mktemp -d "$cache/unpack.XXXXXX")
  (cd "$work" && apt-get download "$package" >/dev/null)
  dpkg -x "$work"/"$package"_*.deb "$work/root"
  mkdir -p "$photos"
  cp "$work"/root/usr/share/backgrounds/mate/nature/*.jpg "$photos/"
  rm -rf "$work"
  touch "$photos/.done"
fi
mapfile -t pictures < <(ls "$photos"/*.jpg | sort)
[ "${#pictures[@]}" -ge 5 ] || { echo "too few photographs in $photos" >&2; exit 1; }

if [ ! -f "$tiles/.done" ] || [ "$(ls "$tiles" | wc -l)" -lt "$n" ]; then
  rm -rf "$tiles"
  mkdir -p "$tiles"
  sides=(640 900 1200 1600)
  per=$(( (n + ${#pictures[@]} * ${#sides[@]} - 1) / (${#pictures[@]} * ${#sides[@]}) ))
  running=0
  for p in "${!pictures[@]}"; do
    for s in "${!sides[@]}"; do
      # Crop windows spread over the picture by two irrational steps; every other scale mirrored.
      flip=$([ $((s % 2)) -eq 1 ] && echo ",hflip" || echo "")
      ffmpeg -nostdin -loglevel error -loop 1 -i "${pictures[$p]}" \
        -vf "crop=w='min(min(${sides[$s]},iw),ih*4/3)':h='ow*3/4':x='(iw-ow)*mod(n*0.6180339+0.$p$s,1)':y='(ih-oh)*mod(n*0.7548777+0.$s$p,1)',scale=800:600$flip,format=yuvj420p" \
        -frames:v "$per" -q:v 3 "$tiles/photo${p}_${s}_%03d.jpg" &
      running=$((running + 1))
      if [ "$running" -ge 4 ]; then wait -n; running=$((running - 1)); fi
    done
  done
  wait
  ls "$tiles" | sort | tail -n +$((n + 1)) | sed "s|^|$tiles/|" | xargs -r rm -f
  touch "$tiles/.done"
fi

if [ ! -f "$movie" ]; then
  # Each shot: the photograph cut to 16:9 at twice the output size (smooth motion), then 50 frames
  # of a pan or zoom over it.
  shot() {  # input index, zoom, x, y
    echo "[$1:v]crop=iw:'min(ih,iw*9/16)',crop='min(iw,ih*16/9)':ih,scale=3840:2160,setsar=1,zoompan=z='$2':x='$3':y='$4':d=50:s=1920x1080:fps=25[s$1]"
  }
  centre_x="iw/2-iw/zoom/2"
  centre_y="ih/2-ih/zoom/2"
  graph="$(shot 0 1.3 "(iw-iw/zoom)*on/49" "$centre_y");"
  graph+="$(shot 1 "1+0.5*on/49" "$centre_x" "$centre_y");"
  graph+="$(shot 2 "1.2+0.4*on/49" "(iw-iw/zoom)*(0.2+0.6*on/49)" "(ih-ih/zoom)*0.6");"
  graph+="$(shot 3 1.4 "$centre_x" "(ih-ih/zoom)*on/49");"
  graph+="$(shot 4 "1.6-0.5*on/49" "$centre_x" "$centre_y");"
  graph+="[s0][s1][s2][s3][s4]concat=n=5:v=1:a=0,noise=alls=5:allf=t+u,format=yuv420p[v]"
  inputs=()
  for name in Dune Storm LadyBird GreenMeadow YellowFlower; do inputs+=(-i "$photos/$name.jpg"); done
  ffmpeg -nostdin -loglevel error -y "${inputs[@]}" -filter_complex "$graph" -map "[v]" \
    -c:v libx264 -preset veryfast -crf 20 -g 50 -pix_fmt yuv420p "$movie.part.mp4"
  mv "$movie.part.mp4" "$movie"
fi
echo "tiles: $tiles ($(ls "$tiles" | wc -l) pictures)"
echo "movie: $movie"
