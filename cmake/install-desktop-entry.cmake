# Run by cmake --install: the menu entry starts bin/vessik by its full path,
# which is known only now (--prefix may differ from the configured one).
set(path "${CMAKE_INSTALL_PREFIX}/bin/vessik")
# Quoted as the desktop entry format wants: \ " ` $ escaped inside the quotes,
# then every backslash once more for the string value, and % doubled.
foreach(c "\\" "\"" "`" "$")
  string(REPLACE "${c}" "\\${c}" path "${path}")
endforeach()
string(REPLACE "\\" "\\\\" path "${path}")
string(REPLACE "%" "%%" path "${path}")
set(VESSIK_LAUNCHER "${path}")
configure_file("${VESSIK_SOURCE_DIR}/resources/vessik.desktop.in" "${VESSIK_BINARY_DIR}/vessik.desktop" @ONLY)
file(INSTALL "${VESSIK_BINARY_DIR}/vessik.desktop" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
