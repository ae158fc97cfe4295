# Every option PROGRAM's --help names is documented in its manual page PAGE.
# cmake -DPROGRAM=<executable> -DPAGE=<roff page> -P ManPageOptions.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
set(help "${out}${err}")
# Options: "-x" or "--name" after a blank, a bracket, a bar, a comma or a line start (brackets, bars and
# commas become blanks first: brackets would group the elements of a CMake list).
string(REGEX REPLACE "[][|(),;]" " " help "${help}")
string(REGEX MATCHALL "(^|[ \t\n])--?[A-Za-z][A-Za-z0-9-]*" found "${help}")
set(options)
foreach(match ${found})
  string(STRIP "${match}" option)
  list(APPEND options ${option})
endforeach()
list(REMOVE_DUPLICATES options)
if(NOT options)
  message(FATAL_ERROR "${PROGRAM} --help names no option (exit ${status}):\n${help}")
endif()

# The page as text: roff's escaped hyphens as hyphens, font changes removed.
file(READ ${PAGE} page)
string(REPLACE "\\-" "-" page "${page}")
string(REGEX REPLACE "\\\\f[BIRP]" "" page "${page}")
set(missing)
foreach(option ${options})
  string(REGEX MATCH "(^|[^A-Za-z0-9-])${option}([^A-Za-z0-9-]|$)" hit "${page}")
  if(NOT hit)
    list(APPEND missing ${option})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${PAGE} does not document: ${missing}")
endif()
message(STATUS "${PAGE}: ${options}")
