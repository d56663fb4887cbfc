// The professional soldier's close-range rule of the single-player program:
// the timer that starts, counts and resets with the rule's conditions, and
// the strategy's new action for a soldier that stays too close.
#include "game/creatures.h"

#include "framework/ai/tests/support/strategy_fixture.h"

#include "core/tests/support/build_matrix.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class ATestProfessional : public TEPawnSlots<AKVTAIProfessional>
{
    DECLARE_CLASS(ATestProfessional, AKVTAIProfessional, 0, Core)
public:
    ATestProfessional() {}
};

class ProfessionalSoldier : public StrategyWorldTest
{
protected:
    void SetUp() override
    {
        StrategyWorldTest::SetUp();
        Controller = World->AddActor<ATestEAIController>("SoldierC");
        Soldier = World->AddActor<ATestProfessional>("Soldier");
        Soldier->KindFlags |= KF_Pawn;
        Soldier->Health = 100;
        // Pawn and controller are linked both ways, through the general and the AI pointers alike,
        // and the controller is then entered in the group.
        Soldier->Controller = Controller;
        Soldier->AIController = Controller;
        Controller->Pawn = Soldier;
        Controller->AIPawn = Soldier;
        Controller->GroupAI = World->Group;
        Controller->AIFlags2 = 0;
        World->Group->MemberList->Append(Controller);
        Prepare(Controller, "SoldierA");
        Soldier->AIProperties[0] = MakeProperty("SoldierProperty", 1.0f);

        Strategy = MakeGeneric("SoldierStrategy");
        Strategy->StrategyType = STRATEGY_AllAttack;
        Strategy->Weights[1][0] = 1.0f;
        World->Group->CurrentStrategy = Strategy;
        World->Group->GroupFlags = 0;
        // The soldier's assignment is listed before SetupMembers runs and is the only one, so its
        // row is 0, the value of SoldierRow.
        Strategy->Members.AddItem(Controller->StrategyAssignment);
        Strategy->SetupMembers();

        // The rule needs both watch flags; with only one of them set the timer stops.
        Soldier->CloseRangeFlags = PRO_CloseRangeWatchA | PRO_CloseRangeWatchB;
        Soldier->CloseRangeTimeLimit = 2.0f;
        World->PlayerPawn->Location = {0, 0, 0, 0};
        // Just inside the range: at 149 units the timer runs, at 151 it is reset.
        Soldier->Location = {149, 0, 0, 0};
    }
    // Every condition of the rule holds again; the timer is stopped.
    void ResetConditions()
    {
        Strategy->StrategyType = STRATEGY_AllAttack;
        World->Game->PlayerController = World->Player;
        World->Group->CurrentStrategy = Strategy;
        World->Group->GroupFlags = 0;
        // Assigned and not or-ed in, so PRO_CloseRangeTimerRunning is cleared as well and the next
        // tick starts the timer afresh.
        Soldier->CloseRangeFlags = PRO_CloseRangeWatchA | PRO_CloseRangeWatchB;
        Soldier->CloseRangeHoldA = Soldier->CloseRangeHoldB = 0;
        Soldier->Health = 100;
        Controller->AIFlags = 0;
        Controller->TurretUseState = 0;
        Controller->AIFlags2 = 0;
    }
    // The running bit is in CloseRangeFlags, next to the watch flags, while the verdict read by
    // TooClose is in CloseRangeResult. A test may therefore change one without touching the other.
    bool TimerRunning() const { return (Soldier->CloseRangeFlags & PRO_CloseRangeTimerRunning) != 0; }
    bool TooClose() const { return (Soldier->CloseRangeResult & PRO_StayedTooClose) != 0; }

public:
    // Public because the Break functions below reach these through a plain ProfessionalSoldier
    // pointer, and a derived test class may not use protected members that way. TheWorld opens up
    // the base fixture's World for the same reason.
    FFrameworkWorld* TheWorld() const { return World.get(); }
    ATestEAIController* Controller = nullptr;
    ATestProfessional* Soldier = nullptr;
    UEStrategyGenericNPC* Strategy = nullptr;
    const s32 SoldierRow = 0; // the strategy's only member
};

