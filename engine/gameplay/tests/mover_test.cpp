// Movers: the interpolation toward a key (smoothing and its linear halves,
// the key reached once with the rest of the tick spent on the next move,
// rotation truncation, clamped keys, blocked moves, the script's base
// position, a tick of no time), the physics modes, snapping to keys, the
// enable switch and the load, spawn and base bookkeeping.
#include "engine/gameplay/mover.h"

#include "engine/render/polys.h"
#include "engine/world/tests/support/move_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

// A mover whose native 4024 Restart starts the next move from RestartFrom:
// what a KeyFrameReached handler of a door that goes on does.
class AMoverUnderTest : public AMover
{
    DECLARE_CLASS(AMoverUnderTest, AMover, 0, Core)
public:
    AMoverUnderTest() {}
    DECLARE_NATIVE(Restart)
    FVector RestartFrom{0, 0, 0, 0};
};

// The script calls this native from inside KeyFrameReached, so it runs while UpdateInterpolation
// still has part of its tick to spend. It takes no arguments; FinishParms steps over the
// EndFunctionParms that MoverClass writes after Native 4024.
u32 AMoverUnderTest::execRestart(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    MoveStartLocation = RestartFrom;
    MoveAlpha = 0.0f;
    // Reaching a key clears this mark, so a handler that wants to go on has to set it again. The
    // alpha goes back to 0 so that the rest of the tick counts from the new start.
    MotionFlags |= MF_Interpolating;
    return NR_NoValue;
}
// The number has to match the Native 4024 in the script text of MoverClass, which is how the
// handler finds this function.
IMPLEMENT_NATIVE(AMoverUnderTest, Restart, 4024)

class Movers : public MoveFixture
{
protected:
    const char* Prefix() const override { return "Mov"; }

    // A script mover class: KeyFrameReached recorded (and, with bRestart,
    // the next move started), GetBasePos answering BaseZ up when given, and
    // the two enable states.
    UClass* MoverClass(const char* Name, bool bRestart = false, const float* BaseZ = nullptr)
    {
        // Functions and states are added before FinishClass closes the class, and the native
        // class's defaults are handed over after that.
        UClass* Class = MakeClass(Name, AMoverUnderTest::StaticClass());
        UFunction* Reached = AddFunction(Class, "KeyFrameReached");
        FinishFunction(Reached, bRestart ? "Native 4010 NameConst KeyFrameReached EndFunctionParms "
                                           "Native 4024 EndFunctionParms Return ReturnNothing"
                                         : "Native 4010 NameConst KeyFrameReached EndFunctionParms "
                                           "Return ReturnNothing");
        if (BaseZ)
        {
            // GetBasePos returns a struct, so its return property needs a Vector type whose three
            // floats are already laid out.
            UStruct* Vector = CreateObject<UStruct>(UStruct::StaticClass(), Pkg, N("Vector"), 0);
            for (const char* Axis : {"X", "Y", "Z"})
                AddProperty<UFloatProperty>(Vector, Axis);
            Vector->LayoutProperties(Ar, 1);
            UFunction* Base = AddFunction(Class, "GetBasePos");
            AddProperty<UStructProperty>(Base, "ReturnValue", CPF_Parm | CPF_ReturnParm)->Struct = Vector;
            FinishFunction(Base, ("Return VectorConst 0 0 " + std::to_string(*BaseZ)).c_str());
        }
        AddState(Class, "s_Enabled");
        AddState(Class, "s_Disabled");
        FinishClass(Class);
        Class->Defaults = AMoverUnderTest::StaticClass()->Defaults;
        return Class;
    }
    // A movable mover of Class at the origin, interpolating in mode 7 at
    // rate 1 toward key 1 at (100, 0, 0).
    AMoverUnderTest* Mover(UClass* Class = nullptr)
    {
        // The plain class is made on first use and kept for the rest of the test; gtest builds a
        // fresh fixture for each test, so it is not shared further. Count keeps the object names
        // apart when one test makes several movers.
        if (!Class) Class = Plain ? Plain : (Plain = MoverClass("MovPlain"));
        const std::string Name = "M" + std::to_string(Count++);
        auto* M = static_cast<AMoverUnderTest*>(
            UObject::CreateObject(Class, Package(), Named(Name), 0, nullptr, GErrorDevice, 0));
        M->Level = Level;
        M->LevelInfo = Info;
        M->LevelIndex = Level->Actors.AddItem(M);
        M->TickSlot = 3;
        M->DrawScale = 1.0f;
        M->DrawScale3D = V(1, 1, 1);
        // Without this flag the level refuses the move, which is what the blocked-move test relies
        // on when it takes the flag away.
        M->AttachFlags |= AF_Movable;
        M->PhysicsMode = PHYS_Interpolating;
        M->MotionFlags |= MF_Interpolating;
        // At rate 1 the alpha grows by the seconds of the tick: a tick of 0.25 from the start ends
        // at alpha 0.25, which on a linear move to key 1 is X = 25.
        M->MoveRate = 1.0f;
        M->TargetKey = 1;
        M->KeyOffsets[1] = V(100, 0, 0);
        return M;
    }
    UClass* Plain = nullptr;
    s32 Count = 0;
};

