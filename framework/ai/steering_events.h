// The parameter blocks of the movement events the AI controller fires on its
// pawn and itself: the desired rotation sent to the pawn's script, and the
// controller's turn speed.
#pragma once

#include "framework/ai/ai_controller.h"
#include "framework/pawn/pawns.h"
#include "framework/tarsis.h"

#include "engine/actor/engine_events.h"

// "RotateTowardsRotator": the desired rotation for the pawn's script.
struct FRotateTowardsParms
{
    FRotator Rotation;
    s32 TurnRate;
    float Extra;
    s32 Unused;
};

// "LoopAnimOnly": loops Anim on the pawn.
struct FLoopAnimParms
{
    FName Anim;
    float Rate;
    float TweenTime;
    s32 Arg;
    s32 Unused;
};

// "BlendAnimOverCurrent": Anim blended over the current animation from Bone.
struct FBlendOverCurrentParms
{
    FName Anim;
    float Rate;
    FName Bone;
    float Alpha;
    float BlendTime;
    s32 Channel;
    s32 Flag;
};

// "PlayAnimNoMovement" (Handled: the script's answer) and "PlayAnimOnly"
// (Handled: an argument, 0): Anim played once on the pawn.
struct FPlayAnimParms
{
    FName Anim;
    float Rate;
    float BlendTime;
    s32 Flag;
    s32 Handled;
};

// "RotateTowardsPosition": the point the pawn's script turns it toward.
struct FRotateTowardsPositionParms
{
    FVector Point;
    s32 TurnRate;
    float Extra;
};

// "PlayBlend": the six blend names, the rotation and direction to blend by.
struct FPlayBlendParms
{
    FName Anims[6];
    FRotator Rotation;
    FVector Direction;
    float Unused;
    float BlendTime;
    s32 Flag;
};

// "PlayBlend" on Pawn: its current movement blend set (the first six names
// of AnimNameSet) at its rotation, blended along Direction.
inline void PlayPawnBlend(AEPawn* Pawn, const FVector& Direction, float BlendTime)
{
    FPlayBlendParms Blend{};
    for (s32 i = 0; i < 6; i++)
        Blend.Anims[i] = Pawn->AnimNameSet[i];
    Blend.Rotation = Pawn->Rotation;
    Blend.Direction = Direction;
    Blend.BlendTime = BlendTime;
    RaiseTarsisEvent(Pawn, TARSIS_PlayBlend, &Blend);
}

// The controller's "GetTurnSpeed" answer (0 without one).
inline s32 AskTurnSpeed(AEAIController* AI)
{
    struct
    {
        s32 Speed;
    } Parms{0};
    RaiseTarsisEvent(AI, ENGINE_GetTurnSpeed, &Parms);
    return Parms.Speed;
}
