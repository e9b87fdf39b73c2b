# The bot and the headless play command on the generated data set: the
# state hash repeats for one seed and differs for another, a new game clears
# levels 1 and 2, and every designed level is cleared by the bot.
add_test(NAME bot.play_headless
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/tools/play_checks.sh $<TARGET_FILE:zorblin_play> ${ZORBLIN_DATA_DIR})