TEST_F(Movers, ASmoothedMoveFollowsTheCurveUnlessTheNearerKeyIsLinear)
{
    // The expected X values follow from the curve 3a² - 2a³. At a = 0.25 that is 0.1875 - 0.03125
    // = 0.15625, so 15.625 of the 100 units; at a = 0.75 it is 1.6875 - 0.84375 = 0.84375, so
    // 84.375. A linear move gives 25 and 75 instead. The source key's linear flag counts at a
    // quarter and the target key's at three quarters.
    struct FCase
    {
        const char* What;
        u8 Glide;
        float Alpha;
        s32 LinearKey; // -1: none
        float X;
    };
    // Moving from key 0 to key 1.
    const FCase Cases[] = {
        {"smoothed at a quarter", 1, 0.25f, -1, 15.625f},
        {"source key linear", 1, 0.25f, 0, 25.0f},
        {"the target key's flag waits for the second half", 1, 0.25f, 1, 15.625f},
        {"target key linear at three quarters", 1, 0.75f, 1, 75.0f},
        {"the source key's flag is over at three quarters", 1, 0.75f, 0, 84.375f},
        {"any other glide is linear", 2, 0.25f, -1, 25.0f},
    };
    for (const FCase& C : Cases)
    {
        AMoverUnderTest* M = Mover();
        M->GlideMode = C.Glide;
        M->SourceKey = 0;
        if (C.LinearKey >= 0) M->KeyLinear[C.LinearKey] = 1;
        M->UpdateInterpolation(C.Alpha);
        EXPECT_FLOAT_EQ(M->Location.X, C.X) << C.What;
        EXPECT_FLOAT_EQ(M->MoveAlpha, C.Alpha) << C.What;
        // Velocity is the distance covered divided by the time of the tick. The mover starts at 0
        // and the alpha equals the seconds here, so 15.625 units in 0.25 s give 62.5.
        EXPECT_FLOAT_EQ(M->Velocity.X, C.X / C.Alpha) << C.What;
        EXPECT_TRUE(M->MotionFlags & MF_Interpolating) << C.What;
    }
    EXPECT_TRUE(EventNames().empty());
}

