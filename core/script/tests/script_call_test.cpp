// Calls into script: events from native code, script-to-script calls with
// parameters, out parameters and return values, singular functions, probe
// masks, delegates and exec commands.
#include "core/tests/support/script_fixture.h"

#include "platform/host/test_support/test_support.h"

#include <algorithm>
#include <string>
#include <vector>

namespace script_call_test
{
class ScriptCallTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Class = MakeClass("Caller");
        Count = AddProperty<UIntProperty>(Class, "Count");
        CountB = AddProperty<UIntProperty>(Class, "CountB");
        Inner = AddProperty<UIntProperty>(Class, "Inner");
    }
    s32& Var(UObject* Object, UProperty* P)
    {
        return *reinterpret_cast<s32*>(reinterpret_cast<u8*>(Object) + P->Offset);
    }
    UObject* Instance(const char* Name = "Obj")
    {
        FinishClass(Class);
        return Spawn(Class, Name);
    }

    UClass* Class = nullptr;
    UIntProperty* Count = nullptr;
    UIntProperty* CountB = nullptr;
    UIntProperty* Inner = nullptr;
};
} // namespace script_call_test
using namespace script_call_test;

TEST_F(ScriptCallTest, SingularFunctionsRefuseReentryOnTheSameObject)
{
    // S counts, then calls itself and the other singular function T: neither runs.
    UFunction* S = AddFunction(Class, "S", FUNC_Singular);
    UFunction* T = AddFunction(Class, "T", FUNC_Singular);
    FinishFunction(T, "Native 4002 InstanceVariable CountB EndFunctionParms Return ReturnNothing");
    FinishFunction(S, R"(
        Native 4002 InstanceVariable Count EndFunctionParms
        Let InstanceVariable Inner FinalFunction S EndFunctionParms
        FinalFunction T EndFunctionParms
        Return ReturnNothing)");
    UObject* Object = Instance();
    Var(Object, Inner) = 77;
    Object->CallEvent(S, nullptr);
    EXPECT_EQ(Var(Object, Count), 1);
    EXPECT_EQ(Var(Object, CountB), 0);
    EXPECT_EQ(Var(Object, Inner), 77); // a call that did not run gives no value
    EXPECT_EQ(Object->ObjectFlags & OF_InSingularFunction, 0u);

    // Outside S, T runs.
    Object->CallEvent(T, nullptr);
    EXPECT_EQ(Var(Object, CountB), 1);
}

TEST_F(ScriptCallTest, ProbeEventsMaskedByTheStateAreNotRun)
{
    UFunction* Tick = AddFunction(Class, "Tick");
    FinishFunction(Tick, "Native 4002 InstanceVariable Count EndFunctionParms Return ReturnNothing");
    UFunction* Other = AddFunction(Class, "Other");
    FinishFunction(Other, "Native 4002 InstanceVariable Count EndFunctionParms Return ReturnNothing");
    UObject* Object = Instance();
    struct Case
    {
        bool Frame;
        u64 Mask;
        UFunction* Function;
        s32 Runs;
    } Cases[] = {
        {false, 0, Tick, 1},              // no state frame: never masked
        {true, ~u64(0), Tick, 1},         // bit 36 set
        {true, ~(u64(1) << 36), Tick, 0}, // bit 36 clear
        {true, 0, Other, 1},              // not a probe name
    };
    for (const Case& C : Cases)
    {
        if (C.Frame)
        {
            Object->CreateStateFrame();
            Object->StateFrame->ProbeMask = C.Mask;
        }
        Var(Object, Count) = 0;
        Object->CallEvent(C.Function, nullptr);
        EXPECT_EQ(Var(Object, Count), C.Runs);
        Var(Object, Count) = 0;
        alignas(16) u8 Locals[16] = {};
        FScriptFrame Frame(C.Function, Object, Locals);
        EXPECT_EQ(Object->RunScriptFunction(Frame, GDiscardResult),
                  C.Runs ? u32(NR_NoValue) : u32(NR_NotRun));
        EXPECT_EQ(Var(Object, Count), C.Runs);
    }
}

