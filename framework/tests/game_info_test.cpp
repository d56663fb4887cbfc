// The framework's game info: the perception slot, the level info's random
// pick, the automatic quick save and the input action names (natives 552 and
// 553); the level info's group-weapon pass through level-info native 1532.
#include "framework/game_info.h"

#include "framework/tests/support/framework_world.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"

#include "core/base/runtime_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Ticks the game info of a fresh world and calls natives on it with operands given as text. Locals
// is raw storage shared by the string local and the call harness, so strings placed there are
// emptied by the test that made them.
class TarsisGameInfo : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        World = std::make_unique<FFrameworkWorld>(Pkg, "GI");
        Game = World->Game;
        // Starts the frame count away from frame 5, the one in which the quick save may go out.
        GFrameCounter = 1;
    }
    void TearDown() override
    {
        World.reset();
        EventRecorderTest::TearDown();
    }
    FNativeCallResult Call(UObject* Object, FNativeFunction Native, const char* Operands, void* Result)
    {
        FNativeCallHarness Harness(Resolver(), Locals);
        return Harness.Call(Object, Native, Operands, Result);
    }
    // A string local S0 in the first 16-byte slot of Locals.
    FString& StringLocal()
    {
        UClass* Holder = MakeRecordingClass("GameInfoLocals", {});
        UFunction* Function = AddFunction(Holder, "Locals");
        // The property only describes the local: its name lets the operand text find it, and
        // offset 0 makes the native read the string built at the start of Locals.
        UStrProperty* Local = AddProperty<UStrProperty>(Function, "S0");
        Local->Offset = 0;
        Local->ElementSize = sizeof(FString);
        return *new (Locals) FString;
    }
    alignas(16) u8 Locals[32] = {};
    std::vector<std::string> QuickSaves() const
    {
        // Keeps exact matches only, so other commands sent to the engine during a tick do not
        // disturb the count.
        std::vector<std::string> Found;
        for (const std::string& Command : World->Engine->Commands)
            if (Command == "QUICKSAVE") Found.push_back(Command);
        return Found;
    }
    std::unique_ptr<FFrameworkWorld> World;
    ATarsisGameInfo* Game = nullptr;
};

TEST_F(TarsisGameInfo, ThePerceptionSlotCyclesAndTheWorkCountClearsEveryTick)
{
    Game->CurrentPerceptionSlot = 0;
    std::vector<s32> Slots;
    for (s32 i = 0; i < 4; i++)
    {
        // Set again in each round, so that every tick has something to clear.
        Game->PerceptionWorkCount = 7;
        Game->Tick(0.1f, 0);
        Slots.push_back(Game->CurrentPerceptionSlot);
        EXPECT_EQ(Game->PerceptionWorkCount, 0);
    }
    // The slot steps up by one and wraps after 2: from 0 it goes to 1, 2, 0 and 1.
    EXPECT_EQ(Slots, (std::vector<s32>{1, 2, 0, 1}));
}

TEST_F(TarsisGameInfo, OneQuickSaveGoesOutInTheFifthFrameWhenAsked)
{
    Game->GameInfoFlags = GAMEINFO_QuickSaveOnStart;
    for (u64 Frame = 1; Frame <= 8; Frame++)
    {
        GFrameCounter = Frame;
        Game->Tick(0.1f, 0);
        // The size stays 1 in frames 6 to 8, so the save belongs to frame 5 itself and not to
        // every frame from the fifth on.
        EXPECT_EQ(QuickSaves().size(), Frame < 5 ? 0u : 1u) << Frame;
    }
    // A new map load starts the count again.
    GFrameCounter = 5;
    // A second save goes out although one was sent before: the decision rests on the frame counter
    // and the flag, not on a memory of the earlier save.
    Game->Tick(0.1f, 0);
    EXPECT_EQ(QuickSaves().size(), 2u);

    World->Engine->Commands.clear();
    Game->GameInfoFlags = 0;
    GFrameCounter = 5;
    Game->Tick(0.1f, 0);
    EXPECT_TRUE(QuickSaves().empty());
}

