// The tokens the interpreter runs in place (plain operands, structure
// members, dynamic-array elements and lengths, jumps, int comparisons as
// conditions, int assignments and steps, int multiply, add and subtract as
// values, variables of other objects through a context, Lets to plain
// variables, members, elements and contexts, and final calls as statements): each body gives the same value,
// the same variables, the same discarded result, the same interpreter globals and the same faults as when
// every one of those tokens goes through the native table, and a native
// replaced in the table is the one that runs. The plain bodies run in both
// forms in script_forms_test.cpp.
#include "core/tests/support/script_form_fixture.h"

#include <cstring>
#include <string>
#include <vector>

using namespace script_forms;

namespace in_place_tokens_test
{
class InPlaceTokensTest : public ScriptFormTest<FInPlaceForm>
{
};
} // namespace in_place_tokens_test
using namespace in_place_tokens_test;

TEST_F(InPlaceTokensTest, EveryIntComparisonAndStepGivesTheNativesAnswer)
{
    // Each comparison on a less, an equal and a greater pair (and at the ends
    // of the int range), each assignment and step across the wrap.
    const s32 Pairs[][2] = {{1, 2}, {2, 2}, {3, 2}, {-2147483647 - 1, 2147483647}, {-1, -1}};
    const s32 Starts[] = {0, -5, 2147483647, -2147483647 - 1};
    FinishClass(Class);
    UObject* Object = Spawn(Class, "Obj");
    s32 n = 0;
    for (s32 Op = 150; Op <= 155; Op++)
        for (const auto& Pair : Pairs)
        {
            const std::string Listing = "JumpIfNot @no Native " + std::to_string(Op) + " IntConst " +
                                        std::to_string(Pair[0]) + " IntConst " + std::to_string(Pair[1]) +
                                        " EndFunctionParms Return IntOne no: Return IntZero";
            ExpectAlike(Object, Function("C" + std::to_string(n++), Listing.c_str()), Listing);
        }
    for (s32 Op = 161; Op <= 166; Op++)
        for (s32 Start : Starts)
        {
            const std::string Listing = "Let LocalVariable i IntConst " + std::to_string(Start) + " Native " +
                                        std::to_string(Op) + " LocalVariable i " +
                                        (Op < 163 ? "IntConst 7 " : "") +
                                        "EndFunctionParms Return LocalVariable i";
            ExpectAlike(Object, Function("A" + std::to_string(n++), Listing.c_str()), Listing);
        }
}

TEST_F(InPlaceTokensTest, AReplacedNativeIsTheOneThatRuns)
{
    // Each token in an in-place position, its native swapped for IntConst,
    // which reads the four bytes after the token as its value (for the
    // jumps: the jump word, 11, and two zero bytes, left in the discard
    // buffer as a statement's value).
    struct Case
    {
        u8 Token;
        const char* Listing;
        s32 Value;
        u32 Discarded;
    } Cases[] = {
        {EX_IntOne, "Return Native 146 Raw 0x26 Raw 77 Raw 0 Raw 0 Raw 0 IntConst 1 EndFunctionParms", 78,
         0xEEEEEEEE},
        {EX_LocalVariable, "Return Raw 0x00 Raw 77 Raw 0 Raw 0 Raw 0", 77, 0xEEEEEEEE},
        {150, "JumpIfNot @no Native 150 Raw 0 Raw 0 Raw 0 Raw 0 Return IntConst 1 no: Return IntConst 2", 2,
         0xEEEEEEEE},
        {144, "Return Native 144 Raw 6 Raw 0 Raw 0 Raw 0", 6, 0xEEEEEEEE},
        {147, "Return Native 146 Native 147 Raw 2 Raw 0 Raw 0 Raw 0 IntConst 5 EndFunctionParms", 7,
         0xEEEEEEEE},
        {163, "Native 163 Raw 5 Raw 0 Raw 0 Raw 0 Return IntConst 9", 9, 5},
        {EX_Jump, "Jump @skip Raw 0 Raw 0 Return IntConst 3 skip: Return IntConst 4", 3, 11},
        {EX_JumpIfNot, "JumpIfNot @skip Raw 0 Raw 0 Return IntConst 3 skip: Return IntConst 4", 3, 11},
    };
    FinishClass(Class);
    UObject* Object = Spawn(Class, "Obj");
    s32 n = 0;
    for (const Case& C : Cases)
    {
        UFunction* F = Function("R" + std::to_string(n++), C.Listing);
        GNativeTable[C.Token] = MakeNative(&UObject::execIntConst);
        const FOutcome Out = Run(Object, F);
        std::memcpy(GNativeTable, GOriginal, sizeof(GOriginal));
        EXPECT_EQ(Out.Code, u32(NR_Value)) << C.Listing;
        EXPECT_EQ(Out.Value, C.Value) << C.Listing;
        EXPECT_EQ(Out.Discarded, C.Discarded) << C.Listing;
    }
}

