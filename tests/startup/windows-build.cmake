# Checks that sources of the settings store build for Windows as far as this
# host can tell: that a Windows build of them includes no header and calls no
# function that only POSIX systems have. Each #include of a source becomes a
# line that names it, and the source is preprocessed with the compiler's
# Windows macros set (Q_OS_WIN then follows), so that only what a Windows
# build would include and compile is left.
#
#   cmake -DCOMPILER=<c++> -DQT_INCLUDES=<dir>|<dir>... -DWORK=<folder>
#         -DSOURCES=<file>|<file>... -P windows-build.cmake

string(REPLACE "|" ";" QT_INCLUDES "${QT_INCLUDES}")
string(REPLACE "|" ";" SOURCES "${SOURCES}")
set(includeFlags)
foreach(dir IN LISTS QT_INCLUDES)
  list(APPEND includeFlags "-I${dir}")
endforeach()

# Headers that Windows compilers do not have, and POSIX functions.
set(posixHeaders
  "unistd\\.h" "sys/file\\.h" "sys/resource\\.h" "sys/wait\\.h" "sys/mman\\.h" "sys/socket\\.h" "sys/ioctl\\.h"
  "sys/prctl\\.h" "sys/syscall\\.h" "sys/time\\.h" "sys/select\\.h" "sys/statvfs\\.h" "sys/un\\.h" "sys/uio\\.h"
  "linux/.*" "pthread\\.h" "dirent\\.h" "poll\\.h" "termios\\.h" "dlfcn\\.h" "pwd\\.h" "grp\\.h" "libgen\\.h"
  "strings\\.h" "spawn\\.h" "syslog\\.h" "fnmatch\\.h" "glob\\.h")
set(posixCalls
  open close read write flock fcntl kill unlink lstat mkfifo fsync fdatasync usleep getuid geteuid getpid
  setrlimit getrlimit prctl syscall fork pipe dup dup2)
list(JOIN posixHeaders "|" headerPattern)
list(JOIN posixCalls "|" callPattern)

file(MAKE_DIRECTORY "${WORK}")
set(failures)
foreach(source IN LISTS SOURCES)
  get_filename_component(name "${source}" NAME)
  file(READ "${source}" text)
  string(REGEX REPLACE "(^|\n)[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"\n]*)[>\"]" "\\1korvane_includes \"\\2\"" text
         "${text}")
  file(WRITE "${WORK}/${name}.cpp" "#include <QtCore/qglobal.h>
#ifndef Q_OS_WIN
#error \"the compiler's Windows macros did not make a Windows build\"
#endif
korvane_source_begins
${text}")
  execute_process(
    COMMAND "${COMPILER}" -E -P -x c++ -std=c++20 -D_WIN32 -D_WIN64 ${includeFlags} "${WORK}/${name}.cpp"
    OUTPUT_VARIABLE windows ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${source} cannot be preprocessed as for Windows:\n${errors}")
  endif()
  # What Qt's header declares is no part of the source.
  string(FIND "${windows}" "korvane_source_begins" begins)
  string(SUBSTRING "${windows}" ${begins} -1 windows)
  string(REGEX MATCHALL "korvane_includes \"(${headerPattern})\"" headers "${windows}")
  foreach(header IN LISTS headers)
    string(REGEX REPLACE "korvane_includes \"(.*)\"" "\\1" header "${header}")
    list(APPEND failures "${source}: a Windows build includes <${header}>")
  endforeach()
  string(REGEX MATCHALL "(^|[^A-Za-z0-9_.>:])(::)?(${callPattern})[ \t]*\\(" calls "${windows}")
  foreach(call IN LISTS calls)
    string(REGEX REPLACE ".*[^A-Za-z0-9_]([A-Za-z0-9_]+)[ \t]*\\(" "\\1" call "${call}")
    list(APPEND failures "${source}: a Windows build calls ${call}()")
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
