# What `cmake --install` puts under the prefix: the programs in bin/, the data
# they read in share/zelkan/ (where they find it from their own directory,
# without ZELKAN_DIR), the manual pages in share/man/man1/.
set(ZK_PROGRAMS zelkan build-matrix train-matrix)
if(TARGET zelkan-annotate)
  list(APPEND ZK_PROGRAMS zelkan-annotate)
endif()
install(TARGETS ${ZK_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(ZK_DATA_DIR ${CMAKE_INSTALL_DATADIR}/zelkan)
install(FILES ${CMAKE_BINARY_DIR}/data/default.mat ${PROJECT_SOURCE_DIR}/data/Zelkan.par
              ${PROJECT_SOURCE_DIR}/data/energy/stack.dat ${PROJECT_SOURCE_DIR}/data/energy/loop.dat
        DESTINATION ${ZK_DATA_DIR})
# The per-genome models of the build's data directory, when there are any.
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/models/ DESTINATION ${ZK_DATA_DIR}/models OPTIONAL
        FILES_MATCHING PATTERN "*.mat" PATTERN "*.mat.gz")

foreach(program ${ZK_PROGRAMS})
  install(FILES ${PROJECT_SOURCE_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
