// The script virtual machine: execution frames, the 4096-entry native table
// through which every byte-code token is dispatched, the primitive-cast
// table, the result codes natives hand back, the registration of natives by
// number and by name, the per-object state frame, and the helpers natives use
// to read their operands.
//
// Costs: a token is one table load and one call through a member-function
// pointer; natives read their own operands in place from the byte code.
// Plain operands (local and instance variables, int, float and byte
// constants, structure members, dynamic-array elements within the array and
// array lengths read as values), the jumps, the int comparisons, steps and
// assignments, int multiply, add and subtract as values, Lets to plain
// targets and a final call made as a statement run in place, without a call
// through the table, while their table entries hold the machine's own
// natives. A script call keeps its frame and its locals on the native stack
// (rounded to 16 bytes), evaluates plain arguments in place, and allocates
// nothing from the heap. A function body is also decoded once into a form
// whose operations name their operands' places (core/script/script_decoded.h),
// which runs those statements without the per-token checks while the table
// still holds the natives it stands for. Everything runs on the main thread; the interpreter
// globals are valid only until the next token runs.
//
// Registering a native. A class declares the native in its body and enters it
// by number (or by name only, number -1) in a source file:
//
//     class UThing : public UObject
//     {
//         DECLARE_CLASS(UThing, UObject, 0, Core)
//         DECLARE_NATIVE(Twice)                 // u32 execTwice(FScriptFrame&, void*)
//     };
//
//     u32 UThing::execTwice(FScriptFrame& Stack, void* Result)
//     {
//         s32 Value = ReadParam<s32>(Stack);    // operands first,
//         FinishParms(Stack);                   // then the EndFunctionParms token
//         *static_cast<s32*>(Result) = Value * 2;
//         return NR_Value;
//     }
//     IMPLEMENT_NATIVE(UThing, Twice, 3000)     // GNativeTable[3000] and "intUThingexecTwice"
//
// The record runs during static initialisation, before main, and also adds a
// row to the class's native name table, which FindNativeOf<UThing> searches
// (install it in GNativeLookups at start-up so functions bind by name). The
// object file must be linked into the program for its records to run.
#pragma once

#include "core/base/address_word.h"
#include "core/object/object.h"

#include <cstring>

// What a native produced (exactly one value).
enum NativeResultCode : u32
{
    NR_EndOfParms = 1,    // reached EndFunctionParms; Code stepped back onto it
    NR_NoValue = 2,       // nothing written
    NR_TextPointer = 4,   // the result string's count word holds a borrowed text address
    NR_Value = 8,         // written into the result buffer
    NR_Variable = 16,     // the value is the variable GProperty / GVarAddress
    NR_NullContext = 32,  // a none context or an element past the end: no value
    NR_ValuePointer = 64, // the result buffer's first word holds the value's address
    NR_NotRun = 256,      // a script function did not run (singular or probe mask)
};

// A native: the native-entry form that UFunction::Func also holds; Func is a
// member function of UObject (a virtual one dispatches on the object it is
// called on; natives of subclasses convert to it). The this-adjustment and
// virtual index words stay 0: the member pointer carries both on this host.
typedef FNativeEntry Native;
inline Native MakeNative(FNativeFunction Func)
{
    Native N;
    N.Func = Func;
    return N;
}

