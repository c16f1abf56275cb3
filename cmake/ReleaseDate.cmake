# The release date the metainfo and the changelog give: SOURCE_DATE_EPOCH
# when the builder sets one (reproducible builds), else the date of the last
# commit, else today. VORNIX_RELEASE_DATE is 2027-01-05, VORNIX_CHANGELOG_DATE
# the same moment as Debian's changelog writes it, VORNIX_RELEASE_EPOCH in
# seconds (for help2man's date).
set(_vornix_epoch "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(_vornix_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _vornix_epoch
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _vornix_git)
    if(NOT _vornix_git EQUAL 0)
      set(_vornix_epoch "")
    endif()
    # A new commit moves the date: configure again after one.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _vornix_git_dir
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_vornix_git_dir AND EXISTS ${_vornix_git_dir}/logs/HEAD)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_vornix_git_dir}/logs/HEAD)
    endif()
  endif()
endif()
if(NOT _vornix_epoch MATCHES "^[0-9]+$")
  set(_vornix_epoch "")
endif()

# string(TIMESTAMP) reads SOURCE_DATE_EPOCH from the environment.
set(_vornix_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(_vornix_epoch)
  set(ENV{SOURCE_DATE_EPOCH} "${_vornix_epoch}")
else()
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
string(TIMESTAMP VORNIX_RELEASE_EPOCH "%s" UTC)
string(TIMESTAMP VORNIX_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VORNIX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(_vornix_saved_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  set(ENV{SOURCE_DATE_EPOCH} "${_vornix_saved_epoch}")
endif()
