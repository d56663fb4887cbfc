// Variable natives run from byte code: dynamic and static array elements,
// length, insertion and removal, structure members and comparisons, member
// access through a none object, and switch statements.
#include "core/natives/tests/natives_fixture.h"
#include "core/tests/support/fatal_check.h"

#include <vector>

namespace natives_variables_test
{
// Gives the script object one variable of each kind the natives work on, and two functions to
// call. Each test starts with Ints holding 1, 2, 3.
class VariableNativesTest : public NativesTest
{
protected:
    // Variables and functions are declared first, then Start is called, and only then is Ints
    // filled, because Array() reaches into the object itself.
    void SetUp() override
    {
        NativesTest::SetUp();
        Ints = AddProperty<UArrayProperty>(Host, "Ints");
        // A dynamic array describes its elements through Inner, here a plain int owned by the
        // array property.
        Ints->Inner = CreateObject<UIntProperty>(UIntProperty::StaticClass(), Ints, N("Inner"), 0);
        Fixed = AddProperty<UIntProperty>(Host, "Fixed");
        // Makes Fixed an array of three ints stored in the object, with valid indices 0 to 2.
        Fixed->ArrayDim = 3;
        Pair = CreateObject<UStruct>(UStruct::StaticClass(), Host, N("PairStruct"), 0);
        // Lets listings refer to the structure by name, as the StructCmpEq and StructCmpNe
        // operands do.
        Symbols["PairStruct"] = Pair;
        AddProperty<UIntProperty>(Pair, "PairA");
        AddProperty<UIntProperty>(Pair, "PairB");
        // Pair is laid out here by hand, before the properties that use it as their type are
        // added.
        Pair->LayoutProperties(Ar, 1);
        First = AddProperty<UStructProperty>(Host, "First");
        Second = AddProperty<UStructProperty>(Host, "Second");
        First->Struct = Second->Struct = Pair;
        Count = AddProperty<UIntProperty>(Host, "Count");
        Small = AddProperty<UByteProperty>(Host, "Small");
        Text = AddProperty<UStrProperty>(Host, "Text");
        Other = AddProperty<UObjectProperty>(Host, "Other");
        // Bump() adds one to Count and returns the new value.
        // MakePair() fills a local pair and returns that local.
        UFunction* MakePair = AddFunction(Host, "MakePair");
        // MadePair is the return value and LocalPair an ordinary local, so the function returns
        // data that lives in its own frame.
        AddProperty<UStructProperty>(MakePair, "MadePair", CPF_Parm | CPF_ReturnParm)->Struct = Pair;
        AddProperty<UStructProperty>(MakePair, "LocalPair")->Struct = Pair;
        FinishFunction(MakePair, "Let StructMember PairB LocalVariable LocalPair IntConst 77 "
                                 "Return LocalVariable LocalPair");
        UFunction* Bump = AddFunction(Host, "Bump");
        AddProperty<UIntProperty>(Bump, "BumpResult", CPF_Parm | CPF_ReturnParm);
        FinishFunction(Bump, "Return Native 163 InstanceVariable Count EndFunctionParms");
        Start();
        for (s32 V : {1, 2, 3})
            Array().AddItem(V);
    }
    // A reference to the live array, so tests can inspect it or refill it without going through
    // byte code.
    TArray<s32>& Array() { return Var<TArray<s32>>(Ints); }
    // Copies the elements into a vector, which compares and prints as a whole; an emptied array
    // gives an empty vector.
    std::vector<s32> Elements()
    {
        return std::vector<s32>(Array().GetData(), Array().GetData() + Array().Num());
    }

    UArrayProperty* Ints = nullptr;
    UIntProperty* Fixed = nullptr;
    UStruct* Pair = nullptr;
    UStructProperty *First = nullptr, *Second = nullptr;
    UIntProperty* Count = nullptr;
    UByteProperty* Small = nullptr;
    UStrProperty* Text = nullptr;
    UObjectProperty* Other = nullptr;
};
} // namespace natives_variables_test
using namespace natives_variables_test;

