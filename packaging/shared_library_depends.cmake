# Read by cpack (CPACK_PROJECT_CONFIG_FILE): the runtime library's package depends on the
# shared libraries it needs at the versions dpkg-shlibdeps finds, as Debian's own packages do.
# CPack's own SHLIBDEPS would do it too, but also writes maintainer scripts that call ldconfig,
# which the package's trigger already does.
if(CPACK_GENERATOR STREQUAL "DEB" AND EXISTS "${CPACK_WAVETOOLS_SHARED_LIBRARY}")
  set(scratch "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
  file(MAKE_DIRECTORY "${scratch}/debian")
  file(TOUCH "${scratch}/debian/control")
  execute_process(COMMAND dpkg-shlibdeps -O -e "${CPACK_WAVETOOLS_SHARED_LIBRARY}"
    WORKING_DIRECTORY "${scratch}" OUTPUT_VARIABLE found ERROR_VARIABLE ignored
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT found MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps (from dpkg-dev) could not tell what "
      "${CPACK_WAVETOOLS_SHARED_LIBRARY} depends on")
  endif()
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
  file(REMOVE_RECURSE "${scratch}")
endif()
