# Installs the Debian packages the build needs when any is missing. Sourced by scripts/run and scripts/test.
klv_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev
    libsqlite3-dev libssl-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    openssl fonts-dejavu-core adwaita-icon-theme
    poppler-utils
    xdg-utils  # xdg-open, which hands documents to the desktop's applications
    sqlite3 enscript ghostscript  # what report_bench compares with; sqlite3 also seeds the fuzzing
    clang libclang-rt-14-dev  # libFuzzer and the sanitizers, for the page reader's fuzz test
)

klv_install_deps() {
    # One query for all packages: asking one at a time costs a few seconds at every start.
    local -A installed=()
    local name status
    while read -r name status; do
        [ "$status" = installed ] && installed[$name]=1
    done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${klv_packages[@]}" 2>/dev/null || true)
    local missing=()
    for p in "${klv_packages[@]}"; do
        [ -n "${installed[$p]:-}" ] || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures build/ for the build type unless it already is: once configured, the build itself
# runs CMake again when a CMake file or the set of source files changed.
klv_configure() {
    local type=$1
    if [ -f build/build.ninja ] && grep -qx "CMAKE_BUILD_TYPE:STRING=$type" build/CMakeCache.txt 2>/dev/null; then
        return 0
    fi
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
}
