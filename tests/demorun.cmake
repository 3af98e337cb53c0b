# scripts/run's headless path as a user runs it on this build folder: both
# loopback servers started on free ports, their addresses handed to the client
# and its scripts, a screenshot saved, and the servers stopped afterwards.
# It builds nothing (the suite runs on a built folder), so no other test's
# client is relinked under it.
add_test(NAME demorun.HeadlessWithLoopbackServers
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/demorun.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(demorun.HeadlessWithLoopbackServers PROPERTIES LABELS "demorun;scripts" TIMEOUT 240)
