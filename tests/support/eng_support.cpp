/*
 * Runs engine code inside a gtest process and builds small levels for it to load. The fixture
 * starts the foundation modules on the headless backend, with an exit hook that throws EngineExit
 * so exit_code_of can catch it and hand back the code. The level helpers write pictures, a
 * definition and a map as files, taking sizes and names from one Definition so that the parts
 * agree. The setup records and the wait counter are shared by the tests of the program, so SetUp
 * sets the counter back to zero.
 */
#include "support/eng_support.h"

#include "engine/engine.h"
#include "foundation/error.h"
#include "foundation/io.h"
#include "foundation/list.h"
#include "foundation/mem.h"
#include "foundation/str.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/exit.h"
#include "platform/os/os.h"
#include "tools/generator/pcx_writer.h"

namespace {

KQ_ERROR_SETUP error_setup{0};
KQ_LIST_SETUP list_setup{0};
KQ_MEM_SETUP mem_setup{0, 0};
KQ_STR_SETUP str_setup{0};
KQ_IO_SETUP io_setup{0, nullptr, "zorblin.ini"};
int waits_seen = 0;

void exit_hook(PLAT_EXIT_EVENT event, int code) {
    // A console wait is only counted and the hook returns, so the code that was ending carries on
    // to its exit. Any other event throws, which unwinds the engine's frames up to exit_code_of.
    if (event == PLAT_EXIT_CONSOLE_WAIT) {
        ++waits_seen;
        return;
    }
    throw EngineExit{code};
}

}  // namespace

void EngineTest::SetUp() {
    plat_headless_reset();
    plat_fail_reset();
    waits_seen = 0;
    // Installed before the modules start, so an exit during their start becomes an exception and
    // does not end the test program.
    plat_set_exit_hook(exit_hook);
    ASSERT_EQ(kq_error_init(&error_setup), 1);
    ASSERT_EQ(kq_list_init(&list_setup), 1);
    ASSERT_EQ(kq_mem_init(&mem_setup), 1);
    ASSERT_EQ(kq_str_init(&str_setup), 1);
    use_archive(nullptr);
}

void EngineTest::use_archive(const char* archive) {
    // SetUp's first call finds nothing running and skips the stop; later calls must stop the old
    // file access before the setup changes. io_setup stores the caller's pointer, not a copy of
    // the archive name.
    if (io_running_) kq_io_deinit();
    io_setup.archive = archive;
    kq_io_init(&io_setup);
    io_running_ = true;
}

void EngineTest::TearDown() {
    // The level goes first, while files, strings and memory are still up; the modules then stop in
    // the reverse of their starting order. The hook stays until they are down, so an exit on the
    // way still throws.
    free_level();
    if (io_running_) kq_io_deinit();
    kq_str_deinit();
    kq_mem_deinit();
    kq_list_deinit();
    kq_error_deinit();
    plat_set_exit_hook(nullptr);
    plat_fail_reset();
}

int EngineTest::exit_code_of(const std::function<void()>& f) {
    try {
        // Only EngineExit is caught; any other exception passes on to the test framework.
        f();
    } catch (const EngineExit& e) {
        return e.code;
    }
    return -1;
}

std::vector<std::string> EngineTest::box_texts() {
    std::vector<std::string> out;
    for (const PLAT_BOX_RECORD& box : plat_headless_boxes()) out.push_back(box.text);
    return out;
}

std::string EngineTest::last_box() {
    const auto& boxes = plat_headless_boxes();
    return boxes.empty() ? "<no box>" : boxes.back().text;
}

int EngineTest::console_waits() {
    return waits_seen;
}

std::vector<std::string> EngineTest::waits() {
    std::vector<std::string> out;
    // The mask has just the timer bit set, and the text search then keeps the wait entries among
    // the timer lines.
    for (const std::string& line : plat_headless_record_lines(1u << PLAT_RECORD_TIMER))
        if (line.find(" wait ") != std::string::npos) out.push_back(line);
    return out;
}

