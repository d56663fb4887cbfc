// The AI controller's fire control and combat roll: a dual wielder's pace,
// one weapon's burst windows, the group's one shooter (and a controller
// without a group), the refusals, the line of fire with the cover points it
// blocks, the five-entry ring, a player's turret looked through; the roll's
// random test, its dodge, the dive while moving to a point and the roll away
// from the aiming player.
#include "framework/ai/goals.h"
#include "framework/ai/tests/support/answering_actor.h"

#include "framework/game_info.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace
{

// A pawn whose readiness to fire a test sets, and which notes the states and
// labels it is sent to.
class AFireReadyPawn : public AEventEPawn
{
    DECLARE_CLASS(AFireReadyPawn, AEventEPawn, 0, Core)
public:
    AFireReadyPawn() {}
    s32 CanUseWeaponNow() override { return bReady; }
    s32 GotoStateAndLabel(FName State, FName Label) override
    {
        StateCalls.push_back({State, Label});
        return 1;
    }
    s32 bReady = 1;
    std::vector<std::pair<FName, FName>> StateCalls;
};

class AFireTestWeapon : public TAnsweringActor<ATestEWeapon>
{
    DECLARE_CLASS(AFireTestWeapon, ATestEWeapon, 0, Core)
public:
    AFireTestWeapon() {}
};

class AFireTestPlayer : public TAnsweringActor<ATestEPlayerController>
{
    DECLARE_CLASS(AFireTestPlayer, ATestEPlayerController, 0, Core)
public:
    AFireTestPlayer() {}
};

class AFireTestTurret : public TAnsweringActor<ATestActor>
{
    DECLARE_CLASS(AFireTestTurret, ATestActor, 0, Core)
public:
    AFireTestTurret() {}
};

class FireControlTest : public AnsweringAITest
{
protected:
    UClass* PawnClass() const override { return AFireReadyPawn::StaticClass(); }
    void SetUp() override
    {
        AnsweringAITest::SetUp();
        Shooter = static_cast<AFireReadyPawn*>(Pawn);
        AI->GroupAI = World->Group;
        AI->AIFlags = AIF_FrameAction;
        Target = World->PlayerPawn;
        Target->KindFlags |= KF_Pawn;
        Target->Location = {500, 0, 0, 0};
        Shooter->Location = {0, 0, 0, 0};
        First = Arm(Shooter, "FirstHand", false);
    }
    AFireTestWeapon* Arm(AEPawn* Holder, const char* Name, bool bSecond)
    {
        AFireTestWeapon* Weapon = MakeAnswering<AFireTestWeapon>(
            (std::string(Name) + "Class").c_str(), {"GetFireStart", "GetFireEnd", "Fire"}, Name);
        Weapon->Answer("GetFireStart", 0, FVector{0, 0, 40, 0});
        Weapon->Owner = Holder;
        (bSecond ? Holder->SecondWeapon : Holder->Weapon) = Weapon;
        return Weapon;
    }
    // One forced fire decision at Target at level time Time; whether the
    // weapon was told to fire.
    bool FireAt(float Time, AFireTestWeapon* Weapon = nullptr)
    {
        AFireTestWeapon* Watched = Weapon ? Weapon : First;
        const s32 Before = Watched->Count("Fire");
        World->Level->LevelTime = Time;
        AI->AIFlags |= AIF_FrameAction;
        AI->FireAtTarget(Target, 1, 0, kZeroVector);
        return Watched->Count("Fire") > Before;
    }
    UEGoalMain* RollGoal(u8 Type, const FVector& Location)
    {
        UEGoalMain* Goal = new (Pkg, N(("RollGoal" + std::to_string(GoalCount++)).c_str())) UEGoalMain;
        Goal->GoalType = Type;
        Goal->GoalMoveFlags = 3;
        Goal->GoalLocation = Location;
        return Goal;
    }

    AFireReadyPawn* Shooter = nullptr;
    AFireTestWeapon* First = nullptr;
    APawn* Target = nullptr;
    s32 GoalCount = 0;
};

TEST_F(FireControlTest, ADualWielderWaitsAtLeast008SecondsBetweenShotsWhateverItsInterval)
{
    AFireTestWeapon* Second = Arm(Shooter, "SecondHand", true);
    Second->FireInterval = 0.05f;
    Shooter->PawnFlags |= PAWN_DualFireToggle; // the second hand fires next
    EXPECT_TRUE(FireAt(10.0f, Second));
    EXPECT_EQ(AI->NextShotTime, 10.0f + 0.08f);
    EXPECT_FALSE(FireAt(10.05f, Second));
    EXPECT_FALSE(FireAt(AI->NextShotTime, Second)); // not yet past it
    EXPECT_TRUE(FireAt(AI->NextShotTime + 0.001f, Second));
    EXPECT_EQ(First->Count("Fire"), 0);
    // A longer interval of the second hand paces it; the first hand always
    // waits the 0.08 s.
    Second->FireInterval = 0.5f;
    const float Now = AI->NextShotTime + 0.001f;
    EXPECT_TRUE(FireAt(Now, Second));
    EXPECT_EQ(AI->NextShotTime, Now + 0.5f);
    Shooter->PawnFlags &= ~PAWN_DualFireToggle;
    EXPECT_TRUE(FireAt(AI->NextShotTime + 0.001f, First));
    EXPECT_EQ(AI->NextShotTime, World->Level->LevelTime + 0.08f);
}

TEST_F(FireControlTest, OneWeaponFiresInAlternating03SecondWindows)
{
    // No window yet: this decision opens one and does not fire.
    EXPECT_FALSE(FireAt(10.0f));
    EXPECT_EQ(AI->BurstTime, 10.0f + 0.3f);
    EXPECT_TRUE(FireAt(10.0f));
    EXPECT_TRUE(FireAt(10.2f));
    // Past the window: this shot still goes and closes it for 0.3 s.
    const float Past = AI->BurstTime + 0.01f;
    EXPECT_TRUE(FireAt(Past));
    EXPECT_EQ(AI->BurstTime, Past + 0.3f);
    EXPECT_FALSE(FireAt(Past + 0.1f));
    EXPECT_FALSE(FireAt(Past + 0.29f));
    // Then the next window opens (without a shot) and fires again.
    EXPECT_FALSE(FireAt(AI->BurstTime));
    EXPECT_TRUE(FireAt(World->Level->LevelTime));
}

TEST_F(FireControlTest, OnlyOneMemberOfAGroupShootsAndAControllerWithoutAGroupShoots)
{
    AI->BurstTime = 100.0f; // an open window
    AI->AIFlags |= AIF_MayFire;
    // A second armed member of the same group.
    AFireReadyPawn* OtherPawn =
        static_cast<AFireReadyPawn*>(MakeEventPawn(Shooter->GetClass(), "OtherShooterPawn"));
    ATestEAIController* Other = World->AddMember("OtherShooter", "OtherUnusedPawn");
    Other->AIPawn = OtherPawn;
    Other->Pawn = OtherPawn;
    OtherPawn->Controller = Other;
    Other->GroupAI = World->Group;
    Other->BurstTime = 100.0f;
    AFireTestWeapon* OtherWeapon = Arm(OtherPawn, "OtherHand", false);

    // Both asked in one frame: the first fires and takes the turn.
    EXPECT_TRUE(FireAt(10.0f));
    EXPECT_EQ(AI->AIFlags & AIF_FiringTurn, u32(AIF_FiringTurn));
    Other->AIFlags = AIF_FrameAction | AIF_MayFire;
    Other->FireAtTarget(Target, 1, 0, kZeroVector);
    EXPECT_EQ(OtherWeapon->Count("Fire"), 0);
    EXPECT_EQ(Other->ShotIndex, 0); // no decision recorded
    // Once the turn is free the other one fires.
    AI->AIFlags &= ~u32(AIF_FiringTurn);
    Other->FireAtTarget(Target, 1, 0, kZeroVector);
    EXPECT_EQ(OtherWeapon->Count("Fire"), 1);

    // Mended: without a group (or a member list) the controller is its own
    // only shooter.
    AI->GroupAI = nullptr;
    EXPECT_TRUE(FireAt(10.0f));
    AI->GroupAI = World->AddActor<ATestEGroupAI>("ListlessGroup");
    AI->GroupAI->MemberList = nullptr;
    EXPECT_TRUE(FireAt(10.0f));
}

TEST_F(FireControlTest, EachRefusalClearsTheSuppressionAndFiresNothing)
{
    AI->BurstTime = 100.0f;
    struct FCase
    {
        const char* What;
        std::function<void()> Arrange;
    };
    const FCase Cases[] = {
        {"suppressed", [&] { AI->AIFlags |= AIF_FireSuppressed; }},
        {"target not shot at", [&] { Target->PawnFlags |= PAWN_NotShotAt; }},
        {"no movement animations", [&] { Shooter->AnimFlags |= EPAWNANIM_NoMoveAnims; }},
        {"level forbids", [&] { World->Info->TarsisLevelFlags |= TARSISLEVEL_NoAIFire; }},
        {"fire disabled", [&] { AI->AIFlags |= AIF_FireDisabled; }},
        {"not ready", [&] { Shooter->bReady = 0; }},
    };
    for (const FCase& Case : Cases)
    {
        AI->AIFlags = AIF_FrameAction | AIF_MayFire;
        Case.Arrange();
        AI->FireAtTarget(Target, 1, 0, kZeroVector);
        EXPECT_EQ(First->Count("Fire"), 0) << Case.What;
        EXPECT_EQ(AI->AIFlags & AIF_FireSuppressed, 0u) << Case.What;
        EXPECT_EQ(AI->ShotIndex, 0) << Case.What;
        Target->PawnFlags = 0;
        Shooter->AnimFlags = 0;
        World->Info->TarsisLevelFlags = 0;
        Shooter->bReady = 1;
    }
    // No target, no perception this frame, neither forced nor aimed at the
    // fire end.
    AI->AIFlags = AIF_FrameAction | AIF_MayFire | AIF_FireSuppressed;
    AI->FireAtTarget(nullptr, 1, 0, kZeroVector);
    AI->AIFlags = AIF_MayFire;
    AI->FireAtTarget(Target, 1, 0, kZeroVector);
    AI->AIFlags = AIF_FrameAction | AIF_MayFire;
    AI->FireAtTarget(Target, 0, 0, kZeroVector);
    EXPECT_EQ(First->Count("Fire"), 0);
    EXPECT_EQ(AI->ShotHistory[1], 0);
    // All clear: it fires, and the shot goes at the target.
    AI->FireAtTarget(Target, 1, 0, kZeroVector);
    EXPECT_EQ(First->Count("Fire"), 1);
    EXPECT_EQ(AI->ShootTarget, Target);
    EXPECT_EQ(AI->AimPoint, Target->Location);
    EXPECT_EQ(AI->AimTargetActor, nullptr); // without KF_AimTarget
}

TEST_F(FireControlTest, TheFireEndAndAnOverrideAreWhereTheShotGoes)
{
    AI->BurstTime = 100.0f;
    First->Answer("GetFireEnd", 16, FVector{7, 8, 9, 0});
    First->ParmSizes["GetFireEnd"] = 4;
    AI->AIFlags = AIF_FrameAction | AIF_MayFire | AIF_EnemyVisible;
    AI->AimDirection = {1, 0, 0, 0};
    AI->FireAtTarget(Target, 0, 1, kZeroVector); // not forced: the fire end suffices
    EXPECT_EQ(First->Count("Fire"), 1);
    EXPECT_EQ(AI->AimPoint, (FVector{7, 8, 9, 0}));
    EXPECT_EQ(First->Events[1].Parms[0], 1);            // GetFireEnd(true)
    EXPECT_EQ(AI->AimDirection, (FVector{1, 0, 0, 0})); // kept when aiming at the fire end
    // The line runs from the aim point back to the fire start.
    ASSERT_FALSE(World->Traces.Traces.empty());
    EXPECT_EQ(World->Traces.Traces.back().Start, (FVector{7, 8, 9, 0}));
    EXPECT_EQ(World->Traces.Traces.back().End, (FVector{0, 0, 40, 0}));
    EXPECT_EQ(World->Traces.Traces.back().TraceFlags, 0x40857u);
    EXPECT_EQ(World->Traces.Traces.back().Source, Shooter);

    AI->AIFlags = AIF_FrameAction | AIF_MayFire | AIF_EnemyVisible;
    Target->KindFlags |= KF_AimTarget;
    AI->FireAtTarget(Target, 1, 0, FVector{1, 2, 3, 0});
    EXPECT_EQ(AI->AimPoint, (FVector{1, 2, 3, 0}));
    EXPECT_EQ(AI->AimTargetActor, nullptr); // only a target's own location keeps it
    EXPECT_TRUE(IsZero(AI->AimDirection));
    AI->FireAtTarget(Target, 1, 0, kZeroVector);
    EXPECT_EQ(AI->AimTargetActor, Target);
}

TEST_F(FireControlTest, ABlockedLineFromACoverPointBlocksItFor5SecondsWithoutFiring)
{
    AI->BurstTime = 100.0f;
    World->Info->TimerWaitList = World->MakeList("BlockedCover");
    ATestActor* Wall = World->AddActor<ATestActor>("FireWall");
    struct FCase
    {
        u32 PointFlags;
        u32 PawnFlags;
        bool bMarked;
    };
    const FCase Cases[] = {
        {COVER_ShootingPosition, EPAWN_AlertLevelLocked, true}, // attacking from a shooting position
        {COVER_ShootingPosition, 0, false},                     // not attacking from cover there
        {0, 0, true},                                           // not a shooting position
        {COVER_Blocked, 0, false},                              // already blocked
    };
    s32 Index = 0;
    for (const FCase& Case : Cases)
    {
        ATestPatrolPoint* Cover =
            World->AddPatrolPoint(("CoverPoint" + std::to_string(Index++)).c_str(), {0, 0, 0, 0});
        Cover->RuntimeFlags = Case.PointFlags;
        AI->CurrentNavPoint = Cover;
        Shooter->EPawnFlags = Case.PawnFlags;
        AI->AIFlags = AIF_FrameAction | AIF_MayFire;
        World->Traces.QueueTrace(FScriptedTraces::Blocked(Wall, {250, 0, 0, 0}, {-1, 0, 0, 0}, 0.5f));
        const s32 Listed = World->Info->TimerWaitList->Count();
        AI->FireAtTarget(Target, 1, 0, kZeroVector);
        EXPECT_EQ(First->Count("Fire"), 0);
        EXPECT_EQ(AI->ShotIndex, 0); // a blocked line records no decision
        EXPECT_EQ((Cover->RuntimeFlags & COVER_Blocked) != 0,
                  Case.bMarked || Case.PointFlags == COVER_Blocked);
        EXPECT_EQ(Cover->TimerInterval, Case.bMarked ? 5.0f : 0.0f);
        EXPECT_EQ(World->Info->TimerWaitList->Count(), Listed + (Case.bMarked ? 1 : 0));
    }
    // What does not block: a player pawn not held, an actor fire passes.
    AI->CurrentNavPoint = nullptr;
    ATestActor* Glass = World->AddActor<ATestActor>("FireGlass");
    Glass->KindFlags |= KF_FireTransparent;
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Glass, {250, 0, 0, 0}, {-1, 0, 0, 0}, 0.5f));
    AI->FireAtTarget(Target, 1, 0, kZeroVector);
    Target->KindFlags |= KF_PlayerKind;
    AI->AIFlags |= AIF_MayFire;
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Target, {450, 0, 0, 0}, {-1, 0, 0, 0}, 0.1f));
    AI->FireAtTarget(Target, 1, 0, kZeroVector);
    EXPECT_EQ(First->Count("Fire"), 2);
    // A held player pawn and any other pawn do block.
    World->PlayerPawn->HoldFlags |= EPAWNHOLD_Held;
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Target, {450, 0, 0, 0}, {-1, 0, 0, 0}, 0.1f));
    AI->FireAtTarget(Target, 1, 0, kZeroVector);
    World->Traces.QueueTrace(FScriptedTraces::Blocked(World->AIPawn, {450, 0, 0, 0}, {-1, 0, 0, 0}, 0.1f));
    AI->FireAtTarget(Target, 1, 0, kZeroVector);
    EXPECT_EQ(First->Count("Fire"), 2);
}

