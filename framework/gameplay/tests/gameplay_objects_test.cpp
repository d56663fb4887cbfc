// Gameplay objects: the destruction timer, the sequence (looping, waiting
// at the end, stopping, the empty one), enabling and disabling through the
// script states, visibility aimed at the bounds' centre, the candidate test,
// the far-view test, the mesh preloads, the name and value answers, and the
// turret control's ticks of its base and object.
#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/mesh/tests/support/static_mesh_fixture.h"
#include "engine/render/render_view.h"
#include "engine/world/level.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

class ATestGameplayObject : public TNeutralActorSlots<AEGameplayObject>
{
    DECLARE_CLASS(ATestGameplayObject, AEGameplayObject, 0, Core)
public:
    ATestGameplayObject() {}
    // The object's own test, not the neutral one.
    s32 CheckActorVisibility(AActor* Viewer) override
    {
        // The qualified name bypasses virtual dispatch and reaches the gameplay object's code. An
        // unqualified call would enter this override again without end.
        return AEGameplayObject::CheckActorVisibility(Viewer);
    }
};

class ATestTurretControl : public TNeutralActorSlots<AEAbstractUsableTurretControl>
{
    DECLARE_CLASS(ATestTurretControl, AEAbstractUsableTurretControl, 0, Core)
public:
    ATestTurretControl() {}
};

// An actor that counts its ticks.
class ATickCountingActor : public TNeutralActorSlots<AActor>
{
    DECLARE_CLASS(ATickCountingActor, AActor, 0, Core)
public:
    ATickCountingActor() {}
    s32 Tick(float DeltaTime, s32 TickType) override
    {
        // Each delta is kept in order, so the tests can check both how often the actor was ticked
        // and with what time.
        Ticks.push_back(DeltaTime);
        (void)TickType;
        return 1;
    }
    std::vector<float> Ticks;
};

// A viewer whose three visibility answers are set by the test and whose
// questions are recorded.
class AGameplayViewer : public TNeutralActorSlots<AActor>
{
    DECLARE_CLASS(AGameplayViewer, AActor, 0, Core)
public:
    AGameplayViewer() {}
    s32 IsVisibleByDefault(const FVector& Point, s32 Extra) override
    {
        Asked.push_back(Point);
        (void)Extra;
        return ByDefault;
    }
    s32 TraceVisibleFrom(const FVector& Point, AActor* Target) override
    {
        Asked.push_back(Point);
        TraceTarget = Target;
        return Traced;
    }
    s32 CanSeeActor(u8 Kind, const FVector& Point, AActor* Target) override
    {
        Asked.push_back(Point);
        SeenKind = Kind;
        (void)Target;
        return Sees;
    }
    // The viewer agrees to everything by default; a test turns one answer to 0 to see where the
    // object stops asking.
    s32 ByDefault = 1, Traced = 1, Sees = 1;
    std::vector<FVector> Asked;
    AActor* TraceTarget = nullptr;
    // Starts at a value the test does not expect, so a recorded 0 proves that CanSeeActor was
    // really asked.
    s32 SeenKind = -1;
};

// A candidate of the target search: answers whether this object sees it.
class AGameplayCandidate : public TNeutralActorSlots<AActor>
{
    DECLARE_CLASS(AGameplayCandidate, AActor, 0, Core)
public:
    AGameplayCandidate() {}
    s32 CheckActorVisibility(AActor* Viewer) override
    {
        Viewers.push_back(Viewer);
        return Visible;
    }
    s32 Visible = 1;
    std::vector<AActor*> Viewers;
};