TEST_F(TarsisGameInfo, TheRandomPickStopsAtAFlaggedActorOrKeepsTheLastDraw)
{
    ATarsisLevelInfo* Info = World->Info;
    // An empty list draws nothing.
    Info->RandomPickIndex = 42;
    // The 42 is no possible index here, so finding it unchanged proves that nothing was written.
    Game->Tick(0.1f, 0);
    EXPECT_EQ(Info->RandomPickIndex, 42);

    // No actor carries the flag: 2 × 3 draws, the last one stays.
    ATestActor* Plain[3];
    for (s32 i = 0; i < 3; i++)
    {
        Plain[i] = World->AddActor<ATestActor>(("Plain" + std::to_string(i)).c_str());
        Info->RandomPickList.AddItem(Plain[i]);
    }
    // The empty entry still counts towards the length: the draws stay modulo 3 and their limit
    // stays 6.
    Info->RandomPickList[1] = nullptr; // an empty entry is skipped
    appRandInit(77);
    s32 Expected = -1;
    // Replays the six draws from the same seed; each overwrites the last, so Expected ends as the
    // sixth. The seed must be set again before the tick, or the tick would continue the sequence.
    for (s32 i = 0; i < 6; i++)
        Expected = appRand() % 3;
    appRandInit(77);
    Game->Tick(0.1f, 0);
    EXPECT_EQ(Info->RandomPickIndex, Expected);
    // The draws left the generator where six draws leave it.
    const s32 Next = appRand();
    appRandInit(77);
    for (s32 i = 0; i < 6; i++)
        appRand();
    EXPECT_EQ(appRand(), Next);

    // A flagged actor ends the drawing at its index.
    Plain[2]->KindFlags |= KF_RandomPickable;
    // Only index 2 carries the flag. The fixed seed makes the run repeatable, and the result is 2
    // because the drawing stops there and does not go on to the sixth draw.
    appRandInit(77);
    Game->Tick(0.1f, 0);
    EXPECT_EQ(Info->RandomPickIndex, 2);
}

TEST_F(TarsisGameInfo, InputActionNamesAndCodes)
{
    struct FCase
    {
        const char* Name;
        s32 Code;
    };
    // Several names share a code, such as DPadUp, AnalogUp and MoveForward with 1. The match is
    // exact: a different case, a trailing space or an empty name gives 0.
    const FCase Names[] = {
        {"DPadUp", 1},    {"AnalogUp", 1},    {"MoveForward", 1}, {"MoveBackward", 2}, {"StrafeLeft", 3},
        {"DPadRight", 4}, {"Interaction", 9}, {"Fire", 13},       {"BackButton", 21},  {"analogup", 0},
        {"", 0},          {"Fire ", 0},
    };
    for (const FCase& C : Names)
        EXPECT_EQ(ATarsisGameInfo::GetInputActionCode(C.Name), C.Code) << C.Name;
    // The way back is not symmetric: codes 1 to 4 give only the Analog names. Codes without a
    // name, including 0, -1 and 22, give an empty string.
    const FCase Codes[] = {
        {"AnalogUp", 1}, {"AnalogDown", 2},  {"AnalogLeft", 3}, {"AnalogRight", 4}, {"", 5},  {"", 7},
        {"", 8},         {"Interaction", 9}, {"SwitchROF", 20}, {"BackButton", 21}, {"", 22}, {"", 0},
        {"", -1}};
    for (const FCase& C : Codes)
        EXPECT_STREQ(ATarsisGameInfo::GetInputActionName(C.Code), C.Name) << C.Code;

    alignas(16) u8 Result[32] = {};
    FString& Action = StringLocal();
    Action = "StrafeRight";
    auto R = Call(Game, static_cast<FNativeFunction>(&ATarsisGameInfo::execGetInputActionCode),
                  "LocalVariable S0", Result);
    // Releases the text by hand, as no destructor runs for a string placed in Locals.
    Action.Empty();
    EXPECT_EQ(R.Code, u32(NR_Value));
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(*reinterpret_cast<s32*>(Result), 4);
    FString& Text = *reinterpret_cast<FString*>(Result);
    // Result still holds the integer 4 of the previous call. A proper empty string has to be
    // constructed over it before the native assigns to it, or the assignment would take those
    // bytes for a string's own data.
    new (&Text) FString;
    R = Call(Game, static_cast<FNativeFunction>(&ATarsisGameInfo::execGetInputActionName), "IntConst 1",
             Result);
    EXPECT_EQ(R.Code, u32(NR_Value));
    EXPECT_TRUE(R.EndStepped);
    EXPECT_STREQ(*Text, "AnalogUp");
    Text.Empty();
}