// Byte-code tokens the machinery and the verifier look at.
enum EScriptToken : u8
{
    EX_LocalVariable = 0x00,
    EX_InstanceVariable = 0x01,
    EX_DefaultVariable = 0x02,
    EX_Return = 0x04,
    EX_Switch = 0x05,
    EX_Jump = 0x06,
    EX_JumpIfNot = 0x07,
    EX_Stop = 0x08,
    EX_Assert = 0x09,
    EX_Case = 0x0A,
    EX_Nothing = 0x0B,
    EX_LabelTable = 0x0C,
    EX_GotoLabel = 0x0D,
    EX_EatString = 0x0E,
    EX_Let = 0x0F,
    EX_DynArrayElement = 0x10,
    EX_New = 0x11,
    EX_ClassContext = 0x12,
    EX_MetaCast = 0x13,
    EX_LetBool = 0x14,
    EX_EndFunctionParms = 0x16,
    EX_Self = 0x17,
    EX_Skip = 0x18,
    EX_Context = 0x19,
    EX_ArrayElement = 0x1A,
    EX_VirtualFunction = 0x1B,
    EX_FinalFunction = 0x1C,
    EX_IntConst = 0x1D,
    EX_FloatConst = 0x1E,
    EX_StringConst = 0x1F,
    EX_ObjectConst = 0x20,
    EX_NameConst = 0x21,
    EX_RotationConst = 0x22,
    EX_VectorConst = 0x23,
    EX_ByteConst = 0x24,
    EX_IntZero = 0x25,
    EX_IntOne = 0x26,
    EX_True = 0x27,
    EX_False = 0x28,
    EX_NativeParm = 0x29,
    EX_NoObject = 0x2A,
    EX_IntConstByte = 0x2C,
    EX_BoolVariable = 0x2D,
    EX_DynamicCast = 0x2E,
    EX_Iterator = 0x2F,
    EX_StructCmpEq = 0x32,
    EX_StructCmpNe = 0x33,
    EX_StructMember = 0x36,
    EX_DynArrayLength = 0x37,
    EX_GlobalFunction = 0x38,
    EX_PrimitiveCast = 0x39,
    EX_DynArrayInsert = 0x40,
    EX_DynArrayRemove = 0x41,
    EX_DebugMarker = 0x42,
    EX_CallDelegate = 0x43,
    EX_DelegateFromName = 0x44,
    EX_LetDelegate = 0x45,
    EX_ReturnNothing = 0x46,
    EX_HighNative0 = 0x60,
    EX_FirstNative = 0x70,
};

constexpr s32 NATIVE_TABLE_SIZE = 4096;
constexpr s32 CAST_TABLE_SIZE = 255;
constexpr s32 NATIVE_LOOKUP_SLOTS = 32;

// The execution frame every native receives. Its output discards every
// message, whatever the category.
struct FScriptFrame : public FOutputDevice
{
    UStruct* Node;
    UObject* Object;
    u8* Code;
    u8* Locals;

    FScriptFrame(UStruct* InNode, UObject* InObject, u8* InLocals)
        : Node(InNode), Object(InObject), Code(InNode ? InNode->Script.GetData() : nullptr), Locals(InLocals)
    {
    }
    void Serialize(const char* Text, FName Category) override { (void)Text, (void)Category; }

    // Runs the token at Code on Context, writing into Result.
    [[gnu::always_inline]] inline u32 Step(UObject* Context, void* Result);
    // Step for an operand: the plain tokens of TryPlainOperand run in place.
    inline u32 StepOperand(UObject* Context, void* Result);
    // Runs the token at Code in place when it is a plain operand (see
    // appRunPlainOperand) and the native table still holds the machine's own
    // native for it: NR_Variable (GProperty and GVarAddress name the
    // variable) or NR_Value (its Width bytes in Bits, zero-extended). Returns
    // 0, with nothing run and Code unmoved, for any other token. ValueWanted:
    // the result buffer is not GDiscardResult (a length is then a value, not
    // an assignment target).
    inline u32 TryPlainOperand(UObject* Context, u64& Bits, s32& Width, bool ValueWanted);
    // Moves Code to Offset inside the byte code, or stops the function.
    inline void JumpTo(u32 Offset);

    // Inline operands: unaligned little-endian values read at Code.
    u8 ReadByte() { return *Code++; }
    u16 ReadWord()
    {
        u16 V;
        std::memcpy(&V, Code, 2);
        Code += 2;
        return V;
    }
    s32 ReadInt()
    {
        s32 V;
        std::memcpy(&V, Code, 4);
        Code += 4;
        return V;
    }
    float ReadFloat()
    {
        float V;
        std::memcpy(&V, Code, 4);
        Code += 4;
        return V;
    }
    // Object and name operands: 4-byte words in memory (an address word).
    template <class T = UObject> T* ReadObject() { return appWordToPointer<T>(u32(ReadInt())); }
    FName ReadName() { return FName::FromNumber(ReadInt()); }

