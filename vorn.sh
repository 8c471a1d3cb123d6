#!/usr/bin/env bash
# One entry for set-up, building, viewing and testing.
#   ./vorn.sh view [ARGS...]  build, then open the viewer on the bundled art
#   ./vorn.sh test            build, then run every test (the web page's in a browser too)
#   ./vorn.sh build           build everything, tests too (into build/)
#   ./vorn.sh package         build the Debian package (build-package/vornview_*.deb) and lintian it
#   ./vorn.sh web [--port=N]  build the web page (build-web/), serve it on 127.0.0.1
#   ./vorn.sh web --build     build the web page only
#   ./vorn.sh web --test      build it, then run the browser tests (headless chromium)
#   ./vorn.sh deps            install what a fresh Debian machine lacks for all of it
set -euo pipefail
# Where the command was typed: the names given to "view" are taken from there.
typed_in=$PWD
cd "$(dirname "$0")"

# What building and viewing need; what packaging needs besides; what the
# tests need besides (they build and check the package too).
VIEW_PACKAGES=(cmake ninja-build g++ libsdl2-dev libfreetype-dev fonts-pc console-data libpng-dev zlib1g-dev libncurses-dev libarchive-dev)
PACKAGE_PACKAGES=(dpkg-dev file lintian)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev tmux xvfb xauth x11-utils libx11-dev clang libclang-rt-dev tidy
               clang-format clang-tidy groff-base desktop-file-utils shared-mime-info "${PACKAGE_PACKAGES[@]}")
# The web page: Debian's emscripten; Python serves it. Its tests drive
# Debian's chromium through the DevTools protocol.
WEB_PACKAGES=(emscripten python3)
WEB_TEST_PACKAGES=(chromium python3-websocket)

# deps [test|package|web|web-test]: installs the viewing packages, and the
# test tooling, the packaging tools, emscripten, or all of the test tooling
# with emscripten and the browser tests' tooling.
deps() {
  local wanted=("${VIEW_PACKAGES[@]}") missing=()
  [ "${1:-}" = test ] && wanted+=("${TEST_PACKAGES[@]}")
  [ "${1:-}" = package ] && wanted+=("${PACKAGE_PACKAGES[@]}")
  [ "${1:-}" = web ] && wanted+=("${WEB_PACKAGES[@]}")
  [ "${1:-}" = web-test ] && wanted+=("${TEST_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}")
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

# The build of CMakePresets.json that build, view and test use: VORN_PRESET
# (default, asan or tsan), in its tree (build/, build-asan/, build-tsan/).
PRESET=${VORN_PRESET:-default}
if [ "$PRESET" = default ]; then BUILD_DIR=build; else BUILD_DIR=build-$PRESET; fi

# build [view]: everything, or with "view" the viewer alone (no tests, so
# no test tooling is needed).
build() {
  if [ "${1:-}" = view ]; then
    deps
    # (A tree already set up keeps its settings: tests on stay on.)
    local tests_off=-DVORN_TESTS=OFF
    [ -f "$BUILD_DIR/CMakeCache.txt" ] && tests_off=
    cmake --preset "$PRESET" $tests_off ${CMAKE_ARGS:-} >/dev/null
    # The binary and what cmake --install puts beside it.
    cmake --build --preset "$PRESET" --target vornview vorn_docs
  else
    deps test
    cmake --preset "$PRESET" -DVORN_TESTS=ON ${CMAKE_ARGS:-} >/dev/null
    cmake --build --preset "$PRESET"
  fi
}

# The page: a native build of the font generator (its tables are compiled
# into the page), then emscripten's build of the program into build-web/.
web_build() {
  deps "${1:-web}"
  # Debian's node does not look in /usr/share/nodejs, where emcc's
  # optimizer finds its modules.
  export NODE_PATH=/usr/share/nodejs
  cmake --preset web-native >/dev/null
  cmake --build --preset web-native >/dev/null
  cmake --preset web ${CMAKE_ARGS:-} >/dev/null
  cmake --build --preset web
}

web() {
  local port=0 mode=serve
  for a in "$@"; do
    case "$a" in
      --build) mode=build ;;
      --test) mode=test ;;
      --port=*) port=${a#--port=} ;;
      *) echo "vorn.sh web: unknown argument $a (--build, --test, --port=N)" >&2; exit 2 ;;
    esac
  done
  case "$mode" in
    build) web_build ;;
    test)
      web_build web-test
      build
      /usr/bin/python3 tests/web/browser_test.py --page=build-web --vornview=build/vornview
      ;;
    serve)
      web_build
      exec /usr/bin/python3 tools/serve_web.py --port="$port" build-web
      ;;
  esac
}

case "${1:-}" in
  deps) deps web-test ;;
  build) build ;;
  view)
    shift
    build view
    # FILE and the other names are taken from where the command was typed;
    # without FILE (options only) the viewer runs in the bundled art's
    # folder and opens its selection screen there.
    binary=$BUILD_DIR/vornview
    case "$binary" in /*) ;; *) binary=$PWD/$binary ;; esac
    file_given=false
    for a in "$@"; do
      case "$a" in --) file_given=true; break ;; -?*) ;; *) file_given=true ;; esac
    done
    if $file_given; then cd "$typed_in"; else cd examples; fi
    exec "$binary" "$@"
    ;;
  web)
    shift
    web "$@"
    ;;
  test)
    build
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
    # The web page's tests in a real browser, against build/vornview (not
    # again for the other build trees, the sanitizer runs).
    if [ "$PRESET" = default ]; then web --test; fi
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
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