class GameplayObjects : public EventRecorderTest
{
protected:
    // The order matters: event names are registered before handlers are added for them, states and
    // handlers are in place before the class is finished, and ObjectClass is set before Place
    // creates an object of it.
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        World = std::make_unique<FFrameworkWorld>(Pkg, "GO");
        RegisterTarsisEventNames();
        UClass* Class = MakeClass("RecGameplayObject", ATestGameplayObject::StaticClass());
        for (const char* Event : {"Destructed", "Trigger", "FastTrigger"})
            AddRecordingHandler(Class, Event);
        AddState(Class, "s_Enabled");
        AddState(Class, "s_Disabled");
        FinishClass(Class);
        Class->Defaults = ATestGameplayObject::StaticClass()->Defaults;
        ObjectClass = Class;
        Object = Place("Object");
    }
    void TearDown() override
    {
        // The world was built on the package of the base fixture, so it goes before the base is
        // torn down.
        World.reset();
        EventRecorderTest::TearDown();
    }
    ATestGameplayObject* Place(const char* Name)
    {
        // Creates the object from the class made at run time, which has the recording handlers and
        // states that the native class lacks.
        auto* O = static_cast<ATestGameplayObject*>(
            UObject::CreateObject(ObjectClass, Pkg, N(Name), 0, nullptr, GErrorDevice, 0));
        // The object is entered into the level by hand: level, info and its index in the actor
        // list. The state frame comes last and is what GetStateName and GotoState work with in
        // these tests.
        O->Level = World->Level;
        O->LevelInfo = World->Info;
        O->LevelIndex = World->Level->Actors.AddItem(O);
        O->TickSlot = 3;
        O->CreateStateFrame();
        return O;
    }
    // Appends to the steps already there, so a test that calls it twice gets a longer sequence.
    void AddSteps(std::initializer_list<FSequenceStep> Steps)
    {
        for (const FSequenceStep& Step : Steps)
            Object->SequenceSteps.AddItem(Step);
    }
    std::string StateName() const { return *Object->GetStateName(); }

    std::unique_ptr<FFrameworkWorld> World;
    UClass* ObjectClass = nullptr;
    ATestGameplayObject* Object = nullptr;
};

TEST_F(GameplayObjects, TheDestructionTimerFiresOnceWhenItRunsOut)
{
    // Frames of 0.06 s leave 0.04 s after the first and overshoot by 0.02 s in the second. Two
    // more frames follow to show that an expired timer does not fire again.
    Object->DestructTimer = 0.1f;
    std::vector<size_t> Fired;
    for (s32 Frame = 1; Frame <= 4; Frame++)
    {
        Object->Tick(0.06f, 0);
        Fired.push_back(EventsOf(Object).size());
    }
    EXPECT_EQ(Fired, (std::vector<size_t>{0, 1, 1, 1})) << "the second frame, exactly once";
    EXPECT_EQ(EventsOf(Object), (std::vector<std::string>{"Destructed"}));
}

TEST_F(GameplayObjects, ALoopingSequenceCyclesWithoutWaiting)
{
    // Both steps trigger and last 1 s. Starting at step 1 with 0.5 s left, a tick of 1 s
    // overshoots by 0.5 s, wraps to step 0 and leaves 1.0 - 0.5 = 0.5 s, so the same arithmetic
    // repeats at every tick.
    AddSteps({{SSF_Trigger, 1.0f}, {SSF_Trigger, 1.0f}});
    Object->GameplayFlags = GOF_SequenceRunning | GOF_SequenceLoops;
    Object->SequenceIndex = 1;
    Object->SequenceTimer = 0.5f;
    std::vector<s32> Applied;
    for (s32 i = 0; i < 4; i++)
    {
        Object->Tick(1.0f, 0);
        Applied.push_back(Object->SequenceIndex);
        EXPECT_NEAR(Object->SequenceTimer, 0.5f, 1e-5f) << "the overshoot carries over";
    }
    EXPECT_EQ(Applied, (std::vector<s32>{0, 1, 0, 1}));
    EXPECT_EQ(EventsOf(Object), (std::vector<std::string>(4, "Trigger")));
    EXPECT_FALSE(Object->GameplayFlags & GOF_SequenceWaiting);
}

