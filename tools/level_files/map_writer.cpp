// The map writer: little-endian fields one by one, in the order of the
// format's tables.
#include <cstring>
#include <set>

#include "level_files.h"

namespace level_files {

namespace {

void put8(std::string* out, uint8_t v) {
    out->push_back(static_cast<char>(v));
}
void put16(std::string* out, int16_t v) {
    // Going through unsigned makes the shift bring in zeros for negative values too: -1100 is
    // 0xFBB4 and is stored as B4 FB.
    const uint16_t u = static_cast<uint16_t>(v);
    put8(out, uint8_t(u & 0xFF));
    put8(out, uint8_t(u >> 8));
}
void put32(std::string* out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) put8(out, uint8_t(u >> (8 * i)));
}
void put_double(std::string* out, double v) {
    uint64_t u;
    // Copies the bit pattern rather than converting the value; the shifts below then put the low
    // byte first whatever the host's byte order.
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i) put8(out, uint8_t(u >> (8 * i)));
}

// A record is 59 bytes with no padding: ten for the leading words, three flag bytes, 16 for user,
// 24 for the doubles and six for the rest.
void put_object(std::string* out, const MapObject& o) {
    put16(out, o.sprite);
    put16(out, o.sprite_bitmap);
    put16(out, o.height);
    put16(out, o.width);
    put16(out, o.placed_width);
    put8(out, o.transparency);
    put8(out, o.flip_x);
    put8(out, o.flip_y);
    for (int16_t w : o.user) put16(out, w);
    put_double(out, o.x);
    put_double(out, o.y);
    put_double(out, o.z);
    put16(out, o.column);
    put16(out, o.row);
    put8(out, o.light);
    put8(out, o.brightness);
}

// A cell takes 22 bytes. The two zero bytes after the tile have no field in MapCell, yet dropping
// them would shift everything that follows.
void put_cell(std::string* out, const MapCell& c) {
    put16(out, c.tile);
    put8(out, 0);
    put8(out, 0);
    for (int16_t h : c.up) put16(out, h);
    for (int16_t h : c.down) put16(out, h);
    put8(out, c.light);
    put8(out, c.brightness);
}

}  // namespace

std::string encode_map(const RawMap& map) {
    std::string out;
    if (!map.old_format) {
        put16(&out, -1100);
        put32(&out, map.cell_size);
    }
    // The stored count is not compared with objects.size(), so a fixture can make the two
    // disagree; write_map itself passes one record more than the count.
    put16(&out, map.count);
    for (const MapObject& o : map.objects) put_object(&out, o);
    put16(&out, map.rows);
    put16(&out, map.cols);
    for (const MapCell& c : map.cells) put_cell(&out, c);
    return out;
}

std::string write_map(const Definition& def, const Map& map, std::string* bytes) {
    const int rows = def.setting('b', 100), cols = def.setting('a', 100), size = def.setting('c', 12);
    // This must come before the size_t casts below, where a negative side would wrap to a huge
    // number; the upper bound keeps both sides within their 16-bit fields.
    if (rows < 0 || cols < 0 || rows > INT16_MAX || cols > INT16_MAX) return "world size";
    if (map.cells.size() != size_t(rows) * size_t(cols)) return "cell count differs from @a x @b";
    if (map.objects.size() > 997) return "too many objects";
    std::set<int> tiles, sprites;
    for (const DefTile& t : def.tiles) tiles.insert(t.number);
    for (const DefSprite& s : def.sprites) sprites.insert(s.number);
    for (const MapCell& c : map.cells) {
        // Tile 0 passes without a definition, whereas sprite 0 in the object loop gets no such
        // exception.
        if (c.tile != 0 && !tiles.count(c.tile)) return "undefined tile " + std::to_string(c.tile);
        if (c.light > 15 || c.brightness > 15) return "light or brightness above 15";
    }
    for (const MapObject& o : map.objects) {
        if (!sprites.count(o.sprite)) return "undefined sprite " + std::to_string(o.sprite);
        if (o.light > 15 || o.brightness > 15) return "light or brightness above 15";
    }
    RawMap raw;
    raw.cell_size = size;
    // Record 0 is left out of the count: three objects give a count of 3 followed by four records.
    raw.count = static_cast<int16_t>(map.objects.size());
    raw.objects.push_back(MapObject{});
    // MapObject starts with brightness 15, so it has to be cleared for record 0 to be all zero
    // bytes.
    raw.objects.back().brightness = 0;
    raw.objects.insert(raw.objects.end(), map.objects.begin(), map.objects.end());
    raw.rows = static_cast<int16_t>(rows);
    raw.cols = static_cast<int16_t>(cols);
    raw.cells = map.cells;
    *bytes = encode_map(raw);
    return "";
}

}  // namespace level_files
