# The WebAssembly build, configured by scripts/web.sh through emcmake: the same rooms as the
# desktop build, with engine/platform/web as the window backend and app/web's main, and SDL2 and
# SQLite built from Debian's source packages into a cache folder. The header-only libraries come
# from the host through a folder of links: the whole of /usr/include would bring the host's C
# library in.
# HEADLONG_WEB_DEPS is that cache folder: sdl2/ (installed), sqlite/sqlite3.{c,h}, include/.

if(NOT HEADLONG_WEB_DEPS)
  message(FATAL_ERROR "HEADLONG_WEB_DEPS is not set: build the web game with scripts/web.sh")
endif()

# Our own SDL2 build: emscripten's stand-in config would ask for its downloadable port.
set(SDL2_DIR ${HEADLONG_WEB_DEPS}/sdl2/lib/cmake/SDL2 CACHE PATH "" FORCE)
find_package(SDL2 REQUIRED CONFIG NO_CMAKE_FIND_ROOT_PATH)

# -ffp-contract=off comes from the top-level file, which sets it before including this one: the
# simulation must give the desktop's bits here too.
# C++ exceptions as WebAssembly's own (settings and input parsing catch them).
set(HEADLONG_WEB_COMPILE -fwasm-exceptions)
# The desktop build (GCC, -Werror in CI) is the gate for warnings; clang only adds notes here.
set(HEADLONG_WEB_WARNINGS ${HEADLONG_WARNINGS} -Wno-deprecated-experimental-coroutine)
list(REMOVE_ITEM HEADLONG_WEB_WARNINGS -Werror)
set(HEADLONG_FONT_FILE /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(HEADLONG_SHIPPED_ATLAS headlong-font.atlas)  # FontAtlas::kShippedName, at the root of the page's files

add_library(headlong_sqlite STATIC ${HEADLONG_WEB_DEPS}/sqlite/sqlite3.c)
target_include_directories(headlong_sqlite SYSTEM PUBLIC ${HEADLONG_WEB_DEPS}/sqlite)
# One thread, no extensions, and a rollback journal: the write-ahead log wants shared memory,
# which a browser's file system does not have.
target_compile_definitions(headlong_sqlite PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_OMIT_WAL SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_DQS=0 SQLITE_OMIT_DEPRECATED)
target_compile_options(headlong_sqlite PRIVATE -w)

# The same rooms as the desktop (cmake/rooms.cmake), with the web backend on top of the SDL one.
add_library(headlong_build_flags INTERFACE)
target_include_directories(headlong_build_flags SYSTEM INTERFACE ${CMAKE_SOURCE_DIR}/engine/platform/web/compat
  ${HEADLONG_WEB_DEPS}/include ${HEADLONG_WEB_DEPS}/include/stb)
target_compile_options(headlong_build_flags INTERFACE ${HEADLONG_WEB_WARNINGS} ${HEADLONG_WEB_COMPILE})
target_compile_definitions(headlong_build_flags INTERFACE HEADLONG_VERSION="${PROJECT_VERSION}"
  HEADLONG_FONT_DIR="/usr/share/fonts/truetype/dejavu" HEADLONG_HAVE_SDL=1 HEADLONG_WEB=1)
set(HEADLONG_BUILD_FLAGS headlong_build_flags)
set(HEADLONG_ROOM_WARNINGS "")
set(HEADLONG_SDL ON)
include(${CMAKE_SOURCE_DIR}/cmake/rooms.cmake)
target_link_libraries(headlong_engine PUBLIC headlong_sqlite)
target_link_libraries(headlong_sdl PUBLIC SDL2::SDL2-static)

# The font atlas is baked once by the build, as on the desktop, here by the baker built for
# node (it reads and writes the machine's files), and goes inside the game.
find_program(HEADLONG_NODE node REQUIRED)
add_executable(headlong_bake_font ${CMAKE_SOURCE_DIR}/tools/bake_font.cpp)
target_link_libraries(headlong_bake_font PRIVATE headlong_engine)
target_link_options(headlong_bake_font PRIVATE ${HEADLONG_WEB_COMPILE} -sNODERAWFS=1 -sENVIRONMENT=node
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sSINGLE_FILE=1)  # one file: this emscripten fetches a separate .wasm with node 20s fetch, which wants a URL
set(HEADLONG_FONT_ATLAS ${CMAKE_BINARY_DIR}/headlong-font.atlas)
add_custom_command(OUTPUT ${HEADLONG_FONT_ATLAS}
  COMMAND ${HEADLONG_NODE} $<TARGET_FILE:headlong_bake_font> ${HEADLONG_FONT_ATLAS}
  DEPENDS headlong_bake_font ${HEADLONG_FONT_FILE}
  COMMENT "Baking the font atlas")
add_custom_target(headlong_font_atlas DEPENDS ${HEADLONG_FONT_ATLAS})

add_executable(headlong ${CMAKE_SOURCE_DIR}/app/web/web_main.cpp)
target_link_libraries(headlong PRIVATE headlong_app)
add_dependencies(headlong headlong_font_atlas)

# CMake mangles '$' in link options, so the settings that name library functions go in a file.
set(HEADLONG_WEB_RSP ${CMAKE_BINARY_DIR}/web-link.rsp)
file(WRITE ${HEADLONG_WEB_RSP}
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[\"$autoResumeAudioContext\",\"$dynCall\"]\n"
  "-sEXPORTED_RUNTIME_METHODS=[\"FS\",\"UTF8ToString\",\"ccall\"]\n"
  "-sEXPORTED_FUNCTIONS=[\"_main\",\"_headlong_state\",\"_headlong_locate\",\"_headlong_store\"]\n")
target_link_options(headlong PRIVATE ${HEADLONG_WEB_COMPILE} "@${HEADLONG_WEB_RSP}"
  -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web -sEXIT_RUNTIME=0 -lidbfs.js
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/engine/platform/web/headlong_pre.js"
  "SHELL:--embed-file ${HEADLONG_FONT_ATLAS}@/${HEADLONG_SHIPPED_ATLAS}")
set_target_properties(headlong PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/engine/platform/web/headlong_pre.js;${HEADLONG_FONT_ATLAS}")

# The home-screen icons, drawn from the game's art by a tool built for node, as the font baker is.
add_executable(headlong_make_icons ${CMAKE_SOURCE_DIR}/tools/make_icons.cpp)
target_link_libraries(headlong_make_icons PRIVATE headlong_content)
target_link_options(headlong_make_icons PRIVATE ${HEADLONG_WEB_COMPILE} -sNODERAWFS=1 -sENVIRONMENT=node
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sSINGLE_FILE=1)
set(HEADLONG_ICONS ${CMAKE_BINARY_DIR}/icon-192.png ${CMAKE_BINARY_DIR}/icon-512.png)
add_custom_command(OUTPUT ${HEADLONG_ICONS}
  COMMAND ${HEADLONG_NODE} $<TARGET_FILE:headlong_make_icons> ${CMAKE_BINARY_DIR}
  DEPENDS headlong_make_icons
  COMMENT "Drawing the app's icons")

# The page, the manifest and the service worker beside the game, and compressed copies of them
# all (brotli ones where Debian's brotli is installed).
find_program(HEADLONG_BROTLI brotli)
find_program(HEADLONG_GZIP gzip REQUIRED)
set(HEADLONG_APP_DIR ${CMAKE_SOURCE_DIR}/app/web)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/index.html ${CMAKE_BINARY_DIR}/sw.js ${CMAKE_BINARY_DIR}/manifest.webmanifest
  COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_BINARY_DIR} -DSOURCE=${HEADLONG_APP_DIR} -DGZIP=${HEADLONG_GZIP}
          "-DBROTLI=$<$<BOOL:${HEADLONG_BROTLI}>:${HEADLONG_BROTLI}>" -P ${CMAKE_SOURCE_DIR}/cmake/web_app.cmake
  DEPENDS headlong ${HEADLONG_ICONS} ${HEADLONG_APP_DIR}/index.html ${HEADLONG_APP_DIR}/sw.js
          ${HEADLONG_APP_DIR}/manifest.webmanifest ${CMAKE_SOURCE_DIR}/cmake/web_app.cmake
  COMMENT "Writing the web app's page, manifest and service worker, and compressing them")
add_custom_target(headlong_web_app ALL DEPENDS ${CMAKE_BINARY_DIR}/index.html ${CMAKE_BINARY_DIR}/sw.js ${HEADLONG_ICONS})

# The simulation for node: the same runner with no window (--headless), on the machine's own
# files, so the replays recorded by the desktop build are re-driven here to the same hashes
# (tests/web/replays.test.mjs) and timed (bench/replay_bench.cpp).
add_executable(headlong_node ${CMAKE_SOURCE_DIR}/app/main.cpp)
target_link_libraries(headlong_node PRIVATE headlong_app)
# WebGL 2 is linked for the renderer's calls, which a headless run never makes.
target_link_options(headlong_node PRIVATE ${HEADLONG_WEB_COMPILE} -sNODERAWFS=1 -sENVIRONMENT=node
  -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sEXIT_RUNTIME=1 -sSINGLE_FILE=1)
set_target_properties(headlong_node PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
