// The player character: the fit test and its defaults, the room test and the
// dive roll's growing check, the trace query's out operands, the tick's
// after-image time, the after-image colour, the shadow hand-off, the riding
// pose in its three styles and its reset, and the pulse field's stun.
#include "game/player/tests/support/kvt_player_fixture.h"

#include "core/tests/support/test_values.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/mesh/lod_mesh.h"
#include "engine/mesh/mesh_draw.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/world/ai_support.h"
#include "engine/world/level.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Drives the player character's native code in a world whose spot tests and traces answer from a
// script, while animation plays, draws, events and state changes are recorded for the checks.
// VessaTest joins the character and the game's controller in both directions, which the dive roll
// and shadow checks rely on. The ride fixture adds a follower on an active scene, and the pulse
// fixture adds a field and a linked list of targets. Tests that lend the character a mesh or
// attachments take them off again before the base teardown.
class ATestKVTPulseField : public TNeutralActorSlots<AKVTPulseField>
{
    DECLARE_CLASS(ATestKVTPulseField, AKVTPulseField, 0, Core)
public:
    ATestKVTPulseField() {}
    void CallEvent(UFunction* Function, void* Parms) override { Log.Note(Function, Parms); }
    FRaisedEventLog Log;
};

// A mesh instance that notes what it is asked to draw.
class UDrawNotingInstance : public ULodMeshInstance
{
    DECLARE_CLASS(UDrawNotingInstance, ULodMeshInstance, 0, Core)
public:
    UDrawNotingInstance() {}
    // Keeps the arguments and draws nothing. The item is copied because the reference may not
    // outlive the call; the pointers serve only to be compared.
    void Draw(const FMeshDrawItem& Item, UMeshInstance* PoseSource, const FMeshRenderContext* Context,
              const FLightNode* Lights, s32 bSkip) override
    {
        Draws.push_back({Item, PoseSource, Context, Lights, bSkip});
    }
    struct FDraw
    {
        FMeshDrawItem Item;
        UMeshInstance* PoseSource;
        const FMeshRenderContext* Context;
        const FLightNode* Lights;
        s32 bSkip;
    };
    std::vector<FDraw> Draws;
};

class VessaTest : public KVTPlayerTest
{
protected:
    void SetUp() override
    {
        KVTPlayerTest::SetUp();
        Vessa->Location = V(10, 20, 100);
        Vessa->CollisionRadius = 30;
        // With the location at height 100 the cylinder reaches from 40 to 160; the boxes expected
        // in the tests are worked out from these numbers.
        Vessa->CollisionHeight = 60;
        Vessa->Controller = Player;
        Player->Pawn = Vessa;
    }
    FName Name(const char* Text) { return FName::FromText(Text, 1); }
};

TEST_F(VessaTest, TheFitTestUsesTheCharactersCylinderUnlessGivenAnother)
{
    World->Traces.QueueSpot(FScriptedTraces::SPOT_Nearest, FScriptedTraces::Free());
    World->Traces.QueueSpot(FScriptedTraces::SPOT_Nearest, FScriptedTraces::Taken());
    EXPECT_EQ(RunOn<u32>(Vessa, &AKVTVessa::execIsLocationFree, "VectorConst 1 2 3"), 1u);
    EXPECT_EQ(
        RunOn<u32>(Vessa, &AKVTVessa::execIsLocationFree, "VectorConst 4 5 6 FloatConst 10 FloatConst 5"),
        0u);
    ASSERT_EQ(World->Traces.Spots.size(), 2u);
    EXPECT_EQ(World->Traces.Spots[0].Location, V(1, 2, 3));
    EXPECT_EQ(World->Traces.Spots[0].Extent, V(30, 30, 60));
    // The optional operands are the height first and then the radius: 10 and 5 give (5, 5, 10).
    EXPECT_EQ(World->Traces.Spots[1].Extent, V(5, 5, 10));
}

