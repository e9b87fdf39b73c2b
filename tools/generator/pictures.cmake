# The picture writers of the data set: the game palette, 8-bit PCX, TGA
# fixtures and the transparency tables. A library of their own, so the
# generator and the tests' fixtures use the same writers, none of whose code
# the game's readers share.
add_library(zorblin_gen_pictures STATIC
  ${CMAKE_CURRENT_LIST_DIR}/palette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcx_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tga_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transp_writer.cpp)
target_include_directories(zorblin_gen_pictures PUBLIC ${CMAKE_SOURCE_DIR})

# The art of the data set, drawn by code on top of those writers, with the
# level writers and the text conversion: the generator's, the test level's
# and the tests' one set.
add_library(zorblin_gen_art STATIC
  ${CMAKE_CURRENT_LIST_DIR}/art.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyphs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backgrounds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/base_level.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cp1252.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output.cpp)
target_link_libraries(zorblin_gen_art PUBLIC zorblin_gen_pictures level_files)
