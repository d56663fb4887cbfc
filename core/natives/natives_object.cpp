// Object, class, state, configuration and log natives: object creation and
// look-up by script, class tests, state changes and probe masks, property
// access by name, configuration, enumerations, logging, two quaternion
// helpers and the long-press delay of the pad input.
#include "core/natives/natives_support.h"

#include "core/base/input_globals.h"
#include "core/base/launcher_services.h"
#include "core/text/localize.h"
#include "core/object/object_config.h"
#include "core/object/properties.h"
#include "core/base/runtime_helpers.h"

namespace
{
// The flags script may give a new object.
constexpr u32 kNewObjectFlagMask = 0x784085;
// Hard-coded indices of the probe events.
constexpr s32 kFirstProbeName = 300;
constexpr s32 kLastProbeName = 363;
// The size the exporters of a single value may fill (a string exports up to
// this, an array item is built in a buffer of this size).
constexpr s32 kExportScratchSize = 65536;
// Script sees at most this much of a property's text.
constexpr s32 kPropertyTextSize = 1024;

inline u32 WriteObject(void* Result, UObject* Object)
{
    return WriteResult<UObject*>(Result, Object);
}
inline u32 WriteText(void* Result, const char* Text)
{
    if (FString* Out = ResultString(Result)) *Out = Text;
    return NR_Value;
}

// An object operand evaluated on Context (the class expression of a class
// context runs for the object the token runs for).
UObject* ReadObjectOn(FScriptFrame& Stack, UObject* Context)
{
    alignas(16) u8 Temp[16] = {};
    UObject* Object = nullptr;
    if (Stack.Step(Context, Temp) == NR_Variable)
    {
        if (GVarAddress) std::memcpy(&Object, GVarAddress, sizeof(Object));
    }
    else
        std::memcpy(&Object, Temp, sizeof(Object));
    return Object;
}

// The class's default data as an object; none for a class without defaults.
UObject* DefaultObjectOf(UClass* Class)
{
    if (!Class || (Class->ClassFlags & CLASS_NoDefaults)) return nullptr;
    return Class->GetDefaultObject();
}

// The property named by Text in the object's class or a super class; the name
// is added to the table when it is new.
UProperty* FindPropertyNamed(UObject* Object, const char* Text)
{
    if (!Object->Class) return nullptr;
    return FindFieldOfClass<UProperty>(Object->Class, FName::FromText(Text, 1));
}
} // namespace

// ---------------------------------------------------------------------------
// Tokens with fixed operands (no EndFunctionParms).

u32 UObject::execNew(FScriptFrame& Stack, void* Result)
{
    // An object without a table slot (a default object) has no outer to give.
    UObject* DefaultOuter = Index == -1 ? nullptr : static_cast<UObject*>(this);
    UObject* NewOuter = ReadParamOr<UObject*>(Stack, DefaultOuter);
    const FName NewName = ReadParamOr<FName>(Stack, FName(NAME_None));
    const u32 Flags = ReadParamOr<u32>(Stack, 0);
    UClass* NewClass = ReadParamOr<UClass*>(Stack, nullptr);
    UObject* Made = UObject::CreateObject(NewClass, NewOuter, NewName, Flags & kNewObjectFlagMask, nullptr,
                                          GErrorDevice, 0);
    return WriteObject(Result, Made);
}
IMPLEMENT_NATIVE(UObject, New, 17)

u32 UObject::execClassContext(FScriptFrame& Stack, void* Result)
{
    UClass* ContextClass = static_cast<UClass*>(ReadObjectOn(Stack, this));
    // A class without default data has no object to run the member on; it
    // is treated as a none context.
    UObject* Defaults = DefaultObjectOf(ContextClass);
    if (Defaults)
    {
        // ClassContext writes only a result size of 1 or 4.
        const u8 Size = Stack.Code[2] == 4 || Stack.Code[2] == 1 ? Stack.Code[2] : 0;
        Stack.Code += 3;
        if (appContextMemberIsChecked(Stack.Code) && appRefuseContextMember(Stack, Defaults, Result, Size))
            return NR_NullContext;
        return Stack.Step(Defaults, Result);
    }
    const u16 Skip = Stack.ReadWord();
    const u8 Size = Stack.ReadByte();
    GVarAddress = nullptr;
    if (u32(Stack.Code - Stack.ScriptStart()) + Skip > u32(Stack.ScriptSize()))
    {
        appScriptFault(Stack, "class context skip past the end of the code");
        return NR_NoValue;
    }
    Stack.Code += Skip;
    if (Size == 4)
        std::memset(Result, 0, 4);
    else if (Size == 1)
        std::memset(Result, 0, 1);
    return NR_NullContext;
}
IMPLEMENT_NATIVE(UObject, ClassContext, 18)

