// The render device: the interface's life, the frame bracket on the display
// list, "PSPToggle" and texture swizzling; and the interface's GE set-up.
#include "platform/psp/render/render_device.h"

#include "core/base/launcher_services.h"
#include "core/memory/allocator.h"
#include "core/object/class.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/platform_render.h"
#include "engine/runtime/input_actions.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/ge/ge_recorder.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/render/render_backend.h"
#include "platform/psp/tests/support/display_list_test.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace host::ge;
using M = PSPDisplayListManager;

// Forwards to the allocator it replaces and notes every allocation.
class FRecordingAllocator final : public FAllocator
{
public:
    // Installs itself on construction and puts the inner allocator back on destruction, so an
    // instance covers just its own scope. Nested instances must end in reverse order.
    FRecordingAllocator() : Inner(GAllocator) { GAllocator = this; }
    ~FRecordingAllocator() { GAllocator = Inner; }
    void* Malloc(u32 Size, const char* Tag) override
    {
        Allocations.emplace_back(Size, Tag);
        return Inner->Malloc(Size, Tag);
    }
    // Passed on without a note: a block grown through Realloc changes neither Allocations nor
    // Frees.
    void* Realloc(void* Ptr, u32 Size, const char* Tag) override { return Inner->Realloc(Ptr, Size, Tag); }
    void Free(void* Ptr) override
    {
        ++Frees;
        Inner->Free(Ptr);
    }
    std::vector<std::pair<u32, std::string>> Allocations;
    s32 Frees = 0;

private:
    FAllocator* Inner;
};

class FNullOutput : public FOutputDevice
{
public:
    void Serialize(const char*, FName) override {}
};

// Gives each test a fresh display-list manager and a device that has not been initialised; each
// test calls Init itself, so it can observe or count what Init does.
class RenderDevice : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        ResetDisplayListTest();
        M::Init();
        Device = new (UObject::FindOrCreatePackage(nullptr, FName::FromText("RenderTests", 1)),
                      FName::FromText("Device", 1)) UPSPRenderDevice;
    }
    void TearDown() override
    {
        // A test that has already called Exit leaves the pointer null and is skipped here. The
        // others are shut down while the display lists and the object system still exist.
        if (GPSPRenderInterface) Device->Exit(nullptr);
        // The switches are global, so a toggle left on would carry over into the next test.
        GPSPRenderSwitches = {};
        EndDisplayListTest();
        ObjectSystemTest::TearDown();
    }
    // Keeps the command numbers and drops their arguments, so comparing two results checks which
    // commands were written and in what order, not their values.
    static std::vector<uint8_t> Ops(const DecodedList& List)
    {
        std::vector<uint8_t> Out;
        for (const Decoded& C : List.Commands)
            Out.push_back(C.Op);
        return Out;
    }
    static DecodedList Frame(s32 Index) { return DecodeList(host::GeAddress(M::m_displayLists[Index])); }

    UPSPRenderDevice* Device = nullptr;
    FNullOutput Out;
};

TEST_F(RenderDevice, InitBuildsOneInterfaceAndExitDestroysIt)
{
    // Installed after SetUp has created the manager and the device, so what it notes starts with
    // Init.
    FRecordingAllocator Recording;
    ASSERT_EQ(Device->Init(), 1);
    ASSERT_EQ(Recording.Allocations.size(), 1u);
    EXPECT_EQ(Recording.Allocations[0].first, 3728u);
    ASSERT_NE(GPSPRenderInterface, nullptr);
    EXPECT_EQ(GPSPRenderInterface->Device, Device);
    EXPECT_EQ(Device->bInitialised, 1);
    EXPECT_EQ(RenderBackendFor(RBP_TransformState), &GPSPRenderBackend)
        << "the engine reaches the transform state";
    EXPECT_EQ(RenderBackendFor(RBP_StaticMeshDraw), &GPSPRenderBackend) << "and the static-mesh draw";

    FPSPRenderInterface* First = GPSPRenderInterface;
    // A repeated Init still reports success, but must neither replace the interface nor allocate
    // again.
    EXPECT_EQ(Device->Init(), 1);
    EXPECT_EQ(GPSPRenderInterface, First) << "no second interface";
    EXPECT_EQ(Recording.Allocations.size(), 1u);

    M::Start(); // Exit terminates the open list
    Device->Exit(nullptr);
    EXPECT_EQ(GPSPRenderInterface, nullptr);
    EXPECT_EQ(RenderBackendFor(RBP_TransformState), nullptr);
    EXPECT_EQ(RenderBackendFor(RBP_StaticMeshDraw), nullptr);
    EXPECT_EQ(Recording.Frees, 1);
}

