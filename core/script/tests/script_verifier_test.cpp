// The byte-code verifier: sound bodies pass untouched; each kind of fault
// drops the body with one message naming the function and the offset, after
// which the function returns no value.
#include "core/script/script_verifier.h"

#include "core/object/loaded_script_hook.h"
#include "core/tests/support/script_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
class ScriptVerifierTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        SavedLog = GLogDevice;
        GLogDevice = &Log;
        Stranger = MakeClass("Stranger", UObject::StaticClass());
        AddProperty<UIntProperty>(Stranger, "Foreign");
        FinishClass(Stranger);
        Class = MakeClass("Checked");
        AddProperty<UIntProperty>(Class, "Count");
        AddProperty<UObjectProperty>(Class, "Peer")->PropertyClass = Stranger;
        UFunction* Other = AddFunction(Class, "Other");
        AddProperty<UIntProperty>(Other, "OtherLocal");
        FinishFunction(Other, "Return ReturnNothing");
        // Echo(int A) returns A.
        UFunction* Echo = AddFunction(Class, "Echo");
        AddProperty<UIntProperty>(Echo, "A", CPF_Parm);
        AddProperty<UIntProperty>(Echo, "EchoValue", CPF_Parm | CPF_ReturnParm);
        FinishFunction(Echo, "Return LocalVariable A");
        VerifyScripts = false; // each case is verified by hand
    }
    void TearDown() override
    {
        GLogDevice = SavedLog;
        ScriptTest::TearDown();
    }
    UFunction* Body(const char* Name, const char* Listing)
    {
        UFunction* F = AddFunction(Class, Name);
        AddProperty<UIntProperty>(F, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        AddProperty<UIntProperty>(F, "i");
        UArrayProperty* List = AddProperty<UArrayProperty>(F, "List");
        List->Inner = CreateObject<UIntProperty>(UIntProperty::StaticClass(), List, N("ListItem"), 0);
        FinishFunction(F, Listing);
        FinishClass(Class);
        return F;
    }
    u32 Run(UFunction* F, s32& Value)
    {
        alignas(16) u8 Locals[64] = {};
        UObject* Object = Spawn(Class, "Obj");
        FScriptFrame Frame(F, Object, Locals);
        Value = -1;
        const u32 Code = Object->RunScriptFunction(Frame, &Value);
        // A returned variable is the caller's to copy while the frame lives.
        if (Code == NR_Variable && GVarAddress) std::memcpy(&Value, GVarAddress, sizeof(Value));
        return Code;
    }

    FCapturingLog Log;
    FOutputDevice* SavedLog = nullptr;
    UClass* Class = nullptr;
    UClass* Stranger = nullptr;
};

