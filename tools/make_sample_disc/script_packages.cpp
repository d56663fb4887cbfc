#include "tools/make_sample_disc/script_packages.h"

#include "core/base/runtime_helpers.h"
#include "core/object/properties.h"
#include "core/script/script_verifier.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/volumes.h"
#include "engine/runtime/input.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "framework/gameplay/gameplay_objects.h"
#include "framework/hud/hud.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"
#include "framework/player/player_info.h"
#include "game/camera/player_cam.h"
#include "game/player/character.h"
#include "game/player/player_controller.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/make_sample_disc/campaign_goals.h"
#include "tools/make_sample_disc/campaign_script.h"
#include "tools/make_sample_disc/level_art.h"
#include "tools/make_sample_disc/level_effects.h"
#include "tools/make_sample_disc/lock_on.h"
#include "tools/make_sample_disc/match_rules.h"
#include "tools/make_sample_disc/mesh_content.h"
#include "tools/make_sample_disc/opponent_scripts.h"
#include "tools/make_sample_disc/play_script.h"
#include "tools/make_sample_disc/script_building.h"
#include "tools/make_sample_disc/sound_content.h"
#include "tools/package_writer/package_writer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

using namespace disc_script;

namespace
{
// The actor's native Spawn(class, owner, tag, location, rotation).
constexpr u16 kSpawnNative = 278;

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

// var PlayerController PlayerController (the game info's record of the
// local player) and
// event PlayerController Login(string Portal, int PlayerIndex, int
// PlayerFlag, string Options, out string Error):
//   ReturnValue = PlayerController(Spawn(class<Actor>(DynamicLoadObject(
//       "Korvath.KVTPlayerController", class'Class', true))));
//   if (PlayerFlag != 0) PlayerController = ReturnValue;
//   if (Level.bMenuLevel) return ReturnValue;
//   foreach AllActors(class'PlayerStart', Start)
//   {
//       if (Count == PlayerIndex) Found = Start;
//       Count += 1;
//   }
//   if (Found != None)
//   {
//       NewPawn = Pawn(Found.Spawn(class<Actor>(DynamicLoadObject(
//           "Korvath.KVTVessa", class'Class', true))));
//       if (NewPawn != None) ReturnValue.Possess(NewPawn);
//   }
//   return ReturnValue;
// spawns the game's player controller at the game info (its class loaded by
// name when the login runs, since the engine's package loads before the
// game's) and hands it back; the local player's (the launch flag marks it)
// is the one the game info records, which the menus reach (its parameters
// are the engine's login block, in order). Outside the menu level each
// player gets the game's character pawn at the player start of its index
// (in the level's order), possessed by its controller.
bool DefineLogin(std::string& Error)
{
    UClass* Game = AGameInfo::StaticClass();
    UClass* Player = APlayerController::StaticClass();
    UObjectProperty* Recorded =
        DeclareMember<UObjectProperty>(Game, "PlayerController", &AGameInfo::PlayerController);
    Recorded->PropertyClass = Player;
    UFunction* Login = MakeFunction(Game, "Login", 0);
    AddParm<UStrProperty>(Login, "Portal", 0);
    UIntProperty* Index = AddParm<UIntProperty>(Login, "PlayerIndex", 0);
    UIntProperty* Flag = AddParm<UIntProperty>(Login, "PlayerFlag", 0);
    AddParm<UStrProperty>(Login, "Options", 0);
    AddParm<UStrProperty>(Login, "Error", CPF_OutParm);
    UObjectProperty* Result = AddObjectParm(Login, "ReturnValue", CPF_ReturnParm, Player);
    UObjectProperty* Start = AddLocalObject(Login, "Start", AActor::StaticClass());
    UObjectProperty* Found = AddLocalObject(Login, "Found", AActor::StaticClass());
    UObjectProperty* NewPawn = AddLocalObject(Login, "NewPawn", APawn::StaticClass());
    UIntProperty* Count = MakeField<UIntProperty>(Login, "Count");
    Count->ArrayDim = 1;
    AppendField(Login, Count);
    FArchive Layout;
    Login->LayoutProperties(Layout, 1);
    Login->ComputeParms();
    const FSymbolResolver Resolve = [&](const std::string& Symbol) -> UObject*
    {
        if (Symbol == "Actor") return AActor::StaticClass();
        if (Symbol == "Class") return UClass::StaticClass();
        if (Symbol == "ReturnValue") return Result;
        if (Symbol == "PlayerFlag") return Flag;
        if (Symbol == "PlayerIndex") return Index;
        if (Symbol == "RecordedPlayer") return Recorded;
        if (Symbol == "PlayerController") return Player;
        if (Symbol == "PlayerStart") return APlayerStart::StaticClass();
        if (Symbol == "Pawn") return APawn::StaticClass();
        if (Symbol == "Start") return Start;
        if (Symbol == "Found") return Found;
        if (Symbol == "NewPawn") return NewPawn;
        if (Symbol == "Count") return Count;
        if (Symbol == "Level")
            return FindFieldOfClass<UObjectProperty>(AActor::StaticClass(), ScriptName("Level"));
        if (Symbol == "bMenuLevel")
            return FindFieldOfClass<UBoolProperty>(ALevelInfo::StaticClass(), ScriptName("bMenuLevel"));
        return nullptr;
    };
    // The loop's token holds the absolute offset of its end: assembled once
    // to find it.
    const std::string Head =
        "Let LocalVariable ReturnValue DynamicCast PlayerController Native 278 MetaCast Actor Native 817 "
        "StringConst \"Korvath.KVTPlayerController\" ObjectConst Class True EndFunctionParms "
        "EndFunctionParms "
        "JumpIfNot @Recorded Native 155 LocalVariable PlayerFlag IntZero EndFunctionParms "
        "Let InstanceVariable RecordedPlayer LocalVariable ReturnValue "
        "Recorded: "
        "JumpIfNot @Play BoolVariable Context InstanceVariable Level SkipSize >Menu 4 BoolVariable "
        "InstanceVariable bMenuLevel Menu: "
        "Return LocalVariable ReturnValue "
        "Play: "
        "Iterator Native 304 ObjectConst PlayerStart LocalVariable Start EndFunctionParms ";
    const std::string Tail =
        " JumpIfNot @Next Native 154 LocalVariable Count LocalVariable PlayerIndex EndFunctionParms "
        "Let LocalVariable Found LocalVariable Start "
        "Next: Native 161 LocalVariable Count IntOne EndFunctionParms "
        "IteratorNext "
        "LoopEnd: IteratorPop "
        "JumpIfNot @Done Native 119 LocalVariable Found NoObject EndFunctionParms "
        "Let LocalVariable NewPawn DynamicCast Pawn Context LocalVariable Found SkipSize >Spawned 8 "
        "Native 278 MetaCast Actor Native 817 StringConst \"Korvath.KVTVessa\" ObjectConst Class True "
        "EndFunctionParms EndFunctionParms Spawned: "
        "JumpIfNot @Done Native 119 LocalVariable NewPawn NoObject EndFunctionParms "
        "Context LocalVariable ReturnValue SkipSize >Possessed 0 VirtualFunction Possess "
        "LocalVariable NewPawn EndFunctionParms Possessed: "
        "Done: Return LocalVariable ReturnValue";
    const FAssembledCode Draft = AssembleBytecode((Head + "Raw 0 Raw 0" + Tail).c_str(), Resolve);
    if (!Draft.Ok())
    {
        Error = "Login: " + Draft.Error;
        return false;
    }
    const s32 End = Draft.Labels.at("LoopEnd");
    const std::string Listing =
        Head + "Raw " + std::to_string(End & 0xff) + " Raw " + std::to_string(End >> 8) + Tail;
    if (!DefineCode(Game, Login, Listing.c_str(), Resolve, Error)) return false;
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

bool DefinePlainScriptEvent(UClass* Owner, const char* Name, const char* Listing, std::string& Error)
{
    return DefineEvent(
        Owner, Name, Listing, [](const std::string&) -> UObject* { return nullptr; }, Error);
}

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
// False, with the names, when two variables of Class or its supers overlap in
// memory or one class declares a name twice: the disc's blocks declare script variables over
// native members, and two over one member would be saved twice.
bool VariablesAreDistinct(UClass* Class, std::string& Error)
{
    std::vector<UProperty*> Variables;
    for (UStruct* S = Class; S; S = S->GetSuperStruct())
        for (UField* F = S->Children; F; F = F->Next)
            if (F->IsA(UProperty::StaticClass())) Variables.push_back(static_cast<UProperty*>(F));
    for (size_t I = 0; I < Variables.size(); ++I)
        for (size_t J = I + 1; J < Variables.size(); ++J)
        {
            const UProperty* A = Variables[I];
            const UProperty* B = Variables[J];
            const s32 AEnd = A->Offset + s32(A->ArrayDim) * s32(A->ElementSize);
            const s32 BEnd = B->Offset + s32(B->ArrayDim) * s32(B->ElementSize);
            // Bools are bits of a shared word.
            const bool Bits = A->IsA(UBoolProperty::StaticClass()) && B->IsA(UBoolProperty::StaticClass());
            const bool Overlap = A->Offset < BEnd && B->Offset < AEnd && !Bits;
            const bool SameName = A->GetFName() == B->GetFName() && A->GetOuter() == B->GetOuter();
            if (!Overlap && !SameName) continue;
            Error = std::string(Class->GetName()) + ": the variables " + A->GetName() + " and " +
                    B->GetName() + (Overlap ? " overlap" : " share a name");
            return false;
        }
    return true;
}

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
        if (!VariablesAreDistinct(Class, Error) || !LayOutAsNative(Class, Error)) return false;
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
    // the menus with the player's input read (the local viewer's bit: the
    // single-player program's one controller keeps it; in a two-player game
    // ResetLocalAndMasterFlags clears it on the other console's player).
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
        // The controller is the view, which the player camera moves.
        appObjectField(Defaults, &AActor::AttachFlags) |= AF_Movable;
    }
}
} // namespace

