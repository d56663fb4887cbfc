// The AI support objects as script and native code use them: factory type
// tables and their queries, the object list with its natives, and the patrol
// record's destroy step.
#include "engine/world/ai_support.h"
#include "engine/world/tests/support/actor_native_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A factory that answers with a table the test fills.
class UTableFactory : public UIFactory
{
    DECLARE_CLASS(UTableFactory, UIFactory, 0, Core)
public:
    UTableFactory() {}
    // Hands out the address of the member, not a copy, so what a test writes into Table is what
    // the natives read. The factory keeps ownership.
    void DescribeTypes(FFactoryTypeTable*& Out) override { Out = &Table; }
    FFactoryTypeTable Table;
};

class AISupport : public ActorNativeTest
{
protected:
    // Five actors serve as list values, entered in Symbols as Item0 to Item4 so that script text
    // and the Items array name the same objects.
    void SetUp() override
    {
        ActorNativeTest::SetUp();
        List = new (Package(), Named("List")) UESList;
        Symbols["List"] = List;
        for (s32 i = 0; i < 5; i++)
        {
            const std::string Name = "Item" + std::to_string(i);
            Items.push_back(Builder->AddActor<ATestActor>(Name.c_str()));
            Symbols[Name] = Items.back();
        }
    }
    void TearDown() override
    {
        // Strings written into the script locals hold memory of their own and are emptied by hand
        // before the base fixture tears down. The step is 2 because a string spills over into the
        // next local.
        for (s32 i = 0; i < 8; i += 2)
            Var<FString>(i).Empty();
        ActorNativeTest::TearDown();
    }
    std::vector<UObject*> Values() const
    {
        // Follows the links from the head, so comparing the result checks the order as well as the
        // contents.
        std::vector<UObject*> Out;
        for (UEListNode* Node = List->Head; Node; Node = Node->Next)
            Out.push_back(Node->Value);
        return Out;
    }
    UESList* List = nullptr;
    std::vector<UObject*> Items;
};

TEST_F(AISupport, TypeTablesGrowAndCopy)
{
    FFactoryTypeTable Table;
    // Naming type 28 in an empty table grows it to 29 entries, since the type is the index. The
    // skipped entries 0 to 27 must be properly constructed, with empty names and no descriptions.
    EXPECT_EQ(UIFactory::SetTypeName(Table, 28, "Last"), 28);
    ASSERT_EQ(Table.Num(), 29);
    EXPECT_EQ(Table.Max(), 37);
    for (s32 i = 0; i < 28; i++)
    {
        EXPECT_EQ(Table[i].Name.Len(), 0) << i;
        EXPECT_EQ(Table[i].Params.Num(), 0) << i;
    }
    EXPECT_STREQ(*Table[28].Name, "Last");
    EXPECT_EQ(UIFactory::SetTypeName(Table, 3, "Third"), 3);
    EXPECT_EQ(Table.Num(), 29) << "naming a present type does not grow";

    // The last valid type is 28. The 0 returned here is also the index of a first description, as
    // the next call shows, so the result alone does not tell a refusal from a success.
    EXPECT_EQ(UIFactory::AddParam(Table, 29, "a", "b", "c", "d", 1), 0) << "type past the table";
    EXPECT_EQ(UIFactory::AddParam(Table, 5, "old", "b", "c", "d", 9), 0);
    for (s32 i = 0; i < 17; i++)
        EXPECT_EQ(UIFactory::AddParam(Table, 3, ("p" + std::to_string(i)).c_str(), "b", "c", "d", u8(i)), i);
    // The target comes first and the source second. The copies go behind what the target already
    // has, 1 + 17 = 18 descriptions, and the result is the last source index copied, 17 - 1 = 16.
    // An empty source gives -1 in the same way.
    EXPECT_EQ(UIFactory::CopyParams(Table, 5, 3), 16);
    ASSERT_EQ(Table[5].Params.Num(), 18);
    EXPECT_STREQ(*Table[5].Params[0].Strings[0], "old");
    EXPECT_STREQ(*Table[5].Params[17].Strings[0], "p16");
    EXPECT_EQ(Table[5].Params[17].Byte, 16);
    EXPECT_EQ(UIFactory::CopyParams(Table, 5, 7), -1) << "a source without descriptions";
    // Onto itself the copy doubles the descriptions once and ends.
    EXPECT_EQ(UIFactory::CopyParams(Table, 3, 3), 16);
    // 17 + 17 = 34. The source count has to be fixed before the first append, because here source
    // and target are one array and a bound read on each pass would grow with it.
    EXPECT_EQ(Table[3].Params.Num(), 34);
}

