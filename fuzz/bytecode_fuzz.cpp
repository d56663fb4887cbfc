// Byte code: a function body read token by token as a package holds it
// (object operands as references into a list of properties, functions,
// classes and structures; names as indices), verified, and run when the
// verifier keeps it. A bound on jumps and calls ends endless loops and deep
// recursion.
#include "core/object/tagged_properties.h"
#include "core/script/script.h"
#include "core/script/script_decoded.h"
#include "core/script/script_verifier.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/host/test_support/test_support.h"

#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Builds a class with two functions, fills one body from the input, then decodes, verifies and
// calls it. The native table is global and keeps its counting entries from one input to the next,
// while the two counters start again before each call. The class layout must be complete before
// the body is read, because the body's operands refer to its properties and functions.
constexpr s32 kStepBound = 20000;
constexpr s32 kDepthBound = 64;
s32 GSteps = 0;
s32 GDepth = 0;
Native GOriginal[NATIVE_TABLE_SIZE];

// Jumps and calls go through here: each counts as a step, calls also nest.
struct FBoundedNatives : UObject
{
    template <s32 Index> u32 Counted(FScriptFrame& Stack, void* Result)
    {
        // Call 20000 still passes and 20001 throws; 64 entries may nest and the 65th throws. The
        // throw comes before GDepth is raised, so a refused entry leaves the depth as it was.
        if (++GSteps > kStepBound || GDepth >= kDepthBound) throw FFuzzFatalCheck();
        GDepth++;
        // A destructor lowers the depth, so it also comes back down when a nested entry throws
        // through this one.
        struct FLeave
        {
            ~FLeave() { GDepth--; }
        } Leave;
        return (this->*GOriginal[Index].Func)(Stack, Result);
    }
};

template <s32 Index> void Bound()
{
    // The old entry must be saved before it is replaced, since Counted calls on through GOriginal.
    GOriginal[Index] = GNativeTable[Index];
    GNativeTable[Index] = MakeNative(static_cast<FNativeFunction>(&FBoundedNatives::Counted<Index>));
}

// The machine's own natives back in the bounded entries while Body runs.
template <class FBody> void WithOwnNatives(FBody&& Body)
{
    // This list must match the entries bound in BoundLoopsAndCalls: one that was never bound would
    // swap an empty GOriginal slot into the table.
    const s32 Bounded[] = {EX_Jump,          EX_JumpIfNot,      EX_Switch,      EX_VirtualFunction,
                           EX_FinalFunction, EX_GlobalFunction, EX_CallDelegate};
    // Swapping twice restores both tables. In between, GOriginal holds the counting entries and
    // the table the plain ones, so script run by Body would have no bound on its steps or depth.
    for (s32 Index : Bounded)
        std::swap(GNativeTable[Index], GOriginal[Index]);
    Body();
    for (s32 Index : Bounded)
        std::swap(GNativeTable[Index], GOriginal[Index]);
}

void BoundLoopsAndCalls()
{
    // Binding twice would save Counted as its own original, and it would then call itself until a
    // bound threw.
    static bool Done = false;
    if (Done) return;
    Done = true;
    Bound<EX_Jump>();
    Bound<EX_JumpIfNot>();
    Bound<EX_Switch>();
    Bound<EX_VirtualFunction>();
    Bound<EX_FinalFunction>();
    Bound<EX_GlobalFunction>();
    Bound<EX_CallDelegate>();
}

