# The sanitizer build (`make test SANITIZE=...`). The web-process module is loaded by WebKit's own
# processes, which carry no sanitizer runtime: it is built without one.
option(TOLVA_SANITIZE "Build for the sanitizer run: unit tests only" OFF)
if(TOLVA_SANITIZE AND TARGET tolvawebprocess)
  target_compile_options(tolvawebprocess PRIVATE -fno-sanitize=all)
  target_link_options(tolvawebprocess PRIVATE -fno-sanitize=all)
endif()
