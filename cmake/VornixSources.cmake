# One static library per subsystem, so that work on one folder never breaks the
# build of another. Files directly in src/<sub>/ are Qt-free (vornix_<sub>);
# files in src/<sub>/qt/ need Qt (vornix_<sub>_qt); src/app/ is the window layer.
# Sources are picked up by folder: a new file needs no CMake edit.

function(vornix_glob out dir)
  file(GLOB found CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/${dir}/*.h
    ${CMAKE_SOURCE_DIR}/src/${dir}/*.ui)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# vornix_core_library(<sub> DEPS <targets>...)
function(vornix_core_library sub)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  vornix_glob(files ${sub})
  if(NOT files)
    set(files ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(vornix_${sub} STATIC ${files})
  target_include_directories(vornix_${sub} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(vornix_${sub} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(vornix_${sub} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  vornix_harden(vornix_${sub})
endfunction()

# vornix_qt_library(<sub> DEPS <targets>...)
function(vornix_qt_library sub)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  if(sub STREQUAL "app")
    vornix_glob(files app)
    set(name vornix_app)
    set(uidir ${CMAKE_SOURCE_DIR}/src/app)
  else()
    vornix_glob(files ${sub}/qt)
    set(name vornix_${sub}_qt)
    set(uidir ${CMAKE_SOURCE_DIR}/src/${sub}/qt)
  endif()
  if(NOT files)
    set(files ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${files})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON
    AUTOUIC_SEARCH_PATHS ${uidir})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Qt6::Widgets Qt6::DBus PRIVATE ${ARG_PRIVATE_DEPS})
  vornix_harden(${name})
endfunction()
