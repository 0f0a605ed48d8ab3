# The web build (emcmake cmake): the game and the machine on the browser
# host, built with emscripten into a folder of static files, site/. The native
# libraries (PNG, SDL) are not used here.

file(GLOB WEB_SOURCES CONFIGURE_DEPENDS src/game.cpp
  src/machine/*.cpp src/machine/fonts/*.cpp src/hosts/*.cpp src/hosts/web/*.cpp
  src/playfield/*.cpp src/shot/*.cpp src/flight/*.cpp src/shell/*.cpp)
# The PNG writer needs libpng; the page saves its canvas with the browser's encoder.
list(FILTER WEB_SOURCES EXCLUDE REGEX "/src/hosts/screenshot\\.cpp$")
# The page reads no files: its stroked fonts are compiled in (hosts/web/web_fonts.cpp,
# from web_fonts.inc, written here from data/fonts/).
list(FILTER WEB_SOURCES EXCLUDE REGEX "/src/machine/fonts/font_files\\.cpp$")
file(READ ${CMAKE_SOURCE_DIR}/data/fonts/triplex.jhf DD_WEB_TRIPLEX)
file(READ ${CMAKE_SOURCE_DIR}/data/fonts/sansserif.jhf DD_WEB_SANSSERIF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/data/fonts/triplex.jhf ${CMAKE_SOURCE_DIR}/data/fonts/sansserif.jhf)
configure_file(web/web_fonts.inc.in ${CMAKE_BINARY_DIR}/web_fonts.inc @ONLY)

set(SITE_DIR ${CMAKE_BINARY_DIR}/site)
# The page plays a player elsewhere through the relay it came from: the game's
# messages and key source, over the browser's WebSocket.
# A match kept and shared from the page: the desktop's replay file, its link
# form, and its GIF, made by playing the replay headless with the desktop's encoder.
set(WEB_KEEP_SOURCES src/web_keep.cpp src/hosts/headless/headless_host.cpp
  src/record/replay_file.cpp src/record/replay_link.cpp src/record/replay_host.cpp
  src/record/replay_pace.cpp src/record/match_recorder.cpp src/record/gif_recorder.cpp
  src/record/gif_encoder.cpp src/record/replay_gif.cpp)
add_executable(dskduel ${WEB_SOURCES} src/app/address_options.cpp src/web_main.cpp
  src/net/message.cpp src/net/net_keys.cpp src/net/handshake.cpp ${WEB_KEEP_SOURCES})
target_include_directories(dskduel PRIVATE src ${CMAKE_BINARY_DIR})
target_compile_definitions(dskduel PRIVATE DD_VERSION="${PROJECT_VERSION}")
# The page is fetched before it plays: optimised for size, over the whole program.
target_compile_options(dskduel PRIVATE -fexceptions -Oz -flto)
set(WEB_HOST_JS ${CMAKE_SOURCE_DIR}/src/hosts/web/host.js)
target_link_options(dskduel PRIVATE
  -fexceptions -Oz -flto -sASYNCIFY -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -lwebsocket.js
  -sFILESYSTEM=0 -sMALLOC=emmalloc
  -sEXPORTED_RUNTIME_METHODS=[] --pre-js ${WEB_HOST_JS})
set_target_properties(dskduel PROPERTIES
  SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${SITE_DIR} LINK_DEPENDS ${WEB_HOST_JS})

# The icons in site/icons/ come from the native icon drawer (scripts/build-web.sh).
file(GLOB PAGE_FILES CONFIGURE_DEPENDS web/index.html web/page.js web/gamepad.js web/page.css
  web/manifest.webmanifest web/sw.js)
foreach(file ${PAGE_FILES})
  get_filename_component(name ${file} NAME)
  configure_file(${file} ${SITE_DIR}/${name} COPYONLY)
endforeach()