TEST_F(RenderDevice, AFrameIsBeginCommandsThenTheCallersThenTheEnd)
{
    ASSERT_EQ(Device->Init(), 1);
    FPSPRenderInterface::GFirstFrameDone = 1;

    // An empty frame: what begin and end write.
    ASSERT_EQ(Device->Lock(nullptr, 0, nullptr), GPSPRenderInterface);
    Device->Unlock(GPSPRenderInterface);
    // The baseline: after Unlock, m_currentList still names the frame just closed, so its list can
    // be decoded.
    const std::vector<uint8_t> Empty = Ops(Frame(M::m_currentList));
    ASSERT_GE(Empty.size(), 2u);
    // The last two commands are FINISH and END, written by the end of the frame, so the third from
    // the back is the last one begin wrote.
    EXPECT_EQ(Empty[Empty.size() - 3], FBW) << "begin ends with the draw buffer";

    FRenderInterface* RI = Device->Lock(nullptr, 0, nullptr);
    RI->SetGlobalColor(0xFF102030);
    Device->Unlock(RI);
    // Drops FINISH and END from the baseline, then adds the four colour commands and the two
    // closing ones again. A baseline of n commands thus gives n + 4, which holds only if begin
    // writes the same commands in both frames.
    std::vector<uint8_t> Expected(Empty.begin(), Empty.end() - 2);
    for (uint8_t Op : {EMC, DMC, AMC, SMC, FINISH, END})
        Expected.push_back(Op);
    DecodedList Drawn = Frame(M::m_currentList);
    EXPECT_TRUE(Drawn.Complete);
    EXPECT_EQ(Ops(Drawn), Expected);
    EXPECT_FALSE(M::m_bDrawingStarted);
}

TEST_F(RenderDevice, TheEmitterPassWritesIntoTheFramesListAndNeedsOneOpen)
{
    ASSERT_EQ(Device->Init(), 1);
    FPSPRenderInterface::GFirstFrameDone = 1;
    AEmitter* Emitter = new (UObject::FindOrCreatePackage(nullptr, FName::FromText("RenderTests", 1)),
                             FName::FromText("Emitter", 1)) AEmitter;
    Emitter->SetupMarker = 1;

    FRenderInterface* RI = Device->Lock(nullptr, 0, nullptr);
    // Switched on inside the open frame so that the status read after the pass has a state to
    // preserve.
    sceGuEnable(GU_FRAGMENT_2X);
    Emitter->RenderEmitters(RI, nullptr, nullptr);
    EXPECT_EQ(sceGuGetStatus(GU_FRAGMENT_2X), 1) << "switched back on after the emitters";
    Device->Unlock(RI);
    DecodedList Drawn = Frame(M::m_currentList);
    EXPECT_TRUE(Drawn.Complete);
    const std::vector<uint8_t> Written = Ops(Drawn);
    // Checks only that each texture scale and offset command occurs somewhere in the frame, not
    // its position or value.
    for (uint8_t Op : {USCALE, VSCALE, UOFFSET, VOFFSET})
        EXPECT_NE(std::find(Written.begin(), Written.end(), Op), Written.end()) << int(Op);

    // Between frames no list is open: drawing is the manager's fatal check.
    ScopedThrowingHalt Throwing;
    try
    {
        Emitter->RenderEmitters(GPSPRenderInterface, nullptr, nullptr);
        // Reached only if the call returns; the throwing halt turns the fatal check into an
        // exception, which skips this line.
        ADD_FAILURE() << "emitters drawn with no list open";
    }
    catch (const FFatalCheckFailed& Failed)
    {
        // The exception's text is the checked expression itself, so renaming that flag means
        // changing this string too.
        EXPECT_STREQ(Failed.what(), "m_bDrawingStarted");
    }
}

