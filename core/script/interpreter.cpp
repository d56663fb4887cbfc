// The byte-code runner, the native and cast tables with their registration,
// the HighNative and unknown-token handlers, binding by name and the
// token-by-token serialisation of byte code.
#include "core/script/script.h"

#include "core/core_startup.h"
#include "core/script/script_let.h"
#include "core/script/script_run.h"

#include "core/base/runtime_helpers.h"
#include "core/object/loaded_script_hook.h"
#include "core/script/script_verifier.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

Native GNativeTable[NATIVE_TABLE_SIZE];
Native GCastTable[CAST_TABLE_SIZE];
UProperty* GProperty = nullptr;
u8* GVarAddress = nullptr;
// The last variable's property and address, in the heap a soft restart discards.
static const bool GLastVariableForgotten = (appForgetAtRestart(
                                                []
                                                {
                                                    GProperty = nullptr;
                                                    GVarAddress = nullptr;
                                                }),
                                            true);
alignas(16) u8 GDiscardResult[SCRIPT_VALUE_MAX];
alignas(16) u8 GNullContextDiscard[SCRIPT_VALUE_MAX];
s32 GDuplicateNativeIndex[2] = {0, 0};
const FNativeRecord* GNativeRecords = nullptr;
FNativeLookup GNativeLookups[NATIVE_LOOKUP_SLOTS] = {};
s32 ReadyForScripts = 0;
u32 GDynArrayLengthPending = 0;
u8* GUnusedResultAt = nullptr;

// Anchors of the other translation units of the machine: referencing them
// here links their registration records and virtual bodies with this one.
extern s32 GScriptFlowNativesLinked;
extern s32 GScriptCallsLinked;
extern s32 GScriptStateLinked;

// Every code position appScriptFault leaves behind: Return tokens, so the
// statement loop ends and an operand read from it finds no value.
static_assert(SCRIPT_FAULT_SLED_SIZE == 64, "the sled is written out as 8 rows of 8");
alignas(16) u8 GScriptFaultSled[SCRIPT_FAULT_SLED_SIZE] = {
#define SLED8 EX_Return, EX_Return, EX_Return, EX_Return, EX_Return, EX_Return, EX_Return, EX_Return
    SLED8, SLED8, SLED8, SLED8, SLED8,
    SLED8, SLED8, SLED8
#undef SLED8
};

namespace
{
bool GNativeTableFilled = false;
bool GCastTableFilled = false;

void FillDefaults(Native* Table, s32 Size)
{
    for (s32 i = 0; i < Size; i++)
        Table[i] = MakeNative(&UObject::execUnknownToken);
}

u8 Register(Native* Table, s32 Size, bool& Filled, s32 Index, const Native& Func, s32 DuplicateSlot,
            const char* Kind)
{
    if (!Filled)
    {
        FillDefaults(Table, Size);
        Filled = true;
    }
    if (Index == -1) return 0;
    if (Index < 0 || Index >= Size || !(Table[Index] == MakeNative(&UObject::execUnknownToken)))
    {
        if (GFeedback)
            GFeedback->Printf("****** WARNING : %s function N\260 %i is duplicated !", Kind, Index);
        GDuplicateNativeIndex[DuplicateSlot] = Index;
        if (Index < 0 || Index >= Size) return 0;
    }
    Table[Index] = Func;
    return 0;
}
} // namespace

void appRecordNative(FNativeRecord& Record)
{
    Record.Next = GNativeRecords;
    GNativeRecords = &Record;
}

namespace
{
// The owner of each native number, from GNativeRecords: the newest record
// of the number (the registration the table holds), and the class object
// slot of a native that runs only on objects of its class. Built at the
// first question; the records are linked by static initialisers, so the
// list's head tells whether one was linked since.
const FNativeRecord* GNativeOwnerRecords[NATIVE_TABLE_SIZE];
UClass* const* GNativeClassSlots[NATIVE_TABLE_SIZE];
const FNativeRecord* GNativeOwnersFrom = nullptr;

[[gnu::noinline]] void BuildNativeOwners()
{
    std::fill(std::begin(GNativeOwnerRecords), std::end(GNativeOwnerRecords), nullptr);
    std::fill(std::begin(GNativeClassSlots), std::end(GNativeClassSlots), nullptr);
    for (const FNativeRecord* Record = GNativeRecords; Record; Record = Record->Next)
    {
        if (Record->Index < 0 || Record->Index >= NATIVE_TABLE_SIZE || GNativeOwnerRecords[Record->Index])
            continue;
        GNativeOwnerRecords[Record->Index] = Record;
        // Object's natives (Core's operators among them) run on any object.
        if (Record->ClassObject != &UObject::ClassObject)
            GNativeClassSlots[Record->Index] = Record->ClassObject;
    }
    GNativeOwnersFrom = GNativeRecords;
}

// The class that owns F (a function of a class or of one of its states).
UClass* OwnerClassOf(UObject* F)
{
    for (UObject* O = F; O; O = O->Outer)
        if (UClass* Class = UClass::CastObject(O)) return Class;
    return nullptr;
}
} // namespace