TEST_F(FireControlTest, TheRingOfFiveDecisionsComesBackToWhereItStarted)
{
    AI->BurstTime = 100.0f;
    AI->ShotIndex = 2;
    Shooter->LastDrawnTime = World->Level->LevelTime; // on screen: the cone is tested
    for (s32 i = 0; i < 5; i++)
    {
        // Every other decision is aimed outside the weapon's cone: a miss.
        First->Rotation = i % 2 ? FRotator{0, 32768, 0} : FRotator{0, 0, 0};
        AI->AIFlags |= AIF_FrameAction | AIF_MayFire;
        AI->FireAtTarget(Target, 1, 0, kZeroVector);
    }
    EXPECT_EQ(AI->ShotIndex, 2);
    EXPECT_EQ(First->Count("Fire"), 3);
    const s32 Expected[5] = {1, 0, 1, 1, 0}; // entries 3, 4, 0, 1, 2 got 1, 0, 1, 0, 1
    for (s32 i = 0; i < 5; i++)
        EXPECT_EQ(AI->ShotHistory[i], Expected[i]) << i;
    // Mended: an index outside the ring starts it again.
    AI->ShotIndex = 9;
    AI->AIFlags |= AIF_FrameAction | AIF_MayFire;
    First->Rotation = {0, 0, 0};
    AI->FireAtTarget(Target, 1, 0, kZeroVector);
    EXPECT_EQ(AI->ShotIndex, 0);
}

