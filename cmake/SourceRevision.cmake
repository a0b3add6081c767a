# The build's source revision, read from git at configure time; 40 zeros when
# the tree is not a git checkout.
set(TARVEK_COMMIT_HASH "0000000000000000000000000000000000000000")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE rev OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0 AND rev MATCHES "^[0-9a-f]+$")
    string(LENGTH "${rev}" len)
    if(len EQUAL 40)
      set(TARVEK_COMMIT_HASH "${rev}")
    endif()
  endif()
endif()
