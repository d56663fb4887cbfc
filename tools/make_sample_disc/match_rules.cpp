#include "tools/make_sample_disc/match_rules.h"

#include "engine/runtime/info.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "framework/framework_classes.h"
#include "game/game_classes.h"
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
    for (const char* Name : {"TimeLimitMinutes", "KillLimit"})
        if (Symbol == Name)
            return FindFieldOfClass<UProperty>(UKVTMPGameSettings::StaticClass(), ScriptName(Name));
    if (Symbol == "ScoreKills")
        return FindFieldOfClass<UProperty>(AKVTPlayerController::StaticClass(), ScriptName("ScoreKills"));
    if (Symbol == "SettingsClass") return UKVTMPGameSettings::StaticClass();
    if (Symbol == "PlayerClass") return AKVTPlayerController::StaticClass();
    if (Symbol == "HudClass") return ATarsisMainHUD::StaticClass();
    for (const char* Name : {"PlayerKills", "EndMatch"})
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
    const std::string Listing = "Let InstanceVariable MPSettings New Nothing Nothing Nothing ObjectConst "
                                "SettingsClass "
                                "Let InstanceVariable TimerWarning FloatConst " +
                                std::to_string(kMatchTimerWarning) + " Return Nothing";
    return DefineEvent(AKVTGameInfo::StaticClass(), "PostBeginPlay", Listing.c_str(), &MatchSymbol, Error);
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
    const char* Listing = "Let LocalVariable ReturnValue FinalFunction EngineLogin LocalVariable Portal "
                          "LocalVariable PlayerIndex LocalVariable PlayerFlag LocalVariable Options "
                          "LocalVariable Error EndFunctionParms "
                          "JumpIfNot @Second Native 154 LocalVariable PlayerIndex IntZero EndFunctionParms "
                          "Let InstanceVariable PlayerController1 LocalVariable ReturnValue "
                          "Return LocalVariable ReturnValue "
                          "Second: Let InstanceVariable PlayerController2 LocalVariable ReturnValue "
                          "Return LocalVariable ReturnValue";
    if (!DefineCode(
            Game, Login, Listing,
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
    return DefineCode(
        Game, Kills,
        "Let LocalVariable Player DynamicCast PlayerClass LocalVariable C "
        "JumpIfNot @None Native 119 LocalVariable Player NoObject EndFunctionParms "
        "Return Context LocalVariable Player SkipSize >Kills 4 InstanceVariable ScoreKills Kills: "
        "None: Return IntZero",
        [&](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "C") return Of;
            if (Symbol == "Player") return Player;
            return MatchSymbol(Symbol);
        },
        Error);
}

