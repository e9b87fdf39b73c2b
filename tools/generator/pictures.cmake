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
