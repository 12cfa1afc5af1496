# Install layout (cmake --install <build> [--prefix <prefix>]):
#   <prefix>/lib/orvanta/        orvanta, ov_scroll and ov-capture side by side
#                                (the main program finds ov_scroll beside itself)
#   <prefix>/bin/orvanta         launcher that runs lib/orvanta/orvanta
#   <prefix>/share/icons/hicolor/<size>/apps/io.orvanta.app.png
#   <prefix>/share/applications/io.orvanta.app.desktop
# Components: "program" (main program, launcher, desktop entry), "helpers", "icons".
set(ORVANTA_APP_ID io.orvanta.app)
set(ORVANTA_PROGRAM_DIR lib/orvanta)

if(TARGET orvanta)
  install(TARGETS orvanta RUNTIME DESTINATION ${ORVANTA_PROGRAM_DIR} COMPONENT program)

  # The launcher finds the program relative to itself, so the installed tree
  # can be moved (or staged with DESTDIR) as a whole.
  set(launcher ${CMAKE_BINARY_DIR}/install/orvanta)
  file(WRITE ${launcher}
    "#!/bin/sh\n"
    "# Starts Orvanta from its program folder.\n"
    "here=$(dirname \"$(readlink -f \"$0\")\")\n"
    "exec \"$here/../${ORVANTA_PROGRAM_DIR}/orvanta\" \"$@\"\n")
  install(PROGRAMS ${launcher} DESTINATION bin COMPONENT program)

  set(desktop_entry ${CMAKE_BINARY_DIR}/install/${ORVANTA_APP_ID}.desktop)
  file(WRITE ${desktop_entry}
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Orvanta\n"
    "Comment=Docked panel with tasks, folders, notes, a terminal and screen capture\n"
    "Exec=orvanta\n"
    "Icon=${ORVANTA_APP_ID}\n"
    "Terminal=false\n"
    "Categories=Utility;\n")
  install(FILES ${desktop_entry} DESTINATION share/applications COMPONENT program)
endif()

foreach(helper ov_scroll ov-capture)
  if(TARGET ${helper})
    install(TARGETS ${helper} RUNTIME DESTINATION ${ORVANTA_PROGRAM_DIR} COMPONENT helpers)
  endif()
endforeach()

# Source icon -> size folder of the hicolor theme.
set(icon_sizes
  32x32.png 32x32
  128x128.png 128x128
  128x128@2x.png 256x256
  icon.png 512x512)
while(icon_sizes)
  list(POP_FRONT icon_sizes file size)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/${file}
          DESTINATION share/icons/hicolor/${size}/apps
          RENAME ${ORVANTA_APP_ID}.png
          COMPONENT icons)
endwhile()