TEST_F(Movers, TheKeyIsReachedOnceAndTheRestOfTheTickGoesToTheNextMove)
{
    // 0.9 + 0.4: the key at exactly 1, the mark cleared, one event.
    AMoverUnderTest* M = Mover();
    M->MoveAlpha = 0.9f;
    // The sum of 1.3 overshoots the key by 0.3. With a handler that only records the event, the
    // overshoot is dropped and the mover stays on the key.
    M->UpdateInterpolation(0.4f);
    EXPECT_EQ(M->Location, V(100, 0, 0));
    EXPECT_EQ(M->MoveAlpha, 1.0f);
    EXPECT_FALSE(M->MotionFlags & MF_Interpolating);
    EXPECT_EQ(EventsOf(M), (std::vector<std::string>{"KeyFrameReached"}));

    // A handler that starts the next move (from -100) gets 0.3 of the 0.4 s,
    // still toward the same key.
    Recorded.clear();
    AMoverUnderTest* Door = Mover(MoverClass("MovRestart", true));
    Door->MoveAlpha = 0.9f;
    Door->RestartFrom = V(-100, 0, 0);
    // The first 0.1 s reaches the key and raises the event, then the handler restarts the move and
    // the remaining 0.3 s is spent on it. That part ends short of the key, so there is no second
    // event.
    Door->UpdateInterpolation(0.4f);
    EXPECT_EQ(EventsOf(Door), (std::vector<std::string>{"KeyFrameReached"}));
    EXPECT_NEAR(Door->MoveAlpha, 0.3f, 1e-5f);
    // The new move spans 200 units, from -100 to 100, so alpha 0.3 lands at -40. The tolerance is
    // there because 0.9 + 0.4 - 1 is not exact in float.
    EXPECT_NEAR(Door->Location.X, -100.0f + 200.0f * 0.3f, 1e-3f);
    EXPECT_TRUE(Door->MotionFlags & MF_Interpolating);
}

TEST_F(Movers, KeyNumbersPastTheTablesActAsKeyFifteen)
{
    AMoverUnderTest* M = Mover();
    // Key 15 lies on the Y axis and key 1 on the X axis, so the halfway point (0, 20, 0) shows
    // which entry was read.
    M->TargetKey = 20;
    M->KeyOffsets[15] = V(0, 40, 0);
    M->UpdateInterpolation(0.5f);
    EXPECT_EQ(M->Location, V(0, 20, 0));

    // A source key past the table reads key 15's linear flag, not past
    // the 16 entries.
    AMoverUnderTest* Smooth = Mover();
    Smooth->GlideMode = 1;
    Smooth->SourceKey = 200;
    Smooth->UpdateInterpolation(0.25f);
    EXPECT_FLOAT_EQ(Smooth->Location.X, 15.625f);
    AMoverUnderTest* Linear = Mover();
    Linear->GlideMode = 1;
    Linear->SourceKey = 200;
    // This differs from the mover before it in the flag of key 15 alone, so the change from 15.625
    // to 25 proves that source key 200 reads that entry.
    Linear->KeyLinear[15] = 1;
    Linear->UpdateInterpolation(0.25f);
    EXPECT_FLOAT_EQ(Linear->Location.X, 25.0f);
}

TEST_F(Movers, RotationsTurnByTruncatedSteps)
{
    AMoverUnderTest* M = Mover();
    M->OriginRotation = {0, 1000, 0};
    M->MoveStartRotation = {10, 1000, 5};
    // The target is the origin rotation plus the key's, {7, 1003, -3}, which gives the differences
    // from the start. Half of -3 is -1.5 and truncates toward zero to -1; rounding down would give
    // -2 and a first component of 8 instead of 9.
    M->KeyRotations[1] = {7, 3, -3};
    M->UpdateInterpolation(0.5f);
    // Differences -3, 3 and -8 at one half: -1, +1, -4.
    EXPECT_EQ(M->Rotation, (FRotator{9, 1001, 1}));
}

TEST_F(Movers, ABlockedMoveStaysAndKeepsItsAlpha)
{
    AMoverUnderTest* M = Mover();
    M->AttachFlags &= ~u32(AF_Movable); // the level refuses the move
    M->MoveAlpha = 0.5f;
    // An accepted move would have ended at alpha 0.75. Keeping 0.5 and the interpolating mark
    // means a later tick tries again from the same point of the move, with no time lost to the
    // refusal.
    M->UpdateInterpolation(0.25f);
    EXPECT_EQ(M->Location, V(0, 0, 0));
    EXPECT_EQ(M->MoveAlpha, 0.5f);
    EXPECT_TRUE(M->MotionFlags & MF_Interpolating);
    EXPECT_EQ(M->Velocity, V(0, 0, 0));
}

