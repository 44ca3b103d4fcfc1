#!/bin/sh
# Builds the fuzz target of the salvage's page reader with clang's libFuzzer and sanitizers
# (outside CMake) and runs it for a bounded time, seeded with small database files made by the
# sqlite3 shell and the damaged catalogue of the tests.
# Usage: [REPAIR_TESTS=build/bin/database_tests] [FUZZ_FRESH=1] fuzz/run-pages.sh [seconds]   (default 600)
# FUZZ_FRESH starts from the seeds alone, without what earlier runs added to the corpus.
set -eu
set -- pages "${1:-600}"
. "$(dirname "$0")/fuzz-env.sh"
qt=$(pkg-config --cflags --libs Qt6Core)

# Built again only when its sources changed.
current=true
for source in "$here/pages_fuzz.cpp" "$root/platform/dao/TablePages.cpp" "$root/platform/dao/TablePages.h"; do
    [ "$work/pages_fuzz" -nt "$source" ] || current=false
done
# shellcheck disable=SC2086
$current || $cxx $flags -I"$root" -o "$work/pages_fuzz" "$here/pages_fuzz.cpp" "$root/platform/dao/TablePages.cpp" $qt

if [ -n "${FUZZ_FRESH:-}" ]; then rm -rf "$work/corpus" && mkdir -p "$work/corpus"; fi

# Small files of every page kind: trees of several levels, overflow chains, free blocks, a free list.
for size in 512 1024; do
    seed="$work/corpus/seed-$size.db"
    [ -e "$seed" ] && continue
    sqlite3 "$seed" "PRAGMA page_size=$size; PRAGMA secure_delete=OFF;
        CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INTEGER, note TEXT);
        CREATE TABLE u (a TEXT, b);
        CREATE INDEX t_name ON t (name);
        WITH RECURSIVE s(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM s WHERE v < 300)
        INSERT INTO t SELECT v, 'row ' || v, v * 7, CASE WHEN v % 40 = 0 THEN hex(zeroblob(700)) END FROM s;
        INSERT INTO u SELECT name, n FROM t WHERE id % 3 = 0;
        DELETE FROM t WHERE id % 5 = 0;"
done
cp "$root/tests/data/database/damaged.klv" "$work/corpus/" 2>/dev/null || true
# The damaged catalogues of Repair's own tests (cut short, zeroed pages, moved cell pointers, a
# duplicated ID, crafted cells), when the test program is named.
if [ -n "${REPAIR_TESTS:-}" ]; then
    KLV_PAGES_CORPUS="$work/corpus" QT_QPA_PLATFORM=offscreen "$REPAIR_TESTS" \
        --gtest_filter='RepairDamage.*' >"$work/seeds.log" 2>&1
fi
cd "$work"
./pages_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=262144 -artifact_prefix="$work/artifacts/" "$work/corpus"
