// The framework pawn's reduced tick: what the level runs for a pawn that is
// not on the full tick, so that it still animates and moves with one
// controller step a frame.
#include "framework/ai/ai_controller.h"
#include "framework/pawn/pawns.h"

#include "engine/gameplay/info.h"
#include "engine/mesh/mesh.h"
#include "engine/world/level.h"

namespace
{
// Tick kind of an attachment ticked by its pawn's reduced tick.
constexpr s32 kAttachmentTickKind = 2;
// The frame stamp in the high half of an actor's tick record.
constexpr u32 kReducedTickStampMask = 0xFFFF0000u;
} // namespace

s32 AEPawn::ReducedTick(float DeltaTime)
{
    if (GDistanceSkip && (MotionFlags & MF_SkipReducedTick)) return 0;
    for (AActor* Attachment : TickedAttachments)
    {
        if (!Attachment) break;
        Attachment->Tick(DeltaTime, kAttachmentTickKind);
        Attachment->TickSlot =
            (Attachment->TickSlot & ~kReducedTickStampMask) | (GTickFrameStamp & kReducedTickStampMask);
    }

    const bool bDriven = !IsPawnFlagSet() && Controller;
    // The steps belong to the framework's AI controller; another controller has none.
    AEAIController* AI = bDriven ? AEAIController::CastObject(Controller) : nullptr;
    if (bDriven)
    {
        const float SavedDelta = LevelInfo->FrameDeltaTime;
        LevelInfo->FrameDeltaTime = GTickDeltaTime;
        if (AI)
        {
            if (EPawnFlags & EPAWN_ScriptedMove)
                AI->ScriptedMoveStep(ScriptedMoveData);
            else if (AI->MoveRequest)
                AI->MoveRequestStep();
            else if (!IsZero(AI->WalkDestination) && !IsZero(AI->FocusPoint))
                AI->WalkTowardDestination();
        }
        LevelInfo->FrameDeltaTime = SavedDelta;
    }

    if (MeshInstance)
    {
        if (AI) AI->UpdateAim();
        MeshInstance->SetActor(this);
        MeshInstance->UpdateAnimation(0, DeltaTime);
    }
    PerformPhysics(DeltaTime);
    MotionFlags |= MF_SkipReducedTick;
    return 1;
}
