// String natives run from byte code: joins (also into an operand's own
// variable), comparisons, the hashed-name equality, search, cutting with
// clamped positions, characters, and results that nobody wants.
#include "core/tests/support/script_fixture.h"

#include <string>

namespace natives_string_test
{
// Operands live in the string variables S and T of one object.
class StringNativesTest : public ScriptTest
{
protected:
    // Both properties join the class before FinishClass, and the object is spawned last, because
    // Var finds a string by adding the property's Offset to the object's address.
    void SetUp() override
    {
        ScriptTest::SetUp();
        Class = MakeClass("Texts");
        SProp = AddProperty<UStrProperty>(Class, "S");
        TProp = AddProperty<UStrProperty>(Class, "T");
        FinishClass(Class);
        Object = Spawn(Class, "Obj");
    }
    // Empties both strings while Object is still there to reach them, so this has to come before
    // the base teardown.
    void TearDown() override
    {
        Var(SProp).Empty();
        Var(TProp).Empty();
        ScriptTest::TearDown();
    }

    // Gives a live reference into Object, found by raw offset. The cast checks nothing, so P must
    // be a string property of Class.
    FString& Var(UProperty* P)
    {
        return *reinterpret_cast<FString*>(reinterpret_cast<u8*>(Object) + P->Offset);
    }
    // T defaults to the empty text, so a call with one argument also clears what an earlier case
    // left in T.
    void Set(const char* S, const char* T = "")
    {
        Var(SProp) = S;
        Var(TProp) = T;
    }

    // Adds the listing to Class as a new function and runs it on Object, returning the
    // interpreter's result code. The result is written through an untyped pointer, so Result must
    // point to storage of the type the listing returns, or to the discard buffer for statements.
    u32 Run(const std::string& Listing, void* Result)
    {
        UFunction* F = AddFunction(Class, ("F" + std::to_string(Functions++)).c_str());
        FinishFunction(F, Listing.c_str());
        // These functions are given no properties of their own, so the zeroed block only has to
        // give the frame an aligned address for locals.
        alignas(16) u8 Locals[16] = {};
        FScriptFrame Stack(F, Object, Locals);
        return Object->RunScriptFunction(Stack, Result);
    }
    static std::string Call(s32 Native, const std::string& Operands)
    {
        return "Native " + std::to_string(Native) + " " + Operands + " EndFunctionParms";
    }
    std::string Text(const std::string& Expression)
    {
        FString Result;
        EXPECT_EQ(Run("Return " + Expression, &Result), u32(NR_Value)) << Expression;
        return *Result;
    }
    // No case expects -99, so an expression that leaves Result unwritten fails its comparison
    // instead of passing as 0.
    s32 Int(const std::string& Expression)
    {
        s32 Result = -99;
        EXPECT_EQ(Run("Return " + Expression, &Result), u32(NR_Value)) << Expression;
        return Result;
    }

    UClass* Class = nullptr;
    UStrProperty *SProp = nullptr, *TProp = nullptr;
    UObject* Object = nullptr;
    // Numbers the next function name (F0, F1 and so on), so one test can run many listings on the
    // same class.
    s32 Functions = 0;
};

const std::string ST = "InstanceVariable S InstanceVariable T";

class HashedStringNativesTest : public StringNativesTest
{
protected:
    // In this mode native 124 also takes the eight-digit hex hash of a name as equal to the name
    // itself.
    bool HashedNames() const override { return true; }
};
} // namespace natives_string_test
using namespace natives_string_test;

