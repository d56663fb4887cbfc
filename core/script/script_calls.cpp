// Calls into script: field look-up, the event call from native code, the
// script call from byte code with its parameter passing, delegates, and
// console commands run as exec functions with text arguments.
#include "core/script/script.h"

#include "core/core_startup.h"
#include "core/text/output_device.h"
#include "core/script/script_run.h"

#include "core/object/field_layout_epoch.h"
#include "core/text/localize.h"
#include "core/text/parse.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"

#include <alloca.h>
#include <cstring>

s32 GScriptCallsLinked = 0;

namespace
{
// Stack blocks of locals are rounded up to 16 bytes.
inline s32 RoundLocals(s32 Size)
{
    return (Size + 15) & ~15;
}

// Blocks up to this size live in a fixed stack buffer, zero-filled by a few
// inline stores instead of a library call; larger ones are sized to fit.
constexpr s32 kSmallBlock = 64;

// Out parameters re-pointed by the calls now running, newest call first.
// While a function runs, its out parameters' Offsets point at the callers'
// variables; a recursive call (or an event) of the same function lays out
// its own block from the offsets they had before any call re-pointed them.
struct FOutParmBinding
{
    UProperty* Property;
    s32 Previous; // Offset before this call, restored when it returns
    s32 Home;     // the parameter's own place in a block of its function
    s32 Bound;    // Offset while this call runs
    bool OwnSlot; // no caller variable: the parameter lives in Home
};
struct FOutParmCall
{
    FOutParmBinding* Bindings = nullptr;
    s32 Num = 0;
    FOutParmCall* Outer = nullptr;
};
FOutParmCall* GOutParmCalls = nullptr;

// P's own offset in its function's block, whatever calls have re-pointed it.
s32 HomeOffset(UProperty* P)
{
    for (FOutParmCall* Call = GOutParmCalls; Call; Call = Call->Outer)
        for (s32 i = 0; i < Call->Num; i++)
            if (Call->Bindings[i].Property == P) return Call->Bindings[i].Home;
    return P->Offset;
}

// Applies the bindings of one call for its duration and undoes them, last
// first, when it returns or unwinds.
class FOutParmScope
{
public:
    explicit FOutParmScope(FOutParmBinding* Bindings) { Call.Bindings = Bindings; }
    FOutParmScope(const FOutParmScope&) = delete;
    FOutParmScope& operator=(const FOutParmScope&) = delete;
    ~FOutParmScope() { Restore(); }
    FOutParmBinding& Add(UProperty* P, s32 Home)
    {
        return Call.Bindings[Call.Num++] = {P, P->Offset, Home, Home, true};
    }
    s32 Num() const { return Call.Num; }
    const FOutParmBinding& operator[](s32 i) const { return Call.Bindings[i]; }
    void Apply()
    {
        if (!Call.Num) return;
        for (s32 i = 0; i < Call.Num; i++)
            Call.Bindings[i].Property->Offset = Call.Bindings[i].Bound;
        Call.Outer = GOutParmCalls;
        GOutParmCalls = &Call;
        Applied = true;
    }
    void Restore()
    {
        if (!Applied) return;
        for (s32 i = Call.Num - 1; i >= 0; i--)
            Call.Bindings[i].Property->Offset = Call.Bindings[i].Previous;
        GOutParmCalls = Call.Outer;
        Applied = false;
    }

private:
    FOutParmCall Call;
    bool Applied = false;
};

// Where a parameter lies in a block laid out by native code.
inline s32 ParmOffset(UProperty* P)
{
    return GOutParmCalls ? HomeOffset(P) : P->Offset;
}

// Runs Function's code on Object. Kept out of line: the callers grow their
// frames with alloca, and with the address sanitizer a member-function call
// in such a frame lost its function pointer.
[[gnu::noinline]] u32 InvokeFunction(UObject* Object, UFunction* Function, FScriptFrame& Frame, void* Result)
{
    return (Object->*Function->Func.Func)(Frame, Result);
}

inline s32 ValueSize(const UProperty* P)
{
    return s32(P->ElementSize) * P->ArrayDim;
}

inline UFunction* AsFunction(UField* Field)
{
    if (!Field) return nullptr;
    return Field->Class == UFunction::StaticClass() ? static_cast<UFunction*>(Field)
                                                    : UFunction::CastObject(Field);
}
} // namespace