TEST_F(VariableNativesTest, AssigningPastTheEndGrowsReadingDoesNot)
{
    // Writing index 5 takes the count from 3 to 6, and the skipped elements 3 and 4 come out as
    // zero.
    Exec("Let DynArrayElement IntConst 5 InstanceVariable Ints IntConst 9");
    EXPECT_EQ(Elements(), (std::vector<s32>{1, 2, 3, 0, 0, 9}));

    u32 Code;
    EXPECT_EQ(EvalInt("DynArrayElement IntConst 7 InstanceVariable Ints", &Code), 0);
    // The result code tells a missing element from one that really holds 0: NR_NullContext here,
    // NR_Variable for an element that exists.
    EXPECT_EQ(Code, u32(NR_NullContext));
    EXPECT_EQ(EvalInt("DynArrayElement IntConst 5 InstanceVariable Ints", &Code), 9);
    EXPECT_EQ(Code, u32(NR_Variable));
    // A read past the end leaves the reader's own zero default.
    EXPECT_EQ(
        EvalInt("Native 146 DynArrayElement IntConst 8 InstanceVariable Ints IntConst 4 EndFunctionParms"),
        4);
    // The reads at 7 and 8 were both past the end and still added nothing.
    EXPECT_EQ(Array().Num(), 6);
}

TEST_F(VariableNativesTest, NegativeAndHugeIndicesChangeNothing)
{
    // One index is negative, one is the largest int, so that index + 1 would overflow, and one is
    // a valid number that would need about 20 MB of elements.
    for (const char* Index : {"IntConst -1", "IntConst 0x7fffffff", "IntConst 5000000"})
    {
        Exec(std::string("Let DynArrayElement ") + Index + " InstanceVariable Ints IntConst 9");
        EXPECT_EQ(Elements(), (std::vector<s32>{1, 2, 3})) << Index;
        u32 Code;
        EXPECT_EQ(EvalInt(std::string("DynArrayElement ") + Index + " InstanceVariable Ints", &Code), 0)
            << Index;
        EXPECT_EQ(Code, u32(NR_NullContext)) << Index;
    }
}

TEST_F(VariableNativesTest, LengthReadsAndSetsTheCount)
{
    EXPECT_EQ(EvalInt("DynArrayLength InstanceVariable Ints"), 3);
    // A length from byte code that is negative or past the script-array cap
    // leaves the array as it is; new elements are zero even where the
    // storage held earlier ones.
    struct Case
    {
        const char* Statements;
        std::vector<s32> Expected;
    } Cases[] = {
        {"Let DynArrayLength InstanceVariable Ints IntConst 5", {1, 2, 3, 0, 0}},
        {"Let DynArrayLength InstanceVariable Ints IntConst -1", {1, 2, 3}},
        {"Let DynArrayLength InstanceVariable Ints IntConst 0x80000000", {1, 2, 3}},
        {"Let DynArrayLength InstanceVariable Ints IntConst 0x7fffffff", {1, 2, 3}},
        {"Let DynArrayLength InstanceVariable Ints IntConst 2000000", {1, 2, 3}},
        {"Let DynArrayLength InstanceVariable Ints IntOne Let DynArrayLength InstanceVariable Ints IntConst "
         "4",
         {1, 0, 0, 0}},
        {"Let DynArrayLength InstanceVariable Ints IntZero", {}},
        // A length named by a bare statement does not turn the next Let into a resize.
        {"DynArrayLength InstanceVariable Ints Let InstanceVariable Count IntConst 2", {1, 2, 3}},
    };
    // Every case has to start from 1, 2, 3 and a zero Count, so the loop restores them whatever
    // the statements did.
    for (const Case& C : Cases)
    {
        Var<s32>(Count) = 0;
        Exec(C.Statements);
        EXPECT_EQ(Elements(), C.Expected) << C.Statements;
        // The capacity is checked as well as the count: a refused length of 2000000 must not leave
        // a huge allocation behind.
        EXPECT_LE(Array().Max(), 16) << C.Statements;
        // A pending length left set would make a later, unrelated Let act as a resize.
        EXPECT_EQ(GDynArrayLengthPending, 0u) << C.Statements;
        Array().Empty();
        for (s32 V : {1, 2, 3})
            Array().AddItem(V);
    }
    // The table compares only the array, so this run shows that the Let after the bare length
    // really stored its value in Count.
    Exec("DynArrayLength InstanceVariable Ints Let InstanceVariable Count IntConst 2");
    EXPECT_EQ(Var<s32>(Count), 2);
}