TEST_F(VessaTest, GrowingBackDuringTheDiveRollIntoTooSmallARoomFixesTheCollision)
{
    // The state is the controller's; the fix that follows is a state change of the character.
    Player->GotoState(Name("s_PlayerDiveRoll"));
    Vessa->CollisionRadius = 20;
    Vessa->CollisionHeight = 30; // rolled up
    // The room test's box: raised 20, one unit narrower, 20 shorter.
    FScriptedTraces::FSpotAnswer Ceiling = FScriptedTraces::Taken(World->Info, V(10, 20, 170));
    // Only the horizontal part counts: (0.6, 0, 0) brought to unit length is the (1, 0, 0)
    // expected below.
    Ceiling.Hit.Normal = V(0.6f, 0, -0.8f);
    World->Traces.QueueSpot(FScriptedTraces::SPOT_Nearest, Ceiling);
    Vessa->SetCollisionSize(1, 30, 60);
    // The new size is taken even though the room is too small; the fix comes on top of it.
    EXPECT_EQ(Vessa->CollisionRadius, 30.0f);
    EXPECT_EQ(Vessa->CollisionHeight, 60.0f);
    ASSERT_EQ(Vessa->StateChanges.size(), 1u);
    EXPECT_EQ(Vessa->StateChanges[0].first, Name("s_CollisionFix"));
    EXPECT_TRUE(Vessa->StateChanges[0].second.IsNone());
    const auto& Box = World->Traces.Spots.back();
    EXPECT_EQ(Box.Location, V(10, 20, 120));
    // 30 - 1 wide and 60 - 20 high. Around height 120 the box spans 80 to 160: its top is the
    // cylinder's, while the lowest 40 units are not tested.
    EXPECT_EQ(Box.Extent, V(29, 29, 40));
    EXPECT_EQ(Vessa->BlockNormal, V(1, 0, 0));

    // Shrinking never looks.
    World->Traces.Spots.clear();
    Vessa->SetCollisionSize(1, 20, 30);
    EXPECT_TRUE(World->Traces.Spots.empty());
    EXPECT_EQ(Vessa->StateChanges.size(), 1u);
    // Room to spare, or another state: no fix.
    World->Traces.QueueSpot(FScriptedTraces::SPOT_Nearest, FScriptedTraces::Free());
    Vessa->SetCollisionSize(1, 30, 60);
    EXPECT_EQ(Vessa->StateChanges.size(), 1u);
    EXPECT_EQ(Vessa->BlockNormal, V(0, 0, 0));
    // Shrunk again first, since only growth is tested.
    Vessa->SetCollisionSize(1, 20, 30);
    Player->GotoState(Name("s_Plain"));
    World->Traces.QueueSpot(FScriptedTraces::SPOT_Nearest, Ceiling);
    Vessa->SetCollisionSize(1, 30, 60);
    EXPECT_EQ(Vessa->StateChanges.size(), 1u);
}

TEST_F(VessaTest, TheRoomNativeReportsABlockWithItsHorizontalNormal)
{
    FScriptedTraces::FSpotAnswer Wall = FScriptedTraces::Taken(World->Info);
    Wall.Hit.Normal = V(0, 0, 1); // a vertical normal has no horizontal part
    World->Traces.QueueSpot(FScriptedTraces::SPOT_Nearest, Wall);
    Vessa->BlockNormal = V(1, 1, 1);
    EXPECT_EQ(RunOn<u32>(Vessa, &AKVTVessa::execIsRoomBlocked), 1u);
    // Flattening leaves a length of 0, which cannot be scaled to 1, so the result is the zero
    // vector.
    EXPECT_EQ(Vessa->BlockNormal, V(0, 0, 0));
}

