#!/usr/bin/env bash
# scripts/check-layers on a small CMake project: app ─> app/driver ─> app/base ─> lib ─> core ─>
# util, the executable's folder app above them; lib ─> sdk/* (every folder under sdk: sdk/base and
# sdk/json), sdk/json ─> sdk/base, app/driver ─> net (a folder with sources, not its sub-folder
# net/tls, and the one that includes asio); core and sdk/* pure. Each folder has its library (a
# source that includes the folder's header, declared through the repository's cmake/velkor.cmake),
# linked as it includes; asio, spdlog::spdlog, fmt::fmt and GoogleTest's targets stand for the
# libraries from elsewhere, and CURL::libcurl is the system's libcurl. The tree also holds what the check lets pass: an
# upward include in `#if 0`, in a comment and in a raw string, system headers, a test helper held to
# its tests' graph, tests and TEST_DEPS held to nothing. Each case changes the tree, then checks the
# status and the lines the output must hold; the check configures and preprocesses the tree, with
# the compiler CMake picks (and clang 19 too where a case says so).
# Usage: check_layers_test.sh <repository root> <case>
set -euo pipefail
root=$1
case=$2
# shellcheck source=scripts/node-env
source "$root/scripts/node-env"
if [ -n "$velkor_node_problem" ]; then
  echo "SKIPPED: $velkor_node_problem; scripts/setup installs one that fits"
  exit 77
fi
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

source_file() {  # <path> [included path...]: a file of `#include "…"` lines
  mkdir -p "$(dirname "$work/$1")"
  local file=$work/$1
  shift
  : >"$file"
  for included in "$@"; do printf '#include "%s"\n' "$included" >>"$file"; done
}
text_file() {  # <path> <text>: a file of the given text (printf's escapes)
  mkdir -p "$(dirname "$work/$1")"
  # shellcheck disable=SC2059
  printf "$2" >"$work/$1"
}

mkdir -p "$work/docs/design"
{
  echo "# fixture"
  echo
  echo "<!-- check-layers: begin -->"
  echo
  echo "    app ─> app/driver ─> app/base ─> lib ─> core ─> util"
  echo "    lib ─> sdk/* (the bottom layer)"
  echo "    sdk/json -> sdk/base"
  echo "    app/driver ─> net"
  echo "    pure: core, sdk/*"
  echo "    I/O headers: <asio.hpp>, <asio/*>, <spdlog/*>, <sys/socket.h> (a note)"
  echo "    I/O libraries: asio, spdlog::spdlog, CURL::libcurl"
  echo
  echo "<!-- check-layers: end -->"
} >"$work/docs/design/layers.md"
text_file CMakeLists.txt 'cmake_minimum_required(VERSION 3.25)
project(fixture LANGUAGES C CXX)
set(CMAKE_CXX_STANDARD 23)
include(cmake/velkor.cmake)
# Stand-ins for the libraries from elsewhere.
add_library(asio INTERFACE)
add_library(spdlog::spdlog INTERFACE IMPORTED)
add_library(fmt::fmt INTERFACE IMPORTED)
foreach(gtest GTest::gtest GTest::gmock GTest::gtest_main)
  add_library(${gtest} INTERFACE IMPORTED)
endforeach()
find_library(CURL_LIBRARY curl REQUIRED)
add_library(CURL::libcurl UNKNOWN IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES IMPORTED_LOCATION ${CURL_LIBRARY})
file(GLOB_RECURSE lists RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/*/CMakeLists.txt)
list(FILTER lists EXCLUDE REGEX "^build")
list(SORT lists)
foreach(list IN LISTS lists)
  get_filename_component(dir ${list} DIRECTORY)
  add_subdirectory(${dir})
endforeach()
'
# The repository's own add_velkor_library.
mkdir -p "$work/cmake"
cp "$root/cmake/velkor.cmake" "$work/cmake/velkor.cmake"
source_file app/main.cpp "app/app.hpp" "app/driver/driver.hpp" "lib/lib.hpp"
source_file app/app.hpp
source_file app/driver/driver.hpp "app/base/base.hpp" "net/net.hpp"
source_file app/base/base.hpp "lib/lib.hpp"
source_file lib/lib.hpp "core/core.hpp" "sdk/json/json.hpp" "sdk/base/base.hpp"
text_file core/core.hpp '#include "util/util.hpp"
#include <vector>
#include <fmt/format.h>
#if 0
#include "app/app.hpp"
#endif
// #include "app/app.hpp"
/* #include "app/app.hpp" */
inline const char* text = R"(
#include "app/app.hpp"
)";
'
source_file util/util.hpp
source_file sdk/json/json.hpp "sdk/base/base.hpp"
source_file sdk/base/base.hpp
text_file net/net.hpp '#include <asio.hpp>\n'
source_file net/tls/tls.hpp
for header in app/driver/driver app/base/base lib/lib core/core util/util sdk/json/json sdk/base/base net/net; do
  source_file "$header.cpp" "$header.hpp"
