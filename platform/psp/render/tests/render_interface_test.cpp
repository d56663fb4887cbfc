// The render interface and its transform and render-state caches, checked on
// the decoded display list.
#include "platform/psp/render/render_interface.h"

#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/game_clock.h"
#include "core/tests/support/object_fixture.h"
#include "engine/runtime/tests/support/adhoc_switchboard.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/ge/ge_recorder.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/tests/support/display_list_test.h"
#include "platform/psp/tests/support/render_interface_fixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
using namespace host::ge;
using M = PSPDisplayListManager;

// A perspective projection in the engine's row-vector form.
FMatrix Perspective(float Near, float Far)
{
    // Depth comes out as 0 at the near plane and 1 at the far one. M[2][3] copies z into w, so at
    // z = Near the two depth terms cancel, and at z = Far they leave Far, which divided by w is 1.
    // The zeroed start keeps M[3][3] at 0.
    FMatrix P{};
    P.M[0][0] = 1.0f;
    P.M[1][1] = 1.0f;
    P.M[2][2] = Far / (Far - Near);
    P.M[2][3] = 1.0f;
    P.M[3][2] = -Near * Far / (Far - Near);
    return P;
}

class RenderInterface : public RenderInterfaceFixture
{
protected:
    // The 16 projection words last sent.
    std::vector<float> LastProjection() const
    {
        std::vector<Decoded> Data = Only(Since(), PROJD);
        std::vector<float> Out;
        // Needs at least 16 projection words since the mark; with fewer, the unsigned subtraction
        // would wrap round.
        for (size_t I = Data.size() - 16; I < Data.size(); ++I)
            Out.push_back(ArgumentFloat(Data[I].Argument));
        return Out;
    }
};

TEST_F(RenderInterface, ProjectionIsReworkedForTheDepthRange)
{
    // Without the override: near clamped to 10, depth range 65535..0 over 10..far.
    RI->DisableDepthOverride();
    Mark();
    const FMatrix P = Perspective(4.0f, 1000.0f);
    RI->SetTransform(TT_CameraToScreen, P);
    const float M32 = P.M[3][2];
    // Solves M32 = -N x F / (F - N) for F with N taken as 10. For this matrix M32 is about -4.016,
    // so the expected M[2][2] is about 0.4016 and M[3][2] comes out as M32 again.
    const float Far = M32 * 10.0f / (10.0f + M32);
    std::vector<float> Sent = LastProjection();
    // Command arguments hold 24-bit floats, so the expected value is cut down in the same way
    // before comparing. The 1.0 below is exact in both forms.
    EXPECT_EQ(Sent[10], Ge24(Far / (Far - 10.0f))) << "near 4 is treated as near 10";
    EXPECT_EQ(Sent[14], Ge24(-10.0f * Far / (Far - 10.0f)));
    EXPECT_EQ(Sent[11], 1.0f);
    ASSERT_EQ(Only(Since(), MAXZ).size(), 1u);
    EXPECT_EQ(Only(Since(), MAXZ)[0].Argument, 65535u);
    EXPECT_EQ(Only(Since(), MINZ)[0].Argument, 0u);
    EXPECT_EQ(RI->Transform.DepthNear, 65535);

    // With it: the projection goes out unchanged and the depth range moves.
    Mark();
    RI->EnableDepthOverride();
    const FMatrix P20 = Perspective(20.0f, 1000.0f);
    RI->SetTransform(TT_CameraToScreen, P20);
    // (1 - a) / a + 1 is 1 / a, so this is -M32 / M22, which gives back the near plane of 20. The
    // next line gets the far plane of 1000 from it.
    const float Near20 = -(P20.M[3][2] * ((1.0f - P20.M[2][2]) / P20.M[2][2] + 1.0f));
    const float Far20 = P20.M[3][2] * Near20 / (Near20 + P20.M[3][2]);
    // The depth of z = 20 on a reversed scale over 10..1000: 1 - 1000 x 10 / (20 x 990) is about
    // 0.495, or roughly 32436 of 65535. Geometry from a projection starting at 20 thus meets the
    // same depths as geometry from one starting at 10.
    const s32 DepthNear = s32((1.0f - Far20 * (Near20 - 10.0f) / (Near20 * (Far20 - 10.0f))) * 65535.0f);
    EXPECT_EQ(RI->Transform.DepthNear, DepthNear);
    EXPECT_LT(DepthNear, 65535);
    EXPECT_EQ(Only(Since(), MAXZ).back().Argument, u32(DepthNear));
    EXPECT_EQ(LastProjection()[10], Ge24(P20.M[2][2]));
    FMatrix Back;
    RI->GetTransform(TT_CameraToScreen, Back);
    EXPECT_EQ(Back.M[3][2], P20.M[3][2]) << "the engine's matrix is stored as given";
}