// ---------------------------------------------------------------------------
// Look-up.

UField* UObject::FindField(FName InName, s32 Global)
{
    if (StateFrame && StateFrame->StateNode && !Global && StateFrame->StateNode != Class)
        if (UField* Found = StateFrame->StateNode->FindInFieldHash(InName)) return Found;
    return Class ? Class->FindInFieldHash(InName) : nullptr;
}

UFunction* UObject::LookupFunction(FName InName, s32 Global)
{
    return AsFunction(FindField(InName, Global));
}

UFunction* UObject::FindEventFunction(FName InName, s32 Global)
{
    return ReadyForScripts ? LookupFunction(InName, Global) : nullptr;
}

UState* UObject::LookupState(FName InName)
{
    return UState::CastObject(FindField(InName, 1));
}

// ---------------------------------------------------------------------------
// Event call from native code.

void UObject::CallEvent(UFunction* Function, void* Parms)
{
    // An undeclared event (no function) is not called.
    if (!ReadyForScripts || !Function || !Function->Func.Func) return;
    if (!appProbeDelivers(this, Function->Name)) return;
    if (IsBeingDeleted() || Function->NativeIndex) return;

    const s32 ParmsSize = Function->ParmsSize;
    const bool OwnLocals =
        !(Function->FunctionFlags & FUNC_Native) && Function->PropertiesSize != Function->ParmsSize;
    u8* Locals = static_cast<u8*>(Parms);
    alignas(16) u8 Small[kSmallBlock];
    if (OwnLocals)
    {
        const s32 Size = RoundLocals(Function->PropertiesSize);
        if (Size <= kSmallBlock)
        {
            Locals = Small;
            std::memset(Locals, 0, kSmallBlock);
        }
        else
        {
            Locals = static_cast<u8*>(alloca(Size));
            std::memset(Locals + ParmsSize, 0, Size - ParmsSize);
        }
        if (ParmsSize && Parms) std::memcpy(Locals, Parms, ParmsSize);
    }
    // Reached from native code while a script call of the same function has
    // re-pointed its out parameters (recursion through a native): they go
    // back to their places in this block for the event.
    const s32 MaxBindings = GOutParmCalls ? Function->NumParms : 0;
    FOutParmScope OutParms(
        MaxBindings ? static_cast<FOutParmBinding*>(alloca(sizeof(FOutParmBinding) * MaxBindings)) : nullptr);
    for (UField* F = MaxBindings ? Function->Children : nullptr; F && OutParms.Num() < MaxBindings;
         F = F->Next)
        if (UProperty* P = UProperty::CastObject(F); P && (P->PropertyFlags & CPF_OutParm))
            if (const s32 Home = HomeOffset(P); Home != P->Offset) OutParms.Add(P, Home);
    OutParms.Apply();

    FScriptFrame Frame(Function, this, Locals);
    if (Function->ReturnValueOffset == 0xffff)
        InvokeFunction(this, Function, Frame, GDiscardResult);
    else
    {
        u8* Result = Locals + Function->ReturnValueOffset;
        switch (InvokeFunction(this, Function, Frame, Result))
        {
        case NR_Variable:
            if (GProperty && GVarAddress) GProperty->CopyCompleteValue(Result, GVarAddress, nullptr);
            break;
        case NR_TextPointer:
            ApplyTextPointerResult(Result);
            break;
        default:
            break;
        }
    }
    if (OwnLocals)
    {
        if (ParmsSize && Parms) std::memcpy(Parms, Locals, ParmsSize);
        for (UProperty* P = Function->ConstructorLink; P; P = P->ConstructorLinkNext)
            if (P->Offset >= ParmsSize) P->DestroyValue(Locals + P->Offset);
    }
}