TEST_F(FireControlTest, APlayerOnATurretIsLookedThroughToTheTurretsTarget)
{
    AI->BurstTime = 100.0f;
    AFireTestPlayer* Player =
        MakeAnswering<AFireTestPlayer>("TurretPlayerClass", {}, "TurretPlayer", {"s_PlayerUseTurret"});
    AFireTestTurret* Turret = MakeAnswering<AFireTestTurret>("FireTurretClass", {"GetTarget"}, "FireTurret");
    ATestActor* Aimed = World->AddActor<ATestActor>("TurretAimed");
    Aimed->Location = {0, 900, 0, 0};
    Turret->Answer("GetTarget", 0, static_cast<AActor*>(Aimed));
    Player->UsedTurret = Turret;
    Target->Controller = Player;
    AI->AIFlags = AIF_FrameAction | AIF_MayFire;
    AI->FireAtTarget(Target, 1, 0, kZeroVector); // not in the turret state
    EXPECT_EQ(AI->ShootTarget, Target);
    EXPECT_EQ(Turret->Count("GetTarget"), 0);

    ASSERT_EQ(Player->GotoState(N("s_PlayerUseTurret")), 1);
    Target->KindFlags |= KF_PlayerKind;
    AI->ControllerFlags |= CTRL_PlayerSeen;
    Player->ControllerFlags |= 0x80000000u; // crouching: aimed half its height lower
    Target->CollisionHeight = 60.0f;
    Target->Location = {500, 0, 100, 0};
    AI->AIFlags = AIF_FrameAction | AIF_MayFire;
    AI->FireAtTarget(Target, 1, 0, kZeroVector);
    EXPECT_EQ(AI->ShootTarget, Aimed);
    EXPECT_EQ(AI->AimPoint, (FVector{500, 0, 70, 0})); // on the seen pawn, not the turret's target
    EXPECT_EQ(AI->AimTargetActor, Target);
    EXPECT_EQ(First->Count("Fire"), 2);
    // Through a turret any non-pawn hit blocks the line, even one fire passes.
    Aimed->KindFlags |= KF_FireTransparent;
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Aimed, {0, 900, 0, 0}, {0, -1, 0, 0}, 0.9f));
    AI->AIFlags = AIF_FrameAction | AIF_MayFire;
    AI->FireAtTarget(Target, 1, 0, kZeroVector);
    EXPECT_EQ(First->Count("Fire"), 2);
    // An unforced request is refused before the turret is asked.
    AI->AIFlags = AIF_FrameAction | AIF_MayFire;
    const s32 Asked = Turret->Count("GetTarget");
    AI->FireAtTarget(Target, 0, 0, kZeroVector);
    EXPECT_EQ(Turret->Count("GetTarget"), Asked);
}

