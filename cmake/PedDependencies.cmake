# Every third-party package the project uses, found once for all folders.
include_guard(GLOBAL)

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# msgpack-cxx is header-only; its Debian config names Boost::boost although we
# build it without Boost.
find_package(Boost REQUIRED)
find_package(msgpack REQUIRED CONFIG PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/msgpackc-cxx)
add_library(ped_msgpack INTERFACE)
target_link_libraries(ped_msgpack INTERFACE msgpackc-cxx)
target_compile_definitions(ped_msgpack INTERFACE MSGPACK_NO_BOOST)

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# SOCI's PostgreSQL header includes libpq's, which Debian keeps in its own folder.
pkg_check_modules(PQ REQUIRED IMPORTED_TARGET libpq)
find_package(spdlog REQUIRED)
find_package(CLI11 REQUIRED)
# TLS on the wire: asio's SSL support over OpenSSL.
find_package(OpenSSL REQUIRED)

# Debian's SOCI ships no CMake config: import its libraries by hand.
find_path(SOCI_INCLUDE_DIR soci/soci.h REQUIRED)
foreach(part core sqlite3 postgresql)
  find_library(SOCI_${part}_LIBRARY soci_${part} REQUIRED)
  add_library(SOCI::${part} UNKNOWN IMPORTED)
  set_target_properties(SOCI::${part} PROPERTIES
    IMPORTED_LOCATION ${SOCI_${part}_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${SOCI_INCLUDE_DIR})
endforeach()
set_property(TARGET SOCI::sqlite3 APPEND PROPERTY INTERFACE_LINK_LIBRARIES SOCI::core PkgConfig::SQLITE3)
set_property(TARGET SOCI::postgresql APPEND PROPERTY INTERFACE_LINK_LIBRARIES SOCI::core PkgConfig::PQ)

if(PED_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(PED_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(PED_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # Only the formula benchmark's comparison: a formula parser the price engine is measured against.
  pkg_check_modules(MUPARSER REQUIRED IMPORTED_TARGET muparser)
endif()
if(PED_BUILD_GUI)
  # Charts: only the renderer's line chart (platform/qt) links it.
  find_package(Qt6 REQUIRED COMPONENTS Widgets Charts Test)
endif()