TEST_F(ScriptVerifierTest, FaultyBodiesAreDroppedWithOneMessage)
{
    struct Case
    {
        const char* Name;
        const char* Listing;
        bool Sound;
    } Cases[] = {
        {"Sound",
         "Let LocalVariable i IntConst 3 Return Native 146 LocalVariable i InstanceVariable Count "
         "EndFunctionParms",
         true},
        {"SoundContext",
         "Return Context InstanceVariable Peer SkipSize >e 4 InstanceVariable Foreign e:", true},
        {"NoLocal", "Return LocalVariable None", false},
        {"OtherFunctionsLocal", "Return LocalVariable OtherLocal", false},
        {"OtherClassesProperty", "Return InstanceVariable Foreign", false},
        {"LocalAsInstance", "Return InstanceVariable i", false},
        {"NoDefault", "Return DefaultVariable None", false},
        {"BoolOfAnInt", "Return BoolVariable InstanceVariable Count", false},
        {"OtherFunctionsParm", "Return NativeParm OtherLocal", false},
        {"CallOfAProperty", "Return FinalFunction Count EndFunctionParms", false},
        {"DelegateOfAnInt", "Return CallDelegate Count None", false},
        {"UnregisteredNative", "Return Native 4093 EndFunctionParms", false},
        {"JumpOutside", "Jump 0x7000 Return IntConst 1", false},
        {"JumpIntoAStatement", "Jump 4 Return IntConst 1", false},
        {"SwitchWithoutCase", "Switch 2 IntOne Return IntConst 1", false},
        {"StopInAnExpression", "Return Native 146 Stop IntOne EndFunctionParms", false},
        {"EndOfParmsAsStatement", "EndFunctionParms Return IntConst 1", false},
        {"ContextSkipElsewhere", "Return Context Self SkipSize >e 4 InstanceVariable Count IntOne e:", false},
        // A label table is passed over when run, and its entries would run
        // as tokens: the code must never reach it.
        {"LabelTableAfterReturn", "Return IntConst 1 LabelTable None", true},
        {"LabelTableRunInto", "Let LocalVariable i IntOne LabelTable None Return IntConst 1", false},
        {"LabelTableFirst", "LabelTable None Return IntConst 1", false},
        {"JumpToALabelTable", "Jump @t Return IntConst 1 t: LabelTable None", false},
        // An early return: the code after it is the next statement.
        {"JumpPastAnEarlyReturn", "JumpIfNot @on IntOne Return ReturnNothing on: Return IntConst 1", true},
        // The array natives' operands are expressions too (array, index, count).
        {"ArrayRemove", "Native 65 LocalVariable List IntZero IntOne Return IntConst 1", true},
        {"StopInArrayInsert", "Native 64 LocalVariable List IntZero Stop Return IntConst 1", false},
        {"StopInArrayRemove", "Native 65 LocalVariable List IntZero Stop Return IntConst 1", false},
    };
    for (const Case& C : Cases)
    {
        Log.Lines.clear();
        UFunction* F = Body(C.Name, C.Listing);
        const std::vector<u8> Before(F->Script.GetData(), F->Script.GetData() + F->Script.Num());
        EXPECT_EQ(appVerifyScript(F), C.Sound) << C.Name;
        if (C.Sound)
        {
            EXPECT_TRUE(Log.Lines.empty()) << C.Name << ": " << (Log.Lines.empty() ? "" : Log.Lines[0]);
            continue;
        }
        ASSERT_EQ(Log.Lines.size(), 1u) << C.Name;
        EXPECT_NE(Log.Lines[0].find(std::string("Checked.") + C.Name), std::string::npos) << Log.Lines[0];
        EXPECT_NE(Log.Lines[0].find("offset"), std::string::npos) << Log.Lines[0];
        s32 Value;
        EXPECT_EQ(Run(F, Value), u32(NR_NoValue)) << C.Name;
        EXPECT_EQ(Value, -1) << C.Name;
        EXPECT_EQ(Log.Lines.size(), 1u) << "the dropped body runs silently: " << C.Name;
    }
}