const std::array<uint8_t, 768>& fixture_palette() {
    // Built on the first call and shared from then on. Entry 200 is (200, 55, 100).
    static const std::array<uint8_t, 768> palette = [] {
        std::array<uint8_t, 768> p{};
        for (int i = 0; i < 256; ++i) {
            p[size_t(3 * i)] = uint8_t(i);
            p[size_t(3 * i + 1)] = uint8_t(255 - i);
            p[size_t(3 * i + 2)] = uint8_t(i / 2);
        }
        return p;
    }();
    return palette;
}

void write_picture(const std::string& path, int width, int height, const std::function<uint8_t(int, int)>& fill) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = fill(x, y);
    gen::Palette palette;
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = {fixture_palette()[3 * i], fixture_palette()[3 * i + 1], fixture_palette()[3 * i + 2]};
    write_file(path, gen::pcx8_file(width, height, pixels.data(), palette));
}

void write_plain_picture(const std::string& path, int width, int height, uint8_t colour) {
    write_picture(path, width, height, [colour](int, int) { return colour; });
}

level_files::Definition small_level() {
    // The pictures use separate index ranges, so a pixel tells which one it came from: grass 10 to
    // 29, stone 40, WALLA 50 with a single 0 at (3, 7), WALLB 60, ball 70 to 94 (70 + 16 + 8 at
    // its far corner).
    write_picture("gfx/grass.pcx", 32, 32, [](int x, int y) { return uint8_t(10 + (x + y) % 20); });
    write_plain_picture("gfx/stone.pcx", 32, 32, 40);
    write_picture("gfx/walla.pcx", 32, 256, [](int x, int y) { return uint8_t(x == 3 && y == 7 ? 0 : 50); });
    write_plain_picture("gfx/wallb.pcx", 32, 256, 60);
    write_picture("gfx/ball.pcx", 17, 9, [](int x, int y) { return uint8_t(70 + x + y); });
    level_files::Definition def;
    def.settings = {{'a', 8}, {'b', 6}, {'c', 12}, {'d', 32}, {'e', 32}, {'f', 256}};
    // The stored names use backslashes and mixed case, while the files were written with slashes
    // in lower case, so loading them also exercises the path translation.
    def.floors = {{"GRASS", "GFX\\GRASS.PCX"}, {"STONE", "gfx\\stone.pcx"}};
    def.walls = {{"WALLA", "GFX\\WallA.pcx"}, {"WALLB", "gfx\\wallb.pcx", 2, true}};
    def.sprite_bitmaps = {{"BALL", "gfx\\ball.pcx"}};
    level_files::DefTile one;
    one.number = 1;
    one.faces = {"GRASS", "GRASS", "WALLA", "WALLA", "WALLA", "WALLA"};
    level_files::DefTile two;
    two.number = 2;
    two.faces = {"STONE", "NULL", "WALLB", "WALLA", "WALLB", "WALLA"};
    def.tiles = {one, two};
    level_files::DefSprite ball;
    ball.number = 0;
    ball.bitmap = "BALL";
    ball.p = {10, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    def.sprites = {ball};
    return def;
}

void write_level_definition(const std::string& path, const level_files::Definition& def) {
    std::string text;
    const std::string refused = level_files::write_definition(def, &text);
    // The writer returns its reason for refusing, empty when it accepts, so a failure shows that
    // text. The assertion leaves this function before the file is written, but the caller goes on.
    ASSERT_EQ(refused, "");
    write_file(path, text);
}

level_files::Map plain_map(const level_files::Definition& def, int16_t tile) {
    level_files::Map map;
    // One cell for each position of the map: small_level gives 8 * 6 = 48.
    map.cells.resize(size_t(def.setting('a', 100)) * size_t(def.setting('b', 100)));
    for (auto& cell : map.cells) cell.tile = tile;
    return map;
}

void write_level_map(const std::string& path, const level_files::Definition& def, const level_files::Map& map) {
    std::string bytes;
    const std::string refused = level_files::write_map(def, map, &bytes);
    ASSERT_EQ(refused, "");
    write_file(path, bytes);
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}