u32 UObject::execNativeParm(FScriptFrame& Stack, void* Result)
{
    UProperty* Property = Stack.ReadObject<UProperty>();
    GProperty = Property;
    GVarAddress = Stack.Locals && Property ? Stack.Locals + Property->Offset : nullptr;
    UBoolProperty* Bool = Property ? UBoolProperty::CastObject(Property) : nullptr;
    if (Bool && Result != GDiscardResult)
    {
        u32 Word = 0;
        if (GVarAddress) std::memcpy(&Word, GVarAddress, 4);
        return WriteBool(Result, (Word & Bool->BitMask) != 0);
    }
    return NR_Variable;
}
IMPLEMENT_NATIVE(UObject, NativeParm, 41)

u32 UObject::execIterator(FScriptFrame& Stack, void* Result)
{
    // The iterator native that follows runs the loop.
    (void)Stack, (void)Result;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Iterator, 47)

// ---------------------------------------------------------------------------
// States.

u32 UObject::execGotoState(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FName Current = StateFrame && StateFrame->StateNode && StateFrame->StateNode != Class
                              ? StateFrame->StateNode->Name
                              : FName(NAME_None);
    const FName State = ReadParamOr<FName>(Stack, Current);
    const FName Label = ReadParamOr<FName>(Stack, FName(NAME_None));
    ReadParamOr<u32>(Stack, 0);
    FinishParms(Stack);
    GotoStateAndLabel(State, Label);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, GotoState, 113)

namespace
{
// The probe bit of a probe event name, or 0 when the name is no probe event
// or the object has no state frame.
u64 ProbeBit(UObject* Object, FName Name)
{
    const s32 Index = GNameIndexOf ? GNameIndexOf(Name) : s32(Name.GetIndex());
    if (Index < kFirstProbeName || Index > kLastProbeName || !Object->StateFrame) return 0;
    return u64(1) << (Index - kFirstProbeName);
}
} // namespace

u32 UObject::execEnable(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FName Probe = ReadParam<FName>(Stack);
    FinishParms(Stack);
    const u64 Bit = ProbeBit(this, Probe);
    if (!Bit) return NR_NoValue;
    // Only a probe the state or the class listens to, and the state does not
    // ignore, may be enabled.
    UState* Node = StateFrame->StateNode;
    const u64 Allowed = ((Node ? Node->GetProbeMask() : 0) | (Class ? Class->GetProbeMask() : 0)) &
                        (Node ? Node->GetIgnoreMask() : 0);
    if (Bit & Allowed) StateFrame->ProbeMask |= Bit;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Enable, 117)

u32 UObject::execDisable(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FName Probe = ReadParam<FName>(Stack);
    FinishParms(Stack);
    if (const u64 Bit = ProbeBit(this, Probe)) StateFrame->ProbeMask &= ~Bit;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Disable, 118)

u32 UObject::execIsInState(FScriptFrame& Stack, void* Result)
{
    const FName State = ReadParam<FName>(Stack);
    FinishParms(Stack);
    return WriteBool(Result, IsInState(State));
}
IMPLEMENT_NATIVE(UObject, IsInState, 281)

u32 UObject::execGetStateName(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<FName>(Result, GetStateName());
}
IMPLEMENT_NATIVE(UObject, GetStateName, 284)

// ---------------------------------------------------------------------------
// Logging: the operands are evaluated; no device receives the text.

u32 UObject::execLog(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FTextOperand Text(Stack);
    ReadParamOr<FName>(Stack, FName(NAME_ScriptLog));
    ReadParamOr<u32>(Stack, 0);
    FinishParms(Stack);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Log, 231)

u32 UObject::execWarn(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FTextOperand Text(Stack);
    FinishParms(Stack);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Warn, 232)

u32 UObject::execSnMarker(FScriptFrame& Stack, void* Result)
{
    // The profiling marker's begin and end do nothing in this system.
    (void)Result;
    ReadParam<u32>(Stack);
    FTextOperand Text(Stack);
    ReadParam<u32>(Stack);
    FinishParms(Stack);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, SnMarker, 1704)