TEST_F(VessaTest, TheTraceQueryFillsItsOutOperandsOnlyOnAHit)
{
    AActor* Wall = World->AddActor<AEventTestActor>("KVWall");
    Symbols["KVWall"] = Wall;
    const FVector Seven = V(7, 7, 7), Eight = V(8, 8, 8);
    // Two locals 16 bytes apart, V0 and V1, get the three floats of each vector; the planted
    // values show whether the native wrote to them.
    std::memcpy(Locals, &Seven, 12);
    std::memcpy(Locals + 16, &Eight, 12);
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    EXPECT_EQ(RunOn<AActor*>(Vessa, &AKVTVessa::execTraceForHit,
                             "LocalVariable V0 LocalVariable V1 VectorConst 100 0 0"),
              nullptr);
    EXPECT_EQ(*reinterpret_cast<FVector*>(Locals), V(7, 7, 7));
    EXPECT_EQ(*reinterpret_cast<FVector*>(Locals + 16), V(8, 8, 8));
    const auto& Trace = World->Traces.Traces.back();
    EXPECT_EQ(Trace.Start, Vessa->Location); // the default start
    EXPECT_EQ(Trace.End, V(100, 0, 0));
    EXPECT_EQ(Trace.Extent, V(15, 15, 1));
    EXPECT_EQ(Trace.TraceFlags, 0x200046u);
    EXPECT_EQ(Trace.Source, Vessa);

    World->Traces.QueueTrace(FScriptedTraces::Blocked(Wall, V(50, 0, 0), V(-1, 0, 0), 0.5f));
    EXPECT_EQ(RunOn<AActor*>(Vessa, &AKVTVessa::execTraceForHit,
                             "LocalVariable V0 LocalVariable V1 VectorConst 100 0 0 VectorConst 0 0 5"),
              Wall);
    // The first out operand is the hit place, the second the normal.
    EXPECT_EQ(*reinterpret_cast<FVector*>(Locals), V(50, 0, 0));
    EXPECT_EQ(*reinterpret_cast<FVector*>(Locals + 16), V(-1, 0, 0));
    EXPECT_EQ(World->Traces.Traces.back().Start, V(0, 0, 5));
}

TEST_F(VessaTest, TheAfterImageFadesFromItsStartColourAndRunsOut)
{
    AActor* Ghost = World->AddActor<AEventTestActor>("KVGhost");
    Vessa->AfterImage = Ghost;
    Vessa->AfterImageFadeTime = 0;
    // Answered without the fade's division, which would be by 0.
    EXPECT_EQ(Vessa->AfterImageColor().DWord(), 0xFFFFFFFFu); // no fade: opaque white
    const float SavedDelta = GTickDeltaTime;
    // The colour adds this global to the time left, so 0 makes TimerElapsed alone decide.
    GTickDeltaTime = 0.0f;
    Vessa->AfterImageFadeTime = 2.0f;
    struct FCase
    {
        float Remaining;
        u8 A;
    };
    // TimerElapsed holds the time left. Red and green go from 100 at the start to 170 at the end:
    // with 1 of 2 left, 100 + 70 x 0.5 = 135. Time beyond the full 2 counts as 2.
    for (const FCase& C : {FCase{2.0f, 100}, FCase{3.0f, 100}, FCase{1.0f, 135}, FCase{0.0f, 170}})
    {
        Ghost->TimerElapsed = C.Remaining;
        const FColor Colour = Vessa->AfterImageColor();
        EXPECT_EQ(Colour.R, C.A) << C.Remaining;
        EXPECT_EQ(Colour.G, C.A) << C.Remaining;
        EXPECT_EQ(Colour.B, 225) << C.Remaining;
        EXPECT_EQ(Colour.A, 255) << C.Remaining;
    }
    // The frame's delta counts as time still to run.
    GTickDeltaTime = 1.0f;
    // 1 left plus the frame's 1 is the full 2, hence the start colour again.
    Ghost->TimerElapsed = 1.0f;
    EXPECT_EQ(Vessa->AfterImageColor().R, 100);
    GTickDeltaTime = SavedDelta;

    // The tick runs the time down and ends the after-image below 0.
    Vessa->CharacterFlags = KVTCHAR_AfterImage;
    Ghost->TimerElapsed = 0.25f;
    Vessa->AKVTVessa::Tick(0.2f, 0);
    EXPECT_NEAR(Ghost->TimerElapsed, 0.05f, 1e-6f);
    EXPECT_EQ(Vessa->CharacterFlags, u32(KVTCHAR_AfterImage));
    Vessa->AKVTVessa::Tick(0.2f, 0);
    EXPECT_EQ(Vessa->CharacterFlags, 0u);
    // Without an after-image actor there is no time to run down.
    Vessa->AfterImage = nullptr;
    Vessa->CharacterFlags = KVTCHAR_AfterImage;
    Vessa->AKVTVessa::Tick(0.2f, 0);
    EXPECT_EQ(Vessa->CharacterFlags, u32(KVTCHAR_AfterImage));
}

