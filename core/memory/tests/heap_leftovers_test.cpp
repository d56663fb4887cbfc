// The restart's check that no static keeps the engine heap: statics planted
// on a heap of the test's own (so no other test's leftovers count) are
// found and named, each kind of static; a forgotten or marked one is not; and
// the registries of forgets refuse to overflow.
#include "core/base/trace.h"
#include "core/core_startup.h"
#include "core/memory/heap_allocator.h"
#include "core/memory/heap_leftovers.h"
#include "platform/host/kernel/host_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace heap_leftovers_test
{
constexpr u32 kAreaSize = 256 * 1024;

// A heap over console memory of its own: the deletes of a block left behind
// after its reset leave the area alone, as they do the launcher's.
class HeapLeftoversTest : public testing::Test
{
protected:
    void SetUp() override
    {
        static u8* const Area = static_cast<u8*>(host::CarveUserMemory(kAreaSize, 64, "heap leftovers test"));
        Base = Area;
        GHeapAllocator.Reset();
        GHeapAllocator.Setup(Base, kAreaSize);
        GAllocator = &GHeapAllocator;
    }
    void TearDown() override
    {
        GAllocator = &GNullAllocator;
        GHeapAllocator.Reset();
        GAllocatorReady = 0;
    }
    std::vector<std::string> FoundNames()
    {
        FHeapLeftover Found[8];
        const u32 Count = FindHeapLeftovers(Base, kAreaSize, Found, 8);
        std::vector<std::string> Names;
        for (u32 i = 0; i < Count && i < 8; i++)
            Names.push_back(Found[i].Name);
        std::sort(Names.begin(), Names.end());
        return Names;
    }
    u8* Base = nullptr;
};

// Statics as a subsystem might add them: a scratch list kept for the
// program's life, a block behind a global pointer, one per thread.
std::vector<u32>& PlantedList()
{
    static std::vector<u32> List;
    return List;
}
u8* GPlantedBlock = nullptr;
thread_local u8* TPlantedBlock = nullptr;
// One that its owner marks as holding nothing used after a restart.
u8* GMarkedBlock = nullptr;
// Console addresses kept in 32-bit words, beside fields of their own; and
// 64-bit values whose halves only look like such addresses.
struct FWordFields
{
    u32 Count;
    u32 Block;
    u32 Blocks[2];
    u32 Flags;
    u32 Other;
};
alignas(8) FWordFields GWordFields = {};
alignas(8) double GValues[2] = {};

template <size_t N> void ForgetNothing() {}
template <size_t... N> void RegisterForgets(std::index_sequence<N...>)
{
    (appForgetAtRestart(&ForgetNothing<N>), ...);
}
} // namespace heap_leftovers_test
using namespace heap_leftovers_test;

TEST_F(HeapLeftoversTest, AStaticLeftOnTheHeapHaltsTheRestartNamingIt)
{
    PlantedList().assign(40, 7u);
    ASSERT_TRUE(GHeapAllocator.HeapContains(PlantedList().data()));
    // (The test runner's own records of the death test stay off the heap.)
    host::SystemAllocationScope RunnerScope;
    EXPECT_DEATH(appResetHeapForRestart(),
                 "still hold addresses in the engine heap(.|\n)*PlantedList\\(\\)::List");
    // Its forget, as registered beside it, leaves nothing to find.
    new (&PlantedList()) std::vector<u32>();
    EXPECT_TRUE(FoundNames().empty());
    appResetHeapForRestart();
    EXPECT_FALSE(GHeapAllocator.IsSetUp());
}

TEST_F(HeapLeftoversTest, EachKindOfStaticIsFoundByNameAndAMarkedOneIsNot)
{
    PlantedList().assign(3, 1u); // begin, end and end of storage
    GPlantedBlock = new u8[24];
    TPlantedBlock = new u8[24];
    GMarkedBlock = new u8[24];
    appStaticHoldsNoEngineMemory(&GMarkedBlock, sizeof(GMarkedBlock));
    FHeapLeftover Found[8];
    ASSERT_EQ(FindHeapLeftovers(Base, kAreaSize, Found, 8), 5u);
    for (const FHeapLeftover& Leftover : Found)
        if (Leftover.Where)
        {
            EXPECT_TRUE(Leftover.bProgram) << Leftover.Name;
        }
    EXPECT_EQ(FoundNames(), (std::vector<std::string>{"heap_leftovers_test::GPlantedBlock + 0",
                                                      "heap_leftovers_test::PlantedList()::List + 0",
                                                      "heap_leftovers_test::PlantedList()::List + 16",
                                                      "heap_leftovers_test::PlantedList()::List + 8",
                                                      "heap_leftovers_test::TPlantedBlock + 0"}));
    new (&PlantedList()) std::vector<u32>();
    GPlantedBlock = TPlantedBlock = nullptr;
    EXPECT_TRUE(FoundNames().empty());
    // The area's base is the launcher's word, never a block's.
    GPlantedBlock = Base;
    EXPECT_TRUE(FoundNames().empty());
    GPlantedBlock = nullptr;
}

