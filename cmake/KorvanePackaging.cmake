# Debian packages (cpack -G DEB in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr, so that the library lands in the multiarch
# directory): korvane with the plug-in, korvane-sim and the examples, and
# korvane-dev with the headers, the CMake package and the pkg-config file.
if(NOT TARGET Korvane)
  message(FATAL_ERROR "The packages need the plug-in target Korvane; include this file after zologics/Korvane")
endif()

set(KORVANE_DEB_RELEASE 1)
set(KORVANE_DEB_VERSION ${PROJECT_VERSION}-${KORVANE_DEB_RELEASE})
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(KORVANE_DEB_ARCH arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(KORVANE_DEB_ARCH armhf)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64)$")
  set(KORVANE_DEB_ARCH amd64)
else()
  set(KORVANE_DEB_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()

# Debian's documentation files, in each package's own doc directory.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${PROJECT_BINARY_DIR}/packaging/triggers "activate-noawait ldconfig\n")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvane COMPONENT runtime EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvane-dev COMPONENT dev EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Korvane developers <korvane-dev@lists.korvane.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
if(TARGET korvane-gateway)
  list(APPEND CPACK_COMPONENTS_ALL gateway)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KORVANE_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KORVANE_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME korvane)
# korvane-sim reads local times of recordings through libdate-tz and the system's tzdata.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12), libdate-tz3 (>= 3.0), tzdata")
# The plug-in's soname carries no version (hosts load libKorvane.so by that
# name), which a shlibs file cannot express: hosts depend on korvane itself.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "libKorvane.so is the plug-in a building-automation controller's host loads
at run time to drive temperature-mapping logics once per control cycle.
The package also holds korvane-sim, which runs the plug-in against a
configuration and a scenario in virtual time and writes a trace and a plot,
and example configurations and scenarios.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME korvane-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "korvane (= ${KORVANE_DEB_VERSION}), libboost-dev (>= 1.74)")
set(CPACK_DEBIAN_DEV_DESCRIPTION "The framework headers of the Korvane plug-in, a CMake package
(find_package(Korvane)) and a pkg-config file (korvane), for building a
controller host that loads libKorvane.so and uses its framework API.")

# korvane-gateway as a service: the unit, its user made by the maintainer
# scripts, and the configuration in /etc/korvane/ as conffiles (the broker
# password file is made by postinst, never shipped).
if(TARGET korvane-gateway)
  set(KORVANE_GATEWAY_ETC ${CMAKE_INSTALL_FULL_SYSCONFDIR}/korvane)
  # The examples, their "$schema" pointed at the installed schemas.
  foreach(pair "default-config.json;korvane.json" "default-gateway.json;gateway.json")
    list(GET pair 0 example)
    list(GET pair 1 target)
    file(READ ${PROJECT_SOURCE_DIR}/examples/${example} text)
    string(REPLACE "\"../schemas/" "\"${CMAKE_INSTALL_FULL_DATADIR}/korvane/schemas/" text "${text}")
    file(WRITE ${PROJECT_BINARY_DIR}/packaging/gateway/${target} "${text}")
    install(FILES ${PROJECT_BINARY_DIR}/packaging/gateway/${target} DESTINATION ${KORVANE_GATEWAY_ETC}
      COMPONENT gateway EXCLUDE_FROM_ALL)
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/examples/default-config.json ${PROJECT_SOURCE_DIR}/examples/default-gateway.json)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/gateway/korvane-gateway.service
    DESTINATION /lib/systemd/system COMPONENT gateway EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
    ${PROJECT_SOURCE_DIR}/docs/deploy.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvane-gateway COMPONENT gateway EXCLUDE_FROM_ALL)
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/gateway/conffiles
    "${KORVANE_GATEWAY_ETC}/korvane.json\n${KORVANE_GATEWAY_ETC}/gateway.json\n")
  foreach(script postinst prerm postrm)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/gateway/${script} ${PROJECT_BINARY_DIR}/packaging/gateway/${script}
      COPYONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()

  set(CPACK_DEBIAN_GATEWAY_PACKAGE_NAME korvane-gateway)
  set(CPACK_DEBIAN_GATEWAY_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_GATEWAY_PACKAGE_DEPENDS
    "korvane (= ${KORVANE_DEB_VERSION}), libmosquitto1 (>= 2.0), libmodbus5 (>= 3.1), libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12), adduser")
  set(CPACK_DEBIAN_GATEWAY_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/packaging/gateway/conffiles ${PROJECT_BINARY_DIR}/packaging/gateway/postinst
    ${PROJECT_BINARY_DIR}/packaging/gateway/prerm ${PROJECT_BINARY_DIR}/packaging/gateway/postrm)
  set(CPACK_DEBIAN_GATEWAY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_GATEWAY_DESCRIPTION "korvane-gateway runs the Korvane plug-in in real time on a Linux gateway,
its host variables bound to MQTT topics on a broker, and announces its
points to Home Assistant through MQTT discovery. The package runs it as a
hardened systemd service under a user of its own, configured in
/etc/korvane/.")
endif()

include(CPack)
