# The browser build's content pack: the one a desktop build made from content/ (its song and art
# tools run on this machine, not in the browser), copied beside the page.
set(GAME_WEB_HOST_CONTENT_DIR ${CMAKE_SOURCE_DIR}/build/release/content CACHE PATH
    "The content pack built by a desktop preset, served by the browser build")
set(GAME_CONTENT_PACK_DIR ${CMAKE_BINARY_DIR}/content CACHE INTERNAL "The built content pack")
add_custom_target(content_pack ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${GAME_CONTENT_PACK_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${GAME_WEB_HOST_CONTENT_DIR} ${GAME_CONTENT_PACK_DIR}
  COMMENT "Copying the content pack beside the page"
  VERBATIM)