bool WriteEngineScriptPackage(TArray<u8>& Bytes, std::string& Error)
{
    DeclareSpawn();
    DeclareActorMotion();
    DeclareWorldCollision();
    DeclarePlayerInput();
    DeclareLevelFlags();
    // var LevelInfo Level: the actor's level info.
    DeclareMember<UObjectProperty>(AActor::StaticClass(), "Level", &AActor::LevelInfo)->PropertyClass =
        ALevelInfo::StaticClass();
    if (!DefinePossession(Error) || !DefineLogin(Error)) return false;
    // The two players the network map's game info records (match_rules.h).
    DeclareMatchPlayers();
    // The camera's buttons (play_script.h) and the lock-on's (lock_on.h).
    DeclareCameraInput();
    DeclareLockOnEngineFields();
    DeclareSoundMapName();
    if (!DefineInitInputSystem(Error)) return false;
    DeclareControllerTickList();
    SetGameControllerDefaults();
    // The brushes' unit scales and the controller's HUD (campaign_script.h).
    DeclareCampaignEngineFields();
    std::vector<UClass*> Classes = {AActor::StaticClass(),
                                    AInfo::StaticClass(),
                                    AGameInfo::StaticClass(),
                                    AController::StaticClass(),
                                    APlayerController::StaticClass(),
                                    AZoneInfo::StaticClass(),
                                    ALevelInfo::StaticClass(),
                                    ATargetable::StaticClass(),
                                    APawn::StaticClass(),
                                    ANavigationPoint::StaticClass(),
                                    APlayerStart::StaticClass(),
                                    ABrush::StaticClass(),
                                    AVolume::StaticClass(),
                                    APhysicsVolume::StaticClass(),
                                    ADefaultPhysicsVolume::StaticClass(),
                                    UInteractions::StaticClass()};
    // The meshes' block: drawing and collision fields, the idle.
    if (!DeclareSampleMeshScript(Error)) return false;
    // The level art's fields (level_art.h).
    DeclareLevelArtScript();
    // The weapons' and the opponent's (opponent_scripts.h).
    for (UClass* Class : DeclareWeaponEngineScript())
        if (std::find(Classes.begin(), Classes.end(), Class) == Classes.end()) Classes.push_back(Class);
    // The goal list's (campaign_goals.h).
    for (UClass* Class : DeclareGoalListFields())
        if (std::find(Classes.begin(), Classes.end(), Class) == Classes.end()) Classes.push_back(Class);
    for (UClass* Class : LevelArtScriptClasses())
        if (std::find(Classes.begin(), Classes.end(), Class) == Classes.end()) Classes.push_back(Class);
    // The level effects' fields and the projector's attach event (level_effects.h).
    if (!DeclareLevelEffectsScript(Error)) return false;
    for (UClass* Class : LevelEffectsScriptClasses())
        if (std::find(Classes.begin(), Classes.end(), Class) == Classes.end()) Classes.push_back(Class);
    return WriteClasses(AActor::StaticClass()->GetOuter(), Classes, Bytes, Error);
}