TEST_F(RenderDevice, TheEffectHostWritesTheStencilFunctionIntoTheFramesList)
{
    ASSERT_EQ(Device->Init(), 1);
    FPSPRenderInterface::GFirstFrameDone = 1;
    FRenderBackend* Effects = RenderBackendFor(RBP_EffectDraw);
    ASSERT_NE(Effects, nullptr);
    FRenderInterface* RI = Device->Lock(nullptr, 0, nullptr);
    Effects->SetStencilAlways(9, 0xFF);
    Device->Unlock(RI);
    // Other code in the frame may set the stencil function as well, so the test looks at the last
    // STST, the one in force at the end.
    const std::vector<Decoded> Stencil = Frame(M::m_currentList).All(STST);
    ASSERT_FALSE(Stencil.empty());
    // Function in the low byte, then reference, then mask: 1, 9 and 0xFF pack to 0xFF0901.
    EXPECT_EQ(Stencil.back().Argument, u32(GU_ALWAYS) | 9u << 8 | 0xFFu << 16);
    Device->Exit(nullptr);
    EXPECT_EQ(RenderBackendFor(RBP_EffectDraw), nullptr);
}

TEST_F(RenderDevice, PSPToggleFlipsTheFirstSwitchNamed)
{
    struct Case
    {
        const char* Command;
        s32 Handled;
        // Null where the command must leave all the switches alone.
        s32 FPSPRenderSwitches::*Switch;
    };
    const Case Cases[] = {
        {"PSPToggle Fans", 1, &FPSPRenderSwitches::Fans},
        {"psptoggle StaticMesh", 1, &FPSPRenderSwitches::StaticMesh},
        {"PSPToggle TilesTerrain", 1, &FPSPRenderSwitches::Terrain}, // searched in order
        {"PSPToggle fans", 0, nullptr},                              // names are case-sensitive
        {"PSPToggle Nothing", 0, nullptr},
        {"PSPToggleFans", 0, nullptr},
        {"Toggle Fans", 0, nullptr},
    };
    for (const Case& C : Cases)
    {
        // Cleared for each case so that the sum below counts only this command's effect.
        // "TilesTerrain" contains two switch names, and the sum shows that just one of them
        // flipped.
        GPSPRenderSwitches = {};
        SCOPED_TRACE(C.Command);
        EXPECT_EQ(Device->Exec(C.Command, Out, nullptr, 0), C.Handled);
        const s32 On = GPSPRenderSwitches.Terrain + GPSPRenderSwitches.StaticMesh +
                       GPSPRenderSwitches.Skeletal + GPSPRenderSwitches.Fans + GPSPRenderSwitches.Tiles;
        EXPECT_EQ(On, C.Switch ? 1 : 0) << "one switch at most";
        if (C.Switch)
        {
            EXPECT_EQ(GPSPRenderSwitches.*C.Switch, 1);
        }
    }
    GPSPRenderSwitches = {};
    // ExecForward takes the switch from 0 to 1 and Exec takes it back to 0, which shows that both
    // act on the same switch.
    EXPECT_EQ(Device->ExecForward("PSPToggle Fans", Out, nullptr, 0), 1) << "slot 51 forwards";
    EXPECT_EQ(Device->Exec("PSPToggle Fans", Out, nullptr, 0), 1);
    EXPECT_EQ(GPSPRenderSwitches.Fans, 0) << "twice is back to 0";
}