TEST_F(RenderInterface, DepthOverrideResendsTheProjectionOnlyOnChange)
{
    RI->SetTransform(TT_CameraToScreen, Perspective(20.0f, 1000.0f));
    Mark();
    RI->EnableDepthOverride(); // already on
    EXPECT_TRUE(Only(Since(), PROJN).empty());
    RI->DisableDepthOverride();
    RI->EnableDepthOverride();
    RI->EnableDepthOverride();
    // One for turning it off and one for turning it on again; the repeated enable adds nothing.
    EXPECT_EQ(Only(Since(), PROJN).size(), 2u);
}

TEST_F(RenderInterface, ModelAndViewGoOutAsTheirMatricesAndUnknownTypesFail)
{
    FMatrix T{};
    // Fills the matrix with 1 to 16 row by row, so each element can be told from the others in
    // what is sent.
    for (s32 I = 0; I < 16; ++I)
        T.M[I / 4][I % 4] = float(I + 1);
    RI->SetTransform(TT_LocalToWorld, T);
    RI->SetTransform(TT_WorldToCamera, T);
    const std::vector<Decoded> Sent = Since();
    EXPECT_EQ(Only(Sent, WORLDN).size(), 1u);
    ASSERT_EQ(Only(Sent, VIEWD).size(), 12u);
    // Of each row only the first three columns go out, 4 x 3 = 12 words. Word 3 is therefore
    // M[1][0], which is 5, and not M[0][3], which is 4.
    EXPECT_EQ(ArgumentFloat(Only(Sent, VIEWD)[3].Argument), 5.0f) << "three columns per row";

    ScopedThrowingHalt Halt;
    FMatrix Out;
    EXPECT_THROW(RI->GetTransform(3, Out), FFatalCheckFailed);
    try
    {
        RI->SetTransform(3, T);
        ADD_FAILURE();
    }
    catch (const FFatalCheckFailed& E)
    {
        // The exception carries the text of the failed check, which here is a literal 0.
        EXPECT_STREQ(E.what(), "0");
    }
    RI->GetTransform(TT_LocalToWorld, Out);
    // The refused type left the stored transforms alone, and the fourth column is kept although
    // the hardware is not given it.
    EXPECT_EQ(Out.M[3][3], 16.0f);
}

TEST_F(RenderInterface, StateStackHoldsEightAndPopResendsTheTransforms)
{
    RI->SetTransform(TT_LocalToWorld, Perspective(20.0f, 100.0f));
    RI->PushState();
    // A zero matrix replaces the pushed one, so the 1 read from M[2][3] at the end can only come
    // from the stack.
    RI->SetTransform(TT_LocalToWorld, FMatrix{});
    Mark();
    RI->PopState();
    const std::vector<Decoded> Sent = Since();
    // Commands are picked by opcode and at(0) throws if one is missing, so this shows that all
    // four kinds were sent, not in which order.
    EXPECT_EQ((std::vector<uint8_t>{WORLDN, VIEWN, PROJN, ZSCALE}),
              (std::vector<uint8_t>{Only(Sent, WORLDN).at(0).Op, Only(Sent, VIEWN).at(0).Op,
                                    Only(Sent, PROJN).at(0).Op, Only(Sent, ZSCALE).at(0).Op}));
    FMatrix Out;
    RI->GetTransform(TT_LocalToWorld, Out);
    EXPECT_EQ(Out.M[2][3], 1.0f) << "the pushed transform is back";

    // The pop above brought the stack back to empty, so exactly eight pushes fit. The failed ninth
    // must not move the depth.
    for (s32 I = 0; I < 8; ++I)
        RI->PushState();
    ScopedThrowingHalt Halt;
    EXPECT_THROW(RI->PushState(), FFatalCheckFailed) << "the ninth push";
    EXPECT_EQ(RI->StateDepth, 8);
}

