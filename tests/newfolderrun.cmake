# The smallest game script's folder run through scripts/run for 1,200 frames,
# with and without the artwork scripts/new-project copies: no log line twice.
add_test(NAME newfolderrun.SmallestScriptLogsEachLineOnce
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/newfolderrun.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(newfolderrun.SmallestScriptLogsEachLineOnce PROPERTIES LABELS newfolderrun TIMEOUT 240
  SKIP_RETURN_CODE 77)
