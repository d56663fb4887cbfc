// Goals and the goal factory: the type table published to script, the
// reference count that frees a goal once, the shared goal that nothing
// releases or frees, the "Start" and "End" notifications and the pass-through
// natives.
#include "framework/ai/goals.h"

#include "framework/tarsis.h"

#include "core/object/properties.h"
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Runs goals and their factory against classes assembled at run time, so that script events,
// reflected fields and natives can be exercised without a script package. Each test begins with
// one factory, an owner whose class carries the shared-goal field, and a goal class with recording
// handlers. The helpers make goals with a chosen reference count, place one in the owner's field,
// or run a native on operands given as text. Results are read back from the goal's count, the
// factory's live count, the native's result buffer and the recorded events. The type table is
// global to the process, so it is emptied both before and after each test.
class GoalFactoryTest : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        RegisterTarsisEventNames();
        // Must come before the first query: a table left filled by an earlier test would hide
        // whether this factory fills it.
        UEGoalFactory::DestroyTypeTable(&GGoalTypeTable, false);
        Factory = new (Pkg, N("GoalFactory")) UEGoalFactory;
        // A baseline, not a tally of real goals: one free shows as 9, a second or unwanted one as
        // a further drop.
        Factory->LiveGoalCount = 10;
        // The owner's class is script's: a class with a "SharedGoal" field.
        UClass* OwnerClass = MakeClass("GoalOwner");
        AddProperty<UObjectProperty>(OwnerClass, "SharedGoal")->PropertyClass = UEGoal::StaticClass();
        FinishClass(OwnerClass);
        Factory->Owner = Spawn(OwnerClass, "Owner");
        GoalClass = MakeClass("ScriptGoal", UEGoalMain::StaticClass());
        // The handlers answer differently, 1 for Start and 0 for End, so a notification that
        // returned a fixed value would fail one of the two checks.
        AddRecordingHandler(GoalClass, "Start", 1);
        AddRecordingHandler(GoalClass, "End", 0);
        FinishClass(GoalClass);
    }
    void TearDown() override
    {
        UObject::DeleteKilledObjects();
        UEGoalFactory::DestroyTypeTable(&GGoalTypeTable, false);
        EventRecorderTest::TearDown();
    }
    // Sets the count and factory directly instead of asking the factory for a goal, so
    // LiveGoalCount does not rise here.
    UEGoal* MakeGoal(const char* Name, s32 RefCount)
    {
        UEGoal* Goal = static_cast<UEGoal*>(Spawn(GoalClass, Name));
        Goal->Factory = Factory;
        Goal->RefCount = RefCount;
        return Goal;
    }
    void Share(UEGoal* Goal)
    {
        // The field exists only in the class built by SetUp, with no C++ member to assign, so it
        // is found by name and written at its reflected offset. The lookup is not checked for
        // null: the owner's class must have the field.
        UObjectProperty* Field =
            FindFieldOfClass<UObjectProperty>(Factory->Owner->GetClass(), N("SharedGoal"));
        *reinterpret_cast<UObject**>(reinterpret_cast<u8*>(Factory->Owner) + Field->Offset) = Goal;
    }
    // Operands lists the native's arguments in order as text. Result must be large enough for the
    // native's return value, which callers copy out with memcpy. Each call gets a new harness, but
    // all of them share Locals.
    FNativeCallResult Call(UObject* Object, FNativeFunction Native, const char* Operands, void* Result)
    {
        FNativeCallHarness Harness(Resolver(), Locals);
        return Harness.Call(Object, Native, Operands, Result);
    }

    alignas(16) u8 Locals[64] = {};
    UEGoalFactory* Factory = nullptr;
    UClass* GoalClass = nullptr;
};