TEST_F(RenderInterface, RenderStateSendsOnlyWhatChanged)
{
    PSPMaterialRecord Record;
    Record.Init();
    Record.BlendMode = 3;
    RI->RenderState.SetFromMaterial(Record);
    RI->RenderState.Apply();
    const std::vector<Decoded> First = Since();
    EXPECT_EQ(Only(First, ALPHA).size(), 1u);
    EXPECT_EQ(Only(First, ABE).at(0).Argument, 1u);
    EXPECT_EQ(Only(First, ATE).at(0).Argument, 0u);
    // Depth is reversed, 65535 near and 0 far, so a nearer or equal pixel passes with
    // greater-or-equal.
    EXPECT_EQ(Only(First, ZTST).at(0).Argument, u32(GU_GEQUAL));
    EXPECT_EQ(Only(First, ZMSK).at(0).Argument, 0u);

    Mark();
    // SetFromMaterial compares with the cached record, so setting an equal one, even twice, leaves
    // Apply nothing to send.
    RI->RenderState.SetFromMaterial(Record);
    RI->RenderState.SetFromMaterial(Record);
    RI->RenderState.Apply();
    EXPECT_TRUE(Since().empty()) << "nothing changed";

    // Once invalidated, the cache can no longer vouch for the hardware, and the same record has to
    // go out in full, each command once.
    RI->InvalidateState();
    RI->RenderState.SetFromMaterial(Record);
    RI->RenderState.Apply();
    const std::vector<Decoded> Again = Since();
    for (uint8_t Op : {ALPHA, ABE, ATE, ZTE, ZMSK})
        EXPECT_EQ(Only(Again, Op).size(), 1u) << CommandName(Op);
}

TEST_F(RenderInterface, BlendModesAdjustDepthWritesAndAlphaTest)
{
    // One material and the commands it must produce. An ExpectDepthFunc of 0xFF is no depth
    // function but marks the case where the test itself is turned off.
    struct Case
    {
        u8 Mode;
        s32 DepthTest;
        u32 Flags;
        u32 ExpectMask; // ZMSK argument
        u32 ExpectDepthFunc;
        bool AlphaTest;
        bool Blend;
    };
    const Case Cases[] = {
        {2, 1, 0x10, 1, GU_GEQUAL, false, true},  // mode 2 never writes depth
        {4, 0, 0x10, 1, 0xFF, false, true},       // neither test nor write: the test is off
        {0, 0, 0x10, 0, GU_ALWAYS, false, false}, // writes through an always-pass test
        {8, 1, 0x00, 1, GU_GEQUAL, true, false},  // mode 8 adds the alpha test, sends no blending
    };
    for (const Case& C : Cases)
    {
        // Forgets the previous case's state; otherwise values equal to it would not be sent and
        // at(0) would throw.
        RI->InvalidateState();
        Mark();
        PSPMaterialRecord Record;
        Record.Init();
        Record.BlendMode = C.Mode;
        Record.DepthTest = C.DepthTest;
        Record.Flags = C.Flags;
        Record.AlphaRef = 0x40;
        RI->RenderState.SetFromMaterial(Record);
        RI->RenderState.Apply();
        const std::vector<Decoded> Sent = Since();
        SCOPED_TRACE(int(C.Mode));
        EXPECT_EQ(Only(Sent, ZMSK).at(0).Argument, C.ExpectMask);
        if (C.ExpectDepthFunc == 0xFF)
        {
            EXPECT_EQ(Only(Sent, ZTE).at(0).Argument, 0u);
        }
        else
        {
            EXPECT_EQ(Only(Sent, ZTST).at(0).Argument, C.ExpectDepthFunc);
        }
        EXPECT_EQ(Only(Sent, ATE).at(0).Argument, C.AlphaTest ? 1u : 0u);
        if (C.AlphaTest)
        {
            // The word packs the function, the reference from bit 8 and the compare mask from bit
            // 16, so a reference of 0x40 shows up as 0x4000.
            EXPECT_EQ(Only(Sent, ATST).at(0).Argument, u32(GU_GREATER) | 0x40u << 8 | 0xFFu << 16);
        }
        EXPECT_EQ(Only(Sent, ALPHA).size(), C.Blend ? 1u : 0u);
        // Mode 0 still sends the enable, to turn blending off, but no blend function. Mode 8 sends
        // neither.
        EXPECT_EQ(Only(Sent, ABE).size(), C.Mode == 8 ? 0u : 1u);
    }
}