// --- The roll.

TEST_F(FireControlTest, TheRandomTestNeverPassesAtChance0AndAlwaysAt100)
{
    Shooter->Rotation = {0, 0, 0}; // facing +X; its right-hand side is -Y
    AI->DodgeFromLocation = {0, 500, 0, 0};
    UEGoalMain* Goal = RollGoal(7, {1000, 0, 0, 0});
    for (u32 Seed = 1; Seed <= 40; Seed++)
    {
        appRandInit(Seed);
        Shooter->RollChance = 0;
        Shooter->EPawnFlags = 0;
        AI->AIFlags = AIF_OrderB;
        EXPECT_FALSE(AI->TryRoll(Goal)) << Seed;
        EXPECT_EQ(AI->AIFlags & AIF_OrderB, 0u); // the request is dropped
        Shooter->RollChance = 100;
        AI->AIFlags = AIF_OrderB;
        Shooter->EPawnFlags = 0;
        EXPECT_TRUE(AI->TryRoll(Goal)) << Seed;
    }
    // Danger on the right (+Y): the roll goes left, 220 units along -Y.
    EXPECT_NEAR(Shooter->RollOffset.Y, -220.0f, 0.01f);
    EXPECT_EQ(Shooter->EPawnFlags & EPAWN_ScriptedMove, u32(EPAWN_ScriptedMove));
    EXPECT_EQ(AI->AIFlags & AIF_OrderB, 0u);
    EXPECT_EQ(AI->MoveKind, 3);
    ASSERT_FALSE(Shooter->StateCalls.empty());
    EXPECT_EQ(Shooter->StateCalls.back(), std::make_pair(N("s_Roll"), N("RollLeft")));
    EXPECT_EQ(World->Traces.Traces.back().TraceFlags, 0xC5u);
    EXPECT_EQ(World->Traces.Traces.back().End, (FVector{0, -220, 0, 0}));
}

