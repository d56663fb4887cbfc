// The single-player level tick on the engine heap: 500 actors spread over
// the zone lists of 64 zones, each zone linked to its two neighbours, the
// player in zone 5 (argument 1: the sector pass, which serves the player's
// zone and zone 0 with their linked zones), against the group pass of the
// same actors (argument 0: every actor in the tick rows, as "-grtick"
// leaves it), measured in the same run. Iterations are level ticks
// (ticks per second); items are actor ticks.
#include "bench/engine_heap_setup.h"
#include "bench/tick_count_actor.h"
#include "core/base/program_variant.h"
#include "engine/actor/actor.h"
#include "engine/gameplay/info.h"
#include "engine/render/model.h"
#include "engine/world/level.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/world/tests/support/test_player.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{

void BM_SinglePlayerLevelTick(benchmark::State& State)
{
    constexpr s32 kActors = 500;
    constexpr s32 kZones = 64;
    const s32 SavedMode = GTickListMode;
    GTickListMode = s32(State.range(0));
    UObject::ForgetObjectSystem();
    UObject::StartObjectSystem();
    {
        UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("SectorTickBench", 1));
        FTestLevelBuilder Builder(Package, "S");
        ULevel* Level = Builder.Level;
        for (s32 z = 0; z < kZones; z++)
            Builder.Model->Zones[z].ConnectedZones =
                (u64(1) << ((z + 1) % kZones)) | (u64(1) << ((z + kZones - 1) % kZones));
        Level->ZoneListsDirty = 1;
        auto* Game = new (Package, FName::FromText("SGame", 1)) ATestGameInfo;
        auto* Player = new (Package, FName::FromText("SPlayer", 1)) ATestPlayerController;
        Player->ZoneNumber = 5;
        Game->PlayerController = Player;
        Builder.Info->Game = Game;
        char Name[32];
        for (s32 i = 0; i < kActors; i++)
        {
            std::snprintf(Name, sizeof(Name), "Actor%d", i);
            const s32 Row = i % 10 < 7 ? 2 : i % 2;
            auto* Actor = Builder.AddActor<ATickCountActor>(Name, GTickListMode ? 3 : Row);
            if (!GTickListMode) continue;
            Actor->TickSlot = ~u32(0);
            Actor->ZoneNumber = u8(i % kZones);
            Actor->ListFlags = LF_ZoneTickList | (i % 5 == 0 ? LF_EveryFrame : 0u);
            Level->ZoneTickLists[i % kZones].AddActor(Actor);
        }
        ATickCountActor::Ticks = 0;
        for (auto _ : State)
        {
            Level->Tick(2, 0.05f);
            GFrameCounter++;
        }
        State.SetItemsProcessed(s64(ATickCountActor::Ticks));
    }
    UObject::ForgetObjectSystem();
    GTickListMode = SavedMode;
}
BENCHMARK(BM_SinglePlayerLevelTick)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    if (!GBuildSinglePlayer) std::fprintf(stderr, "built with the multiplayer variant\n");
    return bench::RunOnEngineHeap(argc, argv, "SectorTickBench");
}