u32 UObject::execScriptBreak(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    OnScriptBreak();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, ScriptBreak, 821)

// ---------------------------------------------------------------------------
// Classes.

u32 UObject::execClassIsChildOf(FScriptFrame& Stack, void* Result)
{
    UClass* A = ReadParam<UClass*>(Stack);
    UClass* B = ReadParam<UClass*>(Stack);
    FinishParms(Stack);
    return WriteBool(Result, A && B && A->IsChildOf(B));
}
IMPLEMENT_NATIVE(UObject, ClassIsChildOf, 258)

u32 UObject::execIsA(FScriptFrame& Stack, void* Result)
{
    const FName ClassName = ReadParam<FName>(Stack);
    FinishParms(Stack);
    for (UClass* C = Class; C; C = C->GetSuperClass())
        if (C->Name == ClassName) return WriteBool(Result, true);
    return WriteBool(Result, false);
}
IMPLEMENT_NATIVE(UObject, IsA, 303)

// ---------------------------------------------------------------------------
// Objects: kill, find, load.

u32 UObject::execKill(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    AddToKillList(this);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Kill, 510)

u32 UObject::execDynamicLoadObject(FScriptFrame& Stack, void* Result)
{
    FTextOperand Path(Stack);
    UClass* WantedClass = ReadParam<UClass*>(Stack);
    ReadParam<u32>(Stack); // may-fail: a missing object is never reported
    FinishParms(Stack);
    return WriteObject(Result, UObject::LoadObject(WantedClass, nullptr, Path.Text, nullptr, 0));
}
IMPLEMENT_NATIVE(UObject, DynamicLoadObject, 817)

u32 UObject::execFindObject(FScriptFrame& Stack, void* Result)
{
    FTextOperand Path(Stack);
    UClass* FindClass = ReadParam<UClass*>(Stack);
    FinishParms(Stack);
    UObject* Found = nullptr;
    const char* Dot = g_bNoFName ? appStrchr(Path.Text, '.') : nullptr;
    if (Dot)
    {
        // Hashed names cannot carry a dotted path: the package is found first.
        FString PackageText;
        PackageText.Assign(Path.Text, s32(Dot - Path.Text) + 1);
        PackageText.GetData()[Dot - Path.Text] = 0;
        const FName ObjectName = FName::FromOuterText(Dot + 1, 1);
        UObject* Package =
            UObject::FindObject(UPackage::StaticClass(), nullptr, FName::FromOuterText(*PackageText, 1), 0);
        if (Package) Found = UObject::FindObject(FindClass, Package, ObjectName, 0);
        if (!Found) Found = UObject::FindObject(FindClass, ANY_OUTER, ObjectName, 0);
        DebugPrint("Object found ? %x\n", appPointerToWord(Found));
    }
    else
    {
        const FName ObjectName = FName::FromOuterText(Path.Text, 1);
        Found = UObject::FindObject(FindClass, nullptr, ObjectName, 0);
        if (!Found) Found = UObject::FindObject(FindClass, ANY_OUTER, ObjectName, 0);
    }
    return WriteObject(Result, Found);
}
IMPLEMENT_NATIVE(UObject, FindObject, 818)

u32 UObject::execIsAName(FScriptFrame& Stack, void* Result)
{
    FTextOperand Text(Stack);
    FinishParms(Stack);
    return WriteResult<FName>(Result, FName::FromOuterText(Text.Text, 0));
}
IMPLEMENT_NATIVE(UObject, IsAName, 822)

// ---------------------------------------------------------------------------
// Enumerations.

u32 UObject::execGetEnum(FScriptFrame& Stack, void* Result)
{
    UObject* Object = ReadParam<UObject*>(Stack);
    const s32 Item = ReadParam<s32>(Stack);
    FinishParms(Stack);
    UEnum* Enum = Object ? UEnum::CastObject(Object) : nullptr;
    const bool Inside = Enum && Item >= 0 && Item < Enum->Names.Num();
    return WriteResult<FName>(Result, Inside ? Enum->Names[Item] : FName(NAME_None));
}
IMPLEMENT_NATIVE(UObject, GetEnum, 815)

