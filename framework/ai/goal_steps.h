// The steps the goal executors share: their result codes, the reset of the
// pawn's turn at a goal's start, the frame time, the look-up of a goal's
// tagged actor (the group's members first), the player's pawn, and the
// facing point ahead of the pawn. None allocates; the tag look-up walks the
// group's member list and at most the level's actors once.
#pragma once

#include "framework/ai/ai_controller.h"
#include "framework/ai/group_ai.h"
#include "framework/game_info.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"

#include "engine/gameplay/info.h"
#include "engine/mesh/mesh.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

enum EGoalResult : s32
{
    GR_Running = 0,
    GR_Ended = 1,
    GR_Failed = 2,
};

// The squared distance between A and B in the ground plane, and the distance.
inline float PlanarDistanceSquared(const FVector& A, const FVector& B)
{
    const float X = A.X - B.X;
    const float Y = A.Y - B.Y;
    return X * X + Y * Y;
}
inline float PlanarDistance(const FVector& A, const FVector& B)
{
    return std::sqrt(PlanarDistanceSquared(A, B));
}

// A quarter turn in rotation units.
constexpr s32 kGoalQuarterTurn = 16384;

// The next point move measures its turn afresh.
inline void ResetGoalTurn(AEPawn* Pawn)
{
    if (!Pawn) return;
    Pawn->TurnRemaining = 0;
    Pawn->TurnFlags &= ~EPAWNTURN_InProgress;
}

// This tick's frame time, as the goal runner counts it.
inline float GoalFrameTime(AEAIController* AI)
{
    return AI->LevelInfo->GetFrameDeltaTime();
}

// The actor tagged Tag among the group's members, else in the level.
inline AActor* FindGoalTagActor(AEAIController* AI, FName Tag)
{
    AActor* Found = nullptr;
    if (AI->GroupAI && AI->GroupAI->MemberList) Found = AI->FindListedActorByTag(Tag, AI->GroupAI);
    return Found ? Found : AI->FindLevelActorByTag(Tag);
}

// The first player controller's pawn as the framework knows it, or null.
inline AEPawn* GoalPlayerPawn(AEAIController* AI)
{
    AEPlayerController* Player =
        AI->GameInfo ? AEPlayerController::CastObject(AI->GameInfo->PlayerController) : nullptr;
    return Player ? Player->EPawn : nullptr;
}

// (D): the point 100 units ahead of the pawn along its facing, which it
// faces when it has nothing else to face.
inline FVector GoalPointAhead(AEAIController* AI)
{
    return AI->AIPawn->Location + AI->AIPawn->ForwardAxis() * 100.0f;
}

// The name on the pawn's animation channel 0 (None without a mesh instance).
inline FName ChannelZeroAnim(AEPawn* Pawn)
{
    return Pawn->MeshInstance ? Pawn->MeshInstance->GetChannelSequence(0) : FName(NAME_None);
}

// Whether a line between the two points is clear of the level (Source's
// own collision skipped).
inline bool IsGoalLineClear(AEAIController* AI, AActor* Source, const FVector& From, const FVector& To,
                            u32 TraceFlags)
{
    FTraceHit Hit;
    return AI->Level->TraceLine(Hit, Source, To, From, TraceFlags, kZeroVector);
}
