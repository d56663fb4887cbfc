#include "tools/make_sample_disc/match_rules.h"

#include "engine/gameplay/info.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "framework/hud/hud.h"
#include "game/game_rules.h"
#include "game/player/character.h"
#include "game/player/player_controller.h"
#include "tools/make_sample_disc/campaign_script.h"
#include "tools/make_sample_disc/script_building.h"
#include "tools/make_sample_disc/script_packages.h"
#include "tools/map_package/map_package_builder.h"

#include <string>

using namespace disc_script;

namespace
{
// The match script's variables by name: the game info's, the settings
// object's, the controllers' kills and the classes it names.
UObject* MatchSymbol(const std::string& Symbol)
{
    UClass* Game = AKVTGameInfo::StaticClass();
    for (const char* Name : {"MPSettings", "TimeLimitSeconds", "MPFlags", "TimerWarning"})
        if (Symbol == Name) return FindFieldOfClass<UProperty>(Game, ScriptName(Name));
    for (const char* Name : {"PlayerController1", "PlayerController2"})
        if (Symbol == Name) return FindFieldOfClass<UProperty>(AGameInfo::StaticClass(), ScriptName(Name));
    // The game info's local player (the login records it).
    if (Symbol == "LocalPlayer")
        return FindFieldOfClass<UProperty>(AGameInfo::StaticClass(), ScriptName("PlayerController"));
    for (const char* Name : {"VictoryCondition", "CreditLimit", "TimeLimitMinutes", "KillLimit"})
        if (Symbol == Name)
            return FindFieldOfClass<UProperty>(UKVTMPGameSettings::StaticClass(), ScriptName(Name));
    for (const char* Name : {"ScoreKills", "ScoreCredits", "ScoreValue"})
        if (Symbol == Name)
            return FindFieldOfClass<UProperty>(AKVTPlayerController::StaticClass(), ScriptName(Name));
    if (Symbol == "GameFlags")
        return FindFieldOfClass<UProperty>(AGameInfo::StaticClass(), ScriptName(Symbol.c_str()));
    if (Symbol == "SettingsClass") return UKVTMPGameSettings::StaticClass();
    if (Symbol == "PlayerClass") return AKVTPlayerController::StaticClass();
    if (Symbol == "HudClass") return ATarsisMainHUD::StaticClass();
    for (const char* Name : {"PlayerKills", "PlayerScore", "EndMatch"})
        if (Symbol == Name) return FindFieldOfClass<UFunction>(Game, ScriptName(Name));
    return nullptr;
}

} // namespace

void DeclareMatchFields()
{
    UClass* Settings = UKVTMPGameSettings::StaticClass();
    DeclareMember<UIntProperty>(Settings, "VictoryCondition", &UKVTMPGameSettings::VictoryCondition);
    DeclareMember<UIntProperty>(Settings, "CreditLimit", &UKVTMPGameSettings::CreditLimit);
    DeclareMember<UIntProperty>(Settings, "TimeLimitMinutes", &UKVTMPGameSettings::TimeLimitMinutes);
    DeclareMember<UIntProperty>(Settings, "KillLimit", &UKVTMPGameSettings::KillLimit);
    UClass* Game = AKVTGameInfo::StaticClass();
    DeclareMember<UObjectProperty>(Game, "MPSettings", &AKVTGameInfo::MPSettings)->PropertyClass = Settings;
    DeclareMember<UFloatProperty>(Game, "TimeLimitSeconds", &AKVTGameInfo::TimeLimitSeconds);
    DeclareMember<UIntProperty>(Game, "MPFlags", &AKVTGameInfo::MPFlags);
    DeclareMember<UFloatProperty>(Game, "TimerWarning", &AKVTGameInfo::TimerWarning);
    // The credits a kill earns (the player's death adds them with the kill).
    UClass* Player = AKVTPlayerController::StaticClass();
    DeclareMember<UIntProperty>(Player, "ScoreCredits", &AKVTPlayerController::ScoreCredits);
    // What the match results show besides: the score the victory counts
    // (the end sets it) and the three result counters, in their order.
    DeclareMember<UIntProperty>(Player, "ScoreValue", &AKVTPlayerController::ScoreValue);
    const s32 Results = MemberOffset(&AKVTPlayerController::ResultCounters);
    for (s32 Counter = 0; Counter < 3; ++Counter)
        DeclareWord<UIntProperty>(Player, kResultCounterNames[Counter], Results + 4 * Counter, 4);
    // The game info ticks from the level's flagged list (the active-list
    // mode ticks only listed actors).
    appObjectField(Game->GetDefaultObject(), &AActor::ListFlags) |= LF_FlaggedTick;
    // The character's shield is its health: the rules scale the shield and
    // set both players' health to it.
    UClass* Character = AKVTVessa::StaticClass();
    DeclareMember<UIntProperty>(Character, "ShieldMaximum", &AKVTVessa::ShieldMaximum);
    appObjectField(Character->GetDefaultObject(), &AKVTVessa::ShieldMaximum) = kPlayerPawnHealth;
}

