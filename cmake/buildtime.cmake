# Writes the build reference time of vorn's banner into OUTPUT (run at every build).
#
# The time is the committer date of the commit checked out in SOURCE_DIR: it follows
# each new commit, and every build of one commit gets the same value, so builds stay
# reproducible. Where SOURCE_DIR is no git work tree of its own (a source archive, or
# one unpacked inside another repository) or git is missing, FALLBACK_TIME is used:
# CMake's time of configuring, which is SOURCE_DATE_EPOCH when that is set. The time
# of configuring rather than a fixed date, since a fixed date would make every build
# from an archive warn about an outdated version a year after that date, however new
# the build is.
#
# Usage: cmake -DSOURCE_DIR=... -DOUTPUT=... -DTEMPLATE=... -DFALLBACK_TIME=... -P buildtime.cmake
set(VORN_BUILD_TIME "${FALLBACK_TIME}")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE rc
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
    if(top STREQUAL source)
      execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" log -1 --format=%ct
                      OUTPUT_VARIABLE commit_time RESULT_VARIABLE rc
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(rc EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
        set(VORN_BUILD_TIME "${commit_time}")
      endif()
    endif()
  endif()
endif()
if(NOT VORN_BUILD_TIME MATCHES "^[0-9]+$")
  message(FATAL_ERROR "buildtime.cmake: no build time (FALLBACK_TIME='${FALLBACK_TIME}')")
endif()
# configure_file leaves the file alone when its text stays the same: nothing is
# compiled again.
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
