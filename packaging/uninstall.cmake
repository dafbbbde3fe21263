# cmake -DMANIFEST=build/install_manifest.txt -P uninstall.cmake
# Removes every file the last install wrote, then the program's own documentation
# folder when it is left empty. The manifest holds the paths under the prefix;
# set DESTDIR as for the install.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: ${MANIFEST} not found (install first)")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(f IN LISTS files)
  set(f "$ENV{DESTDIR}${f}")
  if(IS_SYMLINK "${f}" OR EXISTS "${f}")
    message(STATUS "Removing ${f}")
    file(REMOVE "${f}")
  endif()
  if(f MATCHES "/share/doc/kestrave/[^/]+$")
    get_filename_component(doc "${f}" DIRECTORY)
  endif()
endforeach()
if(doc AND IS_DIRECTORY "${doc}")
  file(GLOB left "${doc}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${doc}")
  endif()
endif()
