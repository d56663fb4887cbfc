// Brushes, volumes and line-of-sight triggers: the brush frames and scales,
// the volume's point test and its natives, the line-of-sight trigger's sight
// test, and the level's default physics volume spawned on first use.
#include "engine/gameplay/volumes.h"

#include "core/math/math_constants.h"
#include "engine/gameplay/info.h"
#include "engine/world/tests/support/actor_native_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// These tests build small actors by hand and check the geometry of brushes, the point test of
// volumes, the kill of an emitter and the sight test of a trigger. Place adds an actor to the
// built level and sets its location, so each test states its own positions. Script natives are run
// through Call with a line of script text, and their answer is read back with ResultAs. The
// trigger tests extend this fixture with scripted traces and a list of player controllers, and
// they depend on the times, flags and list order set before each tick.
class VolumesTest : public ActorNativeTest
{
protected:
    template <class T> T* Place(const char* Name, const FVector& At = {0, 0, 0, 0})
    {
        T* Actor = Builder->AddActor<T>(Name);
        Actor->Location = At;
        return Actor;
    }
    static void ExpectNear(const FVector& A, const FVector& B)
    {
        EXPECT_NEAR(A.X, B.X, 1e-3f);
        EXPECT_NEAR(A.Y, B.Y, 1e-3f);
        EXPECT_NEAR(A.Z, B.Z, 1e-3f);
    }
};

TEST_F(VolumesTest, TheBrushFramePlacesTheModelByPrePivotScalesTurnAndLocation)
{
    // A brush model solid at local X up to 10.
    AVolume* Volume = Place<AVolume>("Frame");
    UModel* Model = new (Package(), Named("FrameModel")) UModel;
    // The reference stays good only while no further node is added to the array.
    FModelNode& Node = Model->Nodes[Model->Nodes.AddZeroed()];
    Node.Plane = {1, 0, 0, 10};
    // AddZeroed leaves the links at 0, which is this node's own index; -1 makes them name no node.
    Node.BackChild = Node.FrontChild = Node.CoplanarChild = Node.CollisionHullIndex = -1;
    Node.VertexCount = 3;
    Model->OutsideEmpty = 1;
    Volume->Brush = Model;
    // Where the model's face lies along the world X (or Y) axis: the point
    // check's answer flips there.
    auto FaceAlong = [&](bool bAlongY)
    {
        // Bisection needs the low end inside and the high end outside. If no point were inside, Lo
        // would stay at -1000; if every point were, it would climb to 1000, so both failures miss
        // the expected values clearly.
        float Lo = -1000.0f, Hi = 1000.0f;
        // Sixty halvings of a span of 2000 go past what a float can resolve, so the result is
        // limited by float precision and not by the loop.
        for (s32 i = 0; i < 60; i++)
        {
            const float Mid = (Lo + Hi) / 2;
            (Volume->EncompassesPoint(bAlongY ? V(0, Mid, 0) : V(Mid, 0, 0)) ? Lo : Hi) = Mid;
        }
        return Lo;
    };

    Volume->InitPosRotScale();
    EXPECT_EQ(Volume->InnerScale.Scale.X, 1.0f);
    EXPECT_EQ(Volume->OuterScale.ShearAxis, GMathConstants.IdentityScale.ShearAxis);
    EXPECT_NEAR(FaceAlong(false), 10.0f, 1e-3f);
    Volume->Location = V(50, 0, 0);
    EXPECT_NEAR(FaceAlong(false), 60.0f, 1e-3f);
    Volume->PivotOffset = V(5, 0, 0); // the pivot sits at the location
    // 50 + 10 - 5 = 55: the pre-pivot is taken off the local point before the location is added.
    EXPECT_NEAR(FaceAlong(false), 55.0f, 1e-3f);
    Volume->Location = V(0, 0, 0);
    Volume->PivotOffset = V(0, 0, 0);
    Volume->Rotation = FRotator{0, 16384, 0}; // a quarter turn: local X along world Y
    EXPECT_NEAR(FaceAlong(true), 10.0f, 1e-3f);

    // The scales: a local point to the world through slot 36's frame (as the
    // model's check carries its planes) and back through slot 35's.
    Volume->Rotation = FRotator{0, 0, 0};
    Volume->Location = V(50, 0, 0);
    Volume->PivotOffset = V(5, 0, 0);
    Volume->InnerScale.Scale = V(2, 2, 2);
    Volume->OuterScale.Scale = V(3, 3, 3);
    // For X this is 50 + 6 × (10 - 5) = 80, and for Y 6 × 1 = 6. Unequal inputs on the two axes
    // show that the pre-pivot shifts X only.
    const FVector World = V(10, 1, 0).TransformPoint(Volume->GetWorldToLocalCoords());
    ExpectNear(World, V(80, 6, 0)); // 50 + 3 × 2 × (local − pre-pivot)
    ExpectNear(World.TransformPoint(Volume->GetLocalToWorldCoords()), V(10, 1, 0));

    // Unit scales and no pre-pivot: the plain actor's frames.
    ABrush* Brush = Place<ABrush>("Plain", V(100, -20, 5));
    // InitPosRotScale also zeroes the location given to Place, so the location has to be set again
    // after it.
    Brush->InitPosRotScale();
    Brush->Location = V(100, -20, 5);
    Brush->Rotation = FRotator{1000, 2000, 3000};
    const FCoords Own[2] = {Brush->GetLocalToWorldCoords(), Brush->GetWorldToLocalCoords()};
    // The qualified calls bypass the brush's overrides and give the base actor's frames for the
    // same location and rotation.
    const FCoords Plain[2] = {Brush->AActor::GetLocalToWorldCoords(), Brush->AActor::GetWorldToLocalCoords()};
    for (s32 i = 0; i < 2; i++)
    {
        ExpectNear(Own[i].Origin, Plain[i].Origin);
        ExpectNear(Own[i].XAxis, Plain[i].XAxis);
        ExpectNear(Own[i].YAxis, Plain[i].YAxis);
        ExpectNear(Own[i].ZAxis, Plain[i].ZAxis);
    }
    // The two scales differ from each other and from 1, so a copy that swapped them or left them
    // alone would fail below.
    Brush->InnerScale.Scale = V(2, 2, 2);
    Brush->OuterScale.Scale = V(0.5f, 0.5f, 0.5f);
    Brush->PivotOffset = V(1, 0, 0);

    // Copy starts at the origin, so the 100 expected below can only come from the copied location.
    ABrush* Copy = Place<ABrush>("Copy");
    Copy->CopyPosRotScaleFrom(Brush);
    EXPECT_EQ(Copy->Location.X, 100.0f);
    EXPECT_EQ(Copy->Rotation.Yaw, 2000);
    EXPECT_EQ(Copy->PivotOffset.X, 1.0f);
    EXPECT_EQ(Copy->InnerScale.Scale.X, 2.0f);
    EXPECT_EQ(Copy->OuterScale.Scale.Z, 0.5f);

    // The primitive is the brush model when there is one.
    EXPECT_EQ(Brush->GetPrimitive(0), nullptr); // no model, no engine
    Brush->Brush = Model;
    EXPECT_EQ(Brush->GetPrimitive(0), Model);
}

