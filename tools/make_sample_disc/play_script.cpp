#include "tools/make_sample_disc/play_script.h"

#include "engine/actor/actor.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/world/controller.h"
#include "framework/hud/hud.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"
#include "game/camera/player_cam.h"
#include "game/game_rules.h"
#include "game/player/character.h"
#include "game/player/player_controller.h"
#include "tools/make_sample_disc/campaign_script.h"
#include "tools/make_sample_disc/lock_on.h"
#include "tools/make_sample_disc/match_rules.h"
#include "tools/make_sample_disc/mesh_content.h"
#include "tools/make_sample_disc/script_building.h"
#include "tools/make_sample_disc/sound_content.h"

#include <initializer_list>
#include <string>

using namespace disc_script;

namespace
{
UObject* ActorField(const std::string& Symbol)
{
    // The front end's level info says so: the level's theme stays off there.
    if (Symbol == "bMenuLevel")
        return FindFieldOfClass<UBoolProperty>(ALevelInfo::StaticClass(), ScriptName("bMenuLevel"));
    return FindFieldOfClass<UProperty>(AActor::StaticClass(), ScriptName(Symbol.c_str()));
}

// var input byte Name over the byte at Offset of the player controller,
// which a binding's "Button Name" holds at 1 while its key is down.
void DeclareInputByte(const char* Name, s32 Offset)
{
    DeclareWord<UByteProperty>(APlayerController::StaticClass(), Name, Offset, 1)->PropertyFlags |= CPF_Input;
}
} // namespace

void DeclareCameraInput()
{
    // The right shoulder is the input bindings' right trigger; the d-pad's
    // sides hold two bytes at the end of the controller's input buttons.
    DeclareInputByte("bRightTriggerHeld", MemberOffset(&APlayerController::bRightTriggerHeld));
    const s32 Buttons = MemberOffset(&APlayerController::InputButtons);
    DeclareInputByte("bOrbitLeft", Buttons + 8);
    DeclareInputByte("bOrbitRight", Buttons + 9);
}

std::string PlaySoundListing(const char* Path, s32 Kind)
{
    return std::string("Native 264 ObjectConst ") + Path + " ByteConst " + std::to_string(Kind) +
           " EndFunctionParms ";
}

UObject* PlaySoundSymbol(const std::string& Symbol)
{
    for (const char* Path : kSampleDiscPlaySounds)
        if (Symbol == Path) return SampleDiscSoundObject(Path);
    return nullptr;
}

namespace
{
// function Controller OtherPlayer():
//   foreach AllActors(class'PlayerController', Found)
//       if (Found != self) Other = Found;
//   return Other;
// the other player's controller in the two-player game, None alone.
bool DefineOtherPlayer(std::string& Error)
{
    UClass* Player = AKVTPlayerController::StaticClass();
    UFunction* Other = MakeFunction(Player, "OtherPlayer", 0);
    UObjectProperty* Result = AddObjectParm(Other, "ReturnValue", CPF_ReturnParm, AController::StaticClass());
    UObjectProperty* Found = AddLocalObject(Other, "Found", AActor::StaticClass());
    UObjectProperty* Kept = AddLocalObject(Other, "Other", AController::StaticClass());
    FArchive Layout;
    Other->LayoutProperties(Layout, 1);
    Other->ComputeParms();
    (void)Result;
    return DefineListedCode(
        Player, Other,
        [&](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "Found") return Found;
            if (Symbol == "Other") return Kept;
            if (Symbol == "PlayerControllerClass") return APlayerController::StaticClass();
            if (Symbol == "ControllerClass") return AController::StaticClass();
            return nullptr;
        },
        Error);
}

