// The calling contract of the actor's script natives: how each reads its
// parameters from the caller's frame (value operands with a default, struct
// operands by reference with an optional default, out parameters) and how
// the natives that script calls only by number are entered in the native
// table without a name row.
//
// Costs: a struct operand is evaluated into a 16-byte local and then used in
// place where the frame names a variable or a value pointer; nothing is
// copied twice and nothing allocates.
#pragma once

#include "core/natives/natives_operands.h"
#include "core/script/script.h"

// The latent action numbers of Sleep (an interrupt ends the wait early),
// FinishInterpolation and FinishAnim.
constexpr s32 kLatentSleep = 384;
constexpr s32 kLatentFinishInterpolation = 302;
constexpr s32 kLatentFinishAnim = 385;

class AActor;
class ULevel;

// A struct operand (vector, rotator, colour) by reference: the variable the
// operand names (16), the value behind a value pointer (64, the pointer word
// cleared), Default for an omitted optional operand (any of 1, 2, 256) when
// Default is given, else the local the operand was evaluated into. Local is
// 16 bytes, zeroed here.
inline u8* ReadStructRef(FScriptFrame& Stack, u8 (&Local)[16], const void* Default = nullptr)
{
    std::memset(Local, 0, sizeof(Local));
    const u32 Code = Stack.StepOperand(Stack.Object, Local);
    if (Code == NR_Variable && GVarAddress) return GVarAddress;
    if (Code == NR_ValuePointer)
        if (const u8* Pointer = TakeValuePointer(Local)) return const_cast<u8*>(Pointer);
    if (Default && (Code & (NR_EndOfParms | NR_NoValue | NR_NotRun)))
        return static_cast<u8*>(const_cast<void*>(Default));
    return Local;
}
template <class T>
inline const T& ReadStructRefAs(FScriptFrame& Stack, u8 (&Local)[16], const T* Default = nullptr)
{
    static_assert(sizeof(T) <= 16);
    return *reinterpret_cast<const T*>(ReadStructRef(Stack, Local, Default));
}

// A string result (nothing when the caller discards it).
inline u32 WriteString(void* Result, const char* Text)
{
    if (FString* Out = ResultString(Result)) *Out = Text;
    return NR_Value;
}

// An output device that keeps every text written to it, the category
// ignored: what a console command printed, for script.
class FCollectingOutputDevice : public FOutputDevice
{
public:
    void Serialize(const char* Text, FName Category) override
    {
        (void)Category;
        Collected += Text;
    }
    FString Collected;
};

// An out operand written through a pointer: stores the actor reference the
// out variable holds (nothing when the operand named no variable).
inline void StoreActorRef(u8* Variable, AActor* Actor)
{
    if (Variable) std::memcpy(Variable, &Actor, sizeof(Actor));
}

// Any other out operand: Value's bytes (a vector's four words), nothing when
// the operand named no variable.
template <class T> inline void StoreOut(u8* Variable, const T& Value)
{
    if (Variable) std::memcpy(Variable, static_cast<const void*>(&Value), sizeof(T));
}

// A null Level, LevelInfo or engine seen by a native: one log line naming the
// native; the native then gives its zero result.
void appLogNativeWithoutContext(const char* Native, const char* Missing);
// The actor's level, or null after that log line.
ULevel* NativeLevel(AActor* Actor, const char* Native);
// Starts a latent wait (the poll native's number; 0 ends it) when the actor
// runs state code.
void SetLatentAction(AActor* Actor, s32 Action);
