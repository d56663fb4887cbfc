// The interpreter: dispatch through the native table, registration, binding
// by name, return codes, malformed byte code and byte-code serialisation.
#include "core/tests/support/script_fixture.h"

#include <string>
#include <vector>

namespace interpreter_test
{
class InterpreterTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        SavedLog = GLogDevice;
        GLogDevice = &Log;
        Class = MakeClass("Runner");
        Counter = AddProperty<UIntProperty>(Class, "Counter");
        Other = AddProperty<UObjectProperty>(Class, "Other");
        Other->PropertyClass = Class;
    }
    void TearDown() override
    {
        GLogDevice = SavedLog;
        ScriptTest::TearDown();
    }

    // A function returning an int, with one int local "i".
    UFunction* IntFunction(const char* Name, const char* Listing)
    {
        UFunction* F = AddFunction(Class, Name);
        AddProperty<UIntProperty>(F, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        AddProperty<UIntProperty>(F, "i");
        FinishFunction(F, Listing);
        return F;
    }
    UObject* Instance()
    {
        FinishClass(Class);
        return Spawn(Class, "Obj");
    }
    // Runs a body directly, as the event machinery does.
    u32 Run(UObject* Object, UFunction* F, s32& Value)
    {
        alignas(16) u8 Locals[64] = {};
        FScriptFrame Frame(F, Object, Locals);
        Value = -1;
        return Object->RunScriptFunction(Frame, &Value);
    }

    FCapturingOutput Log;
    FOutputDevice* SavedLog = nullptr;
    UClass* Class = nullptr;
    UIntProperty* Counter = nullptr;
    UObjectProperty* Other = nullptr;
};

// Swaps one native-table entry for the length of a test.
struct FScopedNative
{
    FScopedNative(s32 InIndex, FNativeFunction Func) : Index(InIndex), Saved(GNativeTable[InIndex])
    {
        GNativeTable[Index] = MakeNative(Func);
    }
    ~FScopedNative() { GNativeTable[Index] = Saved; }
    s32 Index;
    Native Saved;
};
} // namespace interpreter_test
using namespace interpreter_test;

TEST_F(InterpreterTest, HighNativeTokensReachTheWholeTable)
{
    FScopedNative High(258, &UObject::execIntConst);
    FScopedNative Low(5, &UObject::execIntConst);
    // Natives 258 and 5 read an int operand for the length of the test.
    struct Case
    {
        const char* Listing;
        s32 Expected;
    } Cases[] = {
        {"Return Raw 0x61 Raw 0x02 Raw 0xD2 Raw 0x04 Raw 0 Raw 0", 1234}, // 0x61 0x02: native 258
        {"Return Raw 0x60 Raw 0x05 Raw 42 Raw 0 Raw 0 Raw 0", 42},        // 0x60 0x05: native 5
        {"Return Raw 0x05 Raw 43 Raw 0 Raw 0 Raw 0", 43},                 // token 0x05 is native 5
        {"Raw 0x03 Raw 0x15 Raw 0x47 Return IntConst 9", 9},              // no native: passed over
    };
    UObject* Object = Instance();
    s32 n = 0;
    for (const Case& C : Cases)
    {
        UFunction* F = IntFunction(("F" + std::to_string(n++)).c_str(), C.Listing);
        s32 Value;
        EXPECT_EQ(Run(Object, F, Value), u32(NR_Value)) << C.Listing;
        EXPECT_EQ(Value, C.Expected) << C.Listing;
    }
}

TEST_F(InterpreterTest, BodiesReturnValueOrNoValue)
{
    UObject* Object = Instance();
    s32 Value;
    EXPECT_EQ(Run(Object, IntFunction("Seven", "Return IntConst 7"), Value), u32(NR_Value));
    EXPECT_EQ(Value, 7);
    EXPECT_EQ(Run(Object, IntFunction("Empty", "Return ReturnNothing"), Value), u32(NR_NoValue));
    EXPECT_EQ(Value, -1);
    // A native above 255 through its HighNative form, reading its operand.
    EXPECT_EQ(Run(Object, IntFunction("Twice", "Return Native 4000 IntConst 21 EndFunctionParms"), Value),
              u32(NR_Value));
    EXPECT_EQ(Value, 42);
}

TEST_F(InterpreterTest, LoopWithCompareAndJumpCountsToTen)
{
    UFunction* F = IntFunction("Loop", R"(
            Let LocalVariable i IntZero
        top:
            JumpIfNot @done Native 4001 LocalVariable i IntConst 10 EndFunctionParms
            Native 4002 LocalVariable i EndFunctionParms
            Jump @top
        done:
            Return LocalVariable i)");
    UObject* Object = Instance();
    s32 Parms[4] = {-1, -1, -1, -1};
    Object->CallEvent(F, Parms);
    EXPECT_EQ(Parms[0], 10);
}

