// The Core package's small native classes: subsystem, system object,
// commandlet, language and text buffer, and the system object's start-up
// steps.
#include "core/object/utility_classes.h"

#include "core/text/names.h"
#include "core/package/package_search.h"
#include "core/text/parse.h"
#include "core/object/properties.h"
#include "core/base/runtime_helpers.h"

#include <cstddef>
#include <cstring>

namespace
{
// Offset of a member inside the default block a static initialiser runs on.
s32 OffsetIn(const void* Object, const void* Member)
{
    return s32(static_cast<const u8*>(Member) - static_cast<const u8*>(Object));
}

FName N(const char* Text)
{
    return FName::FromText(Text, 1);
}

// The system object lives as long as the program: one per start of Core,
// in the transient package under a generated name, held by the root set.
void CreateSystemObject()
{
    GSys = ::CreateObject<USystem>(USystem::StaticClass(), OUTER_Transient, FName(NAME_None), 0);
    if (!GSys) return;
    UObject::AddToRootSet(GSys);
    GPackageSearchPaths = &GSys->Paths;
}

// Log categories named in the system's "Suppress" list are marked in the name
// table; the hashed mode has no table to mark.
void MarkSuppressedNames()
{
    if (g_bNoFName || !GSys) return;
    for (s32 i = 0; i < GSys->Suppress.Num(); i++)
    {
        const s32 Index = s32(GSys->Suppress[i].GetIndex());
        if (Index > 0 && Index < GNames.Num() && GNames[Index]) GNames[Index]->Flags |= NAMEF_Suppressed;
    }
}

struct FUtilityClassesInstaller
{
    FUtilityClassesInstaller() { appInstallUtilityClasses(); }
} GUtilityClassesInstaller;
} // namespace

void appInstallUtilityClasses()
{
    GCoreStartupGetters[CORESLOT_Subsystem] = &USubsystem::StaticClass;
    GCoreStartupGetters[CORESLOT_System] = &USystem::StaticClass;
    GCoreStartupGetters[CORESLOT_Language] = &ULanguage::StaticClass;
    GCoreStartupGetters[CORESLOT_Commandlet] = &UCommandlet::StaticClass;
    GCoreStartupGetters[CORESLOT_TextBuffer] = &UTextBuffer::StaticClass;
    GPlatformInitHooks.CreateSystemObject = &CreateSystemObject;
    GPlatformInitHooks.MarkSuppressedNames = &MarkSuppressedNames;
    RegisterNativeLookup(&UCommandlet::FindNative);
}

// ---------------------------------------------------------------------------
// USystem.

USystem::USystem()
{
    Started = 1;
    SavePath.Flags = 0;
    CachePath.Flags = 0;
    CacheExt.Flags = 0;
}

void USystem::StaticConstructor()
{
    UClass* C = GetClass();
    const char* Options = "Options";
    new (C, N("PurgeCacheDays"), OF_Public)
        UIntProperty(EC_CppProperty, OffsetIn(this, &PurgeCacheDays), Options, CPF_Config);
    new (C, N("SavePath"), OF_Public)
        UStrProperty(EC_CppProperty, OffsetIn(this, &SavePath), Options, CPF_Config);
    new (C, N("CachePath"), OF_Public)
        UStrProperty(EC_CppProperty, OffsetIn(this, &CachePath), Options, CPF_Config);
    new (C, N("CacheExt"), OF_Public)
        UStrProperty(EC_CppProperty, OffsetIn(this, &CacheExt), Options, CPF_Config);
    UArrayProperty* PathsProperty = new (C, N("Paths"), OF_Public)
        UArrayProperty(EC_CppProperty, OffsetIn(this, &Paths), Options, CPF_Config);
    if (PathsProperty)
        new (PathsProperty, N("StrProperty0"), OF_Public)
            UStrProperty(EC_CppProperty, 0, Options, CPF_Config);
    UArrayProperty* SuppressProperty = new (C, N("Suppress"), OF_Public)
        UArrayProperty(EC_CppProperty, OffsetIn(this, &Suppress), Options, CPF_Config);
    if (SuppressProperty)
        new (SuppressProperty, N("NameProperty0"), OF_Public)
            UNameProperty(EC_CppProperty, 0, Options, CPF_Config);
}

bool USystem::ExecCommand(const char* Command, FOutputDevice& Ar)
{
    const char* Cursor = Command ? Command : "";
    if (ParseCommandWord(Cursor, "EXIT"))
    {
        Ar.LogText("Closing by request");
        appRequestQuit();
        return true;
    }
    if (ParseCommandWord(Cursor, "DEBUG"))
    {
        // The debug commands only report here: a host program has nothing to
        // gain from crashing or exhausting its own memory on request.
        if (ParseCommandWord(Cursor, "CRASH")) return true;
        if (ParseCommandWord(Cursor, "GPF"))
        {
            Ar.LogText("Vantor crashing with voluntary GPF");
            return true;
        }
        if (ParseCommandWord(Cursor, "RECURSE"))
        {
            Ar.LogText("Recursing");
            return true;
        }
        if (ParseCommandWord(Cursor, "EATMEM"))
        {
            Ar.LogText("Eating up all available memory");
            return true;
        }
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------
// UCommandlet.

void UCommandlet::StaticConstructor() {}

s32 UCommandlet::Main(const char* Params)
{
    UFunction* Function = FindEventFunction(FName(NAME_Main), 0);
    if (!Function) return 0;
    // The block is laid out as the event's parameters: the text first, the
    // result at the function's return offset.
    constexpr s32 kBlockSize = 1024;
    alignas(16) u8 Block[kBlockSize] = {};
    if (Function->ParmsSize > kBlockSize || s32(sizeof(FString)) > kBlockSize) return 0;
    FString* Text = new (Block) FString(Params);
    CallEvent(Function, Block);
    s32 Result = 0;
    const u16 ResultOffset = Function->ReturnValueOffset;
    if (ResultOffset != 0xffff && ResultOffset + 4 <= Function->ParmsSize)
        std::memcpy(&Result, Block + ResultOffset, sizeof(Result));
    Text->~FString();
    return Result;
}

u32 UCommandlet::execMain(FScriptFrame& Stack, void* Result)
{
    FString Temp;
    const char* Params = ReadTextParam(Stack, Temp);
    FinishParms(Stack);
    const s32 Value = Main(Params);
    std::memcpy(Result, &Value, sizeof(Value));
    return NR_Value;
}
IMPLEMENT_NATIVE(UCommandlet, Main, -1)

FNativeEntry* UCommandlet::FindNative(const char* Text)
{
    return FindNativeOf<UCommandlet>(Text);
}

// ---------------------------------------------------------------------------
// UTextBuffer.

UTextBuffer::UTextBuffer(const char* InText)
{
    if (InText && *InText) BufferText = InText;
}

void UTextBuffer::Serialize(FArchive& Ar)
{
    UObject::Serialize(Ar);
    Ar.Serialize(&Pos, 4);
    Ar.Serialize(&Top, 4);
    Ar << BufferText;
}

void UTextBuffer::Serialize(const char* Text, FName Category)
{
    (void)Category;
    if (Text && *Text) BufferText += Text;
}
