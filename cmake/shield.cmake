# Content blocking: the block list that ships with the application is converted at build time from the
# filter lists of the uBlock Origin package, with Tolva's own converter.
pkg_check_modules(SHIELD_GLIB REQUIRED IMPORTED_TARGET glib-2.0)

set(TOLVA_SHIELD_CONVERTER_SOURCES
  ${CMAKE_SOURCE_DIR}/src/shield/ContentRule.cpp
  ${CMAKE_SOURCE_DIR}/src/shield/FilterConverter.cpp
  ${CMAKE_SOURCE_DIR}/src/shield/ListAssembly.cpp)

add_executable(tolva-shield-convert ${CMAKE_SOURCE_DIR}/tools/shield/convert.cpp ${TOLVA_SHIELD_CONVERTER_SOURCES})
target_include_directories(tolva-shield-convert PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tolva-shield-convert PRIVATE PkgConfig::SHIELD_GLIB nlohmann_json::nlohmann_json)

set(TOLVA_SHIELD_ASSETS "/usr/share/chromium/extensions/ublock-origin/assets" CACHE PATH
  "Folder of the uBlock Origin package's filter assets")
set(TOLVA_SHIELD_LISTS
  easylist=${TOLVA_SHIELD_ASSETS}/thirdparties/easylist/easylist.txt
  easyprivacy=${TOLVA_SHIELD_ASSETS}/thirdparties/easylist/easyprivacy.txt
  ublock-filters=${TOLVA_SHIELD_ASSETS}/ublock/filters.min.txt
  ublock-badware=${TOLVA_SHIELD_ASSETS}/ublock/badware.min.txt
  ublock-privacy=${TOLVA_SHIELD_ASSETS}/ublock/privacy.min.txt
  ublock-quick-fixes=${TOLVA_SHIELD_ASSETS}/ublock/quick-fixes.min.txt
  ublock-unbreak=${TOLVA_SHIELD_ASSETS}/ublock/unbreak.min.txt)
set(TOLVA_SHIELD_MALWARE ${TOLVA_SHIELD_ASSETS}/thirdparties/urlhaus-filter/urlhaus-filter-online.txt)

set(TOLVA_SHIELD_ARGS)
set(TOLVA_SHIELD_INPUTS)
foreach(pair ${TOLVA_SHIELD_LISTS})
  string(REGEX REPLACE "^[^=]+=" "" file ${pair})
  if(EXISTS ${file})
    list(APPEND TOLVA_SHIELD_ARGS ${pair})
    list(APPEND TOLVA_SHIELD_INPUTS ${file})
  else()
    message(WARNING "Filter list ${file} is missing: the bundled block list will lack it")
  endif()
endforeach()
if(EXISTS ${TOLVA_SHIELD_MALWARE})
  set(TOLVA_SHIELD_HOSTS_SOURCE ${TOLVA_SHIELD_MALWARE})
  list(APPEND TOLVA_SHIELD_INPUTS ${TOLVA_SHIELD_MALWARE})
else()
  set(TOLVA_SHIELD_HOSTS_SOURCE -)
endif()

# The well-known ad and tracking hosts of the "d3host" list, kept where the lists block them outright.
set(TOLVA_SHIELD_WELL_KNOWN ${CMAKE_SOURCE_DIR}/resources/shield/d3host.txt)
list(APPEND TOLVA_SHIELD_INPUTS ${TOLVA_SHIELD_WELL_KNOWN})

set(TOLVA_SHIELD_OUT ${TOLVA_GENERATED_DIR}/Shield)
set(TOLVA_SHIELD_OUTPUTS
  ${TOLVA_SHIELD_OUT}/ublock.json ${TOLVA_SHIELD_OUT}/meta.json
  ${TOLVA_SHIELD_OUT}/hosts.txt ${TOLVA_SHIELD_OUT}/d3host.txt)
add_custom_command(OUTPUT ${TOLVA_SHIELD_OUTPUTS}
  COMMAND tolva-shield-convert ${TOLVA_SHIELD_OUT} ${TOLVA_SHIELD_HOSTS_SOURCE} ${TOLVA_SHIELD_WELL_KNOWN}
          ${TOLVA_SHIELD_ARGS}
  DEPENDS tolva-shield-convert ${TOLVA_SHIELD_INPUTS}
  COMMENT "Converting the filter lists into the bundled block list" VERBATIM)
add_custom_target(shield_resources ALL DEPENDS ${TOLVA_SHIELD_OUTPUTS})
add_dependencies(tolva shield_resources)

# Benchmark: conversion and assembly of the seven lists, WebKit's compile, and the cached load.
if(EXISTS ${CMAKE_SOURCE_DIR}/perf/shield/ShieldBench.cpp)
  add_executable(perf_shield ${CMAKE_SOURCE_DIR}/perf/shield/ShieldBench.cpp)
  target_link_libraries(perf_shield PRIVATE tolvacore)
  target_compile_definitions(perf_shield PRIVATE TOLVA_SHIELD_ASSETS="${TOLVA_SHIELD_ASSETS}")
  add_dependencies(perf_shield shield_resources)
endif()