namespace
{
// function float VolumeDecibels(int Volume): 0 to 100 as the sound page's
// decibel curve, -96 for silence;
// event ApplyProfileSettings(): the device sends it once a profile's values
// are the player information's; the voice, music and effects lines (the
// effects' second line too) take them:
//   if (PlayerInfo != None)
//   {
//       SetVolumeLineValue(2, VolumeDecibels(PlayerInfo.iVoiceVol));
//       SetVolumeLineValue(4, VolumeDecibels(PlayerInfo.iMusicVol));
//       SetVolumeLineValue(0, VolumeDecibels(PlayerInfo.iSfxVol));
//       SetVolumeLineValue(5, VolumeDecibels(PlayerInfo.iSfxVol));
//   }
bool DefineProfileSettingsScript(UObjectProperty* Info, std::string& Error)
{
    UClass* Player = AEPlayerController::StaticClass();
    UFunction* Decibels = MakeFunction(Player, "VolumeDecibels", 0);
    UIntProperty* Volume = AddParm<UIntProperty>(Decibels, "Volume", 0);
    AddParm<UFloatProperty>(Decibels, "ReturnValue", CPF_ReturnParm);
    LayOut(Decibels);
    char Scale[32];
    std::snprintf(Scale, sizeof(Scale), "%.9g", double(8.68588f / (2.30258509f * 0.434294f)));
    if (!DefineListedCode(Player, Decibels,
                          [Volume](const std::string& Symbol) -> UObject*
                          { return Symbol == "Volume" ? Volume : nullptr; },
                          Error, {{"DecibelScale", Scale}}))
        return false;
    return DefineListedEvent(
        Player, "ApplyProfileSettings",
        [Info, Decibels](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "PlayerInfo") return Info;
            if (Symbol == "VolumeDecibels") return Decibels;
            if (Symbol == "iVoiceVol" || Symbol == "iMusicVol" || Symbol == "iSfxVol")
                return FindFieldOfClass<UIntProperty>(AEPlayerInfo::StaticClass(),
                                                      ScriptName(Symbol.c_str()));
            return nullptr;
        },
        Error);
}
} // namespace

bool DefineFrameworkScript(std::string& Error)
{
    // The player info's profile values as script variables, with the profile's
    // own defaults: a profile made new in this run keeps the info's values
    // (no saved profile was applied yet), and it starts at full volume and
    // normal brightness, not muted and dark.
    UClass* PlayerInfo = AEPlayerInfo::StaticClass();
    UObject* InfoDefaults = PlayerInfo->GetDefaultObject();
    DeclareMember<UIntProperty>(PlayerInfo, "BrightnessSetting", &AEPlayerInfo::BrightnessSetting);
    appObjectField(InfoDefaults, &AEPlayerInfo::BrightnessSetting) = 50;
    for (auto [Name, Volume] :
         {std::pair{"iVoiceVol", &AEPlayerInfo::iVoiceVol}, std::pair{"iAmbVol", &AEPlayerInfo::iAmbVol},
          std::pair{"iMusicVol", &AEPlayerInfo::iMusicVol}, std::pair{"iSfxVol", &AEPlayerInfo::iSfxVol}})
    {
        DeclareMember<UIntProperty>(PlayerInfo, Name, Volume);
        appObjectField(InfoDefaults, Volume) = 100;
    }

    UClass* Player = AEPlayerController::StaticClass();
    UObjectProperty* Info =
        DeclareMember<UObjectProperty>(Player, "PlayerInfo", &AEPlayerController::PlayerInfo);
    Info->PropertyClass = AEPlayerInfo::StaticClass();
    // event PostBeginPlay() { PlayerInfo = EPlayerInfo(Spawn(class'EPlayerInfo')); }
    if (!DefineEvent(
            Player, "PostBeginPlay",
            "Let InstanceVariable PlayerInfo DynamicCast EPlayerInfo Native 278 ObjectConst EPlayerInfo "
            "EndFunctionParms Return Nothing",
            [Info](const std::string& Symbol) -> UObject*
            {
                if (Symbol == "PlayerInfo") return Info;
                return Symbol == "EPlayerInfo" ? AEPlayerInfo::StaticClass() : nullptr;
            },
            Error))
        return false;
    return DefineProfileSettingsScript(Info, Error);
}

bool WriteNativeScriptPackage(UObject* Package, TArray<u8>& Bytes, std::string& Error)
{
    std::vector<UClass*> Classes;
    for (UObject* Object : GObjectTable)
        if (Object && Object->Class == UClass::StaticClass() && Object->Outer == Package)
            Classes.push_back(static_cast<UClass*>(Object));
    return WriteClasses(Package, Classes, Bytes, Error);
}

