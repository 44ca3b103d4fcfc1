#!/bin/sh
# Builds the fuzz target of the salvage's page reader with clang's libFuzzer and sanitizers
# (outside CMake) and runs it for a bounded time, seeded with small database files made by the
# sqlite3 shell and the damaged catalogue of the tests.
# Usage: fuzz/run-pages.sh [seconds]   (default 600)
set -eu
. "$(dirname "$0")/fuzz-env.sh" pages "${1:-600}"
qt=$(pkg-config --cflags --libs Qt6Core)

# shellcheck disable=SC2086
$cxx $flags -I"$root" -o "$work/pages_fuzz" "$here/pages_fuzz.cpp" "$root/platform/dao/TablePages.cpp" $qt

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
cd "$work"
./pages_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="$work/artifacts/" "$work/corpus"
