// Frame pacing by the 10 ms timer, the logic phase, the control mapping and
// the key upkeep.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "game/game_fixture.h"

namespace {

// ---- frames paced by the timer, through the real loop ----

struct Pacing {
    const char* name;
    // Run at pass 1, once the window is up, the display ready and the keys
    // enabled; the 10 ms clock is then advanced by `advance` ms.
    void (*arrange)();
    uint32_t advance;
    uint32_t frames;      // frames run by the end
    uint32_t last_steps;  // steps of the last frame (18 when none ran)
};

// gtest falls back to dumping a parameter's bytes when it finds no printer, so this puts the case
// name into failures.
void PrintTo(const Pacing& p, std::ostream* os) { *os << p.name; }

void nothing() {}
// Each helper from here to animation() takes away one condition that a frame needs while the
// others hold, so a run without frames can be laid to that one.
void deactivate() { plat_send_message(app_setup.window, WM_ACTIVATE, WA_INACTIVE, 0); }
void unready() { app_setup.display_ready->store(0); }
void not_game_ready() { game_ready = 0; }
void not_running() { game_running = 0; }
void animation() { anim_state = 1; }

class GamePacing : public GameTest, public ::testing::WithParamInterface<Pacing> {};

TEST_P(GamePacing, RunsFramesOnlyWhenTicked) {
    const Pacing& p = GetParam();
    start();
    game_ticks = 0;  // the new game asks for its first frame at once
    // Everything a frame needs is in place before the loop runs; pass 1 then takes away one thing
    // at most.
    make_display_ready();
    enable_keys();
    uint32_t frames_after_arrange = 0;
    const int code = run_passes([&](int pass) {
        if (pass == 1) {
            // The change comes before the clock moves, so the ticks of this pass already meet it.
            p.arrange();
            plat_time_advance(p.advance);
            frames_after_arrange = frames_run;
        }
        // Twenty passes leave room for further frames, had the waiting ticks caused more than one.
        return pass < 20;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(frames_after_arrange, 0u);  // the frame comes after the pump
    EXPECT_EQ(frames_run, p.frames);
    // Five waiting ticks still make one frame of one step, because ticks gathered before a frame
    // are not made up for.
    EXPECT_EQ(previous_frame_steps, p.last_steps);
    EXPECT_EQ(time_step, p.frames ? GAME_TIME_STEP : 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Game, GamePacing,
    ::testing::Values(Pacing{"no_tick", nothing, 0, 0, 18},
                      Pacing{"one_tick", nothing, 10, 1, 1},
                      Pacing{"five_ticks_before_the_pass", nothing, 50, 1, 1},
                      Pacing{"inactive", deactivate, 50, 0, 18},
                      Pacing{"display_not_ready", unready, 50, 0, 18},
                      Pacing{"game_not_ready", not_game_ready, 50, 0, 18},
                      Pacing{"game_not_running", not_running, 50, 0, 18},
                      Pacing{"animation_playing", animation, 50, 0, 18}),
    [](const ::testing::TestParamInfo<Pacing>& info) { return std::string(info.param.name); });

TEST_F(GameTest, TicksWhileInactiveAreNotCounted) {
    start();
    game_ticks = 0;  // the new game asks for its first frame at once
    make_display_ready();
    // Two conditions are tried in turn: an inactive window, then an active one with the display
    // not ready. Time passed in either state is lost, and just the last 30 ms count, as 3 ticks.
    plat_send_message(app_setup.window, WM_ACTIVATE, WA_INACTIVE, 0);
    plat_time_advance(100);
    EXPECT_EQ(game_ticks.load(), 0u);
    unready();
    plat_send_message(app_setup.window, WM_ACTIVATE, WA_ACTIVE, 0);
    plat_time_advance(100);
    EXPECT_EQ(game_ticks.load(), 0u);
    make_display_ready();
    plat_time_advance(30);
    EXPECT_EQ(game_ticks.load(), 3u);
    EXPECT_EQ(finish(), 0);
}

TEST_F(GameTest, AFrameLeavesTheLoopStateReset) {
    start();
    game_ticks = 0;  // the new game asks for its first frame at once
    make_display_ready();
    enable_keys();
    // Guards against a run that ends before pass 2, which would skip the expectations unnoticed.
    bool checked = false;
    EXPECT_EQ(run_passes([&](int pass) {
                  if (pass == 1) {
                      for (uint8_t k : {GAME_KEY_SPACE, GAME_KEY_KEYPAD_PLUS, GAME_KEY_KEYPAD_MINUS, GAME_KEY_ESCAPE,
                                        GAME_KEY_P, GAME_KEY_ENTER, GAME_KEY_F5})
                          keys[k] = 1;
                      keys[GAME_KEY_LEFT] = 40;
                      plat_time_advance(30);
                  }
                  // The frame of pass 1 runs after its callback, so pass 2 is the first to see
                  // what it left.
                  if (pass == 2) {
                      checked = true;
                      EXPECT_EQ(frames_run, 1u);
                      EXPECT_EQ(game_ticks.load(), 0u);
                      EXPECT_EQ(time_step, GAME_TIME_STEP);
                      EXPECT_EQ(previous_frame_steps, 1u);
                      for (uint8_t k : {GAME_KEY_SPACE, GAME_KEY_KEYPAD_PLUS, GAME_KEY_KEYPAD_MINUS,
                                        GAME_KEY_ESCAPE, GAME_KEY_P, GAME_KEY_ENTER, GAME_KEY_F5})
                          EXPECT_EQ(keys[k], 0) << int(k);
                      EXPECT_EQ(keys[GAME_KEY_LEFT], 36);  // one step's decay
                  }
                  return pass < 3;
              }),
              0);
    EXPECT_TRUE(checked);
}

// ---- the logic phase, entered with the ticks drawing left ----

TEST(LogicPhase, RunsOneStepMoreThanTheCappedTicks) {
    struct Row {
        uint32_t ticks, steps;
    };
    // The phase runs one step even with no tick waiting, and at most 20 ticks count: 3 gives 4
    // steps, 50 gives 21. Ticks over the cap are dropped, not kept for the next frame.
    for (const Row& row : {Row{0, 1}, Row{3, 4}, Row{20, 21}, Row{50, 21}}) {
        game_ticks = row.ticks;
        time_step = 0;
        Run_Logic_Phase();
        EXPECT_EQ(previous_frame_steps, row.steps) << row.ticks;
        EXPECT_EQ(game_ticks.load(), 0u);
        EXPECT_EQ(time_step, GAME_TIME_STEP);
    }
}

TEST(LogicPhase, DecaysTheArrowsOncePerStep) {
    uint8_t keys[GAME_KEYS_SIZE] = {};
    mapa_teclado = keys;
    keys_enabled = 1;
    keys[GAME_KEY_RIGHT] = 100;
    keys[GAME_KEY_LEFT] = 3;
    keys[GAME_KEY_UP] = 4;
    keys[GAME_KEY_DOWN] = 13;
    // Two ticks make three steps, and a step takes 4 off an arrow's amount, down to 0: 100 becomes
    // 88, 13 becomes 1, and 3 stops at 0 instead of wrapping around its byte.
    game_ticks = 2;
    Run_Logic_Phase();
    EXPECT_EQ(keys[GAME_KEY_RIGHT], 88);
    EXPECT_EQ(keys[GAME_KEY_LEFT], 0);
    EXPECT_EQ(keys[GAME_KEY_UP], 0);
    EXPECT_EQ(keys[GAME_KEY_DOWN], 1);
    keys_enabled = 0;
    // The global would otherwise keep pointing at this test's dead array.
    mapa_teclado = nullptr;
}

// ---- player 1's controls into the game's keys ----

struct Mapping {
    const char* name;
    // A held direction is worth 4 times these steps plus 12, at most 255: 18 gives 84, 3 gives 24,
    // and 61 would give 256 and is cut. The decay takes 4 a step, so 12 is left after a frame as
    // long as the last one.
    uint32_t previous_steps;
    // 0x80 and 0x81 count as held, while a smaller byte such as 0x25 is used as the amount itself.
    // Of two opposite directions, left and up win.
    uint8_t controls[GAME_CONTROL_COUNT];
    int32_t enabled;
    // Expected entries; every other stays 0.
    uint8_t left, right, up, down, space, enter;
};

void PrintTo(const Mapping& m, std::ostream* os) { *os << m.name; }

class ControlMapping : public ::testing::TestWithParam<Mapping> {};

TEST_P(ControlMapping, WritesTheChosenEntries) {
    const Mapping& m = GetParam();
    uint8_t keys[GAME_KEYS_SIZE] = {};
    mapa_teclado = keys;
    keys_enabled = m.enabled;
    previous_frame_steps = m.previous_steps;
    Map_Player_Controls(m.controls);
    EXPECT_EQ(keys[GAME_KEY_LEFT], m.left);
    EXPECT_EQ(keys[GAME_KEY_RIGHT], m.right);
    EXPECT_EQ(keys[GAME_KEY_UP], m.up);
    EXPECT_EQ(keys[GAME_KEY_DOWN], m.down);
    EXPECT_EQ(keys[GAME_KEY_SPACE], m.space);
    EXPECT_EQ(keys[GAME_KEY_ENTER], m.enter);
    // Counting the nonzero entries catches a write to a key that has no field in Mapping.
    int written = 0;
    for (uint8_t k : keys) written += k != 0;
    EXPECT_EQ(written, (m.left != 0) + (m.right != 0) + (m.up != 0) + (m.down != 0) + (m.space != 0) + (m.enter != 0));
    mapa_teclado = nullptr;
    keys_enabled = 0;
}

// Controls: up, down, left, right, action 1..4.
INSTANTIATE_TEST_SUITE_P(
    Game, ControlMapping,
    ::testing::Values(Mapping{"held_left_first_frame", 18, {0, 0, 0x80, 0, 0, 0, 0, 0}, 1, 84, 0, 0, 0, 0, 0},
                      Mapping{"held_left_after_3_steps", 3, {0, 0, 0x80, 0, 0, 0, 0, 0}, 1, 24, 0, 0, 0, 0, 0},
                      Mapping{"held_left_after_61_steps", 61, {0, 0, 0x80, 0, 0, 0, 0, 0}, 1, 255, 0, 0, 0, 0, 0},
                      Mapping{"left_amount_as_given", 18, {0, 0, 0x25, 0, 0, 0, 0, 0}, 1, 0x25, 0, 0, 0, 0, 0},
                      Mapping{"left_wins_over_right", 3, {0, 0, 0x80, 0x80, 0, 0, 0, 0}, 1, 24, 0, 0, 0, 0, 0},
                      Mapping{"right_alone", 3, {0, 0, 0, 0x81, 0, 0, 0, 0}, 1, 0, 24, 0, 0, 0, 0},
                      Mapping{"up_wins_over_down", 3, {0x80, 0x10, 0, 0, 0, 0, 0, 0}, 1, 0, 0, 24, 0, 0, 0},
                      Mapping{"down_alone", 3, {0, 0x80, 0, 0, 0, 0, 0, 0}, 1, 0, 0, 0, 24, 0, 0},
                      Mapping{"zero_bytes", 3, {0, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 0, 0, 0, 0, 0},
                      Mapping{"actions_1_and_2_unmapped", 3, {0, 0, 0, 0, 1, 1, 0, 0}, 1, 0, 0, 0, 0, 0, 0},
                      Mapping{"actions_3_and_4", 3, {0, 0, 0, 0, 0, 0, 0x80, 1}, 1, 0, 0, 0, 0, 1, 1},
                      Mapping{"keys_not_enabled", 3, {0x80, 0x80, 0x80, 0x80, 1, 1, 1, 1}, 0, 0, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<Mapping>& info) { return std::string(info.param.name); });

TEST(ControlMapping, ZeroBytesLeaveADecayingAmountAlone) {
    uint8_t keys[GAME_KEYS_SIZE] = {};
    mapa_teclado = keys;
    keys_enabled = 1;
    keys[GAME_KEY_RIGHT] = 40;
    // Both directions are held, so left wins with 1 * 4 + 12 = 16. Right is not set to 0: what an
    // earlier frame left there has to fade by the decay.
    const uint8_t left_only[GAME_CONTROL_COUNT] = {0, 0, 0x80, 0x80, 0, 0, 0, 0};
    previous_frame_steps = 1;
    Map_Player_Controls(left_only);
    EXPECT_EQ(keys[GAME_KEY_LEFT], 16);
    EXPECT_EQ(keys[GAME_KEY_RIGHT], 40);
    mapa_teclado = nullptr;
    keys_enabled = 0;
}

// ---- key upkeep ----

TEST(KeyUpkeep, TouchesNoKeyBeforeTheKeysExist) {
    mapa_teclado = nullptr;
    keys_enabled = 0;
    // Would write through a null array if they touched it.
    Decay_Analog_Keys();
    Clear_OneShot_Keys();
    const uint8_t held[GAME_CONTROL_COUNT] = {0x80, 0, 0x80, 0, 0, 0, 1, 1};
    Map_Player_Controls(held);
}

TEST(KeyUpkeep, DebounceFallsToZeroAndNeverBelow) {
    struct Row {
        float before, elapsed, after;
    };
    // The last rows hold the edges: an exact hit gives 0, and a value already below zero is raised
    // to 0.
    for (const Row& row : {Row{51.0f, 1.0f, 50.0f}, Row{3.0f, 5.0f, 0.0f}, Row{0.0f, 2.0f, 0.0f},
                           Row{-4.0f, 1.0f, 0.0f}, Row{2.5f, 2.5f, 0.0f}}) {
        key_debounce = row.before;
        Decrease_Key_Debounce(row.elapsed);
        EXPECT_EQ(key_debounce, row.after) << row.before << " - " << row.elapsed;
    }
}

TEST(KeyUpkeep, OneShotClearingSparesTheArrows) {
    uint8_t keys[GAME_KEYS_SIZE];
    // With the whole array at 1, a zero afterwards can come from the clearing alone, so the count
    // shows that nothing beyond the seven keys was touched.
    std::memset(keys, 1, sizeof keys);
    mapa_teclado = keys;
    keys_enabled = 1;
    Clear_OneShot_Keys();
    int cleared = 0;
    for (uint8_t k : keys) cleared += k == 0;
    EXPECT_EQ(cleared, 7);
    EXPECT_EQ(keys[GAME_KEY_LEFT], 1);
    EXPECT_EQ(keys[GAME_KEY_F5], 0);
    mapa_teclado = nullptr;
    keys_enabled = 0;
}

// ---- repaint, effects and music ----

TEST(Repaint, IsPendingUntilTheGameIsReady) {
    // A repaint asked for too early is remembered in repaint_pending. Being ready is not enough
    // while an animation plays; the first call with both conditions met clears the flag.
    game_ready = 0;
    anim_state = 0;
    Repaint_Now();
    EXPECT_EQ(repaint_pending, 1);
    game_ready = 1;
    anim_state = 1;
    Repaint_Now();
    EXPECT_EQ(repaint_pending, 1);
    anim_state = 0;
    Repaint_Now();
    EXPECT_EQ(repaint_pending, 0);
    game_ready = 0;
}

TEST(Music, StopClearsThePlayingFlagAndKeepsTheId) {
    // The id is still 3 afterwards, so music_playing, not the id, tells whether a tune is on.
    current_music = 3;
    music_playing = 1;
    Play_Music("");
    EXPECT_EQ(music_playing, 0);
    EXPECT_EQ(current_music.load(), 3);
    Stop_Music();
    EXPECT_EQ(music_playing, 0);
    current_music = 0;
}

}  // namespace
