# The Debian package, made by CPack from the install rules:
#   cmake --build BUILD && cpack --config BUILD/CPackConfig.cmake -B BUILD/package
# Its Depends come from the binaries (dpkg-shlibdeps), not from a list kept by hand, but for Qt's
# translations.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gamebox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The gamebox developers <service@gamebox.example>")
set(CPACK_PACKAGE_VENDOR "The gamebox developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for collections of Flash mini-games")
set(CPACK_PACKAGE_DESCRIPTION
    "Gamebox plays packaged collections of Flash mini-games: a folder with a
catalogue of games (titles, pictures, instructions and the movies
themselves), a skin and a list background. The games play in Ruffle, the
open-source Flash player, inside Qt WebEngine.

The package holds the player, the catalogue tool gamebox-catalog, a sample
collection of eight small games, a desktop menu entry and the catalogue's
file type, so that a collection opens from a file manager.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": Debian keeps that section for programs installed under /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.gamebox.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs and boxes (file dialogs, message box buttons) in Chinese, as the program loads
# them at start; the libraries' list cannot know of a data package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
# The interface names the font "宋体", and games name Song, Hei, Kai and Windows faces: without
# these, Chinese shows as boxes or in one face for every name.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-arphic-ukai, fonts-liberation2, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
