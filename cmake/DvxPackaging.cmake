# Debian packages, made by CPack:  cmake --build build --target package
#   dorvexmobile   the window, its language library, dorvex (with dorvex-sync in libexec), the
#                  manual pages, completions, desktop entry, icons and AppStream metainfo
#   dorvex-server  the reference help-desk server, for a demo or test desk
# Every install rule that names no component belongs to dorvexmobile
# (CMAKE_INSTALL_DEFAULT_COMPONENT_NAME, set before the folders are added).

include(GNUInstallDirs)

# The desktop's name for the program: the metainfo file and the desktop entry speak of it.
set(DVX_APP_ID com.dorvex.dorvexmobile)
set(DVX_MAINTAINER "The DorvexMobile developers <dorvexmobile@example.com>")

configure_file(${PROJECT_SOURCE_DIR}/resources/dorvexmobile.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/package/${DVX_APP_ID}.metainfo.xml @ONLY)

# Debian's changelog wants the release's date in the mail style.
execute_process(COMMAND date -u -R -d "${DVX_RELEASE_DATE}" OUTPUT_VARIABLE DVX_RELEASE_DATE_MAIL
                OUTPUT_STRIP_TRAILING_WHITESPACE)

foreach(package dorvexmobile dorvex-server)
  if(package STREQUAL "dorvexmobile")
    set(component dorvexmobile)
  else()
    set(component server)
  endif()
  set(DVX_PACKAGE ${package})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/changelog.in
                 ${PROJECT_BINARY_DIR}/package/${package}/changelog @ONLY)
  # Compressed with the manual pages just before the package is made (PackageCompress.cmake).
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/copyright ${PROJECT_BINARY_DIR}/package/${package}/changelog
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

if(DVX_BUILD_UI)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/DorvexMobile.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT dorvexmobile)
  install(FILES ${PROJECT_BINARY_DIR}/package/${DVX_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT dorvexmobile)
endif()
# The server goes only into its own package: a plain `cmake --install` leaves it out.
install(TARGETS dorvex-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/docs/dorvex-server.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT server EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dorvexmobile)
set(CPACK_PACKAGE_VENDOR "The DorvexMobile developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package/PackageCompress.cmake)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL dorvexmobile server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DVX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_DORVEXMOBILE_PACKAGE_NAME dorvexmobile)
# CPack indents the lines after the first and turns an empty one into " .".
set(CPACK_DEBIAN_DORVEXMOBILE_DESCRIPTION "offline-first help-desk client
DorvexMobile keeps a help-desk staff member's support tickets (posts, notes,
billing entries and attachments) in a local database and works on them
without a network: read, reply, add notes, forward, change properties, log
time. Every action waits in a queue until one synchronisation sends it and
brings the current tickets back.

This package holds the window, DorvexMobile, and the command line, dorvex,
which works on the same tickets from a terminal or from cron.")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME dorvex-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "help-desk server for DorvexMobile demonstrations and tests
dorvex-server answers DorvexMobile's requests as a help-desk server does,
from a desk it keeps in memory: a demo desk, or a test desk of any size,
with faults to order. It is not meant to hold real tickets.")

include(CPack)