// Where the check halts, aligned 32-bit words are read too: an address kept
// in a 32-bit word beside another field is found, while the halves of a
// 64-bit value (a double whose low bits happen to lie in the area) are not.
TEST_F(HeapLeftoversTest, AnAddressKeptInA32BitWordIsFound)
{
    // (The test runner's records of the traces below stay off the heap,
    // which the next test resets.)
    host::SystemAllocationScope RunnerScope;
    const u32 Inside = u32(reinterpret_cast<uintptr_t>(Base)) + 4096;
    struct FCase
    {
        const char* Name;
        FWordFields Fields;
        u64 ValueBits; // the first double's bits
        std::vector<std::string> Found;
    };
    const FCase Cases[] = {
        {"beside a count", {3, Inside, {}, 0, 0}, 0, {"heap_leftovers_test::GWordFields + 4"}},
        {"two side by side",
         {0, 0, {Inside, Inside + 64}, 0, 0},
         0,
         {"heap_leftovers_test::GWordFields + 12", "heap_leftovers_test::GWordFields + 8"}},
        // Read as one 64-bit value with its neighbour: not found (said in
        // the header).
        {"beside a large value", {0, 0, {}, Inside, 0x7fff1234u}, 0, {}},
        {"a double's low half", {}, (u64(0x3ff00000u) << 32) | Inside, {}},
        {"a double's high half", {}, (u64(Inside) << 32) | 0x9abcdef1u, {}},
        // A pointer into a shared library (mapped near the top of the user
        // half, 0x7fxx'xxxxxxxx) whose low half falls in the area: a copied
        // vtable's entry, say.
        {"a library pointer's low half", {}, (u64(0x7f3au) << 32) | Inside, {}},
        {"a position-independent program's pointer", {}, (u64(0x55d1u) << 32) | Inside, {}},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        GWordFields = Case.Fields;
        std::memcpy(&GValues[0], &Case.ValueBits, sizeof(u64));
        EXPECT_EQ(FoundNames(), Case.Found);
    }
    GWordFields = {};
    GValues[0] = 0;
}

TEST_F(HeapLeftoversTest, ALibrarysWordIsCountedButDoesNotHaltTheRestart)
{
    // A shared library never holds engine memory: a word of its data that
    // looks like an address in the area is only counted.
    void* Library = dlopen(HALVORN_LIBRARY_WORD_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Library, nullptr) << dlerror();
    void** Word = static_cast<void**>(dlsym(Library, "GLibraryWord"));
    ASSERT_NE(Word, nullptr);
    *Word = Base + 4096;
    FHeapLeftover Found[4];
    EXPECT_EQ(FindHeapLeftovers(Base, kAreaSize, Found, 4), 0u);
    ASSERT_EQ(FindHeapLeftovers(Base, kAreaSize, Found, 4, true), 1u);
    EXPECT_FALSE(Found[0].bProgram);
    EXPECT_NE(std::string(Found[0].Name).find("heap_leftovers_library_word"), std::string::npos)
        << Found[0].Name;
    {
        // (The test runner's capture of standard error stays off the heap.)
        // The count is a line of the log, not of a player's standard error.
        host::SystemAllocationScope RunnerScope;
        static std::string Logged;
        Logged.clear();
        const FTraceHook SavedHook = GTraceHook;
        GTraceHook = [](s32 Level, const char* Text)
        { Logged += std::to_string(Level) + ": " + Text + "\n"; };
        testing::internal::CaptureStderr();
        appResetHeapForRestart();
        const std::string Said = testing::internal::GetCapturedStderr();
        GTraceHook = SavedHook;
        EXPECT_EQ(Said, "");
        EXPECT_EQ(Logged.rfind("3: restart: ", 0), 0u) << Logged;
        EXPECT_NE(Logged.find(" word(s) of shared libraries' data"), std::string::npos) << Logged;
        EXPECT_FALSE(GHeapAllocator.IsSetUp());
    }
    // A word of the program's own beside it still halts.
    GHeapAllocator.Setup(Base, kAreaSize);
    GPlantedBlock = Base + 8192;
    {
        host::SystemAllocationScope RunnerScope;
        EXPECT_DEATH(appResetHeapForRestart(), "1 static word\\(s\\)(.|\n)*GPlantedBlock");
    }
    GPlantedBlock = nullptr;
    *Word = nullptr;
    dlclose(Library);
}

// Outside the tests (no HALVORN_RESTART_CHECK=halt) a static found is named
// as a warning and the restart goes on: a value that happens to lie in the
// area reads the same as an address, and a player's game is not stopped.
TEST_F(HeapLeftoversTest, OutsideTheTestsAStaticFoundIsAWarning)
{
    ASSERT_TRUE(appRestartCheckHalts());
    GPlantedBlock = Base + 8192;
    {
        host::SystemAllocationScope RunnerScope;
        const std::string Was = std::getenv("HALVORN_RESTART_CHECK");
        unsetenv("HALVORN_RESTART_CHECK");
        testing::internal::CaptureStderr();
        appResetHeapForRestart();
        const std::string Said = testing::internal::GetCapturedStderr();
        setenv("HALVORN_RESTART_CHECK", Was.c_str(), 1);
        EXPECT_NE(Said.find("warning: 1 static word(s) still hold addresses"), std::string::npos) << Said;
        EXPECT_NE(Said.find("GPlantedBlock"), std::string::npos) << Said;
    }
    EXPECT_FALSE(GHeapAllocator.IsSetUp());
    GPlantedBlock = nullptr;
}

TEST(RestartForgets, RegisteringPastTheLastSlotHalts)
{
    EXPECT_DEATH(RegisterForgets(std::make_index_sequence<65>()), "too many forgets at restart");
}

// A crash after a restart names the restart before the program dies of it.
TEST_F(HeapLeftoversTest, ACrashAfterARestartNamesTheRestart)
{
    struct sigaction Current = {};
    ASSERT_EQ(sigaction(SIGSEGV, nullptr, &Current), 0);
    if (Current.sa_handler != SIG_DFL && Current.sa_handler != nullptr)
        GTEST_SKIP() << "a sanitizer handles SIGSEGV in this build";
    // (The test runner's own records of the death test stay off the heap.)
    host::SystemAllocationScope RunnerScope;
    EXPECT_EXIT(
        {
            appNoteRestartForCrashes();
            appNoteRestartForCrashes();
            raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV),
        "crash after [0-9]+ soft restart\\(s\\): memory of the engine heap");
}
