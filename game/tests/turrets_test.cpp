// The turrets: the yaw arc and pitch band, angle wrapping, the test of one
// pawn (aim point, range, line of fire), the search over the AI groups with
// its facing cone, the gun ticked with the turret, and the reading the AI's
// turret goal makes.
#include "game/player/tests/support/kvt_player_fixture.h"
#include "game/tests/support/korvath_doubles.h"
#include "game/turrets.h"

#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

// Adds no behaviour of its own, so the tests reach the aiming code and Tick of AKVTAbstractTurret
// through it.
class ATestKVTTurret : public TNeutralActorSlots<AKVTAbstractTurret>
{
    DECLARE_CLASS(ATestKVTTurret, AKVTAbstractTurret, 0, Core)
public:
    ATestKVTTurret() {}
};

// The simple group turret derives from another base than the aiming turret and has a Tick of its
// own, so it needs its own double.
class ATestKVTSimpleTurret : public TNeutralActorSlots<AKVTAbstractSimpleGroupTurret>
{
    DECLARE_CLASS(ATestKVTSimpleTurret, AKVTAbstractSimpleGroupTurret, 0, Core)
public:
    ATestKVTSimpleTurret() {}
};

namespace
{

// Each test starts from a turret at the origin that refuses nothing within 1000 units, then
// narrows the one limit it is about.
class Turrets : public KVTPlayerTest
{
protected:
    void SetUp() override
    {
        KVTPlayerTest::SetUp();
        Turret = World->AddActor<ATestKVTTurret>("KTTurret");
        Turret->Location = V(0, 0, 0);
        Turret->Range = 1000;
        // Nothing blocked: an empty arc and a band above every pitch.
        Turret->BlockedYawStart = Turret->BlockedYawEnd = 0;
        // Equal limits still block their one pitch, so 0 and 0 would refuse a level target.
        // Wrapped pitches stay below 360 and cannot reach 400.
        Turret->BlockedPitchLow = Turret->BlockedPitchHigh = 400;
        // A trace that no test has scripted comes back clear, so the line of fire fails just where
        // a test sets up a hit.
        World->Traces.bClearByDefault = true;
    }
    // Location and aim point are set apart because CanTarget takes angles and range from the aim
    // point but traces to the location.
    AAimPointPawn* AddAimPawn(const char* PawnName, const FVector& At, const FVector& Aim)
    {
        auto* Pawn = AddEventActor<AAimPointPawn>(PawnName, {"getAimPoint"});
        Pawn->Location = At;
        Pawn->AimPoint = Aim;
        return Pawn;
    }
    // Puts one of the world's group members at At, alive and throwable.
    ATestEAIPawn* AddTarget(const char* Name, const FVector& At)
    {
        // The group's member is a controller; FindTarget goes from it to its Pawn, which is the
        // object returned here.
        ATestEAIPawn* Pawn =
            static_cast<ATestEAIPawn*>(World->AddMember((std::string(Name) + "AI").c_str(), Name)->Pawn);
        Pawn->Location = At;
        Pawn->KindFlags |= KF_Throwable;
        return Pawn;
    }
    ATestKVTTurret* Turret = nullptr;
};

TEST_F(Turrets, TheYawArcPassesItsEndsAndAnArcThroughZeroLeavesOnlyItsGap)
{
    struct FCase
    {
        float Start, End, Yaw;
        bool bAllowed;
    };
    // With End at or above Start, the yaws strictly between them are blocked: 90..180 refuses 135
    // and passes 90 and 180. With Start above End, just the yaws strictly between End and Start
    // pass: 300..60 lets 61 and 299 through and refuses 60, 300 and 0.
    const FCase Cases[] = {
        {90, 180, 90, true}, {90, 180, 180, true}, {90, 180, 135, false}, {90, 180, 270, true},
        {300, 60, 0, false}, {300, 60, 30, false}, {300, 60, 60, false},  {300, 60, 300, false},
        {300, 60, 61, true}, {300, 60, 299, true},
    };
    for (const FCase& C : Cases)
    {
        Turret->BlockedYawStart = C.Start;
        Turret->BlockedYawEnd = C.End;
        EXPECT_EQ(Turret->IsYawAllowed(C.Yaw), C.bAllowed) << C.Start << ".." << C.End << " at " << C.Yaw;
    }
    // Equal pitch limits block that one pitch; the band's ends are blocked.
    Turret->BlockedPitchLow = Turret->BlockedPitchHigh = 45;
    EXPECT_FALSE(Turret->IsPitchAllowed(45));
    EXPECT_TRUE(Turret->IsPitchAllowed(44.9f));
    Turret->BlockedPitchLow = 300;
    Turret->BlockedPitchHigh = 359;
    EXPECT_FALSE(Turret->IsPitchAllowed(300));
    // The pitch band is a plain low-to-high comparison without wrapping, so 0 lies outside
    // 300..359 although it is one degree past the upper end.
    EXPECT_TRUE(Turret->IsPitchAllowed(0));
}

TEST_F(Turrets, WrappingKeepsTheSignOfTheRemainderThenAddsThePeriod)
{
    // fmod keeps the sign, so -30 stays -30 and gains 360 to become 330, while -720 leaves a zero
    // that needs no period added. Periods of 0 and -10 return before the fmod and leave 45 as it
    // was.
    const struct
    {
        float Angle, Period, Wrapped;
    } Cases[] = {{-30, 360, 330}, {725, 360, 5}, {-720, 360, 0},
                 {45, 0, 45},     {45, -10, 45}, {359.5f, 360, 359.5f}};
    for (const auto& C : Cases)
    {
        float Angle = C.Angle;
        AKVTAbstractTurret::WrapAngle(Angle, C.Period);
        EXPECT_FLOAT_EQ(Angle, C.Wrapped) << C.Angle << " by " << C.Period;
    }
}

TEST_F(Turrets, APawnIsJudgedByItsAimPointAndReachedByItsLocation)
{
    // The pawn stands at yaw 0 and its aim point lies at yaw 90, both 500 units away, so a mix-up
    // of the two shows in the angle tests and in the trace's end.
    AAimPointPawn* Pawn = AddAimPawn("KTAim", V(500, 0, 0), V(0, 500, 0));
    EXPECT_TRUE(Turret->CanTarget(Pawn));
    ASSERT_EQ(World->Traces.Traces.size(), 1u);
    const auto& Trace = World->Traces.Traces[0];
    EXPECT_EQ(Trace.Source, Turret);
    EXPECT_EQ(Trace.TraceFlags, 0x108053u);
    EXPECT_EQ(Trace.Start, V(0, 0, 0));
    EXPECT_EQ(Trace.End, V(500, 0, 0)) << "the line of fire runs to the pawn, not its aim point";

    // The aim point lies at yaw 90: an arc around it refuses the pawn.
    Turret->BlockedYawStart = 80;
    Turret->BlockedYawEnd = 100;
    EXPECT_FALSE(Turret->CanTarget(Pawn));
    // The flag skips both the yaw and the pitch test; range and line of fire still apply.
    Turret->TurretFlags |= TURRET_NoAngleLimits;
    EXPECT_TRUE(Turret->CanTarget(Pawn)) << "no angle limits";
    // Below the turret the pitch lies near 360.
    Turret->TurretFlags = 0;
    Turret->BlockedYawStart = Turret->BlockedYawEnd = 0;
    Pawn->AimPoint = V(0, 0, -500);
    // An aim point straight below has pitch -90, which wraps to 270, the middle of this band.
    Turret->BlockedPitchLow = 269;
    Turret->BlockedPitchHigh = 271;
    EXPECT_FALSE(Turret->CanTarget(Pawn));
    Turret->BlockedPitchLow = Turret->BlockedPitchHigh = 400;

    // Range: the aim point's distance.
    Pawn->AimPoint = V(0, 1001, 0);
    // The pawn itself is still 500 units away, so the refusal comes from the aim point at 1001.
    // The comparison is strict: a distance equal to Range would pass.
    EXPECT_FALSE(Turret->CanTarget(Pawn));
    Pawn->AimPoint = V(0, 999, 0);
    EXPECT_TRUE(Turret->CanTarget(Pawn));

    // The line of fire: blocked by something else fails, by the pawn passes.
    World->Traces.QueueTrace(FScriptedTraces::Blocked(World->AIPawn, V(250, 0, 0), V(-1, 0, 0), 0.5f));
    EXPECT_FALSE(Turret->CanTarget(Pawn));
    // The trace reports a hit here too, but CanTarget accepts a hit whose actor is the pawn
    // itself.
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Pawn, V(480, 0, 0), V(-1, 0, 0), 0.96f));
    EXPECT_TRUE(Turret->CanTarget(Pawn));
    EXPECT_FALSE(Turret->CanTarget(nullptr));
}