// ---------------------------------------------------------------------------
// Script call from byte code: the caller's frame sits on the first argument.

namespace
{
// A parameter that is no out parameter takes its argument's value: a plain
// operand (the common argument) runs in place, anything else through the
// table. Parm gives the parameter (asked only for a value that is no single
// word); Word: the parameter is a single int or float. True when the
// argument ran a native.
template <class FParm>
[[gnu::always_inline]] inline bool PassArgument(FScriptFrame& Stack, u8*& At, const FParm& Parm, u8* Slot,
                                                bool Word)
{
    u64 Bits;
    s32 Width;
    // A member of an element indexed by a local without the further call.
    u32 Kind = *At == EX_StructMember ? appRunLocalIndexedMemberAt(At, Stack.Locals, Stack.Object) : 0;
    if (!Kind) Kind = appRunPlainOperand(At, Stack.Locals, Stack.Object, Bits, Width, true);
    if (Kind == NR_Value)
    {
        appStorePlainConstant(Slot, Bits, Width);
        return false;
    }
    const bool Stepped = !Kind;
    if (Stepped)
    {
        Stack.Code = At;
        Kind = Stack.Step(Stack.Object, Slot);
        At = Stack.Code;
        if (Kind == NR_TextPointer)
            ApplyTextPointerResult(Slot);
        else if (Kind == NR_ValuePointer)
        {
            if (const u8* Value = TakeValuePointer(Slot)) Parm()->CopyCompleteValue(Slot, Value, nullptr);
        }
    }
    if (Kind == NR_Variable && GVarAddress)
    {
        if (Word)
            std::memcpy(Slot, GVarAddress, 4);
        else
            Parm()->CopyCompleteValue(Slot, GVarAddress, nullptr);
    }
    return Stepped;
}

// What a script call needs of its function, worked out once and kept in a
// small table beside the functions (their records have a fixed layout),
// good while the field layout epoch it was worked out under holds. A direct
// function's call skips the general path's work: no out parameter to bind
// or restore, locals in the small block, the slots the arguments fill known
// without walking the fields. The call takes a copy of its layout first: an
// argument may call a function that takes over the same table entry.
constexpr u32 kDirectParmsMax = 8;
struct FCallLayout
{
    u64 Offsets = 0; // byte i: parameter i's offset in the small block
    bool Direct = false;
    u8 NumParms = 0;  // the leading parameters, which the arguments fill in order
    u8 WordParms = 0; // bit i: parameter i is a single int or float
};
struct alignas(32) FCallShape
{
    const UFunction* Function = nullptr;
    u32 Epoch = 0;
    FCallLayout Layout;
};
constexpr u32 kCallShapeSlots = 256;
FCallShape GCallShapes[kCallShapeSlots];
// Keyed by functions of the heap a soft restart discards.
const bool GCallShapesForgotten = (appForgetAtRestart(
                                       []
                                       {
                                           for (FCallShape& Shape : GCallShapes)
                                               Shape = FCallShape();
                                       }),
                                   true);

[[gnu::noinline]] void WorkOutCallShape(FCallShape& Shape, UFunction* Function)
{
    Shape = FCallShape();
    Shape.Function = Function;
    Shape.Epoch = GFieldLayoutEpoch;
    FCallLayout& Layout = Shape.Layout;
    if (Function->NativeIndex || (Function->FunctionFlags & FUNC_Native) || Function->PropertiesSize < 0 ||
        RoundLocals(Function->PropertiesSize) > kSmallBlock)
        return;
    for (UField* F = Function->Children; F; F = F->Next)
    {
        UProperty* P = UProperty::CastObject(F);
        if (!P) return; // the general path reads any field as a property
        if (!(P->PropertyFlags & CPF_Parm)) break;
        if ((P->PropertyFlags & CPF_OutParm) || Layout.NumParms == kDirectParmsMax) return;
        if (P->Offset < 0 || P->Offset + ValueSize(P) > kSmallBlock) return;
        if (appIsPlainWord(P)) Layout.WordParms |= u8(1u << Layout.NumParms);
        Layout.Offsets |= u64(P->Offset) << (8 * Layout.NumParms++);
    }
    Layout.Direct = true;
}

[[gnu::always_inline]] inline FCallLayout CallLayoutOf(UFunction* Function)
{
    const uintptr_t Key = reinterpret_cast<uintptr_t>(Function);
    FCallShape& Shape = GCallShapes[(Key >> 4) & (kCallShapeSlots - 1)];
    if (Shape.Function != Function || Shape.Epoch != GFieldLayoutEpoch) [[unlikely]]
        WorkOutCallShape(Shape, Function);
    return Shape.Layout;
}

// Parameter i of a direct function (a property, as its layout found).
[[gnu::noinline]] UProperty* DirectParm(UFunction* Function, u32 i)
{
    UField* F = Function->Children;
    while (i--)
        F = F->Next;
    return static_cast<UProperty*>(F);
}

// The call of every other function: natives, names that found nothing, out
// parameters, large locals.
[[gnu::noinline]] u32 CallThroughGeneralPath(UObject* Self, FScriptFrame& Stack, void* Result,
                                             UFunction* Function, bool Unused)
{
    if (!Function ||
        ((Function->NativeIndex || (Function->FunctionFlags & FUNC_Native)) && !Function->Func.Func))
    {
        // A name that found no function, or a native that never bound: the
        // arguments are skipped unrun.
        while (*Stack.Code != EX_EndFunctionParms && !appIsScriptFaultCode(Stack.Code))
            Stack.Step(Stack.Object, GDiscardResult);
        Stack.Code++;
        return NR_NoValue;
    }
    if (Function->NativeIndex || (Function->FunctionFlags & FUNC_Native))
        return (Self->*Function->Func.Func)(Stack, Result);

    const s32 Size = RoundLocals(Function->PropertiesSize);
    alignas(16) u8 Small[kSmallBlock];
    u8* Locals = Small;
    if (Size <= kSmallBlock)
        std::memset(Small, 0, kSmallBlock);
    else
    {
        Locals = static_cast<u8*>(alloca(Size));
        std::memset(Locals, 0, Size);
    }
    FScriptFrame NewStack(Function, Self, Locals);

    const s32 MaxBindings = Function->NumParms;
    FOutParmBinding SmallBindings[4];
    FOutParmScope OutParms(
        MaxBindings <= 4 ? SmallBindings
                         : static_cast<FOutParmBinding*>(alloca(sizeof(FOutParmBinding) * MaxBindings)));

    // The arguments run on a code pointer held in a register; Stack.Code is
    // brought up to date only around an argument that runs a native.
    UField* Field = Function->Children;
    u8* At = Stack.Code;
    while (*At != EX_EndFunctionParms)
    {
        if (appIsScriptFaultCode(At)) break;
        UProperty* P = static_cast<UProperty*>(Field);
        const bool OutParm = P && (P->PropertyFlags & CPF_OutParm);
        if (!P || !(P->PropertyFlags & CPF_Parm) || (OutParm && OutParms.Num() == MaxBindings))
        {
            // More arguments than parameters: evaluated and dropped.
            Stack.Code = At;
            Stack.Step(Stack.Object, GDiscardResult);
            At = Stack.Code;
            continue;
        }
        GVarAddress = nullptr;
        if (OutParm)
        {
            // Evaluated into the parameter's own slot, even while an outer
            // call of this function has re-pointed it. A variable becomes
            // the parameter for the call; anything else leaves the slot as
            // the parameter, zeroed when no value came, and nothing goes
            // back to the caller.
            FOutParmBinding& Binding = OutParms.Add(P, GOutParmCalls ? HomeOffset(P) : P->Offset);
            u8* Slot = Locals + Binding.Home;
            Stack.Code = At;
            const u32 Code = Stack.Step(Stack.Object, Slot);
            At = Stack.Code;
            bool Aliased = false;
            if (Code != NR_NoValue && GVarAddress)
            {
                const intptr_t Delta = GVarAddress - Locals;
                Aliased = Delta == intptr_t(s32(Delta));
                if (Aliased)
                {
                    Binding.Bound = s32(Delta);
                    Binding.OwnSlot = false;
                }
                else
                    appFailedCheck("Delta == intptr_t(s32(Delta))");
            }
            if (!Aliased) switch (Code)
                {
                case NR_Value:
                    break;
                case NR_TextPointer:
                    ApplyTextPointerResult(Slot);
                    break;
                case NR_ValuePointer:
                    if (const u8* Value = TakeValuePointer(Slot)) P->CopyCompleteValue(Slot, Value, nullptr);
                    break;
                default:
                    std::memset(Slot, 0, ValueSize(P));
                    break;
                }
        }
        else
            PassArgument(
                Stack, At, [P] { return P; }, Locals + P->Offset, appIsPlainWord(P));
        Field = Field->Next;
    }
    Stack.Code = At + 1;

    // Re-pointed only now, so that later arguments, evaluated in the
    // caller's frame, still see the caller's own out parameters.
    OutParms.Apply();
    const u32 Code =
        appTakeCallResult(appRunScriptBody(Self, NewStack, Result), Result, Locals, Size, Unused);
    OutParms.Restore();
    // Out parameters left in their own slot are this call's to release.
    for (s32 i = 0; i < OutParms.Num(); i++)
        if (OutParms[i].OwnSlot) OutParms[i].Property->DestroyValue(Locals + OutParms[i].Home);
    for (UProperty* P = Function->ConstructorLink; P; P = P->ConstructorLinkNext)
        if (!(P->PropertyFlags & CPF_OutParm)) P->DestroyValue(Locals + P->Offset);
    return Code;
}
} // namespace

