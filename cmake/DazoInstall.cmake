# Installation of the deliverables: each shared library with a versioned SONAME, its C header
# under include/dazo/ and a pkg-config file; the conversion program under bin/.
include_guard(GLOBAL)
include(GNUInstallDirs)

# dazo_interface_version(<variable> FILE <source> REGEX <regex>)
# Sets <variable> to the first group of REGEX in FILE, the version a source file states, so
# that the SONAME cannot drift from what the library reports at run time.
function(dazo_interface_version variable)
  cmake_parse_arguments(ARG "" "FILE;REGEX" "" ${ARGN})
  file(STRINGS ${ARG_FILE} lines REGEX "${ARG_REGEX}")
  if(NOT lines MATCHES "${ARG_REGEX}")
    message(FATAL_ERROR "no interface version matching '${ARG_REGEX}' in ${ARG_FILE}")
  endif()
  set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# dazo_install_library(<target> SOVERSION <n> [VERSION <x.y.z>] [HEADER <file>]
#                      [DESCRIPTION <text>])
# Installs the shared library <target> as lib<target>.so.<VERSION> with the SONAME
# lib<target>.so.<n> and the link name lib<target>.so. With a HEADER, also the header (as
# <dazo/name.h>) and lib/pkgconfig/<target>.pc; without one the library is a private
# dependency of another, installed beside it.
function(dazo_install_library target)
  cmake_parse_arguments(ARG "" "SOVERSION;VERSION;HEADER;DESCRIPTION" "" ${ARGN})
  if(NOT ARG_VERSION)
    set(ARG_VERSION ${ARG_SOVERSION})
  endif()
  set_target_properties(${target} PROPERTIES SOVERSION ${ARG_SOVERSION} VERSION ${ARG_VERSION})
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  if(NOT ARG_HEADER)
    return()
  endif()
  install(FILES ${ARG_HEADER} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dazo)

  # The prefix is known only when installing (cmake --install --prefix P), so the file is
  # written then, from a template that holds everything else.
  set(template ${CMAKE_BINARY_DIR}/pkgconfig/${target}.pc.in)
  set(pc_file ${CMAKE_BINARY_DIR}/pkgconfig/${target}.pc)
  file(WRITE ${template} "prefix=@DAZO_PC_PREFIX@
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: ${target}
Description: ${ARG_DESCRIPTION}
Version: ${ARG_VERSION}
Libs: -L\${libdir} -l${target}
Cflags: -I\${includedir}
")
  install(CODE "set(DAZO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
configure_file(\"${template}\" \"${pc_file}\" @ONLY)")
  install(FILES ${pc_file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