TEST_F(RenderDevice, PSPToggleCompilesACommandActionOnlyWhileBindingsCompile)
{
    FInputActionList List;
    const s32 SavedCompiling = GCompilingKeyBinding;
    GPSPRenderSwitches = {};
    GCompilingKeyBinding = 0;
    // An action is appended only when the compiling flag is set, a list is given and the command
    // is handled. The calls up to the last one each leave out one of these, so the list stays
    // empty until then.
    EXPECT_EQ(Device->Exec("PSPToggle Fans", Out, &List, IE_Tap), 1);
    EXPECT_EQ(List.Num(), 0) << "a list alone is not a compile";
    GCompilingKeyBinding = 1;
    EXPECT_EQ(Device->Exec("PSPToggle Fans", Out, nullptr, IE_Tap), 1) << "no list: nothing to append to";
    EXPECT_EQ(Device->Exec("PSPToggle Nothing", Out, &List, IE_Tap), 0);
    EXPECT_EQ(List.Num(), 0) << "an unhandled command compiles nothing";
    // The extra spaces are deliberate: the stored command below has a single space, so it is not a
    // plain copy of the input.
    EXPECT_EQ(Device->Exec("PSPToggle   Skeletal", Out, &List, IE_Tap), 1);
    // Restored before the assertions, since a failing ASSERT returns from the test at once and
    // would leave the global set.
    GCompilingKeyBinding = SavedCompiling;
    ASSERT_EQ(List.Num(), 1);
    auto* Action = dynamic_cast<FInputCommandAction*>(List[0]);
    ASSERT_NE(Action, nullptr);
    EXPECT_EQ(Action->TriggerMode, IE_Tap);
    EXPECT_STREQ(*Action->Command, "PSPToggle Skeletal");
    EXPECT_EQ(GPSPRenderSwitches.Skeletal, 1) << "the compile run toggles as well";
    delete Action;
    GPSPRenderSwitches = {};
}

TEST(TextureSwizzle, EachBandBecomesSixteenByEightBlocks)
{
    // Two bands of 32-byte rows: row r holds a_r (16 bytes of 2r) then b_r (2r + 1).
    u8 Data[32 * 16];
    // Row 3, for example, holds sixteen bytes of 6 and then sixteen of 7, so a value tells both
    // its row and its half.
    for (s32 Row = 0; Row < 16; ++Row)
        for (s32 I = 0; I < 32; ++I)
            Data[Row * 32 + I] = u8(Row * 2 + I / 16);
    ASSERT_EQ(UPSPRenderDevice::TextureSwizzle(Data, 32, 16), 1);
    for (s32 Band = 0; Band < 2; ++Band)
        for (s32 Block = 0; Block < 16; ++Block)
        {
            // a0 .. a7 then b0 .. b7 of the band.
            const s32 Row = Band * 8 + Block % 8;
            // Block counts 16-byte strips. Band 1, strip 9 comes from row 9, right half: 9 * 2 + 1
            // = 19, expected at byte 256 + 144 = 400.
            const u8 Expected = u8(Row * 2 + Block / 8);
            for (s32 I = 0; I < 16; ++I)
                ASSERT_EQ(Data[Band * 256 + Block * 16 + I], Expected) << Band << " " << Block;
        }
}

TEST(TextureSwizzle, ABandWiderThanTheScratchIsRefused)
{
    // One 16-byte column wider than the 2048 accepted below.
    std::vector<u8> Data(2064 * 8, 7);
    EXPECT_EQ(UPSPRenderDevice::TextureSwizzle(Data.data(), 2064, 8), 0);
    EXPECT_EQ(Data[16], 7) << "untouched";
    std::vector<u8> Widest(2048 * 8);
    // Row 1 of the leftmost block becomes its second 16-byte strip, so the byte moves from offset
    // 2048 to 16.
    Widest[2048] = 1; // row 1, column 0
    EXPECT_EQ(UPSPRenderDevice::TextureSwizzle(Widest.data(), 2048, 8), 1);
    EXPECT_EQ(Widest[16], 1);
}

class RenderSetUp : public testing::Test
{
protected:
    void SetUp() override { ResetDisplayListTest(); }
    void TearDown() override { EndDisplayListTest(); }
};

