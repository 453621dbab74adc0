# The toolbar's symbolic icons, drawn at build time from the icon theme's SVGs into PNGs of their shape, which
# the toolbar tints: the theme has only SVG at the toolbar's size, and reading one at start-up would load the SVG
# renderer and its XML parser into the program (6 MB) for four 14-point icons.
find_program(TOLVA_ENCODE_SYMBOLIC gtk4-encode-symbolic-svg)
set(TOLVA_ICON_THEME_DIR "/usr/share/icons/Adwaita" CACHE PATH "Icon theme the toolbar's icons are drawn from")
set(TOLVA_TOOLBAR_ICONS go-previous-symbolic go-previous-symbolic-rtl go-next-symbolic go-next-symbolic-rtl
  view-refresh-symbolic window-close-symbolic user-bookmarks-symbolic application-x-addon-symbolic)
# The toolbar draws its icons at 14 points; 28 serves a doubled scale.
set(TOLVA_TOOLBAR_ICON_SIZES 14 28)

set(TOLVA_ICON_OUTPUTS)
if(TOLVA_ENCODE_SYMBOLIC)
  foreach(icon ${TOLVA_TOOLBAR_ICONS})
    file(GLOB svg ${TOLVA_ICON_THEME_DIR}/scalable/*/${icon}.svg)
    if(NOT svg)
      continue()  # the program falls back on the theme
    endif()
    list(GET svg 0 svg)
    foreach(size ${TOLVA_TOOLBAR_ICON_SIZES})
      set(out ${TOLVA_GENERATED_DIR}/Icons/${size}/${icon}.symbolic.png)
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLVA_GENERATED_DIR}/Icons/${size}
        COMMAND ${TOLVA_ENCODE_SYMBOLIC} -o ${TOLVA_GENERATED_DIR}/Icons/${size} ${svg} ${size}x${size}
        DEPENDS ${svg} VERBATIM)
      list(APPEND TOLVA_ICON_OUTPUTS ${out})
    endforeach()
  endforeach()
else()
  message(WARNING "gtk4-encode-symbolic-svg is missing: the toolbar's icons will be read from the theme's SVGs")
endif()
add_custom_target(toolbar_icons ALL DEPENDS ${TOLVA_ICON_OUTPUTS})
add_dependencies(tolva toolbar_icons)
install(DIRECTORY ${TOLVA_GENERATED_DIR}/Icons DESTINATION resources OPTIONAL)