// event ResetLocalAndMasterFlags(int bLocal):
//   if (bLocal == 0) { InputFlags = InputFlags & ~PLAYER_LocalViewer; return; }
//   InputFlags = InputFlags | PLAYER_LocalViewer;
//   if (OtherPlayer() != None) SetTimer(kMatchThemeDelay, false);
// the engine's start-up hands every player controller its local flag once
// the players are in: only the local player's controller keeps the class
// default's local-viewer bit (the HUD, the menus' keys and the viewer
// natives are its alone; the other console's player only plays its input).
// In the two-player game the local player's controller
// starts the map's theme a moment later (its Timer, below: the sound engine
// starts after the players), on each console for its own player. The
// single-player map's theme waits for the start-up's pattern stage instead.
bool DefineMatchTheme(std::string& Error)
{
    if (!DefineOtherPlayer(Error)) return false;
    UClass* Player = AKVTPlayerController::StaticClass();
    UFunction* Event = MakeFunction(Player, "ResetLocalAndMasterFlags", 0);
    UIntProperty* Local = AddParm<UIntProperty>(Event, "bLocal", 0);
    FArchive Layout;
    Event->LayoutProperties(Layout, 1);
    Event->ComputeParms();
    return DefineListedCode(
        Player, Event,
        [&](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "bLocal") return Local;
            if (Symbol == "InputFlags")
                return FindFieldOfClass<UProperty>(APlayerController::StaticClass(),
                                                   ScriptName("InputFlags"));
            if (UObject* Sound = PlaySoundSymbol(Symbol)) return Sound;
            if (Symbol == "OtherPlayer")
                return FindFieldOfClass<UFunction>(Player, ScriptName("OtherPlayer"));
            return ActorField(Symbol);
        },
        Error);
}
} // namespace

bool DefinePlayerSounds(std::string& Error)
{
    UClass* Character = AKVTVessa::StaticClass();
    const FSymbolResolver Resolve = [](const std::string& Symbol) -> UObject*
    {
        if (UObject* Sound = PlaySoundSymbol(Symbol)) return Sound;
        return ActorField(Symbol);
    };
    // event BeginPlay() { SetTimer(kFootstepPeriod, true); }
    // event Timer(): a step while walking faster than the least step speed:
    //   if (Physics == PHYS_Walking &&
    //       Velocity.X * Velocity.X + Velocity.Y * Velocity.Y > MinSpeed^2)
    //       PlaySound(Sound'HV_SFX_Player.Play_Footstep', 0);
    // event Landed() { PlayAnim('Land', ...); PlaySound(Sound'HV_SFX_Player.Play_Land', 0); }
    // (the event the character's animation defined, its code replaced)
    if (!DefineListedEvent(Character, "BeginPlay", Resolve, Error) ||
        !DefineListedEvent(Character, "Timer", Resolve, Error) ||
        !DefineListedEvent(Character, "Landed", Resolve, Error))
        return false;
    // event StartInitialPattern() { if (!Level.bMenuLevel) PlaySound(LevelTheme, 4); }:
    // the single-player start-up's stage that starts the level's patterns;
    // it runs on the front end too when a level's quit leads there, where
    // the menus play their own theme.
    if (!DefineListedEvent(AKVTPlayerController::StaticClass(), "StartInitialPattern", Resolve, Error))
        return false;
    return DefineMatchTheme(Error);
}

namespace
{
// var float Name over the camera's member, with its default.
void DeclareCameraTuning(const char* Name, float AKVTPlayerCam::*Member, float Default)
{
    UClass* Camera = AKVTPlayerCam::StaticClass();
    DeclareWord<UFloatProperty>(Camera, Name, MemberOffset(Member), 4);
    appObjectField(Camera->GetDefaultObject(), Member) = Default;
}

// native(Number) final function Name(...) on the camera with the given
// int parameters.
void DeclareCameraIntNative(const char* Name, u16 Number, std::initializer_list<const char*> Parms)
{
    UClass* Camera = AKVTPlayerCam::StaticClass();
    UFunction* Native = MakeFunction(Camera, Name, FUNC_Native);
    Native->NativeIndex = Number;
    for (const char* Parm : Parms)
        AddParm<UIntProperty>(Native, Parm, 0);
    FinishFunction(Camera, Native);
}

void DeclareCameraActorNative(const char* Name, u16 Number)
{
    UClass* Camera = AKVTPlayerCam::StaticClass();
    UFunction* Native = MakeFunction(Camera, Name, FUNC_Native);
    Native->NativeIndex = Number;
    AddObjectParm(Native, "Target", 0, AActor::StaticClass());
    FinishFunction(Camera, Native);
}
} // namespace