TEST_F(RenderSetUp, PSPInitSetsTheGEUpAndShowsAFrame)
{
    GUseMemoryImage = 1; // no start-up clears: list 1 keeps the set-up
    host::ScopedManualClock Clock;
    FPSPRenderInterface RI(nullptr);
    RI.PSPInit();
    // The set-up list must be closed before it can be decoded as complete below.
    EXPECT_FALSE(M::m_bDrawingStarted);
    void* Top = nullptr;
    s32 Width = 0, Format = 0;
    sceDisplayGetFrameBuf(&Top, &Width, &Format, PSP_DISPLAY_SETBUF_IMMEDIATE);
    EXPECT_NE(Top, nullptr) << "the display shows a frame buffer";

    const DecodedList SetUp = DecodeList(host::GeAddress(M::m_displayLists[1]));
    ASSERT_TRUE(SetUp.Complete);
    // Returns the last argument written for a command, the value left in force. A command that was
    // not written gives ~0u, which no 24-bit argument can equal.
    auto First = [&](uint8_t Op)
    {
        const std::vector<Decoded> All = SetUp.All(Op);
        return All.empty() ? ~0u : All.back().Argument;
    };
    // Stencil fail, depth fail and depth pass, from the low byte up: only a depth failure keeps
    // the old stencil value.
    EXPECT_EQ(First(SOP), u32(GU_REPLACE) | u32(GU_KEEP) << 8 | u32(GU_REPLACE) << 16);
    EXPECT_EQ(First(ZBP), 0xCC000u);
    EXPECT_EQ(First(SHADE), 1u);
    EXPECT_EQ(First(ALC), 0xFFFFFFu);
    EXPECT_EQ(First(CMAT), u32(GU_AMBIENT));
    EXPECT_EQ(First(TFUNC), u32(GU_TFX_MODULATE) | u32(GU_TCC_RGBA) << 8 | 1u << 16) << "colour doubling on";
    // Centres the 480 by 272 screen in the 4096-wide drawing space: 2048 - 240 = 1808 and 2048 -
    // 136 = 1912. The shift makes room for four fraction bits.
    EXPECT_EQ(First(OFFSETX), 1808u << 4);
    EXPECT_EQ(First(OFFSETY), 1912u << 4);
    EXPECT_EQ(First(MAXZ), 65535u);
    EXPECT_EQ(First(ATST), u32(GU_ALWAYS) | 0xFFu << 16);
    // Four signed 4-bit values, lowest first: C is -4, 0 is 0, D is -3 and 1 is 1.
    EXPECT_EQ(First(DTH0), 0x1D0Cu) << "-4 0 -3 1";
    // The bias is a signed byte in sixteenths: -6 * 16 = -96, which is 0xA0.
    EXPECT_EQ(First(TBIAS), u32(GU_TEXTURE_SLOPE) | 0xA0u << 16) << "bias -6";
    EXPECT_EQ(First(TFLT), u32(GU_LINEAR) | u32(GU_LINEAR) << 8);
    EXPECT_EQ(First(CMODE), u32(GU_PSM_8888) | 255u << 8);
    // Checks the total only: three matrix loads among projection, view and world.
    EXPECT_EQ(SetUp.Count(PROJN) + SetUp.Count(VIEWN) + SetUp.Count(WORLDN), 3u);
    EXPECT_EQ(SetUp.Count(CLEAR), 0u);
}

TEST_F(RenderSetUp, WithoutTheMemoryImageStartUpClearsTwice)
{
    // Must exist before PSPInit runs in order to note its reservations. The test does not set
    // GUseMemoryImage, so it depends on the value the flag has on entry.
    host::GeRecorder Recorder;
    host::ScopedManualClock Clock;
    FPSPRenderInterface RI(nullptr);
    RI.PSPInit();
    size_t Clears = 0;
    for (const host::GeRecorder::Reservation& R : Recorder.Reservations)
        Clears += R.Bytes == 56;
    EXPECT_EQ(Clears, 2u);
}
} // namespace