// Byte code that types: a body whose write can be wider than its target, or
// of another kind where pointers are involved, is dropped with the one
// message; the well-formed neighbour of each runs and gives its value.
TEST_F(ScriptVerifierTest, BodiesThatDoNotTypeAreDroppedAndTheirNeighboursRun)
{
    struct Case
    {
        const char* Name;
        const char* Refused;
        const char* Neighbour;
        s32 Value; // what the neighbour returns
    } Cases[] = {
        {"RotatorIntoAnIntLocal", "Let LocalVariable i RotationConst 1 2 3 Return LocalVariable i",
         "Let LocalVariable i IntConst 3 Return LocalVariable i", 3},
        {"StringReturnedAsAnInt", "Return StringConst \"7\"", "Return PrimitiveCast 74 StringConst \"7\"", 7},
        // Under a context the member belongs to the context's static class.
        {"MemberOfAnotherClassUnderAContext", "Return Context Self SkipSize >e 4 InstanceVariable Foreign e:",
         "Return Context Self SkipSize >e 4 InstanceVariable Count e:", 0},
        {"ClassContextOfAnObject", "Return ClassContext Self SkipSize >e 4 InstanceVariable Count e:",
         "Return ClassContext ObjectConst Checked SkipSize >e 4 InstanceVariable Count e:", 0},
        {"VectorOperatorOnAnIntLocal",
         "Native 223 LocalVariable i VectorConst 1 2 3 EndFunctionParms Return LocalVariable i",
         "Native 161 LocalVariable i IntConst 2 EndFunctionParms Return LocalVariable i", 2},
        {"IntAsAStringOperand", "Return Native 125 LocalVariable i EndFunctionParms",
         "Return Native 125 StringConst \"abc\" EndFunctionParms", 3},
        {"ArgumentWiderThanItsParameter", "Return FinalFunction Echo VectorConst 1 2 3 EndFunctionParms",
         "Return FinalFunction Echo IntConst 4 EndFunctionParms", 4},
        {"CallOfAFunctionTheClassLacks", "Return VirtualFunction Missing IntConst 5 EndFunctionParms",
         "Return VirtualFunction Echo IntConst 5 EndFunctionParms", 5},
        {"AssignmentToAValue", "Let IntConst 1 IntConst 2 Return IntConst 1",
         "Let LocalVariable i IntConst 2 Return LocalVariable i", 2},
        {"ObjectOfAnotherClass", "Let InstanceVariable Peer Self Return IntConst 1",
         "Let InstanceVariable Peer NoObject Return IntConst 1", 1},
        {"ArrayElementOfAnInt", "Return DynArrayElement IntZero LocalVariable i",
         "Native 64 LocalVariable List IntZero IntOne Return DynArrayElement IntZero LocalVariable List", 0},
        // The statement loop runs an int step in place and takes the byte
        // after its operand for the end of the parameters.
        {"IntStepGivenMoreOperands",
         "Native 165 LocalVariable i IntOne EndFunctionParms Return LocalVariable i",
         "Native 165 LocalVariable i EndFunctionParms Return LocalVariable i", 1},
        {"NativeResultIntoANarrowerVariable",
         "Let LocalVariable i Native 226 VectorConst 1 0 0 EndFunctionParms "
         "Return IntOne",
         "Let LocalVariable i Native 4000 IntConst 3 EndFunctionParms Return LocalVariable i", 6},
    };
    for (const Case& C : Cases)
    {
        Log.Lines.clear();
        UFunction* Refused = Body(C.Name, C.Refused);
        EXPECT_FALSE(appVerifyScript(Refused)) << C.Name;
        ASSERT_EQ(Log.Lines.size(), 1u) << C.Name;
        EXPECT_NE(Log.Lines[0].find(std::string("Checked.") + C.Name), std::string::npos) << Log.Lines[0];
        EXPECT_NE(Log.Lines[0].find("offset"), std::string::npos) << Log.Lines[0];
        s32 Value;
        EXPECT_EQ(Run(Refused, Value), u32(NR_NoValue)) << C.Name;

        Log.Lines.clear();
        UFunction* Neighbour = Body((std::string(C.Name) + "Neighbour").c_str(), C.Neighbour);
        EXPECT_TRUE(appVerifyScript(Neighbour)) << C.Name << ": " << (Log.Lines.empty() ? "" : Log.Lines[0]);
        Run(Neighbour, Value);
        EXPECT_EQ(Value, C.Value) << C.Name;
    }
}

// A function is verified when its loading finishes, also when its class is
// not loaded with it.
TEST_F(ScriptVerifierTest, FunctionsAreVerifiedWhenTheirLoadingFinishes)
{
    UFunction* Wide = Body("Wide", "Return VectorConst 1 2 3");
    UFunction* Fitting = Body("Fitting", "Return IntConst 3");
    for (UFunction* F : {Wide, Fitting})
    {
        F->ObjectFlags |= OF_NeedsFinishLoad;
        UObject::FinishLoadOnce(F);
    }
    EXPECT_EQ(Wide->Script.Num(), 2) << "dropped";
    EXPECT_EQ(Fitting->Script.Num(), 6);
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_NE(Log.Lines[0].find("Checked.Wide"), std::string::npos) << Log.Lines[0];
}

TEST_F(ScriptVerifierTest, BodiesCutShortByTheirSizeAreDropped)
{
    UFunction* F = Body("Cut", "Return IntConst 7");
    F->Script.FSArray::Num = 4; // what a stored size that cuts the operand leaves
    const char* Reason = nullptr;
    EXPECT_EQ(appFindScriptFault(F, &Reason), 2); // where the cut operand starts
    EXPECT_STREQ(Reason, "token cut short");
    EXPECT_FALSE(appVerifyScript(F));
    EXPECT_EQ(F->Script.Num(), 2);
}

// The stored form of byte code is checked when the class's load finishes:
// its own code (its functions check theirs when their loads finish).
TEST_F(ScriptVerifierTest, LoadedClassesAreVerifiedWhenTheirLoadFinishes)
{
    EXPECT_EQ(GVerifyScriptHook, &appVerifyScript);
    FinishClass(Class);
    FAssembledCode Code = AssembleInto(Class, "Return LocalVariable OtherLocal", Resolver());
    ASSERT_TRUE(Code.Ok()) << Code.Error;
    ASSERT_GT(Class->Script.Num(), 0);
    Class->ObjectFlags |= OF_NeedsFinishLoad;
    UObject::FinishLoadOnce(Class);
    EXPECT_EQ(Class->Script.Num(), 0);
    EXPECT_EQ(Class->LabelTableOffset, 0xFFFF);
    EXPECT_EQ(Log.Lines.size(), 1u);
}