TEST_F(FireControlTest, ARunningRollOnlyStepsAndABlockedDodgeIsDropped)
{
    Shooter->RollChance = 100;
    UEGoalMain* Goal = RollGoal(7, {1000, 0, 0, 0});
    Shooter->EPawnFlags = EPAWN_ScriptedMove;
    Shooter->Rotation = {0, 16384, 0}; // facing along the roll
    Shooter->RollOffset = {0, 300, 0, 0};
    const size_t Traces = World->Traces.Traces.size();
    EXPECT_TRUE(AI->TryRoll(Goal));
    EXPECT_EQ(World->Traces.Traces.size(), Traces);
    EXPECT_GT(Shooter->Acceleration.Y, 0.0f); // stepping along the offset
    EXPECT_TRUE(Shooter->StateCalls.empty());

    // A dodge whose way is blocked is dropped; a shooting cover point is
    // left only by a roll that starts.
    Shooter->EPawnFlags = 0;
    ATestPatrolPoint* Cover = World->AddPatrolPoint("RollCover", {0, 0, 0, 0});
    Cover->RuntimeFlags = COVER_ShootingPosition;
    AI->TakeNavPoint(Cover);
    Shooter->Rotation = {0, 0, 0};
    AI->DodgeFromLocation = {0, -500, 0, 0};
    AI->AIFlags = AIF_OrderB;
    World->Traces.QueueTrace(FScriptedTraces::Blocked(World->AIPawn, {0, 100, 0, 0}, {0, -1, 0, 0}, 0.5f));
    EXPECT_FALSE(AI->TryRoll(Goal));
    EXPECT_EQ(AI->AIFlags & AIF_OrderB, 0u);
    EXPECT_EQ(AI->CurrentNavPoint, Cover);
    AI->AIFlags = AIF_OrderB;
    EXPECT_TRUE(AI->TryRoll(Goal));
    EXPECT_NEAR(Shooter->RollOffset.Y, 220.0f, 0.01f); // away from -Y: right
    EXPECT_EQ(Shooter->StateCalls.back().second, N("RollRight"));
    EXPECT_EQ(AI->CurrentNavPoint, nullptr);
    EXPECT_EQ(Cover->NavFlags & NAVRES_Taken, 0u);

    // A dead or busy pawn does not roll.
    Shooter->EPawnFlags = 0;
    AI->AIFlags = AIF_OrderB;
    Shooter->StrategyFlags = STRATPAWN_Busy;
    EXPECT_FALSE(AI->TryRoll(Goal));
    Shooter->StrategyFlags = 0;
    Shooter->Health = 0;
    EXPECT_FALSE(AI->TryRoll(Goal));
}