u32 UObject::CallScriptFunction(FScriptFrame& Stack, void* Result, UFunction* Function)
{
    // A statement's call: its value is let go (checked before the arguments
    // move Code on).
    const bool Unused = Result == GDiscardResult && Stack.Code == GUnusedResultAt;
    GUnusedResultAt = nullptr;
    if (!Function) return CallThroughGeneralPath(this, Stack, Result, Function, Unused);
    const FCallLayout Layout = CallLayoutOf(Function);
    if (!Layout.Direct || Function->NativeIndex || (Function->FunctionFlags & FUNC_Native))
        return CallThroughGeneralPath(this, Stack, Result, Function, Unused);

    alignas(16) u8 Locals[kSmallBlock];
    std::memset(Locals, 0, kSmallBlock);
    FScriptFrame NewStack(Function, this, Locals);
    u8* At = Stack.Code;
    u32 i = 0;
    if (!appIsScriptFaultCode(At))
        while (*At != EX_EndFunctionParms)
        {
            bool Stepped = true;
            if (i < Layout.NumParms)
            {
                GVarAddress = nullptr;
                Stepped = PassArgument(
                    Stack, At, [Function, i] { return DirectParm(Function, i); },
                    Locals + ((Layout.Offsets >> (8 * i)) & 0xff), (Layout.WordParms >> i) & 1);
                i++;
            }
            else
            {
                // More arguments than parameters: evaluated and dropped.
                Stack.Code = At;
                Stack.Step(Stack.Object, GDiscardResult);
                At = Stack.Code;
            }
            // An argument that ran a native may have stopped the function.
            if (Stepped && appIsScriptFaultCode(At)) break;
        }
    Stack.Code = At + 1;
    const u32 Code =
        appTakeCallResult(appRunScriptBody(this, NewStack, Result), Result, Locals, kSmallBlock, Unused);
    for (UProperty* P = Function->ConstructorLink; P; P = P->ConstructorLinkNext)
        if (!(P->PropertyFlags & CPF_OutParm)) P->DestroyValue(Locals + P->Offset);
    return Code;
}

