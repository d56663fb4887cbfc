// The respawning AI group's queries and its member removal.
#include "framework/framework_classes.h"
#include "game/korvath.h"
#include "game/spawning.h"

#include "framework/tarsis.h"

namespace
{
// The pawn whose leaving stops the fountains instead of asking for the
// next enemy: a throwable pawn (KindFlags bit 6) carrying the framework
// pawn's bit 6.
constexpr u32 kRespawnThrowableKind = 0x40;
constexpr u32 kRespawnFrameworkMark = 0x40;

// "SpawnNextEnemy"'s parameter block, zeroed.
struct FSpawnNextEnemyParms
{
    u32 Words[4];
};
} // namespace

ARespawnGroupAI::ARespawnGroupAI()
{
    appClearActorNames(this);
    const FName None(NAME_None);
    for (FName& Name : FountainNames)
        Name = None;
    RespawnTag = None;
}

bool ARespawnGroupAI::AnyFountainBusy() const
{
    for (ASpawnFountain* Fountain : Fountains)
        if (Fountain && (Fountain->FountainFlags & FOUNTAIN_Busy)) return true;
    return false;
}

s32 ARespawnGroupAI::HasNoMembers()
{
    if (MemberList && MemberList->Head) return 0;
    if (SpawnsLeft > 0 && AnyFountainBusy()) return 0;
    return 1;
}

s32 ARespawnGroupAI::CountLivingMembers()
{
    return AEGroupAI::CountLivingMembers() + SpawnsLeft;
}

void ARespawnGroupAI::RemovePawn(APawn* Pawn)
{
    AEGroupAI::RemovePawn(Pawn);
    AEPawn* const Framework = Pawn ? AEPawn::CastObject(Pawn) : nullptr;
    if (Framework && (Pawn->KindFlags & kRespawnThrowableKind) &&
        (Framework->EPawnFlags & kRespawnFrameworkMark))
    {
        if (MemberList && !MemberList->Head)
            for (ASpawnFountain* Fountain : Fountains)
                if (Fountain) Fountain->FountainFlags &= ~FOUNTAIN_Busy;
        return;
    }
    FSpawnNextEnemyParms Parms{};
    RaiseTarsisEvent(this, KORVATH_SpawnNextEnemy, &Parms);
}