done
# A helper of lib's and app's tests, and the tests, which may include what they like.
source_file lib/lib_testing.hpp "core/core.hpp" "tests/support/support.hpp"
source_file lib/lib_test.cpp "lib/lib_testing.hpp" "app/app.hpp"
source_file app/app_test.cpp "lib/lib_testing.hpp"
source_file tests/support/support.hpp "app/app.hpp"
text_file core/core_test.cpp '#define H "app/app.hpp"\n#include H\n'
text_file app/CMakeLists.txt 'add_executable(app main.cpp)\ntarget_link_libraries(app PRIVATE app_driver)\n'
text_file app/driver/CMakeLists.txt 'add_velkor_library(app_driver DEPS app_base net fmt::fmt)\n'
text_file app/base/CMakeLists.txt 'add_velkor_library(app_base DEPS lib)\n'
text_file lib/CMakeLists.txt 'add_velkor_library(lib DEPS core sdk_json sdk_base TEST_DEPS app_driver support)\n'
text_file core/CMakeLists.txt '# The pure core.\nadd_velkor_library(core\n  DEPS util fmt::fmt)\n'
text_file util/CMakeLists.txt 'add_velkor_library(util)\n'
text_file sdk/json/CMakeLists.txt 'add_velkor_library(sdk_json DEPS sdk_base)\n'
text_file sdk/base/CMakeLists.txt 'add_velkor_library(sdk_base)\n'
text_file net/CMakeLists.txt 'add_velkor_library(net DEPS asio)\n'
text_file tests/support/CMakeLists.txt 'add_library(support INTERFACE)\n'
mkdir -p "$work/scripts"

exceptions() { printf '%s\n' "$@" >"$work/scripts/layer-exceptions"; }
# A break that scripts/layer-exceptions lists: the check passes and counts the one known exception.
listed() { exceptions "$@"; status=0 lines=('(1 known exceptions)'); }
missing="which docs/design/layers.md's graph neither draws nor reaches"
# The builds the check reads: the compiler CMake picks; with_clang adds clang 19's.
builds=(--build "")
with_clang() {
  command -v clang++-19 >/dev/null || { echo "SKIPPED: no clang++-19 (scripts/setup installs it)"; exit 77; }
  builds+=(--build "-DCMAKE_CXX_COMPILER=clang++-19")
}

