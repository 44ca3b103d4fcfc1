# Sourced by the run-*.sh scripts: one compiler and one set of sanitizer flags for every fuzz target.
# (A sourced script sees its caller's arguments: the caller sets them first.)
# Takes the target's name ($1) and the time to run ($2, default 600 s); sets root, seconds, work
# (the folder named by $FUZZ_DIR, else build-<name>/fuzz), cxx and flags, and makes the corpus and
# artifact folders.
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${2:-600}
work=${FUZZ_DIR:-$root/build-$1/fuzz}
mkdir -p "$work/corpus" "$work/artifacts"
cxx=${CXX:-clang++-14}
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fPIC"
