// The framework AI classes' companions: the goal-type table's destroy and
// deep copy, the AI controller's construction, tick weight and weapon
// forwarding, its destruction with its memory list, and the one-line
// operations of patterns and strategies.
#include "framework/ai/goals.h"
#include "framework/ai/patterns.h"
#include "framework/ai/strategies.h"

#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"

#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{

// Runs the AI classes' small support operations under two fixtures. The table tests need only the
// object system: FillGoalTypes and ExpectGoalTypes build and check the same strings from a tag and
// a record count, so a check also tells whose data a table holds after a copy. The AICompanions
// tests build a whole framework world around each test, because controllers, weapons and the
// ATestEPattern actor are added to it. The destruction tests rely partly on a memory checker,
// since a leak fails no expectation.
class ATestEPattern : public TNeutralActorSlots<AEScriptedPattern>
{
    DECLARE_CLASS(ATestEPattern, AEScriptedPattern, 0, Core)
public:
    ATestEPattern() {}
};

// A table of Records records, record r named "Type<r>" with r + 1 parameter
// records whose strings tell where they are.
void FillGoalTypes(FFactoryTypeTable& Table, s32 Records, const char* Tag)
{
    for (s32 r = 0; r < Records; r++)
    {
        // The reference is taken after Add and used only until the next Add on the same array,
        // since growth may move the records.
        FFactoryTypeDesc& Record = Table[Table.Add()];
        Record.Name = (std::string(Tag) + "Type" + std::to_string(r)).c_str();
        for (s32 p = 0; p <= r; p++)
        {
            FFactoryParamDesc& Param = Record.Params[Record.Params.Add()];
            for (s32 s = 0; s < 4; s++)
                Param.Strings[s] =
                    (std::string(Tag) + std::to_string(r) + "." + std::to_string(p) + "." + std::to_string(s))
                        .c_str();
            // Record 2, parameter 1 gets 21; the values stay distinct while a record has fewer
            // than ten parameters.
            Param.Byte = u8(10 * r + p);
        }
    }
}

void ExpectGoalTypes(const FFactoryTypeTable& Table, s32 Records, const char* Tag)
{
    // A fatal assertion returns from this helper only: it keeps the loops from indexing past a
    // short table, while the calling test runs on.
    ASSERT_EQ(Table.Num(), Records);
    for (s32 r = 0; r < Records; r++)
    {
        EXPECT_STREQ(*Table[r].Name, (std::string(Tag) + "Type" + std::to_string(r)).c_str());
        ASSERT_EQ(Table[r].Params.Num(), r + 1);
        for (s32 p = 0; p <= r; p++)
        {
            for (s32 s = 0; s < 4; s++)
                EXPECT_EQ(std::string(*Table[r].Params[p].Strings[s]), std::string(Tag) + std::to_string(r) +
                                                                           "." + std::to_string(p) + "." +
                                                                           std::to_string(s));
            EXPECT_EQ(Table[r].Params[p].Byte, u8(10 * r + p));
        }
    }
}

class GoalTypeTable : public ObjectSystemTest
{
};

TEST_F(GoalTypeTable, CopyIntoItselfChangesNothing)
{
    FFactoryTypeTable Table;
    FillGoalTypes(Table, 2, "A");
    // EXPECT_EQ compares char pointers by address, unlike EXPECT_STREQ, so the check below can
    // tell kept storage from an equal copy.
    const char* NameText = *Table[1].Name;
    EXPECT_EQ(UEGoalFactory::CopyTypeTable(&Table, &Table), &Table);
    ExpectGoalTypes(Table, 2, "A");
    EXPECT_EQ(*Table[1].Name, NameText); // the same storage, not a copy
    // False leaves the table object alone, as it lives on the stack; its storage goes, hence Max
    // at 0 as well as Num.
    UEGoalFactory::DestroyTypeTable(&Table, false);
    EXPECT_EQ(Table.Num(), 0);
    EXPECT_EQ(Table.Max(), 0);
}

TEST_F(GoalTypeTable, CopyIntoAnotherTableMakesDeepCopies)
{
    // On the heap because DestroyTypeTable is later told to release the table object too.
    FFactoryTypeTable* Source = new FFactoryTypeTable;
    FillGoalTypes(*Source, 2, "S");
    FFactoryTypeTable Copy;
    FillGoalTypes(Copy, 3, "Old"); // replaced, its storage returned
    EXPECT_EQ(UEGoalFactory::CopyTypeTable(&Copy, Source), &Copy);
    // The old table had three records; room for exactly two shows that its storage was replaced
    // and not reused.
    EXPECT_EQ(Copy.Max(), 2);
    ExpectGoalTypes(Copy, 2, "S");
    // Different addresses at both depths, a record's name and a parameter's string, prove that
    // nothing is shared with the source.
    EXPECT_NE(*Copy[0].Name, *(*Source)[0].Name);
    EXPECT_NE(*Copy[1].Params[1].Strings[3], *(*Source)[1].Params[1].Strings[3]);
    // Releasing the source (and the table object) leaves the copy whole.
    UEGoalFactory::DestroyTypeTable(Source, true);
    ExpectGoalTypes(Copy, 2, "S");
    UEGoalFactory::DestroyTypeTable(&Copy, false);
    UEGoalFactory::DestroyTypeTable(nullptr, true);
}