TEST_F(InPlaceTokensTest, AStatementCallLetsItsValueGoAndAnExpressionCallKeepsIt)
{
    // Getter returns its own local; as a statement nothing is copied into
    // the discard buffer, as an operand its value arrives.
    UFunction* Getter = AddFunction(Class, "Getter");
    AddProperty<UIntProperty>(Getter, "GetterResult", CPF_Parm | CPF_ReturnParm);
    AddProperty<UIntProperty>(Getter, "Kept");
    FinishFunction(Getter, "Let LocalVariable Kept IntConst 31 Return LocalVariable Kept");
    FinishClass(Class);
    UObject* Object = Spawn(Class, "Obj");
    UFunction* F =
        Function("Caller", "FinalFunction Getter EndFunctionParms "
                           "Return Native 146 FinalFunction Getter EndFunctionParms IntOne EndFunctionParms");
    const FOutcome Out = Run(Object, F);
    EXPECT_EQ(Out.Code, u32(NR_Value));
    EXPECT_EQ(Out.Value, 32);
    EXPECT_EQ(Out.Discarded, 0xEEEEEEEEu);
}

TEST_F(InPlaceTokensTest, MembersElementsAndLengthsRunAlikeInPlaceAndThroughTheTable)
{
    // struct Pair { int A; int B; float C; }; var array<Pair> Pairs;
    // var array<int> Ints; var Pair One; each run starts from the same
    // three pairs and two ints.
    UStruct* Pair = CreateObject<UStruct>(UStruct::StaticClass(), Class, N("Pair"), 0);
    UIntProperty* A = AddProperty<UIntProperty>(Pair, "A");
    UIntProperty* B = AddProperty<UIntProperty>(Pair, "B");
    AddProperty<UFloatProperty>(Pair, "C");
    Pair->LayoutProperties(Ar, 1);
    UArrayProperty* Pairs = AddProperty<UArrayProperty>(Class, "Pairs");
    UStructProperty* PairInner =
        CreateObject<UStructProperty>(UStructProperty::StaticClass(), Pairs, N("PairsInner"), 0);
    PairInner->Struct = Pair;
    Pairs->Inner = PairInner;
    UArrayProperty* Ints = AddProperty<UArrayProperty>(Class, "Ints");
    Ints->Inner = CreateObject<UIntProperty>(UIntProperty::StaticClass(), Ints, N("IntsInner"), 0);
    AddProperty<UStructProperty>(Class, "One")->Struct = Pair;
    // var InPlace Link: the object's names the other object, the other's none.
    UObjectProperty* Link = AddProperty<UObjectProperty>(Class, "Link");
    Link->PropertyClass = Class;
    FinishClass(Class);
    UObject* Object = Spawn(Class, "Obj");
    auto ArrayOf = [](UObject* Of, UArrayProperty* P) -> FArray&
    { return *reinterpret_cast<FArray*>(reinterpret_cast<u8*>(Of) + P->Offset); };
    // Another object for context expressions: its Counter stays 0, its ints
    // are 5 and 6, the B of its two pairs 7 and 8.
    UObject* Other = Spawn(Class, "Other");
    Symbols["Other"] = Other;
    std::memcpy(reinterpret_cast<u8*>(Object) + Link->Offset, &Other, sizeof(Other));
    ASSERT_TRUE(appResizeScriptArray(ArrayOf(Other, Ints), Ints->Inner, 2));
    static_cast<s32*>(ArrayOf(Other, Ints).Data)[0] = 5;
    static_cast<s32*>(ArrayOf(Other, Ints).Data)[1] = 6;
    ASSERT_TRUE(appResizeScriptArray(ArrayOf(Other, Pairs), PairInner, 2));
    for (s32 i = 0; i < 2; i++)
    {
        const s32 ValueB = 7 + i;
        std::memcpy(static_cast<u8*>(ArrayOf(Other, Pairs).Data) + size_t(i) * PairInner->ElementSize +
                        B->Offset,
                    &ValueB, 4);
    }
    auto Reset = [&]
    {
        ASSERT_TRUE(appResizeScriptArray(ArrayOf(Object, Pairs), PairInner, 0));
        ASSERT_TRUE(appResizeScriptArray(ArrayOf(Object, Pairs), PairInner, 3));
        for (s32 i = 0; i < 3; i++)
        {
            u8* Element = static_cast<u8*>(ArrayOf(Object, Pairs).Data) + size_t(i) * PairInner->ElementSize;
            const s32 ValueA = 10 + i, ValueB = 100 * (i + 1);
            std::memcpy(Element + A->Offset, &ValueA, 4);
            std::memcpy(Element + B->Offset, &ValueB, 4);
        }
        ASSERT_TRUE(appResizeScriptArray(ArrayOf(Object, Ints), Ints->Inner, 0));
        ASSERT_TRUE(appResizeScriptArray(ArrayOf(Object, Ints), Ints->Inner, 2));
    };
    // A variable returned is read where it lies (as Run does).
    auto RunValue = [&](UFunction* F) { return Run(Object, F); };

    const char* Listings[] = {
        // Reads: a member of an element, the length, an index from a byte.
        "Return StructMember B DynArrayElement IntConstByte 1 InstanceVariable Pairs",
        "Return DynArrayLength InstanceVariable Pairs",
        "Let LocalVariable b ByteConst 2 Return StructMember A DynArrayElement LocalVariable b "
        "InstanceVariable "
        "Pairs",
        // Writes through a member, an element and a member of a structure
        // variable, read back.
        "Let StructMember A DynArrayElement IntOne InstanceVariable Pairs IntConst 77 "
        "Return StructMember A DynArrayElement IntOne InstanceVariable Pairs",
        "Let DynArrayElement IntZero InstanceVariable Ints IntConst -5 Return DynArrayElement IntZero "
        "InstanceVariable Ints",
        "Let StructMember B InstanceVariable One IntConst 6 Native 161 StructMember B InstanceVariable One "
        "IntConstByte 3 EndFunctionParms Return StructMember B InstanceVariable One",
        // Past either end: no value on a read, the array grows on a write.
        "Return DynArrayElement IntConstByte 2 InstanceVariable Ints",
        "Return DynArrayElement IntConst -1 InstanceVariable Ints",
        "Let DynArrayElement IntConstByte 2 InstanceVariable Ints IntConst 9 Return DynArrayLength "
        "InstanceVariable Ints",
        // The length as an assignment target.
        "Let DynArrayLength InstanceVariable Ints IntConstByte 6 Return DynArrayLength InstanceVariable Ints",
        // An element of another object's array: the index is read in this
        // object (Counter 1), the array in the other.
        "Let InstanceVariable Counter IntOne Return Context ObjectConst Other SkipSize >e 4 DynArrayElement "
        "InstanceVariable Counter InstanceVariable Ints e:",
        "Let InstanceVariable Counter IntOne Return Context ObjectConst Other SkipSize >e 4 StructMember B "
        "DynArrayElement InstanceVariable Counter InstanceVariable Pairs e:",
        // A counted loop over the elements, the sum in a local.
        "Let LocalVariable j IntZero Let LocalVariable i IntZero top: JumpIfNot @done Native 150 "
        "LocalVariable "
        "i DynArrayLength InstanceVariable Pairs EndFunctionParms Native 161 LocalVariable j StructMember B "
        "DynArrayElement LocalVariable i InstanceVariable Pairs EndFunctionParms Native 163 LocalVariable i "
        "EndFunctionParms Jump @top done: Return LocalVariable j",
        // Members and elements as a call's arguments, and an element past
        // the end, which gives the argument no value.
        "Let DynArrayElement IntOne InstanceVariable Ints IntConst 5 Return FinalFunction Add2 StructMember "
        "B "
        "DynArrayElement IntOne InstanceVariable Pairs DynArrayElement IntOne InstanceVariable Ints "
        "EndFunctionParms",
        "Return FinalFunction Add2 DynArrayElement IntConstByte 7 InstanceVariable Ints StructMember A "
        "DynArrayElement IntZero InstanceVariable Pairs EndFunctionParms",
        // Elements indexed by an int local: a member, an element as a target
        // and as a value, an index past either end (the member's operand is
        // a discarded value, so its array grows), another object's array.
        "Let LocalVariable i IntConstByte 2 Return StructMember B DynArrayElement LocalVariable i "
        "InstanceVariable "
        "Pairs",
        "Let LocalVariable i IntOne Let DynArrayElement LocalVariable i InstanceVariable Ints IntConst 8 "
        "Return "
        "DynArrayElement LocalVariable i InstanceVariable Ints",
        "Let LocalVariable i IntConstByte 3 Let LocalVariable j StructMember B DynArrayElement LocalVariable "
        "i "
        "InstanceVariable Pairs Return DynArrayLength InstanceVariable Pairs",
        "Let LocalVariable i IntConst -1 Return DynArrayElement LocalVariable i InstanceVariable Ints",
        "Let LocalVariable i IntOne Return Context ObjectConst Other SkipSize >e 4 StructMember B "
        "DynArrayElement "
        "LocalVariable i InstanceVariable Pairs e:",
        // Members of elements indexed by a local as a call's arguments, and
        // one past the end (its operand is a discarded value: the array grows).
        "Let LocalVariable i IntConstByte 2 Return FinalFunction Add2 StructMember B DynArrayElement "
        "LocalVariable "
        "i InstanceVariable Pairs StructMember A DynArrayElement LocalVariable i InstanceVariable Pairs "
        "EndFunctionParms",
        "Let LocalVariable i IntConstByte 5 Let LocalVariable j FinalFunction Add2 StructMember B "
        "DynArrayElement "
        "LocalVariable i InstanceVariable Pairs IntOne EndFunctionParms Return Native 146 LocalVariable j "
        "DynArrayLength InstanceVariable Pairs EndFunctionParms",
        // Lengths of array variables as a Let's value, a call's argument
        // and an operand of an int operator.
        "Let LocalVariable j DynArrayLength InstanceVariable Pairs Return FinalFunction Add2 DynArrayLength "
        "InstanceVariable Ints LocalVariable j EndFunctionParms",
        "Return Native 144 DynArrayLength InstanceVariable Pairs DynArrayLength InstanceVariable Ints "
        "EndFunctionParms",
        // Variables of the other object through a context: written, read
        // back and restored, read as an operand, and through a none object
        // (no value, and a Let into nothing).
        "Let Context InstanceVariable Link SkipSize >a 4 InstanceVariable Counter a: IntConst 9 "
        "Let LocalVariable j Context InstanceVariable Link SkipSize >b 4 InstanceVariable Counter b: "
        "Let Context InstanceVariable Link SkipSize >c 4 InstanceVariable Counter c: IntZero "
        "Return LocalVariable j",
        "Let LocalVariable j Native 146 Context InstanceVariable Link SkipSize >a 4 InstanceVariable Counter "
        "a: IntConstByte 5 EndFunctionParms Return Context Context InstanceVariable Link SkipSize >b 4 "
        "InstanceVariable Link b: SkipSize >c 4 InstanceVariable Ints c:",
        "Return Context Context InstanceVariable Link SkipSize >a 4 InstanceVariable Link a: SkipSize >b 4 "
        "InstanceVariable Counter b:",
        "Let Context Context InstanceVariable Link SkipSize >a 4 InstanceVariable Link a: SkipSize >b 4 "
        "InstanceVariable Counter b: IntConst 3 Return IntConstByte 4",
    };
    // Add2(X, Y): X + Y.
    UFunction* Add2 = AddFunction(Class, "Add2");
    AddProperty<UIntProperty>(Add2, "X", CPF_Parm);
    AddProperty<UIntProperty>(Add2, "Y", CPF_Parm);
    AddProperty<UIntProperty>(Add2, "Add2Result", CPF_Parm | CPF_ReturnParm);
    FinishFunction(Add2, "Return Native 146 LocalVariable X LocalVariable Y EndFunctionParms");
    s32 n = 0;
    for (const char* Listing : Listings)
    {
        UFunction* F = Function("M" + std::to_string(n++), Listing);
        Reset();
        const FOutcome InPlace = RunValue(F);
        const s32 InPlaceInts = ArrayOf(Object, Ints).Num;
        for (u8 Token : FInPlaceForm::Tokens())
            GNativeTable[Token] = MakeNative(static_cast<FNativeFunction>(&UForwardingNatives::execForward));
        GForwarded = 0;
        Reset();
        const FOutcome ThroughTable = RunValue(F);
        std::memcpy(GNativeTable, GOriginal, sizeof(GOriginal));
        EXPECT_GT(GForwarded, 0) << Listing;
        EXPECT_EQ(ArrayOf(Object, Ints).Num, InPlaceInts) << Listing;
        EXPECT_TRUE(InPlace == ThroughTable)
            << Listing << "\nin place: code " << InPlace.Code << " value " << InPlace.Value << " discard "
            << InPlace.Discarded << "\nthrough the table: code " << ThroughTable.Code << " value "
            << ThroughTable.Value << " discard " << ThroughTable.Discarded;
    }
    // What the reads and writes above give.
    const std::pair<const char*, s32> Values[] = {
        {Listings[0], 200},  {Listings[3], 77}, {Listings[5], 9},    {Listings[8], 3},    {Listings[9], 6},
        {Listings[10], 6},   {Listings[11], 8}, {Listings[12], 600}, {Listings[13], 205}, {Listings[14], 10},
        {Listings[15], 300}, {Listings[16], 8}, {Listings[17], 4},   {Listings[19], 8},   {Listings[20], 312},
        {Listings[21], 7},   {Listings[22], 5}, {Listings[23], 6},   {Listings[24], 9},   {Listings[26], 0},
        {Listings[27], 4}};
    for (const auto& [Listing, Value] : Values)
    {
        Reset();
        EXPECT_EQ(RunValue(Function("V" + std::to_string(n++), Listing)).Value, Value) << Listing;
    }
    ASSERT_TRUE(appResizeScriptArray(ArrayOf(Object, Pairs), PairInner, 0));
    ASSERT_TRUE(appResizeScriptArray(ArrayOf(Object, Ints), Ints->Inner, 0));
    ASSERT_TRUE(appResizeScriptArray(ArrayOf(Other, Ints), Ints->Inner, 0));
    ASSERT_TRUE(appResizeScriptArray(ArrayOf(Other, Pairs), PairInner, 0));
}
