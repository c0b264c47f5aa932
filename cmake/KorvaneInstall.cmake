# Installs what a host needs (libKorvane.so, the framework headers, a CMake
# package and a pkg-config file) plus korvane-sim and its examples.
# Included at the end of the top-level CMakeLists.txt, once every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KORVANE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/korvane)
set(KORVANE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Korvane)

if(TARGET Korvane)
  install(TARGETS Korvane EXPORT KorvaneTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    INCLUDES DESTINATION ${KORVANE_INSTALL_INCLUDEDIR})
  install(EXPORT KorvaneTargets NAMESPACE Korvane:: DESTINATION ${KORVANE_INSTALL_CMAKEDIR} COMPONENT dev)

  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KorvaneConfig.cmake.in
    ${PROJECT_BINARY_DIR}/KorvaneConfig.cmake
    INSTALL_DESTINATION ${KORVANE_INSTALL_CMAKEDIR}
    PATH_VARS KORVANE_INSTALL_INCLUDEDIR)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/KorvaneConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/KorvaneConfig.cmake ${PROJECT_BINARY_DIR}/KorvaneConfigVersion.cmake
    DESTINATION ${KORVANE_INSTALL_CMAKEDIR} COMPONENT dev)

  # The .pc file finds its prefix from where it lies, so the install can be
  # moved or made with --prefix at install time.
  file(RELATIVE_PATH KORVANE_PC_TO_PREFIX
    ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" KORVANE_PC_TO_PREFIX "${KORVANE_PC_TO_PREFIX}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/korvane.pc.in ${PROJECT_BINARY_DIR}/korvane.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/korvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endif()

# The headers a host compiles against, in their source tree layout so their
# includes keep working. Listed one by one: a header becomes API only when it
# is added here (EnumerationTables.h and LocatedThrow.h stay private).
set(KORVANE_PUBLIC_HEADERS
  zobase/src/Exception.h zobase/src/LexicalCastHelpers.h zobase/src/TextPresentation.h
  zobase/src/Type.h zobase/src/TypedValue.h zobase/src/Variable.h zobase/src/VariableFlags.h
  zobase/src/VariableInfo.h zobase/src/VariableState.h zobase/src/VariableValueSource.h
  zobase/src/Variant.h zobase/src/Week.h
  zobase/src/types/Alert.h zobase/src/types/NotificationMethod.h
  zobase/src/zologic/ControlLogicBase.h zobase/src/zologic/IAlertProxy.h
  zobase/src/zologic/IControlLogic.h zobase/src/zologic/ILogicFactory.h
  zobase/src/zologic/IVariableStore.h zobase/src/zologic/IZoManager.h
  zobase/src/zologic/LogicConfig.h zobase/src/zologic/LogicFactory.h
  helpers/SimpleClock.h
  zologics/Korvane/EntryPoints.h zologics/Korvane/Logic.h zologics/Korvane/MapperContract.h
  zologics/Korvane/MapperModeNames.h)
foreach(header ${KORVANE_PUBLIC_HEADERS})
  get_filename_component(header_dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${KORVANE_INSTALL_INCLUDEDIR}/${header_dir} COMPONENT dev)
endforeach()

if(TARGET korvane-sim)
  install(TARGETS korvane-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  # The scenarios, configurations and the recordings they replay.
  file(GLOB KORVANE_EXAMPLES ${PROJECT_SOURCE_DIR}/examples/*.json ${PROJECT_SOURCE_DIR}/examples/*.csv)
  install(FILES ${KORVANE_EXAMPLES} DESTINATION ${CMAKE_INSTALL_DATADIR}/korvane/examples COMPONENT runtime)
  # The exports the trend formats are shown with, each beside the scenario that replays it.
  file(GLOB KORVANE_EXPORT_EXAMPLES ${PROJECT_SOURCE_DIR}/examples/exports/*.json
       ${PROJECT_SOURCE_DIR}/examples/exports/*.csv)
  install(FILES ${KORVANE_EXPORT_EXAMPLES} DESTINATION ${CMAKE_INSTALL_DATADIR}/korvane/examples/exports
          COMPONENT runtime)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/schemas/ DESTINATION ${CMAKE_INSTALL_DATADIR}/korvane/schemas COMPONENT runtime)
endif()

# Installed straight into a standard prefix, the plug-in is in the dynamic
# linker's cache at once, so hosts linked with -lKorvane start without
# LD_LIBRARY_PATH. Packages and staged installs leave that to their installer.
if(TARGET Korvane)
  install(CODE "
    set(korvane_libdir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}\")
    if(NOT DEFINED ENV{DESTDIR} AND NOT CPACK_GENERATOR AND EXISTS /sbin/ldconfig
       AND korvane_libdir MATCHES \"^/usr(/local)?/lib\")
      execute_process(COMMAND /sbin/ldconfig RESULT_VARIABLE korvane_ldconfig)
    endif()" COMPONENT runtime)
endif()
