# velmora_add_test(NAME SOURCES ... [LIBS ...] [SERVER] [LABELS ...])
#
# One GoogleTest executable is one ctest test: under Wine that is one Wine
# start per executable, not one per test case. SERVER runs the executable
# through scripts/with-server, which starts the local update server first
# (see tools/update_server.py) and tells the test its address.
function(velmora_add_test name)
  cmake_parse_arguments(T "SERVER" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELMORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(cmd $<TARGET_FILE:${name}>)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(cmd ${CMAKE_CROSSCOMPILING_EMULATOR} ${cmd})
  endif()
  if(T_SERVER)
    set(cmd ${PROJECT_SOURCE_DIR}/scripts/with-server ${cmd})
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  set(env "VELMORA_BUILD_DIR=${PROJECT_BINARY_DIR}" "VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(VELMORA_UBSAN_OPTIONS)
    list(APPEND env "UBSAN_OPTIONS=${VELMORA_UBSAN_OPTIONS}")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
