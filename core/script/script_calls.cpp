// Calls into script: field look-up, the event call from native code, the
// script call from byte code with its parameter passing, delegates, and
// console commands run as exec functions with text arguments.
#include "core/script/script.h"
#include "core/script/script_run.h"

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

u32 UObject::CallScriptFunction(FScriptFrame& Stack, void* Result, UFunction* Function)
{
    // A statement's call: its value is let go (checked before the arguments
    // move Code on).
    const bool Unused = Result == GDiscardResult && Stack.Code == GUnusedResultAt;
    GUnusedResultAt = nullptr;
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
        return (this->*Function->Func.Func)(Stack, Result);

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
    FScriptFrame NewStack(Function, this, Locals);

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
        {
            // A plain operand (the common argument) runs in place.
            u8* Slot = Locals + P->Offset;
            u64 Bits;
            s32 Width;
            const u32 Plain = appRunPlainOperand(At, Stack.Locals, Stack.Object, Bits, Width, true);
            if (Plain == NR_Value)
                appStorePlainConstant(Slot, Bits, Width);
            else if (Plain == NR_Variable)
            {
                if (GVarAddress) appCopyCompleteValue(P, Slot, GVarAddress);
            }
            else
            {
                Stack.Code = At;
                switch (Stack.Step(Stack.Object, Slot))
                {
                case NR_TextPointer:
                    ApplyTextPointerResult(Slot);
                    break;
                case NR_Variable:
                    if (GVarAddress) appCopyCompleteValue(P, Slot, GVarAddress);
                    break;
                case NR_ValuePointer:
                {
                    const u8* Value = TakeValuePointer(Slot);
                    if (Value) P->CopyCompleteValue(Slot, Value, nullptr);
                    break;
                }
                default:
                    break;
                }
                At = Stack.Code;
            }
        }
        Field = Field->Next;
    }
    Stack.Code = At + 1;

    // Re-pointed only now, so that later arguments, evaluated in the
    // caller's frame, still see the caller's own out parameters.
    OutParms.Apply();
    u32 Code = appRunScriptBody(this, NewStack, Result);
    if (Result == GDiscardResult)
    {
        // A caller that reads part of a discarded result (a structure member
        // of the returned value) must not be pointed into this call's locals,
        // which end here: the value moves into the zeroed discard buffer.
        if (Code == NR_Variable && GProperty && GVarAddress >= Locals && GVarAddress < Locals + Size)
        {
            if (Unused)
                Code = NR_NoValue; // nothing may point into the ended locals
            else
            {
                std::memset(GDiscardResult, 0, size_t(GProperty->ElementSize));
                appCopySingleValue(GProperty, GDiscardResult, GVarAddress);
                Code = NR_Value;
            }
        }
    }
    else
    {
        if (Code == NR_Variable && GVarAddress >= Locals && GVarAddress < Locals + Size)
        {
            appCopySingleValue(GProperty, Result, GVarAddress);
            Code = NR_Value;
        }
        else if (Code == NR_TextPointer)
        {
            ApplyTextPointerResult(Result);
            Code = NR_Value;
        }
        else if (Code == NR_NoValue)
        {
            std::memset(Result, 0, 4);
            Code = NR_Value;
        }
    }
    OutParms.Restore();
    // Out parameters left in their own slot are this call's to release.
    for (s32 i = 0; i < OutParms.Num(); i++)
        if (OutParms[i].OwnSlot) OutParms[i].Property->DestroyValue(Locals + OutParms[i].Home);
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
                Ar.Printf(LocalizeError("BadProperty", "Core"), *Function->Name, *P->Name);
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