// ---------------------------------------------------------------------------
// Delegates.

void UObject::CallDelegate(FName FallbackName, FScriptDelegate* Delegate, void* Parms)
{
    if (Delegate->Object && Delegate->Object->IsBeingDeleted())
    {
        Delegate->Object = nullptr;
        Delegate->FunctionName = FName(NAME_None);
    }
    if (Delegate->Object)
        Delegate->Object->CallEvent(Delegate->Object->FindEventFunction(Delegate->FunctionName, 0), Parms);
    else
        CallEvent(FindEventFunction(FallbackName, 0), Parms);
}

// ---------------------------------------------------------------------------
// Exec functions from text.

UFunction* UObject::FindExecFunction(const char* Command, FString* Rest)
{
    if (!ReadyForScripts || !Command) return nullptr;
    // The command word goes through a bounded buffer: a longer word is cut.
    char Word[64];
    const char* Cursor = Command;
    if (!ReadTextToken(Cursor, Word, sizeof(Word), 1)) return nullptr;
    FName CommandName = FName::FromText(Word, 0);
    if (CommandName.IsNone()) return nullptr;
    UFunction* Function = LookupFunction(CommandName, 0);
    if (!Function || !(Function->FunctionFlags & FUNC_Exec)) return nullptr;
    // Rest: the text after the command word and its separating blanks, whole.
    if (Rest)
    {
        while (*Cursor == ' ' || *Cursor == '\t')
            Cursor++;
        *Rest = Cursor;
    }
    return Function;
}

