# Helpers to declare tests, fuzz targets and benchmarks.
find_package(GTest REQUIRED)
include(GoogleTest)

# km_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [GUI])
# A test program; its cases are listed for ctest when the suite runs. GUI
# programs initialise the toolkit with a display (ctest runs under Xvfb).
function(km_add_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
  if(KM_FUZZ)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  km_target_defaults(${T_NAME})
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE km_testing_gui_main)
  else()
    target_link_libraries(${T_NAME} PRIVATE km_testing_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} km_testing GTest::gtest GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE KM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()

# km_add_fuzzer(NAME <name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer target, built only with KM_FUZZ; its seed corpus lives in
# tests/fuzz/corpus/<name>/.
function(km_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT KM_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  km_target_defaults(${F_NAME})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