TEST_F(StringNativesTest, JoinsEvenIntoAnOperandsOwnVariable)
{
    struct Case
    {
        s32 Native;
        const char *S, *T, *Want;
    } Cases[] = {
        {112, "ab", "", "ab"},      {112, "", "cd", "cd"}, {112, "ab", "cd", "abcd"},
        {168, "ab", "cd", "ab cd"}, {168, "", "", " "},
    };
    for (const Case& C : Cases)
    {
        Set(C.S, C.T);
        EXPECT_EQ(Text(Call(C.Native, ST)), C.Want) << C.Native << " " << C.S << "|" << C.T;
    }

    // S = S $ S and S = T @ S: the result area is S itself.
    Set("ab", "xy");
    Run("Let InstanceVariable S " + Call(112, "InstanceVariable S InstanceVariable S") +
            " Return ReturnNothing",
        GDiscardResult);
    EXPECT_EQ(std::string(*Var(SProp)), "abab");
    // S holds "abab" from the step before and T still holds "xy", so the two joins depend on their
    // order: "xy", a space, then "abab".
    Run("Let InstanceVariable S " + Call(168, "InstanceVariable T InstanceVariable S") +
            " Return ReturnNothing",
        GDiscardResult);
    EXPECT_EQ(std::string(*Var(SProp)), "xy abab");
    // A long text that does not fit a pool buffer joins with itself too.
    const std::string Long(300, 'q');
    Set(Long.c_str());
    Run("Let InstanceVariable S " + Call(112, "InstanceVariable S InstanceVariable S") +
            " Return ReturnNothing",
        GDiscardResult);
    // Both operands are the 300 characters being replaced, so the 600 expected ones show that the
    // source was not lost while the result was stored.
    EXPECT_EQ(std::string(*Var(SProp)), Long + Long);
}

TEST_F(StringNativesTest, ComparisonsUseByteOrderAndEqualityMayIgnoreCase)
{
    // Capitals have smaller byte values than small letters: "B" (66) sorts before "a" (97), and
    // "Player" before "player". That last pair is unequal for native 122 yet equal for 124, which
    // ignores case.
    struct Case
    {
        const char *S, *T;
        s32 Less, Greater, LessEqual, GreaterEqual, Equal, NotEqual, SameIgnoringCase;
    } Cases[] = {
        {"abc", "abd", 1, 0, 1, 0, 0, 1, 0}, {"B", "a", 1, 0, 1, 0, 0, 1, 0},
        {"abc", "ABC", 0, 1, 0, 1, 0, 1, 1}, {"abc", "abc", 0, 0, 1, 1, 1, 0, 1},
        {"", "", 0, 0, 1, 1, 1, 0, 1},       {"Player", "player", 1, 0, 1, 0, 0, 1, 1},
    };
    for (const Case& C : Cases)
    {
        Set(C.S, C.T);
        const s32 Want[] = {C.Less,  C.Greater,  C.LessEqual,       C.GreaterEqual,
                            C.Equal, C.NotEqual, C.SameIgnoringCase};
        // Runs parallel to Want: entry i of one belongs to entry i of the other, so a new native
        // needs its place in both and a higher loop bound.
        const s32 Natives[] = {115, 116, 120, 121, 122, 123, 124};
        for (s32 i = 0; i < 7; i++)
            EXPECT_EQ(Int(Call(Natives[i], ST)), Want[i]) << Natives[i] << " " << C.S << "|" << C.T;
    }
    // Outside the hashed mode a hash text is just another text.
    const FString Hash = FString::Printf("%08x", appNameHash("Player"));
    Set(*Hash, "Player");
    EXPECT_EQ(Int(Call(124, ST)), 0);
}

TEST_F(HashedStringNativesTest, HashTextEqualsTheNameItHashes)
{
    const FString Hash = FString::Printf("%08x", appNameHash("Player"));
    Set(*Hash, "Player");
    EXPECT_EQ(Int(Call(124, ST)), 1);
    // The hash may be either operand, so the same pair is tried the other way round.
    Set("Player", *Hash);
    EXPECT_EQ(Int(Call(124, ST)), 1);
    // A hash equals only the name it was made from; looking like a hash is not enough.
    Set(*Hash, "Enemy");
    EXPECT_EQ(Int(Call(124, ST)), 0);
    // Two plain texts still compare ignoring case.
    Set("Player", "PLAYER");
    EXPECT_EQ(Int(Call(124, ST)), 1);
}

