# The archive packer checked by readers that share nothing with the game's:
# the packer runs at test time into the build tree, then a Python reader
# written from the format alone and dd locate and compare every member.
set(ARCHIVE_FIXTURE_MANIFEST ${CMAKE_SOURCE_DIR}/tests/fixtures/archive/manifest.txt)
set(ARCHIVE_TEST_DIR ${CMAKE_BINARY_DIR}/tests/archive)
set(ARCHIVE_ORACLES ${CMAKE_SOURCE_DIR}/tests/tools/archive_oracles.sh)

# The file tests run the packer themselves to build their archives.
add_dependencies(kq_tests pack_archive)

add_test(NAME archive.pack
  COMMAND $<TARGET_FILE:pack_archive> -o ${ARCHIVE_TEST_DIR}/RESOURCE.DAT ${ARCHIVE_FIXTURE_MANIFEST})
set_tests_properties(archive.pack PROPERTIES FIXTURES_SETUP archive_packed)

add_test(NAME archive.python_reader
  COMMAND ${ARCHIVE_ORACLES} members ${ARCHIVE_FIXTURE_MANIFEST} ${ARCHIVE_TEST_DIR}/RESOURCE.DAT)
add_test(NAME archive.dd_offsets
  COMMAND ${ARCHIVE_ORACLES} offsets ${ARCHIVE_FIXTURE_MANIFEST} ${ARCHIVE_TEST_DIR}/RESOURCE.DAT)
set_tests_properties(archive.python_reader archive.dd_offsets PROPERTIES FIXTURES_REQUIRED archive_packed)

add_test(NAME archive.deterministic
  COMMAND ${ARCHIVE_ORACLES} repeat $<TARGET_FILE:pack_archive> ${ARCHIVE_FIXTURE_MANIFEST}
          ${ARCHIVE_TEST_DIR}/repeat)
add_test(NAME archive.refusals
  COMMAND ${ARCHIVE_ORACLES} refusals $<TARGET_FILE:pack_archive> ${ARCHIVE_TEST_DIR}/refusals)
