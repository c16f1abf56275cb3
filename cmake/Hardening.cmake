# The program as Debian builds its own: fortified C library calls, stack
# protection, read-only relocations bound at start, position-independent
# code. Off where the sanitizers instrument the code instead. Only the
# program's libraries and executables take it: the tests' own objects keep
# their flags (and their cached objects).
if(VORNIX_SANITIZE OR VORNIX_FUZZ)
  set(vornix_harden_default OFF)
else()
  set(vornix_harden_default ON)
endif()
option(VORNIX_HARDEN "Build the program with Debian's hardening flags" ${vornix_harden_default})
if(VORNIX_HARDEN AND (VORNIX_SANITIZE OR VORNIX_FUZZ))
  message(FATAL_ERROR "VORNIX_HARDEN goes with neither VORNIX_SANITIZE nor VORNIX_FUZZ")
endif()
if(VORNIX_HARDEN)
  include(CheckPIESupported)
  check_pie_supported()
endif()

# vornix_harden(<target>...)
function(vornix_harden)
  if(NOT VORNIX_HARDEN)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    # Fortification needs the optimiser: a debug build goes without it.
    target_compile_options(${target} PRIVATE -fstack-protector-strong
      $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
    endif()
  endforeach()
endfunction()
