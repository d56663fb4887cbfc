/*
 * Builds script classes, functions and states by hand and fills them with byte code assembled from
 * text listings, with a few natives for those listings to call. Each Make, Add or Spawn call
 * enters its object in Symbols, where the resolver finds the names a listing uses. Properties have
 * to be added before the matching Finish call, which lays them out before the code is assembled.
 * FinishClass comes after the class's functions and states are complete, since it may verify their
 * code.
 */
#include "core/tests/support/script_fixture.h"

#include "core/script/script_verifier.h"

#include <cstdio>
#include <cstring>

u32 UScriptTestBase::execTwice(FScriptFrame& Stack, void* Result)
{
    const s32 Value = ReadParam<s32>(Stack);
    // Closes the parameter list once the last value is read; each native here does this before it
    // acts or writes its result.
    FinishParms(Stack);
    *static_cast<s32*>(Result) = Value * 2;
    return NR_Value;
}
// The number must equal the one listed for the same name in DeclareTestNatives.
IMPLEMENT_NATIVE(UScriptTestBase, Twice, 4000)

u32 UScriptTestBase::execLess(FScriptFrame& Stack, void* Result)
{
    // Two statements, because each read advances the script stream and C++ doesn't fix the order
    // in which the operands of one comparison are evaluated.
    const s32 A = ReadParam<s32>(Stack);
    const s32 B = ReadParam<s32>(Stack);
    FinishParms(Stack);
    *static_cast<u32*>(Result) = A < B;
    return NR_Value;
}
IMPLEMENT_NATIVE(UScriptTestBase, Less, 4001)

u32 UScriptTestBase::execPreIncrement(FScriptFrame& Stack, void* Result)
{
    u8* Variable = ReadOutParam(Stack);
    FinishParms(Stack);
    s32 Value = 0;
    // Without a variable to change, the result is 0. A variable holding 4 becomes 5, and 5 is
    // returned.
    if (Variable)
    {
        std::memcpy(&Value, Variable, 4);
        Value++;
        std::memcpy(Variable, &Value, 4);
    }
    *static_cast<s32*>(Result) = Value;
    return NR_Value;
}
IMPLEMENT_NATIVE(UScriptTestBase, PreIncrement, 4002)

u32 UScriptTestBase::execDecrement(FScriptFrame& Stack, void* Result)
{
    const s32 Value = ReadParam<s32>(Stack);
    FinishParms(Stack);
    *static_cast<s32*>(Result) = Value - 1;
    return NR_Value;
}
IMPLEMENT_NATIVE(UScriptTestBase, Decrement, 4003)

u32 UScriptTestBase::execGoState(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FName State = ReadParam<FName>(Stack);
    FinishParms(Stack);
    // The state changes only after the parameters are consumed. Result stays unwritten, as
    // NR_NoValue tells the caller.
    GotoState(State);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UScriptTestBase, GoState, 4004)

