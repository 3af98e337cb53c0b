# The assets suite downloads from the in-process loopback HTTP server.
if(TARGET assets_tests AND TARGET loopbackhttp)
  target_link_libraries(assets_tests PRIVATE loopbackhttp)
endif()
