# Small helpers so that every folder declares its target the same way.
include_guard(GLOBAL)

function(ped_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(PED_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# ped_add_library(NAME [STATIC|SHARED|INTERFACE] [PUBLIC_SYMBOLS] SOURCES ... DEPS ... PRIVATE_DEPS ...)
# PUBLIC_SYMBOLS: every symbol is visible. The platform, the transport and the framework are
# shared libraries used by the shell and the module alike, so that both see one Application,
# one session and one database connection.
function(ped_add_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED;INTERFACE;PUBLIC_SYMBOLS" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  set(kind STATIC)
  if(ARG_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  ped_target_defaults(${name})
  if(ARG_PUBLIC_SYMBOLS)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
  endif()
endfunction()

# ped_add_executable(NAME SOURCES ... DEPS ...)
function(ped_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  ped_target_defaults(${name})
endfunction()

# ped_add_test(NAME SOURCES ... DEPS ... [LABELS ...] [TIMEOUT s])
# One GoogleTest executable, registered with ctest test by test.
function(ped_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    PED_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PED_BINARY_DIR="${PROJECT_BINARY_DIR}")
  ped_target_defaults(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

# ped_add_benchmark(NAME SOURCES ... DEPS ...)
function(ped_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    PED_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PED_BINARY_DIR="${PROJECT_BINARY_DIR}")
  ped_target_defaults(${name})
endfunction()