TEST_F(VessaTest, TheAfterImageIsDrawnInTheCharactersPoseAndPlaceWithItsColour)
{
    auto* GhostMesh = new (Pkg, N("KVGhostMesh")) ULodMesh;
    auto* Ghost = World->AddActor<AEventTestActor>("KVGhostActor");
    auto* Instance = new (Pkg, N("KVGhostPose")) UDrawNotingInstance;
    Instance->SetMesh(GhostMesh);
    Instance->SetActor(Ghost);
    Ghost->Mesh = GhostMesh;
    Ghost->MeshInstance = Instance;
    Ghost->DrawScale = 1;
    Ghost->DrawScale3D = V(1, 1, 1);
    Ghost->TimerElapsed = 1.0f;
    Vessa->AfterImage = Ghost;
    Vessa->AfterImageFadeTime = 2.0f;
    Vessa->Rotation = FRotator{0, 1000, 0};
    // Two recording instances: the after-image's own one is drawn, the character's only lends its
    // pose.
    auto* Pose = new (Pkg, N("KVCharacterPose")) UDrawNotingInstance;
    Vessa->MeshInstance = Pose;
    FMeshRenderContext Context;
    // The hook takes the context from this global, so it is set around the calls and cleared
    // afterwards; the local must not stay referenced.
    GMeshDrawnContext = &Context;
    Vessa->OnMeshDrawn(nullptr); // not showing: nothing
    EXPECT_TRUE(Instance->Draws.empty());
    Vessa->CharacterFlags = KVTCHAR_AfterImage;
    // Just an address to recognise in the record. What it points to is not a light node, so it
    // must not be read through.
    const auto* Lights = reinterpret_cast<const FLightNode*>(&Context);
    Vessa->OnMeshDrawn(Lights);
    GMeshDrawnContext = nullptr;
    EXPECT_EQ(Ghost->Location, Vessa->Location);
    EXPECT_EQ(Ghost->Rotation, Vessa->Rotation);
    ASSERT_EQ(Instance->Draws.size(), 1u);
    const auto& Draw = Instance->Draws[0];
    EXPECT_EQ(Draw.Item.Actor, Ghost);
    EXPECT_EQ(Draw.Item.OwnColor.DWord(), Vessa->AfterImageColor().DWord());
    EXPECT_EQ(Draw.Item.Flags, u32(MDF_Unlit | MDF_OwnColor));
    EXPECT_EQ(Draw.PoseSource, Pose);
    EXPECT_EQ(Draw.Context, &Context);
    EXPECT_EQ(Draw.Lights, Lights);
    EXPECT_EQ(Draw.bSkip, 0);
    Vessa->MeshInstance = nullptr;
}

TEST_F(VessaTest, KeptAttachmentsFollowTheirBonesEachTick)
{
    USkeletalMeshInstance* Instance = PoseVessaSkeleton("KVSkeleton", {"Root", "Hand"});
    // Bone 1 is Hand, in the order of the names given. The origin is taken as a world place: the
    // held actor lands on it without the character's (10, 20, 100) added.
    Instance->FinalBoneCoords[1].Origin = V(5, 6, 7);
    AActor* Held = World->AddActor<AEventTestActor>("KVHeld");
    AActor* Loose = World->AddActor<AEventTestActor>("KVLoose");
    Held->AttachBone = Name("Hand");
    // No bone means nothing to follow: the actor stays attached but is left where it is.
    Loose->AttachBone = FName(NAME_None);
    Held->Location = Loose->Location = V(1, 1, 1);
    Vessa->Attached.AddItem(Held);
    Vessa->Attached.AddItem(Loose);
    Vessa->AKVTVessa::Tick(0.1f, 0); // not kept placed: nothing moves
    EXPECT_EQ(Held->Location, V(1, 1, 1));
    Vessa->CharacterFlags = KVTCHAR_KeepAttachmentsPlaced;
    Vessa->AKVTVessa::Tick(0.1f, 0);
    EXPECT_EQ(Held->Location, V(5, 6, 7));
    EXPECT_EQ(Loose->Location, V(1, 1, 1));
    Vessa->Attached.Empty();
    Vessa->Mesh = nullptr;
    Vessa->MeshInstance = nullptr;
}