namespace
{
// Declares the test natives as a package declares its natives: functions
// bound to their numbers, whose parameters the verifier types calls by.
void DeclareTestNatives()
{
    auto Make = [](UClass* Class, UObject* Outer, const char* Name)
    { return UObject::CreateObject(Class, Outer, FName::FromText(Name, 1), 0, nullptr, nullptr, 0); };
    // In the class whose natives they are: only its objects may call them.
    UClass* Holder = UScriptTestBase::StaticClass();
    struct FDeclaration
    {
        const char* Name;
        u16 Number;
        const char* Parms; // i int, o out int, n name; then the return: i int, b bool, - none
    } Declarations[] = {{"Twice", 4000, "i|i"},
                        {"Less", 4001, "ii|b"},
                        {"PreIncrement", 4002, "o|i"},
                        {"Decrement", 4003, "i|i"},
                        {"GoState", 4004, "n|-"}};
    for (const FDeclaration& D : Declarations)
    {
        UFunction* F = static_cast<UFunction*>(Make(UFunction::StaticClass(), Holder, D.Name));
        F->NativeIndex = D.Number;
        F->FunctionFlags = FUNC_Native;
        // Tail is the link to fill next, so the properties chain up in the order of their letters,
        // the return value last.
        UField** Tail = &F->Children;
        s32 Index = 0;
        for (const char* Letter = D.Parms; *Letter; Letter++)
        {
            if (*Letter == '|' || *Letter == '-') continue;
            // Letters after the bar describe the return value: "ii|b" makes P0, P1 and a bool
            // ReturnValue, while "n|-" makes P0 alone.
            const bool Return = Letter > std::strchr(D.Parms, '|');
            char PropertyName[16];
            std::snprintf(PropertyName, sizeof(PropertyName), Return ? "ReturnValue" : "P%d", Index++);
            UClass* Kind = *Letter == 'b'   ? UBoolProperty::StaticClass()
                           : *Letter == 'n' ? UNameProperty::StaticClass()
                                            : UIntProperty::StaticClass();
            UProperty* P = static_cast<UProperty*>(Make(Kind, F, PropertyName));
            P->PropertyFlags =
                CPF_Parm | (*Letter == 'o' ? u32(CPF_OutParm) : 0u) | (Return ? u32(CPF_ReturnParm) : 0u);
            *Tail = P;
            Tail = &P->Next;
        }
        FArchive Layout;
        // Offsets come first, then the parameter data computed from them. NativeIndex and the
        // native flag are already set when BindCode runs.
        F->LayoutProperties(Layout, 1);
        F->ComputeParms();
        F->BindCode();
    }
}
} // namespace

void ScriptTest::SetUp()
{
    // The object system must be running before the package and the native declarations can be
    // created in it.
    ObjectSystemTest::SetUp();
    Symbols.clear();
    SavedReady = ReadyForScripts;
    ReadyForScripts = 1;
    Pkg = UObject::FindOrCreatePackage(nullptr, N("ScriptTests"));
    DeclareTestNatives();
}

void ScriptTest::TearDown()
{
    ReadyForScripts = SavedReady;
    ObjectSystemTest::TearDown();
}

// Walks to the end of the list, so children keep the order they were added in. Field's own Next is
// cleared, so a field already linked into another list must not be passed.
void ScriptTest::Append(UStruct* Owner, UField* Field)
{
    UField** Tail = &Owner->Children;
    while (*Tail)
        Tail = &(*Tail)->Next;
    *Tail = Field;
    Field->Next = nullptr;
}

UClass* ScriptTest::MakeClass(const char* Name, UClass* Super)
{
    UClass* Class = CreateObject<UClass>(UClass::StaticClass(), Pkg, N(Name), 0);
    // Without a Super the class derives from UScriptTestBase, which makes the test natives
    // callable from its scripts.
    Class->SuperField = Super ? Super : UScriptTestBase::StaticClass();
    Class->ProbeMaskIndex = Class->IgnoreMaskIndex = 0xff;
    // A class made here has no C++ constructor of its own, so its objects are constructed as those
    // of its base. Super must therefore have its constructor set already.
    Class->ClassConstructor = static_cast<UClass*>(Class->SuperField)->ClassConstructor;
    Symbols[Name] = Class;
    return Class;
}

UFunction* ScriptTest::AddFunction(UStruct* Owner, const char* Name, u32 Flags)
{
    UFunction* Function = CreateObject<UFunction>(UFunction::StaticClass(), Owner, N(Name), 0);
    Function->FunctionFlags = Flags;
    Function->ReturnValueOffset = 0xffff;
    Append(Owner, Function);
    Symbols[Name] = Function;
    return Function;
}

void ScriptTest::FinishFunction(UFunction* Function, const char* Listing)
{
    // Locals and parameters get their offsets before the listing that uses them is assembled.
    Function->LayoutProperties(Ar, 1);
    Function->ComputeParms();
    FAssembledCode Code = AssembleInto(Function, Listing, Resolver(Function));
    // A failed assertion leaves only this function: the code stays unbound and the calling test
    // goes on unless it checks for the failure.
    ASSERT_TRUE(Code.Ok()) << Code.Error;
    Function->BindCode();
}