TEST_F(VolumesTest, AVolumeHoldsThePointsItsBrushChecksAndNoneWithoutOne)
{
    AVolume* Volume = Place<AVolume>("Pool", V(50, 0, 0));
    // With no brush model yet, the answer is false whatever the point.
    EXPECT_FALSE(Volume->EncompassesPoint(V(0, 0, 0)));
    Builder->HoldPointsUpToX(Volume, 10.0f);
    EXPECT_TRUE(Volume->EncompassesPoint(V(5, 0, 0)));
    EXPECT_TRUE(Volume->EncompassesPoint(V(10, 0, 0))); // on the face: the brush counts it inside
    EXPECT_FALSE(Volume->EncompassesPoint(V(15, 0, 0)));

    // Encompasses takes the actor's location; a missing actor is outside.
    AActor* Inside = Place<ATestActor>("Inside", V(-5, 0, 0));
    AActor* Outside = Place<ATestActor>("Outside", V(25, 0, 0));
    // The script text below refers to the actors by these names.
    Symbols["Inside"] = Inside;
    Symbols["Outside"] = Outside;
    Call(Volume, &AVolume::execEncompasses, "ObjectConst Inside");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    Call(Volume, &AVolume::execEncompasses, "ObjectConst Outside");
    EXPECT_EQ(ResultAs<u32>(), 0u);
    // The call before this one also answered 0, so the result is marked first to tell a written 0
    // from a leftover one.
    MarkResult();
    Call(Volume, &AVolume::execEncompasses, "NoObject");
    EXPECT_EQ(ResultAs<u32>(), 0u);

    Call(Volume, &AVolume::execEncompassesPoint, "VectorConst 0 0 0");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    Call(Volume, &AVolume::execEncompassesPoint, "VectorConst 30 0 0");
    EXPECT_EQ(ResultAs<u32>(), 0u);
}

