# The runtime as other programs and class modules use it: one archive, its headers and orbel.pc.

add_library(orbel STATIC)
target_link_libraries(orbel PRIVATE orbel_zem)
set_target_properties(orbel PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

set(pc_prefix ${PROJECT_BINARY_DIR})
set(pc_includedir ${PROJECT_SOURCE_DIR}/src)
set(pc_libdir "\${prefix}/lib")
set(pc_root ${PROJECT_SOURCE_DIR})
configure_file(cmake/orbel.pc.in orbel-uninstalled.pc @ONLY)

# Relative to the file itself, so that the prefix can be chosen when installing.
set(pc_prefix "\${pcfiledir}/../..")
set(pc_includedir "\${prefix}/include/orbel")
set(pc_root "\${prefix}/share/orbel")
configure_file(cmake/orbel.pc.in install/orbel.pc @ONLY)

install(TARGETS orbel DESTINATION lib)
install(FILES ${PROJECT_BINARY_DIR}/install/orbel.pc DESTINATION lib/pkgconfig)
install(DIRECTORY src/ DESTINATION include/orbel FILES_MATCHING PATTERN *.h PATTERN *.hpp
        REGEX "/src/(apps|compiler|tools)$" EXCLUDE)
install(DIRECTORY qal2Include DESTINATION share/orbel)
