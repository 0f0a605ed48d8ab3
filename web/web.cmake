# The web build (emcmake cmake): the game and the machine on the browser
# host, built with emscripten into a folder of static files, site/. The native
# libraries (PNG, SDL) are not used here.

file(GLOB WEB_SOURCES CONFIGURE_DEPENDS src/game.cpp
  src/machine/*.cpp src/machine/fonts/*.cpp src/hosts/*.cpp src/hosts/web/*.cpp
  src/playfield/*.cpp src/shot/*.cpp src/flight/*.cpp src/shell/*.cpp)
# The PNG writer needs libpng; the page saves its canvas with the browser's encoder.
list(FILTER WEB_SOURCES EXCLUDE REGEX "/src/hosts/(screenshot|png_library)\\.cpp$")
# The page reads no files: its stroked fonts are compiled in (hosts/web/web_fonts.cpp,
# from web_fonts.inc, written here from data/fonts/).
list(FILTER WEB_SOURCES EXCLUDE REGEX "/src/machine/fonts/font_files\\.cpp$")
file(READ ${CMAKE_SOURCE_DIR}/data/fonts/triplex.jhf DD_WEB_TRIPLEX)
file(READ ${CMAKE_SOURCE_DIR}/data/fonts/sansserif.jhf DD_WEB_SANSSERIF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/data/fonts/triplex.jhf ${CMAKE_SOURCE_DIR}/data/fonts/sansserif.jhf)
configure_file(web/web_fonts.inc.in ${CMAKE_BINARY_DIR}/web_fonts.inc @ONLY)

set(SITE_DIR ${CMAKE_BINARY_DIR}/site)
# No copy of the fonts stays in the site from a build that served them as files.
file(REMOVE ${SITE_DIR}/triplex.jhf ${SITE_DIR}/sansserif.jhf)
# The page plays a player elsewhere through the relay it came from: the game's
# messages and key source, over the browser's WebSocket.
# A match kept and shared from the page: the desktop's replay file, its link
# form, and its GIF, made by playing the replay headless with the desktop's encoder.
set(WEB_KEEP_SOURCES src/web_keep.cpp src/hosts/headless/headless_host.cpp
  src/record/replay_file.cpp src/record/replay_link.cpp src/record/replay_host.cpp
  src/record/replay_pace.cpp src/record/match_recorder.cpp src/record/gif_recorder.cpp
  src/record/gif_encoder.cpp src/record/replay_gif.cpp)
add_library(dskduel_code OBJECT ${WEB_SOURCES} src/app/address_options.cpp src/web_main.cpp
  src/web_watch.cpp src/web_room.cpp src/net/message.cpp src/net/net_keys.cpp src/net/handshake.cpp
  src/net/another_match.cpp src/net/watch_keys.cpp src/net/match_status.cpp ${WEB_KEEP_SOURCES})
target_include_directories(dskduel_code PRIVATE src ${CMAKE_BINARY_DIR})
target_compile_definitions(dskduel_code PRIVATE DD_VERSION="${PROJECT_VERSION}")
# The page is fetched before it plays: optimised for size, over the whole program.
# Nothing in it asks an object its type, so only what the exceptions need is kept
# of the types' run-time information.
target_compile_options(dskduel_code PRIVATE -fexceptions -fno-rtti -Oz -flto)
set(WEB_HOST_JS ${CMAKE_SOURCE_DIR}/src/hosts/web/host.js)
# The glue reads only what page.js hands it, and decodes text with the browser's TextDecoder.
set(WEB_LINK_OPTIONS -fexceptions -flto -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -lwebsocket.js
  -sFILESYSTEM=0 -sMALLOC=emmalloc -sEXPORTED_RUNTIME_METHODS=[] --pre-js ${WEB_HOST_JS}
  -sINCOMING_MODULE_JS_API=[print,printErr,onAbort] -sTEXTDECODER=2)

# The game's waits unwind the stack to the browser (asyncify). The functions
# that can never be on the stack then are left uninstrumented, which keeps the
# code a quarter smaller: asyncify_remove.py finds them in the same program
# linked plainly, at -O1 and with its function names, and in the game's bitcode.
# The list is a relative path: emcc would read dots in a path as blanks, and the
# link runs here. quiet_link.py leaves out binaryen's note for each name in it
# that the final link's optimiser inlined away.
add_executable(dskduel_plain $<TARGET_OBJECTS:dskduel_code>)
target_link_options(dskduel_plain PRIVATE ${WEB_LINK_OPTIONS} -O1 --profiling-funcs)
set_target_properties(dskduel_plain PROPERTIES
  SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plain LINK_DEPENDS ${WEB_HOST_JS})
set(ASYNCIFY_REMOVE ${CMAKE_BINARY_DIR}/asyncify_remove)
add_custom_command(OUTPUT ${ASYNCIFY_REMOVE}
  COMMAND python3 ${CMAKE_SOURCE_DIR}/web/asyncify_remove.py
    $<TARGET_FILE_DIR:dskduel_plain>/dskduel_plain.wasm ${ASYNCIFY_REMOVE} $<TARGET_OBJECTS:dskduel_code>
  DEPENDS dskduel_plain ${CMAKE_SOURCE_DIR}/web/asyncify_remove.py
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR} COMMAND_EXPAND_LISTS VERBATIM)
add_custom_target(dskduel_asyncify_remove DEPENDS ${ASYNCIFY_REMOVE})

add_executable(dskduel $<TARGET_OBJECTS:dskduel_code>)
add_dependencies(dskduel dskduel_asyncify_remove)
target_link_options(dskduel PRIVATE ${WEB_LINK_OPTIONS} -Oz -sASYNCIFY -sASYNCIFY_REMOVE=[@asyncify_remove])
set_target_properties(dskduel PROPERTIES
  SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${SITE_DIR} LINK_DEPENDS "${WEB_HOST_JS};${ASYNCIFY_REMOVE}"
  RULE_LAUNCH_LINK "python3 ${CMAKE_SOURCE_DIR}/web/quiet_link.py")
# Asyncify instruments the code after the link's last optimisation; optimising
# it again, until that changes nothing, takes up what the instrumentation left.
# The glue around it is made small as the page's own scripts are.
find_program(DD_WASM_OPT wasm-opt REQUIRED)
add_custom_command(TARGET dskduel POST_BUILD
  COMMAND ${DD_WASM_OPT} --mvp-features -Oz --converge ${SITE_DIR}/dskduel.wasm
    -o ${SITE_DIR}/dskduel.wasm
  COMMAND python3 ${CMAKE_SOURCE_DIR}/web/minify_js.py ${SITE_DIR}/dskduel.js ${SITE_DIR}/dskduel.js
  VERBATIM)

# The icons in site/icons/ come from the native icon drawer (scripts/build-web.sh).
file(GLOB PAGE_FILES CONFIGURE_DEPENDS web/index.html web/page.css web/manifest.webmanifest)
foreach(file ${PAGE_FILES})
  get_filename_component(name ${file} NAME)
  configure_file(${file} ${SITE_DIR}/${name} COPYONLY)
endforeach()
# The game's code carries the stroked fonts, whose licence asks for its
# acknowledgement to go with them; the copyright file says what covers the rest.
configure_file(packaging/copyright ${SITE_DIR}/copyright.txt COPYONLY)
# The page's own scripts go without their comments and blanks, their local names short.
set(PAGE_SCRIPTS)
foreach(name page.js gamepad.js sw.js)
  add_custom_command(OUTPUT ${SITE_DIR}/${name}
    COMMAND python3 ${CMAKE_SOURCE_DIR}/web/minify_js.py
      ${CMAKE_SOURCE_DIR}/web/${name} ${SITE_DIR}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${name} ${CMAKE_SOURCE_DIR}/web/minify_js.py
      ${CMAKE_CURRENT_LIST_FILE} VERBATIM)
  list(APPEND PAGE_SCRIPTS ${SITE_DIR}/${name})
endforeach()
add_custom_target(page_scripts ALL DEPENDS ${PAGE_SCRIPTS})