TEST_F(VariableNativesTest, InsertAndRemoveStayInsideTheArray)
{
    // Operands are the array, a position and a number of elements. Inserting at 3, right after the
    // last element, appends, but 4 would leave a gap and is refused. Removal is cut to the
    // elements that exist: 10 from position 1 leaves only the first, and 2 from position -1 covers
    // positions -1 and 0, so just the first element goes. Negative numbers of elements change
    // nothing.
    struct Case
    {
        const char* Listing;
        std::vector<s32> Expected;
    } Cases[] = {
        {"DynArrayInsert InstanceVariable Ints IntOne IntConst 2", {1, 0, 0, 2, 3}},
        {"DynArrayInsert InstanceVariable Ints IntConst 3 IntOne", {1, 2, 3, 0}},
        {"DynArrayInsert InstanceVariable Ints IntConst 4 IntOne", {1, 2, 3}},
        {"DynArrayInsert InstanceVariable Ints IntConst -1 IntOne", {1, 2, 3}},
        {"DynArrayInsert InstanceVariable Ints IntZero IntConst -2", {1, 2, 3}},
        {"DynArrayRemove InstanceVariable Ints IntOne IntOne", {1, 3}},
        {"DynArrayRemove InstanceVariable Ints IntOne IntConst 10", {1}},
        {"DynArrayRemove InstanceVariable Ints IntConst -1 IntConst 2", {2, 3}},
        {"DynArrayRemove InstanceVariable Ints IntConst 3 IntOne", {1, 2, 3}},
        {"DynArrayRemove InstanceVariable Ints IntOne IntConst -1", {1, 2, 3}},
    };
    for (const Case& C : Cases)
    {
        Exec(C.Listing);
        EXPECT_EQ(Elements(), C.Expected) << C.Listing;
        // Rebuilds the array by hand, so a case does not inherit the result of the one before it.
        Array().Empty();
        for (s32 V : {1, 2, 3})
            Array().AddItem(V);
    }
}

TEST_F(VariableNativesTest, StaticArrayElementsAreCheckedAgainstTheirDimension)
{
    Exec("Let ArrayElement IntConst 2 InstanceVariable Fixed IntConst 4");
    // Var gives the first element, and indexing from its address reaches the third, without using
    // the native under test.
    EXPECT_EQ((&Var<s32>(Fixed))[2], 4);
    EXPECT_EQ(EvalInt("ArrayElement IntConst 2 InstanceVariable Fixed"), 4);
    // While this object lives, a failed check throws instead of halting, which lets the loop below
    // catch it.
    ScopedThrowingHalt Halt;
    for (const char* Index : {"IntConst 3", "IntConst -1"})
    {
        try
        {
            EvalInt(std::string("ArrayElement ") + Index + " InstanceVariable Fixed");
            // Reached only when the bad index raised nothing, so a missing check counts as a
            // failure.
            ADD_FAILURE() << Index;
        }
        catch (const FFatalCheckFailed& Failure)
        {
            // The exception carries the text of the failed condition, so a failure from some other
            // check does not pass for this one.
            EXPECT_STREQ(Failure.what(), "Index<GProperty->ArrayDim && Index>=0");
        }
    }
}

TEST_F(VariableNativesTest, StructureMembersAndComparisons)
{
    Exec("Let StructMember PairB InstanceVariable First IntConst 6");
    EXPECT_EQ(EvalInt("StructMember PairB InstanceVariable First"), 6);
    // The write to PairB went to its own offset and left the member before it at zero.
    EXPECT_EQ(EvalInt("StructMember PairA InstanceVariable First"), 0);

    const char* Equal = "StructCmpEq PairStruct InstanceVariable First InstanceVariable Second";
    const char* Unequal = "StructCmpNe PairStruct InstanceVariable First InstanceVariable Second";
    // First is now 0, 6 and Second still 0, 0, so one differing member is enough to make them
    // unequal.
    EXPECT_EQ(EvalInt(Equal), 0);
    EXPECT_EQ(EvalInt(Unequal), 1);
    Exec("Let StructMember PairB InstanceVariable Second IntConst 6");
    EXPECT_EQ(EvalInt(Equal), 1);
    EXPECT_EQ(EvalInt(Unequal), 0);
}

// A member of a structure that a call returns from its locals is read after
// the call has ended: it must come from a copy, not from the ended frame.
TEST_F(VariableNativesTest, MemberOfAReturnedLocalStructureOutlivesTheCall)
{
    // MakePair writes only PairB, the second member, so 77 also shows that the member's offset is
    // applied to the returned structure.
    EXPECT_EQ(EvalInt("StructMember PairB FinalFunction MakePair EndFunctionParms"), 77);
}

