# Installs the build into a fresh prefix and checks what a desktop needs is there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(expected
  bin/OvSentry bin/OvLauncher bin/ovtool
  share/applications/ovsentry.desktop share/applications/ovlauncher.desktop
  share/icons/hicolor/scalable/apps/ovsentry.svg share/icons/hicolor/scalable/apps/ovlauncher.svg
  share/locale/de/LC_MESSAGES/ovlauncher.mo share/locale/de/LC_MESSAGES/ovsentry.mo
  share/locale/de/LC_MESSAGES/units.mo
  share/ovlauncher/pam.d/ovlauncher)
if(WITH_MOBILE)
  list(APPEND expected bin/OvMobile share/applications/ovmobile.desktop share/icons/hicolor/scalable/apps/ovmobile.svg
    share/locale/de/LC_MESSAGES/ovmobile.mo)
endif()
foreach(f IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# every entry names a program and an icon that were installed
file(GLOB entries ${PREFIX}/share/applications/*.desktop)
foreach(entry IN LISTS entries)
  file(STRINGS ${entry} exec REGEX "^Exec=")
  file(STRINGS ${entry} icon REGEX "^Icon=")
  string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec "${exec}")
  string(REGEX REPLACE "^Icon=" "" icon "${icon}")
  if(NOT EXISTS ${PREFIX}/bin/${exec} OR NOT EXISTS ${PREFIX}/share/icons/hicolor/scalable/apps/${icon}.svg)
    message(FATAL_ERROR "${entry}: ${exec} or ${icon} missing")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
