#include "tools/make_sample_disc/script_packages.h"

#include "core/base/runtime_helpers.h"
#include "core/object/properties.h"
#include "core/script/script_verifier.h"
#include "engine/runtime/info.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/package_writer/package_writer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace
{
// The actor's native Spawn(class, owner, tag, location, rotation).
constexpr u16 kSpawnNative = 278;

FName ScriptName(const char* Text)
{
    return FName::FromText(Text, 1);
}

template <class T> T* MakeField(UObject* Outer, const char* Name)
{
    return static_cast<T*>(UObject::CreateObject(T::StaticClass(), Outer, ScriptName(Name), OF_Public,
                                                 nullptr, GErrorDevice, 0));
}

// Appends Field to the end of Owner's field list.
void AppendField(UStruct* Owner, UField* Field)
{
    UField** Tail = &Owner->Children;
    while (*Tail)
        Tail = &(*Tail)->Next;
    *Tail = Field;
    Field->Next = nullptr;
}

template <class T> T* AddParm(UFunction* Function, const char* Name, u32 Flags)
{
    T* Parm = MakeField<T>(Function, Name);
    Parm->ArrayDim = 1;
    Parm->PropertyFlags = CPF_Parm | Flags;
    AppendField(Function, Parm);
    return Parm;
}

UObjectProperty* AddObjectParm(UFunction* Function, const char* Name, u32 Flags, UClass* Class)
{
    UObjectProperty* Parm = AddParm<UObjectProperty>(Function, Name, Flags);
    Parm->PropertyClass = Class;
    return Parm;
}

UFunction* MakeFunction(UClass* Owner, const char* Name, u32 Flags)
{
    UFunction* Function = MakeField<UFunction>(Owner, Name);
    Function->FunctionFlags = Flags;
    Function->ReturnValueOffset = 0xffff;
    return Function;
}

// Lays the function out and adds it to its class.
void FinishFunction(UClass* Owner, UFunction* Function)
{
    FArchive Layout;
    Function->LayoutProperties(Layout, 1);
    Function->ComputeParms();
    Function->BindCode();
    AppendField(Owner, Function);
}

// native final function Actor Spawn(class<Actor> SpawnClass): the other
// parameters are optional and the login leaves them out, so the declaration
// the verifier types the call by carries the first one only.
void DeclareSpawn()
{
    UClass* Actor = AActor::StaticClass();
    UFunction* Spawn = MakeFunction(Actor, "Spawn", FUNC_Native);
    Spawn->NativeIndex = kSpawnNative;
    UClassProperty* SpawnClass = AddParm<UClassProperty>(Spawn, "SpawnClass", 0);
    SpawnClass->PropertyClass = UClass::StaticClass();
    SpawnClass->MetaClass = Actor;
    AddObjectParm(Spawn, "ReturnValue", CPF_ReturnParm, Actor);
    FinishFunction(Actor, Spawn);
}

// Assembles the laid-out function's code, binds it, adds it to its class
// and runs the verifier over it; false with the reason otherwise.
bool DefineCode(UClass* Owner, UFunction* Function, const char* Listing, const FSymbolResolver& Resolve,
                std::string& Error)
{
    const FAssembledCode Code = AssembleInto(Function, Listing, Resolve);
    if (!Code.Ok())
    {
        Error = std::string(Function->GetName()) + ": " + Code.Error;
        return false;
    }
    Function->BindCode();
    AppendField(Owner, Function);
    const char* Reason = nullptr;
    if (const s32 At = appFindScriptFault(Function, &Reason); At >= 0)
    {
        Error = std::string(Function->GetName()) + " fails the verifier at " + std::to_string(At) + ": " +
                (Reason ? Reason : "");
        return false;
    }
    return true;
}

// var PlayerController PlayerController (the game info's local player) and
// event PlayerController Login(string Portal, int PlayerIndex, int
// PlayerFlag, string Options, out string Error): spawns a player
// controller at the game info, records it as the local player when the
// login's player flag marks it local (the menus and the campaign progress
// reach the player through it) and hands it back (its parameters are the
// engine's login block, in order).
bool DefineLogin(std::string& Error)
{
    UClass* Game = AGameInfo::StaticClass();
    UClass* Player = APlayerController::StaticClass();
    UObjectProperty* Local = MakeField<UObjectProperty>(Game, "PlayerController");
    Local->ArrayDim = 1;
    Local->ElementSize = sizeof(UObject*);
    Local->Offset = s32(std::bit_cast<std::ptrdiff_t>(&AGameInfo::PlayerController));
    Local->PropertyClass = Player;
    AppendField(Game, Local);
    UFunction* Login = MakeFunction(Game, "Login", 0);
    AddParm<UStrProperty>(Login, "Portal", 0);
    AddParm<UIntProperty>(Login, "PlayerIndex", 0);
    UIntProperty* PlayerFlag = AddParm<UIntProperty>(Login, "PlayerFlag", 0);
    AddParm<UStrProperty>(Login, "Options", 0);
    AddParm<UStrProperty>(Login, "Error", CPF_OutParm);
    AddObjectParm(Login, "ReturnValue", CPF_ReturnParm, Player);
    FArchive Layout;
    Login->LayoutProperties(Layout, 1);
    Login->ComputeParms();
    if (!DefineCode(
            Game, Login,
            // PlayerFlag != 0: the local player.
            "JumpIfNot @remote Native 155 LocalVariable PlayerFlag IntZero EndFunctionParms "
            "Let InstanceVariable LocalPlayer DynamicCast PlayerController Native 278 ObjectConst "
            "PlayerController "
            "EndFunctionParms Return InstanceVariable LocalPlayer "
            "remote: Return DynamicCast PlayerController Native 278 ObjectConst PlayerController "
            "EndFunctionParms",
            [Player, Local, PlayerFlag](const std::string& Symbol) -> UObject*
            {
                if (Symbol == "LocalPlayer") return Local;
                if (Symbol == "PlayerFlag") return PlayerFlag;
                return Symbol == "PlayerController" ? Player : nullptr;
            },
            Error))
        return false;
    // The engine calls it with its login block: the layouts must agree. (The
    // block holds strings, so its result's offset is taken from a block.)
    const FLoginParms Block{};
    const s32 ResultOffset =
        s32(reinterpret_cast<const u8*>(&Block.Result) - reinterpret_cast<const u8*>(&Block));
    if (Login->ParmsSize != sizeof(FLoginParms) || Login->ReturnValueOffset != ResultOffset)
    {
        Error = "Login's parameters do not lay out as the engine's login block";
        return false;
    }
    return true;
}
} // namespace

