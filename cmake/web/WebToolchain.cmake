# The browser build's toolchain: Debian's Emscripten, with the header-only packages the game uses
# put on the include path one by one (never /usr/include, whose C library headers are the host's).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Tests run their .js under node; node's own fetch cannot load a .wasm from a file path, so
# Emscripten's loader must fall back to reading the file.
find_program(GAME_WEB_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${GAME_WEB_NODE};--no-experimental-fetch" CACHE STRING
    "How the build runs a WebAssembly program on this machine" FORCE)
