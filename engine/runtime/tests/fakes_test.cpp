// The recording fakes that stand in for the engine's neighbours: each keeps
// what the engine asked of it and answers what the test set.
#include "engine/mesh/tests/support/fake_audio_subsystem.h"
#include "engine/mesh/tests/support/fake_mesh_instance.h"
#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/render/tests/support/fake_primitives.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/runtime/tests/support/fake_engine.h"

#include "core/tests/support/object_fixture.h"
#include "core/text/output_device.h"

#include <gtest/gtest.h>

namespace
{

// The tests here check the fakes themselves. A test makes a fake, calls it mostly through the
// engine's own base type or through the global the engine would use, and then reads the record in
// the fake's fields, so virtual dispatch is covered along with the recording. Call records are
// matched by slot number and by order. The render backends and the UI host are installed for as
// long as the fake object lives, so scope decides when the globals change.
class EngineFakes : public ObjectSystemTest
{
protected:
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    UPackage* Outer() { return UObject::FindOrCreatePackage(nullptr, N("FakeTests")); }
};

TEST_F(EngineFakes, AudioRecordsAndAnswersOrStaysSilent)
{
    UFakeAudioSubsystem* Audio = new (Outer(), N("Audio")) UFakeAudioSubsystem;
    ASSERT_NE(Audio, nullptr);
    UAudioSubsystem* Engineside = Audio;
    // Only the address matters here: it is compared with the recorded pointer and must not be
    // dereferenced, as no actor lives there.
    AActor* Actor = reinterpret_cast<AActor*>(0x1000);
    EXPECT_EQ(Engineside->PlaySound(Actor, nullptr, SK_Dialogue), 1);
    Engineside->StopSound(Actor, nullptr, 0.5f);
    EXPECT_EQ(Engineside->StopAllVoices(), 1);
    // Answers is keyed by slot number, and 77 is the slot that IsGameOver reads.
    Audio->Answers[77] = 1;
    EXPECT_EQ(Engineside->IsGameOver(), 1);
    ASSERT_EQ(Audio->CountOf(40), 1);
    EXPECT_EQ(Audio->Calls[0].Actor, Actor);
    EXPECT_EQ(Audio->Calls[0].Kind, SK_Dialogue);
    // Calls are kept in order: PlaySound is entry 0 (slot 40), StopSound entry 1 (slot 36) and
    // StopAllVoices entry 2 (slot 79).
    EXPECT_EQ(Audio->Calls[1].Slot, 36);
    EXPECT_EQ(Audio->Calls[1].Value, 0.5f);
    EXPECT_EQ(Audio->Calls[2].Slot, 79);

    // NoAudio outranks the script: Answers[77] still holds 1, yet IsGameOver now answers 0.
    Audio->NoAudio = true;
    EXPECT_EQ(Engineside->PlaySound(Actor, nullptr, SK_Effect), 0);
    EXPECT_EQ(Engineside->IsGameOver(), 0);
    EXPECT_EQ(Engineside->GetViewport(), nullptr);
}

TEST_F(EngineFakes, RenderInterfaceRecordsSlots)
{
    FFakeRenderInterface Fake;
    FRenderInterface& RI = Fake;
    FMatrix M = GIdentityMatrix;
    // One element off the identity shows that the matrix made the round trip, since neither an
    // identity nor the zeroed Back would give 5.
    M.M[3][0] = 5;
    RI.SetTransform(1, M);
    FMatrix Back{};
    RI.GetTransform(1, Back);
    RI.DrawPrimitive(3, 0, 12, 0, 0);
    RI.SetDisplayList(0x40);
    RI.SetTargetPair(7, 8);
    EXPECT_EQ(Back.M[3][0], 5.0f);
    // One slot for each call above, in order: SetTransform 23, GetTransform 24, DrawPrimitive 36,
    // SetDisplayList 117, SetTargetPair 86.
    EXPECT_EQ(Fake.Calls, (std::vector<s32>{23, 24, 36, 117, 86}));
    EXPECT_EQ(RI.GetDisplayList(), 0x40u);
    ASSERT_EQ(Fake.Primitives.size(), 1u);
    EXPECT_EQ(Fake.Primitives[0].Count, 12);
    EXPECT_EQ(RI.TargetSet, 1);
}

TEST_F(EngineFakes, PlatformRenderSingletons)
{
    EXPECT_EQ(RenderBackendFor(RBP_OfflineLists), nullptr); // absent unless a test installs one
    FFakeTransformState Transforms;
    FFakeRenderPalette Palette;
    // The palette lies over the transform state: calls of the parts it lacks go beneath.
    RenderBackendFor(RBP_TransformState)->SetTransform(2, GIdentityMatrix);
    RenderBackendFor(RBP_TransformState)->EnableDepthOverride();
    EXPECT_EQ(Transforms.Slots, (std::vector<s32>{2}));
    EXPECT_TRUE(Transforms.DepthOverride);
    Palette.Next = 1;
    EXPECT_EQ(RenderBackendFor(RBP_Palette)->AddColor(1, 2, 3, 4), 1);
    EXPECT_EQ(RenderBackendFor(RBP_Palette)->AddColor(1, 2, 3, 4), 0); // full
    // The first argument lands in the lowest byte, so 1, 2, 3, 4 pack to 0x04030201.
    EXPECT_EQ(Palette.Colors[0], 0x04030201u);
    {
        // The inner scope ends the life of this fake, and with it the backend's registration,
        // before the check that follows the block.
        FFakeOfflineDisplayLists Lists;
        TArray<u32> Data;
        Data.AddItem(7);
        RenderBackendFor(RBP_OfflineLists)->ReleaseInstanceData(Data);
        EXPECT_EQ(Data.Num(), 0);
        // The capacity must be zero as well as the count: the storage itself is released.
        EXPECT_EQ(Data.Max(), 0);
    }
    EXPECT_EQ(RenderBackendFor(RBP_OfflineLists), nullptr);
}

TEST_F(EngineFakes, PrimitivesAnswerScriptedChecks)
{
    UFakeModel* Model = new (Outer(), N("Model")) UFakeModel;
    ASSERT_NE(Model, nullptr);
    Model->Script.LineResult = 0;
    Model->Script.HitTemplate.Time = 0.25f;
    // The centre is halfway between the corners: for X, (-1 + 3) / 2 = 1.
    Model->Script.CollisionBox = {{-1, -1, -1, 0}, {3, 1, 1, 0}, 1};
    FTraceHit Hit;
    UPrimitive* P = Model;
    EXPECT_EQ(P->CheckPoint(Hit, nullptr, {0, 0, 0, 0}, {1, 1, 1, 0}), 1);
    EXPECT_EQ(P->CheckLine(Hit, nullptr, {9, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0x77, 0), 0);
    EXPECT_EQ(Hit.Time, 0.25f);
    EXPECT_EQ(Hit.Primitive, P);
    EXPECT_EQ(P->GetCollisionCentre(nullptr).X, 1.0f);
    // The centre query is recorded as well, so the list holds the point check, the line check and
    // then slot 33.
    ASSERT_EQ(Model->Script.Checks.size(), 3u);
    EXPECT_EQ(Model->Script.Checks[1].TraceFlags, 0x77u);
    EXPECT_EQ(Model->Script.Checks[2].Slot, 33);
}

TEST_F(EngineFakes, MeshInstanceRecordsAnimationCalls)
{
    UFakeMeshInstance* Instance = new (Outer(), N("Instance")) UFakeMeshInstance;
    ASSERT_NE(Instance, nullptr);
    UMeshInstance* I = Instance;
    I->PlayAnimation(2, N("Run"), 1, 7, 0, 0, 1.5f, 0.1f);
    EXPECT_EQ(I->IsChannelAnimating(2), 1);
    // The 7 passed to PlayAnimation comes back whole, not reduced to 0 or 1.
    EXPECT_EQ(I->IsChannelReversed(2), 7);
    EXPECT_EQ(I->GetChannelSequence(2), N("Run"));
    Instance->Channels[2].EndRequest = 1;
    I->StopChannelLooping(2);
    EXPECT_EQ(I->IsChannelLooping(2), 0);
    EXPECT_EQ(Instance->CountOf(44), 1);
    EXPECT_EQ(Instance->CountOf(60), 1);
    EXPECT_EQ(I->GetMeshToWorldMatrix().M[0][0], 1.0f); // the base's identity
}

TEST_F(EngineFakes, EngineCommandsFrameCounterAndUiHost)
{
    UFakeEngine* Engine = new (Outer(), N("GameEngine")) UFakeEngine;
    ASSERT_NE(Engine, nullptr);
    Engine->Handled.insert("PAUSE");
    FOutputDevice& Ar = *GLogDevice;
    EXPECT_EQ(Engine->ExecCommand("PAUSE", Ar), 1);
    EXPECT_EQ(Engine->Exec("STAT FPS", Ar, nullptr, 0), 0);
    // Both entry points write to one list, and an unhandled command is recorded although it is
    // answered with 0.
    EXPECT_EQ(Engine->Commands, (std::vector<std::string>{"PAUSE", "STAT FPS"}));
    EXPECT_EQ(Engine->Audio, nullptr);

    {
        ScopedFrameCounter Frames(41);
        Frames.Advance();
        EXPECT_EQ(GFrameCounter, 42u);
    }

    EXPECT_EQ(GUiHost, nullptr);
    {
        FFakeUiHost Ui;
        ASSERT_EQ(GUiHost, &Ui);
        GUiHost->OpenPageByName("MainMenu");
        GUiHost->TickUi(0.016f);
        EXPECT_EQ(Ui.OpenedPages, (std::vector<std::string>{"MainMenu"}));
        EXPECT_EQ(Ui.Calls.back(), "TickUi");
    }
    EXPECT_EQ(GUiHost, nullptr);
}

} // namespace