TEST_F(GoalTypeTable, TheClassWideTableStartsEmpty)
{
    // Both are globals, so this holds only while no earlier test in the process leaves entries in
    // them; the tests above fill local tables.
    EXPECT_EQ(GGoalTypeTable.Num(), 0);
    EXPECT_EQ(GLastTravelBlock.Num(), 0);
}

class AICompanions : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        World = std::make_unique<FFrameworkWorld>(Pkg(), "AC");
    }
    void TearDown() override
    {
        // The world goes first, while the object system its objects live in still stands.
        World.reset();
        ObjectSystemTest::TearDown();
    }
    UPackage* Pkg() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("AICompanions", 1)); }
    std::unique_ptr<FFrameworkWorld> World;
};

TEST_F(AICompanions, TheControllerNamesItsNamesNoneAndWeighsOne)
{
    alignas(16) u8 Memory[sizeof(ATestEAIController)];
    // A field the constructor skips keeps the 0xAB pattern and fails the comparison with None;
    // zeroed memory could hide it.
    std::memset(Memory, 0xAB, sizeof(Memory));
    ATestEAIController* Controller = new (Memory) ATestEAIController;
    const FName None(NAME_None);
    for (FName Name : {Controller->Tag, Controller->ScriptNames[0], Controller->ScriptNames[1],
                       Controller->ScriptNameC, Controller->GroupMemberName, Controller->AttachBone,
                       Controller->EventNameA, Controller->EventNameB, Controller->TransitionState})
        EXPECT_EQ(Name, None);
    EXPECT_EQ(Controller->MemoryList.Num(), 0);
    EXPECT_EQ(World->AI->GetTickWeight(), 1);
}

TEST_F(AICompanions, TheControllerHandsItsPawnsWeaponTheValue)
{
    ATestEAIController* AI = World->AI;
    AI->ControllerHookB(3); // no weapon: nothing
    ATestEWeapon* Weapon = World->GiveWeapon(World->AIPawn, "Rifle");
    ATestEWeapon* Second = World->GiveWeapon(World->AIPawn, "Pistol", true);
    AI->ControllerHookB(5);
    ASSERT_EQ(Weapon->Hooks.size(), 1u);
    EXPECT_EQ(Weapon->Hooks[0], std::make_pair(s32(5), static_cast<APawn*>(World->AIPawn)));
    EXPECT_TRUE(Second->Hooks.empty());
    // Without a pawn the controller has no way to the weapon, so the 6 is dropped and the count
    // stays at the one call made with 5.
    AI->Pawn = nullptr;
    AI->ControllerHookB(6);
    EXPECT_EQ(Weapon->Hooks.size(), 1u);
}

TEST_F(AICompanions, DestroyingAControllerReleasesItsMemoryList)
{
    ATestEAIController* Controller = World->AddActor<ATestEAIController>("Forgetful");
    // Twenty entries make the list own storage that the deletion must give back.
    for (s32 i = 0; i < 20; i++)
        Controller->MemoryList.AddItem({World->PlayerPawn, float(i)});
    UObject::DeleteObject(Controller, 3); // a leak shows under the sanitizers
}

TEST_F(AICompanions, PatternsAndStrategiesAnswerTheirOneLineOperations)
{
    ATestEPattern* Pattern = World->AddActor<ATestEPattern>("Pattern");
    EXPECT_EQ(Pattern->GetKindCode(), KIND_Pattern);
    EXPECT_EQ(AEPattern::CastObject(Pattern), Pattern);
    UEStrategyPattern* Strategy = new (Pkg(), FName::FromText("Strategy", 1)) UEStrategyPattern;
    Strategy->StepMember();
    EXPECT_EQ(Strategy->CanMemberAct(nullptr), 1);
    EXPECT_EQ(Strategy->FindMemberNearestPlayer(), nullptr);
    // Called through the base pointer, the kidnap override answers 0 to the same null pawn that
    // the base strategy accepts with 1.
    UEStrategyPattern* Kidnap = new (Pkg(), FName::FromText("Kidnap", 1)) UEStrategyKidnap;
    EXPECT_EQ(Kidnap->CanMemberAct(nullptr), 0); // no pawn
    EXPECT_EQ(Kidnap->FindMemberNearestPlayer(), nullptr);
    // Slots count from 0 and CanMemberAct holds slot 31, so a virtual added to the base has to
    // raise this number.
    EXPECT_EQ(UEStrategyPattern::VirtualSlotCount, 32);
}

} // namespace
