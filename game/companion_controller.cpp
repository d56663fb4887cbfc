// The companion robot's controller: the nearest eligible pawn among the
// first ten of the level's target list, and the leader a companion serves.
#include "game/creatures.h"
#include "game/game_classes.h"

#include "core/natives/natives_operands.h"
#include "core/object/properties.h"
#include "engine/actor/actor_natives.h"
#include "engine/world/ai_support.h"

namespace
{

// The candidate test's bits: bIsPawn (fourth actor flag word), the pawn flag
// word's bit 5 and the framework pawn flag that excludes the pawn.
constexpr u32 kCompanionCandidateKind = KF_Pawn;
constexpr u32 kCompanionCandidatePawn = 0x20;
constexpr u32 kCompanionExcludedPawn = 0x4;

struct FCompanionCandidate
{
    APawn* Pawn;
    float DistanceSquared;
};

} // namespace

APlayerController* KorvathLeaderController(const AEAIController* Controller)
{
    UObject* Link = Controller ? Controller->LeaderLink : nullptr;
    if (!Link) return nullptr;
    // The link's class is script's: its first own field is the controller.
    for (UField* F = Link->GetClass()->Children; F; F = F->Next)
    {
        if (!UProperty::CastObject(F)) continue;
        const UObjectProperty* First = UObjectProperty::CastObject(F);
        if (!First) return nullptr;
        return APlayerController::CastObject(
            *reinterpret_cast<UObject* const*>(reinterpret_cast<const u8*>(Link) + First->Offset));
    }
    return nullptr;
}

APawn* AKVTTockController::FindNearestPawn()
{
    UTargetInfoManager* Targets = LevelInfo ? LevelInfo->TargetInfoManager : nullptr;
    // Without its own pawn there is no distance to measure.
    if (!Targets || !Pawn) return nullptr;
    const float RadiusSquared = SearchRadius * SearchRadius;
    const APlayerController* Served = KorvathLeaderController(this);
    FCompanionCandidate Candidates[KVT_NEAREST_PAWN_CANDIDATES];
    s32 Count = 0;
    for (UTargetInfoNode* Node = Targets->FirstNode; Node && Count < KVT_NEAREST_PAWN_CANDIDATES;
         Node = Node->NextNode)
    {
        APawn* Candidate = APawn::CastObject(Node->Target);
        if (!Candidate || !(Candidate->KindFlags & kCompanionCandidateKind) ||
            !(Candidate->PawnFlags & kCompanionCandidatePawn))
            continue;
        if (const AEPawn* Framework = AEPawn::CastObject(Candidate);
            Framework && (Framework->EPawnFlags & kCompanionExcludedPawn))
            continue;
        if (Served && Candidate->Controller == Served) continue;
        const float D2 = (Candidate->Location - Pawn->Location).SizeSquared();
        if (D2 > RadiusSquared) continue;
        // Before the first farther entry: equal distances keep their order.
        s32 At = Count;
        while (At > 0 && Candidates[At - 1].DistanceSquared > D2)
        {
            Candidates[At] = Candidates[At - 1];
            At--;
        }
        Candidates[At] = {Candidate, D2};
        Count++;
    }
    return Count ? Candidates[0].Pawn : nullptr;
}

u32 AKVTTockController::execFindNearestPawn(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult(Result, FindNearestPawn());
}
IMPLEMENT_INDEX_NATIVE(AKVTTockController, FindNearestPawn, 1523)