TEST_F(VessaTest, TheShadowIsHandedOutWithItsFloorModeOnlyWhenTheControllerAllows)
{
    auto* Shadow = World->AddActor<ATestKVTShadow>("KVShadow");
    Vessa->Shadow = Shadow;
    EXPECT_EQ(Vessa->GetShadow(), nullptr); // the controller's bit 17 is clear
    Player->ControlFlags |= KVTCTRL_PawnGivesShadow;
    struct FCase
    {
        u8 Physics;
        u32 HudMode3;
        bool bOwnFloor;
    };
    // The shadow uses its owner's floor only when walking and with HudModeFlags3 at 0. The first
    // case sets the bit and the later ones have to clear it again, since the shadow keeps its
    // flags between calls.
    for (const FCase& C : {FCase{PHYS_Walking, 0, true}, FCase{PHYS_Falling, 0, false},
                           FCase{PHYS_Last, 0, false}, FCase{PHYS_Walking, 1, false}})
    {
        Vessa->PhysicsMode = C.Physics;
        Player->HudModeFlags3 = C.HudMode3;
        EXPECT_EQ(Vessa->GetShadow(), Shadow);
        EXPECT_EQ((Shadow->ShadowFlags & SHADOW_UseOwnerFloor) != 0, C.bOwnFloor) << int(C.Physics);
    }
    Vessa->Shadow = nullptr;
    EXPECT_EQ(Vessa->GetShadow(), nullptr);
    Vessa->Shadow = Shadow;
    // The permission bit belongs to the game's controller class, so another controller yields no
    // shadow.
    Vessa->Controller = World->Player; // not the game's controller
    EXPECT_EQ(Vessa->GetShadow(), nullptr);
}

// Sets up a ride whose numbers come out simply: the width of 40 gives divisors of 10 for the
// offset and 30 for the lean, and sway 2 against lag 1 gives a lean of 1 before dividing.
class VessaRideTest : public VessaTest
{
protected:
    void SetUp() override
    {
        VessaTest::SetUp();
        Scene = World->AddActor<ATestKVTScene>("KVScene");
        Marker = World->AddActor<AEventTestActor>("KVMarker");
        Scene->AffectedActor = Marker; // a scene without actions: its path is here
        Scene->TrackWidth = 40;
        Scene->FollowSceneFlags = SCENE_RideActive;
        Follower = World->AddActor<ATestKVTTrackFollower>("KVFollower");
        Follower->TrackScene = Scene;
        Follower->SwayPosition = 2;
        Follower->LagPosition = 1;
        Follower->SwayStiffness = Follower->SwayMass = 1;
        Follower->LagStiffness = Follower->LagMass = 1;
        Marker->Location = V(0, 3, 0); // 3 to the follower's right
        Vessa->RideOffsetLeftAnim = Name("OffL");
        Vessa->RideOffsetRightAnim = Name("OffR");
        Vessa->RideLeanLeftAnim = Name("LeanL");
        Vessa->RideLeanRightAnim = Name("LeanR");
        Vessa->RideNegativeAnim = Name("Neg");
        Vessa->RidePositiveAnim = Name("Pos");
        Symbols["KVFollower"] = Follower;
        // Goes through the native because it sets the ride style as well as the actor; the first
        // ride test checks both.
        RunNoValueOn(Vessa, &AKVTVessa::execSetRideActor, "ObjectConst KVFollower");
    }
    template <class TNative> void RunNoValue(TNative Native, const char* Operands = "")
    {
        alignas(16) u8 Result[32] = {};
        FNativeCallHarness Harness(Resolver(), Locals);
        const FNativeCallResult R =
            Harness.Call(Vessa, static_cast<FNativeFunction>(Native), Operands, Result);
        EXPECT_TRUE(R.EndStepped);
        EXPECT_EQ(R.Code, u32(NR_NoValue));
    }
    ATestKVTScene* Scene = nullptr;
    AEventTestActor* Marker = nullptr;
    ATestKVTTrackFollower* Follower = nullptr;
};