TEST_F(VolumesTest, TheNativesRegisterByNumberAndTheirNames)
{
    // The entry is tested before it is read, so a failed name look-up makes the expectation fail
    // instead of crashing the test.
    const auto Is = [](const Native* Entry, FNativeFunction Exec) { return Entry && Entry->Func == Exec; };
    EXPECT_TRUE(Is(&GNativeTable[804], static_cast<FNativeFunction>(&AVolume::execEncompassesPoint)));
    EXPECT_TRUE(Is(&GNativeTable[909], static_cast<FNativeFunction>(&AVolume::execEncompasses)));
    EXPECT_TRUE(Is(&GNativeTable[877], static_cast<FNativeFunction>(&AEmitter::execdoKill)));
    EXPECT_TRUE(Is(AVolume::FindNative("intAVolumeexecEncompasses"),
                   static_cast<FNativeFunction>(&AVolume::execEncompasses)));
    // Number 804 is registered without a name row, so the look-up by name has to come back null
    // even though the table slot is filled.
    EXPECT_EQ(AVolume::FindNative("intAVolumeexecEncompassesPoint"), nullptr);
    EXPECT_TRUE(Is(AEmitter::FindNative("intAEmitterexecdoKill"),
                   static_cast<FNativeFunction>(&AEmitter::execdoKill)));
}

TEST_F(VolumesTest, DoKillRunsTheKill)
{
    AEmitter* Emitter = Place<AEmitter>("Killed");
    // Starting from 0x2 alone checks both halves of the flag change: (0x2 | 0x1) & ~0x2 leaves
    // 0x1.
    Emitter->EmitterActorFlags = 0x2;
    Call(Emitter, &AEmitter::execdoKill, "");
    EXPECT_EQ(Emitter->EmitterActorFlags, 0x1u);
}

TEST_F(VolumesTest, TheDefaultPhysicsVolumeIsSpawnedOnceOnFirstUse)
{
    FScriptedTraces Traces;
    Traces.bClearByDefault = true;
    // Clearing the cached volume forces the next call to take the spawning path.
    Info->PhysicsVolume = nullptr;
    APhysicsVolume* Default = Info->GetDefaultPhysicsVolume();
    ASSERT_NE(Default, nullptr);
    EXPECT_EQ(Default->GetClass(), ADefaultPhysicsVolume::StaticClass());
    EXPECT_EQ(Default->VolumePriority, -1000000);
    EXPECT_TRUE(Default->RuntimeFlags & 0x20000);
    EXPECT_EQ(Info->PhysicsVolume, Default);
    EXPECT_TRUE(Level->Actors.ContainsItem(Default));
    // The second call must return the same pointer, which shows that the stored volume is reused
    // and not spawned again.
    EXPECT_EQ(Info->GetDefaultPhysicsVolume(), Default);
}

// A trigger watching a target: the first player controller with a viewport
// whose view target is in range decides.
class LineOfSightTrigger : public VolumesTest
{
protected:
    void SetUp() override
    {
        VolumesTest::SetUp();
        UClass* TriggerClass =
            MakeRecordingClass("LOSTrigger", {"PlayerSeesMe"}, ALineOfSightTrigger::StaticClass());
        TriggerClass->Defaults = ALineOfSightTrigger::StaticClass()->Defaults;
        Trigger = static_cast<ALineOfSightTrigger*>(Spawn(TriggerClass, "Trigger"));
        // The trigger is spawned outside the Builder, so the links its tick follows are set by
        // hand: Level for the trace, LevelInfo for the controller list and the time.
        Trigger->Level = Level;
        Trigger->LevelInfo = Info;
        Trigger->LevelIndex = Level->Actors.AddItem(Trigger);
        Trigger->Location = V(0, 0, 0);
        Trigger->SightRange = 1000.0f;
        // A cosine of 0.9 accepts view directions up to about 25.8 degrees off the line to the
        // target.
        Trigger->SightCosine = 0.9f;
        Trigger->LOSTriggerFlags = 0x1;
        // Last check at 1, target drawn at 2, level time 3: the target counts as recently drawn on
        // the first tick, and the tick then moves the last check to 3.
        Trigger->LastCheckTime = 1.0f;
        Target = Place<ATestActor>("Target", V(500, 0, 0));
        Target->LastDrawnTime = 2.0f;
        Trigger->WatchedActor = Target;
        Info->LevelTimeCopy = 3.0f;
    }
    // A player controller at At looking along yaw Yaw, with a viewport
    // unless told otherwise, first in the level's list.
    ATestPlayerController* Player(const char* Name, const FVector& At, s32 Yaw, bool bViewport = true)
    {
        auto* Controller = Place<ATestPlayerController>(Name, At);
        Controller->Rotation = FRotator{0, Yaw, 0};
        // The controller is its own view target, so the range and the start of the trace are taken
        // from At.
        Controller->ViewTarget = Controller;
        if (bViewport)
            Controller->Player = new (Package(), Named((std::string(Name) + "View").c_str())) UTestViewport;
        // The old head is linked before it is replaced. Adding A and then B therefore gives the
        // order B, A.
        Controller->NextController = Info->ControllerList;
        Info->ControllerList = Controller;
        return Controller;
    }
    // The qualified call runs the trigger's own tick directly, whatever the recording class might
    // override.
    void TickTrigger() { Trigger->ALineOfSightTrigger::TickScriptAndPhysics(0.1f); }