bool DefineCameraControls(std::string& Error)
{
    DeclareCameraTuning("FollowOrbitSpeed", &AKVTPlayerCam::FollowOrbitSpeed, kCameraOrbitSpeed);
    DeclareCameraTuning("FreeLookTurnRate", &AKVTPlayerCam::FreeLookTurnRate, kFreeLookTurnRate);
    DeclareCameraTuning("FreeLookDistance", &AKVTPlayerCam::FreeLookDistance, kFreeLookDistance);
    DeclareCameraTuning("FollowSpeed", &AKVTPlayerCam::FollowSpeed, kFreeLookMoveSpeed);
    DeclareCameraTuning("LockOnAimWeight", &AKVTPlayerCam::LockOnAimWeight, kLockOnAimWeight);
    DeclareCameraTuning("LockOnMoveSpeed", &AKVTPlayerCam::LockOnMoveSpeed, kLockOnMoveSpeed);
    DeclareCameraIntNative("OrbitFollow", 1247, {"Side", "Unused"});
    DeclareCameraActorNative("PlaceFreeLook", 1248);
    DeclareCameraIntNative("AimFreeLook", 1249, {"Unused"});

    // function UpdatePlayerCamera():
    //   Camera = KVTPlayerCam(PlayerCamera);
    //   if (Camera == None || Pawn == None) return;
    //   if (bRightTriggerHeld != 0)
    //   {
    //       Pawn.Acceleration.X = 0; Pawn.Acceleration.Y = 0;
    //       Camera.PlaceFreeLook(Pawn); Camera.AimFreeLook(0);
    //   }
    //   else if (bOrbitRight != 0) Camera.OrbitFollow(0, 0);
    //   else if (bOrbitLeft != 0) Camera.OrbitFollow(1, 0);
    //   else
    //   {
    //       Camera.PlaceFollow(Pawn); Camera.AimFollow(Pawn);
    //       DX = Location.X - Pawn.Location.X; DY = Location.Y - Pawn.Location.Y;
    //       if (DX * DX + DY * DY < Square(kCameraWallSwing)) Camera.OrbitFollow(0, 0);
    //   }
    //   Camera.CamFlags = Camera.CamFlags & ~bCut;
    // The orbit's side 0 turns the view's bearing a quarter right: the view
    // swings to the pawn's right. With the pawn's back to a wall the wall
    // pulls the follow view in to within the pawn; the view then swings
    // along the wall until it stands off the pawn far enough to show it.
    // Before all, the lock-on (lock_on.h) takes or lets go of its target.
    UClass* Player = AKVTPlayerController::StaticClass();
    UFunction* Update = MakeFunction(Player, "UpdatePlayerCamera", 0);
    UObjectProperty* Camera = AddLocalObject(Update, "Camera", AKVTPlayerCam::StaticClass());
    UFloatProperty* DX = AddLocal<UFloatProperty>(Update, "DX");
    UFloatProperty* DY = AddLocal<UFloatProperty>(Update, "DY");
    FArchive Layout;
    Update->LayoutProperties(Layout, 1);
    Update->ComputeParms();
    return DefineListedCode(
        Player, Update,
        [&](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "Camera") return Camera;
            if (Symbol == "DX") return DX;
            if (Symbol == "DY") return DY;
            if (Symbol == "UpdateLockOn")
                return FindFieldOfClass<UFunction>(Player, ScriptName("UpdateLockOn"));
            if (Symbol == "CameraClass") return AKVTPlayerCam::StaticClass();
            if (Symbol == "PlayerCamera")
                return FindFieldOfClass<UObjectProperty>(AEPlayerController::StaticClass(),
                                                         ScriptName("PlayerCamera"));
            if (Symbol == "CamFlags")
                return FindFieldOfClass<UIntProperty>(AKVTPlayerCam::StaticClass(), ScriptName("CamFlags"));
            if (Symbol == "ControllerPawn")
                return FindFieldOfClass<UObjectProperty>(AController::StaticClass(), ScriptName("Pawn"));
            if (Symbol == "bRightTriggerHeld" || Symbol == "bOrbitLeft" || Symbol == "bOrbitRight")
                return FindFieldOfClass<UByteProperty>(APlayerController::StaticClass(),
                                                       ScriptName(Symbol.c_str()));
            return ActorField(Symbol);
        },
        Error, {{"WallSwingSquared", std::to_string(kCameraWallSwing * kCameraWallSwing)}});
}

