# The data set of the game in play read by readers that share nothing with
find_program(ZORBLIN_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZORBLIN_SYSTEM_PYTHON)
  set(ZORBLIN_SYSTEM_PYTHON python3)
endif()
# the generator: Pillow for every picture, small readers for the level,
# font, text and levels files (the levels' flood fill among them), and the
# archive reader for every member.
add_test(NAME data_set.independent_readers
  COMMAND ${ZORBLIN_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tests/tools/check_data_set.py ${ZORBLIN_DATA_DIR})
set_tests_properties(data_set.independent_readers PROPERTIES SKIP_RETURN_CODE 77)

# The test level through the level probe, its dump read by ImageMagick.
add_test(NAME testroom.probe_dump
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/tools/probe_dump.sh $<TARGET_FILE:level_probe> ${ZORBLIN_TESTROOM_DIR}
          ${ZORBLIN_DATA_DIR}/GFX/GAME.PAL)
set_tests_properties(testroom.probe_dump PROPERTIES SKIP_RETURN_CODE 77)
add_dependencies(kq_tests zorblin_testroom_data)
target_link_libraries(kq_tests PRIVATE zorblin_gen_art)
