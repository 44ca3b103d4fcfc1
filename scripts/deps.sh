# Installs the Debian packages the build needs when any is missing. Sourced by scripts/run and scripts/test.
klv_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev
    libsqlite3-dev libssl-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    openssl fonts-dejavu-core adwaita-icon-theme
    poppler-utils
)

klv_install_deps() {
    local missing=()
    for p in "${klv_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
