# One OBJECT library per subsystem folder of src/, named tarvek_<name>.
# Sources are every *.cpp of the folder except *_test.cpp; the tests of the
# folder (*_test.cpp) form one GoogleTest binary <name>_tests that links the
# subsystem and everything below it, so a subsystem is built and tested
# without the layers above it.
#
#   tarvek_subsystem(<name> [DEPS <subsystem>...] [LIBS <library>...]
#                    [SOURCES <extra generated sources>...])
set_property(GLOBAL PROPERTY TARVEK_SUBSYSTEMS "")

# Test files are compiled with -Og (little optimisation, quick to build); the code
# under test keeps the configuration's flags (an inline function that a test
# file instantiates may run as compiled there).
set(TARVEK_TEST_COMPILE_OPTIONS -Og)

# Precompiled headers. GCC uses a precompiled header only in a unit compiled
# with the same code-generation flags (-fPIC for the libraries, -fPIE for the
# test programs) and with every macro defined that was defined when the header
# was precompiled. Each subsystem links its own Boost components, whose
# definitions (BOOST_<LIB>_DYN_LINK, ...) differ; every library, test program
# and precompiled header therefore gets the definitions of all components the
# project uses, so that one header serves them all. -Winvalid-pch (added by
# CMake) reports a unit that could not use it.
add_library(tarvek_boost_definitions INTERFACE)
target_link_libraries(tarvek_boost_definitions INTERFACE
  Boost::json Boost::log Boost::log_setup Boost::filesystem Boost::serialization
  Boost::locale Boost::regex Boost::thread Boost::system Boost::date_time)
set(TARVEK_BOOST_DEFINITIONS
  $<TARGET_PROPERTY:tarvek_boost_definitions,INTERFACE_COMPILE_DEFINITIONS>)

# The heavy standard and Boost headers that most library units include are
# precompiled once, in this otherwise empty object library, and every
# tarvek_<name> library uses that header.
add_library(tarvek_lib_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/lib_pch.cpp)
target_link_libraries(tarvek_lib_pch PRIVATE Boost::boost)
target_compile_definitions(tarvek_lib_pch PRIVATE ${TARVEK_BOOST_DEFINITIONS})
target_precompile_headers(tarvek_lib_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/heavy_headers.hpp)

# The test framework's header and the same heavy headers are the bulk of every
# test file. They are precompiled once, in this otherwise empty test program,
# whose compile flags are those of every <name>_tests, and every test program
# uses it.
add_executable(tarvek_test_pch ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
target_link_libraries(tarvek_test_pch PRIVATE GTest::gtest GTest::gtest_main Boost::boost)
target_compile_options(tarvek_test_pch PRIVATE ${TARVEK_TEST_COMPILE_OPTIONS})
target_compile_definitions(tarvek_test_pch PRIVATE ${TARVEK_BOOST_DEFINITIONS})
target_precompile_headers(tarvek_test_pch PRIVATE <gtest/gtest.h> ${CMAKE_CURRENT_LIST_DIR}/heavy_headers.hpp)

function(tarvek_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()

  set(target tarvek_${name})
  add_library(${target} OBJECT ${sources} ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  target_compile_definitions(${target} PRIVATE ${TARVEK_BOOST_DEFINITIONS})
  target_precompile_headers(${target} REUSE_FROM tarvek_lib_pch)

  # Closure: this subsystem and every subsystem below it, lowest last.
  set(closure ${target})
  foreach(dep IN LISTS ARG_DEPS)
    get_property(dep_closure GLOBAL PROPERTY TARVEK_CLOSURE_${dep})
    if(NOT dep_closure)
      message(FATAL_ERROR "subsystem ${name}: dependency ${dep} is not defined yet")
    endif()
    target_link_libraries(${target} PUBLIC tarvek_${dep})
    list(APPEND closure ${dep_closure})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set_property(GLOBAL PROPERTY TARVEK_CLOSURE_${name} ${closure})
  set_property(GLOBAL APPEND PROPERTY TARVEK_SUBSYSTEMS ${target})

  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${closure} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE
      TARVEK_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
      TARVEK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ${TARVEK_BOOST_DEFINITIONS})
    target_compile_options(${name}_tests PRIVATE ${TARVEK_TEST_COMPILE_OPTIONS})
    target_precompile_headers(${name}_tests REUSE_FROM tarvek_test_pch)
    add_test(NAME ${name}_tests COMMAND ${name}_tests --gtest_brief=1)
    set_tests_properties(${name}_tests PROPERTIES LABELS "cpp")
  endif()
endfunction()

