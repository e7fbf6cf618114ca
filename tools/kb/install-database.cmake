# Copies the freshly built knowledge base to the program's database file,
# but only when that file does not exist yet.
if(NOT EXISTS "${TARGET}")
  file(COPY_FILE "${SOURCE}" "${TARGET}")
  message(STATUS "Created ${TARGET}")
endif()
