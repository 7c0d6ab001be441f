# Included by the toolchain files: the row of packaging/platforms that ARRAY_TOOLS_PLATFORM names
# (its preset sets it; by hand, -DARRAY_TOOLS_PLATFORM=NAME), as platform_COLUMN variables
# (platform_musl_options for the musl-options column), each empty for the table's "-". The columns
# are read by their names, through packaging/platform-columns, as every other reader of the table.
if(NOT ARRAY_TOOLS_PLATFORM)
  message(FATAL_ERROR "this toolchain builds for a platform of packaging/platforms: give its name "
                      "as -DARRAY_TOOLS_PLATFORM=NAME, or configure with its preset")
endif()
# The projects of CMake's own checks (try_compile) read the toolchain again, and need the name too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ARRAY_TOOLS_PLATFORM)

set(platform_columns platform debian triplet processor run musl musl-from pie-rules musl-options)
execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../../packaging/platform-columns" ${platform_columns}
                OUTPUT_VARIABLE platform_rows OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE platform_status)
if(NOT platform_status EQUAL 0)
  message(FATAL_ERROR "packaging/platform-columns cannot read packaging/platforms")
endif()
string(REPLACE "\n" ";" platform_rows "${platform_rows}")
set(platform_row "")
foreach(row IN LISTS platform_rows)
  string(REPLACE " " ";" row "${row}")
  list(GET row 0 name)
  if(name STREQUAL ARRAY_TOOLS_PLATFORM)
    set(platform_row "${row}")
  endif()
endforeach()
if(NOT platform_row)
  message(FATAL_ERROR "ARRAY_TOOLS_PLATFORM is ${ARRAY_TOOLS_PLATFORM}, not a platform of "
                      "packaging/platforms")
endif()
foreach(column value IN ZIP_LISTS platform_columns platform_row)
  string(REPLACE "-" "_" column "platform_${column}")
  if(value STREQUAL "-")
    set(value "")
  endif()
  set(${column} "${value}")
endforeach()