FName CodeName(const char* Text)
{
    return FName::FromText(Text, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzInput In(Data, Size);
    // The body is 0 to 4095 bytes long: a stored 5000 becomes 904.
    const u16 ScriptSize = u16(In.Byte() | In.Byte() << 8) % 4096;
    FFuzzCore Core;
    BoundLoopsAndCalls();
    FuzzGuarded(
        [&]
        {
            InstallTaggedPropertyHooks();
            UObject* Package = UObject::FindOrCreatePackage(nullptr, CodeName("Fuzz"));
            // A script class below the record class, with a property of its
            // own, the function under test and a helper it may call.
            UClass* Class = static_cast<UClass*>(UObject::CreateObject(
                UClass::StaticClass(), Package, CodeName("FuzzCode"), 0, nullptr, nullptr, 0));
            Class->SuperField = UFuzzRecord::StaticClass();
            Class->ProbeMaskIndex = Class->IgnoreMaskIndex = 0xff;
            Class->ClassConstructor = UFuzzRecord::StaticClass()->ClassConstructor;
            UIntProperty* Own = AddFuzzProperty<UIntProperty>(Class, "Own");
            UFunction* Helper = static_cast<UFunction*>(UObject::CreateObject(
                UFunction::StaticClass(), Class, CodeName("Helper"), 0, nullptr, nullptr, 0));
            UIntProperty* HelperArg = AddFuzzProperty<UIntProperty>(Helper, "Arg", CPF_Parm);
            AddFuzzProperty<UIntProperty>(Helper, "ReturnValue", CPF_Parm | CPF_ReturnParm);
            UFunction* Run = static_cast<UFunction*>(UObject::CreateObject(
                UFunction::StaticClass(), Class, CodeName("Run"), 0, nullptr, nullptr, 0));
            UIntProperty* Arg = AddFuzzProperty<UIntProperty>(Run, "Arg", CPF_Parm);
            UIntProperty* ReturnValue =
                AddFuzzProperty<UIntProperty>(Run, "ReturnValue", CPF_Parm | CPF_ReturnParm);
            UIntProperty* Result = AddFuzzProperty<UIntProperty>(Run, "Value");
            UStrProperty* Text = AddFuzzProperty<UStrProperty>(Run, "Text");
            UBoolProperty* Flag = AddFuzzProperty<UBoolProperty>(Run, "Flag");
            UFloatProperty* Real = AddFuzzProperty<UFloatProperty>(Run, "Real");
            UObjectProperty* Thing = AddFuzzProperty<UObjectProperty>(Run, "Thing");
            Thing->PropertyClass = UObject::StaticClass();
            // Links the members as Own, Helper, Run, so a walk from Class->Children meets all
            // three.
            Class->Children = Own;
            Own->Next = Helper;
            Helper->Next = Run;
            FArchive Layout;
            for (UFunction* F : {Helper, Run})
            {
                F->ReturnValueOffset = 0xffff;
                F->LayoutProperties(Layout, 1);
                F->ComputeParms();
            }
            // Two token bytes, then a four-byte operand that stays zero until HelperArg's word is
            // copied in below.
            const u8 HelperBody[] = {EX_Return, 0x00, 0, 0, 0, 0}; // Return LocalVariable Arg
            Helper->Script.FSArray::Num = sizeof(HelperBody);
            Helper->Script.FSArray::Realloc(1);
            std::memcpy(Helper->Script.GetData(), HelperBody, sizeof(HelperBody));
            const u32 ArgWord = appPointerToWord(HelperArg);
            // Offset 2 skips the two tokens; the four bytes end exactly at the body's sixth.
            std::memcpy(Helper->Script.GetData() + 2, &ArgWord, 4);
            Class->LayoutProperties(Layout, 1);
            Helper->BindCode();
            Run->BindCode();

            // The body as a package holds it.
            UClass* Record = UFuzzRecord::StaticClass();
            // A reference in the input picks an object by its position here, so inserting or
            // reordering entries changes what an existing input means.
            std::vector<UObject*> Objects = {Arg,
                                             Result,
                                             Text,
                                             Flag,
                                             Real,
                                             Thing,
                                             HelperArg,
                                             Own,
                                             Helper,
                                             Run,
                                             Class,
                                             Record,
                                             UObject::StaticClass()};
            for (UField* F = Record->Children; F; F = F->Next)
                Objects.push_back(F);
            Objects.push_back(ReturnValue);
            std::vector<FName> Names = FuzzRecordNames();
            for (const char* Extra : {"Helper", "Run", "Own", "Arg"})
                Names.push_back(CodeName(Extra));
            TArray<u8> Bytes;
            FuzzBytes(Bytes, In.Rest(), In.Left());
            FFuzzReader Reader(Bytes, Names, Objects);
            Run->Script.FSArray::Num = ScriptSize;
            Run->Script.FSArray::Realloc(1);
            // Realloc need not clear the memory, so this keeps leftover bytes out of the body. An
            // empty body has nothing to clear.
            if (ScriptSize) std::memset(Run->Script.GetData(), 0, ScriptSize);
            // The loop has no step of its own: each token read moves Offset on.
            for (s32 Offset = 0; Offset < ScriptSize && !Reader.GetError();)
                Run->SerializeBytecodeToken(Offset, Reader);
            // After an error the body is only partly filled, so it is neither decoded nor run.
            if (Reader.GetError()) return;

            // The decoded form reads the same bytes, verified or not, as the
            // table's own natives would run them (decoding runs nothing).
            WithOwnNatives(
                [&]
                {
                    appDecodeFunction(Helper);
                    appDecodeFunction(Run);
                });

            appVerifyClassScripts(Class);
            UObject* Object = UObject::CreateObject(Class, Package, CodeName("Obj"), 0, nullptr, nullptr, 0);
            if (!Object) return;
            // Steps would otherwise add up over inputs, and a later one would reach the bound
            // early.
            GSteps = GDepth = 0;
            const s32 SavedReady = ReadyForScripts;
            ReadyForScripts = 1;
            host::RunOnMainMemoryStack(
                [&]
                {
                    // This guard sits inside the callback so that a throw from Counted ends on the
                    // stack it was raised on, and ReadyForScripts is still restored afterwards.
                    FuzzGuarded(
                        [&]
                        {
                            // Zeroed, so Run starts with Arg at 0.
                            alignas(16) u8 Parms[256] = {};
                            Object->CallEvent(Run, Parms);
                        });
                });
            ReadyForScripts = SavedReady;
        });
    return 0;
}