// ---------------------------------------------------------------------------
// The level's walls and the player's pawn: the actor's collision words and
// cylinder as script variables, so that the level info's defaults say the
// level's geometry blocks actors and players (its model's hits are the level
// info's) and the game's character pawn's defaults make it a walking pawn
// that collides with the world.

namespace
{
// The collision, runtime and kind flag words (kept as whole words, as the
// motion words are) and the collision cylinder.
void DeclareActorCollision()
{
    UClass* Actor = AActor::StaticClass();
    DeclareWord<UIntProperty>(Actor, "CollisionFlags", MemberOffset(&AActor::CollisionFlags), 4);
    DeclareWord<UIntProperty>(Actor, "RuntimeFlags", MemberOffset(&AActor::RuntimeFlags), 4);
    DeclareWord<UIntProperty>(Actor, "KindFlags", MemberOffset(&AActor::KindFlags), 4);
    DeclareWord<UFloatProperty>(Actor, "CollisionRadius", MemberOffset(&AActor::CollisionRadius), 4);
    DeclareWord<UFloatProperty>(Actor, "CollisionHeight", MemberOffset(&AActor::CollisionHeight), 4);
}

// The level info stands for the level's geometry in every move and trace:
// it blocks actors and players, and it is world geometry (a pawn standing on
// the floor is not attached to it, and hits on it raise no bump).
void SetLevelInfoCollisionDefaults()
{
    UObject* Defaults = ALevelInfo::StaticClass()->GetDefaultObject();
    appObjectField(Defaults, &AActor::CollisionFlags) |= CF_BlockActors | CF_BlockPlayers;
    appObjectField(Defaults, &AActor::RuntimeFlags) |= RF_WorldGeometry;
}
} // namespace

void DeclareWorldCollision()
{
    DeclareActorCollision();
    SetLevelInfoCollisionDefaults();
}

void SetPlayerPawnDefaults()
{
    UObject* Defaults = AKVTVessa::StaticClass()->GetDefaultObject();
    appObjectField(Defaults, &AActor::CollisionFlags) |=
        CF_CollideActors | CF_CollideWorld | CF_BlockActors | CF_BlockPlayers;
    appObjectField(Defaults, &AActor::KindFlags) |= KF_Pawn | KF_PlayerKind;
    appObjectField(Defaults, &AActor::AttachFlags) |= AF_Movable;
    // The single-player program's sector pass ticks the level's lists only.
    appObjectField(Defaults, &AActor::ListFlags) |= LF_FlaggedTick;
    appObjectField(Defaults, &AActor::CollisionRadius) = kPlayerPawnRadius;
    appObjectField(Defaults, &AActor::CollisionHeight) = kPlayerPawnHeight;
    appObjectField(Defaults, &AActor::PhysicsMode) = PHYS_Falling;
    appObjectField(Defaults, &ATargetable::Health) = kPlayerPawnHealth;
    appObjectField(Defaults, &ATargetable::HealthMax) = kPlayerPawnHealth;
    appObjectField(Defaults, &APawn::WalkTopSpeed) = kPlayerWalkSpeed;
    appObjectField(Defaults, &APawn::AccelLimit) = kPlayerAccelLimit;
    appObjectField(Defaults, &APawn::JumpSpeed) = kPlayerJumpSpeed;
    appObjectField(Defaults, &APawn::AirSteering) = kPlayerAirSteering;
    appObjectField(Defaults, &APawn::SpeedFactor) = 1.0f;
}

// ---------------------------------------------------------------------------
// The walking pawn's physics: the physics volume's gravity and friction and
// the pawn's speeds and health as script variables, with the defaults every
// physics volume and the game's character pawn start with.

namespace
{
void DeclareWalkingPhysics()
{
    UClass* Volume = APhysicsVolume::StaticClass();
    const s32 Gravity = MemberOffset(&APhysicsVolume::Gravity);
    for (s32 i = 0; i < 3; i++)
        DeclareWord<UFloatProperty>(Volume, (std::string("Gravity") + "XYZ"[i]).c_str(), Gravity + 4 * i, 4);
    DeclareWord<UFloatProperty>(Volume, "GroundFriction", MemberOffset(&APhysicsVolume::GroundFriction), 4);
    DeclareWord<UFloatProperty>(Volume, "TerminalSpeed", MemberOffset(&APhysicsVolume::TerminalSpeed), 4);
    UObject* VolumeDefaults = Volume->GetDefaultObject();
    appObjectField(VolumeDefaults, &APhysicsVolume::Gravity) = FVector{0.0f, 0.0f, kWorldGravityZ, 0.0f};
    appObjectField(VolumeDefaults, &APhysicsVolume::GroundFriction) = kWorldGroundFriction;
    appObjectField(VolumeDefaults, &APhysicsVolume::TerminalSpeed) = kWorldTerminalSpeed;
    appObjectField(ADefaultPhysicsVolume::StaticClass()->GetDefaultObject(), &APhysicsVolume::Gravity) =
        appObjectField(VolumeDefaults, &APhysicsVolume::Gravity);
    appObjectField(ADefaultPhysicsVolume::StaticClass()->GetDefaultObject(),
                   &APhysicsVolume::GroundFriction) = kWorldGroundFriction;
    appObjectField(ADefaultPhysicsVolume::StaticClass()->GetDefaultObject(), &APhysicsVolume::TerminalSpeed) =
        kWorldTerminalSpeed;

    UClass* Targetable = ATargetable::StaticClass();
    DeclareWord<UIntProperty>(Targetable, "Health", MemberOffset(&ATargetable::Health), 4);
    DeclareWord<UIntProperty>(Targetable, "HealthMax", MemberOffset(&ATargetable::HealthMax), 4);
    UClass* Pawn = APawn::StaticClass();
    DeclareWord<UFloatProperty>(Pawn, "WalkTopSpeed", MemberOffset(&APawn::WalkTopSpeed), 4);
    DeclareWord<UFloatProperty>(Pawn, "AccelLimit", MemberOffset(&APawn::AccelLimit), 4);
    DeclareWord<UFloatProperty>(Pawn, "JumpSpeed", MemberOffset(&APawn::JumpSpeed), 4);
    DeclareWord<UFloatProperty>(Pawn, "AirSteering", MemberOffset(&APawn::AirSteering), 4);
    DeclareWord<UFloatProperty>(Pawn, "SpeedFactor", MemberOffset(&APawn::SpeedFactor), 4);
}
} // namespace

