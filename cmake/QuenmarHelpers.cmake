# Sources of a folder, picked up by pattern so that adding a class needs no
# CMake edit. CONFIGURE_DEPENDS makes a new file trigger a re-configure.
function(quenmar_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
    ${dir}/*.cpp ${dir}/*.c)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(quenmar_warnings target)
  target_compile_options(${target} PRIVATE ${QUENMAR_WARNINGS})
endfunction()