s32 UObject::ExecScriptCommand(const char* Command, FOutputDevice& Ar, UObject* Executor)
{
    UFunction* Function = FindExecFunction(Command, nullptr);
    if (!Function) return 0;
    const char* Args = std::strchr(Command, ' ');
    Args = Args ? Args + 1 : Command + std::strlen(Command);
    CallFunctionWithTextArgs(Function, Args, Ar, Executor);
    return 1;
}

s32 UObject::FindOrRunExecFunction(const char* Command, FOutputDevice& Ar, UObject* Executor,
                                   UFunction** Found, FString* Rest, s32 Run)
{
    if (Run) return ExecScriptCommand(Command, Ar, Executor);
    if (!Found) return 0;
    *Found = FindExecFunction(Command, Rest);
    return *Found != nullptr;
}

void UObject::CallFunctionWithTextArgs(UFunction* Function, const char* Args, FOutputDevice& Ar,
                                       UObject* Executor)
{
    const s32 Size = RoundLocals(Function->ParmsSize);
    u8* Parms = static_cast<u8*>(alloca(Size ? Size : 16));
    std::memset(Parms, 0, Size);

    s32 Count = 0;
    bool Cancelled = false;
    for (UField* F = Function->Children; F && !Cancelled; F = F->Next, Count++)
    {
        UProperty* P = UProperty::CastObject(F);
        if (!P || (P->PropertyFlags & (CPF_Parm | CPF_ReturnParm)) != CPF_Parm) break;
        if (Count == 0 && Executor)
            if (UObjectProperty* OP = UObjectProperty::CastObject(P))
                if (!OP->PropertyClass || Executor->IsA(OP->PropertyClass))
                {
                    *reinterpret_cast<UObject**>(Parms + ParmOffset(P)) = Executor;
                    continue;
                }
        SkipBlanksAndComments(Args);
        const char* After = P->ImportText(Args, Parms + ParmOffset(P), 1);
        if (!After)
        {
            if (!(P->PropertyFlags & CPF_OptionalParm))
            {
                // The text comes from the disc: only its "%s" places are filled.
                char Text[512];
                const char* Names[] = {*Function->Name, *P->Name};
                appFillPlaceholders(Text, sizeof(Text), LocalizeError("BadProperty", "Core"), Names, 2);
                Ar.Serialize(Text, FName(NAME_Log));
                Cancelled = true;
            }
            // An optional parameter that does not parse ends the arguments.
            Count++;
            break;
        }
        Args = After;
    }
    if (!Cancelled) CallEvent(Function, Parms);
    s32 Index = 0;
    for (UField* F = Function->Children; F && Index < Count; F = F->Next, Index++)
        static_cast<UProperty*>(F)->DestroyValue(Parms + ParmOffset(static_cast<UProperty*>(F)));
}
