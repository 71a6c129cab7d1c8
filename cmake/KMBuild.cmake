# The project's build helpers. Every source folder declares, in its own
# CMakeLists.txt and only through these functions:
#   km_library    its library: sources, headers, and the libraries it may use
#   km_add_test   its test programs (sources under tests/<folder>/)
#   km_add_fuzzer its fuzz targets (sources under tests/fuzz/, seeds under
#                 tests/fuzz/corpus/<name>/)
#   km_add_bench  its benchmarks (sources under bench/<folder>/)
#
# A library's headers are linked into a folder of its own under
# <build>/include/<library>/ with their paths from the source root, and that
# folder is the library's only include directory; a target therefore sees the
# headers of the libraries it links and no others. The ctest case
# "build_include_rules" checks every quoted include of every library against
# the same rule (it also catches a top-level file including a top-level
# header of a library it may not use, which the compiler finds next to it).

# Compiler settings shared by every target of the project.
set(KM_WARNINGS -Wall -Wextra)
if(KM_WERROR)
  list(APPEND KM_WARNINGS -Werror)
endif()
# No fused multiply-add, no fast-math: results must match bit for bit.
add_compile_options(-ffp-contract=off)

if(KM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KM_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

set(KM_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)
set(KM_INCLUDE_MANIFEST ${CMAKE_BINARY_DIR}/km_include_rules.txt)
file(WRITE ${KM_INCLUDE_MANIFEST} "")

# km_target_defaults(target): the warnings of our own code.
function(km_target_defaults target)
  target_compile_options(${target} PRIVATE ${KM_WARNINGS})
endfunction()

# The folder of the current CMakeLists.txt relative to the source root
# ("" at the top level, "image", "ui/MORAY", ...).
function(_km_folder out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

# Resolves each relative path against base; absolute paths stay. A missing
# file stops the configuration (a renamed file must fail the build).
function(_km_resolve out base)
  set(result)
  foreach(f ${ARGN})
    if(IS_ABSOLUTE "${f}")
      set(p "${f}")
    else()
      set(p "${base}/${f}")
    endif()
    if(NOT EXISTS "${p}")
      message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: no file ${p}")
    endif()
    list(APPEND result "${p}")
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# km_library(<name>
#   SOURCES <files...>        relative to this folder
#   [HEADERS <files...>]      relative to this folder; every header of the
#                             library, included by others as "<folder>/<file>"
#   [USES <targets...>]       what its headers and sources may use (public)
#   [PRIVATE_USES <targets...>] what only its sources use
#   [OPTIONS <flags...>])     private compile options
function(km_library name)
  cmake_parse_arguments(L "" "" "SOURCES;HEADERS;USES;PRIVATE_USES;OPTIONS" ${ARGN})
  _km_folder(folder)
  _km_resolve(sources ${CMAKE_CURRENT_SOURCE_DIR} ${L_SOURCES})
  _km_resolve(headers ${CMAKE_CURRENT_SOURCE_DIR} ${L_HEADERS})
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    set(scope PUBLIC)
    km_target_defaults(${name})
    if(L_OPTIONS)
      target_compile_options(${name} PRIVATE ${L_OPTIONS})
    endif()
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  # The library's own include folder: links to its headers.
  set(inc ${KM_INCLUDE_ROOT}/${name})
  file(REMOVE_RECURSE ${inc})
  set(rel_headers)
  foreach(h ${headers})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${h})
    get_filename_component(dir ${inc}/${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${h} ${inc}/${rel} SYMBOLIC)
    list(APPEND rel_headers ${rel})
  endforeach()
  file(MAKE_DIRECTORY ${inc})
  target_include_directories(${name} ${scope} ${inc})
  if(L_USES)
    target_link_libraries(${name} ${scope} ${L_USES})
  endif()
  if(L_PRIVATE_USES)
    target_link_libraries(${name} PRIVATE ${L_PRIVATE_USES})
  endif()
  # One line per library for the include check: name, folder, files,
  # headers, uses.
  set(files)
  foreach(f ${sources} ${headers})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
    list(APPEND files ${rel})
  endforeach()
  string(REPLACE ";" "," files_csv "${files}")
  string(REPLACE ";" "," headers_csv "${rel_headers}")
  string(REPLACE ";" "," uses_csv "${L_USES};${L_PRIVATE_USES}")
  file(APPEND ${KM_INCLUDE_MANIFEST} "${name}|${folder}|${files_csv}|${headers_csv}|${uses_csv}\n")
endfunction()

# Folder of this folder's tests (root tests) or benchmarks (root bench):
# <root>/<folder>; the harness folders themselves stand for their own.
function(_km_mirror out root)
  _km_folder(folder)
  if(folder MATCHES "^(tests|bench)(/|$)")
    set(${out} ${CMAKE_CURRENT_SOURCE_DIR} PARENT_SCOPE)
  elseif(folder STREQUAL "")
    set(${out} ${CMAKE_SOURCE_DIR}/${root} PARENT_SCOPE)
  else()
    set(${out} ${CMAKE_SOURCE_DIR}/${root}/${folder} PARENT_SCOPE)
  endif()
endfunction()

# km_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [GUI] [SERIAL]
#   [LABELS <labels...>])
# A test program; sources are relative to tests/<folder>. Its cases are
# listed for ctest when the suite runs. GUI programs initialise the toolkit
# with a display (ctest runs under Xvfb). SERIAL cases run while no other
# test runs: those that move the pointer or read the screen, which all GUI
# tests share. Labels mark its cases for ctest (-L / -LE): "long" for cases
# that take tens of seconds.
function(km_add_test)
  cmake_parse_arguments(T "GUI;SERIAL" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KM_FUZZ OR NOT KM_TESTS)
    return()
  endif()
  _km_mirror(base tests)
  _km_resolve(sources ${base} ${T_SOURCES})
  add_executable(${T_NAME} ${sources})
  km_target_defaults(${T_NAME})
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE km_testing_gui_main)
  else()
    target_link_libraries(${T_NAME} PRIVATE km_testing_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} km_testing GTest::gtest GTest::gmock)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE KM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(properties TIMEOUT 300)
  if(T_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

# km_add_fuzzer(NAME <name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer target; sources are relative to tests/fuzz, its seeds and the
# crash inputs kept as cases are in tests/fuzz/corpus/<name>/. With KM_FUZZ
# it is built for libFuzzer; otherwise it is built with a plain main that
# feeds it every file of its corpus, as the ctest case <name>_corpus.
function(km_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  _km_resolve(sources ${CMAKE_SOURCE_DIR}/tests/fuzz ${F_SOURCES})
  set(corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${F_NAME})
  if(KM_FUZZ)
    add_executable(${F_NAME} ${sources})
    km_target_defaults(${F_NAME})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  elseif(KM_TESTS)
    if(NOT IS_DIRECTORY ${corpus})
      message(FATAL_ERROR "fuzz target ${F_NAME} has no corpus folder ${corpus}")
    endif()
    set(exe ${F_NAME}_replay)
    add_executable(${exe} ${sources})
    km_target_defaults(${exe})
    target_link_libraries(${exe} PRIVATE ${F_LIBS} km_fuzz_replay_main)
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz)
    add_test(NAME ${F_NAME}_corpus COMMAND ${exe} ${corpus})
    set_tests_properties(${F_NAME}_corpus PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# km_add_bench(NAME <name> SOURCES <files...> LIBS <targets...>)
# A Google Benchmark program; sources are relative to bench/<folder>. It
# links the benchmark support library (ours against a baseline, one time
# base, the ratio against its target).
function(km_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT KM_BENCH OR KM_FUZZ OR KM_SANITIZE)
    return()
  endif()
  _km_mirror(base bench)
  _km_resolve(sources ${base} ${B_SOURCES})
  add_executable(${B_NAME} ${sources})
  km_target_defaults(${B_NAME})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} km_bench_support)
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# The include check over every library declared so far; called once at the
# end of the top-level CMakeLists.txt.
function(km_add_include_check)
  if(KM_FUZZ OR NOT KM_TESTS)
    return()
  endif()
  add_test(NAME build_include_rules
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
      -DMANIFEST=${KM_INCLUDE_MANIFEST} -P ${CMAKE_SOURCE_DIR}/cmake/KMCheckIncludes.cmake)
endfunction()
