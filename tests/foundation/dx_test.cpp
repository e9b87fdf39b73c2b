/*
 * Runs the DirectX version check against faked Windows identities, where each fake names a system
 * version and the pieces it lacks. kq_dx_get_version finds a version and a platform, either from
 * the system version alone or by loading libraries and asking for interfaces step by step.
 * kq_dx_check gives the same values plus a verdict, and shows a box when it refuses. The fake
 * platform logs the calls and counts what is still held, so the tests also see that a probe cut
 * short gives its pieces back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "display/dsp.h"
#include "foundation/dx.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/identity.h"

namespace {

// Windows 9x keeps its major and minor version in the high word of the build.
constexpr uint32_t kWin95Build = 0x040003B6;   // 4.00.950
constexpr uint32_t kWin98Build = 0x040A07CE;   // 4.10.1998
constexpr uint32_t kLastOldBuild = 0x04000549; // 4.00.1353, still probed

// Takes major and minor out of the high word of the build: 0x040A07CE gives 4 and 0x0A, which is
// 4.10. The missing pieces are bits that can be combined, and 0 means that nothing is missing.
constexpr PLAT_FAKE_IDENTITY win9x(uint32_t build, uint32_t lacks = 0) {
    return {VER_PLATFORM_WIN32_WINDOWS, build >> 24, (build >> 16) & 0xFF, build, lacks};
}
// Each NT identity has the same build 1381, so the NT cases differ only in major, minor and the
// missing pieces.
constexpr PLAT_FAKE_IDENTITY nt(uint32_t major, uint32_t minor, uint32_t lacks = 0) {
    return {VER_PLATFORM_WIN32_NT, major, minor, 1381, lacks};
}

// With position 0, rfind can match only at the start of the string, so this is a prefix test and a
// FreeLibrary entry does not count.
bool loaded_anything(const std::vector<std::string>& calls) {
    for (const std::string& call : calls)
        if (call.rfind("LoadLibrary", 0) == 0) return true;
    return false;
}

class DirectXCheckTest : public ::testing::Test {
protected:
    // Drops the fake identity so that it does not carry over into the next test.
    void TearDown() override {
        plat_identity_fake(nullptr);
        kq_dx_deinit();
    }
};

TEST_F(DirectXCheckTest, EveryKindOfSystem) {
    struct Case {
        const char* name;
        PLAT_FAKE_IDENTITY identity;
        int32_t version;
        int32_t platform;
        std::vector<std::string> debug_lines;
        bool accepted;
        // False where the system version alone settles the answer and no LoadLibrary call may be
        // logged.
        bool loads;
    };
    const std::string no_dinput = "Couldn't LoadLibrary DInput\r\n";
    // On a probed 9x system the version tells how far the probe came: 0x100 without IDirectDraw2,
    // 0x200 without DirectInput, 0x300 without IDirectDrawSurface3, 0x500 with everything. A
    // failed cooperative level or primary surface drops it back to 0 while the platform stays 1.
    // In this table 0x500 and above are accepted, 0x300 and below refused.
    const Case cases[] = {
        {"version query fails", nt(5, 0, PLAT_FAKE_NO_VERSION), 0, 0, {}, false, false},
        {"NT 3.51", nt(3, 51), 0, 0, {}, false, false},
        {"NT 4 without DINPUT.DLL", nt(4, 0, PLAT_FAKE_NO_DINPUT_DLL), 0x200, 2, {no_dinput}, false,
         true},
        {"NT 4 without the DirectInput export", nt(4, 0, PLAT_FAKE_NO_DIRECT_INPUT_CREATE), 0x200, 2,
         {"Couldn't GetProcAddress DInputCreate\r\n"}, false, true},
        {"NT 4 with DirectInput", nt(4, 0), 0x300, 2, {}, false, true},
        {"NT 5", nt(5, 0), 0x701, 3, {}, true, false},
        {"NT 10", nt(10, 0), 0x701, 3, {}, true, false},
        {"9x build 1998", win9x(kWin98Build), 0x501, 1, {}, true, false},
        {"9x build 1353 is probed", win9x(kLastOldBuild, PLAT_FAKE_NO_DDRAW_DLL), 0, 0, {}, false,
         true},
        {"9x 950 without DDRAW.DLL", win9x(kWin95Build, PLAT_FAKE_NO_DDRAW_DLL), 0, 0, {}, false,
         true},
        {"9x 950 without DirectDrawCreate", win9x(kWin95Build, PLAT_FAKE_NO_DIRECT_DRAW_CREATE), 0, 0,
         {"Couldn't LoadLibrary DDraw\r\n"}, false, true},
        {"9x 950 where DirectDrawCreate fails", win9x(kWin95Build, PLAT_FAKE_NO_DIRECT_DRAW), 0, 0,
         {"Couldn't create DDraw\r\n"}, false, true},
        {"9x 950 without IDirectDraw2", win9x(kWin95Build, PLAT_FAKE_NO_DIRECT_DRAW2), 0x100, 1,
         {"Couldn't QI DDraw2\r\n"}, false, true},
        // A failed step ends the probe: the later failures write nothing.
        {"9x 950 without IDirectDraw2 or DirectInput",
         win9x(kWin95Build, PLAT_FAKE_NO_DIRECT_DRAW2 | PLAT_FAKE_NO_DINPUT_DLL |
                                PLAT_FAKE_NO_PRIMARY_SURFACE),
         0x100, 1, {"Couldn't QI DDraw2\r\n"}, false, true},
        {"9x 950 without DINPUT.DLL", win9x(kWin95Build, PLAT_FAKE_NO_DINPUT_DLL), 0x200, 1,
         {no_dinput}, false, true},
        {"9x 950 without the DirectInput export",
         win9x(kWin95Build, PLAT_FAKE_NO_DIRECT_INPUT_CREATE), 0x200, 1,
         {"Couldn't GetProcAddress DInputCreate\r\n"}, false, true},
        {"9x 950 where the cooperative level fails",
         win9x(kWin95Build, PLAT_FAKE_NO_COOPERATIVE_LEVEL | PLAT_FAKE_NO_PRIMARY_SURFACE), 0, 1,
         {"Couldn't Set coop level\r\n"}, false, true},
        {"9x 950 without a primary surface", win9x(kWin95Build, PLAT_FAKE_NO_PRIMARY_SURFACE), 0, 1,
         {"Couldn't CreateSurface\r\n"}, false, true},
        {"9x 950 without IDirectDrawSurface3", win9x(kWin95Build, PLAT_FAKE_NO_SURFACE3), 0x300, 1,
         {}, false, true},
        {"9x 950 with everything", win9x(kWin95Build), 0x500, 1, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat_identity_fake(&c.identity);
        plat_headless_reset();

        // Starting at -1 shows that both outputs are written even when the version query fails and
        // 0 is expected.
        int32_t version = -1;
        int32_t platform = -1;
        kq_dx_get_version(&version, &platform);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(platform, c.platform);
        // Compared before kq_dx_check runs, so only the lines of this one query are looked at.
        EXPECT_EQ(plat_headless_debug_lines(), c.debug_lines);
        EXPECT_EQ(plat_identity_held(), 0);
        EXPECT_EQ(plat_identity_misuses(), 0);
        EXPECT_EQ(loaded_anything(plat_identity_calls()), c.loads);
        EXPECT_TRUE(plat_headless_boxes().empty());

        // The show flag is 1, so a refusal must produce exactly one box. Version and platform
        // start at -1 and must be overwritten.
        KQ_DX_SETUP setup = {1, -1, -1};
        EXPECT_EQ(kq_dx_check(&setup), c.accepted ? 1 : 0);
        EXPECT_EQ(setup.show, 1);
        EXPECT_EQ(setup.version, c.version);
        EXPECT_EQ(setup.platform, c.platform);
        EXPECT_EQ(plat_identity_held(), 0);
        EXPECT_EQ(plat_identity_misuses(), 0);
        if (c.accepted) {
            EXPECT_TRUE(plat_headless_boxes().empty());
        } else {
            ASSERT_EQ(plat_headless_boxes().size(), 1u);
            const PLAT_BOX_RECORD& box = plat_headless_boxes()[0];
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_EQ(box.text, KQ_DX_REFUSAL);
            EXPECT_EQ(box.caption, std::nullopt);
            // Flags 0; the message box makes every box system-modal.
            EXPECT_EQ(box.flags, MB_SYSTEMMODAL);
        }
    }
}

// The log fixes the order as well as the set of calls. DINPUT.DLL is freed as soon as its export
// is found, before the surface steps. The surface's interfaces are released before the DirectDraw
// object, and DDRAW.DLL goes last because the code of that object lives in it.
TEST_F(DirectXCheckTest, FullProbeAsksForEachPieceAndGivesItBack) {
    const PLAT_FAKE_IDENTITY identity = win9x(kWin95Build);
    plat_identity_fake(&identity);
    int32_t version = 0;
    int32_t platform = 0;
    kq_dx_get_version(&version, &platform);
    EXPECT_EQ(plat_identity_calls(), (std::vector<std::string>{
                                         "GetVersionEx",
                                         "LoadLibrary DDRAW.DLL",
                                         "GetProcAddress DirectDrawCreate",
                                         "DirectDrawCreate driver=0 outer=0",
                                         "QueryInterface IDirectDraw2",
                                         "Release IDirectDraw2",
                                         "LoadLibrary DINPUT.DLL",
                                         "GetProcAddress DirectInputCreateA",
                                         "FreeLibrary DINPUT.DLL",
                                         "SetCooperativeLevel window=0 flags=0x8",
                                         "CreateSurface size=108 flags=0x1 caps=0x200 outer=0",
                                         "QueryInterface IDirectDrawSurface3",
                                         "Release IDirectDrawSurface3",
                                         "Release IDirectDrawSurface",
                                         "Release IDirectDraw",
                                         "FreeLibrary DDRAW.DLL",
                                     }));
}

// With no fake set, the single logged call is GetVersionEx: the reported system is new enough to
// be accepted without a probe.
TEST_F(DirectXCheckTest, ThisSystemPassesWithoutLoadingAnything) {
    plat_identity_fake(nullptr);
    KQ_DX_SETUP setup = {0, 0, 0};
    EXPECT_EQ(kq_dx_check(&setup), 1);
    EXPECT_EQ(setup.version, KQ_DX_7_OR_LATER);
    EXPECT_EQ(setup.platform, KQ_DX_PLATFORM_WIN2000);
    EXPECT_EQ(plat_identity_calls(), std::vector<std::string>{"GetVersionEx"});
    EXPECT_EQ(plat_identity_held(), 0);
    EXPECT_TRUE(plat_headless_boxes().empty());
    EXPECT_TRUE(plat_headless_debug_lines().empty());
}

}  // namespace
