#!/usr/bin/env bash
# One entry for set-up, building, viewing and testing.
#   ./vorn.sh view [ARGS...]  build, then open the viewer on the bundled art
#   ./vorn.sh test            build, then run every test
#   ./vorn.sh build           build only (into build/)
#   ./vorn.sh deps            install what a fresh Debian machine lacks
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ pkg-config libsdl2-dev libfreetype-dev fonts-pc libpng-dev
          libgtest-dev libgmock-dev libbenchmark-dev tmux xvfb xauth clang libclang-rt-dev)

deps() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "vorn.sh: installing ${missing[*]}" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "vorn.sh: missing packages; run:  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

build() {
  deps
  local dir=${BUILD_DIR:-build}
  cmake -S . -B "$dir" -G Ninja ${CMAKE_ARGS:-} >/dev/null
  cmake --build "$dir"
}

case "${1:-}" in
  deps) deps ;;
  build) build ;;
  view)
    shift
    build
    cd examples
    exec ../build/vornview "$@"
    ;;
  test)
    build
    ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
    ;;
  *)
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