TEST_F(RenderInterface, ClearNeedsTheDepthFlag)
{
    // The colour flag is set here too, but without the depth flag the call does nothing.
    RI->Clear(1, FColor{1, 2, 3, 4}, 0, 1.0f, 1, 0);
    EXPECT_TRUE(Since().empty()) << "slot 11 with depth flag 0 sends nothing";

    RI->Clear(1, FColor{1, 2, 3, 4}, 1, 1.0f, 1, 7);
    // A clear is two commands around a sprite: one enters clear mode with the chosen buffers from
    // bit 8, the other leaves it.
    const std::vector<Decoded> Cleared = Only(Since(), CLEAR);
    ASSERT_EQ(Cleared.size(), 2u);
    EXPECT_EQ(Cleared[0].Argument, u32(GU_COLOR_BUFFER_BIT | GU_DEPTH_BUFFER_BIT) << 8 | 1u) << "no stencil";
    EXPECT_EQ(Cleared[1].Argument, 0u);
    // The sprite's corners: colour word, then x, y and the depth, 0.
    const std::vector<Decoded> Sent = Since();
    const std::vector<Decoded> Bases = Only(Sent, BASE);
    // BASE has address bits 24-27 in its bits 16-19, so 0x080000 shifted by 8 is 0x08000000; VADDR
    // supplies the low 24 bits.
    const uint32_t Ge = (Bases.back().Argument & 0x0F0000) << 8 | Only(Sent, VADDR).back().Argument;
    const auto* Corner = static_cast<const u16*>(host::GeToHost(Ge));
    EXPECT_EQ(Corner[0] | u32(Corner[1]) << 16, FColor({1, 2, 3, 4}).DWord());
    // Read as 16-bit halves, a vertex is colour (0-1), x, y and depth (2-4), padded to six halves.
    // Half 8 is therefore the second corner's x, the right edge of the screen.
    EXPECT_EQ(Corner[4], 0u) << "depth 0, the far end";
    EXPECT_EQ(Corner[8], 480u);
}

TEST_F(RenderInterface, FramesClampDeltaTimeAndOnlyTheFirstClears)
{
    M::Finish();
    // A static flag that outlives the interface. At 0 it makes the next BeginFrame act as the
    // first one.
    FPSPRenderInterface::GFirstFrameDone = 0;
    ScopedGameClock GameClock(1.0f);
    RI->BeginFrame(nullptr);
    EXPECT_EQ(RI->Time, 1.0f);
    // The clock reads 1.0 and the last time is 0, so the step would be a full second; it is
    // limited to 0.1.
    EXPECT_FLOAT_EQ(RI->DeltaTime, 0.1f) << "from 0";
    Mark();
    EXPECT_EQ(
        Only(
            DecodeList(host::GeAddress(M::m_displayLists[M::m_currentList]), host::GuWriteAddress()).Commands,
            CLEAR)
            .size(),
        2u);
    RI->EndFrame();

    GameClock.Set(1.05f);
    RI->BeginFrame(nullptr);
    // Written as a subtraction because 1.05f - 1.0f is not exactly 0.05f.
    EXPECT_FLOAT_EQ(RI->DeltaTime, 1.05f - 1.0f);
    EXPECT_TRUE(
        Only(
            DecodeList(host::GeAddress(M::m_displayLists[M::m_currentList]), host::GuWriteAddress()).Commands,
            CLEAR)
            .empty());
    RI->EndFrame();

    GameClock.Set(3.05f);
    RI->BeginFrame(nullptr);
    EXPECT_EQ(RI->DeltaTime, 0.1f) << "a 2 s jump";
    // Only the step is limited. The last time follows the real clock, so the cut-off 1.9 s is not
    // carried into the next frame.
    EXPECT_EQ(RI->LastTime, 3.05f);
    RI->EndFrame();
    EXPECT_EQ(RI->FrameCount, 3);
}

TEST_F(RenderInterface, AFrameAfterTheLibraryWasReinitialisedSendsTheTextureFunctionOnce)
{
    // The save dialog re-initialises the library, whose texture function
    // then takes the texel's colour alone: the next frame modulates by the
    // texel's colour and alpha again, and the one after sends nothing.
    M::Finish();
    // Decodes from the start of the current list to the write position, which takes in what
    // BeginFrame wrote however the lists were switched.
    const auto Functions = []
    {
        return Only(
            DecodeList(host::GeAddress(M::m_displayLists[M::m_currentList]), host::GuWriteAddress()).Commands,
            TFUNC);
    };
    // Set by hand to stand for the library having been re-initialised.
    FPSPRenderInterface::GTextureFunctionLost = 1;
    RI->BeginFrame(nullptr);
    const std::vector<Decoded> Sent = Functions();
    ASSERT_EQ(Sent.size(), 1u);
    // Only the low 16 bits are compared, which leaves out the colour doubling bit above them.
    EXPECT_EQ(Sent[0].Argument & 0xFFFF, u32(GU_TFX_MODULATE) | u32(GU_TCC_RGBA) << 8);
    EXPECT_EQ(FPSPRenderInterface::GTextureFunctionLost, 0);
    RI->EndFrame();
    RI->BeginFrame(nullptr);
    EXPECT_TRUE(Functions().empty());
    RI->EndFrame();
}