    // The byte code this frame runs and whether Offset lies inside it.
    u8* ScriptStart() const { return Node->Script.GetData(); }
    s32 ScriptSize() const { return Node->Script.Num(); }
    bool IsCodeOffset(u32 Offset) const { return Offset < u32(ScriptSize()); }
};

// The state of one object (UObject::StateFrame), tag "ObjectStateFrame".
struct FObjectStateFrame : public FScriptFrame
{
    FScriptFrame* Link = nullptr;
    UState* StateNode;
    u64 ProbeMask = ~u64(0);
    s32 LatentAction = 0;

    FObjectStateFrame(UClass* InClass, UObject* InObject);
};

// Interpreter globals.
extern Native GNativeTable[NATIVE_TABLE_SIZE];
extern Native GCastTable[CAST_TABLE_SIZE];
extern UProperty* GProperty;
extern u8* GVarAddress;
// The result of statements and of unwanted operands, and the target of
// assignments through a none context. Each holds the largest value a
// property block can have (a structure of up to 32767 bytes), so no result
// written there can overrun it.
constexpr s32 SCRIPT_VALUE_MAX = 32768;
alignas(16) extern u8 GDiscardResult[SCRIPT_VALUE_MAX];
alignas(16) extern u8 GNullContextDiscard[SCRIPT_VALUE_MAX];
// The last native number and cast code registered twice or out of range.
extern s32 GDuplicateNativeIndex[2];
// Name look-ups asked in order by the package's native export search.
typedef Native* (*FNativeLookup)(const char* Text);
extern FNativeLookup GNativeLookups[NATIVE_LOOKUP_SLOTS];
// Nonzero once start-up allows script to run.
extern s32 ReadyForScripts;
// Bit 0: a DynArrayLength target awaits the next Let.
extern u32 GDynArrayLengthPending;

[[gnu::always_inline]] inline u32 FScriptFrame::Step(UObject* Context, void* Result)
{
    return (Context->*GNativeTable[*Code++].Func)(*this, Result);
}

// True while GNativeTable[Token] holds Func. Only the function word is
// compared: a UObject member pointer to a native has a this-adjustment of 0
// on this ABI, so the word alone tells which native runs.
inline bool appTableRuns(u32 Token, FNativeFunction Func)
{
    u64 Entry, Wanted;
    std::memcpy(&Entry, &GNativeTable[Token].Func, sizeof(Entry));
    std::memcpy(&Wanted, &Func, sizeof(Wanted));
    return Entry == Wanted;
}

// The structure-member, dynamic-array element and length tokens of
// appRunPlainOperand: in place while their operands are plain and the element
// lies inside its array; 0, with nothing run, otherwise (the native then does
// what only it does: a none context, growing an array, a length as target).
// Also a context whose object is a plain variable (or such a context) naming
// an object, and whose expression is a plain variable of that object.
u32 appRunMemberOperand(u8*& Code, u8* Locals, UObject* Context, u64& Bits, s32& Width, bool ValueWanted);

// A local or instance variable token at At, as its native finds it, while
// the table holds that native: its property and address; false otherwise.
[[gnu::always_inline]] inline bool appFindPlainVariable(const u8* At, u8* Locals, UObject* Context,
                                                        UProperty*& Property, u8*& Address)
{
    const u8 Token = *At;
    if (Token > EX_InstanceVariable ||
        !appTableRuns(Token, Token == EX_LocalVariable ? &UObject::execLocalVariable
                                                       : &UObject::execInstanceVariable))
        return false;
    u32 Word;
    std::memcpy(&Word, At + 1, 4);
    Property = appWordToPointer<UProperty>(Word);
    Address = (Token == EX_LocalVariable ? Locals : reinterpret_cast<u8*>(Context)) + Property->Offset;
    return true;
}