TEST_F(VariableNativesTest, MembersOfANoneObjectAreZeroAndCallNothing)
{
    // Context is given the distance to e1 and the size of the result, 4 bytes. With no object it
    // clears that many bytes and continues at e1, passing over the call.
    const std::string Call =
        "Context InstanceVariable Other SkipSize >e1 4 VirtualFunction Bump EndFunctionParms e1:";

    u32 Code;
    EXPECT_EQ(EvalInt(Call, &Code), 0);
    EXPECT_EQ(Code, u32(NR_NullContext));
    // Bump would have raised Count, so zero shows that the call was skipped and not merely its
    // result dropped.
    EXPECT_EQ(Var<s32>(Count), 0);

    // A one-byte member clears one byte of the result and no more.
    alignas(16) u8 Out[64];
    Run<UByteProperty>("Return Context InstanceVariable Other SkipSize >e2 1 InstanceVariable Small e2:", Out,
                       0xAA);
    EXPECT_EQ(Out[0], 0);
    EXPECT_EQ(Out[1], 0xAA);

    // Other now points back at the calling object, so Bump raises the same Count that is read
    // below.
    Var<UObject*>(Other) = Obj;
    EXPECT_EQ(EvalInt(Call), 1);
    EXPECT_EQ(Var<s32>(Count), 1);
}

TEST_F(VariableNativesTest, SwitchFindsItsCase)
{
    // Each Case names the place to continue when its value differs, and 0xFFFF marks the default.
    // With Count at 2, the first Case jumps to c2, which matches but has no body, so the run must
    // pass over the label for 3 without comparing it and return 23. With 7, all four labels fail
    // in turn and the default gives 99.
    const char* IntSwitch = R"(
            Switch 4 InstanceVariable Count
            Case @c2 IntConst 1
                Return IntConst 10
        c2: Case @c3 IntConst 2
        c3: Case @c4 IntConst 3
                Return IntConst 23
        c4: Case @cd IntConst 4
        cd: Case 0xFFFF
                Return IntConst 99)";
    // 4 matches a label that the default label follows directly: the
    // default's body runs as the shared body.
    struct Case
    {
        s32 Value, Expected;
    } Cases[] = {{1, 10}, {2, 23}, {3, 23}, {4, 99}, {7, 99}};
    for (const Case& C : Cases)
    {
        Var<s32>(Count) = C.Value;
        u32 Code;
        EXPECT_EQ(RunInt(IntSwitch, &Code), C.Expected) << C.Value;
        EXPECT_EQ(Code, u32(NR_Value)) << C.Value;
    }
}

TEST_F(VariableNativesTest, SwitchComparesTextsIgnoringCaseAndBytesByOneByte)
{
    // Kind 0 compares texts, where the int switch uses 4. "Hello!" and the empty text go to the
    // default, since a shared beginning is not a match.
    const char* TextSwitch = R"(
            Switch 0 InstanceVariable Text
            Case @n1 StringConst "Hello"
                Return IntConst 1
        n1: Case 0xFFFF
                Return IntConst 2)";
    struct Case
    {
        const char* Text;
        s32 Expected;
    } Cases[] = {{"hELLo", 1}, {"Hello", 1}, {"Hello!", 2}, {"", 2}};
    for (const Case& C : Cases)
    {
        Var<FString>(Text) = C.Text;
        EXPECT_EQ(RunInt(TextSwitch), C.Expected) << C.Text;
    }

    // Kind 1 compares the low byte only: 0x105 matches 5.
    Var<u8>(Small) = 5;
    EXPECT_EQ(RunInt(R"(
            Switch 1 InstanceVariable Small
            Case @b1 IntConst 0x105
                Return IntConst 1
        b1: Case 0xFFFF
                Return IntConst 2)"),
              1);
}

namespace natives_variables_test
{
// Bools that share one word, a delegate, and a second object whose
// IsBeingDeleted answer the test controls.
class AssignmentNativesTest : public NativesTest
{
protected:
    // Low and High are added one right after the other so that they can share a word. Bump counts
    // up from 1 while Fallback gives -1, so a result tells which of the two ran.
    void SetUp() override
    {
        NativesTest::SetUp();
        Low = AddProperty<UBoolProperty>(Host, "Low");
        High = AddProperty<UBoolProperty>(Host, "High");
        Text = AddProperty<UStrProperty>(Host, "Text");
        Count = AddProperty<UIntProperty>(Host, "Count");
        Handler = AddProperty<UDelegateProperty>(Host, "Handler");
        UFunction* Bump = AddFunction(Host, "Bump");
        AddProperty<UIntProperty>(Bump, "BumpResult", CPF_Parm | CPF_ReturnParm);
        FinishFunction(Bump, "Return Native 163 InstanceVariable Count EndFunctionParms");
        UFunction* Fallback = AddFunction(Host, "Fallback");
        AddProperty<UIntProperty>(Fallback, "FallbackResult", CPF_Parm | CPF_ReturnParm);
        FinishFunction(Fallback, "Return IntConst -1");
        Start();
        // Peer is of the same class as Obj but has its own Count, which shows on which object a
        // delegate call ran.
        Peer = Spawn(Host, "Peer");
        Symbols["Peer"] = Peer;
    }
    UBoolProperty *Low = nullptr, *High = nullptr;
    UStrProperty* Text = nullptr;
    UIntProperty* Count = nullptr;
    UDelegateProperty* Handler = nullptr;
    UObject* Peer = nullptr;
};
} // namespace natives_variables_test
using namespace natives_variables_test;