TEST_F(FireControlTest, TheDiveWhileMovingToAPointStartsBeyond220UnitsOnly)
{
    Shooter->RollChance = 100;
    Shooter->Rotation = {0, 0, 0};
    Shooter->Velocity = {0, 200, 0, 0}; // sideways
    ATestPatrolPoint* Cover = World->AddPatrolPoint("DiveCover", {0, 0, 0, 0});
    Cover->RuntimeFlags = COVER_ShootingPosition;
    AI->CurrentNavPoint = Cover;
    struct FCase
    {
        float Distance;
        bool bRolls;
    };
    for (const FCase Case :
         {FCase{220.0f, false}, FCase{221.0f, true}, FCase{241.6f, true}, FCase{242.0f, false}})
    {
        Shooter->EPawnFlags = 0;
        AI->AIFlags = 0;
        EXPECT_EQ(AI->TryRoll(RollGoal(17, {Case.Distance, 0, 0, 0})), Case.bRolls) << Case.Distance;
    }
    // Moving along +Y while facing +X: forward x velocity points up, a
    // right roll along the velocity.
    EXPECT_EQ(Shooter->StateCalls.back().second, N("RollRight"));
    EXPECT_EQ(Shooter->RollOffset, (FVector{0, 200, 0, 0}));
    // Not sideways enough, standing, or not at a shooting position: no dive.
    Shooter->EPawnFlags = 0;
    Shooter->Velocity = {100, 100, 0, 0};
    EXPECT_FALSE(AI->TryRoll(RollGoal(17, {230, 0, 0, 0})));
    Shooter->Velocity = {0, -200, 0, 0};
    Cover->RuntimeFlags = 0;
    EXPECT_FALSE(AI->TryRoll(RollGoal(17, {230, 0, 0, 0})));
    Cover->RuntimeFlags = COVER_ShootingPosition;
    EXPECT_TRUE(AI->TryRoll(RollGoal(17, {230, 0, 0, 0})));
    EXPECT_EQ(Shooter->StateCalls.back().second, N("RollLeft"));
    // Other goal types never roll without a request.
    Shooter->EPawnFlags = 0;
    EXPECT_FALSE(AI->TryRoll(RollGoal(5, {230, 0, 0, 0})));
}