// TryPlainOperand on a code pointer the caller holds in a local, so a run of
// operands keeps it in a register instead of storing and reloading the
// frame's Code around each one. Plain operands: local and instance variables,
// the int, float and byte constants, structure members, dynamic-array
// elements and lengths of plain operands, and variables of other objects
// through a context of plain variables. None has an effect beyond Code,
// GProperty and GVarAddress, so a caller may give up on one and run its
// token through the table instead.
[[gnu::always_inline]] inline u32 appRunPlainOperand(u8*& Code, u8* Locals, UObject* Context, u64& Bits,
                                                     s32& Width, bool ValueWanted)
{
    // Each token runs here only while its table entry is the native whose
    // work this repeats, so a replaced native is still the one that runs.
    u8* At = Code;
    u32 Word;
    const u8 Token = *At;
    // Variables first, by compares: the common operand, and a branch that
    // predicts better than the jump table of the constants.
    UProperty* Property;
    u8* Address;
    if (Token <= EX_InstanceVariable)
    {
        if (!appFindPlainVariable(At, Locals, Context, Property, Address)) return 0;
        Code = At + 5;
        GProperty = Property;
        GVarAddress = Address;
        return NR_Variable;
    }
    // The constants by compares too: a call's arguments run one after the
    // other at one place, where a jump table's single branch would have to
    // guess among them.
    if (Token == EX_IntConst || Token == EX_FloatConst)
    {
        if (!appTableRuns(Token, Token == EX_IntConst ? &UObject::execIntConst : &UObject::execFloatConst))
            return 0;
        std::memcpy(&Word, At + 1, 4);
        Code = At + 5;
        Bits = Word;
        Width = 4;
        return NR_Value;
    }
    if (Token == EX_IntConstByte || Token == EX_ByteConst)
    {
        if (!appTableRuns(Token,
                          Token == EX_IntConstByte ? &UObject::execIntConstByte : &UObject::execByteConst))
            return 0;
        Code = At + 2;
        Bits = At[1];
        Width = Token == EX_IntConstByte ? 4 : 1;
        return NR_Value;
    }
    if (Token >= EX_IntZero && Token <= EX_False)
    {
        if (!appTableRuns(Token, Token == EX_IntZero  ? &UObject::execIntZero
                                 : Token == EX_IntOne ? &UObject::execIntOne
                                 : Token == EX_False  ? &UObject::execFalse
                                                      : &UObject::execTrue))
            return 0;
        Bits = Token == EX_IntOne || Token == EX_True;
        Code = At + 1;
        Width = 4;
        return NR_Value;
    }
    switch (Token)
    {
    case EX_DynArrayLength:
        // The length of an array variable as a value (a loop's bound), as
        // execDynArrayLength leaves it: the globals name the array.
        if (ValueWanted && appTableRuns(EX_DynArrayLength, &UObject::execDynArrayLength) &&
            appFindPlainVariable(At + 1, Locals, Context, Property, Address))
        {
            GProperty = Property;
            GVarAddress = Address;
            Bits = u32(reinterpret_cast<const FArray*>(Address)->Num);
            Width = 4;
            Code = At + 6;
            return NR_Value;
        }
        [[fallthrough]];
    case EX_DynArrayElement:
    case EX_StructMember:
    case EX_Context:
    {
        // Through locals of its own, so that the caller's code pointer and
        // value stay in registers.
        u8* Next = At;
        u64 MemberBits;
        s32 MemberWidth;
        const u32 Kind = appRunMemberOperand(Next, Locals, Context, MemberBits, MemberWidth, ValueWanted);
        if (Kind)
        {
            Code = Next;
            if (Kind == NR_Value)
            {
                Bits = MemberBits;
                Width = MemberWidth;
            }
        }
        return Kind;
    }
    default:
        return 0;
    }
}

// Writes a plain constant into a result buffer as its native does: one byte
// or four.
[[gnu::always_inline]] inline void appStorePlainConstant(void* Result, u64 Bits, s32 Width)
{
    if (Width == 1)
        *static_cast<u8*>(Result) = u8(Bits);
    else
    {
        const u32 Word = u32(Bits);
        std::memcpy(Result, &Word, 4);
    }
}

[[gnu::always_inline]] inline u32 FScriptFrame::TryPlainOperand(UObject* Context, u64& Bits, s32& Width,
                                                                bool ValueWanted)
{
    return appRunPlainOperand(Code, Locals, Context, Bits, Width, ValueWanted);
}

