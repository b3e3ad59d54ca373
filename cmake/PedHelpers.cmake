# Small helpers so that every folder declares its target the same way.
include_guard(GLOBAL)

function(ped_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(PED_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# ped_include_root(TARGET SCOPE [RECURSE])
# A target sees its own headers and those of what it links, no more. The headers of the folder
# being declared (with RECURSE, of its subfolders too) are reached through an include root of the
# target's own in the build folder, which holds links to them under their paths in the tree
# (<root>/<folder>/<File>.h), so that "folder/File.h" is spelled as everywhere else. SCOPE is how
# the root is passed on: PUBLIC for a library, INTERFACE for a header-only one. The headers are
# kept in the target's PED_HEADERS (paths from the top of the tree) for the layer check.
function(ped_include_root target scope)
  cmake_parse_arguments(ARG "RECURSE" "" "" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_RECURSE)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  else()
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  set(root ${PROJECT_BINARY_DIR}/include_roots/${target})
  # Made again at every configure: a header gone from the tree leaves no link behind.
  file(REMOVE_RECURSE ${root})
  set(paths)
  foreach(header IN LISTS headers)
    get_filename_component(dir ${root}/${folder}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
    list(APPEND paths ${folder}/${header})
  endforeach()
  target_include_directories(${target} ${scope} ${root})
  set_property(TARGET ${target} PROPERTY PED_HEADERS ${paths})
endfunction()

# ped_add_library(NAME [STATIC|SHARED|INTERFACE] [PUBLIC_SYMBOLS] [NO_HEADERS]
#                 SOURCES ... DEPS ... PRIVATE_DEPS ...)
# PUBLIC_SYMBOLS: every symbol is visible. The platform, the transport and the framework are
# shared libraries used by the shell and the module alike, so that both see one Application,
# one session and one database connection.
# NO_HEADERS: the folder's headers are another target's (the module's entry points are declared
# by a header-only target beside it).
function(ped_add_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED;INTERFACE;PUBLIC_SYMBOLS;NO_HEADERS" ""
                        "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_INTERFACE)
    add_library(${name} INTERFACE)
    ped_include_root(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  set(kind STATIC)
  if(ARG_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  if(NOT ARG_NO_HEADERS)
    ped_include_root(${name} PUBLIC)
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  ped_target_defaults(${name})
  if(ARG_PUBLIC_SYMBOLS)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
  endif()
endfunction()

# ped_add_executable(NAME SOURCES ... DEPS ...)
# A program's headers are those of the libraries it links.
function(ped_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  ped_target_defaults(${name})
endfunction()

# ped_add_test(NAME SOURCES ... DEPS ... [LABELS ...] [TIMEOUT s])
# One GoogleTest executable, registered with ctest test by test. It sees the helpers of every
# test folder (ped_test_headers) and the headers of what it links.
function(ped_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ped_test_headers GTest::gtest GTest::gmock
                                        GTest::gtest_main)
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
  # A benchmark folder may split its program into files of its own.
  ped_include_root(${name} PRIVATE)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    PED_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PED_BINARY_DIR="${PROJECT_BINARY_DIR}")
  ped_target_defaults(${name})
endfunction()

# ped_write_build_graph(FILE)
# Writes what the layer check reads of the build: every target of the tree with its kind and
# folder, its sources and headers, and the libraries it links as declared (generator
# expressions left as written). One line a fact, fields separated by tabs:
#   target NAME KIND FOLDER / source NAME PATH / header NAME PATH / link NAME ITEM
# Paths are from the top of the tree; files outside it (generated ones) are left out.
function(ped_write_build_graph file)
  set(lines)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(kind ${target} TYPE)
      if(kind STREQUAL "UTILITY")
        continue()
      endif()
      get_target_property(source_dir ${target} SOURCE_DIR)
      file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${source_dir})
      list(APPEND lines "target\t${target}\t${kind}\t${folder}")
      get_target_property(sources ${target} SOURCES)
      if(sources)
        foreach(source IN LISTS sources)
          if(NOT IS_ABSOLUTE ${source})
            set(source ${source_dir}/${source})
          endif()
          file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
          if(NOT path MATCHES "^\\.\\./")
            list(APPEND lines "source\t${target}\t${path}")
          endif()
        endforeach()
      endif()
      get_target_property(headers ${target} PED_HEADERS)
      if(headers)
        foreach(header IN LISTS headers)
          list(APPEND lines "header\t${target}\t${header}")
        endforeach()
      endif()
      set(links)
      if(NOT kind STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${target} LINK_LIBRARIES)
      endif()
      get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
      foreach(item IN LISTS links interface_links)
        if(item AND NOT item MATCHES "-NOTFOUND$")
          list(APPEND lines "link\t${target}\t${item}")
        endif()
      endforeach()
    endforeach()
  endwhile()
  list(JOIN lines "\n" text)
  file(WRITE ${file} "${text}\n")
endfunction()
