// Test support of the group tests: the world's group with a filled strategy
// pool of recording strategies (entries 0-3: types 0, 2, 2 and 1) held by
// the level info's factory.
#pragma once

#include "framework/ai/tests/support/strategy_fixture.h"

class ATestZoneAI : public TNeutralActorSlots<AEZoneAI>
{
    DECLARE_CLASS(ATestZoneAI, AEZoneAI, 0, Core)
public:
    ATestZoneAI() {}
};

// The base SetUp must run first, as it creates the group and level info used here. Every group
// field the tests depend on is then reset, so a test sets only what it needs.
class GroupWorldTest : public StrategyWorldTest
{
protected:
    void SetUp() override
    {
        StrategyWorldTest::SetUp();
        Group = World->Group;
        Group->GroupFlags = 0;
        Group->CurrentStrategy = nullptr;
        Group->AlertedStrategyType = Group->CalmStrategyType = STRATEGY_Idle;
        Group->StrategyRequestFlags = 0;
        Group->ActivityFlags = 0;
        Group->CalmFlags = 0;
        Group->FocusActor = nullptr;
        Group->SuspendingActor = nullptr;
        Group->StrategyInterval = -1.0f;
        Group->StrategyElapsed = 0.0f;
        Group->AlertHookTarget = nullptr;
        Group->AlertHookArg = 0;
        Group->AlertKind = 0;
        Group->Countdown = 0.0f;
        Group->CalmTimer = 0.0f;
        for (float& After : Group->CalmAfter)
            After = 0.0f;
        // All four pool entries share this class, so tests tell their events apart by object.
        StrategyClass = MakeRecordingClass("RecordingStrategy",
                                           {"StartStrategyPattern", "StrategyTick", "EndStrategyPattern"},
                                           UEStrategyGenericNPC::StaticClass());
        Factory = new (Pkg, N("GroupFactory")) UEStrategyFactory;
        Factory->FactoryFlags = STRATFACTORY_Filled;
        Factory->PoolOwner = World->Info;
        // Clears the whole pool first, so entries that the loop below does not fill stay null.
        for (UEStrategyPattern*& Entry : Factory->Pool)
            Entry = nullptr;
        // Two entries share the military type so that a change can be seen to pass over one in
        // use: with Pool[1] taken, the group gets Pool[2].
        const u8 Types[] = {STRATEGY_Idle, STRATEGY_Military, STRATEGY_Military, STRATEGY_CoverAttack};
        for (s32 i = 0; i < 4; i++)
        {
            auto* Strategy = static_cast<UEStrategyGenericNPC*>(
                Spawn(StrategyClass, ("PoolStrategy" + std::to_string(i)).c_str()));
            Strategy->StrategyType = Types[i];
            Strategy->StrategyFlags = 0;
            Strategy->StepIndex = -1;
            // Both arrays hold the same objects, which lets a test compare the group's current
            // strategy with Pool[i] directly.
            Factory->Pool[i] = Pool[i] = Strategy;
        }
        World->Info->StrategyFactory = Factory;
    }
    void TearDown() override
    {
        // Detached before the base class takes the world down, so the level info no longer points
        // at the factory by then.
        World->Info->StrategyFactory = nullptr;
        StrategyWorldTest::TearDown();
    }

    ATestEGroupAI* Group = nullptr;
    UClass* StrategyClass = nullptr;
    UEStrategyFactory* Factory = nullptr;
    UEStrategyPattern* Pool[4] = {};
};