UState* ScriptTest::AddState(UClass* Owner, const char* Name, UState* SuperState, u64 ProbeMask,
                             u64 IgnoreMask, bool Auto)
{
    UState* State = CreateObject<UState>(UState::StaticClass(), Owner, N(Name), 0);
    State->SuperField = SuperState;
    State->LabelTableOffset = 0xffff;
    State->StateFlags = Auto ? STATE_Auto : 0;
    // States with equal masks share one entry. With masks 5 and 9 in the table, 9 gives index 1
    // and a new 12 is added as index 2. The index is stored in a byte, so a table can't usefully
    // grow past 256 entries.
    auto IndexOf = [](TArray<u64>& Table, u64 Mask)
    {
        for (s32 i = 0; i < Table.Num(); i++)
            if (Table[i] == Mask) return u8(i);
        return u8(Table.AddItem(Mask));
    };
    State->ProbeMaskIndex = IndexOf(ProbeMaskTables.Probe, ProbeMask);
    State->IgnoreMaskIndex = IndexOf(ProbeMaskTables.Ignore, IgnoreMask);
    Append(Owner, State);
    Symbols[Name] = State;
    return State;
}

void ScriptTest::FinishState(UState* State, const char* Listing)
{
    FAssembledCode Code = AssembleInto(State, Listing, Resolver());
    ASSERT_TRUE(Code.Ok()) << Code.Error;
    // A listing marks its label table with a label called "labels": found at 20, it gives offset
    // 21. Without that label the offset is 0xffff, for no table.
    auto Labels = Code.Labels.find("labels");
    // The table's entries follow its LabelTable token.
    State->LabelTableOffset = Labels == Code.Labels.end() ? 0xffff : u16(Labels->second + 1);
}

void ScriptTest::FinishClass(UClass* Class)
{
    // Lays out the class's own states before the class itself. Functions are left out, as
    // FinishFunction has done them.
    for (UField* F = Class->Children; F; F = F->Next)
        if (UState* State = UState::CastObject(F);
            State && State->Outer == Class && !UFunction::CastObject(F))
            State->LayoutProperties(Ar, 1);
    Class->LayoutProperties(Ar, 1);
    // As the loader does with byte code from a file, once the class is laid out.
    if (VerifyScripts) appVerifyClassScripts(Class);
}

// Makes a holder class and function only to own a string property at offset 0, then constructs an
// empty FString in Locals to match. The caller provides aligned room for one FString and must
// destroy the string itself.
FString& ScriptTest::AddStringLocal(u8* Locals, const char* HolderName)
{
    UStrProperty* Local = AddProperty<UStrProperty>(AddFunction(MakeClass(HolderName), "Locals"), "S0");
    Local->Offset = 0;
    Local->ElementSize = sizeof(FString);
    return *new (Locals) FString;
}

UObject* ScriptTest::Spawn(UClass* Class, const char* Name)
{
    // The class should be through FinishClass by now, since the object's storage depends on its
    // layout.
    UObject* Object = UObject::CreateObject(Class, Pkg, N(Name), 0, nullptr, GErrorDevice, 0);
    Symbols[Name] = Object;
    return Object;
}

FSymbolResolver ScriptTest::Resolver(UStruct* Scope)
{
    // Symbols is searched when the resolver is called, so objects added after it was made are
    // found too, and an unknown name gives null. It holds the fixture and Scope by pointer and
    // must not outlive them.
    return [this, Scope](const std::string& Symbol) -> UObject*
    {
        // A function's own locals first: several functions may each have an
        // "A", and the last one made must not stand for all of them.
        for (UField* F = Scope ? Scope->Children : nullptr; F; F = F->Next)
            if (UProperty::CastObject(F) && Symbol == F->GetName()) return F;
        auto Found = Symbols.find(Symbol);
        return Found == Symbols.end() ? nullptr : Found->second;
    };
}