// ---------------------------------------------------------------------------
// Possession: a controller's pawn and a pawn's controller as script
// variables, the actor iterator the login finds the player starts with, and
// the player controller's Possess.

namespace
{
// native(304) final iterator function AllActors(class<Actor> BaseClass, out
// Actor Actor): the optional tag is left out, as the login leaves it out.
void DeclareAllActors()
{
    UClass* Actor = AActor::StaticClass();
    UFunction* AllActors = MakeFunction(Actor, "AllActors", FUNC_Native);
    AllActors->NativeIndex = 304;
    UClassProperty* BaseClass = AddParm<UClassProperty>(AllActors, "BaseClass", 0);
    BaseClass->PropertyClass = UClass::StaticClass();
    BaseClass->MetaClass = Actor;
    AddObjectParm(AllActors, "Actor", CPF_OutParm, Actor);
    FinishFunction(Actor, AllActors);
}

// function Possess(Pawn aPawn) on Owner with the listing's code (the
// controller's and the pawn's references; the game's controller adds its
// typed ones).
bool DefinePossess(UClass* Owner, const char* Listing, const FSymbolResolver& Extra, std::string& Error)
{
    UFunction* Possess = MakeFunction(Owner, "Possess", 0);
    UObjectProperty* Pawn = AddObjectParm(Possess, "aPawn", 0, APawn::StaticClass());
    FArchive Layout;
    Possess->LayoutProperties(Layout, 1);
    Possess->ComputeParms();
    UClass* Controller = AController::StaticClass();
    UClass* PawnClass = APawn::StaticClass();
    return DefineCode(
        Owner, Possess, Listing,
        [&](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "aPawn") return Pawn;
            if (Symbol == "ControllerPawn")
                return FindFieldOfClass<UObjectProperty>(Controller, ScriptName("Pawn"));
            if (Symbol == "PawnController")
                return FindFieldOfClass<UObjectProperty>(PawnClass, ScriptName("Controller"));
            if (Symbol == "RotationYaw")
                return FindFieldOfClass<UIntProperty>(AActor::StaticClass(), ScriptName("RotationYaw"));
            return Extra ? Extra(Symbol) : nullptr;
        },
        Error);
}

// Pawn = aPawn; aPawn.Controller = self; Rotation.Yaw = aPawn.Rotation.Yaw;
constexpr const char* kPossessListing =
    "Let InstanceVariable ControllerPawn LocalVariable aPawn "
    "Let Context LocalVariable aPawn SkipSize >Owned 0 InstanceVariable PawnController Owned: Self "
    "Let InstanceVariable RotationYaw Context LocalVariable aPawn SkipSize >Turned 4 "
    "InstanceVariable RotationYaw Turned: ";
} // namespace

bool DefinePossession(std::string& Error)
{
    DeclareWalkingPhysics();
    DeclareAllActors();
    UObjectProperty* Pawn =
        DeclareMember<UObjectProperty>(AController::StaticClass(), "Pawn", &AController::Pawn);
    Pawn->PropertyClass = APawn::StaticClass();
    UObjectProperty* Controller =
        DeclareMember<UObjectProperty>(APawn::StaticClass(), "Controller", &APawn::Controller);
    Controller->PropertyClass = AController::StaticClass();
    return DefinePossess(APlayerController::StaticClass(),
                         (std::string(kPossessListing) + "Return Nothing").c_str(), nullptr, Error);
}

void DeclareFrameworkPawn()
{
    UObjectProperty* EPawn = DeclareMember<UObjectProperty>(AEPlayerController::StaticClass(), "EPawn",
                                                            &AEPlayerController::EPawn);
    EPawn->PropertyClass = AEPawn::StaticClass();
}

bool DefineGamePossession(std::string& Error)
{
    UObjectProperty* EPawn =
        FindFieldOfClass<UObjectProperty>(AEPlayerController::StaticClass(), ScriptName("EPawn"));
    UObjectProperty* Vessa = DeclareMember<UObjectProperty>(AKVTPlayerController::StaticClass(), "Vessa",
                                                            &AKVTPlayerController::Vessa);
    Vessa->PropertyClass = AKVTVessa::StaticClass();
    // The engine's, then EPawn = EPawn(aPawn); Vessa = KVTVessa(aPawn);
    // PlayerCamera = EPlayerCam(Spawn(class'KVTPlayerCam'));
    // if (MyHUD == None) MyHUD = Spawn(class'TarsisMainHUD');
    // if (PlayerCamera != None) PlayerCamera.PlayerController = self;
    return DefinePossess(
        AKVTPlayerController::StaticClass(),
        (std::string(kPossessListing) +
         "Let InstanceVariable EPawn DynamicCast EPawnClass LocalVariable aPawn "
         "Let InstanceVariable Vessa DynamicCast VessaClass LocalVariable aPawn "
         "Let InstanceVariable PlayerCamera DynamicCast EPlayerCamClass Native 278 ObjectConst CameraClass "
         "EndFunctionParms "
         // if (MyHUD == None) MyHUD = Spawn(class'TarsisMainHUD');
         "JumpIfNot @Hud Native 114 InstanceVariable MyHUD NoObject EndFunctionParms "
         "Let InstanceVariable MyHUD Native 278 ObjectConst TarsisHudClass EndFunctionParms "
         "Hud: "
         "JumpIfNot @Done Native 119 InstanceVariable PlayerCamera NoObject EndFunctionParms "
         "Let Context InstanceVariable PlayerCamera SkipSize >Viewing 0 InstanceVariable CameraView Viewing: "
         "Self "
         "Done: Return Nothing")
            .c_str(),
        [&](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "EPawn") return EPawn;
            if (Symbol == "Vessa") return Vessa;
            if (Symbol == "EPawnClass") return AEPawn::StaticClass();
            if (Symbol == "VessaClass") return AKVTVessa::StaticClass();
            if (Symbol == "EPlayerCamClass") return AEPlayerCam::StaticClass();
            if (Symbol == "CameraClass") return AKVTPlayerCam::StaticClass();
            if (Symbol == "MyHUD")
                return FindFieldOfClass<UObjectProperty>(APlayerController::StaticClass(),
                                                         ScriptName("MyHUD"));
            if (Symbol == "TarsisHudClass") return ATarsisMainHUD::StaticClass();
            if (Symbol == "PlayerCamera")
                return FindFieldOfClass<UObjectProperty>(AEPlayerController::StaticClass(),
                                                         ScriptName("PlayerCamera"));
            if (Symbol == "CameraView")
                return FindFieldOfClass<UObjectProperty>(AEPlayerCam::StaticClass(),
                                                         ScriptName("PlayerController"));
            return nullptr;
        },
        Error);
}

