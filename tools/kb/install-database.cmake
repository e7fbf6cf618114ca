# Puts the freshly built knowledge base in place of the program's database
# file (TARGET), unless that file may hold the user's work. A file that holds
# none of the program's tables, such as the one the program makes when it
# starts without a database (only its search table), is replaced; any other
# file is kept, so that a rebuild never replaces a file that holds plans.
if(EXISTS "${TARGET}")
  find_program(SQLITE3_SHELL sqlite3)
  if(NOT SQLITE3_SHELL)
    message(STATUS "Kept ${TARGET}: without the sqlite3 shell its tables cannot be looked at")
    return()
  endif()
  execute_process(
    COMMAND "${SQLITE3_SHELL}" -readonly "${TARGET}"
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name <> 'search_database' AND name NOT LIKE 'search!_database!_%' ESCAPE '!';"
    RESULT_VARIABLE failed
    OUTPUT_VARIABLE tables
    ERROR_VARIABLE error
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(WARNING "Kept ${TARGET}: it cannot be read as a database (${error})")
    return()
  endif()
  if(NOT tables STREQUAL "0")
    return()
  endif()
  file(COPY_FILE "${SOURCE}" "${TARGET}")
  message(STATUS "Replaced ${TARGET}, which held none of the program's tables")
  return()
endif()
file(COPY_FILE "${SOURCE}" "${TARGET}")
message(STATUS "Created ${TARGET}")
