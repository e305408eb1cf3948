# Fails unless LIBRARY's defined dynamic symbols are exactly the update bridge's eight C functions.
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(symbols "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+) ")
    list(APPEND symbols ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT symbols)
set(expected dazo_sparkle_cancel dazo_sparkle_check dazo_sparkle_downloaded dazo_sparkle_error
  dazo_sparkle_install_now dazo_sparkle_start dazo_sparkle_status dazo_sparkle_total)
if(NOT symbols STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ:\n  found:    ${symbols}\n  expected: ${expected}")
endif()
