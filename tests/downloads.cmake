# The downloads suite talks to the in-process loopback HTTP server and writes
# its test archives with minizip.
if(TARGET downloads_tests)
  if(TARGET loopbackhttp)
    target_link_libraries(downloads_tests PRIVATE loopbackhttp)
  endif()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(DOWNLOADS_MINIZIP REQUIRED IMPORTED_TARGET minizip)
  target_link_libraries(downloads_tests PRIVATE PkgConfig::DOWNLOADS_MINIZIP)
endif()
