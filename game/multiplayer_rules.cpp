// The two-player match's rules: the session's setting indices through their
// choice lists into the game info, the settings object, the loot spawner,
// both controllers and their pawns.
#include "game/game_rules.h"
#include "game/korvath.h"
#include "game/player/character.h"
#include "game/player/player_controller.h"

#include "framework/tarsis.h"

#include "engine/runtime/net_session.h"
#include "engine/runtime/state_hash.h"
#include "engine/world/controller.h"
#include "engine/runtime/viewport.h"

#include "core/base/program_variant.h"

#include <bit>

namespace
{

// The choices of one setting; the session's index selects one.
struct FMatchChoices
{
    const char* Key;
    const s32* Values;
    s32 Count;
};

constexpr s32 VictoryChoices[] = {0, 1};
constexpr s32 CreditChoices[] = {200, 400, 600, 800, 1000};
constexpr s32 KillChoices[] = {0, 3, 5, 7, 10};
constexpr s32 TimeChoices[] = {0, 5, 10}; // minutes
constexpr s32 GoodsChoices[] = {3, 5, 10};
constexpr s32 ProtectionChoices[] = {0, 1, 5};
constexpr s32 RespawnChoices[] = {0, 1, 5};          // seconds
constexpr s32 EnergyChoices[] = {50, 100, 150, 200}; // percent
constexpr s32 ShieldChoices[] = {50, 100, 150, 200}; // percent

template <s32 N> constexpr FMatchChoices MatchChoices(const char* Key, const s32 (&Values)[N])
{
    return {Key, Values, N};
}

// The value the session's index of Setting selects. A key the session does
// not hold (or no session) gives the first choice; an index outside the list
// is clamped to it, so a peer's bad setting never reads past the list.
s32 ReadMatchChoice(const FMatchChoices& Setting)
{
    s32 Index = 0;
    if (GNetSession) GNetSession->GetGameSetting(*FString(Setting.Key), Index);
    Index = Index < 0 ? 0 : Index >= Setting.Count ? Setting.Count - 1 : Index;
    return Setting.Values[Index];
}

AKVTPlayerController* MatchController(APlayerController* Controller)
{
    return Controller && Controller->IsA(AKVTPlayerController::StaticClass())
               ? static_cast<AKVTPlayerController*>(Controller)
               : nullptr;
}

// The match's share of the lockstep state hash: the game info's time left
// and flag word (a match ends on both consoles in the same frame), each
// player's credits and kills.
s32 MatchStateWords(const AActor* Actor, u32 (&Words)[kGameStateWords])
{
    if (const AKVTGameInfo* Game = AKVTGameInfo::CastObject(const_cast<AActor*>(Actor)))
    {
        Words[0] = std::bit_cast<u32>(Game->TimeLimitSeconds);
        Words[1] = Game->MPFlags;
        return 2;
    }
    if (const AKVTPlayerController* Player = AKVTPlayerController::CastObject(const_cast<AActor*>(Actor)))
    {
        Words[0] = u32(Player->ScoreCredits);
        Words[1] = u32(Player->ScoreKills);
        return 2;
    }
    return 0;
}
[[maybe_unused]] const bool GMatchStateHashed = (GGameStateWords = &MatchStateWords, true);

} // namespace

void AKVTGameInfo::ApplyMultiplayerRules(const TArray<FString>& Names, const TArray<s32>& Parameters)
{
    if (GBuildSinglePlayer) return;
    // The engine's start-up hands the players over twice (again once the
    // local flags are reset, so that the remote player is found anew): the
    // limits and the per-player scaling are applied once a map start, or a
    // half energy would become a quarter.
    if (!(MPFlags & KVTMP_RulesApplied)) ApplyMatchSettings();
    AssignRemotePlayer(Names, Parameters);
    MPFlags |= KVTMP_RulesApplied;
}

