# The launcher, the AppStream metadata, the icons and what `cmake --install` puts where.
set(MURVEL_DESKTOP_DIR ${CMAKE_BINARY_DIR}/desktop)
# The launcher names the installed program by its full path, which is known only when installing:
# `cmake --install build --prefix ~/.local` puts it elsewhere than the configured prefix.
set(MURVEL_INSTALLED_PROGRAM "@MURVEL_INSTALLED_PROGRAM@")
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/app.desktop.in
  ${MURVEL_DESKTOP_DIR}/${MURVEL_BUNDLE_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/app.metainfo.xml.in
  ${MURVEL_DESKTOP_DIR}/${MURVEL_BUNDLE_ID}.metainfo.xml @ONLY)

set(MURVEL_APP_ICON ${PROJECT_SOURCE_DIR}/resources/desktop/app-icon.svg)
set(MURVEL_ICON_SIZES 16 22 24 32 48 64 128 256)
add_executable(murvel_render_icon ${PROJECT_SOURCE_DIR}/cmake/render-icon.cpp)
target_link_libraries(murvel_render_icon PRIVATE Qt6::Gui Qt6::Svg)
set(render_arguments)
set(rendered_icons)
foreach(size ${MURVEL_ICON_SIZES})
  set(png ${MURVEL_DESKTOP_DIR}/icons/${size}/${MURVEL_BUNDLE_ID}.png)
  list(APPEND render_arguments ${size} ${png})
  list(APPEND rendered_icons ${png})
endforeach()
add_custom_command(OUTPUT ${rendered_icons}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MURVEL_DESKTOP_DIR}/icons
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
    ${CMAKE_COMMAND} -E chdir ${MURVEL_DESKTOP_DIR} $<TARGET_FILE:murvel_render_icon> ${MURVEL_APP_ICON} ${render_arguments}
  DEPENDS murvel_render_icon ${MURVEL_APP_ICON}
  COMMENT "Rendering the application icon")
foreach(size ${MURVEL_ICON_SIZES})
  file(MAKE_DIRECTORY ${MURVEL_DESKTOP_DIR}/icons/${size})
endforeach()
add_custom_target(murvel_icons_png ALL DEPENDS ${rendered_icons})

install(TARGETS murvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "
  set(bindir ${CMAKE_INSTALL_BINDIR})
  set(datadir ${CMAKE_INSTALL_DATADIR})
  cmake_path(ABSOLUTE_PATH bindir BASE_DIRECTORY \${CMAKE_INSTALL_PREFIX})
  cmake_path(ABSOLUTE_PATH datadir BASE_DIRECTORY \${CMAKE_INSTALL_PREFIX})
  set(MURVEL_INSTALLED_PROGRAM \${bindir}/murvel)
  set(launcher \${datadir}/applications/${MURVEL_BUNDLE_ID}.desktop)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${launcher}\")
  configure_file(${MURVEL_DESKTOP_DIR}/${MURVEL_BUNDLE_ID}.desktop \$ENV{DESTDIR}\${launcher} @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \$ENV{DESTDIR}\${launcher})
")
install(FILES ${MURVEL_DESKTOP_DIR}/${MURVEL_BUNDLE_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${MURVEL_APP_ICON} RENAME ${MURVEL_BUNDLE_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${MURVEL_ICON_SIZES})
  install(FILES ${MURVEL_DESKTOP_DIR}/icons/${size}/${MURVEL_BUNDLE_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# The translations are compiled into the program: there is nothing else to install.