bool LayOutAsNative(UClass* Class, std::string& Error)
{
    const s32 NativeSize = Class->GetStructSize();
    UStruct* Super = Class->GetSuperStruct();
    std::vector<UProperty*> Properties;
    std::vector<UField*> Others;
    for (UField* F = Class->Children; F; F = F->Next)
    {
        UProperty* P = UProperty::CastObject(F);
        if (P && P->Outer == Class)
            Properties.push_back(P);
        else
            Others.push_back(F);
    }
    std::stable_sort(Properties.begin(), Properties.end(),
                     [](UProperty* A, UProperty* B) { return A->Offset < B->Offset; });
    std::vector<std::pair<UProperty*, s32>> Native;
    for (UProperty* P : Properties)
        Native.emplace_back(P, P->Offset);

    // The loader starts a class's own block at its super's size, rounded up.
    s32 Cursor = Super ? appRoundUp(Super->GetStructSize(), 4) : 0;
    s32 Blocks = 0;
    Class->Children = nullptr;
    auto Block = [&](s32 Size)
    {
        char Name[32];
        std::snprintf(Name, sizeof(Name), "NativeBlock%d", Blocks++);
        UByteProperty* Filler = MakeField<UByteProperty>(Class, Name);
        Filler->ArrayDim = u16(Size);
        Filler->ElementSize = 1;
        // Native members: never in tagged or binary property lists.
        Filler->PropertyFlags = CPF_Native;
        AppendField(Class, Filler);
    };
    for (UProperty* P : Properties)
    {
        if (P->Offset > Cursor) Block(P->Offset - Cursor);
        AppendField(Class, P);
        Cursor = std::max(Cursor, P->Offset + s32(P->ArrayDim) * s32(P->ElementSize));
    }
    if (NativeSize > Cursor) Block(NativeSize - Cursor);
    for (UField* F : Others)
        AppendField(Class, F);

    // Laid out as the loader will lay it out: the same size and offsets.
    FArchive Layout;
    Class->LayoutProperties(Layout, 1);
    bool Same = Class->GetStructSize() == NativeSize;
    for (const auto& [Property, Offset] : Native)
        Same = Same && Property->Offset == Offset;
    if (!Same)
    {
        char Text[160];
        std::snprintf(Text, sizeof(Text), "%s lays out as %d bytes, its native class has %d",
                      Class->GetName(), Class->GetStructSize(), NativeSize);
        Error = Text;
    }
    return Same;
}

namespace
{
// Lays out every class (each after its super) and writes them; false when
// the package holds a class not among them.
bool WriteClasses(UObject* Package, std::vector<UClass*> Classes, TArray<u8>& Bytes, std::string& Error)
{
    auto Depth = [](UClass* Class)
    {
        s32 Count = 0;
        for (UClass* C = Class; C; C = C->GetSuperClass())
            Count++;
        return Count;
    };
    std::stable_sort(Classes.begin(), Classes.end(),
                     [&](UClass* A, UClass* B) { return Depth(A) < Depth(B); });
    for (UClass* Class : Classes)
    {
        if (!LayOutAsNative(Class, Error)) return false;
        Class->SetFlags(OF_Public);
    }
    FPackageWriter Writer(Package);
    for (UClass* Class : Classes)
        Writer.AddExport(Class);
    if (!Writer.Save(Bytes))
    {
        Error = std::string("the package ") + Package->GetName() + " cannot be written";
        return false;
    }
    // A class written without its native layout would load too small.
    for (UObject* Object : Writer.Written)
        if (UClass::CastObject(Object) && std::find(Classes.begin(), Classes.end(), Object) == Classes.end())
        {
            Error = std::string(Object->GetName()) + " would be written without its native layout";
            return false;
        }
    return true;
}
} // namespace