TEST_F(AssignmentNativesTest, BoolsSharingAWordChangeOnlyTheirBit)
{
    // The mask checks below mean something only if both bools lie at the same offset, so the test
    // stops here if they do not.
    ASSERT_EQ(Low->Offset, High->Offset);
    Exec("LetBool BoolVariable InstanceVariable High True");
    // Compares the whole word and not just one bit, so a stray change to any neighbouring bit
    // would show.
    EXPECT_EQ(Var<u32>(Low), High->BitMask);
    EXPECT_EQ(EvalInt("BoolVariable InstanceVariable High"), 1);
    EXPECT_EQ(EvalInt("BoolVariable InstanceVariable Low"), 0);
    // Any non-zero value sets the bit; zero clears it.
    Exec("LetBool BoolVariable InstanceVariable Low IntConst 2 LetBool BoolVariable InstanceVariable High "
         "False");
    // The 2 assigned to Low counts as true and becomes Low's own mask, and clearing High
    // afterwards leaves that bit alone.
    EXPECT_EQ(Var<u32>(Low), Low->BitMask);
    // The condition of JumpIfNot is the bool's 0 or 1; Assert never stops.
    EXPECT_EQ(RunInt("Assert 12 False JumpIfNot @x BoolVariable InstanceVariable High Return IntConst 1 "
                     "x: Return IntConst 2"),
              2);
}

TEST_F(AssignmentNativesTest, StringsArriveAsTextPointersOrValues)
{
    Exec("Let InstanceVariable Text StringConst \"abc\"");
    EXPECT_STREQ(*Var<FString>(Text), "abc");
    Exec("Let InstanceVariable Text PrimitiveCast 83 IntConst -5");
    // The cast yields a freshly made text, unlike the constant above, and it has to replace the
    // "abc" already stored.
    EXPECT_STREQ(*Var<FString>(Text), "-5");
    // Statements that drop a string leave the variable alone.
    Exec("EatString PrimitiveCast 83 IntConst 7 EatString InstanceVariable Text");
    EXPECT_STREQ(*Var<FString>(Text), "-5");
}

TEST_F(AssignmentNativesTest, DelegatesCallTheirObjectUntilItIsBeingDeleted)
{
    // Handler is the delegate variable, and Fallback the declared function that runs when the
    // delegate has no usable object.
    const char* CallHandler = "CallDelegate Handler Fallback EndFunctionParms";
    Exec("LetDelegate InstanceVariable Handler DelegateFromName Bump");
    // The listing names only the function; the object stored with it is the one running the code.
    EXPECT_EQ(Var<FScriptDelegate>(Handler).Object, Obj);
    EXPECT_EQ(EvalInt(CallHandler), 1);
    // Only the object is swapped, so the delegate still names Bump but now calls it on Peer.
    Var<FScriptDelegate>(Handler).Object = Peer;
    EXPECT_EQ(EvalInt(CallHandler), 1); // Peer's own count
    // Still 1 from the first call: the second one raised Peer's Count, not this one.
    EXPECT_EQ(Var<s32>(Count), 1);

    // A dying object is cleared from the delegate and the declared function
    // runs on the caller.
    static_cast<UScriptTestBase*>(Peer)->Dying = 1;
    EXPECT_EQ(EvalInt(CallHandler), -1);
    EXPECT_EQ(Var<FScriptDelegate>(Handler).Object, nullptr);
    EXPECT_TRUE(Var<FScriptDelegate>(Handler).FunctionName.IsNone());
    // Takes the answer back, so Peer no longer reports that it is being deleted once this test
    // moves on.
    static_cast<UScriptTestBase*>(Peer)->Dying = 0;

    // The delegate was cleared above, so it gets an object again; otherwise the null check at the
    // end would pass without the assignment doing anything.
    Var<FScriptDelegate>(Handler).Object = Obj;
    Exec("LetDelegate InstanceVariable Handler DelegateFromName None");
    EXPECT_EQ(Var<FScriptDelegate>(Handler).Object, nullptr);
}