TEST_F(Turrets, APawnThatIgnoresTheAimQuestionIsJudgedFromTheOrigin)
{
    Turret->Location = V(100, 0, 0);
    // Both the pawn (50 units away) and its unused aim point (about 93) are within the range of 99
    // set below, so a refusal can come just from the origin, 100 units away. CanTarget zeroes the
    // event's parameter first, and a silent pawn leaves it so.
    AAimPointPawn* Pawn = AddAimPawn("KTSilent", V(100, 50, 0), V(7, 7, 7));
    Pawn->bAnswers = false;
    Turret->Range = 99;
    EXPECT_FALSE(Turret->CanTarget(Pawn)) << "100 units to the origin";
    Turret->Range = 101;
    EXPECT_TRUE(Turret->CanTarget(Pawn));
    EXPECT_EQ(World->Traces.Traces.back().End, V(100, 50, 0));
    // Toward the origin is yaw 180 (just below it, as the rotator truncates).
    Turret->BlockedYawStart = 170;
    Turret->BlockedYawEnd = 190;
    EXPECT_FALSE(Turret->CanTarget(Pawn));
}

TEST_F(Turrets, TheSearchTakesTheFirstEngageableMemberInGroupOrder)
{
    // The world's own member has no bThrowable: never taken.
    World->AIPawn->Location = V(10, 0, 0);
    ATestEAIPawn* Dead = AddTarget("KTDead", V(20, 0, 0));
    Dead->Health = 0;
    ATestEAIPawn* Far = AddTarget("KTFar", V(1001, 0, 0));
    ATestEAIPawn* Hidden = AddTarget("KTHidden", V(30, 0, 0));
    ATestEAIPawn* First = AddTarget("KTFirst", V(40, 0, 0));
    // Nearer than KTFirst, 5 units against 40, yet listed after it: the search stops at the first
    // match and does not compare distances.
    ATestEAIPawn* Second = AddTarget("KTSecond", V(5, 0, 0));
    (void)Far;
    (void)Second;
    // A group without a member list is passed over.
    auto* Empty = World->AddActor<ATestEGroupAI>("KTEmptyGroup");
    // The group goes in at the front, so the search has to get past it before it reaches the real
    // members.
    World->Level->GroupActors.Insert(0, 1);
    World->Level->GroupActors[0] = Empty;
    // Tied to the segment that ends at KTHidden, so the block holds for each of the searches
    // below, whichever traces run before it.
    World->Traces.OnSegment(V(0, 0, 0), V(30, 0, 0),
                            FScriptedTraces::Blocked(World->AIPawn, V(15, 0, 0), V(-1, 0, 0), 0.5f));
    EXPECT_EQ(Turret->FindTarget(), First);
    EXPECT_EQ(RunOn<AActor*>(Turret, &AKVTAbstractTurret::execFindTarget), First);
    First->Health = 0;
    EXPECT_EQ(Turret->FindTarget(), Second);
    // The last candidate drops out through its kind flag while still alive; KTHidden remains
    // blocked, so the search ends with null.
    Second->KindFlags &= ~u32(KF_Throwable);
    EXPECT_EQ(Turret->FindTarget(), nullptr);
    (void)Hidden;
}

