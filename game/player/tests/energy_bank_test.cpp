// The energy bank's modifier tick: drains and gains against the maximum,
// one tick per call however many intervals passed, removal of finished
// modifiers during the pass, delayed and held starts, restart requests, the
// failure event with and without an owner, and native 1522.
#include "game/korvath.h"
#include "game/player/energy_bank.h"
#include "game/player/tests/support/recorded_events.h"

#include "engine/actor/tests/support/native_call.h"
#include "core/tests/support/script_fixture.h"

#include <gtest/gtest.h>

namespace
{

class EnergyBankTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        RegisterKorvathEventNames();
        Bank = new (Pkg, N("Bank")) UKVTEnergyBank;
        Bank->EnergyMaximum = 100;
        UClass* OwnerClass = MakeClass("BankOwnerScript", UEventSinkTest::StaticClass());
        AddFunction(OwnerClass, "EnergyBankModifierFailed");
        FinishClass(OwnerClass);
        Owner = static_cast<UEventSinkTest*>(Spawn(OwnerClass, "Owner"));
        Bank->BankOwner = Owner;
    }
    // An active modifier applying Amount every Interval seconds.
    FEnergyModifier& Add(s32 Id, s32 Amount, float Interval, s32 MaxTicks = -1, u32 Flags = EMOD_Active)
    {
        FEnergyModifier M{};
        M.ModifierId = Id;
        M.Amount = Amount;
        M.Interval = Interval;
        M.MaxTicks = MaxTicks;
        M.ModifierFlags = Flags;
        return Bank->Modifiers[Bank->Modifiers.AddItem(M)];
    }

    UKVTEnergyBank* Bank = nullptr;
    UEventSinkTest* Owner = nullptr;
};

TEST_F(EnergyBankTest, AGainFitsUpToTheMaximumAndOneMoreFails)
{
    struct FCase
    {
        s32 Amount;
        u32 Flags;
        s32 Energy;
        bool Failed;
    };
    const FCase Cases[] = {
        {-5, EMOD_Active, 100, false},                     // 5 < 5 is false: fits
        {-6, EMOD_Active, 95, true},                       // does not fit: unchanged
        {-6, EMOD_Active | EMOD_FillOnFailure, 100, true}, // fills the store
        {30, EMOD_Active, 65, false},                      // a drain
        {200, EMOD_Active, 0, false},                      // never below 0
    };
    for (const FCase& C : Cases)
    {
        Bank->Modifiers.Empty();
        Owner->Log.Events.clear();
        Bank->Energy = 95;
        FEnergyModifier& M = Add(7, C.Amount, 0.5f, -1, C.Flags);
        Bank->TickModifiers(0.5f);
        EXPECT_EQ(Bank->Energy, C.Energy) << C.Amount;
        EXPECT_EQ(M.TicksDone, 1) << C.Amount; // a failed gain still counts
        ASSERT_EQ(Owner->Log.Events.size(), C.Failed ? 1u : 0u) << C.Amount;
        if (C.Failed)
        {
            EXPECT_EQ(Owner->Log.Events[0].Name, "EnergyBankModifierFailed");
            EXPECT_EQ(Owner->Log.Events[0].Words[0], 7u); // the modifier's id
        }
    }
    // Without an owner nothing is raised, and the fill still happens.
    Bank->Modifiers.Empty();
    Owner->Log.Events.clear();
    Bank->BankOwner = nullptr;
    Bank->Energy = 95;
    Add(7, -6, 0.5f, -1, EMOD_Active | EMOD_FillOnFailure);
    Bank->TickModifiers(0.5f);
    EXPECT_EQ(Bank->Energy, 100);
    EXPECT_TRUE(Owner->Log.Events.empty());
}

TEST_F(EnergyBankTest, OneTickACallHoweverManyIntervalsPassed)
{
    Bank->Energy = 50;
    FEnergyModifier& M = Add(1, 1, 0.5f);
    Bank->TickModifiers(1.2f); // two intervals due, one applied
    EXPECT_EQ(M.TicksDone, 1);
    EXPECT_EQ(Bank->Energy, 49);
    Bank->TickModifiers(0.0f); // the second on the next call
    EXPECT_EQ(M.TicksDone, 2);
    Bank->TickModifiers(0.0f); // nothing more due at 1.2 s
    EXPECT_EQ(M.TicksDone, 2);
    EXPECT_FLOAT_EQ(M.ActiveTime, 1.2f);
    // A zero interval makes every call due.
    FEnergyModifier& Z = Add(2, 1, 0.0f);
    Bank->TickModifiers(0.1f);
    Bank->TickModifiers(0.1f);
    EXPECT_EQ(Bank->Modifiers[1].TicksDone, 2);
    (void)Z;
}

