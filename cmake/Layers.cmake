# A static library per module, its sources collected from src/<dir>.
#   placetag_module(<target> DIR <dir> [DEPS ...] [FORBIDS layer ...])
# FORBIDS names the layers above this module's layer: the build fails when a
# file of the module includes a header of one of them.
function(placetag_module name)
  cmake_parse_arguments(L "" "DIR" "DEPS;FORBIDS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${L_DIR}/*.cpp ${PROJECT_SOURCE_DIR}/src/${L_DIR}/*.h)
  list(APPEND srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${PLACETAG_WARNINGS})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  if(L_FORBIDS)
    # Runs again only when a file of the module (or the check) changed: the
    # stamp is written once the check passes, so a failing check runs, and
    # says why, on every build until it is mended.
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layer-checks/${name}.passed)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DDIR=${L_DIR} "-DFORBIDS=${L_FORBIDS}"
              -DROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp}
              -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayer.cmake
      DEPENDS ${srcs} ${PROJECT_SOURCE_DIR}/cmake/CheckLayer.cmake
      COMMENT "Checking that src/${L_DIR} includes no layer above it" VERBATIM)
    add_custom_target(${name}_layer_check DEPENDS ${stamp})
    add_dependencies(${name} ${name}_layer_check)
  endif()
endfunction()

# A test executable, its sources collected from tests/<dir>.
#   placetag_tests(<target> <dir> DEPS ... [SHARDS n])
# Each executable runs as a few ctest entries, <target>-<i>, each running
# one shard of its tests in one process (GoogleTest's own sharding), so
# process start-up is paid per shard, not per test. The shard count grows
# with the number of test files unless SHARDS is given. Every shard writes
# its per-test results as JUnit XML to <build>/test-results/. With
# -DPLACETAG_TEST_PER_CASE=ON every test is its own ctest entry instead.
function(placetag_tests name dir)
  cmake_parse_arguments(T "" "SHARDS" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${PLACETAG_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_DEPS} testsupport GTest::gmock GTest::gtest)
  if(PLACETAG_TEST_PER_CASE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "PLACETAG_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    return()
  endif()
  if(NOT T_SHARDS)
    list(LENGTH srcs files)
    math(EXPR T_SHARDS "1 + ${files} / 8")
    if(T_SHARDS GREATER 4)
      set(T_SHARDS 4)
    endif()
  endif()
  math(EXPR last "${T_SHARDS} - 1")
  foreach(i RANGE ${last})
    math(EXPR n "${i} + 1")
    add_test(NAME ${name}-${n}
      COMMAND ${name} --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${name}-${n}.xml
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # TIMEOUT: a whole shard, under the sanitizers too; a single hung child
    # process is already cut short by testsupport::ChildProcess.
    set_tests_properties(${name}-${n} PROPERTIES TIMEOUT 900
      ENVIRONMENT "PLACETAG_SOURCE_DIR=${PROJECT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()