TEST_F(VessaRideTest, TheTwoChannelPoseBlendsOffsetAndLean)
{
    EXPECT_EQ(Vessa->RideActor, Follower);
    EXPECT_EQ(Vessa->RideStyle, KVTRIDE_TwoChannel);
    Follower->SteerOffset = V(0, 5, 0);
    // offset = (5 + 3 - 2) / (40 x 0.25) = 0.6; lean = (2 - 1) / (40 x 0.75) = 1/30.
    RunNoValueOn(Vessa, &AKVTVessa::execUpdateRidePose);
    ASSERT_EQ(Vessa->Plays.size(), 2u);
    const auto& Offset = Vessa->Plays[0];
    EXPECT_EQ(Offset.Channel, 2);
    EXPECT_EQ(Offset.Sequence, Name("OffR"));
    EXPECT_NEAR(Offset.BlendAlpha, 0.6f, 1e-6f);
    EXPECT_FLOAT_EQ(Offset.TweenTime, 0.1f);
    EXPECT_EQ(Offset.Loop, 1);
    EXPECT_EQ(Offset.SyncChannel, 0);
    EXPECT_TRUE(Offset.StartBone.IsNone());
    EXPECT_EQ(Vessa->Plays[1].Channel, 3);
    EXPECT_EQ(Vessa->Plays[1].Sequence, Name("LeanR"));
    EXPECT_NEAR(Vessa->Plays[1].BlendAlpha, 1.0f / 30.0f, 1e-6f);

    // Past full weight both shrink to share it; negative weights play the left side.
    Vessa->Plays.clear();
    Follower->SteerOffset = V(0, -20, 0);
    // Lag ahead of sway turns the lean negative: (2 - 3) / 30.
    Follower->LagPosition = 3;
    RunNoValueOn(Vessa, &AKVTVessa::execUpdateRidePose);
    ASSERT_EQ(Vessa->Plays.size(), 2u);
    const float RawOffset = -1.9f, RawLean = -1.0f / 30.0f;
    // 1.9 + 0.0333 = 1.9333 is over 1, so each weight is divided by it: about 0.983 and 0.017,
    // which add up to 1.
    const float Sum = std::fabs(RawOffset) + std::fabs(RawLean);
    EXPECT_EQ(Vessa->Plays[0].Sequence, Name("OffL"));
    EXPECT_NEAR(Vessa->Plays[0].BlendAlpha, std::fabs(RawOffset) / Sum, 1e-5f);
    EXPECT_EQ(Vessa->Plays[1].Sequence, Name("LeanL"));
    EXPECT_NEAR(Vessa->Plays[1].BlendAlpha, std::fabs(RawLean) / Sum, 1e-5f);
}

TEST_F(VessaRideTest, TheOneChannelAndTwoSidedStylesPlayOnChannelTwoOnly)
{
    struct FCase
    {
        u8 Style;
        float Steer;
        const char* Anim; // null: nothing plays
    };
    // Steering 5 gives an offset of 0.6, -20 gives -1.9 and -1 gives (-1 + 3 - 2) / 10 = 0. One
    // channel has an animation for the positive side only; two-sided plays one for either sign.
    const FCase Cases[] = {
        {KVTRIDE_OneChannel, 5, "Pos"}, {KVTRIDE_OneChannel, -20, nullptr}, {KVTRIDE_TwoSided, 5, "Pos"},
        {KVTRIDE_TwoSided, -20, "Neg"}, {KVTRIDE_TwoSided, -1, "Neg"}, // offset exactly 0 counts as
                                                                       // non-positive
    };
    for (const FCase& C : Cases)
    {
        Vessa->Plays.clear();
        Vessa->RideStyle = C.Style;
        Follower->SteerOffset = V(0, C.Steer, 0);
        Vessa->UpdateRidePose();
        if (!C.Anim)
        {
            EXPECT_TRUE(Vessa->Plays.empty()) << int(C.Style) << " " << C.Steer;
            continue;
        }
        ASSERT_EQ(Vessa->Plays.size(), 1u) << int(C.Style) << " " << C.Steer;
        EXPECT_EQ(Vessa->Plays[0].Channel, 2);
        EXPECT_EQ(Vessa->Plays[0].Sequence, Name(C.Anim));
    }
}