TEST_F(FireControlTest, AnAttackerBehindCoverRollsAwayFromThePlayerWhoAimsAtIt)
{
    AFireTestPlayer* Player =
        MakeAnswering<AFireTestPlayer>("AimingPlayerClass", {"PressingFireWeapon"}, "AimingPlayer");
    Player->Answer("PressingFireWeapon", 0, u32(1));
    World->Game->PlayerController = Player;
    AI->GameInfo = World->Game;
    Player->LockedTarget = Shooter;
    Shooter->RollChance = 100; // a fifth of the chance: r below 50 rolls
    Shooter->Rotation = {0, 0, 0};
    ATestPatrolPoint* Cover = World->AddPatrolPoint("HideCover", {0, 0, 0, 0});
    AI->CurrentNavPoint = Cover;
    UEGoalMain* Goal = RollGoal(7, {1000, 0, 0, 0});
    s32 Rolled = 0, Refused = 0;
    for (u32 Seed = 1; Seed <= 30; Seed++)
    {
        appRandInit(Seed);
        const bool bPasses = appRand() % 250 < 50;
        appRandInit(Seed);
        Shooter->EPawnFlags = 0;
        // The left side (-Y) is blocked: the roll goes right.
        if (bPasses)
            World->Traces.QueueTrace(FScriptedTraces::Blocked(Cover, {0, 100, 0, 0}, {0, -1, 0, 0}, 0.5f));
        EXPECT_EQ(AI->TryRoll(Goal), bPasses) << Seed;
        if (!bPasses)
        {
            Refused++;
            continue;
        }
        Rolled++;
        EXPECT_EQ(Shooter->StateCalls.back().second, N("RollRight"));
        EXPECT_NEAR(Shooter->RollOffset.Y, 220.0f, 0.01f);
    }
    EXPECT_GT(Rolled, 0);
    EXPECT_GT(Refused, 0);
    // Both sides blocked; a shooting position; another target; not aiming;
    // a moving pawn: no roll.
    struct FCase
    {
        const char* What;
        std::function<void()> Arrange;
    };
    const FCase Cases[] = {
        {"both sides blocked",
         [&]
         {
             for (s32 i = 0; i < 2; i++)
                 World->Traces.QueueTrace(
                     FScriptedTraces::Blocked(Cover, {0, 100, 0, 0}, {0, -1, 0, 0}, 0.5f));
         }},
        {"shooting position", [&] { Cover->RuntimeFlags = COVER_ShootingPosition; }},
        {"other target", [&] { Player->LockedTarget = nullptr; }},
        {"not aiming", [&] { Player->Answer("PressingFireWeapon", 0, u32(0)); }},
        {"moving",
         [&] {
             Shooter->Velocity = {0, 5, 0, 0};
         }},
    };
    u32 Seed = 1;
    for (;; Seed++) // a seed whose draw passes
    {
        appRandInit(Seed);
        if (appRand() % 250 < 50) break;
    }
    for (const FCase& Case : Cases)
    {
        Shooter->EPawnFlags = 0;
        Shooter->Velocity = kZeroVector;
        Cover->RuntimeFlags = 0;
        Player->LockedTarget = Shooter;
        Player->Answer("PressingFireWeapon", 0, u32(1));
        Case.Arrange();
        appRandInit(Seed);
        EXPECT_FALSE(AI->TryRoll(Goal)) << Case.What;
    }
}

} // namespace
