# System packages installed by scripts/setup.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(CLI11 REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
if(VELKOR_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Standalone asio is header-only; coroutine support is on with C++20.
add_library(velkor_asio INTERFACE)
# asio picks std::aligned_alloc for its recycled frames only when libstdc++'s configuration is
# already included, so translation units that include asio first would pair aligned_alloc with
# operator delete across the inlined allocator; one allocator for all of them.
target_compile_definitions(velkor_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED
                                                 ASIO_DISABLE_STD_ALIGNED_ALLOC)
target_link_libraries(velkor_asio INTERFACE Threads::Threads)
# asio recognises C++20 coroutines with g++ only; clang (the fuzz build) supports them as well.
target_compile_definitions(velkor_asio INTERFACE $<$<CXX_COMPILER_ID:Clang>:ASIO_HAS_CO_AWAIT=1>)
# g++ 12 at -O2 misreads asio's coroutine frame allocator (operator new/delete of the awaitable
# frame) as a mismatched pair; the report is a compiler fault, not ours.
target_compile_options(velkor_asio INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)
