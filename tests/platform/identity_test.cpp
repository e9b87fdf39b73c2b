#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/identity.h"

namespace {

class IdentityTest : public ::testing::Test {
protected:
    void TearDown() override { plat_identity_fake(nullptr); }
};

TEST_F(IdentityTest, ThisSystemIsACurrentWindowsNtWithoutLibraries) {
    PLAT_OS_VERSION_INFO info = {};
    info.size = PLAT_OS_VERSION_INFO_SIZE;
    ASSERT_EQ(plat_get_version(&info), 1);
    EXPECT_EQ(info.platform_id, VER_PLATFORM_WIN32_NT);
    EXPECT_GE(info.major, 5u);

    // A record whose size was not counted in is refused, as the system does.
    PLAT_OS_VERSION_INFO uncounted = {};
    EXPECT_EQ(plat_get_version(&uncounted), 0);
    EXPECT_EQ(plat_get_version(nullptr), 0);

    EXPECT_EQ(plat_load_library(PLAT_DDRAW_DLL), nullptr);
    EXPECT_EQ(plat_load_library(PLAT_DINPUT_DLL), nullptr);
    EXPECT_EQ(plat_identity_held(), 0);
    EXPECT_EQ(plat_identity_misuses(), 0);
    // Refused calls are logged too: the three version entries are one success and two refusals.
    EXPECT_EQ(plat_identity_calls(),
              (std::vector<std::string>{"GetVersionEx", "GetVersionEx", "GetVersionEx",
                                        "LoadLibrary DDRAW.DLL", "LoadLibrary DINPUT.DLL"}));
}

TEST_F(IdentityTest, FakeVersionAndItsFailure) {
    PLAT_FAKE_IDENTITY fake = {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A07CE, 0};
    plat_identity_fake(&fake);
    PLAT_OS_VERSION_INFO info = {};
    info.size = PLAT_OS_VERSION_INFO_SIZE;
    ASSERT_EQ(plat_get_version(&info), 1);
    EXPECT_EQ(info.platform_id, VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_EQ(info.major, 4u);
    EXPECT_EQ(info.minor, 10u);
    // The build number comes back whole, with its upper half kept.
    EXPECT_EQ(info.build, 0x040A07CEu);

    fake.lacks = PLAT_FAKE_NO_VERSION;
    // Handing the fake over again makes the change count whether or not the first call took a
    // copy.
    plat_identity_fake(&fake);
    EXPECT_EQ(plat_get_version(&info), 0);
}

TEST_F(IdentityTest, LibrariesAreCountedPerLoad) {
    const PLAT_FAKE_IDENTITY fake = {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950, 0};
    plat_identity_fake(&fake);
    // Names match without regard to case; exports exactly.
    PLAT_HMODULE first = plat_load_library("ddraw.dll");
    PLAT_HMODULE second = plat_load_library(PLAT_DDRAW_DLL);
    ASSERT_NE(first, nullptr);
    // Both loads give the same handle, yet each one has to be given back, hence the held count of
    // 2 below.
    EXPECT_EQ(first, second);
    EXPECT_EQ(plat_load_library("D3DIM.DLL"), nullptr);
    EXPECT_NE(plat_get_proc_address(first, PLAT_DIRECT_DRAW_CREATE), nullptr);
    EXPECT_EQ(plat_get_proc_address(first, "directdrawcreate"), nullptr);
    EXPECT_EQ(plat_get_proc_address(first, PLAT_DIRECT_INPUT_CREATE), nullptr);
    EXPECT_EQ(plat_identity_held(), 2);

    EXPECT_EQ(plat_free_library(first), 1);
    // One of the two loads is still held, so the handle goes on working.
    EXPECT_NE(plat_get_proc_address(first, PLAT_DIRECT_DRAW_CREATE), nullptr);
    EXPECT_EQ(plat_free_library(second), 1);
    EXPECT_EQ(plat_identity_held(), 0);
    EXPECT_EQ(plat_identity_misuses(), 0);

    // Once the last load is given back the handle is dead.
    EXPECT_EQ(plat_get_proc_address(first, PLAT_DIRECT_DRAW_CREATE), nullptr);
    EXPECT_EQ(plat_free_library(first), 0);
    EXPECT_EQ(plat_free_library(nullptr), 0);
    // The three misuses are the lookup on the dead handle, the second free of it and the free of
    // null. The lookups of wrong names earlier were no misuse, as the count of 0 above shows.
    EXPECT_EQ(plat_identity_misuses(), 3);
}

TEST_F(IdentityTest, ObjectsAreAccountedForAndMisuseIsCounted) {
    const PLAT_FAKE_IDENTITY fake = {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950, 0};
    plat_identity_fake(&fake);
    PLAT_HMODULE ddraw = plat_load_library(PLAT_DDRAW_DLL);
    auto create = reinterpret_cast<PLAT_DIRECT_DRAW_CREATE_PROC>(
        plat_get_proc_address(ddraw, PLAT_DIRECT_DRAW_CREATE));
    ASSERT_NE(create, nullptr);
    PLAT_DX_OBJECT* direct_draw = nullptr;
    ASSERT_EQ(create(nullptr, &direct_draw, nullptr), DD_OK);

    // A surface is not a DirectDraw object, nor the other way round.
    PLAT_DX_OBJECT* wrong = nullptr;
    EXPECT_EQ(plat_dx_query_interface(direct_draw, PLAT_IID_IDIRECTDRAWSURFACE3, &wrong),
              PLAT_E_NOINTERFACE);
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(plat_identity_misuses(), 1);

    PLAT_DD_SURFACE_DESC desc = {};
    // Four bytes short, so the description is refused before a surface is made.
    desc.size = PLAT_DD_SURFACE_DESC_SIZE - 4;
    desc.flags = DDSD_CAPS;
    desc.caps = DDSCAPS_PRIMARYSURFACE;
    PLAT_DX_OBJECT* surface = nullptr;
    EXPECT_TRUE(plat_failed(plat_dd_create_surface(direct_draw, &desc, &surface, nullptr)));
    desc.size = PLAT_DD_SURFACE_DESC_SIZE;
    ASSERT_EQ(plat_dd_create_surface(direct_draw, &desc, &surface, nullptr), DD_OK);
    EXPECT_TRUE(plat_failed(plat_dd_set_cooperative_level(surface, nullptr, DDSCL_NORMAL)));
    // Two calls were refused since the count stood at 1, but it went up by one: not every refusal
    // is a misuse.
    EXPECT_EQ(plat_identity_misuses(), 2);
    // Held are the library, the DirectDraw object and the surface.
    EXPECT_EQ(plat_identity_held(), 3);

    // Released in the reverse order of their making, each down to a count of 0.
    EXPECT_EQ(plat_dx_release(surface), 0u);
    EXPECT_EQ(plat_dx_release(direct_draw), 0u);
    EXPECT_EQ(plat_free_library(ddraw), 1);
    EXPECT_EQ(plat_identity_held(), 0);
    // A second release is caught rather than reaching freed memory.
    EXPECT_EQ(plat_dx_release(surface), 0u);
    EXPECT_EQ(plat_identity_misuses(), 3);
    EXPECT_EQ(plat_identity_calls().back(), "Release (not held)");

    // A new fake starts with a clean account.
    plat_identity_fake(&fake);
    EXPECT_EQ(plat_identity_misuses(), 0);
    EXPECT_TRUE(plat_identity_calls().empty());
}

// Counts its calls through the user pointer and answers 0, meaning damaged, on the second one: the
// results run 1, 0, 1.
int damaged_on_second_call(void* user) {
    int* calls = static_cast<int*>(user);
    return ++*calls != 2;
}

TEST(HeapCheckTest, SoundUnlessTheFakeSaysDamaged) {
    EXPECT_EQ(plat_heap_check(), 1);
    int calls = 0;
    plat_heap_check_fake(damaged_on_second_call, &calls);
    EXPECT_EQ(plat_heap_check(), 1);
    EXPECT_EQ(plat_heap_check(), 0);
    EXPECT_EQ(plat_heap_check(), 1);
    plat_heap_check_fake(nullptr, nullptr);
    EXPECT_EQ(plat_heap_check(), 1);
    // The fake saw the three checks made while it was installed, not the one before or the one
    // after.
    EXPECT_EQ(calls, 3);
    // The log covers all five checks, with or without a fake, in call order.
    EXPECT_EQ(plat_heap_check_calls(), (std::vector<int>{1, 1, 0, 1, 1}));
    plat_heap_check_forget();
    EXPECT_TRUE(plat_heap_check_calls().empty());
}

}  // namespace
