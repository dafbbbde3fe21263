# Writes the desktop entry at install time, when the final prefix is known, and
# installs it: its Exec line names the installed program by its full path.
#   KESTRAVE_BINDIR (where the program goes, relative to the prefix or absolute),
#   KESTRAVE_DESKTOP_IN (template), KESTRAVE_DESKTOP_OUT (file written), and the
#   install's CMAKE_INSTALL_PREFIX, DESTDIR and manifest as cmake_install.cmake has them.

# A desktop entry string value: backslash and control characters escaped.
function(desktop_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# One argument of an Exec line, before the string escaping of the whole value:
# quoted when it holds anything but plainly safe characters (quoting is always
# allowed), with ", `, $ and \ escaped inside the quotes, and % doubled.
function(desktop_exec_argument out arg)
  if(NOT arg MATCHES "^[A-Za-z0-9_./+,:@=-]+$")
    string(REPLACE "\\" "\\\\" arg "${arg}")
    string(REPLACE "\"" "\\\"" arg "${arg}")
    string(REPLACE "`" "\\`" arg "${arg}")
    string(REPLACE "$" "\\$" arg "${arg}")
    set(arg "\"${arg}\"")
  endif()
  string(REPLACE "%" "%%" arg "${arg}")
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

if(IS_ABSOLUTE "${KESTRAVE_BINDIR}")
  set(program "${KESTRAVE_BINDIR}/kestrave")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${KESTRAVE_BINDIR}/kestrave")
endif()
# settings.txt lives in the working directory: a launcher would start the program in
# the home folder, so it starts in the user's config folder for Kestrave, made when
# missing, and in the home folder when that cannot be made. XDG_CONFIG_HOME counts
# only as an absolute path (unset, empty or relative: ~/.config). The program's
# path arrives as $0, so no path is ever re-read by the shell.
set(script [=[c=$XDG_CONFIG_HOME; case $c in /*) ;; *) c=$HOME/.config ;; esac; d=$c/kestrave; mkdir -p -- "$d" && cd -- "$d" || cd -- "$HOME"; exec "$0"]=])
set(KESTRAVE_EXEC "")
foreach(arg sh -c "${script}" "${program}")
  desktop_exec_argument(quoted "${arg}")
  string(APPEND KESTRAVE_EXEC " ${quoted}")
endforeach()
string(STRIP "${KESTRAVE_EXEC}" KESTRAVE_EXEC)
desktop_string(KESTRAVE_EXEC "${KESTRAVE_EXEC}")
desktop_string(KESTRAVE_TRY_EXEC "${program}")

configure_file("${KESTRAVE_DESKTOP_IN}" "${KESTRAVE_DESKTOP_OUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES "${KESTRAVE_DESKTOP_OUT}")