TEST_F(InterpreterTest, MalformedCodeStopsTheFunctionWithAMessage)
{
    struct Case
    {
        const char* Name;
        const char* Listing;
    } Cases[] = {
        {"JumpPastEnd", "Jump 0x7000 Return IntConst 1"},
        {"JumpIfNotPastEnd", "JumpIfNot 0x7000 False Return IntConst 1"},
        {"NoReturn", "Nothing Nothing"},
        {"StopInFunction", "Stop Return IntConst 1"},
        {"UnknownDebugMarker", "DebugMarker Raw 99 Raw 0 Raw 0 Raw 0 Return IntConst 1"},
        {"DebugRecordPastEnd", "DebugMarker Raw 100 Raw 0 Raw 0 Raw 0 Raw 1 Raw 2"},
        {"ContextSkipPastEnd", "Let Context InstanceVariable Other Raw 0xFF Raw 0x7F Raw 4 IntZero IntOne"},
    };
    UObject* Object = Instance();
    for (const Case& C : Cases)
    {
        Log.Lines.clear();
        UFunction* F = IntFunction(C.Name, C.Listing);
        s32 Value;
        EXPECT_EQ(Run(Object, F, Value), u32(NR_NoValue)) << C.Name;
        EXPECT_EQ(Value, -1) << C.Name;
        ASSERT_EQ(Log.Lines.size(), 1u) << C.Name;
        EXPECT_NE(Log.Lines[0].find("Script fault"), std::string::npos) << C.Name;
    }
    // A well-formed debug record (two words and a text) is stepped over.
    s32 Value;
    UFunction* Good =
        IntFunction("Good", "DebugMarker Raw 100 Raw 0 Raw 0 Raw 0 Raw 1 Raw 0 Raw 0 Raw 0 Raw 2 Raw 0 "
                            "Raw 0 Raw 0 Raw 65 Raw 0 Return IntConst 5");
    EXPECT_EQ(Run(Object, Good, Value), u32(NR_Value));
    EXPECT_EQ(Value, 5);
}

TEST_F(InterpreterTest, NoneContextReadsZeroAndAssignsNothing)
{
    UFunction* Write = IntFunction("Write", R"(
            Let Context InstanceVariable Other SkipSize >w1 4 InstanceVariable Counter w1: IntConst 7
            Return Context InstanceVariable Other SkipSize >r1 4 InstanceVariable Counter r1:)");
    UObject* Object = Instance();
    s32* Count = reinterpret_cast<s32*>(reinterpret_cast<u8*>(Object) + Counter->Offset);
    *Count = 3;
    s32 Value;
    EXPECT_EQ(Run(Object, Write, Value), u32(NR_NullContext));
    EXPECT_EQ(Value, 0);
    EXPECT_EQ(*Count, 3);
    EXPECT_TRUE(Log.Lines.empty());

    // Through a real object the same code reads and writes its variable.
    *reinterpret_cast<UObject**>(reinterpret_cast<u8*>(Object) + Other->Offset) = Object;
    EXPECT_EQ(Run(Object, Write, Value), u32(NR_Variable));
    EXPECT_EQ(*Count, 7);
}

TEST(NativeRegistration, DuplicatesAndOutOfRangeNumbers)
{
    const Native Unknown = MakeNative(&UObject::execUnknownToken);
    const Native A = MakeNative(&UObject::execIntZero), B = MakeNative(&UObject::execIntOne);
    const s32 Free = 4090;
    ASSERT_TRUE(GNativeTable[Free] == Unknown);

    GDuplicateNativeIndex[0] = 0;
    RegisterNativeFunction(Free, A);
    EXPECT_EQ(GDuplicateNativeIndex[0], 0);
    RegisterNativeFunction(Free, B); // the second replaces the first
    EXPECT_TRUE(GNativeTable[Free] == B);
    EXPECT_EQ(GDuplicateNativeIndex[0], Free);

    Native Before[NATIVE_TABLE_SIZE];
    std::copy(std::begin(GNativeTable), std::end(GNativeTable), Before);
    for (s32 Index : {-1, 4096, -7})
    {
        GDuplicateNativeIndex[0] = 0;
        RegisterNativeFunction(Index, A);
        EXPECT_EQ(GDuplicateNativeIndex[0], Index == -1 ? 0 : Index);
        EXPECT_TRUE(std::equal(std::begin(GNativeTable), std::end(GNativeTable), Before));
    }
    GDuplicateNativeIndex[1] = 0;
    RegisterCastFunction(255, A);
    EXPECT_EQ(GDuplicateNativeIndex[1], 255);
    GNativeTable[Free] = Unknown;

    // The static records filled the table by number.
    EXPECT_TRUE(GNativeTable[0x60] == MakeNative(&UObject::execHighNative0));
    EXPECT_TRUE(GNativeTable[4000] == MakeNative(static_cast<FNativeFunction>(&UScriptTestBase::execTwice)));
    EXPECT_TRUE(GNativeTable[0x03] == Unknown);
}

