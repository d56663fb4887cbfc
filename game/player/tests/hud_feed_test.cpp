// The HUD value feed (native 1801): nothing for a controller that is not
// the local viewer, the menus' health check around the health's update,
// the weapon slot and action mode rules, the running hack, the weapon's
// timer, counters and timed gauge, the gauges behind their three gates and
// the interaction hint.
#include "game/hud_status.h"
#include "game/player/tests/support/kvt_player_fixture.h"

#include "core/base/program_variant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace
{

// Notes the block's health and maximum each time the menus are asked.
class FHealthWatchingUi : public FFakeUiHost
{
public:
    // The hook receives no values, so it copies what the block holds at the moment of the call.
    // That makes the order of the calls and the write of the new health visible to a test.
    void SetHudHealth() override { Seen.push_back({"Set", g_HudStatus.Health, g_HudStatus.MaxHealth}); }
    void CheckLowHealthWarning() override
    {
        Seen.push_back({"Check", g_HudStatus.Health, g_HudStatus.MaxHealth});
    }
    struct FSeen
    {
        std::string Call;
        float Health, MaxHealth;
        // Lets a whole expected sequence be compared as one vector. The floats are compared
        // exactly, which works because the tests use whole numbers.
        bool operator==(const FSeen&) const = default;
    };
    std::vector<FSeen> Seen;
};

class HudFeedTest : public KVTPlayerTest
{
protected:
    void SetUp() override
    {
        KVTPlayerTest::SetUp();
        // The block is a global that outlives the test, so it is kept whole here and put back in
        // TearDown. Zeroing it afterwards means the first feed finds a previous health of 0 of 0.
        Saved = g_HudStatus;
        g_HudStatus = HudStatus{};
        Weapon = World->GiveWeapon(Pawn, "HFWeapon");
        Pawn->Health = 80;
        Pawn->HealthMax = 100;
        // These names are what the ObjectConst operands in the Feed texts refer to. An object has
        // to be registered here before a text can name it.
        Symbols["HFPawn"] = Pawn;
        Symbols["HFWeapon"] = Weapon;
        Symbols["HFVessa"] = Vessa;
    }
    void TearDown() override
    {
        g_HudStatus = Saved;
        KVTPlayerTest::TearDown();
    }
    // Runs the native on an operand text. In order the operands are the energy, the multiplier,
    // the pawn, the mode object and the weapon; the default passes no mode object.
    void
    Feed(const char* Operands = "FloatConst 0.5 IntConst 3 ObjectConst HFPawn NoObject ObjectConst HFWeapon")
    {
        RunNoValue(&AKVTPlayerController::execUpdateHudValues, Operands);
    }
    // An object of a script class with the given 32-bit fields and states.
    UObject* MakeScriptObject(const char* ClassName, std::vector<std::pair<const char*, bool>> Fields,
                              std::vector<const char*> States = {})
    {
        UClass* Class = MakeClass(ClassName);
        // The two property types differ, so both branches are cast to UProperty* to give the
        // conditional a single type. Its value is not used.
        for (const auto& [Name, IsFloat] : Fields)
            IsFloat ? static_cast<UProperty*>(AddProperty<UFloatProperty>(Class, Name))
                    : static_cast<UProperty*>(AddProperty<UIntProperty>(Class, Name));
        for (const char* State : States)
            FinishState(AddState(Class, State), "Stop");
        FinishClass(Class);
        // The object is spawned after the class is finished, with its fields and states in place.
        // It gets its state frame here so that a test can move it between states with GotoState.
        UObject* Object = Spawn(Class, (std::string(ClassName) + "Obj").c_str());
        Object->CreateStateFrame();
        return Object;
    }
    // Copies the value's bytes to the property's offset inside the object. T must have the size of
    // the field, so callers spell out u32 or float, and Name must be a field the object's class
    // has.
    template <class T> void Set(UObject* Object, const char* Name, T Value)
    {
        const UProperty* P = FindFieldOfClass<UProperty>(Object->GetClass(), N(Name));
        std::memcpy(reinterpret_cast<u8*>(Object) + P->Offset, &Value, sizeof(Value));
    }

    HudStatus Saved{};
    ATestEWeapon* Weapon = nullptr;
};

TEST_F(HudFeedTest, AControllerThatIsNotTheLocalViewerLeavesTheBlockAlone)
{
    FHealthWatchingUi Ui;
    // With a nonzero fill, even a written zero would change the block. The memcpy and memcmp pair
    // compares raw bytes, so padding and fields without a check of their own are covered too.
    std::memset(&g_HudStatus, 0x5A, sizeof(g_HudStatus));
    HudStatus Before;
    std::memcpy(&Before, &g_HudStatus, sizeof(Before));
    Player->InputFlags &= ~PLAYER_LocalViewer;
    Feed();
    EXPECT_EQ(std::memcmp(&Before, &g_HudStatus, sizeof(Before)), 0);
    EXPECT_TRUE(Ui.Seen.empty()); // the warning neither starts nor stops
}

TEST_F(HudFeedTest, TheMenusSeeThePreviousHealthFirstAndTheNewOneAfter)
{
    FHealthWatchingUi Ui;
    Pawn->Health = 30;
    Feed();
    Pawn->Health = 24;
    Feed();
    // The health is unchanged for this third feed, so both calls see 24 of 100. The drop from 30
    // to 24 therefore lies between the two calls of the second feed and is not seen again.
    Feed();
    using S = FHealthWatchingUi::FSeen;
    // 30 of 100 then 24 of 100: the one crossing of 0.25 the menus see.
    EXPECT_EQ(Ui.Seen, (std::vector<S>{{"Set", 0, 0},
                                       {"Check", 30, 100},
                                       {"Set", 30, 100},
                                       {"Check", 24, 100},
                                       {"Set", 24, 100},
                                       {"Check", 24, 100}}));
    EXPECT_EQ(g_HudStatus.Energy, 0.5f);
    EXPECT_EQ(g_HudStatus.Multiplier, 3);
    EXPECT_EQ(g_HudStatus.Spare, 0.0f);
    // Without a pawn: one of one.
    Feed("FloatConst 0.5 IntConst 3 NoObject NoObject NoObject");
    // Equal values give a full ratio of 1, so a missing pawn does not look like one with low
    // health.
    EXPECT_EQ(g_HudStatus.Health, 1.0f);
    EXPECT_EQ(g_HudStatus.MaxHealth, 1.0f);
}

TEST_F(HudFeedTest, TheWeaponSlotFollowsVessasSlotsAndModes)
{
    auto* Other = World->GiveWeapon(Vessa, "HFOther");
    for (s32 i = 0; i < 4; i++)
        Vessa->WeaponSlots[i] = i == 3 ? static_cast<AEWeapon*>(Weapon) : Other;
    // An empty slot ahead of the weapon must neither match it nor end the search.
    Vessa->WeaponSlots[0] = nullptr;
    Feed();
    // The value is the slot's index plus 3: index 3 gives 6 here, and index 1 gives 4 below.
    EXPECT_EQ(g_HudStatus.WeaponSlot, 6); // the fourth slot
    // The weapon now sits at index 1 and index 3 at once, so the result shows which of the two
    // wins.
    Vessa->WeaponSlots[1] = Weapon;
    Feed();
    EXPECT_EQ(g_HudStatus.WeaponSlot, 4); // the first slot that holds it
    Vessa->WeaponSlots[1] = Other;
    Vessa->WeaponSlots[3] = Other;
    Feed();
    EXPECT_EQ(g_HudStatus.WeaponSlot, 2); // in no slot
    // The flag stays set to the end of the test. With the weapon in no slot it turns the 2 into 0,
    // mode 5 then turns that into 1, and without Vessa the result is 2 again although the flag is
    // still on.
    Player->ControllerFlags = KVTCF_SprintButtonMode;
    Feed();
    EXPECT_EQ(g_HudStatus.WeaponSlot, 0);
    Vessa->WeaponMode = 5; // whatever the weapon
    Feed();
    EXPECT_EQ(g_HudStatus.WeaponSlot, 1);
    Player->Vessa = nullptr;
    Feed();
    EXPECT_EQ(g_HudStatus.WeaponSlot, 2);
}

TEST_F(HudFeedTest, TheActionModeTakesTheFirstRuleThatApplies)
{
    UObject* Agent = MakeScriptObject("HFAgent", {{"HackFlags", false}, {"HackProgressValue", true}},
                                      {"s_HackConsole", "s_Idle"});
    // The hack rule needs this bit together with the s_HackConsole state. With both in place, the
    // cases can switch the hack on and off through the view anchor alone.
    Set<u32>(Agent, "HackFlags", 0x10);
    Set<float>(Agent, "HackProgressValue", 2.5f);
    Agent->GotoState(N("s_HackConsole"));
    struct FCase
    {
        u32 Flags2, ModeFlags, Flags3, Flags;
        bool Hack, ModeObject;
        s32 Mode;
    };
    // Each row removes the condition that won the row before, so the expected modes read as the
    // order of priority. In ModeFlags, for example, 0xF gives 7; dropping 0x1 leaves 0xE and gives
    // 1; dropping 0x4 leaves 0xA and gives 2; dropping 0x2 leaves 0x8 and gives 8.
    const FCase Cases[] = {
        {1, 0xF, 1, 1, true, true, 9},  {0, 0xF, 1, 1, true, true, 4},  {0, 0xF, 1, 1, false, true, 7},
        {0, 0xE, 1, 1, false, true, 1}, {0, 0xA, 1, 1, false, true, 2}, {0, 0x8, 1, 1, false, true, 8},
        {0, 0, 1, 1, false, true, 3},   {0, 0, 0, 1, false, true, 6},   {0, 0, 0, 0, false, true, 5},
        {0, 0, 0, 0, false, false, 0},
    };
    for (const FCase& C : Cases)
    {
        Player->HudModeFlags2 = C.Flags2;
        Player->ModeFlags = C.ModeFlags;
        Player->HudModeFlags3 = C.Flags3;
        Player->HudModeFlags = C.Flags;
        // The target and the agent stay set in every row, so a missing anchor is enough to clear
        // both the hack state and its duration.
        Player->ViewAnchor = C.Hack ? Vessa : nullptr;
        Player->HackTarget = Weapon;
        Player->HackAgent = Agent;
        Feed(C.ModeObject
                 ? "FloatConst 0 IntConst 0 ObjectConst HFPawn ObjectConst HFVessa ObjectConst HFWeapon"
                 : "FloatConst 0 IntConst 0 ObjectConst HFPawn NoObject ObjectConst HFWeapon");
        // The expected mode differs in every row, so printing it identifies the row that failed.
        EXPECT_EQ(g_HudStatus.ActionState, C.Mode) << C.Mode;
        EXPECT_EQ(g_HudStatus.InHackState, C.Hack ? 1 : 0) << C.Mode;
        EXPECT_EQ(g_HudStatus.HackDuration, C.Hack ? 2.5f : 0.0f) << C.Mode;
    }
}

TEST_F(HudFeedTest, AHackRunsOnlyInAHackStateWithItsFlag)
{
    UObject* Agent = MakeScriptObject("HFAgent2", {{"HackFlags", false}, {"HackProgressValue", true}},
                                      {"s_HackConsole", "s_HackLoot", "s_MerchantRobix", "s_Idle"});
    Set<float>(Agent, "HackProgressValue", 4.0f);
    Player->ViewAnchor = Vessa;
    Player->HackTarget = Weapon;
    Player->HackAgent = Agent;
    struct FCase
    {
        const char* State;
        u32 Flags;
        float Duration;
    };
    // The loot hack and the merchant count in the multiplayer program only.
    const float MultiplayerOnly = GBuildSinglePlayer ? 0.0f : 4.0f;
    // The first row is the plain running hack. The second changes only the flag and the third only
    // the state, which shows that neither is enough alone.
    const FCase Cases[] = {{"s_HackConsole", 0x10, 4.0f},
                           {"s_HackConsole", 0x8, 0.0f},
                           {"s_Idle", 0x10, 0.0f},
                           {"s_HackLoot", 0x10, MultiplayerOnly},
                           {"s_MerchantRobix", 0x10, MultiplayerOnly}};
    for (const FCase& C : Cases)
    {
        Agent->GotoState(N(C.State));
        Set<u32>(Agent, "HackFlags", C.Flags);
        Player->ModeFlags = 0;
        Feed();
        // The hack state is 1 even in rows whose duration is 0: it follows the links to anchor,
        // target and agent, while the duration also needs the right state and flag.
        EXPECT_EQ(g_HudStatus.InHackState, 1) << C.State;
        EXPECT_EQ(g_HudStatus.HackDuration, C.Duration) << C.State << C.Flags;
        // Mode 4 has to appear exactly when there is a duration, so the two outputs cannot drift
        // apart.
        EXPECT_EQ(g_HudStatus.ActionState == 4, C.Duration > 0.0f) << C.State << C.Flags;
    }
    // Dropping the target alone ends the hack state; the anchor and the agent are still set.
    Player->HackTarget = nullptr;
    Feed();
    EXPECT_EQ(g_HudStatus.InHackState, 0);
}

TEST_F(HudFeedTest, TheWeaponGivesItsTimerCountersAndTimedGauge)
{
    UObject* Ammo = MakeScriptObject("HFAmmo", {{"AmmoFlags", false}});
    Weapon->TimerInterval = 4.0f;
    Weapon->TimerElapsed = 1.0f;
    Weapon->WeaponCountA = 7;
    Weapon->WeaponCountB = 9;
    Feed();
    EXPECT_EQ(g_HudStatus.HasWeapon, 1);
    EXPECT_EQ(g_HudStatus.WeaponValueMax, 4.0f);
    EXPECT_EQ(g_HudStatus.WeaponValue, 1.0f);
    EXPECT_EQ(g_HudStatus.Ammo, 7);
    EXPECT_EQ(g_HudStatus.MaxAmmo, 9);
    EXPECT_EQ(g_HudStatus.WeaponAlert, 0);
    EXPECT_EQ(g_HudStatus.WeaponFraction, 0.0f); // no timed ammunition
    Weapon->AmmoType = Ammo;
    // The gauge is elapsed over interval, 1 of 4 giving 0.25. It was 0 with the same timer before
    // the ammunition carried this bit.
    Set<u32>(Ammo, "AmmoFlags", 0x2);
    Feed();
    EXPECT_EQ(g_HudStatus.WeaponFraction, 0.25f);
    EXPECT_EQ(g_HudStatus.Overheated, 0);
    // An interval of 0 must give an empty gauge, not a division by zero.
    Weapon->TimerInterval = 0.0f;
    Feed();
    EXPECT_EQ(g_HudStatus.WeaponFraction, 0.0f);
    // This flag overrides the timer: the interval is still 0, yet the gauge is full and reads as
    // overheated.
    Weapon->WeaponFlags = 0x8;
    Feed();
    EXPECT_EQ(g_HudStatus.WeaponAlert, 3);
    EXPECT_EQ(g_HudStatus.WeaponFraction, 1.0f);
    EXPECT_EQ(g_HudStatus.Overheated, 1);
    // Without a weapon the timer values stay, the rest clears.
    Feed("FloatConst 0 IntConst 0 ObjectConst HFPawn NoObject NoObject");
    EXPECT_EQ(g_HudStatus.HasWeapon, 0);
    // This 0 is the interval from the last feed with a weapon. The elapsed 1 on the next line is
    // what shows that the timer values are kept.
    EXPECT_EQ(g_HudStatus.WeaponValueMax, 0.0f);
    EXPECT_EQ(g_HudStatus.WeaponValue, 1.0f);
    EXPECT_EQ(g_HudStatus.WeaponAlert, 0);
    EXPECT_EQ(g_HudStatus.Ammo, 0);
    EXPECT_EQ(g_HudStatus.MaxAmmo, 0);
    EXPECT_EQ(g_HudStatus.WeaponFraction, 0.0f);
    EXPECT_EQ(g_HudStatus.Overheated, 0);
}

TEST_F(HudFeedTest, TheGaugesShowBehindTheirThreeGates)
{
    auto* Zoom = World->AddActor<ATestEWeapon>("HFZoom");
    // The heat is the percentage over 100, so this gives 0.99999, just high enough to count as
    // overheated. The health of 150 of 100 would give 1.5 and tests the clamp.
    Weapon->ChargePercent = 99.999f;
    Pawn->Health = 150;
    struct FCase
    {
        u32 FlagsB, StateFlags;
        bool Zoom;
        bool Shown;
    };
    // The first row opens all three gates, and each later row closes a different one.
    const FCase Cases[] = {
        {1, KVTSTATE_ShowHealthGauge, true, true},
        {0, KVTSTATE_ShowHealthGauge, true, false},
        {1, 0, true, false},
        {1, KVTSTATE_ShowHealthGauge, false, false},
    };
    for (const FCase& C : Cases)
    {
        // The feed cannot produce -1 here, so finding it afterwards means a closed gate left the
        // gauge unwritten. Overheated differs: it goes back to 0 when the gauges are hidden.
        g_HudStatus.ModeHealth = g_HudStatus.Heat = -1.0f;
        Player->ControllerFlagsB = C.FlagsB;
        Player->StateChangeFlags = C.StateFlags;
        Player->ZoomSource = C.Zoom ? Zoom : nullptr;
        Feed();
        EXPECT_EQ(g_HudStatus.ModeHealth, C.Shown ? 1.0f : -1.0f); // clamped at 1
        EXPECT_EQ(g_HudStatus.Heat, C.Shown ? 0.99999f : -1.0f);
        EXPECT_EQ(g_HudStatus.Overheated, C.Shown ? 1 : 0);
    }
    // This gives 0.9999 and is not overheated, so the limit lies between this value and the
    // 0.99999 used above.
    Weapon->ChargePercent = 99.99f;
    Player->ControllerFlagsB = 1;
    Player->StateChangeFlags = KVTSTATE_ShowHealthGauge;
    Player->ZoomSource = Zoom;
    Pawn->Health = 25;
    Feed();
    EXPECT_EQ(g_HudStatus.Overheated, 0);
    EXPECT_EQ(g_HudStatus.ModeHealth, 0.25f);
    EXPECT_EQ(g_HudStatus.WeaponFraction, g_HudStatus.Heat);
    // A maximum of 0 must give an empty gauge, not a division by zero.
    Pawn->HealthMax = 0;
    Feed();
    EXPECT_EQ(g_HudStatus.ModeHealth, 0.0f);
}

TEST_F(HudFeedTest, TheInteractionHintNeedsBothBits)
{
    // One bit alone must light neither blink, and both bits together light the two of them.
    const std::pair<u32, u8> Cases[] = {{KVTCF_InteractionHintA | KVTCF_InteractionHintB, 1},
                                        {KVTCF_InteractionHintA, 0},
                                        {KVTCF_InteractionHintB, 0}};
    for (const auto& [Flags, Hint] : Cases)
    {
        Player->ControllerFlags = Flags;
        Feed();
        EXPECT_EQ(g_HudStatus.ActionBlink, Hint) << Flags;
        EXPECT_EQ(g_HudStatus.WeaponBlink, Hint) << Flags;
    }
}

} // namespace
