# The resources suite downloads artwork from the in-process loopback HTTP server.
if(TARGET resources_tests AND TARGET loopbackhttp)
  target_link_libraries(resources_tests PRIVATE loopbackhttp)
endif()