TEST_F(GameplayObjects, ASequenceThatWaitsAtItsEndRestartsAtStepZero)
{
    AddSteps({{SSF_Hide, 1.0f}, {SSF_Show, 1.0f}});
    Object->GameplayFlags = GOF_SequenceRunning | GOF_SequenceLoops | GOF_SequenceWaitsAtEnd;
    Object->SequenceRestartDelay = 3.0f;
    // Begins on the last step, so the first expiry reaches the end at once. Index 2, one past the
    // last step, is where the sequence rests while it waits.
    Object->SequenceIndex = 1;
    Object->SequenceTimer = 0.25f;
    // Hidden beforehand, because step 1 shows the object: had the wait applied that step again,
    // the flag would be gone.
    Object->MotionFlags |= MF_Hidden;
    Object->Tick(0.5f, 0);
    EXPECT_TRUE(Object->GameplayFlags & GOF_SequenceWaiting);
    EXPECT_EQ(Object->SequenceIndex, 2);
    EXPECT_NEAR(Object->SequenceTimer, 2.75f, 1e-5f) << "-0.25 + the restart delay";
    EXPECT_TRUE(Object->MotionFlags & MF_Hidden) << "nothing applied while it waits";
    // Of the 2.75 s, 0.75 s remain after this tick, so the wait goes on; the next tick of 1 s ends
    // it and applies step 0.
    Object->Tick(2.0f, 0);
    EXPECT_EQ(Object->SequenceIndex, 2);
    Object->Tick(1.0f, 0);
    EXPECT_FALSE(Object->GameplayFlags & GOF_SequenceWaiting);
    EXPECT_EQ(Object->SequenceIndex, 0);
    EXPECT_TRUE(Object->MotionFlags & MF_Hidden) << "step 0 hides";
    Object->Tick(1.0f, 0);
    EXPECT_FALSE(Object->MotionFlags & MF_Hidden) << "step 1 shows";
}

TEST_F(GameplayObjects, AOnceThroughSequenceStopsAfterItsLastStep)
{
    AddSteps({{SSF_Show | SSF_Hide, 1.0f}, {0, 1.0f}});
    Object->GameplayFlags = GOF_SequenceRunning;
    // Index -1 with no time left stands before the first step, so the first tick advances to step
    // 0 and applies it instead of skipping it.
    Object->SequenceIndex = -1;
    Object->SequenceTimer = 0.0f;
    Object->Tick(0.1f, 0);
    EXPECT_EQ(Object->SequenceIndex, 0);
    EXPECT_TRUE(Object->MotionFlags & MF_Hidden) << "bits 0 and 1 together hide";
    Object->Tick(1.0f, 0);
    EXPECT_EQ(Object->SequenceIndex, 1);
    // Step 1 lasts 1 s and was entered with 0.1 s of overshoot, so this tick runs past it. With
    // neither looping nor waiting asked for, the running flag is dropped.
    Object->Tick(1.0f, 0);
    EXPECT_FALSE(Object->GameplayFlags & GOF_SequenceRunning);
    EXPECT_TRUE(EventsOf(Object).empty());
}

TEST_F(GameplayObjects, AnEmptySequenceStopsInsteadOfDividingByZero)
{
    // Covers the three ways a sequence can end: stopping, looping and waiting. The state is set
    // anew each time because the tick before has cleared the running flag.
    for (u32 Flags : {0u, u32(GOF_SequenceLoops), u32(GOF_SequenceLoops | GOF_SequenceWaitsAtEnd)})
    {
        Object->GameplayFlags = GOF_SequenceRunning | Flags;
        Object->SequenceIndex = 0;
        Object->SequenceTimer = 0.0f;
        Object->Tick(0.1f, 0);
        EXPECT_FALSE(Object->GameplayFlags & GOF_SequenceRunning) << Flags;
        EXPECT_EQ(Object->SequenceIndex, 0) << Flags;
    }
}

TEST_F(GameplayObjects, EnablingAndDisablingGoThroughTheScriptStates)
{
    // Without steps: the flag and the state follow.
    Object->SetEnabled(1);
    EXPECT_TRUE(Object->GameplayFlags & GOF_Enabled);
    EXPECT_EQ(StateName(), "s_Enabled");
    Object->SetEnabled(0);
    EXPECT_FALSE(Object->GameplayFlags & GOF_Enabled);
    EXPECT_EQ(StateName(), "s_Disabled");
    // Leaves the named states, so that a needless switch to s_Disabled by the next call would show
    // up in the state name.
    Object->GotoState(N("None"));
    const std::string Idle = StateName();
    Object->SetEnabled(0);
    EXPECT_EQ(StateName(), Idle) << "already disabled: only the AI ticking changes";

    // With steps: enabling only sends FastTrigger.
    AddSteps({{0, 1.0f}});
    // From here on the object has a step, and the same calls behave differently: enabling hands
    // over to script and touches neither the flag nor the state.
    Object->SetEnabled(1);
    EXPECT_EQ(EventsOf(Object), (std::vector<std::string>{"FastTrigger"}));
    EXPECT_FALSE(Object->GameplayFlags & GOF_Enabled);
    EXPECT_EQ(StateName(), Idle);

    // Disabling stops the sequence; the resting state follows bRestsEnabled.
    Object->GameplayFlags = GOF_SequenceRunning | GOF_RestsEnabled;
    Object->SetEnabled(0);
    EXPECT_FALSE(Object->GameplayFlags & GOF_SequenceRunning);
    EXPECT_EQ(StateName(), "s_Enabled");
    EXPECT_FALSE(Object->GameplayFlags & GOF_Enabled) << "the flag stays as it was";
    // The mirror case: without the resting flag the state becomes s_Disabled, and the enabled
    // flag, set this time, is again left alone.
    Object->GameplayFlags = GOF_Enabled;
    Object->SetEnabled(0);
    EXPECT_EQ(StateName(), "s_Disabled");
    EXPECT_TRUE(Object->GameplayFlags & GOF_Enabled);
}