TEST_F(Turrets, AZeroConeFacesTheWorldXAxisWhateverTheTurretsRotation)
{
    // Added first, so the search meets it before KTLevel and has to reject it by the cone. Its
    // normalized x is -10 / 100.5, about -0.0995: below a cosine of 0, but just above the -0.1
    // used later.
    ATestEAIPawn* Behind = AddTarget("KTBehind", V(-10, 100, 0));
    ATestEAIPawn* Level = AddTarget("KTLevel", V(0, -50, 0));
    Turret->FacingConeCos = 0.0f;
    // Quarter turns in rotation units, 65536 to the full circle.
    for (s32 Yaw : {0, 16384, 32768, 49152})
    {
        Turret->Rotation = {0, Yaw, 0};
        EXPECT_EQ(Turret->FindTarget(), Level) << Yaw << ": x at least the turret's is accepted";
    }
    Level->Health = 0;
    EXPECT_EQ(Turret->FindTarget(), nullptr) << "a smaller x is skipped";
    // A negative cosine is a real cone about the turret's own facing.
    Turret->FacingConeCos = -0.1f;
    Turret->Rotation = {0, 0, 0};
    EXPECT_EQ(Turret->FindTarget(), Behind) << "about 96 degrees off the x axis, inside the cone";
    Turret->Rotation = {0, 16384, 0};
    EXPECT_EQ(Turret->FindTarget(), Behind);
    // Yaw 270 faces the negative y axis, and the dot product with the pawn's direction is about
    // -0.995, far below -0.1.
    Turret->Rotation = {0, 49152, 0};
    EXPECT_EQ(Turret->FindTarget(), nullptr) << "facing away";
}

