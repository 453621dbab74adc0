# The installable form: `cmake --install build --prefix ~/.local/opt/tolva` makes a folder of its own with
# the executable, the web-process module, the resources, the translations, the release manifest and a
# desktop file pointing at it. A copy installed this way updates itself; a distribution's package sets
# TOLVA_UPDATES_ITSELF off, and its copy leaves updates to the package manager.
set(TOLVA_APP_ID "app.tolva.browser")
set(TOLVA_BUILD_NUMBER 1 CACHE STRING "The build number of this release, compared by the self-updater")
option(TOLVA_UPDATES_ITSELF "An installed copy updates itself from the release feed" ON)
if(TOLVA_UPDATES_ITSELF)
  set(TOLVA_UPDATES "itself")
else()
  set(TOLVA_UPDATES "system")
endif()

set(TOLVA_MANIFEST ${CMAKE_BINARY_DIR}/install/release.json)
file(CONFIGURE OUTPUT ${TOLVA_MANIFEST} CONTENT "{\"id\": \"${TOLVA_APP_ID}\", \"version\": \"${PROJECT_VERSION}\", \"build\": ${TOLVA_BUILD_NUMBER}, \"updates\": \"${TOLVA_UPDATES}\"}
")

install(TARGETS tolva tolva-rules tolva-media-registry RUNTIME DESTINATION .)
if(TARGET tolvawebprocess)
  install(TARGETS tolvawebprocess LIBRARY DESTINATION webprocess)
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION resources
  PATTERN "app.tolva.browser.policy" EXCLUDE PATTERN "tolva.desktop" EXCLUDE)
install(DIRECTORY ${TOLVA_GENERATED_DIR}/Shield DESTINATION resources OPTIONAL)
install(DIRECTORY ${TOLVA_LOCALE_DIR}/ DESTINATION locale)
install(FILES ${TOLVA_MANIFEST} DESTINATION .)
# The desktop file names the installed executable by its full path.
install(CODE "
  file(READ \"${CMAKE_SOURCE_DIR}/resources/tolva.desktop\" entry)
  string(REPLACE \"Exec=tolva \" \"Exec=\${CMAKE_INSTALL_PREFIX}/tolva \" entry \"\${entry}\")
  file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/tolva.desktop\" \"\${entry}\")
")

# `ninja release` (with TOLVA_SIGNING_KEY, an Ed25519 private key in PEM): the signed archive of the
# installed folder and the signed feed naming it, in release/.
set(TOLVA_SIGNING_KEY "" CACHE FILEPATH "Private key that signs releases")
set(TOLVA_RELEASE_SITE "https://tolva.app" CACHE STRING "Where the feed and archives are published")
add_custom_target(release
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-release.sh ${CMAKE_BINARY_DIR} ${TOLVA_SIGNING_KEY} ${TOLVA_RELEASE_SITE}
          ${PROJECT_VERSION} ${TOLVA_BUILD_NUMBER}
  DEPENDS tolva
  USES_TERMINAL VERBATIM)
