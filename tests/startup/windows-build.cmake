# Compiles every source of the program and of the knowledge-base builder as
# a Windows build would, syntax only, and fails on any error, naming each
# source with its compiler's messages.
#
#   cmake -DINPUT=<windows-build-input.cmake> -DWORK=<folder> -DJOBS=<n> -P windows-build.cmake
#
# INPUT, written by the build, sets COMPILER (the Windows cross-compiler), UIC,
# SOURCE_DIR, SOURCES, FORMS (the .ui files), HEADERS (the libraries' headers
# and header folders), QT_INCLUDES and DEFINITIONS.
#
# The form headers (ui_*.h) are made from the .ui files by uic; moc's output
# is not needed, since nothing is linked. The cross-compiler defines _WIN32,
# from which Qt's headers take Q_OS_WIN; nothing else is defined for Windows.
# JOBS processes of this script, started with -DWORKER=ON, compile the
# sources side by side, each taking the next source not yet taken.

cmake_minimum_required(VERSION 3.25)
include("${INPUT}")

set(flags -fsyntax-only -std=c++20 -Wall -Wextra "-I${SOURCE_DIR}" "-I${WORK}/forms")
# The libraries' headers are searched as system headers: what their own
# lines give a Windows compiler to note is not this project's.
list(REMOVE_DUPLICATES QT_INCLUDES)
foreach(dir IN LISTS QT_INCLUDES)
  list(APPEND flags -isystem "${dir}")
endforeach()
list(APPEND flags -isystem "${WORK}/include")
list(REMOVE_DUPLICATES DEFINITIONS)
list(REMOVE_ITEM DEFINITIONS "")
foreach(definition IN LISTS DEFINITIONS)
  list(APPEND flags "-D${definition}")
endforeach()

# A first source that fails unless the compiler makes a Windows build.
set(probe "${WORK}/windows-probe.cpp")
set(sources "${probe}" ${SOURCES})
list(LENGTH sources count)

if(WORKER)
  while(TRUE)
    file(LOCK "${WORK}/next.lock")
    file(READ "${WORK}/next" index)
    math(EXPR following "${index} + 1")
    file(WRITE "${WORK}/next" "${following}")
    file(LOCK "${WORK}/next.lock" RELEASE)
    if(index GREATER_EQUAL count)
      return()
    endif()
    list(GET sources ${index} source)
    execute_process(COMMAND "${COMPILER}" ${flags} "${source}"
      OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      file(WRITE "${WORK}/failed/${index}.txt" "${source}:\n${output}${errors}")
    endif()
    file(WRITE "${WORK}/compiled/${index}" "")
  endwhile()
endif()

if(NOT COMPILER)
  message(FATAL_ERROR "The Windows cross-compiler x86_64-w64-mingw32-g++-posix is not installed: "
                      "scripts/setup-deps installs it (g++-mingw-w64-x86-64-posix); then configure again.")
endif()
string(TIMESTAMP started "%s")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/include" "${WORK}/forms" "${WORK}/failed" "${WORK}/compiled")
foreach(header IN LISTS HEADERS)
  if(NOT EXISTS "${header}")
    message(FATAL_ERROR "A library header is missing: ${header}")
  endif()
  file(COPY "${header}" DESTINATION "${WORK}/include")
endforeach()
foreach(form IN LISTS FORMS)
  get_filename_component(name "${form}" NAME_WE)
  execute_process(COMMAND "${UIC}" -o "${WORK}/forms/ui_${name}.h" "${form}"
    ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "uic cannot read ${form}:\n${errors}")
  endif()
endforeach()
file(WRITE "${probe}" "#include <QtCore/qglobal.h>
#ifndef Q_OS_WIN
#error \"the compiler does not make a Windows build: ${COMPILER}\"
#endif
")

# The workers run side by side, as the commands of one pipeline (none of
# them writes to its output).
file(WRITE "${WORK}/next" "0")
set(commands)
foreach(job RANGE 1 ${JOBS})
  list(APPEND commands COMMAND "${CMAKE_COMMAND}" "-DINPUT=${INPUT}" "-DWORK=${WORK}" -DWORKER=ON
       -P "${CMAKE_CURRENT_LIST_FILE}")
endforeach()
execute_process(${commands} RESULTS_VARIABLE results ERROR_VARIABLE errors)
foreach(result IN LISTS results)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "A compiling process ended with ${result}:\n${errors}")
  endif()
endforeach()

file(GLOB failures "${WORK}/failed/*.txt")
if(failures)
  set(report)
  foreach(failure IN LISTS failures)
    file(READ "${failure}" text)
    string(APPEND report "${text}\n")
  endforeach()
  # The compiler's messages as it wrote them, then the verdict.
  message("${report}")
  list(LENGTH failures failed)
  message(FATAL_ERROR "${failed} of ${count} sources do not compile for Windows (messages above).")
endif()
file(GLOB compiled "${WORK}/compiled/*")
list(LENGTH compiled compiledCount)
if(NOT compiledCount EQUAL count)
  message(FATAL_ERROR "Only ${compiledCount} of ${count} sources were compiled for Windows.")
endif()
string(TIMESTAMP ended "%s")
math(EXPR seconds "${ended} - ${started}")
message(STATUS "${count} sources compile for Windows (${seconds} s, ${JOBS} processes).")
