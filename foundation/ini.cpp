// Settings files: the half of the file module that reads and writes INI
// files. Their kept-open records and cached path arrive with the reader and
// writer; until then the half holds no state, so there is nothing for the
// file module's init to reset or for its deinit to release.
#include "foundation/io_internal.h"

void kq_io_ini_reset() {}

void kq_io_ini_release() {}