TEST_F(ProfessionalSoldier, StayingCloseCountsUpThenTheStrategyReassignsTheSoldier)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    std::vector<float> Counted;
    // The first tick only starts the timer at 0 and the next four add 0.5 each, giving 0, 0.5, 1,
    // 1.5 and 2. Reaching the limit of 2 on the fifth tick does not yet raise the flag.
    for (s32 Tick = 1; Tick <= 5; Tick++)
    {
        Soldier->Tick(0.5f, 0);
        Counted.push_back(Soldier->CloseRangeTime);
        EXPECT_FALSE(TooClose()) << Tick;
    }
    EXPECT_EQ(Counted, (std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f, 2.0f}));
    EXPECT_EQ(Strategy->StepIndex, -1);
    // The sixth tick finds the time at the limit, sets the flag and has the strategy choose again.
    // It adds nothing more, so the time stays at 2.
    Soldier->Tick(0.5f, 0);
    EXPECT_TRUE(TooClose());
    EXPECT_EQ(Assigned(Strategy, SoldierRow), 1) << "the strategy chose again";
    EXPECT_EQ(Strategy->StepIndex, SoldierRow);
    EXPECT_FLOAT_EQ(Soldier->CloseRangeTime, 2.0f);
}

TEST_F(ProfessionalSoldier, SteppingAwayOrAFailingConditionResetsTheTimer)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    for (s32 Tick = 1; Tick <= 3; Tick++)
        Soldier->Tick(0.5f, 0);
    EXPECT_FLOAT_EQ(Soldier->CloseRangeTime, 1.0f);
    // Set by hand, since the timer has only reached 1 of its 2 seconds; leaving the range must
    // clear an earlier verdict too.
    Soldier->CloseRangeResult = PRO_StayedTooClose;
    Soldier->Location = {151, 0, 0, 0};
    Soldier->Tick(0.5f, 0);
    EXPECT_FALSE(TimerRunning());
    EXPECT_FALSE(TooClose());
    Soldier->Location = {149, 0, 0, 0};
    Soldier->Tick(0.5f, 0);
    EXPECT_TRUE(TimerRunning());
    EXPECT_FLOAT_EQ(Soldier->CloseRangeTime, 0.0f) << "starts again from 0";

    struct FCase
    {
        const char* What;
        void (*Break)(ProfessionalSoldier* T);
    };
    // Each entry breaks a single condition, so a timer that keeps running points to the one that
    // is no longer checked.
    const FCase Cases[] = {
        {"strategy state 3", [](ProfessionalSoldier* T) { T->Strategy->StrategyType = STRATEGY_Kidnap; }},
        {"one switch off",
         [](ProfessionalSoldier* T) { T->Soldier->CloseRangeFlags = PRO_CloseRangeWatchA; }},
        {"no player", [](ProfessionalSoldier* T) { T->TheWorld()->Game->PlayerController = nullptr; }},
        {"no strategy", [](ProfessionalSoldier* T) { T->TheWorld()->Group->CurrentStrategy = nullptr; }},
        {"group bit 0x4", [](ProfessionalSoldier* T) { T->TheWorld()->Group->GroupFlags = 0x4; }},
        {"rule held off", [](ProfessionalSoldier* T) { T->Soldier->CloseRangeHoldA = PRO_CloseRangeHold; }},
        {"closeness held off",
         [](ProfessionalSoldier* T) { T->Soldier->CloseRangeHoldB = PRO_CloseRangeHold; }},
        {"controller blocked", [](ProfessionalSoldier* T) { T->Controller->AIFlags = AIF_Blocked; }},
        {"on a turret", [](ProfessionalSoldier* T) { T->Controller->TurretUseState = 1; }},
        {"controller bit", [](ProfessionalSoldier* T) { T->Controller->AIFlags2 = 0x1; }},
        {"no health", [](ProfessionalSoldier* T) { T->Soldier->Health = 0; }},
    };
    for (const FCase& C : Cases)
    {
        ResetConditions();
        // This tick must start the timer first. Only then does the stop after Break come from the
        // broken condition and not from a timer that never ran.
        Soldier->Tick(0.5f, 0);
        ASSERT_TRUE(TimerRunning()) << C.What;
        C.Break(this);
        Soldier->Tick(0.5f, 0);
        EXPECT_FALSE(TimerRunning()) << C.What;
    }
}

TEST_F(ProfessionalSoldier, TheMultiplayerTickHasNoCloseRangeRule)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    // Eight ticks are 4 seconds, twice the limit and two ticks more than the single-player rule
    // needs to act.
    for (s32 Tick = 1; Tick <= 8; Tick++)
        Soldier->Tick(0.5f, 0);
    EXPECT_EQ(Soldier->CloseRangeFlags & PRO_CloseRangeTimerRunning, 0u);
    EXPECT_FALSE(TooClose());
    EXPECT_EQ(Strategy->StepIndex, -1);
}

} // namespace
