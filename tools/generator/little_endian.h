// Little-endian fields of the picture formats' headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gen {

inline void put_u16(std::string& out, size_t at, uint16_t value) {
    out[at] = char(value & 0xFF);
    out[at + 1] = char(value >> 8);
}

}  // namespace gen