    FScriptedTraces Traces;
    ALineOfSightTrigger* Trigger = nullptr;
    AActor* Target = nullptr;
};

TEST_F(LineOfSightTrigger, APlayerLookingAtTheTargetWithAClearLineSeesIt)
{
    // The viewer is 100 from the trigger, within 1000, and faces along +X straight at the target,
    // so the dot product is 1 and passes 0.9.
    ATestPlayerController* Looking = Player("Looking", V(100, 0, 0), 0);
    Traces.QueueTrace(FScriptedTraces::Clear());
    TickTrigger();
    // This has to stop the test on failure, since the next line indexes the first record.
    ASSERT_EQ(EventNames(), std::vector<std::string>{"PlayerSeesMe"});
    EXPECT_EQ(Recorded[0].Object, Trigger);
    ASSERT_EQ(Traces.Traces.size(), 1u);
    EXPECT_EQ(Traces.Traces[0].Source, Trigger);
    EXPECT_EQ(Traces.Traces[0].TraceFlags, 0xC6u);
    EXPECT_EQ(Traces.Traces[0].Start.X, 100.0f);
    EXPECT_EQ(Traces.Traces[0].End.X, 500.0f);
    EXPECT_EQ(Trigger->LastCheckTime, 3.0f);

    // Something in between: nothing seen.
    Recorded.clear();
    // The first tick moved the last check to 3. With the draw time left at 2 the sight test would
    // be skipped, and the empty record would prove nothing about the blocked line.
    Target->LastDrawnTime = 3.0f;
    Traces.QueueTrace(FScriptedTraces::Blocked(Looking, V(300, 0, 0), V(-1, 0, 0), 0.5f));
    TickTrigger();
    EXPECT_TRUE(Recorded.empty());
}

TEST_F(LineOfSightTrigger, TheFirstPlayerInRangeDecidesEvenWhenLookingAway)
{
    // Each call puts its player at the front, so the tick meets Far, NoViewport, Away, Seeing. Far
    // is out of range and NoViewport has no viewport; Away is the first that qualifies, and its
    // dot product of -1 ends the search before Seeing is reached.
    Player("Seeing", V(100, 0, 0), 0);
    Player("Away", V(-100, 0, 0), 32768); // first in the list, looking the other way
    Player("NoViewport", V(200, 0, 0), 0, false);
    Player("Far", V(5000, 0, 0), 32768);
    Traces.bClearByDefault = true;
    TickTrigger();
    EXPECT_TRUE(Recorded.empty());
    // The angle is tested before the line is traced, so a player looking away costs no trace.
    EXPECT_TRUE(Traces.Traces.empty());
    EXPECT_EQ(Trigger->LastCheckTime, 3.0f);
}

TEST_F(LineOfSightTrigger, OnlyAnEnabledUntriggeredTriggerWithARecentlyDrawnTargetTests)
{
    Player("Looking", V(100, 0, 0), 0);
    Traces.bClearByDefault = true;
    struct FCase
    {
        u32 Flags;
        bool bTarget;
        float DrawnAt;
        bool bSeen;
    };
    // With the last check at 1, a draw time equal to it still passes and 0.5 fails. The remaining
    // rows fail on the triggered bit, the missing enabled bit and the missing target.
    const FCase Cases[] = {
        {0x1, true, 2.0f, true},  {0x1, true, 1.0f, true},  {0x1, true, 0.5f, false},
        {0x3, true, 2.0f, false}, {0x0, true, 2.0f, false}, {0x1, false, 2.0f, false},
    };
    for (const FCase& Case : Cases)
    {
        Recorded.clear();
        Trigger->LOSTriggerFlags = Case.Flags;
        Trigger->WatchedActor = Case.bTarget ? Target : nullptr;
        // Each tick leaves the last check at 3, so without this reset every later case would fail
        // on its draw time.
        Trigger->LastCheckTime = 1.0f;
        Target->LastDrawnTime = Case.DrawnAt;
        TickTrigger();
        EXPECT_EQ(!Recorded.empty(), Case.bSeen) << Case.Flags << " " << Case.DrawnAt;
        // The time is stored even when the sight test was skipped.
        EXPECT_EQ(Trigger->LastCheckTime, 3.0f);
    }
}

} // namespace
