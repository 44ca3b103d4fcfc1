#!/usr/bin/env bash
# Fails when one test suite's name is used by two test programs: `ctest -R <suite>` is meant to
# run the tests of one program. Usage: suite-names.sh <build folder>
set -euo pipefail
ctest --test-dir "$1" -N -V | awk '
    /Test command: .*--gtest_filter=/ {
        program = $0
        sub(/.*Test command: /, "", program)
        sub(/ "--gtest_filter=.*/, "", program)
        sub(/.*\//, "", program)
        suite = $0
        sub(/.*"--gtest_filter=/, "", suite)
        sub(/\..*/, "", suite)
        sub(/.*\//, "", suite)  # a parameterised suite after its instantiation prefix
        if (!((suite, program) in seen)) {
            seen[suite, program] = 1
            programs[suite] = programs[suite] " " program
            count[suite]++
        }
    }
    END {
        bad = 0
        for (s in count)
            if (count[s] > 1) {
                print "suite " s " is named in:" programs[s]
                bad = 1
            }
        exit bad
    }'