TEST_F(StringNativesTest, LengthSearchAndCuttingClampToTheText)
{
    Set("hello", "l");
    EXPECT_EQ(Int(Call(125, "InstanceVariable S")), 5);
    EXPECT_EQ(Int(Call(126, ST)), 2);
    Set("hello", "z");
    EXPECT_EQ(Int(Call(126, ST)), -1);
    Set("hello", "");
    // An empty search text is found at once, at position 0, while a missing one gives -1.
    EXPECT_EQ(Int(Call(126, ST)), 0);

    // Native 127 takes a start and an optional count, 128 keeps the first characters and 234 the
    // last. From "hello", start 4 with count 100 stops at the end and gives "o". Start 2 with
    // count 0x7FFFFFFF gives "llo", although the sum of the two no longer fits a signed 32-bit
    // integer. A negative start is not moved up to 0: -1 with count 3 gives nothing.
    struct Case
    {
        const char* Expression;
        const char* Want;
    } Cases[] = {
        {"Native 127 InstanceVariable S IntConst 1 IntConst 3 EndFunctionParms", "ell"},
        {"Native 127 InstanceVariable S IntConst 3 EndFunctionParms", "lo"}, // count omitted
        {"Native 127 InstanceVariable S IntConst -1 IntConst 3 EndFunctionParms", ""},
        {"Native 127 InstanceVariable S IntConst 4 IntConst 100 EndFunctionParms", "o"},
        {"Native 127 InstanceVariable S IntConst 9 IntConst 2 EndFunctionParms", ""},
        {"Native 127 InstanceVariable S IntConst 2 IntConst 0x7FFFFFFF EndFunctionParms", "llo"},
        {"Native 127 InstanceVariable S IntConst 2 IntConst -1 EndFunctionParms", ""}, // end before start
        {"Native 128 InstanceVariable S IntConst 10 EndFunctionParms", "hello"},
        {"Native 128 InstanceVariable S IntConst -2 EndFunctionParms", ""},
        {"Native 128 InstanceVariable S IntConst 2 EndFunctionParms", "he"},
        {"Native 234 InstanceVariable S IntConst 2 EndFunctionParms", "lo"},
        {"Native 234 InstanceVariable S IntConst 10 EndFunctionParms", "hello"},
        {"Native 234 InstanceVariable S IntConst -1 EndFunctionParms", ""},
    };
    for (const Case& C : Cases)
    {
        Set("hello");
        EXPECT_EQ(Text(C.Expression), C.Want) << C.Expression;
    }
}

TEST_F(StringNativesTest, CharactersAndCapitals)
{
    // Only the letter a changes; the byte 0xE9, outside ASCII, has to come through as it is.
    Set("aZ1\xE9");
    EXPECT_EQ(Text(Call(235, "InstanceVariable S")), "AZ1\xE9");
    Set("");
    EXPECT_EQ(Text(Call(235, "InstanceVariable S")), "");

    EXPECT_EQ(Text(Call(236, "IntConst 65")), "A");
    // Only the low byte counts: 321 is 256 + 65, so it gives "A" again, while 256 leaves 0, which
    // ends the text at once.
    EXPECT_EQ(Text(Call(236, "IntConst 321")), "A");
    EXPECT_EQ(Text(Call(236, "IntConst 0")), "");
    EXPECT_EQ(Text(Call(236, "IntConst 256")), "");

    // The first character is read as a signed byte, so 0xE9 (233) gives 233 - 256 = -23. An empty
    // text gives 0.
    struct Case
    {
        const char* S;
        s32 Want;
    } Cases[] = {{"A", 65}, {"", 0}, {"\xE9x", -23}};
    for (const Case& C : Cases)
    {
        Set(C.S);
        EXPECT_EQ(Int(Call(237, "InstanceVariable S")), C.Want) << C.S;
    }
}

TEST_F(StringNativesTest, AResultNobodyWantsIsNotWrittenIntoTheDiscardBuffer)
{
    // The discard buffer holds whatever the last statement left there; a
    // string written into it would take that for its storage.
    std::memset(GDiscardResult, 0xAB, 64);
    Set("hello", "world");
    const s32 Statements[] = {112, 168};
    for (s32 Native : Statements)
        Run(Call(Native, ST) + " Return ReturnNothing", GDiscardResult);
    Run(Call(127, "InstanceVariable S IntConst 1 IntConst 2") + " Return ReturnNothing", GDiscardResult);
    Run(Call(235, "InstanceVariable S") + " Return ReturnNothing", GDiscardResult);
    // ASSERT ends the test at the first changed byte, so one stray write is not reported up to 64
    // times.
    for (s32 i = 0; i < 64; i++)
        ASSERT_EQ(GDiscardResult[i], 0xAB) << i;
    EXPECT_EQ(std::string(*Var(SProp)), "hello");
}