TEST_F(GameplayObjects, VisibilityIsAimedAtTheCentreOfTheBounds)
{
    auto* Viewer = World->AddActor<AGameplayViewer>("Viewer");
    Object->Location = FVector{100, 0, 0, 0};
    Object->CollisionRadius = 10;
    Object->CollisionHeight = 40;
    // The cylinder's box grown by 1 is centred on the location.
    EXPECT_TRUE(Object->CheckActorVisibility(Viewer));
    // One entry for each of the viewer's three questions, so all were asked and all about the same
    // point.
    ASSERT_EQ(Viewer->Asked.size(), 3u);
    for (const FVector& Point : Viewer->Asked)
        EXPECT_EQ(Point, Object->Location);
    EXPECT_EQ(Viewer->TraceTarget, Object);
    EXPECT_EQ(Viewer->SeenKind, 0) << "GetActorVisibility unanswered leaves 0";

    Viewer->Asked.clear();
    // With the trace refused only the default test and the trace itself are recorded, which shows
    // that a failed answer ends the questioning.
    Viewer->Traced = 0;
    EXPECT_FALSE(Object->CheckActorVisibility(Viewer));
    EXPECT_EQ(Viewer->Asked.size(), 2u) << "no CanSeeActor after a failed trace";
    Viewer->Traced = 1;
    Viewer->Sees = 0;
    EXPECT_FALSE(Object->CheckActorVisibility(Viewer));

    // A static mesh's box off the location: its centre.
    Object->DrawScale = 1.0f;
    Object->DrawScale3D = FVector{1, 1, 1, 0};
    // The flat triangle reaches from the origin to 100 along X and Y, which puts its box off
    // centre from the object's location, unlike the cylinder above.
    Object->StaticMesh =
        MakeFlatMesh(Pkg, "GOFlat", {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}}, {{0, 1, 2, 0}});
    const FBox Box = Object->StaticMesh->GetCollisionBox(Object);
    const FVector Centre = (Box.Min + Box.Max) * 0.5f;
    // Guards the test itself: if the two points coincided, the last check could not tell the
    // centre from the location.
    ASSERT_NE(Centre, Object->Location);
    Viewer->Asked.clear();
    // The answer is ignored, as the viewer still refuses to see the object; only the point it was
    // asked about matters.
    Object->CheckActorVisibility(Viewer);
    ASSERT_FALSE(Viewer->Asked.empty());
    EXPECT_EQ(Viewer->Asked[0], Centre);
}