// ---------------------------------------------------------------------------
// The player's stick and buttons: the key names the input binds by (the
// enumeration EInputKey of the interactions class), the controller's two
// stick axes as input variables the user ini's "Axis" bindings write, the
// actor's acceleration and SetPhysics, and the game's controller's
// PlayerTick (the stick walks the pawn) and Jump.

namespace
{
// The pad's keys by number; the others have no name.
struct FKeyName
{
    s32 Key;
    const char* Name;
};
constexpr FKeyName kKeyNames[] = {
    {0, "IK_None"},          {196, "IK_AnalogUp"},     {197, "IK_AnalogDown"},    {198, "IK_AnalogLeft"},
    {199, "IK_AnalogRight"}, {200, "IK_Triangle"},     {201, "IK_Circle"},        {202, "IK_Cross"},
    {203, "IK_Square"},      {204, "IK_LeftShoulder"}, {205, "IK_RightShoulder"}, {206, "IK_Select"},
    {207, "IK_Start"},       {208, "IK_Up"},           {209, "IK_Right"},         {210, "IK_Down"},
    {211, "IK_Left"},        {224, "IK_JoyX"},         {225, "IK_JoyY"},
};

void DeclareInputKeys()
{
    UClass* Interactions = UInteractions::StaticClass();
    UEnum* Keys = MakeField<UEnum>(Interactions, "EInputKey");
    for (s32 Key = 0; Key < INPUT_KEYS; Key++)
        Keys->Names.AddItem(FName(NAME_None));
    for (const FKeyName& Named : kKeyNames)
        Keys->Names[Named.Key] = ScriptName(Named.Name);
    AppendField(Interactions, Keys);
}

void DeclareStickInput()
{
    UClass* Player = APlayerController::StaticClass();
    const s32 Axes = MemberOffset(&APlayerController::InputAxes);
    for (s32 i = 0; i < 2; i++)
        DeclareWord<UFloatProperty>(Player, i == 0 ? "StickX" : "StickY", Axes + 4 * i, 4)->PropertyFlags |=
            CPF_Input;
    UClass* Actor = AActor::StaticClass();
    const s32 Acceleration = MemberOffset(&AActor::Acceleration);
    for (s32 i = 0; i < 3; i++)
        DeclareWord<UFloatProperty>(Actor, (std::string("Acceleration") + "XYZ"[i]).c_str(),
                                    Acceleration + 4 * i, 4);
    // native(686) final function SetPhysics(byte NewPhysics);
    UFunction* SetPhysics = MakeFunction(Actor, "SetPhysics", FUNC_Native);
    SetPhysics->NativeIndex = 686;
    AddParm<UByteProperty>(SetPhysics, "NewPhysics", 0);
    FinishFunction(Actor, SetPhysics);
}

// The game controller's script symbols: its and its pawn's variables.
UObject* PlayerSymbol(const std::string& Symbol)
{
    if (Symbol == "ControllerPawn") return Variable(AController::StaticClass(), "Pawn");
    if (Symbol == "StickX" || Symbol == "StickY")
        return Variable(APlayerController::StaticClass(), Symbol.c_str());
    if (Symbol == "RotationYaw" || Symbol == "AccelerationX" || Symbol == "AccelerationY" ||
        Symbol == "VelocityZ" || Symbol == "Physics")
        return Variable(AActor::StaticClass(), Symbol.c_str());
    if (Symbol == "AccelLimit" || Symbol == "JumpSpeed")
        return Variable(APawn::StaticClass(), Symbol.c_str());
    return nullptr;
}

// event PlayerTick(float DeltaTime):
//   if (Pawn == None) return;
//   Angle = float(Rotation.Yaw) * (2 pi / 65536);
//   S = Sin(Angle); C = Cos(Angle); Limit = Pawn.AccelLimit;
//   Pawn.Acceleration.X = (StickY * C - StickX * S) * Limit;
//   Pawn.Acceleration.Y = (StickY * S + StickX * C) * Limit;
//   UpdateHudValues(0, 0, Pawn, None, None);
//   UpdatePlayerCamera();
// the stick in the controller's frame (up forward, right to the right),
// at the pawn's full acceleration for a full stick: the pawn's walking
// physics turns it into speed, up to its walking speed.
// native(1801) final function UpdateHudValues(float Energy, int Value, Pawn
// HudPawn, Object ModeObject, EWeapon HudWeapon): the HUD page's values.
void DeclareUpdateHudValues()
{
    UClass* Player = AKVTPlayerController::StaticClass();
    UFunction* Update = MakeFunction(Player, "UpdateHudValues", FUNC_Native);
    Update->NativeIndex = 1801;
    AddParm<UFloatProperty>(Update, "Energy", 0);
    AddParm<UIntProperty>(Update, "Value", 0);
    AddObjectParm(Update, "HudPawn", 0, APawn::StaticClass());
    AddObjectParm(Update, "ModeObject", 0, UObject::StaticClass());
    AddObjectParm(Update, "HudWeapon", 0, AEWeapon::StaticClass());
    FinishFunction(Player, Update);
}

bool DefinePlayerTick(std::string& Error)
{
    DeclareUpdateHudValues();
    UClass* Player = AKVTPlayerController::StaticClass();
    UFunction* Tick = MakeFunction(Player, "PlayerTick", 0);
    AddParm<UFloatProperty>(Tick, "DeltaTime", 0);
    UFloatProperty* Locals[4] = {};
    const char* const Names[] = {"Angle", "S", "C", "Limit"};
    for (s32 i = 0; i < 4; i++)
    {
        Locals[i] = MakeField<UFloatProperty>(Tick, Names[i]);
        Locals[i]->ArrayDim = 1;
        AppendField(Tick, Locals[i]);
    }
    FArchive Layout;
    Tick->LayoutProperties(Layout, 1);
    Tick->ComputeParms();
    const std::string Listing =
        "JumpIfNot @Done Native 119 InstanceVariable ControllerPawn NoObject EndFunctionParms "
        "Let LocalVariable Angle Native 171 PrimitiveCast 63 InstanceVariable RotationYaw "
        "FloatConst 0.0000958737992 EndFunctionParms "
        "Let LocalVariable S Native 187 LocalVariable Angle EndFunctionParms "
        "Let LocalVariable C Native 188 LocalVariable Angle EndFunctionParms "
        "Let LocalVariable Limit Context InstanceVariable ControllerPawn SkipSize >Limited 4 "
        "InstanceVariable AccelLimit Limited: "
        "Let Context InstanceVariable ControllerPawn SkipSize >AlongX 4 InstanceVariable AccelerationX "
        "AlongX: "
        "Native 171 Native 175 Native 171 InstanceVariable StickY LocalVariable C EndFunctionParms "
        "Native 171 InstanceVariable StickX LocalVariable S EndFunctionParms EndFunctionParms "
        "LocalVariable Limit EndFunctionParms "
        "Let Context InstanceVariable ControllerPawn SkipSize >AlongY 4 InstanceVariable AccelerationY "
        "AlongY: "
        "Native 171 Native 174 Native 171 InstanceVariable StickY LocalVariable S EndFunctionParms "
        "Native 171 InstanceVariable StickX LocalVariable C EndFunctionParms EndFunctionParms "
        "LocalVariable Limit EndFunctionParms "
        // The HUD's values: the pawn's health.
        "Native 1801 FloatConst 0 IntZero InstanceVariable ControllerPawn NoObject NoObject EndFunctionParms "
        // The camera follows, orbits or looks around (play_script.h); only
        // its first placement cuts.
        "FinalFunction UpdatePlayerCamera EndFunctionParms "
        "Done: Return Nothing";
    return DefineCode(
        Player, Tick, Listing.c_str(),
        [&](const std::string& Symbol) -> UObject*
        {
            for (s32 i = 0; i < 4; i++)
                if (Symbol == Names[i]) return Locals[i];
            if (Symbol == "UpdatePlayerCamera")
                return FindFieldOfClass<UFunction>(Player, ScriptName("UpdatePlayerCamera"));
            return PlayerSymbol(Symbol);
        },
        Error);
}

// exec function Jump():
//   if (Pawn != None && Pawn.Physics == PHYS_Walking)
//   {
//       Pawn.Velocity.Z = Pawn.JumpSpeed;
//       Pawn.SetPhysics(PHYS_Falling);
//       Pawn.PlaySound(Sound'HV_SFX_Player.Play_Jump', 0);
//   }
bool DefineJump(std::string& Error)
{
    UClass* Player = AKVTPlayerController::StaticClass();
    UFunction* Jump = MakeFunction(Player, "Jump", FUNC_Exec);
    FArchive Layout;
    Jump->LayoutProperties(Layout, 1);
    Jump->ComputeParms();
    const std::string Listing =
        "JumpIfNot @Done Native 119 InstanceVariable ControllerPawn NoObject EndFunctionParms "
        "JumpIfNot @Done Native 154 PrimitiveCast 58 Context InstanceVariable ControllerPawn "
        "SkipSize >Moving 1 InstanceVariable Physics Moving: IntOne EndFunctionParms "
        "Let Context InstanceVariable ControllerPawn SkipSize >Rising 4 InstanceVariable VelocityZ "
        "Rising: Context InstanceVariable ControllerPawn SkipSize >Speed 4 InstanceVariable JumpSpeed "
        "Speed: "
        "Context InstanceVariable ControllerPawn SkipSize >Falling 0 Native 686 ByteConst 2 "
        "EndFunctionParms Falling: "
        "Context InstanceVariable ControllerPawn SkipSize >Sounded 0 " +
        PlaySoundListing(kSampleDiscJumpSound, 0) +
        "Sounded: "
        "Done: Return Nothing";
    return DefineCode(
        Player, Jump, Listing.c_str(),
        [](const std::string& Symbol) -> UObject*
        {
            if (UObject* Sound = PlaySoundSymbol(Symbol)) return Sound;
            return PlayerSymbol(Symbol);
        },
        Error);
}
} // namespace

