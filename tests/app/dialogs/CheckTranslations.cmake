# Every text of app/ has its English translation: lupdate over app/, into a copy of the translation
# source, must find nothing new (lupdate marks a new or changed text "unfinished"). A text that is English
# already is entered with itself as its translation.
# cmake -DLUPDATE=... -DSOURCE_DIR=<project> -DTS_FILE=<.ts> -DWORK_DIR=<scratch> -P CheckTranslations.cmake
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY_FILE ${TS_FILE} ${WORK_DIR}/check.ts)
execute_process(
  COMMAND ${LUPDATE} -silent -locations none -no-obsolete -I ${SOURCE_DIR} -recursive ${SOURCE_DIR}/app
          -ts ${WORK_DIR}/check.ts
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${result})")
endif()
file(STRINGS ${WORK_DIR}/check.ts lines ENCODING UTF-8)
set(source "")
set(missing "")
foreach(line IN LISTS lines)
  if(line MATCHES "<source>(.*)")
    string(REPLACE "</source>" "" source "${CMAKE_MATCH_1}")
  endif()
  if(line MATCHES "type=\"unfinished\"")
    string(APPEND missing "\n  ${source}")
  endif()
endforeach()
if(NOT missing STREQUAL "")
  message(FATAL_ERROR "texts without an English translation in ${TS_FILE} "
                      "(run the kodeon_lupdate target and translate them):${missing}")
endif()