TEST_F(GameplayObjects, ACandidateMustBeFastSeenAndNotSlowerThanTheBest)
{
    auto* Candidate = World->AddActor<AGameplayCandidate>("Candidate");
    u8 Ignore = 0;
    float Min = 10.0f, Best = 0.0f;
    Candidate->Velocity = FVector{0, 0, 0, 0};
    EXPECT_FALSE(Object->AcceptCandidate(Candidate, &Ignore, &Min, &Best)) << "standing still";
    // The candidate was never asked whether it is visible, so the speed test comes first and
    // spares the visibility check for slow candidates.
    EXPECT_TRUE(Candidate->Viewers.empty());
    // A 3-4-5 triangle: the speed is exactly 50, above the minimum of 10, and becomes the new
    // best.
    Candidate->Velocity = FVector{30, 40, 0, 0};
    EXPECT_TRUE(Object->AcceptCandidate(Candidate, &Ignore, &Min, &Best));
    EXPECT_EQ(Best, 50.0f);
    EXPECT_EQ(Candidate->Viewers, (std::vector<AActor*>{Object}));
    // Speed 40 still passes the minimum of 10 but loses to the stored best of 50.
    Candidate->Velocity = FVector{0, 40, 0, 0};
    EXPECT_FALSE(Object->AcceptCandidate(Candidate, &Ignore, &Min, &Best)) << "slower than the best";
    Ignore = 1;
    EXPECT_TRUE(Object->AcceptCandidate(Candidate, &Ignore, &Min, &Best));
    EXPECT_EQ(Best, 0.0f) << "ignoring speed stores 0";
    // Ignoring speed does not waive visibility: an unseen candidate is refused all the same.
    Candidate->Visible = 0;
    EXPECT_FALSE(Object->AcceptCandidate(Candidate, &Ignore, &Min, &Best));
}

TEST_F(GameplayObjects, FarFromTheViewBeyond3800Units)
{
    UTestViewport* Viewport = new (Pkg, N("GOViewport")) UTestViewport;
    Viewport->Actor = World->Player;
    FLevelRenderView View(Viewport);
    View.Origin = FVector{0, 0, 0, 0};
    Object->Location = FVector{3800, 0, 0, 0};
    // The skip flag is set beforehand so that the first call has something to clear; otherwise a
    // call that never touched it would pass too.
    Object->MotionFlags |= MF_FarDrawAllowed | MF_SkipReducedTick;
    EXPECT_EQ(Object->IsOutOfGroupRange(&View), 0) << "exactly 3800 units";
    EXPECT_FALSE(Object->MotionFlags & MF_SkipReducedTick) << "cleared first";
    // One unit further is enough, so the limit is exclusive: 3800 is still near and 3801 is far.
    Object->Location = FVector{3801, 0, 0, 0};
    EXPECT_EQ(Object->IsOutOfGroupRange(&View), 1);
    EXPECT_TRUE(Object->MotionFlags & MF_SkipReducedTick);
    View.FlatFrame = 1;
    EXPECT_EQ(Object->IsOutOfGroupRange(&View), 0) << "no range test in a flat frame";
    EXPECT_FALSE(Object->MotionFlags & MF_SkipReducedTick);
    View.FlatFrame = 0;
    // The object is still at 3801 units and the frame is no longer flat, so the missing permission
    // alone accounts for the answer 0.
    Object->MotionFlags &= ~u32(MF_FarDrawAllowed);
    EXPECT_EQ(Object->IsOutOfGroupRange(&View), 0);
}

TEST_F(GameplayObjects, AnswersItsValueNamesAndKind)
{
    Object->GameplayValue = 2.5f;
    Object->EventNameA = N("OpenDoor");
    Object->EventNameB = N("CloseDoor");
    EXPECT_EQ(Object->GetDisplayValue(), 2.5f);
    EXPECT_EQ(Object->GetEventNameA(), N("OpenDoor"));
    EXPECT_EQ(Object->GetEventNameB(), N("CloseDoor"));
    EXPECT_EQ(Object->GetKindCode(), 14);
    // Constructed with every name None.
    ATestGameplayObject* Fresh = Place("Fresh");
    for (FName Name : {Fresh->GameplayNames[0], Fresh->GameplayNames[1], Fresh->GameplayNameC,
                       Fresh->GameplayNameD, Fresh->GameplayNameE, Fresh->Tag})
        EXPECT_EQ(Name, FName(NAME_None));
}

