# Helpers that declare the project's libraries, tests and fuzz targets the same way everywhere.
include_guard(GLOBAL)

# Warnings are errors on project code only; third-party headers come in as SYSTEM.
# GCC 12 at -O3 reports -Wrestrict inside std::string's own copies (GCC bug 105329) on code
# that is fine, which broke the Release build: that one check is off for GCC.
# The fuzz configuration is built with clang, which warns about other things than the GCC
# that builds and tests everything else; there warnings stay warnings, so that a warning
# only clang gives never stops the fuzz targets from building.
function(dazo_warnings target)
  if(DAZO_FUZZ)
    set(werror "")
  else()
    set(werror -Werror)
  endif()
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra ${werror}>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra ${werror}>
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-restrict>)
endfunction()

# Engine libraries and test programs are unity builds: their sources are compiled in units of
# DAZO_UNITY_BATCH_SIZE files (0: the whole library or program in one unit), each of which
# parses the shared headers and instantiates the shared templates once; a clean build takes
# half the compiler time it takes file by file. File-local names (anonymous namespaces, static
# functions) must therefore be unique within a library or a test program; a file that cannot
# share a unit is marked SKIP_UNITY_BUILD_INCLUSION where it is listed, with the reason, and
# a file with compile options of its own is built alone anyway. While editing one file,
# -DDAZO_UNITY_BATCH_SIZE=1 rebuilds just that file (but no longer shows a name clash).
set(DAZO_UNITY_BATCH_SIZE 0 CACHE STRING
  "Source files per compiled unit of an engine library or a test program (0: all of them)")

function(dazo_unity_build target)
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_BATCH_SIZE ${DAZO_UNITY_BATCH_SIZE})
endfunction()

# dazo_engine_library(<name> SOURCES ... [LINK ...] [PRIVATE_LINK ...])
# One static library per engine folder; headers are included as "<folder>/<file>.h".
function(dazo_engine_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;PRIVATE_LINK" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/engine)
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  dazo_warnings(${name})
  dazo_unity_build(${name})
  set_property(GLOBAL APPEND PROPERTY DAZO_ENGINE_LIBRARIES ${name})
endfunction()

# dazo_add_test(<name> SOURCES ... [LIBS ...] [THREADED] [ENVIRONMENT ...] [COST <seconds>])
# A GoogleTest executable whose tests ctest lists one by one. THREADED tests are the
# only ones built in the ThreadSanitizer configuration. COST gives each of the program's tests
# that ctest cost, so that a build without timings of an earlier run (a clean clone) starts
# a program holding a test of several minutes first instead of last.
function(dazo_add_test name)
  cmake_parse_arguments(ARG "THREADED;NO_GTEST_MAIN" "COST" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(DAZO_SANITIZE STREQUAL "thread" AND NOT ARG_THREADED)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # The test programs' own code compiles without optimisation: it is most of the build's time,
  # and the work it checks runs in the engine libraries, which keep the build's level.
  target_compile_options(${name} PRIVATE -O0)
  # A unity build (see above): the test files share GoogleTest and most engine headers.
  dazo_unity_build(${name})
  target_compile_definitions(${name} PRIVATE
    DAZO_CORPUS_DIR="${DAZO_CORPUS_DIR}"
    DAZO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    DAZO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  dazo_warnings(${name})
  # (An empty ENVIRONMENT would leave its name without a value and take the next one's.)
  set(properties)
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_COST)
    list(APPEND properties COST ${ARG_COST})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${properties})
  if(ARG_THREADED)
    add_dependencies(dazo_threaded_tests ${name})
  endif()
  add_dependencies(dazo_tests ${name})
endfunction()

# dazo_add_fuzzer(<name> SOURCES ... [LIBS ...])
# With DAZO_FUZZ: a libFuzzer binary <name>_fuzzer. In the test build: <name>_replay,
# which runs every file of fuzz/corpus/<name>/ through the same entry point as a test.
function(dazo_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(DAZO_FUZZ)
    add_executable(${name}_fuzzer ${ARG_SOURCES})
    target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS})
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    dazo_warnings(${name}_fuzzer)
  elseif(DAZO_BUILD_TESTS AND NOT DAZO_SANITIZE STREQUAL "thread")
    # The replay driver is compiled once for all of them.
    if(NOT TARGET dazo_fuzz_replay_main)
      add_library(dazo_fuzz_replay_main OBJECT ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
      dazo_warnings(dazo_fuzz_replay_main)
    endif()
    add_executable(${name}_replay ${ARG_SOURCES})
    target_link_libraries(${name}_replay PRIVATE dazo_fuzz_replay_main ${ARG_LIBS})
    dazo_warnings(${name}_replay)
    add_test(NAME fuzz_replay.${name}
      COMMAND ${name}_replay ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    add_dependencies(dazo_tests ${name}_replay)
  endif()
endfunction()
