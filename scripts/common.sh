# shellcheck shell=bash
# Shared set-up for the scripts of this folder and for .ci/run; source it.
# Installs the build dependencies that are missing (Debian packages) and
# configures and builds quorin.  Settings from the environment:
#   BUILD_DIR  build directory (default: build, under the source tree)
#   JOBS       parallel build jobs (default: 2)

QUORIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$QUORIN_ROOT/build}
JOBS=${JOBS:-2}

# Runs a command as root: directly when we are root, else through sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

# Installs the given Debian packages that are not installed yet; the package
# lists are refreshed only when something is missing.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]} ..." >&2
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The libraries quorin is built with.
ensure_build_deps() {
  ensure_packages libeigen3-dev libcxxopts-dev libcsv-dev
}

# GoogleTest, installed from Debian only when CMake cannot find it already.
ensure_gtest() {
  local probe
  probe=$(mktemp -d)
  cat >"$probe/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(gtest_probe CXX)
find_package(GTest REQUIRED)
CMAKE
  if ! cmake -S "$probe" -B "$probe/build" >/dev/null 2>&1; then
    ensure_packages libgtest-dev googletest
  fi
  rm -rf "$probe"
}

# Configures BUILD_DIR with the given CMake options and builds the targets
# named in BUILD_TARGETS (all when empty).  Build output goes to standard
# error, so that standard output carries only what quorin prints.
configure_and_build() {
  cmake -S "$QUORIN_ROOT" -B "$BUILD_DIR" --log-level=WARNING "$@" >&2
  local names=() targets=()
  read -ra names <<<"${BUILD_TARGETS:-}"
  [ ${#names[@]} -gt 0 ] && targets=(--target "${names[@]}")
  cmake --build "$BUILD_DIR" -j "$JOBS" "${targets[@]}" >&2
}
