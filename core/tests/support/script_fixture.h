// Test support for the script machine: script classes, functions and states
// built in code over a started object system, with bodies written as
// assembler listings whose symbols are the properties, functions and objects
// the test has made. Bodies whose locals must have 32-bit addresses (out
// parameters) run through host::RunOnMainMemoryStack.
#pragma once

#include "core/script/script.h"
#include "core/tests/support/object_fixture.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"

#include <map>
#include <string>
#include <vector>

// Keeps what the log receives.
class FCapturingLog : public FOutputDevice
{
public:
    void Serialize(const char* Text, FName) override { Lines.emplace_back(Text); }
    std::vector<std::string> Lines;
};

// The native base of every test script class: natives that test bodies call
// by number, and an IsBeingDeleted answer the test controls.
//   4000 Twice(int) -> int        4001 Less(int, int) -> bool
//   4002 PreIncrement(out int) -> int     4003 Decrement(int) -> int
//   4004 GoState(name): this object's GotoState
class UScriptTestBase : public UObject
{
    DECLARE_CLASS(UScriptTestBase, UObject, 0, Core)
    UScriptTestBase() {}
    s32 IsBeingDeleted() override { return Dying; }
    DECLARE_NATIVE(Twice)
    DECLARE_NATIVE(Less)
    DECLARE_NATIVE(PreIncrement)
    DECLARE_NATIVE(Decrement)
    DECLARE_NATIVE(GoState)
    s32 Dying;
    s32 Padding;
};

class ScriptTest : public ObjectSystemTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    FName N(const char* Text) { return FName::FromText(Text, 1); }

    // A script class below Super (UScriptTestBase by default); finish it with
    // FinishClass once its fields are added.
    UClass* MakeClass(const char* Name, UClass* Super = nullptr);
    // An instance property of a script class or a parameter or local of a
    // function (Flags CPF_Parm, CPF_OutParm, CPF_ReturnParm...), appended to
    // the owner's fields and known to listings by its name.
    template <class P> P* AddProperty(UStruct* Owner, const char* Name, u32 Flags = 0)
    {
        P* Prop = CreateObject<P>(P::StaticClass(), Owner, N(Name), 0);
        Prop->PropertyFlags = Flags;
        Append(Owner, Prop);
        Symbols[Name] = Prop;
        return Prop;
    }
    // A function of a class or state; lay it out with FinishFunction.
    UFunction* AddFunction(UStruct* Owner, const char* Name, u32 Flags = 0);
    // Lays out the function, recounts its parameters, assembles its body and
    // binds it to the runner. Fails the test on an assembler error.
    void FinishFunction(UFunction* Function, const char* Listing);
    // A state of a class (SuperState: the state it extends) with its probe
    // and ignore masks; code and labels come from FinishState.
    UState* AddState(UClass* Owner, const char* Name, UState* SuperState = nullptr, u64 ProbeMask = ~u64(0),
                     u64 IgnoreMask = ~u64(0), bool Auto = false);
    // Assembles the state code; the listing's label "labels" marks its
    // LabelTable token, whose entries become the state's label table.
    void FinishState(UState* State, const char* Listing);
    // Lays out the class and verifies the byte code of its functions and
    // states as the loader does (unless VerifyScripts is off: tests of the
    // interpreter's own defences build code the verifier would drop).
    void FinishClass(UClass* Class);
    bool VerifyScripts = true;
    // An instance of a finished class.
    UObject* Spawn(UClass* Class, const char* Name);
    // A string local S0 constructed at the start of Locals (16 bytes at
    // least), for a native's string operand "LocalVariable S0"; HolderName
    // names the class that holds it. The caller destroys the string.
    FString& AddStringLocal(u8* Locals, const char* HolderName);

    // Resolves listing symbols: properties, functions, states and objects.
    std::map<std::string, UObject*> Symbols;
    FSymbolResolver Resolver(UStruct* Scope = nullptr);

    UPackage* Pkg = nullptr;
    FArchive Ar;

private:
    void Append(UStruct* Owner, UField* Field);
    s32 SavedReady = 0;
};
