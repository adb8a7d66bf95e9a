# The rooms of the code, one static library each, linking only the rooms below it:
#
#   engine  <-  headless, sdl <- web                           the engine and its backends
#   engine  <-  toolkit  <-  game  <-  services  <-  content  <-  app (and the backends)
#
# A room's headers are reachable only through the rooms it links. Every room has an include
# folder of its own in the build tree, holding links into the source tree for just its files,
# and passes it on to the rooms above; so an #include that points upward does not compile.
# On the desktop each room also gets a link check: a program of every object of the room and
# only the rooms below, so a call that reaches upward (declared below, defined above) does not
# link. Sources are found by glob, as before: a new file in a room's folder needs no edit here.
#
# Before including this file set HEADLONG_BUILD_FLAGS to an INTERFACE target with what every
# room and its users compile with (definitions, the web build's include folders and options),
# and HEADLONG_ROOM_WARNINGS to the warnings the rooms' own sources are built with.

set(HEADLONG_ROOMS_DIR ${CMAKE_BINARY_DIR}/rooms)

# Links ROOT/REL (a file or a folder of the sources) into the room's include folder.
function(headlong_room_link room rel)
  set(dst ${HEADLONG_ROOMS_DIR}/${room}/${rel})
  get_filename_component(parent ${dst} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${dst})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${rel} ${dst} SYMBOLIC)
  endif()
endfunction()

# Links every entry of the source folder REL except the names listed after it.
function(headlong_room_link_children room rel)
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${rel}
       ${CMAKE_SOURCE_DIR}/${rel}/*)
  foreach(entry ${entries})
    if(NOT entry IN_LIST ARGN)
      headlong_room_link(${room} ${rel}/${entry})
    endif()
  endforeach()
endfunction()

# headlong_room(NAME SOURCES <globs> [EXCLUDE <regex>...] [LINKS <targets>...])
# The room's include folder must be filled (headlong_room_link*) before the call.
function(headlong_room name)
  cmake_parse_arguments(R "" "" "SOURCES;EXCLUDE;LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${R_SOURCES})
  foreach(regex ${R_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${regex}")
  endforeach()
  add_library(headlong_${name} STATIC ${sources})
  target_include_directories(headlong_${name} PUBLIC ${HEADLONG_ROOMS_DIR}/${name})
  target_link_libraries(headlong_${name} PUBLIC ${HEADLONG_BUILD_FLAGS} ${R_LINKS})
  target_compile_options(headlong_${name} PRIVATE ${HEADLONG_ROOM_WARNINGS})
  set_property(GLOBAL APPEND PROPERTY HEADLONG_ROOMS ${name})
endfunction()

# The link checks, one program per room, built with everything else.
function(headlong_room_link_checks)
  set(main ${HEADLONG_ROOMS_DIR}/link_check_main.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "// Never run: it only has to link.\nint main() { return 0; }\n")
  endif()
  get_property(rooms GLOBAL PROPERTY HEADLONG_ROOMS)
  foreach(room ${rooms})
    add_executable(headlong_links_${room} ${main})
    target_link_libraries(headlong_links_${room} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,headlong_${room}>")
    set_target_properties(headlong_links_${room} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HEADLONG_ROOMS_DIR}/bin)
  endforeach()
endfunction()

# ---------------------------------------------------------------- the rooms

headlong_room_link_children(engine engine platform)
headlong_room_link_children(engine engine/platform headless sdl web)
headlong_room(engine SOURCES ${CMAKE_SOURCE_DIR}/engine/*.cpp
  EXCLUDE ".*/engine/platform/(headless|sdl|web)/.*")

headlong_room_link(headless engine/platform/headless)
headlong_room(headless SOURCES ${CMAKE_SOURCE_DIR}/engine/platform/headless/*.cpp LINKS headlong_engine)

if(HEADLONG_SDL)
  headlong_room_link(sdl engine/platform/sdl)
  headlong_room(sdl SOURCES ${CMAKE_SOURCE_DIR}/engine/platform/sdl/*.cpp LINKS headlong_engine)
endif()

# Built on the desktop too: what does not need a browser (the tilt reading) is tested there.
headlong_room_link(web engine/platform/web)
if(TARGET headlong_sdl)
  headlong_room(web SOURCES ${CMAKE_SOURCE_DIR}/engine/platform/web/*.cpp LINKS headlong_sdl)
else()
  headlong_room(web SOURCES ${CMAKE_SOURCE_DIR}/engine/platform/web/*.cpp LINKS headlong_engine)
endif()

headlong_room_link(toolkit toolkit)
headlong_room(toolkit SOURCES ${CMAKE_SOURCE_DIR}/toolkit/*.cpp LINKS headlong_engine)

headlong_room_link(game game)
headlong_room(game SOURCES ${CMAKE_SOURCE_DIR}/game/*.cpp LINKS headlong_toolkit)

headlong_room_link(services services)
headlong_room(services SOURCES ${CMAKE_SOURCE_DIR}/services/*.cpp LINKS headlong_game)

headlong_room_link(content content)
headlong_room(content SOURCES ${CMAKE_SOURCE_DIR}/content/*.cpp LINKS headlong_services)

# The app's own folder only: app/web holds the web build's main, which the web build adds.
headlong_room_link_children(app app web)
set(HEADLONG_APP_BACKENDS headlong_headless)
if(EMSCRIPTEN)
  list(APPEND HEADLONG_APP_BACKENDS headlong_web)
elseif(HEADLONG_SDL)
  list(APPEND HEADLONG_APP_BACKENDS headlong_sdl)
endif()
file(GLOB HEADLONG_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/*.cpp)
list(FILTER HEADLONG_APP_SOURCES EXCLUDE REGEX ".*/app/main\\.cpp$")
add_library(headlong_app STATIC ${HEADLONG_APP_SOURCES})
target_include_directories(headlong_app PUBLIC ${HEADLONG_ROOMS_DIR}/app)
target_link_libraries(headlong_app PUBLIC ${HEADLONG_BUILD_FLAGS} headlong_content ${HEADLONG_APP_BACKENDS})
target_compile_options(headlong_app PRIVATE ${HEADLONG_ROOM_WARNINGS})
set_property(GLOBAL APPEND PROPERTY HEADLONG_ROOMS app)