// ---------------------------------------------------------------------------
// The player's death: in the two-player game the killer scores a kill and
// the fallen player rises again at the player start farthest from the other
// player; in the campaign the mission is lost.

namespace
{
// The symbols of the death's listings: the actor's, pawn's, controller's and
// game info's variables by name.
UObject* DeathSymbol(const std::string& Symbol)
{
    if (Symbol == "ControllerPawn")
        return FindFieldOfClass<UObjectProperty>(AController::StaticClass(), ScriptName("Pawn"));
    if (Symbol == "PawnController")
        return FindFieldOfClass<UObjectProperty>(APawn::StaticClass(), ScriptName("Controller"));
    if (Symbol == "Health" || Symbol == "HealthMax")
        return FindFieldOfClass<UProperty>(ATargetable::StaticClass(), ScriptName(Symbol.c_str()));
    if (Symbol == "ScoreKills" || Symbol == "ScoreCredits" || Symbol == kResultCounterNames[1] ||
        Symbol == kResultCounterNames[2])
        return FindFieldOfClass<UProperty>(AKVTPlayerController::StaticClass(), ScriptName(Symbol.c_str()));
    if (Symbol == "MatchOver" || Symbol == "PawnHurt" || Symbol == "PawnKilled")
        return FindFieldOfClass<UFunction>(AKVTPlayerController::StaticClass(), ScriptName(Symbol.c_str()));
    if (Symbol == "PawnClass") return APawn::StaticClass();
    if (Symbol == "PlayerClass") return AKVTPlayerController::StaticClass();
    if (Symbol == "ControllerClass") return AController::StaticClass();
    if (Symbol == "PlayerStart") return APlayerStart::StaticClass();
    // The level's game as the match, and its flag word.
    if (Symbol == "MatchClass") return AKVTGameInfo::StaticClass();
    if (Symbol == "Game") return FindFieldOfClass<UProperty>(ALevelInfo::StaticClass(), ScriptName("Game"));
    if (Symbol == "MPFlags")
        return FindFieldOfClass<UProperty>(AKVTGameInfo::StaticClass(), ScriptName("MPFlags"));
    return ActorField(Symbol);
}

// function PawnKilled(Actor Killer), the player's pawn fallen by Killer's
// shot (the shot names the pawn that fired it):
//   Match = KVTGameInfo(Level.Game);
//   if (Match == None || (Match.MPFlags & kMatchOverFlag) == 0)
//   {
//       if (Pawn(Killer) != None) Scorer = KVTPlayerController(Pawn(Killer).Controller);
//       Deaths += 1;
//       if (Scorer != None && Scorer != self)
//       {
//           Scorer.ScoreKills += 1;
//           Scorer.ScoreCredits += kKillCredits;
//       }
//   }
//   SetTimer(kFallenDelay, false);
// (a match that is over keeps its score, which its results show).
bool DefinePawnKilled(std::string& Error)
{
    UClass* Player = AKVTPlayerController::StaticClass();
    UFunction* Killed = MakeFunction(Player, "PawnKilled", 0);
    UObjectProperty* Killer = AddObjectParm(Killed, "Killer", 0, AActor::StaticClass());
    UObjectProperty* Scorer = AddLocalObject(Killed, "Scorer", Player);
    UObjectProperty* Match = AddLocalObject(Killed, "Match", AKVTGameInfo::StaticClass());
    LayOut(Killed);
    return DefineListedCode(
        Player, Killed,
        [&](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "Killer") return Killer;
            if (Symbol == "Scorer") return Scorer;
            if (Symbol == "Match") return Match;
            return DeathSymbol(Symbol);
        },
        Error);
}

