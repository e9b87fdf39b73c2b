# display_demo: the display path end to end, shown on the SDL backend (a
# person looks at it; under Xvfb the screen is grabbed) or read back headless.
add_executable(display_demo ${CMAKE_CURRENT_SOURCE_DIR}/display_demo/display_demo.cpp)
target_link_libraries(display_demo PRIVATE kq)
set_target_properties(display_demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# The eight depth and window combinations: on an X server, the grabbed
# screen against one computed from the picture's definition with Pillow;
# headless, the emulated display's read-back against the same.
find_program(ZORBLIN_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZORBLIN_SYSTEM_PYTHON)
  set(ZORBLIN_SYSTEM_PYTHON python3)
endif()
set(DISPLAY_DEMO_CHECK ${CMAKE_CURRENT_SOURCE_DIR}/display_demo/check_display_demo.py)
set(DISPLAY_DEMO_WORK ${CMAKE_CURRENT_BINARY_DIR}/display_demo_screens)
set(DISPLAY_DEMO_XVFB_TESTS)
foreach(kind window fullscreen)
  foreach(depth 8 16 24 32)
    add_test(NAME display_demo.headless.${kind}_${depth}
      COMMAND ${ZORBLIN_SYSTEM_PYTHON} ${DISPLAY_DEMO_CHECK} $<TARGET_FILE:display_demo> ${depth} ${kind} headless
              ${DISPLAY_DEMO_WORK})
    add_test(NAME display_demo.xvfb.${kind}_${depth}
      COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" ${ZORBLIN_SYSTEM_PYTHON} ${DISPLAY_DEMO_CHECK}
              $<TARGET_FILE:display_demo> ${depth} ${kind} xvfb ${DISPLAY_DEMO_WORK})
    list(APPEND DISPLAY_DEMO_XVFB_TESTS display_demo.xvfb.${kind}_${depth})
  endforeach()
endforeach()
# One X server at a time (xvfb-run -a can hand two the same display); the
# D-Bus library's one kept buffer is not the program's leak.
set_tests_properties(${DISPLAY_DEMO_XVFB_TESTS} PROPERTIES TIMEOUT 120 RESOURCE_LOCK xvfb
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/e2e/lsan.supp")