TEST_F(GoalFactoryTest, TheFirstQueryFillsTheTypeTableOnce)
{
    FFactoryTypeTable* Table = nullptr;
    // Table goes in null and comes back pointing at the global table, so the factory holds no copy
    // of its own.
    Factory->DescribeTypes(Table);
    ASSERT_EQ(Table, &GGoalTypeTable);
    ASSERT_EQ(Table->Num(), GOAL_TypeCount);
    const std::vector<std::string> Shared = {
        "GoalLocation",  "GoalFocus", "GoalDirection", "GoalTarget",          "GoalSubject", "GoalTag",
        "GoalSound",     "GoalAnim",  "GoalAnimB",     "GoalTimer",           "GoalValue",   "GoalMoveFlags",
        "GoalWaitFlags", "GoalFlag",  "GoalFlagB",     "GoalUpdatePlayerPos", "bInitialized"};
    for (s32 Type = 0; Type < GOAL_TypeCount; Type++)
    {
        const FFactoryTypeDesc& Record = (*Table)[Type];
        // Four types lack the shared parameters. Types 1 and 12 have neither name nor parameters,
        // GOAL_None has a name only, and GOAL_JumpToLabel has a name and three parameters of its
        // own.
        if (Type == 1 || Type == 12 || Type == GOAL_None || Type == GOAL_JumpToLabel)
        {
            EXPECT_EQ(Record.Params.Num(), Type == GOAL_JumpToLabel ? 3 : 0) << Type;
            EXPECT_EQ(Record.Name.Len() == 0, Type == 1 || Type == 12) << Type;
            continue;
        }
        ASSERT_EQ(Record.Params.Num(), 17) << Type;
        for (s32 p = 0; p < 17; p++)
        {
            EXPECT_EQ(std::string(*Record.Params[p].Strings[0]), Shared[p]) << Type;
            EXPECT_EQ(std::string(*Record.Params[p].Strings[1]), Shared[p]) << Type;
            EXPECT_EQ(Record.Params[p].Byte, 0);
        }
    }
    EXPECT_STREQ(*(*Table)[0].Name, "GOAL_Idle");
    EXPECT_STREQ(*(*Table)[25].Name, "GOAL_JumpToWall");
    EXPECT_STREQ(*(*Table)[GOAL_None].Name, "GOAL_None");
    // Strings 0 and 1 were checked above; string 2 holds the parameter's type and string 3 its
    // default, which is empty for a vector.
    const FFactoryParamDesc& Location = (*Table)[GOAL_Main].Params[0];
    EXPECT_STREQ(*Location.Strings[2], "vector");
    EXPECT_EQ(Location.Strings[3].Len(), 0);
    // Parameter indices follow the Shared list: 11 is GoalMoveFlags and 9 is GoalTimer.
    const FFactoryParamDesc& MoveFlags = (*Table)[7].Params[11];
    EXPECT_STREQ(*MoveFlags.Strings[2], "Actor.MoveFlags");
    EXPECT_STREQ(*MoveFlags.Strings[3], "none");
    EXPECT_STREQ(*(*Table)[7].Params[9].Strings[3], "0.0");
    const TArray<FFactoryParamDesc>& Jump = (*Table)[GOAL_JumpToLabel].Params;
    EXPECT_STREQ(*Jump[0].Strings[0], "ProcessImmediatly");
    EXPECT_STREQ(*Jump[0].Strings[3], "TRUE");
    EXPECT_STREQ(*Jump[1].Strings[2], "name");
    // Compared character by character, double space included, so tidying the text in the table
    // breaks this check.
    EXPECT_STREQ(*Jump[2].Strings[1], "GroupTag of pattern  if none current NPC Pattern");

    // A later query, through another factory, finds the same table unchanged.
    const char* IdleName = *(*Table)[0].Name;
    UEGoalFactory* Other = new (Pkg, N("OtherFactory")) UEGoalFactory;
    FFactoryTypeTable* Again = nullptr;
    Other->DescribeTypes(Again);
    EXPECT_EQ(Again, Table);
    EXPECT_EQ(Again->Num(), GOAL_TypeCount);
    // Compares the addresses of the characters, not the text: rebuilding the table with equal
    // strings could still fail here.
    EXPECT_EQ(*(*Again)[0].Name, IdleName);
    EXPECT_EQ((*Again)[GOAL_Main].Params.Num(), 17);
}

// The count runs 1, 2, 1, 0, -1. Only the step that lands exactly on 0 takes the live count from
// 10 to 9.
TEST_F(GoalFactoryTest, TheReleaseThatReachesZeroFreesTheGoalOnce)
{
    UEGoal* Goal = MakeGoal("Goal", 1);
    Goal->AddRef();
    EXPECT_EQ(Goal->RefCount, 2);
    Goal->Release();
    EXPECT_EQ(Factory->LiveGoalCount, 10);
    Goal->Release();
    EXPECT_EQ(Goal->RefCount, 0);
    EXPECT_EQ(Factory->LiveGoalCount, 9);
    // The freed goal can still be read here because killed objects stay in memory until
    // DeleteKilledObjects; the pointer must not be used after that call.
    Goal->Release(); // below 0: nothing further
    EXPECT_EQ(Goal->RefCount, -1);
    EXPECT_EQ(Factory->LiveGoalCount, 9);
    UObject::DeleteKilledObjects();
}

TEST_F(GoalFactoryTest, AGoalWithoutAFactoryReachingZeroIsLeftAlone)
{
    UEGoal* Goal = MakeGoal("Orphan", 1);
    // With no factory to hand the goal back to, the count still drops to 0 but no live count
    // changes.
    Goal->Factory = nullptr;
    Goal->Release();
    EXPECT_EQ(Goal->RefCount, 0);
    EXPECT_EQ(Factory->LiveGoalCount, 10);
}

