# Sources are collected by folder so that each subsystem owns its files without
# editing a shared list: src/<sub>/*.cpp is Qt-free core, src/<sub>/qt/* and
# src/app/* are the Qt side.
set(VORNIX_SUBSYSTEMS tasks scheduler editor find update platform)

function(vornix_collect_core out)
  set(files)
  foreach(sub IN LISTS VORNIX_SUBSYSTEMS)
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/src/${sub}/*.cpp ${CMAKE_SOURCE_DIR}/src/${sub}/*.h)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(vornix_collect_gui out)
  set(files)
  set(uidirs)
  foreach(dir IN ITEMS app tasks/qt scheduler/qt editor/qt find/qt update/qt platform/qt)
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/${dir}/*.h
      ${CMAKE_SOURCE_DIR}/src/${dir}/*.ui)
    list(APPEND files ${found})
    list(APPEND uidirs ${CMAKE_SOURCE_DIR}/src/${dir})
  endforeach()
  list(FILTER files EXCLUDE REGEX "/src/main\\.cpp$")
  set(${out} ${files} PARENT_SCOPE)
  set(VORNIX_UI_DIRS ${uidirs} PARENT_SCOPE)
endfunction()