namespace
{
// A data member's offset in its class (classes derive singly from UObject,
// so it is the offset in the object's memory); read from the member pointer,
// since a class's default data is no object of the class.
template <class C, class M> s32 MemberOffset(M C::*Member)
{
    return s32(std::bit_cast<std::ptrdiff_t>(Member));
}

// The level info's flag word as script bools, the third the menu-level flag
// (bit 4): consecutive bools share one word, bit by bit, so a map's level
// info carries the flag as a tagged property.
void DeclareLevelFlags()
{
    UClass* Info = ALevelInfo::StaticClass();
    const s32 Offset = MemberOffset(&ALevelInfo::LevelFlags);
    u32 Mask = 1;
    for (const char* Name : {"bLevelFlag0", "bLevelFlag1", "bMenuLevel"})
    {
        UBoolProperty* Flag = MakeField<UBoolProperty>(Info, Name);
        Flag->ArrayDim = 1;
        Flag->ElementSize = 4;
        Flag->Offset = Offset;
        Flag->BitMask = Mask;
        AppendField(Info, Flag);
        Mask <<= 1;
    }
    static_assert(LVF_MenuLevel == 0x4);
}

// var string SoundMapName: the level's sound map, which the audio subsystem
// loads with the level.
void DeclareSoundMapName()
{
    UClass* Info = ALevelInfo::StaticClass();
    UStrProperty* Name = MakeField<UStrProperty>(Info, "SoundMapName");
    Name->ArrayDim = 1;
    Name->ElementSize = sizeof(FString);
    Name->Offset = MemberOffset(&ALevelInfo::SoundMapName);
    AppendField(Info, Name);
}
// var Object PlayerInput (the controller's input object), var int
// InputFlags and
// event InitInputSystem() { PlayerInput = new(self) class'Object'; }: a
// controller reads its viewport's pad once it has an input object.
bool DefineInitInputSystem(std::string& Error)
{
    UClass* Player = APlayerController::StaticClass();
    UObjectProperty* Input = MakeField<UObjectProperty>(Player, "PlayerInput");
    Input->ArrayDim = 1;
    Input->ElementSize = sizeof(UObject*);
    Input->Offset = MemberOffset(&APlayerController::InputObject);
    Input->PropertyClass = UObject::StaticClass();
    AppendField(Player, Input);
    // The input flag word, its default the bit that hands the pad's keys to
    // the menus with the player's input read.
    UIntProperty* Flags = MakeField<UIntProperty>(Player, "InputFlags");
    Flags->ArrayDim = 1;
    Flags->ElementSize = 4;
    Flags->Offset = MemberOffset(&APlayerController::InputFlags);
    AppendField(Player, Flags);
    appObjectField(Player->GetDefaultObject(), &APlayerController::InputFlags) |= PLAYER_InputOption;
    UFunction* Init = MakeFunction(Player, "InitInputSystem", 0);
    FArchive Layout;
    Init->LayoutProperties(Layout, 1);
    Init->ComputeParms();
    return DefineCode(
        Player, Init,
        "Let InstanceVariable PlayerInput New Self Nothing Nothing ObjectConst Object Return Nothing",
        [Input](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "PlayerInput") return Input;
            return Symbol == "Object" ? UObject::StaticClass() : nullptr;
        },
        Error);
}
} // namespace

bool WriteEngineScriptPackage(TArray<u8>& Bytes, std::string& Error)
{
    DeclareSpawn();
    if (!DefineLogin(Error)) return false;
    DeclareLevelFlags();
    DeclareSoundMapName();
    if (!DefineInitInputSystem(Error)) return false;
    return WriteClasses(AActor::StaticClass()->GetOuter(),
                        {AActor::StaticClass(), AInfo::StaticClass(), AGameInfo::StaticClass(),
                         AController::StaticClass(), APlayerController::StaticClass(),
                         AZoneInfo::StaticClass(), ALevelInfo::StaticClass()},
                        Bytes, Error);
}

bool WriteNativeScriptPackage(UObject* Package, TArray<u8>& Bytes, std::string& Error)
{
    std::vector<UClass*> Classes;
    for (UObject* Object : GObjectTable)
        if (Object && Object->Class == UClass::StaticClass() && Object->Outer == Package)
            Classes.push_back(static_cast<UClass*>(Object));
    return WriteClasses(Package, Classes, Bytes, Error);
}
