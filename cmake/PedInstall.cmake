# Installing and packaging: `cmake --install` into a prefix, and `cpack -G DEB` in a Release
# build folder, which makes two Debian packages:
#   ped-appserver  the server, its systemd units, its configuration under /etc/ped05906
#   ped-shell      the shell, the module and the libraries both load (a private folder found by
#                  RPATH), the help pages, a desktop entry and the office's session file
# Each program finds its libraries in /usr/lib/<package>/ through its RPATH, so the two packages
# share no file and a desktop needs no server.
include_guard(GLOBAL)

set(PED_PACKAGE_VERSION ${PROJECT_VERSION} CACHE STRING "Version of the Debian packages")
set(PED_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the packages")
set(ped_pkg ${PROJECT_SOURCE_DIR}/packaging)

target_compile_definitions(ped-appserver PRIVATE PED_VERSION="${PED_PACKAGE_VERSION}")

# ---- ped-appserver ------------------------------------------------------------------------------
set_target_properties(ped-appserver PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/ped-appserver")
foreach(lib ped_platform ped_net ped_framework)
  set_target_properties(${lib} PROPERTIES INSTALL_RPATH "$ORIGIN")
endforeach()

install(TARGETS ped-appserver RUNTIME DESTINATION bin COMPONENT appserver)
install(TARGETS ped_platform ped_net LIBRARY DESTINATION lib/ped-appserver COMPONENT appserver)
install(FILES
    ${ped_pkg}/appserver/ped-appserver.service
    ${ped_pkg}/appserver/ped-appserver-backup.service
    ${ped_pkg}/appserver/ped-appserver-backup.timer
  DESTINATION /lib/systemd/system COMPONENT appserver)
install(FILES ${ped_pkg}/appserver/ped-appserver.conf DESTINATION /etc/ped05906 COMPONENT appserver)
install(FILES ${ped_pkg}/copyright DESTINATION share/doc/ped-appserver COMPONENT appserver)

# The manual page is the program's own --help, so the two never disagree.
find_program(PED_HELP2MAN help2man)
if(PED_HELP2MAN)
  set(ped_man ${PROJECT_BINARY_DIR}/man/ped-appserver.8)
  add_custom_command(OUTPUT ${ped_man}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${PED_HELP2MAN} --no-info --section 8 --no-discard-stderr
            --locale C.UTF-8
            --include ${ped_pkg}/appserver/ped-appserver.h2m
            --output ${ped_man} $<TARGET_FILE:ped-appserver>
    COMMAND gzip -9nf ${ped_man}
    DEPENDS ped-appserver ${ped_pkg}/appserver/ped-appserver.h2m
    COMMENT "Manual page of ped-appserver"
    VERBATIM)
  add_custom_target(ped_manpages ALL DEPENDS ${ped_man}.gz)
  install(FILES ${ped_man}.gz DESTINATION share/man/man8 COMPONENT appserver)
endif()

# ---- ped-shell ----------------------------------------------------------------------------------
if(PED_BUILD_GUI)
  target_compile_definitions(ped-shell PRIVATE PED_VERSION="${PED_PACKAGE_VERSION}")
  set_target_properties(ped-shell PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/ped-shell")
  set_target_properties(Pkg_ped05906 PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ped-shell RUNTIME DESTINATION bin COMPONENT shell)
  install(TARGETS ped_platform ped_net ped_framework Pkg_ped05906
    LIBRARY DESTINATION lib/ped-shell COMPONENT shell)
  # The shell looks for the help beside the module; the pages themselves are data.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/help/ DESTINATION share/ped-shell/help COMPONENT shell)
  file(CREATE_LINK ../../share/ped-shell/help ${PROJECT_BINARY_DIR}/packaging-help-link SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/packaging-help-link DESTINATION lib/ped-shell
    RENAME help COMPONENT shell)
  install(FILES ${ped_pkg}/shell/ped-shell.desktop DESTINATION share/applications COMPONENT shell)
  install(FILES ${ped_pkg}/shell/ped-shell.svg DESTINATION share/icons/hicolor/scalable/apps
    COMPONENT shell)
  install(FILES ${ped_pkg}/shell/session.ini DESTINATION /etc/ped05906 COMPONENT shell)
  install(FILES ${ped_pkg}/copyright DESTINATION share/doc/ped-shell COMPONENT shell)
endif()

# ---- the Debian packages ------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ped05906)
set(CPACK_PACKAGE_VERSION ${PED_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "PED05906")
set(CPACK_PACKAGE_CONTACT "Equipe PED05906 <ped05906@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL appserver)
if(PED_BUILD_GUI)
  list(APPEND CPACK_COMPONENTS_ALL shell)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PED_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps runs in each package's staging folder: the private folders, relative to it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/lib/ped-appserver usr/lib/ped-shell)

set(CPACK_DEBIAN_APPSERVER_PACKAGE_NAME ped-appserver)
set(CPACK_DEBIAN_APPSERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_COMPONENT_APPSERVER_DESCRIPTION
  "application server of the pricing module (PED05906)\nServes the pricing module's remote data modules to the shells of an office, on SQLite\nor PostgreSQL, as a systemd service with its own user and data folder.")
set(CPACK_DEBIAN_APPSERVER_PACKAGE_CONTROL_EXTRA
  ${ped_pkg}/appserver/postinst ${ped_pkg}/appserver/prerm ${ped_pkg}/appserver/postrm
  ${ped_pkg}/appserver/conffiles)
set(CPACK_DEBIAN_APPSERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_SHELL_PACKAGE_NAME ped-shell)
# Qt's own texts in Portuguese, and the X11 platform Qt draws the windows with. The libraries the
# shell links (Qt's, libqt6charts6 for the renderer's line chart among them) come from shlibdeps
# with their versions; tests/packaging checks the chart's is there.
set(CPACK_DEBIAN_SHELL_PACKAGE_DEPENDS "qt6-translations-l10n, qt6-qpa-plugins")
set(CPACK_COMPONENT_SHELL_DESCRIPTION
  "desktop shell of the pricing module (PED05906)\nThe shell, the pricing module and its help, which log in to the office's application\nserver (ped-appserver) with each clerk's operator and password.")
set(CPACK_DEBIAN_SHELL_PACKAGE_CONTROL_EXTRA ${ped_pkg}/shell/conffiles)
set(CPACK_DEBIAN_SHELL_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
