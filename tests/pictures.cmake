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
