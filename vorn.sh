#!/usr/bin/env bash
# One entry for set-up, building, viewing and testing.
#   ./vorn.sh view [ARGS...]  build, then open the viewer on the bundled art
#   ./vorn.sh test            build, then run every test
#   ./vorn.sh build           build everything, tests too (into build/)
#   ./vorn.sh package         build the Debian package (build-package/vornview_*.deb) and lintian it
#   ./vorn.sh deps            install what a fresh Debian machine lacks for all of it
set -euo pipefail
cd "$(dirname "$0")"

# What building and viewing need; what packaging needs besides; what the
# tests need besides (they build and check the package too).
VIEW_PACKAGES=(cmake ninja-build g++ libsdl2-dev libfreetype-dev fonts-pc libpng-dev libncurses-dev libdeflate-dev)
PACKAGE_PACKAGES=(dpkg-dev file lintian)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev tmux xvfb xauth x11-utils clang libclang-rt-dev
               groff-base desktop-file-utils shared-mime-info "${PACKAGE_PACKAGES[@]}")

# deps [test|package]: installs the viewing packages, and the test tooling
# or the packaging tools.
deps() {
  local wanted=("${VIEW_PACKAGES[@]}") missing=()
  [ "${1:-}" = test ] && wanted+=("${TEST_PACKAGES[@]}")
  [ "${1:-}" = package ] && wanted+=("${PACKAGE_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "vorn.sh: installing ${missing[*]}" >&2
    # (Waits for another apt-get that holds the lock rather than failing.)
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
  else
    echo "vorn.sh: missing packages; run:  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# build [view]: everything, or with "view" the viewer alone (no tests, so
# no test tooling is needed).
build() {
  local dir=${BUILD_DIR:-build}
  if [ "${1:-}" = view ]; then
    deps
    cmake -S . -B "$dir" -G Ninja -DVORN_TESTS=OFF ${CMAKE_ARGS:-} >/dev/null
    cmake --build "$dir" --target vornview
  else
    deps test
    cmake -S . -B "$dir" -G Ninja -DVORN_TESTS=ON ${CMAKE_ARGS:-} >/dev/null
    cmake --build "$dir"
  fi
}

case "${1:-}" in
  deps) deps test ;;
  build) build ;;
  view)
    shift
    build view
    cd examples
    exec ../build/vornview "$@"
    ;;
  test)
    build
    ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
    ;;
  package)
    # An optimised build of its own; cpack installs it under /usr and packs it.
    deps package
    cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF ${CMAKE_ARGS:-} >/dev/null
    cmake --build build-package
    (cd build-package && cpack >/dev/null)
    lintian --fail-on error build-package/vornview_*.deb
    ls build-package/vornview_*.deb
    ;;
  *)
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