// function EndMatch():
//   MPFlags = MPFlags | kMatchOverFlag;
//   Kills1 = PlayerKills(PlayerController1); Kills2 = PlayerKills(PlayerController2);
//   if (Kills1 > Kills2) Winner = PlayerController1;
//   if (Kills2 > Kills1) Winner = PlayerController2;
//   if (PlayerController == None) return;
//   Won = 0;
//   if (PlayerController == Winner) Won = 1;
//   Hud = TarsisMainHUD(Spawn(class'TarsisMainHUD'));
//   if (Hud == None) return;
//   Hud.OpenPageWithParam(MissionEndPage, Won); Hud.Destroy();
// (PlayerController is this console's own player: each console shows its
// player's result.)
bool DefineEndMatch(std::string& Error)
{
    UClass* Game = AKVTGameInfo::StaticClass();
    UFunction* End = MakeFunction(Game, "EndMatch", 0);
    UIntProperty* Kills1 = AddLocal<UIntProperty>(End, "Kills1");
    UIntProperty* Kills2 = AddLocal<UIntProperty>(End, "Kills2");
    UIntProperty* Won = AddLocal<UIntProperty>(End, "Won");
    UObjectProperty* Winner = AddLocal<UObjectProperty>(End, "Winner");
    Winner->PropertyClass = APlayerController::StaticClass();
    UObjectProperty* Hud = AddLocal<UObjectProperty>(End, "Hud");
    Hud->PropertyClass = ATarsisMainHUD::StaticClass();
    LayOut(End);
    const std::string Listing =
        "Let InstanceVariable MPFlags Native 158 InstanceVariable MPFlags IntConst " +
        std::to_string(kMatchOverFlag) +
        " EndFunctionParms "
        "Let LocalVariable Kills1 FinalFunction PlayerKills InstanceVariable PlayerController1 "
        "EndFunctionParms "
        "Let LocalVariable Kills2 FinalFunction PlayerKills InstanceVariable PlayerController2 "
        "EndFunctionParms "
        "JumpIfNot @NotFirst Native 151 LocalVariable Kills1 LocalVariable Kills2 EndFunctionParms "
        "Let LocalVariable Winner InstanceVariable PlayerController1 "
        "NotFirst: "
        "JumpIfNot @NotSecond Native 151 LocalVariable Kills2 LocalVariable Kills1 EndFunctionParms "
        "Let LocalVariable Winner InstanceVariable PlayerController2 "
        "NotSecond: "
        "JumpIfNot @Done Native 119 InstanceVariable LocalPlayer NoObject EndFunctionParms "
        "Let LocalVariable Won IntZero "
        "JumpIfNot @Judged Native 114 InstanceVariable LocalPlayer LocalVariable Winner EndFunctionParms "
        "Let LocalVariable Won IntOne "
        "Judged: "
        "Let LocalVariable Hud DynamicCast HudClass Native 278 ObjectConst HudClass EndFunctionParms "
        "JumpIfNot @Done Native 119 LocalVariable Hud NoObject EndFunctionParms "
        "Context LocalVariable Hud SkipSize >Opened 0 Native 1806 StringConst \"" +
        std::string(kMissionEndPageName) +
        "\" LocalVariable Won EndFunctionParms Opened: "
        "Context LocalVariable Hud SkipSize >Gone 4 Native 279 EndFunctionParms Gone: "
        "Done: Return Nothing";
    return DefineCode(
        Game, End, Listing.c_str(),
        [&](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "Kills1") return Kills1;
            if (Symbol == "Kills2") return Kills2;
            if (Symbol == "Won") return Won;
            if (Symbol == "Winner") return Winner;
            if (Symbol == "Hud") return Hud;
            return MatchSymbol(Symbol);
        },
        Error);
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
//       EndMatch();
// (the rules set bit 2 of MPFlags when they are applied).
bool DefineMatchTick(std::string& Error)
{
    UClass* Game = AKVTGameInfo::StaticClass();
    UFunction* Tick = MakeFunction(Game, "Tick", 0);
    UFloatProperty* Delta = AddParm<UFloatProperty>(Tick, "DeltaTime", 0);
    LayOut(Tick);
    // A limit of the settings object, its labels marked by Mark.
    auto Limit = [](const char* Name, const char* Mark)
    {
        return std::string("Context InstanceVariable MPSettings SkipSize >") + Mark + " 4 InstanceVariable " +
               Name + " " + Mark + ": ";
    };
    // Player's kills reach the limit.
    auto Reached = [&](const char* Player, const char* Mark)
    {
        return std::string("Native 153 FinalFunction PlayerKills InstanceVariable ") + Player +
               " EndFunctionParms " + Limit("KillLimit", Mark) + "EndFunctionParms ";
    };
    const std::string Listing =
        "JumpIfNot @Done Native 119 InstanceVariable MPSettings NoObject EndFunctionParms "
        "JumpIfNot @Done Native 155 Native 156 InstanceVariable MPFlags IntConst " +
        std::to_string(KVTMP_RulesApplied) +
        " EndFunctionParms IntZero EndFunctionParms "
        "JumpIfNot @Done Native 154 Native 156 InstanceVariable MPFlags IntConst " +
        std::to_string(kMatchOverFlag) +
        " EndFunctionParms IntZero EndFunctionParms "
        "JumpIfNot @Kills Native 151 " +
        Limit("TimeLimitMinutes", "Minutes") +
        "IntZero EndFunctionParms "
        "Native 185 InstanceVariable TimeLimitSeconds LocalVariable DeltaTime EndFunctionParms "
        "JumpIfNot @Kills Native 178 InstanceVariable TimeLimitSeconds FloatConst 0 EndFunctionParms "
        "Let InstanceVariable TimeLimitSeconds FloatConst 0 "
        "FinalFunction EndMatch EndFunctionParms "
        "Return Nothing "
        "Kills: "
        "JumpIfNot @Done Native 151 " +
        Limit("KillLimit", "Limit") +
        "IntZero EndFunctionParms "
        "JumpIfNot @Second " +
        Reached("PlayerController1", "First") +
        "FinalFunction EndMatch EndFunctionParms "
        "Return Nothing "
        "Second: "
        "JumpIfNot @Done " +
        Reached("PlayerController2", "Other") +
        "FinalFunction EndMatch EndFunctionParms "
        "Done: Return Nothing";
    if (!DefineCode(
            Game, Tick, Listing.c_str(),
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
}

bool DefineMatchRules(std::string& Error)
{
    DeclareMatchFields();
    return DefineMatchStart(Error) && DefineMatchLogin(Error) && DefinePlayerKills(Error) &&
           DefineEndMatch(Error) && DefineMatchTick(Error);
}

void AddMatchGameInfo(FMapPackageBuilder& Builder)
{
    // An info has no place of its own; it stands in the first room, as its
    // zone's info does, so that every actor of the map is in a room.
    Builder.Info->Game = static_cast<AGameInfo*>(
        Builder.AddActor(AKVTGameInfo::StaticClass(), "KVTGameInfo0", {-512.0f, 0.0f, 0.0f, 0.0f}));
}
