#!/bin/sh
# Builds the RTF fuzz target with clang's libFuzzer and sanitizers (outside CMake)
# and runs it for a bounded time, seeded with the RTF fixtures.
# Usage: fuzz/run-rtf.sh [seconds]   (default 600)
set -eu
set -- rtf "${1:-600}"
. "$(dirname "$0")/fuzz-env.sh"
qt=$(pkg-config --cflags --libs Qt6Gui)

# shellcheck disable=SC2086
$cxx $flags -I"$root" -o "$work/rtf_fuzz" \
    "$here/rtf_fuzz.cpp" \
    "$root/platform/rtf/RtfCodePages.cpp" "$root/platform/rtf/RtfLexer.cpp" \
    "$root/platform/rtf/RtfPlainText.cpp" "$root/platform/rtf/RtfReader.cpp" \
    "$root/platform/rtf/RtfWriter.cpp" $qt

cp "$root"/tests/data/rtf/*.rtf "$work/corpus/" 2>/dev/null || true
cd "$work"
QT_QPA_PLATFORM=offscreen ./rtf_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="$work/artifacts/" "$work/corpus"