TEST_F(GoalFactoryTest, TheSharedGoalIsNeverReleasedNorFreed)
{
    // A count of 1 makes the check sharp: a single release that got through would bring it to 0
    // and the live count to 9.
    UEGoal* SharedGoal = MakeGoal("Shared", 1);
    Share(SharedGoal);
    Factory->ReleaseGoal(SharedGoal);
    Factory->FreeGoal(SharedGoal);
    EXPECT_EQ(SharedGoal->RefCount, 1);
    EXPECT_EQ(Factory->LiveGoalCount, 10);

    // Through the natives, with the goal as an object constant.
    alignas(16) u8 Result[32] = {};
    // The operand refers to the goal by its object name, which the harness resolves.
    const std::string Operand = std::string("ObjectConst ") + SharedGoal->GetName();
    s32 Answer = -1;
    EXPECT_TRUE(
        Call(Factory, static_cast<FNativeFunction>(&UEGoalFactory::execReleaseGoal), Operand.c_str(), Result)
            .EndStepped);
    std::memcpy(&Answer, Result, sizeof(Answer));
    EXPECT_EQ(Answer, 0);
    EXPECT_TRUE(
        Call(Factory, static_cast<FNativeFunction>(&UEGoalFactory::execFreeGoal), Operand.c_str(), Result)
            .EndStepped);
    EXPECT_EQ(SharedGoal->RefCount, 1);
    EXPECT_EQ(Factory->LiveGoalCount, 10);

    // Another goal goes through both.
    UEGoal* Goal = MakeGoal("Plain", 1);
    const std::string Plain = std::string("ObjectConst ") + Goal->GetName();
    Call(Factory, static_cast<FNativeFunction>(&UEGoalFactory::execReleaseGoal), Plain.c_str(), Result);
    // One release from 1 both zeroes the count and frees the goal, so the live count falls without
    // a separate free call.
    EXPECT_EQ(Goal->RefCount, 0);
    EXPECT_EQ(Factory->LiveGoalCount, 9);
    // Freeing a null goal is accepted and leaves the live count at 9.
    Call(Factory, static_cast<FNativeFunction>(&UEGoalFactory::execFreeGoal), "NoObject", Result);
    EXPECT_EQ(Factory->LiveGoalCount, 9);
    UObject::DeleteKilledObjects();
}

TEST_F(GoalFactoryTest, ThePassNativesAnswerTheirArgument)
{
    alignas(16) u8 Result[32] = {};
    EXPECT_TRUE(
        Call(Factory, static_cast<FNativeFunction>(&UEGoalFactory::execPassType), "ByteConst 7", Result)
            .EndStepped);
    s32 Type = 0;
    // The argument is a byte constant, but the answer is read as a 32-bit integer.
    std::memcpy(&Type, Result, sizeof(Type));
    EXPECT_EQ(Type, 7);
    UEGoal* Goal = MakeGoal("Passed", 0);
    const std::string Operand = std::string("ObjectConst ") + Goal->GetName();
    EXPECT_TRUE(
        Call(Factory, static_cast<FNativeFunction>(&UEGoalFactory::execPassGoal), Operand.c_str(), Result)
            .EndStepped);
    UObject* Answer = nullptr;
    std::memcpy(&Answer, Result, sizeof(Answer));
    EXPECT_EQ(Answer, Goal);
}

TEST_F(GoalFactoryTest, StartAndEndRaiseTheGoalsEventsAndAnswerTheirBool)
{
    UEGoal* Goal = MakeGoal("Notified", 1);
    alignas(16) u8 Result[32] = {};
    // Start takes one object argument; End, below, takes an object and a float, so the operand
    // texts differ.
    EXPECT_TRUE(
        Call(Goal, static_cast<FNativeFunction>(&UEGoal::execNotifyStart), "NoObject", Result).EndStepped);
    u32 Answer = 0;
    std::memcpy(&Answer, Result, sizeof(Answer));
    EXPECT_EQ(Answer, 1u);
    EXPECT_TRUE(
        Call(Goal, static_cast<FNativeFunction>(&UEGoal::execNotifyEnd), "NoObject FloatConst 1.5", Result)
            .EndStepped);
    // Result is reused and held 1 after Start, so a 0 here is End's own answer.
    std::memcpy(&Answer, Result, sizeof(Answer));
    EXPECT_EQ(Answer, 0u);
    // Comparing the whole list also proves the order, and that each event was raised exactly once.
    EXPECT_EQ(EventsOf(Goal), (std::vector<std::string>{"Start", "End"}));

    // A goal class without the events answers false.
    UEGoal* Plain = new (Pkg, N("PlainGoal")) UEGoalExtended;
    EXPECT_EQ(Plain->NotifyStart(), 0);
    EXPECT_EQ(Plain->NotifyEnd(), 0);
}

} // namespace
