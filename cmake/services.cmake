# System services behind the extension namespaces: speech through speech-dispatcher, language recognition
# with CLD2 (no pkg-config file of its own). Their headers are in the default include folder. Neither is
# linked: each is opened by its soname when an extension first uses it, so a first window maps neither.
pkg_check_modules(SPEECHD REQUIRED speech-dispatcher)
find_path(CLD2_INCLUDE_DIR cld2/public/compact_lang_det.h REQUIRED)
find_library(CLD2_LIBRARY cld2 REQUIRED)
target_link_libraries(tolva_base INTERFACE ${CMAKE_DL_LIBS})