TEST_F(Movers, TheKeysAreRelativeToTheScriptsBasePosition)
{
    // The base position lifts key 1 to (100, 0, 50). The move starts at the origin, so halfway is
    // (50, 0, 25).
    const float Up = 50.0f;
    AMoverUnderTest* M = Mover(MoverClass("MovBased", false, &Up));
    M->UpdateInterpolation(0.5f);
    EXPECT_EQ(M->Location, V(50, 0, 25));
}

TEST_F(Movers, ATickOfNoTimeMovesNothingAndHasNoVelocity)
{
    // Without the guard the velocity would be 0 / 0.
    AMoverUnderTest* M = Mover();
    // A stale velocity is planted so that the test can tell a velocity reset to zero from one left
    // untouched.
    M->Velocity = V(7, 7, 7);
    M->UpdateInterpolation(0.0f);
    EXPECT_EQ(M->Location, V(0, 0, 0));
    EXPECT_EQ(M->Velocity, V(0, 0, 0));
    EXPECT_FALSE(std::isnan(M->Velocity.X));
}

TEST_F(Movers, OnlyModeSevenInterpolatesAndThePendingTouchIsServed)
{
    for (const u8 Mode : {u8(0), u8(PHYS_RootMotion), u8(PHYS_Nothing)})
    {
        AMoverUnderTest* M = Mover();
        M->PhysicsMode = Mode;
        // The velocity would carry the mover 5 units in this half second if one of these modes
        // applied it.
        M->Velocity = V(10, 0, 0);
        M->PerformPhysics(0.5f);
        EXPECT_EQ(M->Location, V(0, 0, 0)) << int(Mode);
        EXPECT_EQ(M->MoveAlpha, 0.0f) << int(Mode);
    }
    AMoverUnderTest* M = Mover();
    ACollisionActor* Rider = Cyl(V(0, 0, 300), 10, 10, RecordingClass({"PostTouch"}));
    // The pending touch is served in the same PerformPhysics call that moves the mover: the event
    // goes to the other actor and the pointer is cleared, so it is not raised again.
    M->PendingTouch = Rider;
    M->PerformPhysics(0.5f);
    EXPECT_EQ(M->Location, V(50, 0, 0));
    EXPECT_EQ(EventsOf(Rider), (std::vector<std::string>{"PostTouch"}));
    EXPECT_EQ(M->PendingTouch, nullptr);
}

TEST_F(Movers, SnappingPlacesTheMoverAtAClampedKeyRefiledInTheCollisionStructure)
{
    // The level's own structure is deleted first because its pointer is overwritten below. The
    // replacement counts removals and additions, which is how the test sees refiling.
    delete Level->CollisionStructure;
    FScriptedCollision* Collision = FScriptedCollision::Place();
    Level->CollisionStructure = Collision;

    AMoverUnderTest* M = Mover();
    M->OriginLocation = V(10, 20, 30);
    M->OriginRotation = {0, 100, 0};
    M->KeyOffsets[15] = V(1, 2, 3);
    M->KeyRotations[15] = {0, 5, 0};
    M->KeyOffsets[4] = V(0, 0, 9);
    // This place matches none of the keys used below, so a mover that was not placed stands out.
    M->Location = V(-1, -1, -1);

    M->InitialKey = 255;
    M->SnapToInitialKey();
    EXPECT_EQ(M->Location, V(-1, -1, -1)) << "255 is no key";
    EXPECT_EQ(Collision->Removes + Collision->Adds, 0);

    // The clamped number is written back to InitialKey as well as used. Key 15 is added to the
    // origin: (10, 20, 30) + (1, 2, 3), and yaw 100 + 5.
    M->InitialKey = 20;
    M->SnapToInitialKey();
    EXPECT_EQ(M->InitialKey, 15);
    EXPECT_EQ(M->Location, V(11, 22, 33));
    EXPECT_EQ(M->Rotation, (FRotator{0, 105, 0}));
    EXPECT_EQ(Collision->Removes + Collision->Adds, 0) << "not colliding: not filed";

    M->CollisionFlags |= CF_CollideActors;
    // Key 4 has no rotation, so yaw returns to 100 rather than staying at 105: a snap counts from
    // the origin, not from where the mover stands. Now that it collides, it is taken out once and
    // put back once.
    M->RestoreKey = 4;
    M->SnapToRestoreKey();
    EXPECT_EQ(M->Location, V(10, 20, 39));
    EXPECT_EQ(M->Rotation, (FRotator{0, 100, 0}));
    EXPECT_EQ(Collision->Removes, 1);
    EXPECT_EQ(Collision->Adds, 1);
}