TEST_F(VessaRideTest, AnInactiveRideDoesNothingAndTheResetRestoresChannelZero)
{
    // Each condition is taken away alone: first the active ride with the actor still set, then the
    // actor with the ride active.
    Scene->FollowSceneFlags = SCENE_FollowRunning; // the ride not active
    Vessa->UpdateRidePose();
    Vessa->RideActor = nullptr;
    Scene->FollowSceneFlags = SCENE_RideActive;
    Vessa->UpdateRidePose();
    EXPECT_TRUE(Vessa->Plays.empty());

    auto* Mesh = new (Pkg, N("KVSkeleton")) USkeletalMesh;
    auto* Instance = new (Pkg, N("KVPose")) USkeletalMeshInstance;
    Instance->SetMesh(Mesh);
    Instance->SetActor(Vessa);
    // Channels 0 to 3 have to exist before their blend can be set. 0.5 differs from both reset
    // values, so an untouched channel can be told from a reset one.
    Instance->EnsureChannel(3);
    for (s32 Channel = 0; Channel < 4; Channel++)
        Instance->SetChannelBlendAlpha(Channel, 0.5f);
    Vessa->Mesh = Mesh;
    Vessa->MeshInstance = Instance;
    // With this flag the update resets instead of playing: channel 0 back to full weight, the two
    // ride channels to 0, and channel 1 left alone.
    Vessa->PoseFlags = EPAWNPOSE_ResetRidePose;
    Vessa->RideActor = Follower;
    Vessa->UpdateRidePose();
    EXPECT_TRUE(Vessa->Plays.empty());
    EXPECT_EQ(Instance->GetChannelBlendAlpha(0), 1.0f);
    EXPECT_EQ(Instance->GetChannelBlendAlpha(1), 0.5f);
    EXPECT_EQ(Instance->GetChannelBlendAlpha(2), 0.0f);
    EXPECT_EQ(Instance->GetChannelBlendAlpha(3), 0.0f);
    Vessa->Mesh = nullptr;
    Vessa->MeshInstance = nullptr;
}

// Puts a pulse field of radius 100 at the origin, with victims found only through the target list
// that the test builds node by node.
class PulseFieldTest : public VessaTest
{
protected:
    void SetUp() override
    {
        VessaTest::SetUp();
        Field = AddEventActor<ATestKVTPulseField>("KVField", {"ThrowUser", "AddSparkEffectOnVictim"});
        Field->Location = V(0, 0, 0);
        Field->OuterRadius = 100;
        Field->StunDuration = 3;
        Targets = new (Pkg, N("KVTargets")) UTargetInfoManager;
        World->Info->TargetInfoManager = Targets;
    }
    // Makes a pawn that meets the conditions for a stun, alive and with a controller; a test then
    // takes one of them away.
    AEventTestEPawn* AddVictim(const char* PawnName, const FVector& At, bool bController = true)
    {
        auto* Victim = AddEventActor<AEventTestEPawn>(PawnName, {"PulseFieldStunned"}, {"s_Stunned"});
        Victim->KindFlags |= KF_Pawn;
        Victim->Health = 10;
        Victim->Location = At;
        if (bController)
        {
            auto* AI = AddEventActor<AEventTestEAIController>((std::string(PawnName) + "AI").c_str(), {});
            Victim->Controller = AI;
        }
        Add(Victim);
        return Victim;
    }
    void RunPulse() { RunNoValueOn(Field, &AKVTPulseField::execStunPawnsInRange); }
    // Appends at the tail, so the list order is the order of the calls. Actor may be null, which
    // makes a node without a target.
    void Add(AActor* Actor)
    {
        auto* Node = new (Pkg, N((std::string("KVNode") + std::to_string(Count++)).c_str())) UTargetInfoNode;
        Node->Target = Actor;
        Node->NextNode = nullptr;
        if (Last)
            Last->NextNode = Node;
        else
            Targets->FirstNode = Node;
        Last = Node;
    }
    ATestKVTPulseField* Field = nullptr;
    UTargetInfoManager* Targets = nullptr;
    UTargetInfoNode* Last = nullptr;
    s32 Count = 0;
};