u32 UObject::execGetEnumSize(FScriptFrame& Stack, void* Result)
{
    UObject* Object = ReadParam<UObject*>(Stack);
    FinishParms(Stack);
    UEnum* Enum = Object ? UEnum::CastObject(Object) : nullptr;
    return WriteResult<s32>(Result, Enum ? Enum->Names.Num() : 0);
}
IMPLEMENT_NATIVE(UObject, GetEnumSize, 816)

// ---------------------------------------------------------------------------
// Properties by name, configuration and localised text.

u32 UObject::execGetPropertyText(FScriptFrame& Stack, void* Result)
{
    FTextOperand PropertyName(Stack);
    FinishParms(Stack);
    UProperty* Property = FindPropertyNamed(this, PropertyName.Text);
    if (!Property || !(Property->ObjectFlags & OF_Public)) return WriteText(Result, "");
    // The exporters write without a bound, a string up to 64 KB: they get a
    // scratch of that size, and script receives at most the first 1023
    // characters, the size of the text this native hands out.
    char* Scratch = static_cast<char*>(GAllocator->Malloc(kExportScratchSize, "GetPropertyText"));
    if (!Scratch) return WriteText(Result, "");
    Scratch[0] = 0;
    Property->ExportText(0, Scratch, reinterpret_cast<const u8*>(this), nullptr, PPF_Localized);
    Scratch[kPropertyTextSize - 1] = 0;
    WriteText(Result, Scratch);
    GAllocator->Free(Scratch);
    return NR_Value;
}
IMPLEMENT_NATIVE(UObject, GetPropertyText, 813)

u32 UObject::execSetPropertyText(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FTextOperand PropertyName(Stack);
    FTextOperand Value(Stack);
    FinishParms(Stack);
    UProperty* Property = FindPropertyNamed(this, PropertyName.Text);
    if (Property && (Property->ObjectFlags & OF_Public) && !(Property->PropertyFlags & CPF_Const))
        Property->ImportText(Value.Text, reinterpret_cast<u8*>(this) + Property->Offset, PPF_Localized);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, SetPropertyText, 814)

u32 UObject::execSaveConfig(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    FObjectConfig::SaveConfig(this, CPF_Config, nullptr);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, SaveConfig, 509)

u32 UObject::execStaticSaveConfig(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    if (UObject* Defaults = DefaultObjectOf(Class)) FObjectConfig::SaveConfig(Defaults, CPF_Config, nullptr);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, StaticSaveConfig, 819)

u32 UObject::execResetConfig(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    FObjectConfig::ResetConfig(Class);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, ResetConfig, 820)

u32 UObject::execLocalize(FScriptFrame& Stack, void* Result)
{
    FTextOperand Section(Stack);
    FTextOperand Key(Stack);
    FTextOperand Package(Stack);
    FinishParms(Stack);
    return WriteText(Result, ::Localize(Section.Text, Key.Text, Package.Text, nullptr, 0));
}
IMPLEMENT_NATIVE(UObject, Localize, 812)

// ---------------------------------------------------------------------------
// Quaternions.

u32 UObject::execQuatFromFRotator(FScriptFrame& Stack, void* Result)
{
    const FRotatorOperand R(Stack);
    FinishParms(Stack);
    return WriteResult(Result, FQuat::FromRotator(R.Get()));
}
IMPLEMENT_NATIVE(UObject, QuatFromFRotator, 1200)

u32 UObject::execQuatRotateVector(FScriptFrame& Stack, void* Result)
{
    const TInPlaceOperand<FQuat> Q(Stack);
    const FVectorOperand V(Stack);
    FinishParms(Stack);
    FVector Turned = Q.Get().RotateVector(V.Get());
    Turned.W = 0.0f;
    return WriteResult(Result, Turned);
}
IMPLEMENT_NATIVE(UObject, QuatRotateVector, 1201)

// ---------------------------------------------------------------------------
// Long-press delay of the pad input: one value, no stack.

u32 UObject::execPSP_GetLongPressDelayValue(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<float>(Result, GLongPressDelay);
}
IMPLEMENT_NATIVE(UObject, PSP_GetLongPressDelayValue, 808)

u32 UObject::execPSP_PushLongPressDelayValue(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float Delay = ReadParam<float>(Stack);
    FinishParms(Stack);
    GLongPressDelay = Delay;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, PSP_PushLongPressDelayValue, 809)

u32 UObject::execPSP_PopLongPressDelayValue(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    GLongPressDelay = GLongPressDelayConfigured;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, PSP_PopLongPressDelayValue, 810)