namespace
{

// event PostBeginPlay():
//   MPSettings = new class'KVTMPGameSettings';
//   TimerWarning = kMatchTimerWarning;
bool DefineMatchStart(std::string& Error)
{
    return DefineListedEvent(AKVTGameInfo::StaticClass(), "PostBeginPlay", &MatchSymbol, Error);
}

// function PlayerController Login(string Portal, int PlayerIndex, int
// PlayerFlag, string Options, out string Error):
//   ReturnValue = Super.Login(Portal, PlayerIndex, PlayerFlag, Options, Error);
//   if (PlayerIndex == 0) PlayerController1 = ReturnValue;
//   else PlayerController2 = ReturnValue;
//   return ReturnValue;
bool DefineMatchLogin(std::string& Error)
{
    UClass* Game = AKVTGameInfo::StaticClass();
    UFunction* Engine = FindFieldOfClass<UFunction>(AGameInfo::StaticClass(), ScriptName("Login"));
    if (!Engine)
    {
        Error = "the game info has no Login";
        return false;
    }
    UFunction* Login = MakeFunction(Game, "Login", 0);
    UStrProperty* Portal = AddParm<UStrProperty>(Login, "Portal", 0);
    UIntProperty* Index = AddParm<UIntProperty>(Login, "PlayerIndex", 0);
    UIntProperty* Flag = AddParm<UIntProperty>(Login, "PlayerFlag", 0);
    UStrProperty* Options = AddParm<UStrProperty>(Login, "Options", 0);
    UStrProperty* Failure = AddParm<UStrProperty>(Login, "Error", CPF_OutParm);
    UObjectProperty* Result =
        AddObjectParm(Login, "ReturnValue", CPF_ReturnParm, APlayerController::StaticClass());
    LayOut(Login);
    if (!DefineListedCode(
            Game, Login,
            [&](const std::string& Symbol) -> UObject*
            {
                if (Symbol == "EngineLogin") return Engine;
                if (Symbol == "Portal") return Portal;
                if (Symbol == "PlayerIndex") return Index;
                if (Symbol == "PlayerFlag") return Flag;
                if (Symbol == "Options") return Options;
                if (Symbol == "Error") return Failure;
                if (Symbol == "ReturnValue") return Result;
                return MatchSymbol(Symbol);
            },
            Error))
        return false;
    // The engine calls it with its login block, as the engine's own.
    if (Login->ParmsSize != Engine->ParmsSize || Login->ReturnValueOffset != Engine->ReturnValueOffset)
    {
        Error = "the game's Login does not lay out as the engine's";
        return false;
    }
    return true;
}

// function int PlayerKills(Controller C):
//   Player = KVTPlayerController(C);
//   if (Player == None) return 0;
//   return Player.ScoreKills;
bool DefinePlayerKills(std::string& Error)
{
    UClass* Game = AKVTGameInfo::StaticClass();
    UFunction* Kills = MakeFunction(Game, "PlayerKills", 0);
    UObjectProperty* Of = AddObjectParm(Kills, "C", 0, AController::StaticClass());
    UIntProperty* Result = AddParm<UIntProperty>(Kills, "ReturnValue", CPF_ReturnParm);
    UObjectProperty* Player = AddLocal<UObjectProperty>(Kills, "Player");
    Player->PropertyClass = AKVTPlayerController::StaticClass();
    LayOut(Kills);
    (void)Result;
    return DefineListedCode(
        Game, Kills,
        [&](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "C") return Of;
            if (Symbol == "Player") return Player;
            return MatchSymbol(Symbol);
        },
        Error);
}

// function int PlayerScore(Controller C, int Kind):
//   Player = KVTPlayerController(C);
//   if (Player == None) return 0;
//   if (Kind != 0) return Player.ScoreKills;
//   return Player.ScoreCredits;
// (Kind as the settings' VictoryCondition: 0 by credits, 1 by kills).
bool DefinePlayerScore(std::string& Error)
{
    UClass* Game = AKVTGameInfo::StaticClass();
    UFunction* Score = MakeFunction(Game, "PlayerScore", 0);
    UObjectProperty* Of = AddObjectParm(Score, "C", 0, AController::StaticClass());
    UIntProperty* Kind = AddParm<UIntProperty>(Score, "Kind", 0);
    AddParm<UIntProperty>(Score, "ReturnValue", CPF_ReturnParm);
    UObjectProperty* Player = AddLocal<UObjectProperty>(Score, "Player");
    Player->PropertyClass = AKVTPlayerController::StaticClass();
    LayOut(Score);
    return DefineListedCode(
        Game, Score,
        [&](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "C") return Of;
            if (Symbol == "Kind") return Kind;
            if (Symbol == "Player") return Player;
            return MatchSymbol(Symbol);
        },
        Error);
}