# Each case: the change, the status expected, the lines the output must hold.
case $case in
  passes)
    status=0
    lines=("check-layers: docs/design/layers.md's 8 arrows hold 22 includes of 18 production files (10 between folders), 1 includes of 1 test helpers, 12 links of 9 CMake targets (9 to the project's own) and 3 pure folders, as the compiler preprocessed 11 translation units and 1 headers of 1 build (0 known exceptions)")
    ;;
  upward)
    source_file core/core.hpp "app/app.hpp"
    status=1
    lines=("check-layers: core/core.hpp:1: #include \"app/app.hpp\" needs the arrow core ─> app, $missing")
    ;;
  test_files)
    source_file core/core_test.cpp "app/app.hpp"
    source_file core/testing.hpp "app/app.hpp"
    source_file tests/peer/peer.cpp "app/app.hpp"
    source_file fuzz/target.cpp "app/app.hpp"
    status=0 lines=('(0 known exceptions)')
    ;;
  subfolder)
    source_file app/main.cpp "lib/lib.hpp" "net/tls/tls.hpp"
    status=1 lines=('app/main.cpp:2: #include "net/tls/tls.hpp" needs the arrow app ─> net/tls')
    ;;
  exception)
    source_file core/core.hpp "util/util.hpp" "app/app.hpp"
    listed '# known' 'core/core.hpp "app/app.hpp"'
    ;;
  stale_exception)
    exceptions 'core/core.hpp "app/app.hpp"'
    status=1 lines=('check-layers: scripts/layer-exceptions:1: core/core.hpp "app/app.hpp": it no longer occurs; remove it')
    ;;
  allowed_exception)
    exceptions 'app/main.cpp "lib/lib.hpp"'
    status=1 lines=('scripts/layer-exceptions:1: app/main.cpp "lib/lib.hpp": the graph now allows it; remove it')
    ;;
  unused_arrow)
    sed -i 's/^    app\/driver ─> net$/    app\/driver ─> net\n    core ─> sdk\/*/' "$work/docs/design/layers.md"
    status=1 lines=('check-layers: docs/design/layers.md:9: no include takes the arrow core ─> sdk/*; remove it')
    ;;
  unknown_name)
    sed -i 's/^    app\/driver ─> net$/    app\/driver ─> net, nowhere, nowhere\/*/' "$work/docs/design/layers.md"
    status=1 lines=('check-layers: docs/design/layers.md:8: "nowhere" names no folder' 'check-layers: docs/design/layers.md:8: "nowhere/*" names no folder')
    ;;
  no_graph)
    sed -i '/check-layers: begin/d' "$work/docs/design/layers.md"
    status=1 lines=('docs/design/layers.md: no graph between')
    ;;
  # The ways past the check that it now refuses.
  angle)
    text_file core/way.cpp '#include <app/app.hpp>\n#include <version>\n'
    status=1
    lines=("check-layers: core/way.cpp:1: #include <app/app.hpp> needs the arrow core ─> app, $missing")
    ;;
  extensions)
    # Every C and C++ extension the build compiles, every one a file includes, and a file of no such
    # name.
    source_file core/table "app/app.hpp"
    source_file core/core.hpp "util/util.hpp" "core/table"
    status=1 lines=("check-layers: core/table:1: #include \"app/app.hpp\" needs the arrow core ─> app, $missing")
    included=()
    for extension in c cc cxx h hh hxx ipp inc inl tpp; do
      source_file "core/way.$extension" "app/app.hpp"
      case $extension in c | cc | cxx) ;; *) included+=("core/way.$extension") ;; esac
      lines+=("check-layers: core/way.$extension:1: #include \"app/app.hpp\" needs the arrow core ─> app, $missing")
    done
    source_file core/all.cpp "${included[@]}"
    text_file core/CMakeLists.txt 'add_velkor_library(core SOURCES core.cpp all.cpp way.c way.cc way.cxx DEPS util fmt::fmt)\n'
    ;;
  macro)
    text_file core/way.cpp '#define H "app/app.hpp"\n#include H\n'
    status=1
    lines=("check-layers: core/way.cpp:2: #include \"app/app.hpp\" needs the arrow core ─> app, $missing")
    ;;
  macro_exception)
    text_file core/way.cpp '#define H "app/app.hpp"\n#include H\n'
    listed 'core/way.cpp "app/app.hpp"'
    ;;
  helper)
    source_file core/foo_testing.hpp "app/app.hpp"
    source_file core/way.hpp "core/foo_testing.hpp"
    source_file core/way.cpp "core/way.hpp"
    source_file core/core_test.cpp "core/foo_testing.hpp"
    source_file lib/way.hpp "tests/support/support.hpp"
    source_file lib/way.cpp "lib/way.hpp"
    source_file core/foo_testing.cpp "app/app.hpp"
    status=1
    lines=("check-layers: core/way.hpp:1: #include \"core/foo_testing.hpp\" is test code, which production code may not include"
      "check-layers: core/foo_testing.hpp:1: #include \"app/app.hpp\" needs the arrow core ─> app for the tests of core that include this helper, $missing"
      "check-layers: lib/way.hpp:1: #include \"tests/support/support.hpp\" is test code, which production code may not include"
      "check-layers: core/foo_testing.cpp:1: #include \"app/app.hpp\" needs the arrow core ─> app, $missing")
    ;;
  helper_chain)
    # The tests of core and lib include the fixture through another helper.
    source_file testing/fixture.hpp "lib/lib.hpp"
    source_file testing/entry_testing.hpp "testing/fixture.hpp"
    source_file core/core_test.cpp "testing/entry_testing.hpp"
    source_file lib/lib_test.cpp "testing/entry_testing.hpp"
    status=1
    lines=("check-layers: testing/fixture.hpp:1: #include \"lib/lib.hpp\" needs the arrow core ─> lib for the tests of core that include this helper, $missing")
    ;;
  cmake)
    text_file core/CMakeLists.txt 'add_velkor_library(core DEPS util\n  app_driver TEST_DEPS app_base)\ntarget_link_libraries(core PUBLIC lib)\n'
    status=1
    lines=("check-layers: core/CMakeLists.txt:1: core links app_driver, which needs the arrow core ─> app/driver, $missing"
      "check-layers: core/CMakeLists.txt:3: core links lib, which needs the arrow core ─> lib, $missing")
    ;;
  cmake_evaluated)
    # Variables and generator expressions, as CMake evaluates them.
    text_file core/CMakeLists.txt 'set(LINKS app_driver)\nadd_velkor_library(core DEPS util ${LINKS} $<TARGET_NAME:app_base>)\ntarget_link_libraries(core PRIVATE support)\n'
    status=1
    lines=("check-layers: core/CMakeLists.txt:2: core links app_driver, which needs the arrow core ─> app/driver, $missing"
      "check-layers: core/CMakeLists.txt:2: core links app_base, which needs the arrow core ─> app/base, $missing"
      'check-layers: core/CMakeLists.txt:3: core links support, a test target, which production targets may not link')
    ;;
  cmake_exception)
    text_file core/CMakeLists.txt 'add_velkor_library(core DEPS util app_driver)\n'
    listed 'core/CMakeLists.txt core app_driver'
    ;;
  include_folder)
    # Another include folder would let "app.hpp" name app/app.hpp unseen.
    text_file core/CMakeLists.txt 'include_directories(SYSTEM ../app/base)\nadd_velkor_library(core DEPS util)\ntarget_include_directories(core PRIVATE ${PROJECT_SOURCE_DIR}/app)\n'
    status=1
    lines=('check-layers: core/CMakeLists.txt:3: core adds the include folder app; the tree'"'"'s headers are included from the root alone'
      'check-layers: core/CMakeLists.txt:1: core adds the include folder app/base; the tree'"'"'s headers are included from the root alone')
    ;;
  cmd_folder)
    # The executable's folder keeps no source of its own: `app` no longer names app/base.
    mkdir -p "$work/app/cmd"
    mv "$work/app/main.cpp" "$work/app/cmd/main.cpp"
    mv "$work/app/app.hpp" "$work/app/cmd/app.hpp"
    sed -i 's#"app/app.hpp"#"app/cmd/app.hpp"#' "$work/app/cmd/main.cpp" "$work/tests/support/support.hpp" "$work/lib/lib_test.cpp" "$work/core/core_test.cpp"
    text_file app/CMakeLists.txt 'add_executable(app cmd/main.cpp)\ntarget_link_libraries(app PRIVATE app_driver)\n'
    source_file app/base/base.cpp "app/base/base.hpp" "app/driver/driver.hpp"
    status=1
    lines=('check-layers: docs/design/layers.md:5: "app" names no folder'
      "check-layers: app/base/base.cpp:2: #include \"app/driver/driver.hpp\" needs the arrow app/base ─> app/driver, $missing")
    ;;
  relative)
    source_file core/way.cpp "../app/app.hpp" "./core.hpp"
    status=1
    lines=("check-layers: core/way.cpp:1: #include \"../app/app.hpp\" (app/app.hpp) needs the arrow core ─> app, $missing")
    ;;
  preprocessor)
    text_file core/way.cpp '# /* a comment */ include "app/app.hpp"\n#inc\\\nlude "app/base/base.hpp"\n%%:include "app/driver/driver.hpp"\n#include /* a comment\n  of two lines */ "net/net.hpp"\n#if 0\n#include "util/util.hpp"\n#else\n#include "lib/lib.hpp"\n#endif\n'
    status=1
    lines=("check-layers: core/way.cpp:1: #include \"app/app.hpp\" needs the arrow core ─> app, $missing"
      "check-layers: core/way.cpp:2: #include \"app/base/base.hpp\" needs the arrow core ─> app/base, $missing"
      "check-layers: core/way.cpp:4: #include \"app/driver/driver.hpp\" needs the arrow core ─> app/driver, $missing"
      "check-layers: core/way.cpp:5: #include \"net/net.hpp\" needs the arrow core ─> net, $missing"
      "check-layers: core/way.cpp:10: #include \"lib/lib.hpp\" needs the arrow core ─> lib, $missing")
    ;;
  other_folder_source)
    text_file net/proxy.cpp '#include <asio.hpp>\n'
    text_file sdk/base/CMakeLists.txt 'add_velkor_library(sdk_base)\ntarget_sources(sdk_base PRIVATE ${PROJECT_SOURCE_DIR}/net/proxy.cpp)\n'
    source_file sdk/base/base.cpp "sdk/base/base.hpp"
    status=1
    lines=('check-layers: sdk/base/CMakeLists.txt:2: sdk_base compiles net/proxy.cpp, a file of net; a target compiles the sources of its own folder (sdk/base)')
    ;;
  link_libraries)
    text_file sdk/base/CMakeLists.txt 'link_libraries(spdlog::spdlog)\nadd_velkor_library(sdk_base)\n'
    status=1
    lines=("check-layers: sdk/json/CMakeLists.txt:1: sdk_json links sdk_base, which reaches the I/O library spdlog::spdlog (sdk_base at sdk/base/CMakeLists.txt:1), which the pure folder sdk/json may not link"
      'check-layers: sdk/base/CMakeLists.txt:1: sdk_base links spdlog::spdlog, an I/O library, which the pure folder sdk/base may not link')
    ;;
  link_property)
    text_file sdk/base/CMakeLists.txt 'add_velkor_library(sdk_base)\nset_property(TARGET sdk_base APPEND PROPERTY INTERFACE_LINK_LIBRARIES asio)\n'
    status=1
    lines=('check-layers: sdk/base/CMakeLists.txt:2: sdk_base links asio, an I/O library, which the pure folder sdk/base may not link')
    ;;
  link_included)
    text_file sdk/base/CMakeLists.txt 'add_velkor_library(sdk_base)\ninclude(links.cmake)\n'
    text_file sdk/base/links.cmake '# The links.\ntarget_link_libraries(sdk_base PRIVATE app_driver)\n'
    status=1
    lines=("check-layers: sdk/base/links.cmake:2: sdk_base links app_driver, which needs the arrow sdk/base ─> app/driver, $missing"
      'check-layers: sdk/base/links.cmake:2: sdk_base links app_driver, which reaches the I/O library asio (net at net/CMakeLists.txt:1)')
    ;;
  forced_include)
    text_file core/CMakeLists.txt 'add_velkor_library(core DEPS util)\ntarget_compile_options(core PRIVATE "SHELL:-include ${PROJECT_SOURCE_DIR}/app/app.hpp")\n'
    status=1
    lines=("check-layers: core/core.cpp: -include app/app.hpp needs the arrow core ─> app, $missing")
    ;;
  include_option)
    text_file core/CMakeLists.txt 'add_velkor_library(core DEPS util)\ntarget_compile_options(core PRIVATE -I${PROJECT_SOURCE_DIR}/app)\n'
    source_file core/way.cpp "app.hpp"
    status=1
    lines=('check-layers: core/CMakeLists.txt:2: core adds the include folder app; the tree'"'"'s headers are included from the root alone'
      "check-layers: core/way.cpp:1: #include \"app.hpp\" (app/app.hpp) needs the arrow core ─> app, $missing")
    ;;
  dotted_system)
    text_file core/way.cpp '#include <sys/../sys/socket.h>\n'
    status=1
    lines=('check-layers: core/way.cpp:1: #include <sys/../sys/socket.h> (sys/socket.h) is an I/O header, which the pure folder core may not include')
    ;;
  skipped_io)
    # <netdb.h> brings <sys/socket.h> first: the compiler skips the second include, which counts.
    text_file core/way.cpp '#include <netdb.h>\n#include <sys/socket.h>\n'
    status=1
    lines=('check-layers: core/way.cpp:2: #include <sys/socket.h> is an I/O header, which the pure folder core may not include')
    ;;
  symlinks)
    ln -s ../app/app.hpp "$work/core/link.hpp"
    ln -s ../app "$work/core/appdir"
    source_file core/way.cpp "core/link.hpp" "core/appdir/app.hpp"
    status=1
    lines=("check-layers: core/way.cpp:1: #include \"core/link.hpp\" (app/app.hpp) needs the arrow core ─> app, $missing"
      "check-layers: core/way.cpp:2: #include \"core/appdir/app.hpp\" (app/app.hpp) needs the arrow core ─> app, $missing")
    ;;
  bom)
    text_file core/way.cpp '\357\273\277#include "app/app.hpp"\n'
    status=1
    lines=("check-layers: core/way.cpp:1: #include \"app/app.hpp\" needs the arrow core ─> app, $missing")
    ;;
  generated)
    # Headers the configuration writes into the build folder, one for core and one for app.
    text_file core/CMakeLists.txt 'add_velkor_library(core DEPS util)\nfile(WRITE ${CMAKE_CURRENT_BINARY_DIR}/gen.hpp "#include <asio.hpp>\\n")\nfile(WRITE ${CMAKE_BINARY_DIR}/app/gen.hpp "")\n'
    source_file core/way.cpp "build-layers/core/gen.hpp" "build-layers/app/gen.hpp"
    status=1
    lines=('check-layers: build-layers/core/gen.hpp:1: #include <asio.hpp> is an I/O header, which the pure folder core may not include'
      "check-layers: core/way.cpp:2: #include \"build-layers/app/gen.hpp\" needs the arrow core ─> app, $missing")
    ;;
  # The pure folders.
  pure_header)
    text_file core/way.cpp '#include <spdlog/spdlog.h>\n#include <asio.hpp>\n'
    text_file sdk/base/way.cpp '#include "asio/io_context.hpp"\n'
    status=1
    lines=('check-layers: core/way.cpp:1: #include <spdlog/spdlog.h> is an I/O header, which the pure folder core may not include'
      'check-layers: core/way.cpp:2: #include <asio.hpp> is an I/O header, which the pure folder core may not include'
      'check-layers: sdk/base/way.cpp:1: #include "asio/io_context.hpp" is an I/O header, which the pure folder sdk/base may not include')
    ;;
  pure_exception)
    text_file core/way.cpp '#include <spdlog/spdlog.h>\n'
    listed 'core/way.cpp <spdlog/spdlog.h>'
    ;;
  pure_header_through)
    source_file util/util.hpp "util/detail.hpp"
    text_file util/detail.hpp '#include <asio/io_context.hpp>\n'
    status=1
    lines=('check-layers: core/core.hpp:1: #include "util/util.hpp" reaches the I/O header <asio/io_context.hpp> (util/detail.hpp:1), which the pure folder core may not include')
    ;;
  pure_link)
    text_file sdk/base/CMakeLists.txt 'add_velkor_library(sdk_base DEPS spdlog::spdlog)\n'
    status=1
    lines=('check-layers: sdk/base/CMakeLists.txt:1: sdk_base links spdlog::spdlog, an I/O library, which the pure folder sdk/base may not link')
    ;;
  pure_link_through)
    text_file util/CMakeLists.txt 'add_velkor_library(util)\ntarget_link_libraries(util PUBLIC asio)\n'
    status=1
    lines=('check-layers: core/CMakeLists.txt:2: core links util, which reaches the I/O library asio (util at util/CMakeLists.txt:2), which the pure folder core may not link')
    ;;
  pure_link_source)
    # A target of a pure folder links one whose sources reach an I/O header, directly or through
    # another pure folder's target.
    text_file util/io.cpp '#include "util/util.hpp"\n#include <sys/socket.h>\n'
    text_file sdk/base/CMakeLists.txt 'add_velkor_library(sdk_base)\ntarget_link_libraries(sdk_base PUBLIC util)\n'
    status=1
    lines=('check-layers: core/CMakeLists.txt:2: core links util, which reaches the I/O header <sys/socket.h> (util at util/io.cpp:2), which the pure folder core may not include'
      'check-layers: sdk/base/CMakeLists.txt:2: sdk_base links util, which reaches the I/O header <sys/socket.h> (util at util/io.cpp:2), which the pure folder sdk/base may not include'
      'check-layers: sdk/json/CMakeLists.txt:1: sdk_json links sdk_base, which reaches the I/O header <sys/socket.h> (util at util/io.cpp:2), which the pure folder sdk/json may not include')
    ;;
  pure_link_names)
    # libcurl by its plain name, -l, its full path and its imported target.
    text_file sdk/base/CMakeLists.txt 'add_velkor_library(sdk_base)\ntarget_link_libraries(sdk_base PRIVATE curl)\n'
    text_file sdk/json/CMakeLists.txt 'add_velkor_library(sdk_json DEPS sdk_base)\ntarget_link_libraries(sdk_json PRIVATE -lcurl)\n'
    text_file core/CMakeLists.txt 'add_velkor_library(core DEPS util)\ntarget_link_libraries(core PRIVATE ${CURL_LIBRARY} CURL::libcurl)\n'
    status=1
    lines=('check-layers: sdk/base/CMakeLists.txt:2: sdk_base links curl, an I/O library (CURL::libcurl), which the pure folder sdk/base may not link'
      'check-layers: sdk/json/CMakeLists.txt:2: sdk_json links -lcurl, an I/O library (CURL::libcurl), which the pure folder sdk/json may not link'
      'check-layers: sdk/json/CMakeLists.txt:1: sdk_json links sdk_base, which reaches the I/O library curl (CURL::libcurl) (sdk_base at sdk/base/CMakeLists.txt:2), which the pure folder sdk/json may not link'
      ', an I/O library (CURL::libcurl), which the pure folder core may not link'
      'check-layers: core/CMakeLists.txt:2: core links CURL::libcurl, an I/O library, which the pure folder core may not link')
    ;;
  # What one of the builds alone compiles or links.
  clang_include)
    with_clang
    text_file core/way.cpp '#include "util/util.hpp"\n#if defined(__clang__)\n#include "app/app.hpp"\n#endif\n'
    status=1
    lines=("check-layers: core/way.cpp:3: #include \"app/app.hpp\" needs the arrow core ─> app, $missing")
    ;;
  clang_forced_include)
    # clang's output, read whole: the forced include is the one finding of either build.
    with_clang
    text_file core/CMakeLists.txt 'add_velkor_library(core DEPS util)\ntarget_compile_options(core PRIVATE "SHELL:-include ${PROJECT_SOURCE_DIR}/app/app.hpp")\n'
    listed 'core/core.cpp "app/app.hpp"'
    lines=('as the compiler preprocessed 22 translation units and 2 headers of 2 builds (1 known exceptions)')
    ;;
  conditional_link)
    # A link of clang's build and one of the Debug configuration, in a build of neither.
    text_file core/CMakeLists.txt 'add_velkor_library(core DEPS util)\ntarget_link_libraries(core PRIVATE $<$<CXX_COMPILER_ID:Clang>:app_driver>\n  $<$<CONFIG:Debug>:lib>)\n'
    status=1
    lines=("check-layers: core/CMakeLists.txt:2: core links app_driver, which needs the arrow core ─> app/driver, $missing"
      "check-layers: core/CMakeLists.txt:2: core links lib, which needs the arrow core ─> lib, $missing")
    ;;
  *)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac

got=0
bash "$root/scripts/check-layers" --root "$work" "${builds[@]}" >"$work/out" 2>&1 || got=$?
failed=0
[ "$got" -eq "$status" ] || failed=1
for line in "${lines[@]}"; do grep -qF -- "$line" "$work/out" || { echo "missing line: $line"; failed=1; }; done
if [ "$failed" -ne 0 ]; then
  echo "FAILED: $case: expected status $status and the lines above (if any)"
  echo "got status $got:"
  cat "$work/out"
  exit 1
fi
