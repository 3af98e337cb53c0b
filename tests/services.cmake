# The services suite talks to the in-process loopback HTTP server.
if(TARGET services_tests AND TARGET loopbackhttp)
  target_link_libraries(services_tests PRIVATE loopbackhttp)
endif()
# So does the script-level services suite.
if(TARGET luaservices_tests AND TARGET loopbackhttp)
  target_link_libraries(luaservices_tests PRIVATE loopbackhttp)
endif()