// function EndMatch():
//   MPFlags = MPFlags | kMatchOverFlag;
//   GameFlags = GameFlags | GAME_NetworkCheckOff;
//   Score1 = PlayerScore(PlayerController1, MPSettings.VictoryCondition);
//   Score2 = PlayerScore(PlayerController2, MPSettings.VictoryCondition);
//   if (Score1 > Score2) Winner = PlayerController1;
//   if (Score2 > Score1) Winner = PlayerController2;
//   if (KVTPlayerController(PlayerController1) != None)
//       KVTPlayerController(PlayerController1).ScoreValue = Score1;
//   (and the second's Score2)
//   if (PlayerController == None) return;
//   Won = 0;
//   if (PlayerController == Winner) Won = 1;
//   Hud = TarsisMainHUD(Spawn(class'TarsisMainHUD'));
//   if (Hud == None) return;
//   Hud.OpenPageWithParam(MissionEndPage, Won); Hud.Destroy();
// (PlayerController is this console's own player: each console shows its
// player's result. A match that has ended by its rules is whole on both
// consoles: a peer that leaves it from then on, its player done with the
// results, is no lost connection, so the engine no longer watches the
// network.)
bool DefineEndMatch(std::string& Error)
{
    UClass* Game = AKVTGameInfo::StaticClass();
    UFunction* End = MakeFunction(Game, "EndMatch", 0);
    UIntProperty* Score1 = AddLocal<UIntProperty>(End, "Score1");
    UIntProperty* Score2 = AddLocal<UIntProperty>(End, "Score2");
    UIntProperty* Won = AddLocal<UIntProperty>(End, "Won");
    UObjectProperty* Winner = AddLocal<UObjectProperty>(End, "Winner");
    Winner->PropertyClass = APlayerController::StaticClass();
    UObjectProperty* Hud = AddLocal<UObjectProperty>(End, "Hud");
    Hud->PropertyClass = ATarsisMainHUD::StaticClass();
    LayOut(End);
    return DefineListedCode(Game, End,
                            [&](const std::string& Symbol) -> UObject*
                            {
                                if (Symbol == "Score1") return Score1;
                                if (Symbol == "Score2") return Score2;
                                if (Symbol == "Won") return Won;
                                if (Symbol == "Winner") return Winner;
                                if (Symbol == "Hud") return Hud;
                                return MatchSymbol(Symbol);
                            },
                            Error, {{"NetworkCheckOff", std::to_string(GAME_NetworkCheckOff)}});
}

// event Tick(float DeltaTime):
//   if (MPSettings == None || (MPFlags & 2) == 0 || (MPFlags & kMatchOverFlag) != 0) return;
//   if (MPSettings.TimeLimitMinutes > 0)
//   {
//       TimeLimitSeconds -= DeltaTime;
//       if (TimeLimitSeconds <= 0) { TimeLimitSeconds = 0; EndMatch(); return; }
//   }
//   if (MPSettings.KillLimit > 0 &&
//       Max(PlayerKills(PlayerController1), PlayerKills(PlayerController2)) >= MPSettings.KillLimit)
//   {
//       EndMatch();
//       return;
//   }
//   if (MPSettings.VictoryCondition == 0 && MPSettings.CreditLimit > 0 &&
//       Max(PlayerScore(PlayerController1, 0), PlayerScore(PlayerController2, 0)) >= MPSettings.CreditLimit)
//       EndMatch();
// (the rules set bit 2 of MPFlags when they are applied).
bool DefineMatchTick(std::string& Error)
{
    UClass* Game = AKVTGameInfo::StaticClass();
    UFunction* Tick = MakeFunction(Game, "Tick", 0);
    UFloatProperty* Delta = AddParm<UFloatProperty>(Tick, "DeltaTime", 0);
    LayOut(Tick);
    if (!DefineListedCode(
            Game, Tick,
            [&](const std::string& Symbol) -> UObject*
            {
                if (Symbol == "DeltaTime") return Delta;
                return MatchSymbol(Symbol);
            },
            Error))
        return false;
    HearProbe(Game, "Tick");
    return true;
}
} // namespace

void DeclareMatchPlayers()
{
    UClass* Game = AGameInfo::StaticClass();
    DeclareMember<UObjectProperty>(Game, "PlayerController1", &AGameInfo::PlayerController1)->PropertyClass =
        APlayerController::StaticClass();
    DeclareMember<UObjectProperty>(Game, "PlayerController2", &AGameInfo::PlayerController2)->PropertyClass =
        APlayerController::StaticClass();
    // The match's end switches the engine's network check off.
    DeclareMember<UIntProperty>(Game, "GameFlags", &AGameInfo::GameFlags);
}

bool DefineMatchRules(std::string& Error)
{
    DeclareMatchFields();
    return DefineMatchStart(Error) && DefineMatchLogin(Error) && DefinePlayerKills(Error) &&
           DefinePlayerScore(Error) && DefineEndMatch(Error) && DefineMatchTick(Error);
}

void AddMatchGameInfo(FMapPackageBuilder& Builder)
{
    // An info has no place of its own; it stands in the first room, as its
    // zone's info does, so that every actor of the map is in a room.
    Builder.Info->Game = static_cast<AGameInfo*>(
        Builder.AddActor(AKVTGameInfo::StaticClass(), "KVTGameInfo0", {-512.0f, 0.0f, 0.0f, 0.0f}));
}
