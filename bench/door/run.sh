#!/bin/bash
# run.sh <this build's bin> <the build before the door's bin> [pairs]: door_bench of the two builds in
# turn (which goes first alternates), each for five rounds, the first cold; every result line is
# printed with the build it came from.
set -e
new=$1 old=$2 pairs=${3:-3}
folder=$(mktemp -d)
for ((i = 0; i < pairs; i++)); do
    if ((i % 2 == 0)); then order="new old"; else order="old new"; fi
    for side in $order; do
        bin=$new
        [ "$side" = old ] && bin=$old
        (cd "$bin" && ./door_bench "$folder/$side" 5) 2>/dev/null | sed "s/^/$side  /"
    done
done
rm -rf "$folder"
