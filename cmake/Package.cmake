# The Debian package: `bash scripts/package` makes build/tallyvane_<version>_amd64.deb.
# The program installs as /usr/bin/tallyvane; the delivered database and template stay under
# /usr/share/tallyvane, from where the first start copies them into the user's data folder.
include(GNUInstallDirs)

set(TV_PACKAGE_DIR ${PROJECT_SOURCE_DIR}/resources/package)
set(TV_SHARE ${CMAKE_INSTALL_DATADIR}/tallyvane)

install(TARGETS Tallyvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Debian names commands in lower case; the build keeps the name the tests and README use.
install(CODE "file(RENAME \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Tallyvane\"
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tallyvane\")")
# The delivered database is made afresh for the package: the one beside the program in the
# build folder may hold a developer's data.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/XMDB.db
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/package/XMDB.db
  COMMAND mkdb ${PROJECT_SOURCE_DIR}/data/XMDB.sql ${CMAKE_BINARY_DIR}/package/XMDB.db
  DEPENDS mkdb ${PROJECT_SOURCE_DIR}/data/XMDB.sql)
install(FILES ${CMAKE_BINARY_DIR}/package/XMDB.db ${PROJECT_SOURCE_DIR}/resources/基础库模板.xls
        DESTINATION ${TV_SHARE})
install(FILES ${TV_PACKAGE_DIR}/io.tallyvane.Tallyvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TV_PACKAGE_DIR}/io.tallyvane.Tallyvane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TV_PACKAGE_DIR}/tallyvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${TV_PACKAGE_DIR}/icons/tallyvane-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tallyvane.png)
endforeach()

# Debian wants the changelog and the manual page compressed without a time stamp.
foreach(doc changelog tallyvane.1)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/${doc}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
    COMMAND gzip -9nc ${TV_PACKAGE_DIR}/${doc} > ${CMAKE_BINARY_DIR}/package/${doc}.gz
    DEPENDS ${TV_PACKAGE_DIR}/${doc})
endforeach()
add_custom_target(package_files ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz
  ${CMAKE_BINARY_DIR}/package/tallyvane.1.gz ${CMAKE_BINARY_DIR}/package/XMDB.db)
install(FILES ${TV_PACKAGE_DIR}/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tallyvane)
install(FILES ${CMAKE_BINARY_DIR}/package/tallyvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tallyvane developers")
set(CPACK_PACKAGE_CONTACT "Tallyvane developers <support@tallyvane.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stock of materials on construction sites")
set(CPACK_PACKAGE_DESCRIPTION "Tallyvane keeps the stock of materials on construction-project sites:
projects, a catalogue of items, storage-in and export-out per project with
a balance per item, the stock overview and the stock count, export of every
list to spreadsheet files and import of the catalogue from a workbook.
Its texts are Simplified Chinese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no library link shows: the window system plugin and a Chinese face; libsodium (the
# password hash) and QtKeychain (the remembered password) named too, as shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk, fonts-wqy-zenhei | fonts-arphic-uming, libsodium23, libqt6keychain1")
# postgresql-client: pg_dump, the backup of a server's database (--server ... --backup).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-arphic-uming, qt6-translations-l10n, postgresql-client")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
