# Shared by the scripts: go to the repository root, install what is missing,
# configure and build a preset.

set -euo pipefail
CALVEX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$CALVEX_ROOT"

# Debian packages the build and the tests need.
CALVEX_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev
  libsqlite3-dev
  libcpp-httplib-dev nlohmann-json3-dev
  # the browser of the web view's end-to-end test
  chromium
)

calvex_install_missing() {
  local missing=()
  local package
  for package in "${CALVEX_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# calvex_build <preset> [targets...]
# With ccache on the machine the compiler goes through it, with paths taken
# relative to the repository, so that a fresh clone anywhere reuses what an
# earlier build of the same sources compiled.
calvex_build() {
  local preset="$1"
  shift
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$CALVEX_ROOT" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake --preset "$preset" "${launcher[@]}" >/dev/null
  if [ $# -eq 0 ]; then
    cmake --build --preset "$preset"
  else
    cmake --build --preset "$preset" --target "$@"
  fi
}
