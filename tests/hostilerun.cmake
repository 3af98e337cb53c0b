# The client under Xvfb against the hostile loopback servers for 60 s (the
# game server's damage and the HTTP server's, both from seed 1): fails on a
# crash, a hang (heartbeats stopping for 5 s), a sanitizer report or memory
# that keeps growing (skipped where Xvfb is missing). scripts/hostile runs it
# for longer.
add_test(NAME hostilerun.SixtySecondsAgainstHostileServers
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/hostilerun.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} 60 1)
set_tests_properties(hostilerun.SixtySecondsAgainstHostileServers PROPERTIES
  LABELS "hostilerun;scripts" TIMEOUT 300 SKIP_RETURN_CODE 77)
