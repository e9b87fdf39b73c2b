/*
 * Checks how input state bytes become the control values of registered player blocks, and how bad
 * calls are refused. A test writes key, mouse or joystick bytes directly, runs kq_play_update, and
 * compares the block's controls with what the bindings should give. Calls must come in order: the
 * fixture starts the error, list and memory modules, the test calls kq_play_init, then
 * kq_play_add, and only then kq_play_setup or an update. The state bytes belong to the input
 * module and are shared by the whole process, so a byte left set stays held for later updates
 * until something clears it.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "display/input.h"
#include "display/player.h"
#include "foundation/error.h"
#include "foundation/list.h"
#include "foundation/mem.h"
#include "platform/backend/headless/headless.h"
#include "support/scratch.h"

namespace {

using Controls = std::array<uint8_t, KQ_PLAY_CONTROL_COUNT>;

// The player module over the input module's state bytes, which the tests set
// directly: the bytes are what the poll would have written.
class PlayerTest : public ::testing::Test {
protected:
    // kq_play_init is left to each test, because some need setup.show set first or start with a
    // refused init.
    PlayerTest() {
        plat_headless_reset();
        kq_error_init(&error_setup);
        kq_list_init(&list_setup);
        kq_mem_init(&mem_setup);
        clear_state();
    }
    // Teardown runs in reverse, so the player module goes while the list and memory modules are
    // still up. One test has already called kq_play_deinit and kq_play_init again by then.
    ~PlayerTest() override {
        kq_play_deinit();
        kq_mem_deinit();
        kq_list_deinit();
        clear_state();
    }

    // Called at both ends of a test, and in the middle of one to let go of everything held so far.
    static void clear_state() {
        for (int i = 0; i < KQ_INPUT_KEY_COUNT; ++i) kq_input_key_set(i, 0);
        kq_input_mouse_clear();
        std::fill_n(kq_input_joystick_block(), KQ_INPUT_BLOCK_SIZE, 0);
    }

    // The copy into a std::array lets one EXPECT_EQ compare all controls at once.
    static Controls controls(const KQ_PLAY_BLOCK& block) {
        Controls c;
        std::copy(std::begin(block.controls), std::end(block.controls), c.begin());
        return c;
    }

    // The game's configuration 1: arrows, I, O, Space and B.
    void game_setup(KQ_PLAY_BLOCK* block) {
        // The codes come in control order: up, down, left, right, then actions 1 to 4. So 0x17 is
        // action 1 and 0x30, the last, is action 4.
        ASSERT_EQ(kq_play_setup(block, 1, 0xC8, 0xD0, 0xCB, 0xCD, 0x17, 0x18, 0x39, 0x30), 1);
    }

    ScratchDir scratch;
    KQ_ERROR_SETUP error_setup = {0};
    KQ_LIST_SETUP list_setup = {0};
    KQ_MEM_SETUP mem_setup = {0, 0};
    // Tests change show after kq_play_init and expect it to count, so this object has to live as
    // long as the module runs.
    KQ_PLAY_SETUP setup = {0};
    KQ_PLAY_BLOCK player1{}, player2{};
};

// These three return addresses inside the live state, so a write through them is what the next
// update reads. In the mouse and joystick blocks the directions come first and button 0 is byte 6.
uint8_t* key(int code) { return kq_input_key_state() + code; }
uint8_t* mouse(int byte) { return kq_input_mouse_block() + byte; }
uint8_t* stick(int byte) { return kq_input_joystick_block() + byte; }

// One state byte to set and the single control it should move, with the value expected there.
struct Press {
    const char* what;
    uint8_t* byte;
    uint8_t value;
    int control;        // -1: no control moves
    uint8_t expected;
};

// Only one byte is held at a time and the full set of controls is compared, so a press that also
// moves a second control fails. EXPECT rather than ASSERT lets the loop go on to zero the byte
// after a mismatch.
void check_presses(KQ_PLAY_BLOCK* block, const std::vector<Press>& presses) {
    for (const Press& p : presses) {
        SCOPED_TRACE(p.what);
        *p.byte = p.value;
        kq_play_update();
        Controls expected{};
        if (p.control >= 0) expected[static_cast<size_t>(p.control)] = p.expected;
        EXPECT_EQ(Controls(std::to_array(block->controls)), expected);
        *p.byte = 0;
    }
}

TEST_F(PlayerTest, TheFirstPlayersDefaultsUseEveryDevice) {
    ASSERT_EQ(kq_play_init(&setup), 1);
    // The 0xEE filling makes sure the zeros seen after kq_play_add were written by it.
    std::fill(std::begin(player1.controls), std::end(player1.controls), 0xEE);
    ASSERT_EQ(kq_play_add(&player1), 1);
    EXPECT_EQ(controls(player1), Controls{});  // zeroed when registered
    // Values pass through unchanged: a mouse byte of 40 arrives as 40, not as 0x80.
    check_presses(&player1, {
                                {"Space", key(0x39), 0x80, KQ_PLAY_ACTION_3, 0x80},
                                {"mouse button 0", mouse(6), 0x80, KQ_PLAY_ACTION_3, 0x80},
                                {"joystick button 0", stick(6), 0x80, KQ_PLAY_ACTION_3, 0x80},
                                {"Enter", key(0x1C), 0x80, KQ_PLAY_ACTION_4, 0x80},
                                {"I", key(0x17), 0x80, KQ_PLAY_ACTION_1, 0x80},
                                {"O", key(0x18), 0x80, KQ_PLAY_ACTION_2, 0x80},
                                {"up arrow", key(0xC8), 0x80, KQ_PLAY_UP, 0x80},
                                {"mouse down 40", mouse(1), 40, KQ_PLAY_DOWN, 40},
                                {"stick left 16", stick(2), 16, KQ_PLAY_LEFT, 16},
                                {"mouse byte 4 is never set by the mouse", mouse(4), 0x80, KQ_PLAY_ACTION_1, 0x80},
                            });
}

TEST_F(PlayerTest, TheGamesSetupMovesAction4ToBAndKeepsMouseAndStick) {
    ASSERT_EQ(kq_play_init(&setup), 1);
    ASSERT_EQ(kq_play_add(&player1), 1);
    // Only key codes are given here, yet the mouse and joystick buttons must go on working. Enter,
    // action 4 by default, must now do nothing.
    game_setup(&player1);
    check_presses(&player1, {
                                {"B", key(0x30), 0x80, KQ_PLAY_ACTION_4, 0x80},
                                {"mouse button 1", mouse(7), 0x80, KQ_PLAY_ACTION_4, 0x80},
                                {"joystick button 1", stick(7), 0x80, KQ_PLAY_ACTION_4, 0x80},
                                {"Enter", key(0x1C), 0x80, -1, 0},
                                {"keypad 6", key(0x4D), 0x80, -1, 0},
                            });
    // Devices contribute together: ORed.
    *key(0xCD) = 0x80;
    *mouse(KQ_INPUT_RIGHT) = 20;
    // The key's 0x80 and the mouse's 20 (0x14) give 0x94.
    kq_play_update();
    EXPECT_EQ(player1.controls[KQ_PLAY_RIGHT], 0x94);
    clear_state();
    *stick(KQ_INPUT_LEFT) = 32;
    *mouse(KQ_INPUT_LEFT) = 9;
    // 32 is 0x20 and 9 is 0x09, so the result is 0x29; taking the larger of the two would give
    // 0x20.
    kq_play_update();
    EXPECT_EQ(player1.controls[KQ_PLAY_LEFT], 0x29);
}

TEST_F(PlayerTest, ALaterPlayerHasTheLeftHandKeysAndNoMouseOrStick) {
    ASSERT_EQ(kq_play_init(&setup), 1);
    ASSERT_EQ(kq_play_add(&player1), 1);
    ASSERT_EQ(kq_play_add(&player2), 1);
    // Listed in control order, so the key at index c must move control c of the second player and
    // nothing of the first.
    const int keys[] = {0x11, 0x1F, 0x1E, 0x20, 0x13, 0x21, 0x2A, 0x1D};
    for (int c = 0; c < KQ_PLAY_CONTROL_COUNT; ++c) {
        SCOPED_TRACE(c);
        *key(keys[c]) = 0x80;
        kq_play_update();
        Controls expected{};
        expected[static_cast<size_t>(c)] = 0x80;
        EXPECT_EQ(controls(player2), expected);
        EXPECT_EQ(controls(player1), Controls{});
        *key(keys[c]) = 0;
    }
    // The reverse check: with the mouse and joystick blocks full and the first player's default
    // keys held, the second player must stay at zero.
    for (int b = 0; b < KQ_INPUT_BLOCK_SIZE; ++b) *mouse(b) = *stick(b) = 0x80;
    for (int k : {0xC8, 0xD0, 0xCB, 0xCD, 0x17, 0x18, 0x39, 0x1C}) *key(k) = 0x80;
    kq_play_update();
    EXPECT_EQ(controls(player2), Controls{});
}

TEST_F(PlayerTest, TheFirstActiveConfigurationWithAValueDecides) {
    ASSERT_EQ(kq_play_init(&setup), 1);
    ASSERT_EQ(kq_play_add(&player1), 1);
    const int32_t u = KQ_PLAY_UNCHANGED;
    // Only up gets a code of its own in configuration 2; KQ_PLAY_UNCHANGED stands in for the other
    // seven.
    ASSERT_EQ(kq_play_setup(&player1, 2, 0x11, u, u, u, u, u, u, u), 1);
    *mouse(KQ_INPUT_UP) = 30;
    *key(0x11) = 0x80;
    kq_play_update();
    // 30 is 0x1E, so an OR with the held key's 0x80 would show as 0x9E.
    EXPECT_EQ(player1.controls[KQ_PLAY_UP], 30);  // nothing ORed from configuration 2
    *mouse(KQ_INPUT_UP) = 0;
    // Configuration 1 now yields 0 for up, so the search goes on to configuration 2 and finds the
    // key.
    kq_play_update();
    EXPECT_EQ(player1.controls[KQ_PLAY_UP], 0x80);
    // Configuration 2 copied the defaults for the rest, so its up arrow
    // works through it as well as through 1.
    *key(0x11) = 0;
    *key(0xC8) = 0x80;
    kq_play_update();
    EXPECT_EQ(player1.controls[KQ_PLAY_UP], 0x80);
}

TEST_F(PlayerTest, RefusalsRaiseTheirCodes) {
    ASSERT_EQ(kq_play_init(&setup), 1);
    ASSERT_EQ(kq_play_add(&player1), 1);
    KQ_PLAY_BLOCK stranger{};
    struct Case {
        const char* what;
        // Both blocks come in as arguments because only a lambda without captures converts to a
        // plain function pointer.
        int (*call)(KQ_PLAY_BLOCK* registered, KQ_PLAY_BLOCK* stranger);
        int code, result;
    };
    // Code 0 is a NULL block, 1 an unregistered one, 2 a bad control code and 4 a configuration
    // out of range. The bad control code alone still returns 1: that binding is skipped and the
    // call carries on.
    const Case cases[] = {
        {"configuration 0", [](KQ_PLAY_BLOCK* b, KQ_PLAY_BLOCK*) { return kq_play_setup(b, 0, 1, 1, 1, 1, 1, 1, 1, 1); },
         4, 0},
        {"configuration 6", [](KQ_PLAY_BLOCK* b, KQ_PLAY_BLOCK*) { return kq_play_setup(b, 6, 1, 1, 1, 1, 1, 1, 1, 1); },
         4, 0},
        {"setup of NULL", [](KQ_PLAY_BLOCK*, KQ_PLAY_BLOCK*) { return kq_play_setup(nullptr, 1, 1, 1, 1, 1, 1, 1, 1, 1); },
         0, 0},
        {"setup of a stranger",
         [](KQ_PLAY_BLOCK*, KQ_PLAY_BLOCK* s) { return kq_play_setup(s, 1, 1, 1, 1, 1, 1, 1, 1, 1); }, 1, 0},
        {"a code of 300", [](KQ_PLAY_BLOCK* b, KQ_PLAY_BLOCK*) { return kq_play_setup(b, 1, 300, -1, -1, -1, -1, -1, -1, -1); },
         2, 1},
        {"add of NULL", [](KQ_PLAY_BLOCK*, KQ_PLAY_BLOCK*) { return kq_play_add(nullptr); }, 0, 0},
        {"remove of NULL", [](KQ_PLAY_BLOCK*, KQ_PLAY_BLOCK*) { return kq_play_remove(nullptr); }, 0, 0},
        {"remove of a stranger", [](KQ_PLAY_BLOCK*, KQ_PLAY_BLOCK* s) { return kq_play_remove(s); }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Code 0 is a real code, so the marker has to be -1 to tell a raised 0 from nothing
        // raised.
        kq_error_code = -1;
        kq_error_current_module = -1;
        EXPECT_EQ(c.call(&player1, &stranger), c.result);
        EXPECT_EQ(kq_error_code, c.code);
        // ASSERT, because the next line reads through this pointer.
        ASSERT_NE(kq_error_module(kq_error_current_module), nullptr);
        EXPECT_STREQ(kq_error_module(kq_error_current_module)->name, "Player");
    }
    // The refused code left up on the arrow.
    *key(0xC8) = 0x80;
    kq_play_update();
    EXPECT_EQ(player1.controls[KQ_PLAY_UP], 0x80);

    // A bad code is reported once however many records the block has.
    ASSERT_EQ(kq_play_add(&player1), 1);
    // The block was just added a second time and so has two records. Two bad codes, 300 and 301,
    // must give two reports, not four.
    int reports = 0;
    setup.show = 1;
    plat_headless_set_box_handler([&](const PLAT_BOX_RECORD&) {
        ++reports;
        return IDOK;
    });
    EXPECT_EQ(kq_play_setup(&player1, 1, 300, 301, -1, -1, -1, -1, -1, -1), 1);
    EXPECT_EQ(reports, 2);
}

TEST_F(PlayerTest, ControlCodesNameStateBytes) {
    ASSERT_EQ(kq_play_init(&setup), 1);
    struct Case {
        int32_t code;
        uint8_t* byte;  // NULL: invalid
        int32_t device;
    };
    // The cases sit on both sides of each range's ends: 0 to 255 for keys, 400 to 437 for the
    // mouse and 500 to 537 for the joystick. The byte is the code less the range's start, so 437
    // is mouse byte 37, and the device is that start.
    const Case cases[] = {
        {0, key(0), 0},           {255, key(255), 0},        {400, mouse(0), 400}, {437, mouse(37), 400},
        {500, stick(0), 500},     {537, stick(37), 500},     {256, nullptr, 0},    {399, nullptr, 0},
        {438, nullptr, 0},        {499, nullptr, 0},         {538, nullptr, 0},    {-1, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        kq_error_code = -1;
        EXPECT_EQ(kq_play_control_state(c.code), c.byte);
        EXPECT_EQ(kq_error_code, c.byte ? -1 : 2);
        // Set back so that the second function has to raise the code itself.
        kq_error_code = -1;
        EXPECT_EQ(kq_play_control_device(c.code), c.device);
        EXPECT_EQ(kq_error_code, c.byte ? -1 : 2);
    }
}

TEST_F(PlayerTest, AShownRefusalAlerts) {
    setup.show = 1;
    ASSERT_EQ(kq_play_init(&setup), 1);
    ASSERT_EQ(kq_play_add(&player1), 1);
    EXPECT_EQ(kq_play_setup(&player1, 9, 1, 1, 1, 1, 1, 1, 1, 1), 0);
    ASSERT_EQ(plat_headless_boxes().size(), 1u);
    EXPECT_EQ(plat_headless_boxes()[0].text,
              "In module Player \n\n Trying to assign a configuration out of limit in kq_play_setup\n\n");
}

TEST_F(PlayerTest, DeinitLeavesNothingAndUpdateWritesNothing) {
    EXPECT_EQ(kq_play_init(nullptr), 0);
    // Taken after the refused init, so it is the baseline for all the counts below.
    const uint32_t before = kq_mem_get_block_count();
    ASSERT_EQ(kq_play_init(&setup), 1);
    ASSERT_EQ(kq_play_add(&player1), 1);
    ASSERT_EQ(kq_play_add(&player2), 1);
    // One memory block for each registered player; kq_play_init adds none that stays.
    EXPECT_EQ(kq_mem_get_block_count(), before + 2);
    ASSERT_EQ(kq_play_remove(&player2), 1);
    EXPECT_EQ(kq_mem_get_block_count(), before + 1);
    // player1 is still registered here, so kq_play_deinit has to free its record itself.
    kq_play_deinit();
    EXPECT_EQ(kq_mem_get_block_count(), before);
    *key(0xC8) = 0x80;
    // 7 is a marker: with up held, an update that still wrote to the block would replace it.
    player1.controls[0] = 7;
    kq_play_update();
    EXPECT_EQ(player1.controls[0], 7);
    EXPECT_EQ(kq_play_add(&player1), 0);  // not running
    // A block registered again after removal takes the later players' keys:
    // the first player's bindings are given once.
    ASSERT_EQ(kq_play_init(&setup), 1);
    ASSERT_EQ(kq_play_add(&player1), 1);
    ASSERT_EQ(kq_play_remove(&player1), 1);
    ASSERT_EQ(kq_play_add(&player1), 1);
    // The up arrow is still held from before, so a 0 here shows that the block no longer has the
    // first player's keys.
    kq_play_update();
    EXPECT_EQ(player1.controls[KQ_PLAY_UP], 0);
    *key(0x11) = 0x80;
    kq_play_update();
    EXPECT_EQ(player1.controls[KQ_PLAY_UP], 0x80);
}

}  // namespace