[[gnu::always_inline]] inline u32 FScriptFrame::StepOperand(UObject* Context, void* Result)
{
    u64 Bits;
    s32 Width;
    switch (TryPlainOperand(Context, Bits, Width, Result != GDiscardResult))
    {
    case NR_Variable:
        return NR_Variable;
    case NR_Value:
        appStorePlainConstant(Result, Bits, Width);
        return NR_Value;
    default:
        return Step(Context, Result);
    }
}

// A statement's call whose value nobody reads: the statement loop sets it to
// the code position after the call token and its operand, where the call's
// arguments start, and the script call that finds its frame there lets the
// value go instead of keeping it in GDiscardResult.
extern u8* GUnusedResultAt;

// Whether Object's class is exactly T, without building T's class object:
// an object of T exists only once that is built.
template <class T> [[gnu::always_inline]] inline bool appIsExactly(const UObject* Object)
{
    const UClass* Class = T::ClassObject;
    return Class && Object->Class == Class;
}

// CopySingleValue and CopyCompleteValue of a single int or float value
// without the virtual call: the copy of every counter and parameter.
[[gnu::always_inline]] inline bool appIsPlainWord(const UProperty* Property)
{
    return Property->ArrayDim == 1 &&
           (appIsExactly<UIntProperty>(Property) || appIsExactly<UFloatProperty>(Property));
}
[[gnu::always_inline]] inline void appCopySingleValue(UProperty* Property, void* Dest, const void* Src)
{
    if (appIsPlainWord(Property))
        std::memcpy(Dest, Src, 4);
    else
        Property->CopySingleValue(Dest, Src, nullptr);
}
[[gnu::always_inline]] inline void appCopyCompleteValue(UProperty* Property, void* Dest, const void* Src)
{
    if (appIsPlainWord(Property))
        std::memcpy(Dest, Src, 4);
    else
        Property->CopyCompleteValue(Dest, Src, nullptr);
}

// Registration by number (index -1: by name only). Static initialisers only.
u8 RegisterNativeFunction(s32 Index, const Native& Func);
u8 RegisterCastFunction(s32 Code, const Native& Func);
// Adds a look-up to the first free GNativeLookups slot (start-up).
void RegisterNativeLookup(FNativeLookup Lookup);
// Asks the GNativeLookups slots in order.
Native* FindNativeByName(const char* Text);

// One row of a class's native name table.
struct FNativeNameRow
{
    const char* Text;
    Native Func;
    FNativeNameRow* Next;
};
// The name table of class T: rows linked at static initialisation.
template <class T> struct TNativeNameTable
{
    static inline FNativeNameRow* Head = nullptr;
};
// Searches one table: the exact text in the classic name mode; in the hashed
// mode the row text rebuilt with "%08x" hashes of its class and script names.
Native* FindNativeInTable(FNativeNameRow* Head, const char* Text);
template <class T> Native* FindNativeOf(const char* Text)
{
    return FindNativeInTable(TNativeNameTable<T>::Head, Text);
}