TEST_F(AISupport, FactoryQueriesAnswerInRangeOnly)
{
    UTableFactory* Factory = new (Package(), Named("Factory")) UTableFactory;
    // Naming type 1 also creates type 0, so the count is 2 and type 2 is the first one out of
    // range.
    UIFactory::SetTypeName(Factory->Table, 1, "Goal");
    UIFactory::AddParam(Factory->Table, 1, "A", "B", "C", "D", 7);
    UIFactory* Plain = new (Package(), Named("PlainFactory")) UIFactory;

    Call(Factory, &UIFactory::execGetTypeCount, "");
    EXPECT_EQ(ResultAs<s32>(), 2);
    Call(Plain, &UIFactory::execGetTypeCount, "");
    EXPECT_EQ(ResultAs<s32>(), 0) << "the base gives no table";

    // The marker shows whether the output was written. A query that fails must leave the caller's
    // variable alone, not empty it.
    Var<FString>(0) = "kept";
    Call(Factory, &UIFactory::execGetTypeName, "ByteConst 1 LocalVariable V0");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    EXPECT_STREQ(*Var<FString>(0), "Goal");
    Var<FString>(0) = "kept";
    Call(Factory, &UIFactory::execGetTypeName, "ByteConst 2 LocalVariable V0");
    EXPECT_EQ(ResultAs<u32>(), 0u);
    EXPECT_STREQ(*Var<FString>(0), "kept");

    Call(Factory, &UIFactory::execGetParamCount, "ByteConst 1");
    EXPECT_EQ(ResultAs<s32>(), 1);
    Call(Factory, &UIFactory::execGetParamCount, "ByteConst 2");
    EXPECT_EQ(ResultAs<s32>(), 0);

    // A string takes more than one 16-byte local: the strings go to the even ones.
    const char* Outs =
        " LocalVariable V0 LocalVariable V2 LocalVariable V4 LocalVariable V6 LocalVariable V8";
    // A marker for the byte output, like the string above. Type 1 has a single description, so
    // index 1 is already too far and nothing may be written.
    Var<u8>(8) = 99;
    Call(Factory, &UIFactory::execGetParamDesc, (std::string("ByteConst 1 IntConst 1") + Outs).c_str());
    EXPECT_EQ(ResultAs<u32>(), 0u) << "index equal to the count";
    EXPECT_STREQ(*Var<FString>(0), "kept");
    EXPECT_EQ(Var<u8>(8), 99);
    Call(Factory, &UIFactory::execGetParamDesc, (std::string("ByteConst 1 IntConst 0") + Outs).c_str());
    EXPECT_EQ(ResultAs<u32>(), 1u);
    EXPECT_STREQ(*Var<FString>(0), "A");
    EXPECT_STREQ(*Var<FString>(6), "D");
    EXPECT_EQ(Var<u8>(8), 7);
    // The base supplies no table, so the query must cope with that before it looks at type or
    // index.
    Call(Plain, &UIFactory::execGetParamDesc, (std::string("ByteConst 0 IntConst 0") + Outs).c_str());
    EXPECT_EQ(ResultAs<u32>(), 0u);
}

