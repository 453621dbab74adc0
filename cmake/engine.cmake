# The extension API's page side is one script that the web-process module carries inside itself: the
# module runs before any page and may read nothing outside its own folder.
set(TOLVA_EXTENSION_API_SCRIPT ${CMAKE_SOURCE_DIR}/resources/extensions/ExtensionApi.js)
set(TOLVA_EXTENSION_API_HEADER ${TOLVA_GENERATED_DIR}/webprocess/ExtensionApiScript.h)
add_custom_command(OUTPUT ${TOLVA_EXTENSION_API_HEADER}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TOLVA_EXTENSION_API_SCRIPT} -DOUTPUT=${TOLVA_EXTENSION_API_HEADER}
          -DNAME=extensionApiScript -P ${CMAKE_SOURCE_DIR}/cmake/scripts/EmbedText.cmake
  DEPENDS ${TOLVA_EXTENSION_API_SCRIPT} ${CMAKE_SOURCE_DIR}/cmake/scripts/EmbedText.cmake VERBATIM)
target_sources(tolvawebprocess PRIVATE ${TOLVA_EXTENSION_API_HEADER})
target_include_directories(tolvawebprocess PRIVATE ${TOLVA_GENERATED_DIR}/webprocess)
target_link_libraries(tolvawebprocess PRIVATE nlohmann_json::nlohmann_json)
# The request rules are decided in the web process by the engine's own matcher.
target_sources(tolvawebprocess PRIVATE ${CMAKE_SOURCE_DIR}/src/extensions/engine/RequestRuleMatcher.cpp)
# What pages and workers hand in is read with the program's own depth bound.
target_sources(tolvawebprocess PRIVATE ${CMAKE_SOURCE_DIR}/src/core/JsonText.cpp)
target_include_directories(tolvawebprocess PRIVATE ${CMAKE_SOURCE_DIR}/src)