// The owner of a native of the table: its number, the package and name of
// the class that declares it, and its own name. A package's registration test
// reads these to find a native of its package that its table leaves out.
// IMPLEMENT_NATIVE and IMPLEMENT_INDEX_NATIVE (and the macros built on them)
// link one each, newest first; a direct RegisterNativeFunction call links
// none. The records lie in static storage, so a soft restart keeps them.
struct FNativeRecord
{
    s32 Index;           // -1: by name only
    const char* Package; // the class's StaticPackageName
    const char* Class;   // "AKVTMoviePlayer"
    const char* Name;    // "MovieQueryZero", of execMovieQueryZero
    // The class's class object once it is built (T::ClassObject): the native
    // reads the object it runs on as an object of this class.
    UClass* const* ClassObject;
    const FNativeRecord* Next;
};
extern const FNativeRecord* GNativeRecords;
// Links Record at the head of GNativeRecords (static initialisers only).
void appRecordNative(FNativeRecord& Record);
// The record of a native of class T, for the registration macros.
template <class T> FNativeRecord appNativeRecord(s32 Index, const char* Class, const char* Name)
{
    return {Index, T::StaticPackageName, Class, Name, &T::ClassObject, nullptr};
}
// The record of the native the table holds at Number (the newest record of
// that number), or null when no record names the number.
const FNativeRecord* appNativeRecordAt(s32 Number);
// The class object slot of the native at Number when it runs only on
// objects of its own class; null for a native that runs on any object
// (Object's natives, Core's operators) or one that no record names.
UClass* const* appNativeClassSlot(s32 Number);
// Whether the native at Number may run on Object: Object lies below the
// native's class (a class whose class object is not built has no objects).
[[gnu::always_inline]] inline bool appNativeRunsOn(s32 Number, const UObject* Object)
{
    UClass* const* Slot = appNativeClassSlot(Number);
    if (!Slot) return true;
    return *Slot && Object && Object->IsA(*Slot);
}
// Whether a Context or ClassContext token must refuse the member it runs
// next (at Stack.Code, past its skip word and result size) on Context: a
// numbered native of a class Context does not lie below, or a final call of
// such a class's function. Variables that code holds may name an object of
// any class; the member would read it as one of its own. A refused member
// is not run: the fault is reported, Size bytes of Result are zeroed as for
// a none context and the answer is true.
bool appRefuseContextMember(FScriptFrame& Stack, UObject* Context, void* Result, u8 Size);
// Whether the token at Code may need that refusal (a native or a final call).
[[gnu::always_inline]] inline bool appContextMemberIsChecked(const u8* Code)
{
    return *Code >= EX_HighNative0 || *Code == EX_FinalFunction;
}

// The static record of one native: a number, a native, a name row and, for
// a native of the table, whose it is.
struct FNativeRegistration
{
    FNativeNameRow Row;
    FNativeRecord Record;
    u8 Result;
    FNativeRegistration(s32 Index, Native Func, const char* Text, FNativeNameRow*& Head,
                        const FNativeRecord& InRecord, bool IsCast = false)
        : Row{Text, Func, Head}, Record(InRecord)
    {
        Head = &Row;
        if (!IsCast) appRecordNative(Record);
        Result = IsCast ? RegisterCastFunction(Index, Func) : RegisterNativeFunction(Index, Func);
    }
};

