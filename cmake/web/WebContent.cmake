# The browser build's content pack: the one a desktop build made from content/ (its song and art
# tools run on this machine, not in the browser), copied beside the page with a manifest of its
# files for the page to fetch.
set(GAME_WEB_HOST_CONTENT_DIR ${CMAKE_SOURCE_DIR}/build/release/content CACHE PATH
    "The content pack built by a desktop preset, served by the browser build")
set(GAME_CONTENT_PACK_DIR ${CMAKE_BINARY_DIR}/content CACHE INTERNAL "The built content pack")
add_custom_target(content_pack ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${GAME_CONTENT_PACK_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${GAME_WEB_HOST_CONTENT_DIR} ${GAME_CONTENT_PACK_DIR}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/web/ContentManifest.py ${GAME_CONTENT_PACK_DIR}
  COMMENT "Copying the content pack beside the page"
  VERBATIM)

# The page around a program: its script and module at the top of the build folder, beside the
# page files of src/platform/web/page (the version id, a hash of the module and the page, stamped
# into the page script and the service worker), the app manifest, its icons drawn from the lane
# arrows with rsvg-convert (the content pack's own art tool), and the content pack.
#   game_web_page(game)
function(game_web_page target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  set(page ${CMAKE_SOURCE_DIR}/src/platform/web/page)
  set(art ${CMAKE_SOURCE_DIR}/content/sprites/play)
  set(out ${CMAKE_BINARY_DIR})
  set(outputs)
  foreach(file index.html game-page.js sw.js manifest.webmanifest version.txt)
    list(APPEND outputs ${out}/${file})
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/web/PageBuild.py --page ${page}
      --art ${art} --out ${out} --rsvg ${RSVG_CONVERT}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/web/PageBuild.py ${page}/index.html ${page}/game-page.js
      ${page}/sw.js ${target} ${art}/arrow-left.svg ${art}/arrow-up.svg ${art}/arrow-down.svg
      ${art}/arrow-right.svg
    COMMENT "Stamping the page with the build's version, its manifest and icons"
    VERBATIM)
  add_custom_target(${target}_page ALL DEPENDS ${outputs})
endfunction()
