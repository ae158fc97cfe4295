#!/usr/bin/env bash
# Makes samples/demo.webm, the clip scripts/demo.sh shows the desktop program as its camera: four of the
# sample pictures, three seconds each, as 640 x 480 VP8 at 10 frames per second (GStreamer's base and good
# plugins decode it). Needs ImageMagick and gst-launch-1.0 (gstreamer1.0-tools, -plugins-good).
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
i=0
for name in v2-M-alnum v2-H-kanji-small v5-Q-rgba v1-L-numeric; do
  convert "samples/$name.png" -background white -alpha remove -gravity center -resize 640x480 -extent 640x480 \
    -define png:color-type=2 "PNG24:$work/frame-$(printf %02d $i).png"
  i=$((i + 1))
done
gst-launch-1.0 -q multifilesrc location="$work/frame-%02d.png" index=0 stop-index=$((i - 1)) caps="image/png,framerate=1/3" \
  ! pngdec ! videoconvert ! video/x-raw,format=I420,colorimetry=bt601 ! videorate ! video/x-raw,framerate=10/1 \
  ! vp8enc min-quantizer=0 max-quantizer=8 keyframe-max-dist=10 deadline=1 ! webmmux \
  ! filesink location=samples/demo.webm
echo "samples/demo.webm: $(stat -c %s samples/demo.webm) bytes"