const FNativeRecord* appNativeRecordAt(s32 Number)
{
    if (GNativeOwnersFrom != GNativeRecords) BuildNativeOwners();
    return u32(Number) < u32(NATIVE_TABLE_SIZE) ? GNativeOwnerRecords[Number] : nullptr;
}

UClass* const* appNativeClassSlot(s32 Number)
{
    if (GNativeOwnersFrom != GNativeRecords) [[unlikely]]
        BuildNativeOwners();
    return u32(Number) < u32(NATIVE_TABLE_SIZE) ? GNativeClassSlots[Number] : nullptr;
}

namespace
{
// Whether Class lies below Owner (a null Owner, a class object not built
// yet, has nothing below it).
[[gnu::always_inline]] inline bool LiesBelow(const UClass* Class, const UClass* Owner)
{
    for (; Class; Class = static_cast<const UClass*>(Class->SuperField))
        if (Class == Owner) return true;
    return false;
}

// The refusal itself, out of the way of the calls that pass.
[[gnu::noinline, gnu::cold]] bool RefuseContextMember(FScriptFrame& Stack, UObject* Context, void* Result,
                                                      u8 Size, s32 Number, UFunction* Function)
{
    char Reason[256];
    const char* ClassName = Context->Class ? *Context->Class->Name : "None";
    if (Function)
    {
        UClass* Owner = OwnerClassOf(Function);
        std::snprintf(Reason, sizeof(Reason), "function %s of class %s called on an object of class %s",
                      *Function->Name, Owner ? *Owner->Name : "None", ClassName);
    }
    else
    {
        const FNativeRecord* Record = appNativeRecordAt(Number);
        std::snprintf(Reason, sizeof(Reason), "native %d (%s) of class %s called on an object of class %s",
                      Number, Record ? Record->Name : "None", Record ? Record->Class + 1 : "None", ClassName);
    }
    GVarAddress = nullptr;
    std::memset(Result, 0, Size);
    appScriptFault(Stack, Reason);
    return true;
}
} // namespace

bool appRefuseContextMember(FScriptFrame& Stack, UObject* Context, void* Result, u8 Size)
{
    const u8* Code = Stack.Code;
    const u8 Token = Code[0];
    if (Token >= EX_HighNative0)
    {
        const s32 Number = Token >= EX_FirstNative ? Token : (Token - EX_HighNative0) * 256 + Code[1];
        if (GNativeOwnersFrom != GNativeRecords) [[unlikely]]
            BuildNativeOwners();
        UClass* const* Slot = GNativeClassSlots[Number];
        if (!Slot || LiesBelow(Context->Class, *Slot)) return false;
        return RefuseContextMember(Stack, Context, Result, Size, Number, nullptr);
    }
    if (Token != EX_FinalFunction) return false;
    u32 Word;
    std::memcpy(&Word, Code + 1, 4);
    UFunction* Function = appWordToPointer<UFunction>(Word);
    UClass* Owner = Function ? OwnerClassOf(Function) : nullptr;
    if (!Owner || LiesBelow(Context->Class, Owner)) return false;
    return RefuseContextMember(Stack, Context, Result, Size, 0, Function);
}

u8 RegisterNativeFunction(s32 Index, const Native& Func)
{
    return Register(GNativeTable, NATIVE_TABLE_SIZE, GNativeTableFilled, Index, Func, 0, "native");
}

u8 RegisterCastFunction(s32 Code, const Native& Func)
{
    return Register(GCastTable, CAST_TABLE_SIZE, GCastTableFilled, Code, Func, 1, "cast");
}

void RegisterNativeLookup(FNativeLookup Lookup)
{
    for (FNativeLookup& Slot : GNativeLookups)
    {
        if (Slot == Lookup) return;
        if (!Slot)
        {
            Slot = Lookup;
            return;
        }
    }
}