// function PawnHurt(Actor Attacker), the player's pawn hurt by Attacker's
// shot: the other player's hit, while the match is open:
//   if (MatchOver()) return;
//   if (Pawn(Attacker) != None) Scorer = KVTPlayerController(Pawn(Attacker).Controller);
//   if (Scorer != None && Scorer != self) Scorer.ShotsHit += 1;
bool DefinePawnHurt(std::string& Error)
{
    UClass* Player = AKVTPlayerController::StaticClass();
    UFunction* Hurt = MakeFunction(Player, "PawnHurt", 0);
    UObjectProperty* Attacker = AddObjectParm(Hurt, "Attacker", 0, AActor::StaticClass());
    UObjectProperty* Scorer = AddLocalObject(Hurt, "Scorer", Player);
    LayOut(Hurt);
    return DefineListedCode(
        Player, Hurt,
        [&](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "Attacker") return Attacker;
            if (Symbol == "Scorer") return Scorer;
            return DeathSymbol(Symbol);
        },
        Error);
}

// event TakeDamage(int Amount, Actor Instigator) on the character:
//   Before = Health;
//   Super.TakeDamage(Amount, Instigator);
//   if (Before > 0 && KVTPlayerController(Controller) != None)
//   {
//       if (Health < Before) KVTPlayerController(Controller).PawnHurt(Instigator);
//       if (Health <= 0) KVTPlayerController(Controller).PawnKilled(Instigator);
//   }
bool DefineCharacterDamage(std::string& Error)
{
    UClass* Character = AKVTVessa::StaticClass();
    UFunction* Framework = FindFieldOfClass<UFunction>(AEPawn::StaticClass(), ScriptName("TakeDamage"));
    if (!Framework)
    {
        Error = "the framework pawn has no TakeDamage";
        return false;
    }
    UFunction* Damage = MakeFunction(Character, "TakeDamage", 0);
    UIntProperty* Amount = AddParm<UIntProperty>(Damage, "Amount", 0);
    UObjectProperty* Instigator = AddObjectParm(Damage, "Instigator", 0, AActor::StaticClass());
    UIntProperty* Before = AddLocal<UIntProperty>(Damage, "Before");
    LayOut(Damage);
    return DefineListedCode(
        Character, Damage,
        [&](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "Amount") return Amount;
            if (Symbol == "Instigator") return Instigator;
            if (Symbol == "Before") return Before;
            if (Symbol == "FrameworkDamage") return Framework;
            return DeathSymbol(Symbol);
        },
        Error);
}