TEST_F(GameplayObjects, PreloadsLoadTheDeferredCollisionOfEveryMeshSet)
{
    // Gives a mesh one raw collision node, the sign of collision data that has not been loaded
    // yet. Loading empties that array, which is what Loaded looks for.
    const auto Deferred = [&](const char* Name)
    {
        UStaticMesh* Mesh = new (Pkg, N(Name)) UStaticMesh;
        FStaticCollisionNode& Leaf =
            Mesh->RawCollisionNodes.Array[Mesh->RawCollisionNodes.Array.AddZeroed(1)];
        const u16 Shorts[4] = {0, 1, 2, 0};
        std::memcpy(Leaf.Values, Shorts, 8);
        return Mesh;
    };
    const auto Loaded = [](UStaticMesh* Mesh) { return Mesh->RawCollisionNodes.Array.Num() == 0; };
    UStaticMesh* Drawn = Deferred("GODrawn");
    UStaticMesh* Collision = Deferred("GOCollision");
    Object->StaticMesh = Drawn;
    Object->CollisionPrimitive = Collision;
    FNativeCallHarness Harness(Resolver());
    alignas(16) u8 Result[32] = {};
    // The native is called with an empty parameter list. EndStepped is checked after each call, so
    // the native must move past the end of its parameters even when there is no mesh to load.
    FNativeCallResult R =
        Harness.Call(Object, static_cast<FNativeFunction>(&AEGameplayObject::execPreloadMeshes), "", Result);
    EXPECT_TRUE(R.EndStepped);
    EXPECT_TRUE(Loaded(Drawn));
    EXPECT_TRUE(Loaded(Collision));

    // The reference is used only until the next AddZeroed, which may move the array. The checks
    // further down therefore index MeshStates again instead of using Entry.
    FMeshStateEntry& Entry = Object->MeshStates[Object->MeshStates.AddZeroed()];
    Entry.Meshes[0] = Deferred("GOStateA");
    Object->MeshStates.AddZeroed(); // neither mesh set
    FMeshStateEntry& Second = Object->MeshStates[Object->MeshStates.AddZeroed()];
    // Sets the second mesh of the third entry, whereas the first entry has only its first.
    // Together with the empty entry between them this shows that a null mesh ends neither the
    // entry nor the loop.
    Second.Meshes[1] = Deferred("GOStateB");
    R = Harness.Call(Object, static_cast<FNativeFunction>(&AEGameplayObject::execPreloadMeshStates), "",
                     Result);
    EXPECT_TRUE(R.EndStepped);
    EXPECT_TRUE(Loaded(Object->MeshStates[0].Meshes[0]));
    EXPECT_TRUE(Loaded(Object->MeshStates[2].Meshes[1]));

    Object->StaticMesh = nullptr;
    Object->CollisionPrimitive = nullptr;
    R = Harness.Call(Object, static_cast<FNativeFunction>(&AEGameplayObject::execPreloadMeshes), "", Result);
    EXPECT_TRUE(R.EndStepped) << "nothing set: nothing loaded";
}

TEST_F(GameplayObjects, ATurretControlTicksItsMarkedBaseOnceAFrameAndItsObject)
{
    auto* Control = World->AddActor<ATestTurretControl>("Control", 3);
    auto* Base = World->AddActor<ATickCountingActor>("TurretBase", 3);
    auto* Controlled = World->AddActor<ATickCountingActor>("Controlled", 3);
    Control->Base = Base;
    Control->ControlledObject = Controlled;
    // The upper 16 bits of a TickSlot hold the frame stamp and the lower 16 the slot. In frame 7
    // the base is stamped 6, so it is due, while the controlled object already carries 7 and is
    // ticked nonetheless.
    GTickFrameStamp = 7u << 16;
    Base->TickSlot = (6u << 16) | 5;
    Controlled->TickSlot = (7u << 16) | 9;

    Control->Tick(0.05f, 0);
    EXPECT_TRUE(Base->Ticks.empty()) << "an unmarked base is not ticked";
    EXPECT_EQ(Controlled->Ticks, (std::vector<float>{0.05f})) << "the controlled object has no stamp test";
    EXPECT_EQ(Controlled->TickSlot, (7u << 16) | 9);

    // Bit 13 is the mark the control looks for on its base. Nothing else changes from the tick
    // before, so the base's first tick is owed to this bit.
    Base->KindFlags |= 1u << 13;
    Control->Tick(0.05f, 0);
    EXPECT_EQ(Base->Ticks.size(), 1u);
    EXPECT_EQ(Base->TickSlot, (7u << 16) | 5) << "stamped, the slot kept";
    Control->Tick(0.05f, 0);
    EXPECT_EQ(Base->Ticks.size(), 1u) << "once a frame";
    // One tick for each of the three ticks of the control, while the marked base was held to one
    // by its stamp.
    EXPECT_EQ(Controlled->Ticks.size(), 3u);
    // The stamp is global, so it is put back to 0 for the tests that run after this one.
    GTickFrameStamp = 0;
}

} // namespace