void AKVTGameInfo::ApplyMatchSettings()
{
    const s32 Victory = ReadMatchChoice(MatchChoices("victCond", VictoryChoices));
    const s32 Credits = ReadMatchChoice(MatchChoices("creditLimit", CreditChoices));
    const s32 Kills = ReadMatchChoice(MatchChoices("killLimit", KillChoices));
    const s32 Minutes = ReadMatchChoice(MatchChoices("timeLimit", TimeChoices));
    const s32 Goods = ReadMatchChoice(MatchChoices("spawnedGoods", GoodsChoices));
    const s32 Protect = ReadMatchChoice(MatchChoices("protection", ProtectionChoices));
    const s32 Respawn = ReadMatchChoice(MatchChoices("respawnTime", RespawnChoices));
    const s32 Energy = ReadMatchChoice(MatchChoices("maxEnergy", EnergyChoices));
    const s32 Shield = ReadMatchChoice(MatchChoices("maxShield", ShieldChoices));

    if (MPSettings)
    {
        MPSettings->VictoryCondition = Victory;
        MPSettings->CreditLimit = Credits;
        MPSettings->KillLimit = Kills;
        MPSettings->TimeLimitMinutes = Minutes;
    }
    TimeLimitSeconds = float(Minutes * 60);

    // The level's game info takes the per-player values (normally this one).
    AKVTGameInfo* Game = this;
    if (LevelInfo && LevelInfo->Game && LevelInfo->Game->IsA(AKVTGameInfo::StaticClass()))
        Game = static_cast<AKVTGameInfo*>(LevelInfo->Game);
    Game->SetLootGoods(Goods);
    Game->SetProtection(float(Protect));
    Game->SetRespawnTime(float(Respawn));
    Game->ScaleEnergyMaximum(Energy);
    Game->ScaleShieldMaximum(Shield);
}

void AKVTGameInfo::AssignRemotePlayer(const TArray<FString>& Names, const TArray<s32>& Parameters)
{
    // The remote player: the second controller when the first one's player
    // information marks it as the local one.
    AKVTPlayerController* First = MatchController(PlayerController1);
    AKVTPlayerController* Remote = First && First->PlayerInfo && (First->PlayerInfo->PlayerInfoFlags & 0x4)
                                       ? MatchController(PlayerController2)
                                       : First;
    if (Remote)
    {
        const s32 Parameter = Parameters.Num() > 1 ? Parameters[1] : 0;
        if (Remote->PlayerInfo)
        {
            // The name comes from the peer: cut at a session name's length.
            Remote->PlayerInfo->PlayerName = Names.Num() > 1 ? Names[1].Mid(0, NET_NAME_MAX) : FString();
            Remote->PlayerInfo->PlayerParameter = Parameter;
        }
        if (Remote->Player)
        {
            const u32 Invert = (Parameter & 1) ? 0x3u : 0u;
            Remote->Player->PlayerFlags = (Remote->Player->PlayerFlags & ~0x3u) | Invert;
        }
    }
}

void AKVTGameInfo::SetLootGoods(s32 Count)
{
    if (!LootSpawnManager) return;
    LootSpawnManager->GoodsCount = Count;
    RaiseTarsisEvent(LootSpawnManager, KORVATH_InitLootManager);
}

void AKVTGameInfo::SetProtection(float Value)
{
    for (APlayerController* Controller : {PlayerController1, PlayerController2})
        if (AKVTPlayerController* Player = MatchController(Controller))
            if (Player->Vessa) Player->Vessa->Protection = Value;
}

void AKVTGameInfo::SetRespawnTime(float Seconds)
{
    for (APlayerController* Controller : {PlayerController1, PlayerController2})
        if (AKVTPlayerController* Player = MatchController(Controller)) Player->RespawnTime = s32(Seconds);
}

void AKVTGameInfo::ScaleEnergyMaximum(s32 Percent)
{
    AKVTPlayerController* First = MatchController(PlayerController1);
    if (!First) return;
    const s32 Maximum = First->EnergyBankMaximum * Percent / 100;
    AKVTPlayerController* Second = MatchController(PlayerController2);
    First->EnergyBankMaximum = Maximum;
    if (Second) Second->EnergyBankMaximum = Maximum;
    for (AKVTPlayerController* Player : {First, Second})
    {
        if (!Player) continue;
        FEventWordParms Parms{u32(Maximum)};
        RaiseTarsisEvent(Player, KORVATH_SetEnergyBankMaximum, &Parms);
    }
}

void AKVTGameInfo::ScaleShieldMaximum(s32 Percent)
{
    AKVTPlayerController* First = MatchController(PlayerController1);
    if (!First || !First->Vessa) return;
    const s32 Shield = First->Vessa->ShieldMaximum * Percent / 100;
    AKVTPlayerController* Second = MatchController(PlayerController2);
    AKVTVessa* Pawns[2] = {First->Vessa, Second ? Second->Vessa : nullptr};
    for (AKVTVessa* Pawn : Pawns)
        if (Pawn) Pawn->ShieldMaximum = Shield;
    for (AKVTVessa* Pawn : Pawns)
        if (Pawn)
        {
            Pawn->HealthMax = Shield;
            Pawn->Health = Shield;
        }
}