Native* FindNativeByName(const char* Text)
{
    for (FNativeLookup Lookup : GNativeLookups)
        if (Lookup)
            if (Native* Found = Lookup(Text)) return Found;
    return nullptr;
}

Native* FindNativeInTable(FNativeNameRow* Head, const char* Text)
{
    if (!Text) return nullptr;
    for (FNativeNameRow* Row = Head; Row; Row = Row->Next)
    {
        if (!g_bNoFName)
        {
            if (std::strcmp(Row->Text, Text) == 0) return &Row->Func;
            continue;
        }
        // Hashed names: "int" + prefix letter, the class name's hash, "exec",
        // the script name's hash.
        const char* Exec = std::strstr(Row->Text + 4, "exec");
        if (std::strlen(Row->Text) < 4 || !Exec) continue;
        char ClassName[NAME_SIZE];
        s32 ClassLength = s32(Exec - (Row->Text + 4));
        if (ClassLength >= NAME_SIZE) continue;
        std::memcpy(ClassName, Row->Text + 4, ClassLength);
        ClassName[ClassLength] = 0;
        char Rebuilt[NAME_SIZE * 2 + 16];
        std::snprintf(Rebuilt, sizeof(Rebuilt), "%.4s%08xexec%08x", Row->Text,
                      FName::FromText(ClassName, 1).GetIndex(), FName::FromText(Exec + 4, 1).GetIndex());
        if (std::strcmp(Rebuilt, Text) == 0) return &Row->Func;
    }
    return nullptr;
}

Native* UObject::FindNative(const char* Text)
{
    return FindNativeOf<UObject>(Text);
}

void ApplyTextPointerResult(void* Result)
{
    const char* Text = TakeTextPointer(Result);
    *static_cast<FString*>(Result) = Text ? Text : "";
}

const char* ReadTextParam(FScriptFrame& Stack, FString& Temp)
{
    switch (Stack.Step(Stack.Object, &Temp))
    {
    case NR_Variable:
        return GVarAddress ? **reinterpret_cast<FString*>(GVarAddress) : "";
    case NR_TextPointer:
    {
        FArray* A = reinterpret_cast<FArray*>(&Temp);
        const char* Text = appWordToPointer<const char>(u32(A->Num));
        A->Num = 0;
        return Text ? Text : "";
    }
    case NR_Value:
        return *Temp;
    default:
        return "";
    }
}

void appScriptFault(FScriptFrame& Stack, const char* Message)
{
    if (appIsScriptFaultCode(Stack.Code)) return;
    if (GLogDevice)
        GLogDevice->Printf("Script fault in %s: %s", Stack.Node ? *Stack.Node->Name : "None", Message);
    Stack.Code = GScriptFaultSled;
}

bool appProbeDeliversMasked(UObject* Object, FName EventName)
{
    u32 Index = u32(GNameIndexOf(EventName)) - 300u;
    if (Index > 63u) return true;
    return (Object->StateFrame->ProbeMask >> Index) & 1;
}

// ---------------------------------------------------------------------------
// Token handlers of the interpreter itself.

u32 UObject::execUnknownToken(FScriptFrame& Stack, void* Result)
{
    (void)Stack, (void)Result; // the frame would discard the report
    return NR_NoValue;
}