TEST_F(TarsisGameInfo, TheLevelInfoMarksTheWeaponsOfLivingGroupMembers)
{
    AEAIPawn* Living = World->AIPawn;
    ATestEWeapon* Main = World->GiveWeapon(Living, "Main");
    ATestEWeapon* Second = World->GiveWeapon(Living, "Second", true);
    ATestEAIController* DeadController = World->AddMember("Dead", "DeadPawn");
    AEPawn* Dead = AEPawn::CastObject(DeadController->Pawn);
    // Zero already counts as dead; the negative health further down covers the other side of the
    // limit.
    Dead->Health = 0;
    ATestEWeapon* DeadWeapon = World->GiveWeapon(Dead, "DeadWeapon");
    ATestEAIController* PlainController = World->AddMember("Plain", "PlainPawn");
    AEPawn* NotAPawn = AEPawn::CastObject(PlainController->Pawn);
    // This member is alive and armed, so the missing pawn flag is the only reason for its weapon
    // to be passed over.
    NotAPawn->KindFlags &= ~u32(KF_Pawn);
    ATestEWeapon* PlainWeapon = World->GiveWeapon(NotAPawn, "PlainWeapon");
    World->AddMember("Unarmed", "UnarmedPawn"); // no weapons: nothing to mark
    ATestEAIController* NoPawn = World->AddMember("NoPawn", "Gone");
    // A controller may stay in the group after its pawn is gone, so the pass has to check the
    // pointer before it looks at health or weapons.
    NoPawn->Pawn = nullptr;
    DeadWeapon->WeaponFlags = 0x1; // marks set earlier stay
    Main->WeaponFlags = 0x1;

    // Through level-info native 1532, which calls the level info's hook.
    alignas(16) u8 Result[32] = {};
    auto R = Call(World->Info, static_cast<FNativeFunction>(&ALevelInfo::execCallLevelHook), "", Result);
    EXPECT_EQ(R.Code, u32(NR_NoValue));
    // The mark is added to the bits already there: 0x1 with the mark 0x80 gives 0x81. The second
    // weapon started without bits and holds the mark alone.
    EXPECT_EQ(Main->WeaponFlags, 0x81u);
    EXPECT_EQ(Second->WeaponFlags, u32(WEAPON_GroupMarked));
    EXPECT_EQ(DeadWeapon->WeaponFlags, 0x1u);
    EXPECT_EQ(PlainWeapon->WeaponFlags, 0u);

    Main->WeaponFlags = 0;
    Living->Health = -5;
    // Called directly this time. Main was reset to 0 and stays so because its owner is now dead,
    // while Second keeps the mark of the first pass.
    World->Info->MarkGroupWeapons();
    EXPECT_EQ(Main->WeaponFlags, 0u);
    EXPECT_EQ(Second->WeaponFlags, u32(WEAPON_GroupMarked)); // not cleared
}

} // namespace