TEST_F(PulseFieldTest, LivingPawnsInReachAreStunnedAndSparkedInListOrder)
{
    // 60 x 60 + 80 x 80 = 100 x 100, and the edge counts as inside; 81 instead of 80 gives about
    // 100.8, outside.
    auto* Near = AddVictim("KVNear", V(60, 80, 0)); // exactly at the radius
    auto* Far = AddVictim("KVFar", V(60, 81, 0));
    auto* Dead = AddVictim("KVDead", V(10, 0, 0));
    Dead->Health = 0;
    auto* Loose = AddVictim("KVLoose", V(10, 0, 0), false); // no controller
    // An empty node in the middle: the walk has to pass over it and still reach the next victim.
    Add(nullptr);
    auto* Second = AddVictim("KVSecond", V(0, 10, 0));
    RunPulse();
    EXPECT_EQ(Near->StunTime, 3.0f);
    EXPECT_EQ(Second->StunTime, 3.0f);
    EXPECT_EQ(Far->StunTime, 0.0f);
    EXPECT_EQ(Dead->StunTime, 0.0f);
    EXPECT_EQ(Loose->StunTime, 0.0f);
    ASSERT_EQ(Near->Log.Events.size(), 1u);
    EXPECT_EQ(Near->Log.Events[0].Name, "PulseFieldStunned");
    EXPECT_EQ(Near->Log.Events[0].Words[0], u32(Name("Stunned").GetIndex()));
    EXPECT_TRUE(Far->Log.Events.empty());
    ASSERT_EQ(Field->Log.Events.size(), 2u);
    EXPECT_EQ(Field->Log.Events[0].Name, "AddSparkEffectOnVictim");
    // Pointers are compared by their low 32 bits, the size of an event word.
    EXPECT_EQ(Field->Log.Events[0].Words[0], u32(uintptr_t(Near)));
    EXPECT_EQ(Field->Log.Events[1].Words[0], u32(uintptr_t(Second)));
}

TEST_F(PulseFieldTest, StunnedAlertedMountedAndOwnCharactersAreSpared)
{
    auto* Stunned = AddVictim("KVStunned", V(10, 0, 0));
    // Already stunned, so neither the time nor the event comes again.
    Stunned->GotoState(Name("s_Stunned"));
    // A controller in "s_ThrowPawnAlert" spares its pawn too.
    auto* Alerted = AddVictim("KVAlerted", V(30, 0, 0));
    // Takes the place of the controller that AddVictim made; here the state is the controller's,
    // not the pawn's.
    auto* AlertedAI = AddEventActor<AEventTestEAIController>("KVAlertedAI2", {}, {"s_ThrowPawnAlert"});
    AlertedAI->GotoState(Name("s_ThrowPawnAlert"));
    Alerted->Controller = AlertedAI;
    auto* Mounted = AddVictim("KVMounted", V(20, 0, 0));
    Mounted->ListFlags |= 1u << 21;
    // A pawn mounted on the field itself is thrown off, not stunned: the field raises ThrowUser
    // with it.
    Mounted->MountedOn = Field;
    // The companion's field spares its player character.
    Vessa->KindFlags |= KF_Pawn | KF_PlayerKind;
    Vessa->Health = 50;
    Vessa->Location = V(5, 0, 0);
    auto* Companion = World->AddActor<AEventTestActor>("KVCompanion");
    Vessa->Companion = Companion;
    // The link goes over two steps, from the field to its owner and from the character to the
    // companion; equal actors mean the field is the character's own.
    Field->Owner = Companion;
    Add(Vessa);
    RunPulse();
    EXPECT_EQ(Stunned->StunTime, 0.0f);
    EXPECT_TRUE(Stunned->Log.Events.empty());
    EXPECT_EQ(Alerted->StunTime, 0.0f);
    EXPECT_EQ(Mounted->StunTime, 0.0f);
    EXPECT_EQ(Vessa->StunTime, 0.0f);
    // One event in all: the spared pawns raise no spark either.
    ASSERT_EQ(Field->Log.Names(), (std::vector<std::string>{"ThrowUser"}));
    EXPECT_EQ(Field->Log.Events[0].Words[0], u32(uintptr_t(Mounted)));
    // Another owner: the character is stunned like any pawn.
    Field->Owner = nullptr;
    Field->Log.Events.clear();
    Vessa->Controller = World->AI;
    RunPulse();
    EXPECT_EQ(Vessa->StunTime, 3.0f);
}

} // namespace
