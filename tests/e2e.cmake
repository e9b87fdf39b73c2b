# The window tests: the real program on the SDL backend under Xvfb, read
# back with xdotool, xwininfo and ImageMagick (tests/e2e/). They need the
# program and its data set, and run in both builds; under the sanitizers
# LeakSanitizer is told to ignore the one buffer the D-Bus library keeps.
add_executable(e2e_menu_frame ${CMAKE_CURRENT_SOURCE_DIR}/e2e/menu_frame.cpp)
target_link_libraries(e2e_menu_frame PRIVATE kq)
# The game with an observer of player 1's controls, for the controls test.
add_executable(e2e_controls ${CMAKE_CURRENT_SOURCE_DIR}/e2e/controls_probe.cpp)
target_include_directories(e2e_controls PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(e2e_controls PRIVATE zorblin_game)

set(E2E_XVFB xvfb-run -a -s "-screen 0 1024x768x24")
set(E2E_DIR ${CMAKE_CURRENT_SOURCE_DIR}/e2e)

# The SDL backend's own tests in the test program, on the X server.
add_test(NAME e2e.sdl_backend
  COMMAND ${E2E_XVFB} env ZORBLIN_XVFB_TESTS=1 $<TARGET_FILE:kq_tests> --gtest_filter=SdlWindowTest.*)
# A filter that matched nothing, tests that skipped and a sanitizer's report
# must not pass (the pass pattern makes CTest ignore the exit code).
set_tests_properties(e2e.sdl_backend PROPERTIES
  PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [1-9][0-9]* test"
  FAIL_REGULAR_EXPRESSION "\\[  (FAILED|SKIPPED) +\\]|ERROR: [A-Za-z]+Sanitizer|runtime error:")
set(E2E_TESTS e2e.sdl_backend)

if(TARGET zorblin AND DEFINED ZORBLIN_DATA_DIR)
  add_test(NAME e2e.window_and_menu
    COMMAND ${E2E_XVFB} ${E2E_DIR}/window_and_menu.sh $<TARGET_FILE:zorblin> ${ZORBLIN_DATA_DIR}
            $<TARGET_FILE:e2e_menu_frame>)
  add_test(NAME e2e.menu_exit_and_signal
    COMMAND ${E2E_XVFB} ${E2E_DIR}/menu_exit_and_signal.sh $<TARGET_FILE:zorblin> ${ZORBLIN_DATA_DIR})
  add_test(NAME e2e.second_instance
    COMMAND ${E2E_XVFB} ${E2E_DIR}/second_instance.sh $<TARGET_FILE:zorblin> ${ZORBLIN_DATA_DIR})
  add_test(NAME e2e.controls
    COMMAND ${E2E_XVFB} ${E2E_DIR}/controls.sh $<TARGET_FILE:e2e_controls> ${ZORBLIN_DATA_DIR})
  list(APPEND E2E_TESTS e2e.window_and_menu e2e.menu_exit_and_signal e2e.second_instance e2e.controls)
endif()

# xvfb-run -a can hand the same display number to two servers started at
# once; one at a time.
set_tests_properties(${E2E_TESTS} PROPERTIES TIMEOUT 180 RESOURCE_LOCK xvfb
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${E2E_DIR}/lsan.supp")