class NativeNameTest : public ScriptTest, public testing::WithParamInterface<bool>
{
protected:
    bool HashedNames() const override { return GetParam(); }
};

TEST_P(NativeNameTest, FindsNativesByTheirExportText)
{
    auto Text = [&](const char* Prefix, const char* ClassName, const char* Script)
    {
        char Buffer[128];
        if (GetParam())
            std::snprintf(Buffer, sizeof(Buffer), "int%s%08xexec%08x", Prefix,
                          FName::FromText(ClassName).GetIndex(), FName::FromText(Script).GetIndex());
        else
            std::snprintf(Buffer, sizeof(Buffer), "int%s%sexec%s", Prefix, ClassName, Script);
        return std::string(Buffer);
    };
    Native* Local = UObject::FindNative(Text("U", "Object", "LocalVariable").c_str());
    ASSERT_NE(Local, nullptr);
    EXPECT_TRUE(*Local == MakeNative(&UObject::execLocalVariable));
    Native* Twice = FindNativeByName(Text("U", "ScriptTestBase", "Twice").c_str());
    EXPECT_EQ(Twice, nullptr); // its class's look-up is not installed
    Twice = FindNativeOf<UScriptTestBase>(Text("U", "ScriptTestBase", "Twice").c_str());
    ASSERT_NE(Twice, nullptr);
    EXPECT_EQ(Twice->Func, static_cast<FNativeFunction>(&UScriptTestBase::execTwice));
    EXPECT_EQ(UObject::FindNative(Text("U", "Object", "NoSuchNative").c_str()), nullptr);
    // In the other mode's spelling nothing is found.
    EXPECT_EQ(
        UObject::FindNative(GetParam() ? "intUObjectexecLocalVariable" : "intU00000000execLocalVariable"),
        nullptr);
}
INSTANTIATE_TEST_SUITE_P(BothNameModes, NativeNameTest, testing::Bool());

namespace interpreter_test
{
// Records how the byte code reaches the archive.
class FRecordingArchive : public FArchive
{
public:
    FRecordingArchive() { Saving = 1; }
    void Serialize(void* Data, s32 Length) override
    {
        Calls.push_back(Length);
        Bytes.insert(Bytes.end(), static_cast<u8*>(Data), static_cast<u8*>(Data) + Length);
    }
    FArchive& SerializeName(FName& Name) override
    {
        Calls.push_back(-1); // a name moves as one unit, here with no bytes
        (void)Name;
        return *this;
    }
    std::vector<s32> Calls;
    std::vector<u8> Bytes;
};
} // namespace interpreter_test
using namespace interpreter_test;

TEST_F(InterpreterTest, BytecodeSerialisesTokenByToken)
{
    UFunction* F = IntFunction("Consts", "Let LocalVariable i NameConst Hello EatString StringConst \"abc\" "
                                         "Return IntConst 7");
    const s32 Size = F->Script.Num();
    // Let(1) LocalVariable(1+4) NameConst(1+4) EatString(1) StringConst(1+4) Return(1) IntConst(1+4)
    EXPECT_EQ(Size, 23);
    FRecordingArchive Ar;
    std::vector<u8> Tokens; // each call answers the statement's token byte
    for (s32 Offset = 0; Offset < Size;)
        Tokens.push_back(F->SerializeBytecodeToken(Offset, Ar));
    EXPECT_EQ(Tokens, (std::vector<u8>{0x0F, 0x0E, 0x04}));
    // The object is moved through SerializeObjectRef (the default writes
    // nothing), the name as a unit, the text byte by byte, the int as 4 bytes.
    const std::vector<s32> Expected = {1, 1, 1, -1, 1, 1, 1, 1, 1, 1, 1, 1, 4};
    EXPECT_EQ(Ar.Calls, Expected);
    EXPECT_FALSE(Ar.GetError());
}

TEST_F(InterpreterTest, TruncatedOperandsStopSerialisationAtTheEnd)
{
    UFunction* F = IntFunction("Cut", "Return IntConst 7");
    F->Script.FSArray::Num = 4; // the int operand is cut short
    FRecordingArchive Ar;
    s32 Offset = 0;
    F->SerializeBytecodeToken(Offset, Ar);
    EXPECT_EQ(Offset, 4);
    EXPECT_TRUE(Ar.GetError());
    F->Script.FSArray::Num = 6;
    EXPECT_EQ(Ar.Bytes.size(), 2u); // the two tokens; the cut int is not moved
}