TEST_F(Movers, TheEnableSwitchChangesStateOnlyWhenTheEnabledBitDiffers)
{
    AMoverUnderTest* M = Mover();
    // The state frame has to exist before State reads its node, and the states that SetEnabled
    // enters are the two that MoverClass added.
    M->CreateStateFrame();
    auto State = [&]() { return std::string(*M->StateFrame->StateNode->GetFName()); };
    const std::string Start = State();

    M->MoverFlags = 0x1;
    M->SetEnabled(1);
    EXPECT_EQ(State(), Start) << "already enabled";
    M->SetEnabled(0);
    EXPECT_EQ(State(), "s_Disabled");
    // The bit is set by hand so that the next call asks for what it already says; the call after
    // that differs and changes the state.
    M->MoverFlags = 0;
    M->SetEnabled(0);
    EXPECT_EQ(State(), "s_Disabled");
    M->SetEnabled(1);
    EXPECT_EQ(State(), "s_Enabled");
}

TEST_F(Movers, LoadSpawnAndBaseBookkeeping)
{
    AMoverUnderTest* M = Mover();
    M->Brush = new (Package(), Named("Brush")) UModel;
    M->Brush->Polys = new (Package(), Named("Polys")) UPolys;
    M->Brush->Polys->Polygons.AddZeroed(3);
    // The wrong link shows that FinishLoad numbers each polygon by its own index: 0, 0, 77 become
    // 0, 1, 2.
    M->Brush->Polys->Polygons[2].Link = 77;
    M->FinishLoad();
    EXPECT_EQ(M->AttachOffset, V(-12345, -12345, -12345));
    EXPECT_EQ(M->AttachOffset.W, 0.0f);
    EXPECT_EQ(M->AttachRotation, (FRotator{123, 456, 789}));
    for (s32 i = 0; i < 3; i++)
        EXPECT_EQ(M->Brush->Polys->Polygons[i].Link, i);

    M->Location = V(5, 6, 7);
    M->Rotation = {1, 2, 3};
    // Spawning takes the current place as the origin that the key offsets are added to.
    M->OnSpawned();
    EXPECT_EQ(M->OriginLocation, V(5, 6, 7));
    EXPECT_EQ(M->OriginRotation, (FRotator{1, 2, 3}));

    ACollisionActor* Lift = Cyl(V(5, 6, 0));
    // The offset is the mover's place less the base's, (5, 6, 7) - (5, 6, 0) = (0, 0, 7), and
    // replaces the values FinishLoad wrote.
    M->SetBase(Lift, V(0, 0, 1), 0, 0);
    EXPECT_EQ(M->Base, Lift);
    EXPECT_EQ(M->AttachOffset, V(0, 0, 7));
    EXPECT_EQ(M->AttachOffset, M->RelativeLocation);

    // Brush-touching actors never block a mover; others get the actor's answer.
    ACollisionActor* Other = Wall(V(0, 0, 0), V(1, 1, 1));
    M->CollisionFlags |= CF_CollideWorld;
    // The qualified name bypasses the mover's override and gives the plain actor's answer. It has
    // to be nonzero, as checked at the end, or the 0 for a brush-touching actor would prove
    // nothing.
    const s32 ActorAnswer = M->AActor::GetCollisionResponseTo(Other);
    EXPECT_EQ(M->GetCollisionResponseTo(Other), ActorAnswer);
    Other->KindFlags |= KF_BrushTouching;
    EXPECT_EQ(M->GetCollisionResponseTo(Other), 0);
    EXPECT_NE(ActorAnswer, 0) << "the actor's own answer would block";
}

} // namespace
