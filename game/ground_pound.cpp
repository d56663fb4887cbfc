// The ground pound's shock ring: the pawns of the level's target list inside
// the ring are thrown through their controllers, and a player instigator
// hears of each one struck.
#include "game/creatures.h"
#include "game/korvath.h"

#include "framework/gameplay/projectile_events.h"
#include "framework/tarsis.h"

#include "engine/actor/engine_events.h"
#include "engine/world/controller.h"

#include "core/base/runtime_math.h"
#include "core/natives/natives_operands.h"
#include "core/script/script.h"
#include "engine/actor/actor_natives.h"

namespace
{
// The ring starts this far inside InnerRadius.
constexpr float kPoundRingInset = 20.0f;
constexpr float kPoundThrowReach = 100.0f;
constexpr float kPoundNormalEpsilonSquared = 1e-7f;
// A pawn excluded from yaw picks is excluded from the ring too.
constexpr u32 kPoundYawPickExcluded = 0x100000;
// The framework pawn's flag that spares it the ring.
constexpr u32 kPoundSparedPawn = 0x200000;
// The pawns the ring may strike: PawnFlags bit 1.
constexpr u32 kPoundStrikablePawn = 0x2;
} // namespace

void AKVTGroundPound::ApplyGroundPound(AController* Instigator)
{
    UTargetInfoManager* Targets = LevelInfo ? LevelInfo->TargetInfoManager : nullptr;
    if (!Targets || !Instigator) return;
    const float InnerBound = InnerRadius - kPoundRingInset;
    const float Inner = InnerBound * InnerBound;
    const float Outer = OuterRadius * OuterRadius;
    const float Low = Location.Z - HalfHeight;
    const float High = Location.Z + HalfHeight;
    APawn* const InstigatorPawn = Instigator->Pawn;
    for (UTargetInfoNode* Node = Targets->FirstNode; Node; Node = Node->NextNode)
    {
        AActor* const P = Node->Target;
        if (!P || !(P->KindFlags & KF_Pawn) || (P->RuntimeFlags & RF_Deleted) ||
            (P->AttachFlags & kPoundYawPickExcluded) || P == Owner)
            continue;
        APawn* const Pawn = APawn::CastObject(P);
        if (!Pawn || Pawn->Health <= 0 || Pawn == InstigatorPawn || !Pawn->Controller) continue;
        if (AEPawn* Framework = AEPawn::CastObject(P);
            Framework && (Framework->EPawnFlags & kPoundSparedPawn))
            continue;
        if (!(Pawn->PawnFlags & kPoundStrikablePawn)) continue;

        FVector D = P->Location - Location;
        const float D2 = D.SizeSquared();
        if (P->Location.Z < Low || P->Location.Z > High || D2 < Inner || D2 > Outer) continue;
        const FVector N = D2 < kPoundNormalEpsilonSquared ? D : D.NormalOrZero();
        FVector Momentum;
        s32 Damage;
        if (P->KindFlags & KF_PlayerKind)
        {
            Momentum = {0, 0, N.Z * kPoundThrowReach, 0};
            Damage = appTruncToInt(FlaggedPawnDamage);
        }
        else
        {
            Momentum = N * kPoundThrowReach;
            Damage = Pawn->Health;
        }
        if (appProbeDelivers(Pawn->Controller, ENGINE_ThrowPawn))
        {
            FThrowPawnParms Parms{P->Location + Momentum, InstigatorPawn, Damage, {0, 0}};
            RaiseTarsisEvent(Pawn->Controller, ENGINE_ThrowPawn, &Parms);
        }
        if (Instigator->ControllerFlags & CTRL_Player)
            RaiseTarsisEvent(Instigator, KORVATH_NotifyGroundPoundKill);
    }
}

u32 AKVTGroundPound::execApplyGroundPound(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    (void)ReadParam<float>(Stack); // read, not used
    AController* Instigator = ReadParam<AController*>(Stack);
    FinishParms(Stack);
    ApplyGroundPound(Instigator);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTGroundPound, ApplyGroundPound, 1531)