TEST_F(AISupport, InsertBeforeFindsItsPlaceOrChangesNothing)
{
    // Item4 is not in the list, but an empty list ignores the reference and takes the value as its
    // only node. In a list with nodes a missing reference inserts nothing, as the last call shows.
    Call(List, &UESList::execInsertBefore, "ObjectConst Item0 ObjectConst Item4");
    EXPECT_EQ(Values(), (std::vector<UObject*>{Items[0]})) << "an empty list takes it";
    for (s32 i : {1, 2})
        Call(List, &UESList::execAppend, ("ObjectConst Item" + std::to_string(i)).c_str());
    // The reference is the first node, so the insertion has to move Head as well as the links.
    Call(List, &UESList::execInsertBefore, "ObjectConst Item3 ObjectConst Item0");
    EXPECT_EQ(Values(), (std::vector<UObject*>{Items[3], Items[0], Items[1], Items[2]}));
    Call(List, &UESList::execInsertBefore, "ObjectConst Item4 ObjectConst Item1");
    EXPECT_EQ(Values(), (std::vector<UObject*>{Items[3], Items[0], Items[4], Items[1], Items[2]}))
        << "before the third node: between the second and third";
    Call(List, &UESList::execInsertBefore, "ObjectConst Item4 ObjectConst Self");
    Call(List, &UESList::execCount, "");
    EXPECT_EQ(ResultAs<s32>(), 5) << "no node holds the reference";
    // Every node lives in the list's outer.
    for (UEListNode* Node = List->Head; Node; Node = Node->Next)
        EXPECT_EQ(Node->GetOuter(), List->GetOuter());
}

TEST_F(AISupport, RemovalsTakeTheFirstMatchAndDeleteTheNode)
{
    // Item0 is in the list twice, so the test can tell removing the first match from removing
    // every match.
    for (s32 i : {0, 1, 0, 2})
        List->Append(Items[i]);
    UEListNode* FirstNode = List->Head;
    // Read before the removal, because the node may not be touched once it is deleted. Afterwards
    // only the pointer's value is compared with the table entry.
    const s32 FirstIndex = FirstNode->Index;
    Call(List, &UESList::execRemove, "ObjectConst Item0");
    EXPECT_EQ(Values(), (std::vector<UObject*>{Items[1], Items[0], Items[2]}));
    EXPECT_NE(GObjectTable[FirstIndex], FirstNode) << "the node was deleted";
    // Removing a value that is not in the list changes nothing.
    Call(List, &UESList::execRemove, "ObjectConst Item4");
    EXPECT_EQ(List->Count(), 3);

    // PopFront returns the value it takes off, while execRemoveFront just drops the front node,
    // here the second Item0.
    EXPECT_EQ(List->PopFront(), Items[1]);
    Call(List, &UESList::execRemoveFront, "");
    EXPECT_EQ(Values(), (std::vector<UObject*>{Items[2]}));
    Call(List, &UESList::execEmpty, "");
    EXPECT_TRUE(List->IsEmpty());
    // Both ways of taking the front must accept an empty list: the native does nothing and
    // PopFront returns null.
    Call(List, &UESList::execRemoveFront, "");
    EXPECT_EQ(List->PopFront(), nullptr);
    Call(List, &UESList::execCount, "");
    EXPECT_EQ(ResultAs<s32>(), 0);
}

TEST_F(AISupport, PatrolInfoLetsGoOfItsArraysOnDestroy)
{
    UEPatrolInfo* Patrol = new (Package(), Named("Patrol")) UEPatrolInfo;
    // Each array gets an entry so that it owns memory. The checks below ask for zero capacity and
    // a null pointer too, since an array that is merely emptied could keep its allocation.
    for (TArray<u32>& Array : Patrol->PatrolArrays)
        Array.AddItem(5);
    Patrol->Reference = List;
    // Called directly and not through delete, so the object's memory is still there and its fields
    // can be read afterwards.
    Patrol->DestroyObject();
    for (TArray<u32>& Array : Patrol->PatrolArrays)
    {
        EXPECT_EQ(Array.Num(), 0);
        EXPECT_EQ(Array.Max(), 0);
        EXPECT_EQ(Array.GetData(), nullptr);
    }
    EXPECT_EQ(Patrol->Reference, nullptr);
}

} // namespace
