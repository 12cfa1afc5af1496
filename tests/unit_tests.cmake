# Included by each tests/<module>/CMakeLists.txt: every *_test.cpp there is a
# unit test, every *_xtest.cpp an X session test (each in its own Xvfb with
# openbox). A file may name a different screen on its first line:
#   // xsession: --screen 3840x2160x24 --no-wm
file(GLOB unit_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
foreach(src ${unit_tests})
  get_filename_component(stem ${src} NAME_WE)
  orvanta_unit_test(NAME ${stem} SOURCES ${src} LIBS ${ORVANTA_TEST_LIBS})
endforeach()
file(GLOB x_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_xtest.cpp)
foreach(src ${x_tests})
  get_filename_component(stem ${src} NAME_WE)
  file(STRINGS ${src} first LIMIT_COUNT 1)
  set(screen 1920x1080x24)
  set(no_wm)
  if(first MATCHES "xsession:.*--screen ([0-9x]+)")
    set(screen ${CMAKE_MATCH_1})
  endif()
  if(first MATCHES "xsession:.*--no-wm")
    set(no_wm NO_WM)
  endif()
  orvanta_x11_test(NAME ${stem} SOURCES ${src} LIBS ${ORVANTA_TEST_LIBS} SCREEN ${screen} ${no_wm})
endforeach()