#define IMPLEMENT_HIGH_NATIVE(N)                                                                             \
    u32 UObject::execHighNative##N(FScriptFrame& Stack, void* Result)                                        \
    {                                                                                                        \
        return (this->*GNativeTable[N * 256 + *Stack.Code++].Func)(Stack, Result);                           \
    }                                                                                                        \
    IMPLEMENT_NATIVE(UObject, HighNative##N, 96 + N)
IMPLEMENT_HIGH_NATIVE(0)
IMPLEMENT_HIGH_NATIVE(1)
IMPLEMENT_HIGH_NATIVE(2)
IMPLEMENT_HIGH_NATIVE(3)
IMPLEMENT_HIGH_NATIVE(4)
IMPLEMENT_HIGH_NATIVE(5)
IMPLEMENT_HIGH_NATIVE(6)
IMPLEMENT_HIGH_NATIVE(7)
IMPLEMENT_HIGH_NATIVE(8)
IMPLEMENT_HIGH_NATIVE(9)
IMPLEMENT_HIGH_NATIVE(10)
IMPLEMENT_HIGH_NATIVE(11)
IMPLEMENT_HIGH_NATIVE(12)
IMPLEMENT_HIGH_NATIVE(13)
IMPLEMENT_HIGH_NATIVE(14)
IMPLEMENT_HIGH_NATIVE(15)
#undef IMPLEMENT_HIGH_NATIVE
IMPLEMENT_NATIVE(UObject, UnknownToken, -1)

// ---------------------------------------------------------------------------
// Members, elements and lengths run in place.

namespace
{
// A plain operand token whose value does not depend on the object it runs on.
bool ReadsNoObject(u8 Token)
{
    switch (Token)
    {
    case EX_LocalVariable:
    case EX_IntConst:
    case EX_FloatConst:
    case EX_ByteConst:
    case EX_IntConstByte:
    case EX_IntZero:
    case EX_IntOne:
    case EX_True:
    case EX_False:
        return true;
    default:
        return false;
    }
}

// The element of a DynArrayElement token at At (index, then array), in
// place: NR_Variable with At past its operands, or 0 with nothing run.
[[gnu::always_inline]] inline u32 RunElementOperand(u8*& At, u8* Locals, UObject* Context)
{
    // The native reads its index in the frame's own object, whatever the
    // context: in place only an index that reads no object (a local or a
    // constant) is the same.
    if (!appTableRuns(EX_DynArrayElement, &UObject::execDynArrayElement) || !ReadsNoObject(At[1])) return 0;
    u8* Next = At + 1;
    u64 Bits = 0;
    s32 Width;
    const u32 IndexKind = appRunPlainOperand(Next, Locals, Context, Bits, Width, true);
    if (!IndexKind) return 0;
    const s32 Index = appPlainOperandValue<s32>(IndexKind, Bits);
    if (appRunPlainOperand(Next, Locals, Context, Bits, Width, false) != NR_Variable) return 0;
    UProperty* ArrayProperty = GProperty;
    const FArray* Array = reinterpret_cast<const FArray*>(GVarAddress);
    if (!Array || !ArrayProperty || !appIsExactly<UArrayProperty>(ArrayProperty)) return 0;
    UProperty* Inner = static_cast<UArrayProperty*>(ArrayProperty)->Inner;
    if (!Inner || Index < 0 || Index >= Array->Num) return 0;
    GProperty = Inner;
    GVarAddress = static_cast<u8*>(Array->Data) + size_t(Index) * Inner->ElementSize;
    At = Next;
    return NR_Variable;
}

// What execStructMember, execDynArrayElement and execDynArrayLength do when
// their operands are plain variables and the element exists; their operands
// are read as those natives read them (index as a value, array and structure
// as targets). One function a token, so that each saves only the registers
// it needs.
[[gnu::noinline]] u32 RunStructMemberOperand(u8*& Code, u8* Locals, UObject* Context, u64& Bits, s32& Width)
{
    // A member of an element indexed by a local (the common case) writes
    // the globals once.
    if (const u32 Kind = appRunLocalIndexedMemberAt(Code, Locals, Context)) return Kind;
    if (!appTableRuns(EX_StructMember, &UObject::execStructMember)) return 0;
    u8* At = Code;
    u32 Word;
    std::memcpy(&Word, At + 1, 4);
    At += 5;
    // A member of any other element without a further call.
    const u32 Kind = *At == EX_DynArrayElement ? RunElementOperand(At, Locals, Context)
                                               : appRunPlainOperand(At, Locals, Context, Bits, Width, false);
    if (Kind != NR_Variable || !GVarAddress) return 0;
    UProperty* Member = appWordToPointer<UProperty>(Word);
    GVarAddress += Member->Offset;
    GProperty = Member;
    Code = At;
    return NR_Variable;
}

[[gnu::noinline]] u32 RunElementOperandAt(u8*& Code, u8* Locals, UObject* Context)
{
    u8* At = Code;
    if (const FFoundElement Found = appFindLocalIndexedElement(At, Locals, Context); Found.Element)
    {
        GProperty = Found.Inner;
        GVarAddress = Found.Element;
        Code = At + 11;
        return NR_Variable;
    }
    if (!RunElementOperand(At, Locals, Context)) return 0;
    Code = At;
    return NR_Variable;
}

[[gnu::noinline]] u32 RunLengthOperand(u8*& Code, u8* Locals, UObject* Context, u64& Bits, s32& Width)
{
    if (!appTableRuns(EX_DynArrayLength, &UObject::execDynArrayLength)) return 0;
    u8* At = Code + 1;
    if (appRunPlainOperand(At, Locals, Context, Bits, Width, false) != NR_Variable) return 0;
    const FArray* Array = reinterpret_cast<const FArray*>(GVarAddress);
    Bits = u32(Array ? Array->Num : 0);
    Width = 4;
    Code = At;
    return NR_Value;
}
// What execContext does when its object operand is a plain variable (or
// such a context) that names an object and its expression is a plain
// variable: the variable of that object, as NR_Variable with Code past it;
// 0 with nothing run otherwise (a none object, any other expression).
[[gnu::noinline]] u32 RunContextOperand(u8*& Code, u8* Locals, UObject* Context, u64& Bits, s32& Width,
                                        bool ValueWanted)
{
    if (!appTableRuns(EX_Context, &UObject::execContext)) return 0;
    u8* At = Code + 1;
    if (*At > EX_InstanceVariable && *At != EX_Context) return 0;
    u64 ObjectBits;
    s32 ObjectWidth;
    // The native reads the object into a value buffer: a value is wanted.
    if (appRunPlainOperand(At, Locals, Context, ObjectBits, ObjectWidth, true) != NR_Variable || !GVarAddress)
        return 0;
    UObject* Object;
    std::memcpy(&Object, GVarAddress, sizeof(Object));
    if (!Object) return 0;
    At += 3; // the skip word and the result size, read only for a none object
    if (*At > EX_InstanceVariable) return 0;
    if (appRunPlainOperand(At, Locals, Object, Bits, Width, ValueWanted) != NR_Variable) return 0;
    Code = At;
    return NR_Variable;
}
} // namespace

u32 appRunMemberOperand(u8*& Code, u8* Locals, UObject* Context, u64& Bits, s32& Width, bool ValueWanted)
{
    switch (*Code)
    {
    case EX_StructMember:
        return RunStructMemberOperand(Code, Locals, Context, Bits, Width);
    case EX_DynArrayElement:
        return RunElementOperandAt(Code, Locals, Context);
    case EX_DynArrayLength:
        return ValueWanted ? RunLengthOperand(Code, Locals, Context, Bits, Width) : 0;
    case EX_Context:
        return RunContextOperand(Code, Locals, Context, Bits, Width, ValueWanted);
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// The function-body runner.

u32 UObject::RunScriptFunction(FScriptFrame& Stack, void* Result)
{
    return appRunScriptBody(this, Stack, Result);
}

// ---------------------------------------------------------------------------
// Byte-code serialisation: one token and its operands; object and name
// operands are 4-byte words in memory whatever the archive writes.

namespace
{
struct FBytecodeSerializer
{
    UStruct* Struct;
    FArchive& Ar;
    s32& Offset;
    s32 Depth = 0;

    bool Fits(s32 Bytes)
    {
        if (Offset >= 0 && Bytes <= Struct->Script.Num() - Offset) return true;
        // Malformed code: an operand past the end of the script.
        Ar.Error = 1;
        Offset = Struct->Script.Num();
        return false;
    }
    u8* At() { return Struct->Script.GetData() + Offset; }
    u8 Byte()
    {
        if (!Fits(1)) return 0;
        u8* P = At();
        Ar.Serialize(P, 1);
        Offset += 1;
        return *P;
    }
    u16 Word()
    {
        if (!Fits(2)) return 0;
        u16 V;
        std::memcpy(&V, At(), 2);
        ByteOrderSerialize(Ar, &V, 2);
        std::memcpy(At(), &V, 2);
        Offset += 2;
        return V;
    }
    void Int()
    {
        if (!Fits(4)) return;
        u32 V;
        std::memcpy(&V, At(), 4);
        ByteOrderSerialize(Ar, &V, 4);
        std::memcpy(At(), &V, 4);
        Offset += 4;
    }
    void Object()
    {
        if (!Fits(4)) return;
        u32 Word;
        std::memcpy(&Word, At(), 4);
        UObject* O = appWordToPointer<UObject>(Word);
        Ar.SerializeObjectRef(O);
        Word = appPointerToWord(O);
        std::memcpy(At(), &Word, 4);
        Offset += 4;
    }
    FName Name()
    {
        if (!Fits(4)) return FName(NAME_None);
        u32 Word;
        std::memcpy(&Word, At(), 4);
        FName N = FName::FromNumber(s32(Word));
        Ar.SerializeName(N);
        Word = N.GetIndex();
        std::memcpy(At(), &Word, 4);
        Offset += 4;
        return N;
    }
    void Text()
    {
        while (Fits(1))
            if (Byte() == 0) break;
    }
    void Args()
    {
        while (Offset < Struct->Script.Num())
            if (Token() == EX_EndFunctionParms) break;
    }
    void Exprs(s32 Count)
    {
        for (s32 i = 0; i < Count; i++)
            Token();
    }

    u8 Token()
    {
        if (++Depth > 1024)
        {
            Ar.Error = 1;
            Offset = Struct->Script.Num();
            Depth--;
            return 0;
        }
        const u8 T = Byte();
        if (Ar.Error && Offset >= Struct->Script.Num() && T == 0)
        {
            Depth--;
            return T;
        }
        switch (T)
        {
        case 0x00:
        case 0x01:
        case 0x02:
        case 0x29:
            Object();
            break;
        case 0x04:
        case 0x0D:
        case 0x0E:
        case 0x37:
        case 0x46:
            Exprs(1);
            break;
        case 0x05:
        case 0x39:
            Byte();
            Exprs(1);
            break;
        case 0x06:
            Word();
            break;
        case 0x07:
        case 0x09:
        case 0x18:
            Word();
            Exprs(1);
            break;
        case 0x0A:
            if (Word() != 0xFFFF) Exprs(1);
            break;
        case 0x0C:
            while (Fits(8))
            {
                FName Label = Name();
                Int();
                if (Label.IsNone()) break;
            }
            break;
        case 0x0F:
        case 0x10:
        case 0x14:
        case 0x1A:
        case 0x45:
            Exprs(2);
            break;
        case 0x11:
            Exprs(4);
            break;
        case 0x12:
        case 0x19:
            Exprs(1);
            Word();
            Byte();
            Exprs(1);
            break;
        case 0x13:
        case 0x2E:
        case 0x36:
            Object();
            Exprs(1);
            break;
        case 0x1B:
        case 0x38:
            Name();
            Args();
            break;
        case 0x1C:
            Object();
            Args();
            break;
        case 0x1D:
        case 0x1E:
            Int();
            break;
        case 0x1F:
            Text();
            break;
        case 0x20:
            Object();
            break;
        case 0x21:
        case 0x44:
            Name();
            break;
        case 0x22:
        case 0x23:
            Int();
            Int();
            Int();
            break;
        case 0x24:
        case 0x2C:
            Byte();
            break;
        case 0x2F:
            Exprs(1);
            Word();
            break;
        case 0x32:
        case 0x33:
            Object();
            Exprs(2);
            break;
        case 0x40:
        case 0x41:
            Exprs(3);
            break;
        case 0x43:
            Object();
            Name();
            break;
        default:
            if (T >= 0x60 && T <= 0x6F)
            {
                Byte();
                Args();
            }
            else if (T >= 0x70)
                Args();
            break; // every other token has no operands
        }
        Depth--;
        return T;
    }
};

u8 SerializeBytecodeTokenHook(UStruct* Struct, s32& CodeOffset, FArchive& Ar)
{
    FBytecodeSerializer S{Struct, Ar, CodeOffset};
    return S.Token();
}

FNativeEntry NativeTableEntry(s32 Index)
{
    return Index >= 0 && Index < NATIVE_TABLE_SIZE ? GNativeTable[Index] : FNativeEntry();
}

void* (*GPreviousDllExportHook)(UPackage*, const char*, s32) = nullptr;
void* ScriptDllExport(UPackage* Package, const char* ExportName, s32 Checked)
{
    if (Native* Found = FindNativeByName(ExportName)) return Found;
    return GPreviousDllExportHook ? GPreviousDllExportHook(Package, ExportName, Checked) : nullptr;
}
} // namespace

void appInitScriptMachine()
{
    if (GSerializeBytecodeHook == SerializeBytecodeTokenHook) return;
    GScriptFlowNativesLinked = GScriptCallsLinked = GScriptStateLinked = 1;
    GBytecodeRunnerEntry = MakeNative(&UObject::RunScriptFunction);
    GNativeTableEntryHook = NativeTableEntry;
    GSerializeBytecodeHook = SerializeBytecodeTokenHook;
    GVerifyScriptHook = appVerifyScript;
    GPreviousDllExportHook = GDllExportHook;
    GDllExportHook = ScriptDllExport;
    RegisterNativeLookup(&UObject::FindNative);
}

namespace
{
// Installs the machine during static initialisation, before main.
struct FScriptMachineInit
{
    FScriptMachineInit() { appInitScriptMachine(); }
} GScriptMachineInit;
} // namespace
