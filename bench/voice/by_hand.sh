#!/bin/sh
# The voice operations' tool commands run by hand, the peer of xt_voice_bench:
#
#   by_hand.sh <mp3|mp3-amr|silk|amr> <run directory> <input> <work base>
#
# Runs the same commands, in the same order, with the same tools (<run directory>/main/corn), then reads the result
# and deletes the temporary files, as the operation does. Ends with 1 when the result is missing or empty.
corn="$2/main/corn"
in="$3"
b="$4"
case "$1" in
  mp3)
    "$corn/silk_v3_decoder" "$in" "$b.pcm"
    "$corn/ffmpeg" -f s16le -ar 24000 -ac 1 -i "$b.pcm" "$b.mp3"
    out="$b.mp3"
    ;;
  mp3-amr)
    "$corn/ffmpeg" -i "$in" "$b.mp3"
    out="$b.mp3"
    ;;
  silk)
    "$corn/ffmpeg" -i "$in" -f s16le -ar 24000 -ac 1 -acodec pcm_s16le "$b.pcm"
    "$corn/silk_v3_encoder" "$b.pcm" "$b.silk" -tencent
    out="$b.silk"
    ;;
  amr)
    "$corn/ffmpeg" -i "$in" -f wav "$b.wav"
    "$corn/ffmpeg" -i "$b.wav" -ar 8000 -ab 12.2k -ac 1 "$b.amr"
    out="$b.amr"
    ;;
  *)
    echo "usage: by_hand.sh <mp3|mp3-amr|silk|amr> <run directory> <input> <work base>" >&2
    exit 2
    ;;
esac
status=0
cat "$out" >/dev/null 2>&1 && test -s "$out" || status=1
rm -f "$b.mp3" "$b.pcm" "$b.silk" "$b.wav" "$b.amr"
exit $status
