# The game's tests start it in a scratch directory holding the generated
# data set, so the data is built before them.
add_dependencies(kq_tests zorblin_data)

# The generated archive read back by the independent reader: exactly the
# start-up texts, byte for byte the file on disk, and never the user's INI.
add_test(NAME generator.archive_members
  COMMAND ${CMAKE_SOURCE_DIR}/tests/game/check_data_archive.sh ${CMAKE_SOURCE_DIR}/tests/tools/read_archive.py
          ${ZORBLIN_DATA_DIR})
