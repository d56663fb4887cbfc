#include "platform/psp/save/campaign_progress.h"

#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "engine/actor/map_list.h"
#include "engine/runtime/engine.h"
#include "engine/gameplay/info.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "platform/psp/base/user_config.h"

#include <cstring>

s32 GReplayMode = 0;
s32 GPendingDifficulty = -1;

APlayerController* FindGamePlayerController()
{
    // Every link is tested: a level without a level info or game info (the
    // entry level, a level being loaded) has no player to record for.
    if (!GGameEngine || !GGameEngine->Level || GGameEngine->Level->Actors.Num() == 0) return nullptr;
    ALevelInfo* Info = ALevelInfo::CastObject(GGameEngine->Level->Actors[0]);
    if (!Info || !Info->Game) return nullptr;
    return Info->Game->PlayerController;
}

namespace
{
// Raises one profile counter to Value and mirrors it into the player
// information (the controller's first setter holds MaxReplayMap, the second
// ContinueMap).
void RaiseProgressCounter(s32 FUserConfig::*Counter, s32 Value, bool bMaxReplay)
{
    if (!GBuildSinglePlayer || !UserConfigPtr) return;
    if (UserConfigPtr->*Counter >= Value) return;
    APlayerController* Player = FindGamePlayerController();
    if (!Player) return;
    UserConfigPtr->*Counter = Value;
    if (bMaxReplay)
        Player->SetPlayerInfoValueA(Value);
    else
        Player->SetPlayerInfoValueB(Value);
}

s32 RecordForUrl(FString& Url, void (*Record)(s32))
{
    if (std::strstr(*Url, ".vnt")) Url = FString::Printf("%.*s", Url.Len() > 4 ? Url.Len() - 4 : 0, *Url);
    const s32 Index = FMapList::FindCampaignIndex(*Url);
    if (Index != -1) Record(Index);
    return Index;
}
} // namespace

namespace FMapList
{
void SetMaxReplayMap(s32 Index)
{
    RaiseProgressCounter(&FUserConfig::MaxReplayMap, Index - 1, true);
}

void SetContinueMap(s32 Index)
{
    RaiseProgressCounter(&FUserConfig::ContinueMap, Index, false);
}

s32 RecordMaxReplayMapForUrl(FString& Url)
{
    return RecordForUrl(Url, &SetMaxReplayMap);
}

s32 RecordContinueMapForUrl(FString& Url)
{
    return RecordForUrl(Url, &SetContinueMap);
}
} // namespace FMapList

void RecordCampaignProgress(const char* Url)
{
    if (!GBuildSinglePlayer || GReplayMode != 0) return;
    // Each record cuts its own copy of the URL.
    FString First(Url ? Url : "");
    FMapList::RecordMaxReplayMapForUrl(First);
    FString Second(Url ? Url : "");
    FMapList::RecordContinueMapForUrl(Second);
}

void RenewPlayerProfile()
{
    if (!GBuildSinglePlayer || !UserConfigPtr) return;
    APlayerController* Player = FindGamePlayerController();
    if (!Player) return;
    DebugPrint("\n[Renewing Player Profile]\n");
    UserConfigPtr->ContinueMap = 0;
    Player->SetPlayerInfoValueB(0);
    // The player information's Team Synergy is left as it is.
    UserConfigPtr->TeamSynergy = 0;
}
