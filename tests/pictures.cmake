# Pictures: the data set's palette and transparency tables checked by
# readers that share nothing with the generator, and the picture readers'
# fixtures built with the generator's own writers.
set(PICTURE_TOOLS ${CMAKE_SOURCE_DIR}/tests/tools)
# Pillow comes as Debian's python3-pil: prefer the system interpreter over
# any other python3 on the path.
find_program(ZORBLIN_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZORBLIN_SYSTEM_PYTHON)
  set(ZORBLIN_SYSTEM_PYTHON python3)
endif()

target_link_libraries(kq_tests PRIVATE zorblin_gen_pictures)

add_test(NAME pictures.palette_imagemagick
  COMMAND ${ZORBLIN_SYSTEM_PYTHON} ${PICTURE_TOOLS}/check_palette.py ${ZORBLIN_DATA_DIR}/GFX/GAME.PAL)
add_test(NAME pictures.transp_recomputed
  COMMAND ${ZORBLIN_SYSTEM_PYTHON} ${PICTURE_TOOLS}/check_transp.py
          ${ZORBLIN_DATA_DIR}/GFX/GAME.PAL ${ZORBLIN_DATA_DIR}/DATA/TRANSP.TAB)
set_tests_properties(pictures.palette_imagemagick pictures.transp_recomputed PROPERTIES SKIP_RETURN_CODE 77)

# The game's readers and writer on the command line, for the checks below.
add_executable(picture_probe ${PICTURE_TOOLS}/picture_probe.cpp)
target_link_libraries(picture_probe PRIVATE engine kq zorblin_gen_pictures)
add_dependencies(kq_tests picture_probe)

# Fixtures written by the data set's writers and the game's writer, read by
# ImageMagick, Pillow and the game; a netpbm PCX read by ImageMagick and the
# game.
add_test(NAME pictures.oracles
  COMMAND ${ZORBLIN_SYSTEM_PYTHON} ${PICTURE_TOOLS}/check_pictures.py fixtures $<TARGET_FILE:picture_probe>
          ${CMAKE_BINARY_DIR}/tests/pictures)
# Real files of other programs, unpacked by the set-up script into the
# default build tree.
add_test(NAME pictures.third_party
  COMMAND ${ZORBLIN_SYSTEM_PYTHON} ${PICTURE_TOOLS}/check_pictures.py third-party $<TARGET_FILE:picture_probe>
          ${CMAKE_SOURCE_DIR}/build/third-party)
set_tests_properties(pictures.oracles pictures.third_party PROPERTIES SKIP_RETURN_CODE 77)