TEST_F(RenderInterface, GlobalColorSetsTheFourMaterialColours)
{
    RI->SetGlobalColor(0x12345678);
    EXPECT_EQ(Ops(Since()), (std::vector<uint8_t>{EMC, DMC, AMC, SMC}));
    // The colour's top byte, 0x12, does not fit into the 24-bit argument and is dropped. The other
    // three colours are fixed: white diffuse, black ambient and black specular.
    EXPECT_EQ(Since()[0].Argument, 0x345678u);
    EXPECT_EQ(Since()[1].Argument, 0xFFFFFFu);
    EXPECT_EQ(Since()[2].Argument, 0u);
    EXPECT_EQ(Since()[3].Argument, 0u);
}

TEST_F(RenderInterface, SlotsThatOnlyKeepValues)
{
    RI->SetTargetPair(5, 6);
    EXPECT_EQ(RI->Target, 5u);
    EXPECT_EQ(RI->TargetExtra, 6u);
    // Setting a pair raises the flag, and setting a single target lowers it again.
    EXPECT_EQ(RI->TargetSet, 1);
    RI->SetTarget(9);
    EXPECT_EQ(RI->Target, 9u);
    EXPECT_EQ(RI->TargetSet, 0);
    RI->SetDisplayList(0x1230);
    EXPECT_EQ(RI->GetDisplayList(), 0x1230u);
    RI->SetSlot9Value(77);
    EXPECT_EQ(RI->Slot9Value, 77u);
    RI->SetLighting(1, 44, 3);
    EXPECT_EQ(RI->LightingParam, 44u);
    EXPECT_EQ(RI->StageOneTexture, 3);
    EXPECT_EQ(RI->GetMaterialApplicator(), 0);
    // Everything above only stores values; none of it may reach the display list.
    EXPECT_TRUE(Since().empty());

    ScopedThrowingHalt Halt;
    EXPECT_THROW(RI->DrawRectangles(1, nullptr), FFatalCheckFailed);
}

// Each frame begins with the network device's tick, once the device exists:
// the manager's tick and a poll of the running session.
class RenderInterfaceNetwork : public ObjectSystemTest
{
protected:
    // The object system comes first because the test creates packages and objects, and the display
    // lists must be ready before the interface is initialised.
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        ResetDisplayListTest();
        M::Init();
        RI = std::make_unique<FPSPRenderInterface>(nullptr);
        RI->Init();
        // Marks the first frame as done, so BeginFrame does not take the path that clears the
        // screen.
        FPSPRenderInterface::GFirstFrameDone = 1;
    }
    void TearDown() override
    {
        EndDisplayListTest();
        ObjectSystemTest::TearDown();
    }
    std::unique_ptr<FPSPRenderInterface> RI;
};

TEST_F(RenderInterfaceNetwork, FrameBeginsWithTheNetworkTick)
{
    FAdhocSwitchboard Board;
    FSwitchboardNetwork Net(Board, 1), Peer(Board, 2);
    FNetSession Session{};
    ResetTestSession(Session);
    FNetConsoleScope Scope(&Session, &Net, nullptr);
    RI->BeginFrame(nullptr);
    RI->EndFrame();
    // The network is installed by the scope, but no device exists yet, so the frame leaves it
    // alone.
    EXPECT_EQ(Net.Ticks, 0);

    auto* Device = new (UObject::FindOrCreatePackage(nullptr, FName::FromText("NetFrame", 1)),
                        FName::FromText("Device", 1)) UNetworkDevice;
    // Constructing the device registers it, and BeginFrame finds it through this global.
    ASSERT_EQ(GNetworkDevice, Device);
    Device->Sync = new FLockstepSync;
    OpenSwitchboardChannels(*Device->Sync, Net);
    // Puts a control packet from the peer in the queue. Nothing pending after the frame shows that
    // the session was polled, which the tick count alone would not.
    Board.Inject(Peer.Local, Net.Local, NET_CONTROL_PORT, {4, 0, 0, 0, 13, 0, 0, 0});
    RI->BeginFrame(nullptr);
    EXPECT_EQ(Net.Ticks, 1);
    EXPECT_EQ(Board.Pending(Net.Local, NET_CONTROL_PORT), 0u);
    RI->EndFrame();
    // Stopped while Board and Net still exist; both are locals of this test and the channels were
    // opened on them.
    Device->StopSync();
}

} // namespace
