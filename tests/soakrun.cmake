# The scripted session's short form in the real client under Xvfb, with the
# loopback servers started by the test (skipped where Xvfb is missing).
add_test(NAME soakrun.ShortSessionInTheClient
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/soakrun.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(soakrun.ShortSessionInTheClient PROPERTIES LABELS "soakrun;scripts" TIMEOUT 240 SKIP_RETURN_CODE 77)
