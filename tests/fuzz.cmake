# One ctest per libFuzzer target (fuzz/*.cpp): 20 seconds on a fresh copy of
# its seed corpus (fuzz/corpus/<target>, and the seeds the build writes in
# fuzz-seeds/<target>) in the build folder. A crash fails the
# test and leaves its input beside the copy. scripts/fuzz runs them longer.
if(QUENMAR_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  file(GLOB fuzz_target_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src ${fuzz_target_sources})
    get_filename_component(name ${src} NAME_WE)
    set(work ${CMAKE_BINARY_DIR}/fuzz-ci/${name})
    file(MAKE_DIRECTORY ${work})
    add_test(NAME fuzz.${name}
      COMMAND sh -c [=[rm -rf corpus && mkdir corpus && for seeds in "$1" "$3"; do if [ -d "$seeds" ]; then cp -R "$seeds"/. corpus/; fi; done && exec "$2" -max_total_time=20 -timeout=10 -print_final_stats=1 -artifact_prefix=./crash- corpus]=]
              fuzz-run ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name} $<TARGET_FILE:${name}> ${CMAKE_BINARY_DIR}/fuzz-seeds/${name}
      WORKING_DIRECTORY ${work})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 120)
  endforeach()
endif()