TEST_F(ScriptCallTest, EventsHandOutParametersAndReturnValuesBack)
{
    // E(out int X) -> int, with or without a local: X = 3, returns 4.
    for (bool WithLocal : {false, true})
    {
        UFunction* E = AddFunction(Class, WithLocal ? "WithLocal" : "NoLocal");
        AddProperty<UIntProperty>(E, "X", CPF_Parm | CPF_OutParm);
        AddProperty<UIntProperty>(E, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        if (WithLocal) AddProperty<UIntProperty>(E, "L");
        FinishFunction(
            E, WithLocal ? "Let LocalVariable L IntConst 3 Let LocalVariable X LocalVariable L "
                           "Return Native 4000 IntConst 2 EndFunctionParms"
                         : "Let LocalVariable X IntConst 3 Return Native 4000 IntConst 2 EndFunctionParms");
        EXPECT_EQ(E->PropertiesSize != E->ParmsSize, WithLocal);
        UObject* Object = Instance(WithLocal ? "A" : "B");
        s32 Parms[2] = {0, 0};
        Object->CallEvent(E, Parms);
        EXPECT_EQ(Parms[0], 3) << WithLocal;
        EXPECT_EQ(Parms[1], 4) << WithLocal;
    }
}

TEST_F(ScriptCallTest, ScriptCallsPassParametersAndCopyVanishingResults)
{
    // Add3(A, B, C) keeps C in Inner and returns 2A - 1 through a local;
    // Local() returns its local, Inst() an instance variable.
    UFunction* Add = AddFunction(Class, "Add3");
    AddProperty<UIntProperty>(Add, "A", CPF_Parm);
    AddProperty<UIntProperty>(Add, "B", CPF_Parm | CPF_OptionalParm);
    AddProperty<UIntProperty>(Add, "C", CPF_Parm);
    AddProperty<UIntProperty>(Add, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    AddProperty<UIntProperty>(Add, "T");
    FinishFunction(Add, R"(
        Let InstanceVariable Inner LocalVariable C
        Let LocalVariable T Native 4000 LocalVariable A EndFunctionParms
        Return Native 4003 LocalVariable T EndFunctionParms)");
    UFunction* Local = AddFunction(Class, "Local");
    AddProperty<UIntProperty>(Local, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    AddProperty<UIntProperty>(Local, "Mine");
    FinishFunction(Local, "Let LocalVariable Mine IntConst 11 Return LocalVariable Mine");
    UFunction* Inst = AddFunction(Class, "Inst");
    AddProperty<UIntProperty>(Inst, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    FinishFunction(Inst, "Return InstanceVariable Count");

    struct Case
    {
        const char* Listing;
        u32 Code;
        s32 Value;
        s32 Inner;
    } Cases[] = {
        {"Return FinalFunction Add3 IntConst 5 Nothing IntConst 9 EndFunctionParms", NR_Value, 9, 9},
        {"Return FinalFunction Add3 IntConst 5 EndFunctionParms", NR_Value, 9, 0}, // omitted ones stay zero
        {"Return VirtualFunction Add3 IntOne IntOne IntOne EndFunctionParms", NR_Value, 1, 1},
        {"Return FinalFunction Local EndFunctionParms", NR_Value, 11, -1},
        {"Return FinalFunction Inst EndFunctionParms", NR_Variable, 0, -1},
    };
    s32 n = 0;
    std::vector<UFunction*> Callers;
    for (const Case& C : Cases)
    {
        UFunction* F = AddFunction(Class, ("Call" + std::to_string(n++)).c_str());
        AddProperty<UIntProperty>(F, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        FinishFunction(F, C.Listing);
        Callers.push_back(F);
    }
    UObject* Object = Instance();
    Var(Object, Count) = 6;
    for (size_t i = 0; i < Callers.size(); i++)
    {
        s32 Value = -1;
        Var(Object, Inner) = -1;
        alignas(16) u8 Locals[16] = {};
        FScriptFrame Frame(Callers[i], Object, Locals);
        const u32 Code = Object->RunScriptFunction(Frame, &Value);
        EXPECT_EQ(Code, Cases[i].Code) << Cases[i].Listing;
        if (Code == NR_Value)
        {
            EXPECT_EQ(Value, Cases[i].Value) << Cases[i].Listing;
        }
        if (Code == NR_Variable)
        {
            EXPECT_EQ(GVarAddress, reinterpret_cast<u8*>(&Var(Object, Count)));
        }
        EXPECT_EQ(Var(Object, Inner), Cases[i].Inner) << Cases[i].Listing;
    }
}

TEST_F(ScriptCallTest, OutParametersAliasTheCallersVariableThroughRecursion)
{
    // Bump(out X, Depth): X++, then Bump(X, Depth - 1) while 0 < Depth.
    UFunction* Bump = AddFunction(Class, "Bump");
    UIntProperty* X = AddProperty<UIntProperty>(Bump, "X", CPF_Parm | CPF_OutParm);
    AddProperty<UIntProperty>(Bump, "Depth", CPF_Parm);
    AddProperty<UIntProperty>(Bump, "Spare");
    FinishFunction(Bump, R"(
            Native 4002 LocalVariable X EndFunctionParms
            JumpIfNot @done Native 4001 IntZero LocalVariable Depth EndFunctionParms
            FinalFunction Bump LocalVariable X Native 4003 LocalVariable Depth EndFunctionParms EndFunctionParms
        done:
            Return ReturnNothing)");
    UFunction* Start = AddFunction(Class, "Start");
    AddProperty<UIntProperty>(Start, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    AddProperty<UIntProperty>(Start, "Y");
    FinishFunction(Start, R"(
        Let LocalVariable Y IntConst 10
        FinalFunction Bump LocalVariable Y IntConst 3 EndFunctionParms
        FinalFunction Bump InstanceVariable Count IntZero EndFunctionParms
        Return LocalVariable Y)");
    UObject* Object = Instance();
    const s32 OffsetBefore = X->Offset;
    s32 Parms[4] = {};
    host::RunOnMainMemoryStack([&] { Object->CallEvent(Start, Parms); });
    EXPECT_EQ(Parms[0], 14);
    EXPECT_EQ(Var(Object, Count), 1);
    EXPECT_EQ(X->Offset, OffsetBefore);
}

TEST_F(ScriptCallTest, DelegatesCallTheirObjectOrFallBack)
{
    UFunction* Hit = AddFunction(Class, "OnHit");
    FinishFunction(Hit, "Native 4002 InstanceVariable Count EndFunctionParms Return ReturnNothing");
    UFunction* Fallback = AddFunction(Class, "Fallback");
    FinishFunction(Fallback, "Native 4002 InstanceVariable CountB EndFunctionParms Return ReturnNothing");
    UObject* Caller = Instance("CallerObj");
    UObject* Target = Spawn(Class, "Target");
    FScriptDelegate Delegate{Target, N("OnHit")};

    Caller->CallDelegate(N("Fallback"), &Delegate, nullptr);
    EXPECT_EQ(Var(Target, Count), 1);
    EXPECT_EQ(Var(Caller, CountB), 0);

    static_cast<UScriptTestBase*>(Target)->Dying = 1;
    Caller->CallDelegate(N("Fallback"), &Delegate, nullptr);
    EXPECT_EQ(Delegate.Object, nullptr);
    EXPECT_TRUE(Delegate.FunctionName.IsNone());
    EXPECT_EQ(Var(Target, Count), 1);
    EXPECT_EQ(Var(Caller, CountB), 1);

    // An unknown function name calls nothing.
    Delegate = {Caller, N("NoSuchFunction")};
    Caller->CallDelegate(N("AlsoMissing"), &Delegate, nullptr);
    EXPECT_EQ(Var(Caller, Count), 0);
}

TEST_F(ScriptCallTest, ExecCommandsRunTheFunctionNamedByTheirFirstWord)
{
    UFunction* Set = AddFunction(Class, "SetCount", FUNC_Exec);
    AddProperty<UIntProperty>(Set, "Value", CPF_Parm);
    AddProperty<UIntProperty>(Set, "Extra", CPF_Parm | CPF_OptionalParm);
    FinishFunction(Set, R"(
        Let InstanceVariable Count LocalVariable Value
        Let InstanceVariable CountB LocalVariable Extra
        Return ReturnNothing)");
    UFunction* Plain = AddFunction(Class, "Plain");
    AddProperty<UIntProperty>(Plain, "Value", CPF_Parm);
    FinishFunction(Plain, "Let InstanceVariable Count LocalVariable Value Return ReturnNothing");
    UObject* Object = Instance();
    FCapturingOutput Out;

    struct Case
    {
        const char* Command;
        s32 Handled;
        s32 Count;
        s32 CountB;
    } Cases[] = {
        {"SetCount 41", 1, 41, 0},
        {"setcount 5 6", 1, 5, 6},
        {"SetCount", 1, 0, 0},  // a missing argument leaves the parameter zero
        {"Plain 9", 0, -1, -1}, // not an exec function
        {"NeverNamedAnywhere 9", 0, -1, -1},
    };
    for (const Case& C : Cases)
    {
        Var(Object, Count) = Var(Object, CountB) = -1;
        EXPECT_EQ(Object->ExecScriptCommand(C.Command, Out, nullptr), C.Handled) << C.Command;
        EXPECT_EQ(Var(Object, Count), C.Count) << C.Command;
        EXPECT_EQ(Var(Object, CountB), C.CountB) << C.Command;
    }

    // The command word is read through a bounded buffer; Rest gets the text
    // after it.
    const std::string Long(300, 'x');
    EXPECT_EQ(Object->FindExecFunction(Long.c_str(), nullptr), nullptr);
    FString Rest;
    UFunction* Found = nullptr;
    EXPECT_TRUE(Object->FindOrRunExecFunction("SetCount  7 8", Out, nullptr, &Found, &Rest, 0));
    EXPECT_EQ(Found, Set);
    EXPECT_STREQ(*Rest, "7 8");
    ReadyForScripts = 0;
    EXPECT_EQ(Object->FindExecFunction("SetCount 1", nullptr), nullptr);
}

TEST_F(ScriptCallTest, SmallAndLargeFramesPassEveryOutParameter)
{
    // Wide(out A..E, F) bumps its five out parameters and keeps F in Inner
    // through its last local; with 20 locals its block no longer fits the
    // small fixed buffer, and five out parameters outnumber the small
    // saved-offset list.
    const s32 LocalCounts[] = {1, 20};
    for (s32 Locals : LocalCounts)
    {
        const std::string Name = "Wide" + std::to_string(Locals);
        UFunction* Wide = AddFunction(Class, Name.c_str());
        for (const char* Out : {"A", "B", "C", "D", "E"})
            AddProperty<UIntProperty>(Wide, Out, CPF_Parm | CPF_OutParm);
        AddProperty<UIntProperty>(Wide, "F", CPF_Parm);
        for (s32 i = 0; i < Locals; i++)
            AddProperty<UIntProperty>(Wide, ("L" + std::to_string(i)).c_str());
        const std::string Last = "L" + std::to_string(Locals - 1);
        FinishFunction(Wide, (R"(
            Native 4002 LocalVariable A EndFunctionParms
            Native 4002 LocalVariable B EndFunctionParms
            Native 4002 LocalVariable C EndFunctionParms
            Native 4002 LocalVariable D EndFunctionParms
            Native 4002 LocalVariable E EndFunctionParms
            Let LocalVariable )" +
                              Last + " LocalVariable F Let InstanceVariable Inner LocalVariable " + Last +
                              " Return ReturnNothing")
                                 .c_str());
        UFunction* Caller = AddFunction(Class, ("Call" + Name).c_str());
        FinishFunction(Caller, ("FinalFunction " + Name +
                                " InstanceVariable Count InstanceVariable CountB InstanceVariable Count "
                                "InstanceVariable CountB InstanceVariable Count IntConst 9 EndFunctionParms "
                                "Return ReturnNothing")
                                   .c_str());
        EXPECT_EQ(Wide->PropertiesSize > 64, Locals == 20);

        UObject* Object = Instance(Name.c_str());
        host::RunOnMainMemoryStack([&] { Object->CallEvent(Caller, nullptr); });
        EXPECT_EQ(Var(Object, Count), 3) << Locals;
        EXPECT_EQ(Var(Object, CountB), 2) << Locals;
        EXPECT_EQ(Var(Object, Inner), 9) << Locals;

        // As an event the block is a copy handed back after the call.
        s32 Parms[6] = {1, 2, 3, 4, 5, 7};
        Object->CallEvent(Wide, Parms);
        EXPECT_EQ(std::vector<s32>(Parms, Parms + 6), (std::vector<s32>{2, 3, 4, 5, 6, 7})) << Locals;
        EXPECT_EQ(Var(Object, Inner), 7) << Locals;
    }
}

TEST_F(ScriptCallTest, OutArgumentsWithoutAVariableGetAZeroedSlotOfTheirOwn)
{
    // Rec(out X, Depth): X++, Inner += X, then Rec(Other.Count, Depth - 1)
    // while 0 < Depth. Other is none, so below the first call X names no
    // variable while the outer call still has X pointed at Target. Pad lies
    // just before Target: a parameter left pointing where the outer call's
    // offset leads from a deeper block would land in it.
    AddProperty<UObjectProperty>(Class, "Other")->PropertyClass = Class;
    AddProperty<UIntProperty>(Class, "Pad")->ArrayDim = 4096;
    UIntProperty* Target = AddProperty<UIntProperty>(Class, "Target");
    UFunction* Rec = AddFunction(Class, "Rec");
    UIntProperty* X = AddProperty<UIntProperty>(Rec, "X", CPF_Parm | CPF_OutParm);
    AddProperty<UIntProperty>(Rec, "Depth", CPF_Parm);
    FinishFunction(Rec, R"(
            Native 4002 LocalVariable X EndFunctionParms
            Native 161 InstanceVariable Inner LocalVariable X EndFunctionParms
            JumpIfNot @done Native 4001 IntZero LocalVariable Depth EndFunctionParms
            FinalFunction Rec Context InstanceVariable Other SkipSize >x 4 InstanceVariable Count x:
                Native 4003 LocalVariable Depth EndFunctionParms EndFunctionParms
        done:
            Return ReturnNothing)");
    UFunction* Start = AddFunction(Class, "Start");
    FinishFunction(Start, "FinalFunction Rec InstanceVariable Target IntConst 3 EndFunctionParms "
                          "Return ReturnNothing");
    UObject* Object = Instance();
    Var(Object, Target) = 10;
    const s32 OffsetBefore = X->Offset;
    host::RunOnMainMemoryStack([&] { Object->CallEvent(Start, nullptr); });
    EXPECT_EQ(Var(Object, Target), 11);
    // 11 from the call on Target, then 1 from each of the three calls on a zeroed slot.
    EXPECT_EQ(Var(Object, Inner), 14);
    EXPECT_EQ(Var(Object, Count), 0);
    EXPECT_EQ(X->Offset, OffsetBefore);
    const s32* Pad = &Var(Object, Target) - 4096;
    EXPECT_EQ(std::count(Pad, Pad + 4096, 0), 4096);
}

TEST_F(ScriptCallTest, LaterArgumentsStillSeeTheCallersOutParameter)
{
    // Chain(out A, V, Depth): A = V, then Chain(A, A + 1, Depth - 1) while
    // 0 < Depth. The second argument reads the caller's A after the first
    // has been bound to the callee's parameter of the same property.
    UFunction* Chain = AddFunction(Class, "Chain");
    AddProperty<UIntProperty>(Chain, "A", CPF_Parm | CPF_OutParm);
    AddProperty<UIntProperty>(Chain, "V", CPF_Parm);
    AddProperty<UIntProperty>(Chain, "Depth", CPF_Parm);
    FinishFunction(Chain, R"(
            Let LocalVariable A LocalVariable V
            JumpIfNot @done Native 4001 IntZero LocalVariable Depth EndFunctionParms
            FinalFunction Chain LocalVariable A Native 146 LocalVariable A IntOne EndFunctionParms
                Native 4003 LocalVariable Depth EndFunctionParms EndFunctionParms
        done:
            Return ReturnNothing)");
    UFunction* Start = AddFunction(Class, "Start");
    FinishFunction(Start, "FinalFunction Chain InstanceVariable Count IntConst 5 IntConst 3 EndFunctionParms "
                          "Return ReturnNothing");
    UObject* Object = Instance();
    host::RunOnMainMemoryStack([&] { Object->CallEvent(Start, nullptr); });
    EXPECT_EQ(Var(Object, Count), 8);
}

TEST_F(ScriptCallTest, CallsRunAlikeWithSmallAndLargeLocalsAndFollowARelaidFunction)
{
    // The same callers and callees twice: with callees whose locals fit the
    // small block (the direct call) and with a large local added to each.
    // Set(A, B): A = B, returns A; Mix(byte M, int I, float F): M + I.
    for (bool Large : {false, true})
    {
        const std::string Tag = Large ? "Large" : "Small";
        auto Callee = [&](const char* Name)
        {
            UFunction* F = AddFunction(Class, (Name + Tag).c_str());
            Symbols[Name] = F;
            return F;
        };
        auto Pad = [&](UFunction* F)
        {
            if (Large) AddProperty<UIntProperty>(F, "Pad")->ArrayDim = 20;
        };
        UFunction* Set = Callee("Set");
        UIntProperty* SetA = AddProperty<UIntProperty>(Set, "A", CPF_Parm);
        AddProperty<UIntProperty>(Set, "B", CPF_Parm);
        AddProperty<UIntProperty>(Set, "SetResult", CPF_Parm | CPF_ReturnParm);
        Pad(Set);
        FinishFunction(Set, "Let LocalVariable A LocalVariable B Return LocalVariable A");
        UFunction* Mix = Callee("Mix");
        AddProperty<UByteProperty>(Mix, "M", CPF_Parm);
        AddProperty<UIntProperty>(Mix, "I", CPF_Parm);
        AddProperty<UFloatProperty>(Mix, "F", CPF_Parm);
        AddProperty<UIntProperty>(Mix, "MixResult", CPF_Parm | CPF_ReturnParm);
        Pad(Mix);
        FinishFunction(Mix, "Return Native 146 LocalVariable M LocalVariable I EndFunctionParms");
        EXPECT_EQ(Set->PropertiesSize > 64, Large);

        // Y = 1; Z = Set(Y, 5); return Y + Z.
        UFunction* SetCaller = AddFunction(Class, ("SetCaller" + Tag).c_str());
        AddProperty<UIntProperty>(SetCaller, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        AddProperty<UIntProperty>(SetCaller, "Y");
        AddProperty<UIntProperty>(SetCaller, "Z");
        FinishFunction(SetCaller,
                       "Let LocalVariable Y IntOne Let LocalVariable Z FinalFunction Set LocalVariable Y "
                       "IntConst 5 EndFunctionParms Return Native 146 LocalVariable Y LocalVariable Z "
                       "EndFunctionParms");
        // A byte variable, a call, a float and one argument too many (run
        // for its step of Count): Mix(200, Set(1, 2), 1.5) = 202.
        UFunction* MixCaller = AddFunction(Class, ("MixCaller" + Tag).c_str());
        AddProperty<UIntProperty>(MixCaller, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        AddProperty<UByteProperty>(MixCaller, "Small");
        FinishFunction(MixCaller,
                       "Let LocalVariable Small ByteConst 200 Return FinalFunction Mix LocalVariable "
                       "Small FinalFunction Set IntOne IntConst 2 EndFunctionParms FloatConst 1.5 "
                       "Native 4002 InstanceVariable Count EndFunctionParms EndFunctionParms");
        UObject* Object = Instance(("Obj" + Tag).c_str());
        auto Run = [&](UFunction* F)
        {
            s32 Parms[4] = {};
            Object->CallEvent(F, Parms);
            return Parms[0];
        };
        EXPECT_EQ(Run(SetCaller), 6) << Tag;
        EXPECT_EQ(Run(MixCaller), 202) << Tag;
        EXPECT_EQ(Var(Object, Count), 1) << Tag;

        // Set's A relaid as an out parameter after it ran: the next call
        // binds the caller's Y (Y = 5, Z = 5).
        SetA->PropertyFlags |= CPF_OutParm;
        Set->LayoutProperties(Ar, 1);
        Set->ComputeParms();
        EXPECT_EQ(Run(SetCaller), 10) << Tag;
    }
}
