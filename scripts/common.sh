# Shared by test.sh and run.sh: installs what is missing and configures a build.
# shellcheck shell=bash

DVX_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev zlib1g-dev libpng-dev libcurl4-openssl-dev libpugixml-dev libssl-dev
  qt6-base-dev libcpp-httplib-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  openssl sqlite3
  clang libclang-rt-dev
  dpkg-dev file lintian desktop-file-utils appstream
)
DVX_PACKAGES+=(zsh fish)  # the completion tests run the zsh and fish completions
DVX_PACKAGES+=(dbus-daemon)  # the desktop news test runs a private session bus
DVX_PACKAGES+=(liblz4-dev)  # the search index packs the texts of each entry with LZ4

dvx_install_packages() {
  local missing=()
  for p in "${DVX_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

# dvx_configure <build-dir> [cmake options...]
dvx_configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
}

# dvx_build <build-dir> [cmake options...]: configures and builds everything.
dvx_build() {
  dvx_configure "$@"
  cmake --build "$1"
}