// event Timer() on the player's controller: the two-player map's theme once
// the game has started, else what follows the player's fall:
//   if (Pawn == None) return;
//   if (Pawn.Health > 0) { if (!Level.bMenuLevel) PlaySound(LevelTheme, 4); return; }
//   Other = OtherPlayer();
//   if (Other == None)
//   {
//       Hud = TarsisMainHUD(Spawn(class'TarsisMainHUD'));
//       Hud.OpenPageWithParam(MissionEndPage, 0); Hud.Destroy();
//       return;
//   }
//   if (Other != None) OtherPawn = Other.Pawn;
//   BestDistance = -1;
//   foreach AllActors(class'PlayerStart', Start)
//   {
//       Distance = 0;
//       if (OtherPawn != None)
//           Distance = Square(Start.Location.X - OtherPawn.Location.X) +
//                      Square(Start.Location.Y - OtherPawn.Location.Y);
//       if (Distance > BestDistance) { Best = Start; BestDistance = Distance; }
//   }
//   if (Best == None) return;
//   Pawn.SetLocation(Best.Location);
//   Pawn.Health = Pawn.HealthMax;
//   Pawn.CollisionFlags = <the character's own>;
//   Pawn.SetPhysics(PHYS_Falling);
bool DefineRespawn(std::string& Error)
{
    UClass* Player = AKVTPlayerController::StaticClass();
    UFunction* Timer = MakeFunction(Player, "Timer", 0);
    UObjectProperty* Other = AddLocalObject(Timer, "Other", AController::StaticClass());
    UObjectProperty* OtherPawn = AddLocalObject(Timer, "OtherPawn", APawn::StaticClass());
    UObjectProperty* Start = AddLocalObject(Timer, "Start", AActor::StaticClass());
    UObjectProperty* Best = AddLocalObject(Timer, "Best", AActor::StaticClass());
    UFloatProperty* Distance = AddLocal<UFloatProperty>(Timer, "Distance");
    UFloatProperty* BestDistance = AddLocal<UFloatProperty>(Timer, "BestDistance");
    UObjectProperty* Hud = AddLocalObject(Timer, "Hud", ATarsisMainHUD::StaticClass());
    LayOut(Timer);
    const u32 Collision =
        appObjectField(AKVTVessa::StaticClass()->GetDefaultObject(), &AActor::CollisionFlags);
    const FSymbolResolver Resolve = [&](const std::string& Symbol) -> UObject*
    {
        if (Symbol == "Other") return Other;
        if (Symbol == "OtherPawn") return OtherPawn;
        if (Symbol == "Start") return Start;
        if (Symbol == "Best") return Best;
        if (Symbol == "Distance") return Distance;
        if (Symbol == "BestDistance") return BestDistance;
        if (Symbol == "Hud") return Hud;
        if (Symbol == "HudClass") return ATarsisMainHUD::StaticClass();
        if (UObject* Sound = PlaySoundSymbol(Symbol)) return Sound;
        if (Symbol == "OtherPlayer") return FindFieldOfClass<UFunction>(Player, ScriptName("OtherPlayer"));
        return DeathSymbol(Symbol);
    };
    // The character's own collision, which the fallen pawn regains.
    if (!DefineListedCode(Player, Timer, Resolve, Error,
                          {{"CharacterCollision", std::to_string(s32(Collision))}}))
        return false;
    HearProbe(Player, "Timer");
    return true;
}
} // namespace

bool DefineMatchOver(std::string& Error)
{
    // The match's flag word (match_rules.h).
    DeclareMatchFields();
    UClass* Player = AKVTPlayerController::StaticClass();
    UFunction* Over = MakeFunction(Player, "MatchOver", 0);
    AddParm<UBoolProperty>(Over, "ReturnValue", CPF_ReturnParm);
    UObjectProperty* Match = AddLocalObject(Over, "Match", AKVTGameInfo::StaticClass());
    LayOut(Over);
    return DefineListedCode(
        Player, Over,
        [&](const std::string& Symbol) -> UObject*
        { return Symbol == "Match" ? Match : DeathSymbol(Symbol); },
        Error);
}

bool DefinePlayerDeath(std::string& Error)
{
    // The match's flag word and the result counters, which the death reads
    // (match_rules.h).
    DeclareMatchFields();
    DeclareWord<UIntProperty>(AKVTPlayerController::StaticClass(), "ScoreKills",
                              MemberOffset(&AKVTPlayerController::ScoreKills), 4);
    return DefinePawnKilled(Error) && DefinePawnHurt(Error) && DefineCharacterDamage(Error) &&
           DefineRespawn(Error);
}