#define NATIVE_REGISTRATION_NAME(TClass, TName) GRegisterNative_##TClass##_##TName
// Enters TClass::execTName at TNumber (-1: by name only) and into the
// class's native name table.
#define IMPLEMENT_NATIVE(TClass, TName, TNumber)                                                             \
    static FNativeRegistration NATIVE_REGISTRATION_NAME(TClass, TName)(                                      \
        TNumber, MakeNative(static_cast<FNativeFunction>(&TClass::exec##TName)),                             \
        "int" #TClass "exec" #TName, TNativeNameTable<TClass>::Head,                                         \
        appNativeRecord<TClass>(TNumber, #TClass, #TName));
// Enters a primitive conversion at its cast code (and by name).
#define IMPLEMENT_CAST(TClass, TName, TCode)                                                                 \
    static FNativeRegistration NATIVE_REGISTRATION_NAME(TClass, TName)(                                      \
        TCode, MakeNative(static_cast<FNativeFunction>(&TClass::exec##TName)), "int" #TClass "exec" #TName,  \
        TNativeNameTable<TClass>::Head, appNativeRecord<TClass>(TCode, #TClass, #TName), true);

// A native that script calls only by number: the table entry without a row
// in the class's name table, recorded as its class's (GNativeRecords).
struct FIndexOnlyNative
{
    FNativeRecord Record;
    u8 Result;
    FIndexOnlyNative(s32 Index, Native Func, const FNativeRecord& InRecord) : Record(InRecord)
    {
        appRecordNative(Record);
        Result = RegisterNativeFunction(Index, Func);
    }
};
#define IMPLEMENT_INDEX_NATIVE(TClass, TName, TNumber)                                                       \
    static FIndexOnlyNative NATIVE_REGISTRATION_NAME(TClass, TName)(                                         \
        TNumber, MakeNative(static_cast<FNativeFunction>(&TClass::exec##TName)),                             \
        appNativeRecord<TClass>(TNumber, #TClass, #TName));

// ---------------------------------------------------------------------------
// Operand reading, the calling convention of every native.

// Byte code may hand an operator a narrower variable than the operator reads
// (a vector operator given an int): whether the variable an operand named
// (GProperty) holds fewer than Bytes.
template <size_t Bytes> [[gnu::always_inline]] inline bool appVariableIsNarrower()
{
    if constexpr (Bytes > 1) return GProperty && size_t(GProperty->ElementSize) < Bytes;
    return false;
}
// Copies Bytes of that variable into Dest; of a narrower one only its element
// is read and the rest of Dest is zero, instead of whatever lies past it.
// The narrower case out of line: its copy of a variable length would keep
// the common case's value in memory instead of a register.
template <size_t Bytes> [[gnu::noinline]] void appCopyNarrowerVariable(void* Dest, const u8* Variable)
{
    std::memset(Dest, 0, Bytes);
    std::memcpy(Dest, Variable, size_t(GProperty->ElementSize));
}
template <size_t Bytes> [[gnu::always_inline]] inline void appCopyVariable(void* Dest, const u8* Variable)
{
    if (appVariableIsNarrower<Bytes>()) [[unlikely]]
        appCopyNarrowerVariable<Bytes>(Dest, Variable);
    else
        std::memcpy(Dest, Variable, Bytes);
}

// A value operand (byte, int, bool word, float, name, object, vector...):
// zero-filled, then taken from the variable when the step names one.
// The value of a plain operand (see TryPlainOperand) as ReadParam gives it.
template <class T> [[gnu::always_inline]] inline T appPlainOperandValue(u32 Kind, u64 Bits)
{
    T Value;
    if (Kind == NR_Variable)
    {
        if (GVarAddress)
        {
            if (appVariableIsNarrower<sizeof(T)>()) [[unlikely]]
            {
                appCopyNarrowerVariable<sizeof(T)>(&Value, GVarAddress);
                return Value;
            }
            std::memcpy(&Value, GVarAddress, sizeof(T));
            return Value;
        }
        Bits = 0;
    }
    // The operand types are all trivially copyable; names keep their word private.
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (sizeof(T) <= sizeof(Bits))
        std::memcpy(static_cast<void*>(&Value), &Bits, sizeof(T));
    else
    {
        u8 Wide[sizeof(T)] = {};
        std::memcpy(Wide, &Bits, sizeof(Bits));
        std::memcpy(&Value, Wide, sizeof(T));
    }
    return Value;
}
// ReadParam on a code pointer the caller holds in a local (Stack.Code is
// brought up to date only around a token that runs through the table).
template <class T> [[gnu::always_inline]] inline T ReadParamAt(FScriptFrame& Stack, u8*& Code)
{
    u64 Bits = 0;
    s32 Width;
    if (const u32 Kind = appRunPlainOperand(Code, Stack.Locals, Stack.Object, Bits, Width, true))
        return appPlainOperandValue<T>(Kind, Bits);
    Stack.Code = Code;
    alignas(16) u8 Temp[sizeof(T) < 16 ? 16 : sizeof(T)] = {};
    if (Stack.Step(Stack.Object, Temp) == NR_Variable && GVarAddress)
        appCopyVariable<sizeof(T)>(Temp, GVarAddress);
    Code = Stack.Code;
    T Value;
    std::memcpy(&Value, Temp, sizeof(T));
    return Value;
}
template <class T> [[gnu::always_inline]] inline T ReadParam(FScriptFrame& Stack)
{
    u8* Code = Stack.Code;
    const T Value = ReadParamAt<T>(Stack, Code);
    Stack.Code = Code;
    return Value;
}
// ReadOutParam on a code pointer the caller holds in a local.
[[gnu::always_inline]] inline u8* ReadOutParamAt(FScriptFrame& Stack, u8*& Code)
{
    GVarAddress = nullptr;
    u64 Bits;
    s32 Width;
    switch (appRunPlainOperand(Code, Stack.Locals, Stack.Object, Bits, Width, false))
    {
    case NR_Variable:
        return GVarAddress;
    case NR_Value:
        appStorePlainConstant(GDiscardResult, Bits, Width);
        return nullptr;
    default:
        Stack.Code = Code;
        Stack.Step(Stack.Object, GDiscardResult);
        Code = Stack.Code;
        return GVarAddress;
    }
}
// An operand that must be a variable: its address (null when none).
inline u8* ReadOutParam(FScriptFrame& Stack)
{
    u8* Code = Stack.Code;
    u8* Address = ReadOutParamAt(Stack, Code);
    Stack.Code = Code;
    return Address;
}
void appScriptFault(FScriptFrame& Stack, const char* Message);
// Steps over the EndFunctionParms token after the last operand. A native
// given more operands than it reads would go on inside one of them: the
// function stops instead (one compare per native call; the verifier cannot
// know a native's operand count).
inline void FinishParms(FScriptFrame& Stack)
{
    if (*Stack.Code == EX_EndFunctionParms) [[likely]]
        Stack.Code++;
    else
        appScriptFault(Stack, "more operands than the native reads");
}

// The NR_TextPointer form: a text address in the string's count word.
inline void SetTextPointerResult(void* Result, const char* Text)
{
    reinterpret_cast<FArray*>(Result)->Num = s32(appPointerToWord(Text));
}
// Takes the text address out of a string result and restores its count word.
inline const char* TakeTextPointer(void* Result)
{
    FArray* A = reinterpret_cast<FArray*>(Result);
    const char* Text = appWordToPointer<const char>(u32(A->Num));
    A->Num = A->Data ? s32(std::strlen(static_cast<const char*>(A->Data)) + 1) : 0;
    return Text;
}
// The NR_ValuePointer form: the value's address in the result's first word.
inline void SetValuePointerResult(void* Result, const void* Value)
{
    u32 Word = appPointerToWord(Value);
    std::memcpy(Result, &Word, 4);
}
// Takes the value address out of a result buffer and clears that word.
inline const u8* TakeValuePointer(void* Result)
{
    u32 Word;
    std::memcpy(&Word, Result, 4);
    std::memset(Result, 0, 4);
    return appWordToPointer<const u8>(Word);
}
// Makes the string at Result from a text-pointer result.
void ApplyTextPointerResult(void* Result);
// A text operand: the text the step produced (empty when none). Temp keeps
// the value alive until the native ends.
const char* ReadTextParam(FScriptFrame& Stack, FString& Temp);

// Stops the running function or state code after malformed byte code: the
// message goes to the log and Code moves onto a Return sled.
void appScriptFault(FScriptFrame& Stack, const char* Message);
// The sled appScriptFault leaves Code on (Return tokens).
constexpr s32 SCRIPT_FAULT_SLED_SIZE = 64;
extern u8 GScriptFaultSled[SCRIPT_FAULT_SLED_SIZE];
// True when Code lies on the sled left by appScriptFault.
inline bool appIsScriptFaultCode(const u8* Code)
{
    return Code >= GScriptFaultSled && Code < GScriptFaultSled + SCRIPT_FAULT_SLED_SIZE;
}

inline void FScriptFrame::JumpTo(u32 Offset)
{
    if (IsCodeOffset(Offset))
        Code = ScriptStart() + Offset;
    else
        appScriptFault(*this, "jump target outside the code");
}

// Probe test of the event call: false when the name is a probe event masked
// by the object's state frame. Objects without a state frame (most calls)
// are answered without the name look-up.
bool appProbeDeliversMasked(UObject* Object, FName EventName);
inline bool appProbeDelivers(UObject* Object, FName EventName)
{
    return !Object->StateFrame || appProbeDeliversMasked(Object, EventName);
}

// The state-frame part of object serialisation (object flags, references,
// mask, latent action and code position).
void appSerializeStateFrame(UObject* Object, FArchive& Ar);

// Makes sure the machine's object files are linked into a program that uses
// the object model, and installs its hooks (idempotent).
void appInitScriptMachine();