TEST_F(EnergyBankTest, FinishedModifiersLeaveDuringThePassAndTheRestStillRun)
{
    Bank->Energy = 50;
    Add(1, 1, 0.5f, 0);  // MaxTicks 0: removed at once, nothing applied
    Add(2, 1, 0.5f, 1);  // finishes this call
    Add(3, 1, 0.5f, 1);  // finishes this call as well, after the two moved up
    Add(4, 1, 0.5f, -1); // runs on
    Bank->TickModifiers(0.5f);
    ASSERT_EQ(Bank->Modifiers.Num(), 1);
    EXPECT_EQ(Bank->Modifiers[0].ModifierId, 4);
    EXPECT_EQ(Bank->Energy, 47);
}

TEST_F(EnergyBankTest, WaitingModifiersStartAfterTheirDelayUnlessHeld)
{
    Bank->Energy = 50;
    FEnergyModifier Waiting{};
    Waiting.ModifierId = 1;
    Waiting.StartDelay = 1.0f;
    Waiting.Amount = 1;
    Waiting.Interval = 0.5f;
    Waiting.MaxTicks = -1;
    Bank->Modifiers.AddItem(Waiting);
    Waiting.ModifierId = 2;
    Waiting.HoldCount = 1; // waits, its delay consumed, until script starts it
    Bank->Modifiers.AddItem(Waiting);
    Waiting.ModifierId = 3;
    Waiting.HoldCount = 0;
    Waiting.StartDelay = 0.0f; // never starts by itself
    Bank->Modifiers.AddItem(Waiting);

    Bank->TickModifiers(0.6f);
    EXPECT_EQ(Bank->Modifiers[0].ModifierFlags & EMOD_Active, 0u);
    EXPECT_FLOAT_EQ(Bank->Modifiers[0].WaitTime, 0.6f);
    Bank->TickModifiers(0.6f);
    for (s32 i = 0; i < 2; i++)
    {
        EXPECT_EQ(Bank->Modifiers[i].StartDelay, 0.0f) << i;
        EXPECT_EQ(Bank->Modifiers[i].WaitTime, 0.0f) << i;
    }
    EXPECT_EQ(Bank->Modifiers[0].ModifierFlags & EMOD_Active, u32(EMOD_Active));
    EXPECT_EQ(Bank->Modifiers[1].ModifierFlags & EMOD_Active, 0u);
    EXPECT_EQ(Bank->Modifiers[2].ModifierFlags & EMOD_Active, 0u);
    EXPECT_FLOAT_EQ(Bank->Modifiers[2].WaitTime, 1.2f);
    EXPECT_EQ(Bank->Energy, 50); // started, not yet ticked
    Bank->TickModifiers(0.5f);
    EXPECT_EQ(Bank->Energy, 49);
}

TEST_F(EnergyBankTest, ARestartRequestOnlyResetsTheActiveTimeThatCall)
{
    Bank->Energy = 50;
    FEnergyModifier& M = Add(1, 1, 0.5f);
    M.ActiveTime = -2.0f;
    Bank->TickModifiers(1.0f);
    EXPECT_EQ(M.ActiveTime, 0.0f);
    EXPECT_EQ(M.TicksDone, 0);
    EXPECT_EQ(Bank->Energy, 50);
}

TEST_F(EnergyBankTest, Native1522TicksByItsParameter)
{
    Bank->Energy = 50;
    Add(1, 2, 0.5f);
    alignas(16) u8 Result[32] = {};
    FNativeCallHarness Harness(Resolver());
    const FNativeCallResult R = Harness.Call(
        Bank, static_cast<FNativeFunction>(&UKVTEnergyBank::execTickModifiers), "FloatConst 0.5", Result);
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(R.Code, u32(NR_NoValue));
    EXPECT_EQ(Bank->Energy, 48);
}

} // namespace