TEST_F(Turrets, TheCanTargetNativeAnswersForItsPawn)
{
    AAimPointPawn* Pawn = AddAimPawn("KTNative", V(50, 0, 0), V(50, 0, 0));
    EXPECT_EQ(RunOn<u32>(Turret, &AKVTAbstractTurret::execCanTarget, "ObjectConst KTNative"), 1u);
    Turret->Range = 10;
    EXPECT_EQ(RunOn<u32>(Turret, &AKVTAbstractTurret::execCanTarget, "ObjectConst KTNative"), 0u);
    // A null operand reaches CanTarget as a null pawn, which it refuses before raising the event
    // or tracing.
    EXPECT_EQ(RunOn<u32>(Turret, &AKVTAbstractTurret::execCanTarget, "NoObject"), 0u);
    (void)Pawn;
}

TEST_F(Turrets, BothTurretsTickTheirGunOnceAndStampIt)
{
    const FFrameStampScope Stamp(9u << 16);
    auto* Gun = World->AddActor<AMountedTickActor>("KTGun");
    // The upper 16 bits hold an older frame's stamp, 3, and the lower 16 the row, 7; ticking the
    // gun must replace the first and keep the second.
    Gun->TickSlot = (3u << 16) | 7;
    // Without a gun the turret still ticks and returns 1. The single delta found in the gun's list
    // below belongs to the second call.
    EXPECT_EQ(Turret->Tick(0.04f, 0), 1);
    Turret->GunActor = Gun;
    EXPECT_EQ(Turret->Tick(0.04f, 0), 1);
    EXPECT_EQ(Gun->Ticks, (std::vector<float>{0.04f}));
    EXPECT_EQ(Gun->TickSlot, (9u << 16) | 7) << "stamped with this frame, the row kept";

    auto* Simple = World->AddActor<ATestKVTSimpleTurret>("KTSimple");
    auto* SimpleGun = World->AddActor<AMountedTickActor>("KTSimpleGun");
    EXPECT_EQ(Simple->Tick(0.02f, 0), 1);
    Simple->GunActor = SimpleGun;
    EXPECT_EQ(Simple->Tick(0.02f, 0), 1);
    EXPECT_EQ(SimpleGun->Ticks, (std::vector<float>{0.02f}));
    EXPECT_EQ(SimpleGun->TickSlot & 0xFFFF0000u, 9u << 16);
}

TEST_F(Turrets, TheTurretGoalReadsTheFlagWordAndTheUsingController)
{
    Turret->TurretFlags = 0x2;
    Turret->TurretController = World->AI;
    // Starts with a value that none of the reads should give, so a read that wrote nothing would
    // be noticed.
    FTurretState State{0xFF, nullptr};
    GReadTurretState(Turret, State);
    EXPECT_EQ(State.Flags, 0x2u);
    EXPECT_EQ(State.Controller, World->AI);
    // State still holds the turret's flags and controller from the read above, so this also shows
    // that both fields are overwritten for an actor that is no turret.
    GReadTurretState(World->AIPawn, State);
    EXPECT_EQ(State.Flags, 0u) << "another actor: usable";
    EXPECT_EQ(State.Controller, nullptr);
    GReadTurretState(nullptr, State);
    EXPECT_EQ(State.Flags, 0u);
}

} // namespace
