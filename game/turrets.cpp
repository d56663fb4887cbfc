// The turrets: the target search over the AI groups' members, the test of
// one pawn against the turret's arcs, range and line of fire, the gun ticked
// with the turret, and the reading of a turret that the AI's turret goal
// makes.
#include "framework/ai/ai_controller.h"
#include "framework/framework_classes.h"
#include "game/turrets.h"

#include "framework/tarsis.h"

#include "core/natives/natives_operands.h"
#include "engine/actor/actor_natives.h"
#include "engine/actor/engine_events.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

namespace
{

// Rotation units to degrees (360 / 65536).
constexpr float kTurretUnitsToDegrees = 0.005493164f;
constexpr float kTurretTurn = 360.0f;
constexpr u32 kTurretLineOfFireFlags = TRACE_BlockingActors | TRACE_PassThrough | TRACE_GroupC;
// The search takes only member pawns with bThrowable set.
constexpr u32 kTurretTargetKind = KF_Throwable;
constexpr float kTurretNormalEpsilonSquared = 1e-7f;

struct FTurretAimPointParms
{
    FVector Point;
};

// The turret goal's reading: the turret's flag word and its controller;
// another actor answers usable and unused.
void ReadKorvathTurretState(AActor* Turret, FTurretState& Out)
{
    const AKVTAbstractTurret* Own = AKVTAbstractTurret::CastObject(Turret);
    Out = Own ? FTurretState{Own->TurretFlags, Own->TurretController} : FTurretState{0, nullptr};
}

// Ticks a turret's gun right after the turret.
void TickTurretGun(AActor* Gun, float DeltaTime, s32 TickType)
{
    if (Gun) TickMountedActor(Gun, DeltaTime, TickType);
}

} // namespace

// The game package installs its reading before main; it stays installed.
[[maybe_unused]] static const bool GKorvathTurretStateInstalled = []
{
    GReadTurretState = &ReadKorvathTurretState;
    return true;
}();

s32 AKVTAbstractTurret::Tick(float DeltaTime, s32 TickType)
{
    AEGameplayObject::Tick(DeltaTime, TickType);
    TickTurretGun(GunActor, DeltaTime, TickType);
    return 1;
}

s32 AKVTAbstractSimpleGroupTurret::Tick(float DeltaTime, s32 TickType)
{
    AEGameplayObject::Tick(DeltaTime, TickType);
    TickTurretGun(GunActor, DeltaTime, TickType);
    return 1;
}

void AKVTAbstractTurret::WrapAngle(float& Angle, float Period)
{
    if (Period <= 0.0f) return;
    Angle = std::fmod(Angle, Period);
    if (Angle < 0.0f) Angle += Period;
}

bool AKVTAbstractTurret::IsYawAllowed(float Yaw) const
{
    const float A = BlockedYawStart, B = BlockedYawEnd;
    // An arc that runs through 0/360 leaves only the open gap between its ends.
    return B >= A ? !(A < Yaw && Yaw < B) : (B < Yaw && Yaw < A);
}

bool AKVTAbstractTurret::IsPitchAllowed(float Pitch) const
{
    return !(BlockedPitchLow <= Pitch && Pitch <= BlockedPitchHigh);
}

bool AKVTAbstractTurret::CanTarget(APawn* Pawn)
{
    if (!Pawn) return false;
    FTurretAimPointParms Aim{kZeroVector};
    RaiseTarsisEvent(Pawn, ENGINE_getAimPoint, &Aim);
    const FVector D = Aim.Point - Location;
    const FRotator Direction = D.ToRotator();
    float Yaw = float(Direction.Yaw) * kTurretUnitsToDegrees;
    float Pitch = float(Direction.Pitch) * kTurretUnitsToDegrees;
    WrapAngle(Yaw, kTurretTurn);
    WrapAngle(Pitch, kTurretTurn);
    if (!(TurretFlags & TURRET_NoAngleLimits) && (!IsYawAllowed(Yaw) || !IsPitchAllowed(Pitch))) return false;
    if (D.Size() > Range) return false;
    if (!Level) return false;
    FTraceHit Hit;
    return Level->TraceLine(Hit, this, Pawn->Location, Location, kTurretLineOfFireFlags, kZeroVector) ||
           Hit.Actor == Pawn;
}

APawn* AKVTAbstractTurret::FindTarget()
{
    if (!Level) return nullptr;
    const FVector Facing = FacingConeCos != 0.0f
                               ? GMathConstants.IdentityCoords.DivideByRotator(Rotation).XAxis
                               : FVector{1.0f, 0.0f, 0.0f, 0.0f};
    for (AGroupAI* Group : Level->GroupActors)
    {
        UESList* Members = Group ? Group->MemberList : nullptr;
        if (!Members) continue;
        for (UEListNode* Node = Members->Head; Node; Node = Node->Next)
        {
            const AController* Member = AController::CastObject(Node->Value);
            APawn* Pawn = Member ? Member->Pawn : nullptr;
            if (!Pawn || !(Pawn->KindFlags & kTurretTargetKind) || Pawn->Health <= 0) continue;
            FVector Dir = Pawn->Location - Location;
            if (Dir.Size() > Range || !CanTarget(Pawn)) continue;
            if (Dir.SizeSquared() >= kTurretNormalEpsilonSquared) Dir = Dir.NormalOrZero();
            if (Facing.Dot(Dir) < FacingConeCos) continue;
            return Pawn;
        }
    }
    return nullptr;
}

u32 AKVTAbstractTurret::execCanTarget(FScriptFrame& Stack, void* Result)
{
    APawn* Pawn = APawn::CastObject(ReadParam<UObject*>(Stack));
    FinishParms(Stack);
    return WriteBool(Result, CanTarget(Pawn));
}
IMPLEMENT_INDEX_NATIVE(AKVTAbstractTurret, CanTarget, 1317)

u32 AKVTAbstractTurret::execFindTarget(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult(Result, FindTarget());
}
IMPLEMENT_INDEX_NATIVE(AKVTAbstractTurret, FindTarget, 1318)