void DeclarePlayerInput()
{
    DeclareInputKeys();
    DeclareStickInput();
}

bool DefinePlayerControls(std::string& Error)
{
    // The camera's buttons; the pawn wears the disc's character, animated by
    // its speed, jumps and landings (mesh_content.h); then its sounds, whose
    // landing also plays the landing's animation (play_script.h).
    UClass* Character = AKVTVessa::StaticClass();
    return DefineCameraControls(Error) && DefinePlayerTick(Error) && DefineJump(Error) &&
           WearSampleDiscCharacter(Character->GetDefaultObject(), kPlayerPawnHeight, Error) &&
           DefineCharacterAnimation(Character, Error) && DefinePlayerSounds(Error);
}

// ---------------------------------------------------------------------------
// The player camera: the framework controller's camera and the camera's view
// as script variables, the game camera's follow tuning with its defaults and
// its walking follow natives, the character's camera points, and the camera
// the game's controller spawns when it possesses its pawn.

namespace
{
// var float Name over the camera's member, with its default.
void DeclareCameraFloat(const char* Name, float AKVTPlayerCam::*Member, float Default)
{
    UClass* Camera = AKVTPlayerCam::StaticClass();
    DeclareWord<UFloatProperty>(Camera, Name, MemberOffset(Member), 4);
    appObjectField(Camera->GetDefaultObject(), Member) = Default;
}

// native(Number) final function Name(Actor Pawn) on the camera.
void DeclareCameraNative(const char* Name, u16 Number)
{
    UClass* Camera = AKVTPlayerCam::StaticClass();
    UFunction* Native = MakeFunction(Camera, Name, FUNC_Native);
    Native->NativeIndex = Number;
    AddObjectParm(Native, "Pawn", 0, AActor::StaticClass());
    FinishFunction(Camera, Native);
}

// event Vector Name() { return Location + vect(0, 0, Height); } on the
// character: the camera's reference and aim points (the vector built from
// the location's components).
bool DefineCameraPoint(UStruct* Vector, const char* Name, float Height, std::string& Error)
{
    UClass* Character = AKVTVessa::StaticClass();
    UFunction* Event = MakeFunction(Character, Name, 0);
    UStructProperty* Result = AddParm<UStructProperty>(Event, "ReturnValue", CPF_ReturnParm);
    Result->Struct = Vector;
    FArchive Layout;
    Event->LayoutProperties(Layout, 1);
    Event->ComputeParms();
    const std::string Listing =
        "Return Native 215 Native 215 Native 212 VectorConst 1 0 0 InstanceVariable LocationX "
        "EndFunctionParms "
        "Native 212 VectorConst 0 1 0 InstanceVariable LocationY EndFunctionParms EndFunctionParms "
        "Native 212 VectorConst 0 0 1 Native 174 InstanceVariable LocationZ FloatConst " +
        std::to_string(Height) + " EndFunctionParms EndFunctionParms EndFunctionParms";
    return DefineCode(
        Character, Event, Listing.c_str(),
        [](const std::string& Symbol) -> UObject*
        { return FindFieldOfClass<UFloatProperty>(AActor::StaticClass(), ScriptName(Symbol.c_str())); },
        Error);
}
} // namespace