// Natives read a fixed number of operands and then step over the end of the
// parameters: given more operands, the function stops instead of running
// the rest as tokens.
TEST_F(ScriptVerifierTest, ANativeGivenMoreOperandsStopsTheFunction)
{
    UFunction* F = Body("Extra", "Return Native 146 IntOne IntOne IntOne EndFunctionParms");
    s32 Value;
    EXPECT_EQ(Run(F, Value), u32(NR_Value));
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_NE(Log.Lines[0].find("Script fault"), std::string::npos);
}
} // namespace

namespace
{
// A numbered native reads the object it runs on as an object of its own
// class: code may call it only on objects that can be of that class (its own,
// or a context's), whatever package declares the number; Core's natives run
// on any object.
TEST_F(ScriptVerifierTest, NativesRunOnlyOnObjectsOfTheirClass)
{
    // A class outside the natives' class that holds one of their objects.
    UClass* Hud = MakeClass("Hud", UObject::StaticClass());
    AddProperty<UObjectProperty>(Hud, "Bank")->PropertyClass = Class;
    FinishClass(Hud);
    FinishClass(Class);
    struct Case
    {
        const char* Name;
        UClass* Owner;
        const char* Listing;
        const char* Refusal; // the classes the message names, or null when sound
    } Cases[] = {
        {"OwnNative", Class, "Return Native 4000 IntConst 3 EndFunctionParms", nullptr},
        {"ForeignNative", Hud, "Return Native 4000 IntConst 3 EndFunctionParms",
         "native 4000 (Twice) of class ScriptTestBase called on an object of class Hud"},
        {"CoreNative", Hud, "Return Native 146 IntConst 3 IntOne EndFunctionParms", nullptr},
        {"OnAnObjectOfTheClass", Hud,
         "Return Context InstanceVariable Bank SkipSize >e 4 Native 4000 IntConst 3 EndFunctionParms e:",
         nullptr},
        {"OnAnObjectOfAnotherClass", Class,
         "Return Context InstanceVariable Peer SkipSize >e 4 Native 4000 IntConst 3 EndFunctionParms e:",
         "native 4000 (Twice) of class ScriptTestBase called on an object of class Stranger"},
    };
    auto Verify = [&](const Case& C)
    {
        Log.Lines.clear();
        UFunction* F = AddFunction(C.Owner, C.Name);
        AddProperty<UIntProperty>(F, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        FinishFunction(F, C.Listing);
        const bool Sound = appVerifyScript(F);
        if (!C.Refusal)
        {
            EXPECT_TRUE(Sound) << C.Name << ": " << (Log.Lines.empty() ? "" : Log.Lines[0]);
            return;
        }
        EXPECT_FALSE(Sound) << C.Name;
        ASSERT_EQ(Log.Lines.size(), 1u) << C.Name;
        EXPECT_NE(Log.Lines[0].find(std::string(C.Owner->GetName()) + "." + C.Name), std::string::npos)
            << Log.Lines[0];
        EXPECT_NE(Log.Lines[0].find(C.Refusal), std::string::npos) << Log.Lines[0];
    };
    for (const Case& C : Cases)
        Verify(C);

    // A package that declares the number again, in a class of its own, makes
    // no one else's object its native's: the code of both classes is refused.
    UFunction* Again = AddFunction(Hud, "TwiceAgain", FUNC_Native);
    Again->NativeIndex = 4000;
    AddProperty<UIntProperty>(Again, "P0", CPF_Parm);
    AddProperty<UIntProperty>(Again, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    FinishFunction(Again, "Return ReturnNothing");
    Verify({"ForeignNativeDeclaredAgain", Hud, "Return Native 4000 IntConst 3 EndFunctionParms",
            "native 4000 (Twice) of class ScriptTestBase called on an object of class Hud"});
    Verify({"OwnNativeDeclaredAgain", Class, "Return Native 4000 IntConst 3 EndFunctionParms",
            "native 4000 (TwiceAgain) of class Hud called on an object of class Checked"});
}
} // namespace

// A native class whose numbered native no loaded package declares: what the
// verifier and the interpreter know of its class comes from its record.
// Nudge(int By) adds By to the object's own count and answers the count.
class UNudgedPad : public UObject
{
    DECLARE_CLASS(UNudgedPad, UObject, 0, Core)
    UNudgedPad() {}
    DECLARE_NATIVE(Nudge)
    s32 Nudges;
    s32 Padding;
};
s32 GNudgeRuns = 0;
// Through a class context the native runs on the class's defaults, a block of
// the class's data and no constructed C++ object: the sanitizer's check of
// the dynamic type is left out here.
__attribute__((no_sanitize("vptr"))) u32 UNudgedPad::execNudge(FScriptFrame& Stack, void* Result)
{
    const s32 By = ReadParam<s32>(Stack);
    FinishParms(Stack);
    Nudges += By;
    GNudgeRuns++;
    *static_cast<s32*>(Result) = Nudges;
    return NR_Value;
}
IMPLEMENT_NATIVE(UNudgedPad, Nudge, 4060)

namespace
{
constexpr s32 kUnrecordedNative = 4061;

// A pad class below the native class and a screen class beside it that
// holds pads: the screen's code may reach the pad's native only through an
// object that is a pad, whatever the order packages load in and whatever
// object a variable holds when the code runs.
class NativeClassTest : public ScriptVerifierTest
{
protected:
    void SetUp() override
    {
        ScriptVerifierTest::SetUp();
        Pad = MakeClass("PlayerPad", UNudgedPad::StaticClass());
        UFunction* Poke = AddFunction(Pad, "Poke");
        AddProperty<UIntProperty>(Poke, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        FinishFunction(Poke, "Return Native 4060 IntConst 5 EndFunctionParms");
        FinishClass(Pad);
        Screen = MakeClass("Screen", UObject::StaticClass());
        PadVariable = AddProperty<UObjectProperty>(Screen, "Pad");
        PadVariable->PropertyClass = Pad;
        MirrorVariable = AddProperty<UObjectProperty>(Screen, "Mirror");
        MirrorVariable->PropertyClass = Screen;
        PadClassVariable = AddProperty<UClassProperty>(Screen, "PadClass");
        PadClassVariable->PropertyClass = UClass::StaticClass();
        PadClassVariable->MetaClass = Pad;
        FinishClass(Screen);
        GNudgeRuns = 0;
    }
    void TearDown() override
    {
        GNativeTable[kUnrecordedNative] = MakeNative(&UObject::execUnknownToken);
        ScriptVerifierTest::TearDown();
    }
    // Nudge as the pad's package declares it: its parameter and value typed.
    void DeclareNudge()
    {
        UFunction* Declared = AddFunction(Pad, "Nudge", FUNC_Native);
        Declared->NativeIndex = 4060;
        AddProperty<UIntProperty>(Declared, "By", CPF_Parm);
        AddProperty<UIntProperty>(Declared, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        FinishFunction(Declared, "Return ReturnNothing");
    }
    UFunction* Code(UClass* Owner, const char* Name, const char* Listing)
    {
        UFunction* F = AddFunction(Owner, Name);
        AddProperty<UIntProperty>(F, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        FinishFunction(F, Listing);
        return F;
    }
    // Verifies the code: "" when sound, else the logged refusal.
    std::string Refusal(UFunction* F)
    {
        Log.Lines.clear();
        const bool Sound = appVerifyScript(F);
        EXPECT_EQ(Log.Lines.size(), Sound ? 0u : 1u) << F->GetName();
        return Sound || Log.Lines.empty() ? std::string() : Log.Lines[0];
    }
    s32 RunOn(UObject* Object, UFunction* F)
    {
        alignas(16) u8 Locals[64] = {};
        FScriptFrame Frame(F, Object, Locals);
        s32 Value = -1;
        const u32 Code = Object->RunScriptFunction(Frame, &Value);
        if (Code == NR_Variable && GVarAddress) std::memcpy(&Value, GVarAddress, sizeof(Value));
        return Value;
    }
    template <class T> void Set(UObject* Object, UProperty* P, T Value)
    {
        std::memcpy(reinterpret_cast<u8*>(Object) + P->Offset, &Value, sizeof(Value));
    }

    UClass* Pad = nullptr;
    UClass* Screen = nullptr;
    UObjectProperty* PadVariable = nullptr;
    UObjectProperty* MirrorVariable = nullptr;
    UClassProperty* PadClassVariable = nullptr;
};

// Every way code names the native is checked against the native's recorded
// class, with no package that declares the number loaded.
TEST_F(NativeClassTest, TheRecordedClassDecidesWhereCodeMayCallANative)
{
    ASSERT_NE(appNativeRecordAt(4060), nullptr);
    RegisterNativeFunction(kUnrecordedNative,
                           MakeNative(static_cast<FNativeFunction>(&UNudgedPad::execNudge)));
    const char* Foreign = "native 4060 (Nudge) of class NudgedPad called on an object of class Screen";
    struct Case
    {
        const char* Name;
        UClass* Owner;
        const char* Listing;
        const char* Refusal; // null when sound
    } Cases[] = {
        {"OnItsOwnObject", Pad, "Native 4060 IntConst 2 EndFunctionParms Return IntOne", nullptr},
        {"OnAnObjectOfAnotherClass", Screen, "Native 4060 IntConst 2 EndFunctionParms Return IntOne",
         Foreign},
        {"ThroughAVariableOfTheClass", Screen,
         "Context InstanceVariable Pad SkipSize >e 0 Native 4060 IntConst 2 EndFunctionParms e: Return "
         "IntOne",
         nullptr},
        {"ThroughAVariableOfAnotherClass", Screen,
         "Context InstanceVariable Mirror SkipSize >e 0 Native 4060 IntConst 2 EndFunctionParms e: Return "
         "IntOne",
         Foreign},
        {"ThroughSelfAsAContext", Screen,
         "Context Self SkipSize >e 0 Native 4060 IntConst 2 EndFunctionParms e: Return IntOne", Foreign},
        {"OnTheDefaultsOfTheClass", Screen,
         "ClassContext InstanceVariable PadClass SkipSize >e 0 Native 4060 IntConst 2 EndFunctionParms e: "
         "Return IntOne",
         nullptr},
        {"OfNoKnownClass", Pad, "Native 4061 IntConst 2 EndFunctionParms Return IntOne",
         "native 4061 of no known class"},
        // Object's natives and Core's operators stay open to every class.
        {"CoreOperator", Screen, "Return Native 146 IntConst 3 IntOne EndFunctionParms", nullptr},
    };
    for (const Case& C : Cases)
    {
        const std::string Got = Refusal(Code(C.Owner, C.Name, C.Listing));
        if (!C.Refusal)
        {
            EXPECT_EQ(Got, "") << C.Name;
            continue;
        }
        EXPECT_NE(Got.find(std::string(C.Owner->GetName()) + "." + C.Name), std::string::npos) << Got;
        EXPECT_NE(Got.find(C.Refusal), std::string::npos) << C.Name << ": " << Got;
    }
}

// The screen's package is verified before the pad's package declares the
// native (a framework loaded before the game): the screen's call is refused
// all the same, and the declaration, once loaded, types the pad's calls.
TEST_F(NativeClassTest, ANativeDeclaredByALaterPackageIsStillItsClassesOnly)
{
    UFunction* Early = Code(Screen, "Early", "Return Native 4060 IntConst 2 EndFunctionParms");
    EXPECT_NE(Refusal(Early).find("of class NudgedPad called on an object of class Screen"),
              std::string::npos);
    EXPECT_EQ(RunOn(Spawn(Screen, "Hud"), Early), -1) << "the dropped body returns nothing";
    EXPECT_EQ(GNudgeRuns, 0);

    DeclareNudge();
    EXPECT_NE(Refusal(Code(Screen, "Late", "Return Native 4060 IntConst 2 EndFunctionParms"))
                  .find("of class NudgedPad called on an object of class Screen"),
              std::string::npos);
    EXPECT_NE(Refusal(Code(Pad, "Wide", "Return Native 4060 VectorConst 1 2 3 EndFunctionParms")), "");
    UFunction* Own = Code(Pad, "Own", "Return Native 4060 IntConst 2 EndFunctionParms");
    EXPECT_EQ(Refusal(Own), "");
    EXPECT_EQ(RunOn(Spawn(Pad, "Pad"), Own), 2);
    EXPECT_EQ(GNudgeRuns, 1);
}

// Verified code trusts a variable's declared class; a variable may still
// hold an object of another class when the code runs (written by a loader
// or native code that did not check). The native, or the pad's function
// that would call it on its own object, is then refused with a script fault
// and not run; a none object skips the call as it always does.
TEST_F(NativeClassTest, AnObjectOfAnotherClassInAVariableNeverReachesTheNative)
{
    DeclareNudge();
    UFunction* Direct =
        Code(Screen, "Direct",
             "Return Context InstanceVariable Pad SkipSize >e 4 Native 4060 IntConst 2 EndFunctionParms e:");
    UFunction* Nested =
        Code(Screen, "Nested",
             "Return Context Context InstanceVariable Mirror SkipSize >m 4 InstanceVariable Pad m: "
             "SkipSize >e 4 Native 4060 IntConst 2 EndFunctionParms e:");
    UFunction* Through =
        Code(Screen, "Through",
             "Return Context InstanceVariable Pad SkipSize >e 4 FinalFunction Poke EndFunctionParms e:");
    UFunction* OnDefaults =
        Code(Screen, "OnDefaults",
             "Return ClassContext InstanceVariable PadClass SkipSize >e 4 Native 4060 IntConst 2 "
             "EndFunctionParms e:");
    for (UFunction* F : {Direct, Nested, Through, OnDefaults})
        ASSERT_EQ(Refusal(F), "") << F->GetName();

    UObject* Hud = Spawn(Screen, "Hud");
    UObject* OtherHud = Spawn(Screen, "OtherHud");
    UObject* RealPad = Spawn(Pad, "RealPad");
    Set<UObject*>(Hud, PadVariable, RealPad);
    Set<UObject*>(Hud, PadClassVariable, UNudgedPad::StaticClass());
    Set<UObject*>(Hud, MirrorVariable, OtherHud);
    // Classes with default objects: the native class itself, and one beside it.
    Set<UObject*>(OtherHud, PadClassVariable, UScriptTestBase::StaticClass());
    struct Case
    {
        const char* Name;
        UFunction* F;
        UObject* Self;
        UObject* Held;     // what the screens' Pad variables hold
        s32 Value;         // what the function answers
        s32 Runs;          // how many times the native ran
        const char* Fault; // the logged fault, or null
    } Cases[] = {
        {"APad", Direct, Hud, RealPad, 2, 1, nullptr},
        {"AScreen", Direct, Hud, OtherHud, 0, 0,
         "native 4060 (Nudge) of class NudgedPad called on an object of class Screen"},
        {"None", Direct, Hud, nullptr, 0, 0, nullptr},
        {"AScreenTwoContextsDeep", Nested, Hud, OtherHud, 0, 0, "called on an object of class Screen"},
        {"APadTwoContextsDeep", Nested, Hud, RealPad, 4, 1, nullptr},
        {"AScreenInAFinalCall", Through, Hud, OtherHud, 0, 0,
         "function Poke of class PlayerPad called on an object of class Screen"},
        {"APadInAFinalCall", Through, Hud, RealPad, 9, 1, nullptr},
        {"AnotherClassesDefaults", OnDefaults, OtherHud, RealPad, 0, 0,
         "native 4060 (Nudge) of class NudgedPad called on an object of class ScriptTestBase"},
        {"ThePadsDefaults", OnDefaults, Hud, RealPad, 2, 1, nullptr},
    };
    for (const Case& C : Cases)
    {
        Log.Lines.clear();
        GNudgeRuns = 0;
        Set<UObject*>(Hud, PadVariable, C.Held);
        Set<UObject*>(OtherHud, PadVariable, C.Held);
        EXPECT_EQ(RunOn(C.Self, C.F), C.Value) << C.Name;
        EXPECT_EQ(GNudgeRuns, C.Runs) << C.Name;
        if (!C.Fault)
        {
            EXPECT_TRUE(Log.Lines.empty()) << C.Name << ": " << Log.Lines[0];
            continue;
        }
        ASSERT_EQ(Log.Lines.size(), 1u) << C.Name;
        EXPECT_NE(Log.Lines[0].find("Script fault"), std::string::npos) << Log.Lines[0];
        EXPECT_NE(Log.Lines[0].find(C.Fault), std::string::npos) << C.Name << ": " << Log.Lines[0];
    }
}
} // namespace
