# Settings files checked by tools that share nothing with the game's reader
# and writer: cmp against the writer's golden files, and Python's
# configparser on the INI file of the foundation run test.
set(INI_FIXTURES ${CMAKE_SOURCE_DIR}/tests/fixtures/ini)
set(INI_TEST_DIR ${CMAKE_BINARY_DIR}/tests/ini)

add_test(NAME ini.writer_goldens_cmp
  COMMAND sh ${INI_FIXTURES}/check_goldens.sh $<TARGET_FILE:kq_tests> ${INI_FIXTURES}/writer ${INI_TEST_DIR}/goldens)

add_test(NAME ini.run_test_configparser
  COMMAND sh -c "mkdir -p \"$1\" && rm -f \"$1/zorblin.ini\" && ZORBLIN_RUN_INI_OUT=\"$1\" \"$0\" --gtest_filter=FoundationRunTest.QuietRunEndsCleanWithItsStatistics >\"$1.log\" 2>&1 || { cat \"$1.log\"; exit 1; }; python3 \"$2\" \"$1/zorblin.ini\""
          $<TARGET_FILE:kq_tests> ${INI_TEST_DIR}/run ${INI_FIXTURES}/check_run_ini.py)