void DeclareFrameworkCamera()
{
    UObjectProperty* Camera = DeclareMember<UObjectProperty>(
        AEPlayerController::StaticClass(), "PlayerCamera", &AEPlayerController::PlayerCamera);
    Camera->PropertyClass = AEPlayerCam::StaticClass();
    UObjectProperty* View = DeclareMember<UObjectProperty>(AEPlayerCam::StaticClass(), "PlayerController",
                                                           &AEPlayerCam::PlayerController);
    View->PropertyClass = AEPlayerController::StaticClass();
}

bool DefineGameCamera(std::string& Error)
{
    UClass* Camera = AKVTPlayerCam::StaticClass();
    DeclareWord<UIntProperty>(Camera, "CamFlags", MemberOffset(&AKVTPlayerCam::CamFlags), 4);
    DeclareWord<UIntProperty>(Camera, "CamFlags2", MemberOffset(&AKVTPlayerCam::CamFlags2), 4);
    // The first placement cuts to the point behind the pawn.
    appObjectField(Camera->GetDefaultObject(), &AKVTPlayerCam::CamFlags) |= KVTCAM_Cut;
    DeclareCameraFloat("PullBackSpeed", &AKVTPlayerCam::PullBackSpeed, kCameraFollowSpeed);
    DeclareCameraFloat("CollisionExtent", &AKVTPlayerCam::CollisionExtent, kCameraCollisionExtent);
    DeclareCameraFloat("FollowDistance", &AKVTPlayerCam::FollowDistance, kCameraFollowDistance);
    DeclareCameraFloat("FollowHeight", &AKVTPlayerCam::FollowHeight, kCameraFollowHeight);
    DeclareCameraFloat("FollowMinPitch", &AKVTPlayerCam::FollowMinPitch, kCameraFollowMinPitch);
    DeclareCameraFloat("FollowMoveSpeed", &AKVTPlayerCam::FollowMoveSpeed, kCameraFollowSpeed);
    DeclareCameraFloat("FollowTurnRate", &AKVTPlayerCam::FollowTurnRate, 40000.0f);
    DeclareCameraFloat("FollowFOV", &AKVTPlayerCam::FollowFOV, 80.0f);
    DeclareCameraNative("PlaceFollow", 1245);
    DeclareCameraNative("AimFollow", 1246);

    // struct Vector { var float X, Y, Z; }, the character's to return.
    UClass* Character = AKVTVessa::StaticClass();
    UStruct* Vector = MakeField<UStruct>(Character, "Vector");
    for (const char* Axis : {"X", "Y", "Z"})
    {
        UFloatProperty* Component = MakeField<UFloatProperty>(Vector, Axis);
        Component->ArrayDim = 1;
        AppendField(Vector, Component);
    }
    FArchive Layout;
    Vector->LayoutProperties(Layout, 1);
    AppendField(Character, Vector);
    return DefineCameraPoint(Vector, "GetCameraRefPosition", kCameraPivotHeight, Error) &&
           DefineCameraPoint(Vector, "GetCameraAimPoint", kCameraPivotHeight, Error);
}
