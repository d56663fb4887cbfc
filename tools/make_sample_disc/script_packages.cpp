#include "tools/make_sample_disc/script_packages.h"

#include "core/base/runtime_helpers.h"
#include "core/object/properties.h"
#include "core/script/script_verifier.h"
#include "engine/runtime/info.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "framework/player_info.h"
#include "game/player/player_controller.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/make_sample_disc/mesh_content.h"
#include "tools/package_writer/package_writer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The actor's native Spawn(class, owner, tag, location, rotation).
constexpr u16 kSpawnNative = 278;

FName ScriptName(const char* Text)
{
    return FName::FromText(Text, 1);
}

// A data member's offset in its class (classes derive singly from UObject,
// so it is the offset in the object's memory); read from the member pointer,
// since a class's default data is no object of the class.
template <class C, class M> s32 MemberOffset(M C::*Member)
{
    return s32(std::bit_cast<std::ptrdiff_t>(Member));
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

// var T Name, declared over a native member of Owner: one element at the
// member's offset and of its size, appended to Owner's fields.
template <class T, class C, class M> T* DeclareMember(UClass* Owner, const char* Name, M C::*Member)
{
    T* Property = MakeField<T>(Owner, Name);
    Property->ArrayDim = 1;
    Property->ElementSize = sizeof(M);
    Property->Offset = MemberOffset(Member);
    AppendField(Owner, Property);
    return Property;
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

// var PlayerController PlayerController (the game info's record of the
// local player) and
// event Name() with the listing's code, on Owner.
bool DefineEvent(UClass* Owner, const char* Name, const char* Listing, const FSymbolResolver& Resolve,
                 std::string& Error)
{
    UFunction* Event = MakeFunction(Owner, Name, 0);
    FArchive Layout;
    Event->LayoutProperties(Layout, 1);
    Event->ComputeParms();
    return DefineCode(Owner, Event, Listing, Resolve, Error);
}

// event PlayerController Login(string Portal, int PlayerIndex, int
// PlayerFlag, string Options, out string Error):
//   ReturnValue = PlayerController(Spawn(class<Actor>(DynamicLoadObject(
//       "Korvath.KVTPlayerController", class'Class', true))));
//   if (PlayerFlag != 0) PlayerController = ReturnValue;
//   return ReturnValue;
// spawns the game's player controller at the game info (its class loaded by
// name when the login runs, since the engine's package loads before the
// game's) and hands it back; the local player's (the launch flag marks it)
// is the one the game info records, which the menus reach (its parameters
// are the engine's login block, in order).
bool DefineLogin(std::string& Error)
{
    UClass* Game = AGameInfo::StaticClass();
    UClass* Player = APlayerController::StaticClass();
    UObjectProperty* Recorded =
        DeclareMember<UObjectProperty>(Game, "PlayerController", &AGameInfo::PlayerController);
    Recorded->PropertyClass = Player;
    UFunction* Login = MakeFunction(Game, "Login", 0);
    AddParm<UStrProperty>(Login, "Portal", 0);
    AddParm<UIntProperty>(Login, "PlayerIndex", 0);
    UIntProperty* Flag = AddParm<UIntProperty>(Login, "PlayerFlag", 0);
    AddParm<UStrProperty>(Login, "Options", 0);
    AddParm<UStrProperty>(Login, "Error", CPF_OutParm);
    UObjectProperty* Result = AddObjectParm(Login, "ReturnValue", CPF_ReturnParm, Player);
    FArchive Layout;
    Login->LayoutProperties(Layout, 1);
    Login->ComputeParms();
    if (!DefineCode(
            Game, Login,
            "Let LocalVariable ReturnValue DynamicCast PlayerController Native 278 MetaCast Actor Native 817 "
            "StringConst \"Korvath.KVTPlayerController\" ObjectConst Class True EndFunctionParms "
            "EndFunctionParms "
            "JumpIfNot @Done Native 155 LocalVariable PlayerFlag IntZero EndFunctionParms "
            "Let InstanceVariable RecordedPlayer LocalVariable ReturnValue "
            "Done: Return LocalVariable ReturnValue",
            [&](const std::string& Symbol) -> UObject*
            {
                if (Symbol == "Actor") return AActor::StaticClass();
                if (Symbol == "Class") return UClass::StaticClass();
                if (Symbol == "ReturnValue") return Result;
                if (Symbol == "PlayerFlag") return Flag;
                if (Symbol == "RecordedPlayer") return Recorded;
                if (Symbol == "PlayerController") return Player;
                return nullptr;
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
// The actor's placement and motion as script variables, so that a map keeps
// where its actors stand and how they move: the location, rotation,
// velocity and rotation rate by component (floats and ints over the native
// members), the physics mode (byte) and the motion, list and attachment flag
// words (ints: a loaded bool takes its bit from its place among the bools
// before it, so single flags deep in a word are kept as the whole word),
// which say, for one, that the actor turns at its fixed rate, ticks from its
// zone's list and may be moved.
void DeclareActorMotion()
{
    UClass* Actor = AActor::StaticClass();
    auto Declare = [Actor]<class T>(T*, const char* Name, s32 Offset, s32 Size)
    {
        T* Property = MakeField<T>(Actor, Name);
        Property->ArrayDim = 1;
        Property->ElementSize = u16(Size);
        Property->Offset = Offset;
        AppendField(Actor, Property);
        return Property;
    };
    struct FComponents
    {
        const char* Name;
        s32 Offset;
        bool Float; // X, Y, Z floats; else Pitch, Yaw, Roll ints
    };
    const char* const Axes[] = {"X", "Y", "Z"};
    const char* const Turns[] = {"Pitch", "Yaw", "Roll"};
    for (const FComponents& Member :
         {FComponents{"Location", MemberOffset(&AActor::Location), true},
          FComponents{"Velocity", MemberOffset(&AActor::Velocity), true},
          FComponents{"Rotation", MemberOffset(&AActor::Rotation), false},
          FComponents{"RotationRate", MemberOffset(&AActor::RotationRate), false}})
        for (s32 i = 0; i < 3; i++)
        {
            const std::string Name = std::string(Member.Name) + (Member.Float ? Axes[i] : Turns[i]);
            if (Member.Float)
                Declare(static_cast<UFloatProperty*>(nullptr), Name.c_str(), Member.Offset + 4 * i, 4);
            else
                Declare(static_cast<UIntProperty*>(nullptr), Name.c_str(), Member.Offset + 4 * i, 4);
        }
    Declare(static_cast<UByteProperty*>(nullptr), "Physics", MemberOffset(&AActor::PhysicsMode), 1);
    Declare(static_cast<UIntProperty*>(nullptr), "MotionFlags", MemberOffset(&AActor::MotionFlags), 4);
    Declare(static_cast<UIntProperty*>(nullptr), "ListFlags", MemberOffset(&AActor::ListFlags), 4);
    Declare(static_cast<UIntProperty*>(nullptr), "AttachFlags", MemberOffset(&AActor::AttachFlags), 4);
    static_assert(sizeof(FVector::X) == 4 && sizeof(FRotator::Pitch) == 4);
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
    return DefineEvent(
        Player, "InitInputSystem",
        "Let InstanceVariable PlayerInput New Self Nothing Nothing ObjectConst Object Return Nothing",
        [Input](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "PlayerInput") return Input;
            return Symbol == "Object" ? UObject::StaticClass() : nullptr;
        },
        Error);
}

// The player controller's default tick list (the actor's ListFlags word,
// declared with its motion): the level's flagged tick list. The single-player
// program ticks its level by zone sectors, which tick only the actors of
// the level's lists, so a controller in none would never read the pad.
void DeclareControllerTickList()
{
    appObjectField(APlayerController::StaticClass()->GetDefaultObject(), &AActor::ListFlags) |=
        LF_FlaggedTick;
}

// The controller the login spawns, the game's: the engine controller's
// script defaults (the menus' input option, the flagged tick list) in its
// own defaults and its framework base's, which its package's file carries.
void SetGameControllerDefaults()
{
    const UObject* Engine = APlayerController::StaticClass()->GetDefaultObject();
    for (UClass* Class : {AEPlayerController::StaticClass(), AKVTPlayerController::StaticClass()})
    {
        UObject* Defaults = Class->GetDefaultObject();
        appObjectField(Defaults, &APlayerController::InputFlags) =
            appObjectField(Engine, &APlayerController::InputFlags);
        appObjectField(Defaults, &AActor::ListFlags) |= appObjectField(Engine, &AActor::ListFlags);
    }
}
} // namespace

bool WriteEngineScriptPackage(TArray<u8>& Bytes, std::string& Error)
{
    DeclareSpawn();
    if (!DefineLogin(Error)) return false;
    DeclareLevelFlags();
    DeclareSoundMapName();
    DeclareActorMotion();
    if (!DefineInitInputSystem(Error)) return false;
    DeclareControllerTickList();
    SetGameControllerDefaults();
    // The meshes' block: drawing and collision fields, the idle.
    if (!DeclareSampleMeshScript(Error)) return false;
    return WriteClasses(AActor::StaticClass()->GetOuter(),
                        {AActor::StaticClass(), AInfo::StaticClass(), AGameInfo::StaticClass(),
                         AController::StaticClass(), APlayerController::StaticClass(),
                         AZoneInfo::StaticClass(), ALevelInfo::StaticClass()},
                        Bytes, Error);
}

bool DefineFrameworkScript(std::string& Error)
{
    UClass* Player = AEPlayerController::StaticClass();
    UObjectProperty* Info =
        DeclareMember<UObjectProperty>(Player, "PlayerInfo", &AEPlayerController::PlayerInfo);
    Info->PropertyClass = AEPlayerInfo::StaticClass();
    // event PostBeginPlay() { PlayerInfo = EPlayerInfo(Spawn(class'EPlayerInfo')); }
    return DefineEvent(
        Player, "PostBeginPlay",
        "Let InstanceVariable PlayerInfo DynamicCast EPlayerInfo Native 278 ObjectConst EPlayerInfo "
        "EndFunctionParms Return Nothing",
        [Info](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "PlayerInfo") return Info;
            return Symbol == "EPlayerInfo" ? AEPlayerInfo::StaticClass() : nullptr;
        },
        Error);
}

bool WriteNativeScriptPackage(UObject* Package, TArray<u8>& Bytes, std::string& Error)
{
    std::vector<UClass*> Classes;
    for (UObject* Object : GObjectTable)
        if (Object && Object->Class == UClass::StaticClass() && Object->Outer == Package)
            Classes.push_back(static_cast<UClass*>(Object));
    return WriteClasses(Package, Classes, Bytes, Error);
}
