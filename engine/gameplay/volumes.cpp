// The emitter actor's set-up, kill, release, collision answer and draw; the
// brush frames and scales; the volume's point test and its natives; the
// line-of-sight trigger's sight test.
#include "engine/gameplay/volumes.h"

#include "core/base/trace.h"
#include "core/math/math_constants.h"
#include "core/natives/natives_operands.h"
#include "engine/actor/actor_events.h"
#include "engine/gameplay/info.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/platform_render.h"
#include "engine/render/render_interface.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{

// The GE state the emitter pass keeps off around its emitters (the
// fragment doubling).
constexpr s32 kEmitterPassGeState = 21;
constexpr u32 kSightTraceFlags = TRACE_WorldSight;
// CollisionFlags bit 21: the other actor touches with its collision primitive.
constexpr u32 kEmitterTouchPrimitive = 0x200000;

} // namespace

// --- The emitter actor.

void AEmitter::InitializeEmitter()
{
    // Set-up runs once: a second call would replace the material pointer and draw new reset
    // values.
    if (SetupMarker != 0) return;
    // "No outer" is the transient package: the object system refuses a null
    // outer for anything but a package.
    ParticleMaterial = ::CreateObject<UParticleMaterial>(UParticleMaterial::StaticClass(), OUTER_Transient,
                                                         FName(NAME_None), 0);
    SpawnVector.X = ResetRange[0].Draw();
    SpawnVector.Y = ResetRange[1].Draw();
    SpawnVector.Z = ResetRange[2].Draw();
    ResetTimer = FRange{ResetDelayMin, ResetDelayMax}.Draw();
    // A nonzero marker is what lets RenderEmitters go on to draw, so it is set only after the
    // material and the drawn values are in place.
    SetupMarker = 1;
}

// Cuts off the supply of new particles in each emitter and leaves live ones alone, then marks the
// actor to be destroyed instead of reset once they are done.
void AEmitter::KillEmitters()
{
    for (UParticleEmitter* Emitter : ParticleSystems)
    {
        if (!Emitter) continue;
        Emitter->EmitterFlags &=
            ~u32(PEF_Respawn | PEF_ResetWhenDone | PEF_DisableWhenDone | PEF_AutomaticRate);
        Emitter->ParticlesPerSecond = 0.0f;
        Emitter->InitialParticlesPerSecond = 0.0f;
        Emitter->bStopSpawning = 1;
    }
    // Bit 0x2 must go as well, or the actor would still be marked for a reset. Other bits survive:
    // 0x6 becomes 0x5.
    EmitterActorFlags = (EmitterActorFlags | 0x1) & ~0x2u;
}

// The kill goes through the virtual method, so a subclass's own version runs when script calls it.
u32 AEmitter::execdoKill(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    KillEmitters();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AEmitter, doKill, 877)

void AEmitter::ReleaseExtraReferences()
{
    // The loop takes each slot by reference so that it can be nulled. The array keeps its length,
    // which is one reason the other loops test for null, and a second release finds nothing to
    // delete.
    for (UParticleEmitter*& Emitter : ParticleSystems)
    {
        if (Emitter) UObject::DeleteObject(Emitter, 3);
        Emitter = nullptr;
    }
    if (ParticleMaterial) UObject::DeleteObject(ParticleMaterial, 3);
    ParticleMaterial = nullptr;
}

// Returns 0 for no response, 1 for an actor that blocks and 2 for one met through its collision
// primitive. The order matters: without CF_CollideWorld, anything with a collision primitive is
// dropped first, so 2 can only come from an emitter that has that flag. Other must not be null.
s32 AEmitter::GetCollisionResponseTo(AActor* Other)
{
    if (!(CollisionFlags & CF_CollideWorld) &&
        ((Other->RuntimeFlags & RF_WorldGeometry) || Other->CollisionPrimitive))
        return 0;
    if (Other == this || (Other->KindFlags & KF_Pawn)) return 0;
    if (Other->CollisionFlags & CF_BlockActors) return 1;
    if ((Other->CollisionFlags & kEmitterTouchPrimitive) && Other->CollisionPrimitive) return 2;
    return 0;
}

void AEmitter::RenderEmitters(FRenderInterface* RI, void* SceneView, void* DrawContext)
{
    if (SetupMarker == 0)
    {
        InitializeEmitter();
        return;
    }
    if (IsBeingDeleted()) return;
    // Installed by the console's render device before anything draws.
    FRenderBackend* Backend = RenderBackendFor(RBP_TransformState);
    check(Backend);
    Backend->ResetTextureTransform();
    RI->InvalidateState();
    // The state is remembered so that it is switched back on at the end only if it was on before.
    const s32 bStateWasOn = Backend->GetGeState(kEmitterPassGeState);
    if (bStateWasOn) Backend->SwitchGeState(kEmitterPassGeState, 0);
    for (UParticleEmitter* Emitter : ParticleSystems)
    {
        if (!Emitter || (Emitter->EmitterFlags & PEF_Disabled)) continue;
        Emitter->Owner = this;
        // Each emitter draws between its own push and pop, so its state changes do not reach the
        // next one. Skipped emitters leave the loop before the push, which keeps the pairs
        // balanced.
        RI->PushState();
        Emitter->Render(RI, SceneView, DrawContext);
        RI->PopState();
    }
    if (bStateWasOn) Backend->SwitchGeState(kEmitterPassGeState, 1);
}

// --- Brushes.

FCoords ABrush::GetLocalToWorldCoords()
{
    // TransformPoint through this frame takes a world point to a local one. With location 50,
    // pre-pivot 5 and scales 2 and 3, world X 80 gives (80 - 50) / 6 + 5 = 10.
    FCoords Frame = GMathConstants.IdentityCoords;
    Frame.Origin = Frame.Origin + (-PivotOffset);
    Frame = Frame.DivideByScale(InnerScale).DivideByRotator(Rotation).DivideByScale(OuterScale);
    Frame.Origin = Frame.Origin + Location;
    return Frame;
}

FCoords ABrush::GetWorldToLocalCoords()
{
    // The inverse of the frame above, so its steps run in the opposite order; a change to one must
    // be mirrored in the other. It takes local X 10 back to world X 80.
    FCoords Frame = GMathConstants.IdentityCoords;
    Frame.Origin = Frame.Origin - Location;
    Frame = Frame.ScaleByScale(OuterScale).RotateByRotator(Rotation).ScaleByScale(InnerScale);
    Frame.Origin = Frame.Origin - (-PivotOffset);
    return Frame;
}

UPrimitive* ABrush::GetPrimitive(s32 PreferDefault)
{
    return Brush ? Brush : AActor::GetPrimitive(PreferDefault);
}

void ABrush::CopyPosRotScaleFrom(ABrush* Other)
{
    // Only the placement is copied; this brush keeps its own model.
    Location = Other->Location;
    Rotation = Other->Rotation;
    PivotOffset = Other->PivotOffset;
    InnerScale = Other->InnerScale;
    OuterScale = Other->OuterScale;
}

void ABrush::InitPosRotScale()
{
    InnerScale = OuterScale = GMathConstants.IdentityScale;
    // The location is cleared too, so a brush must be placed after this call, not before.
    Location = PivotOffset = FVector{0, 0, 0, 0};
    Rotation = FRotator{0, 0, 0};
}

// --- Volumes.

bool AVolume::EncompassesPoint(const FVector& Point)
{
    if (!Brush) return false;
    FTraceHit Hit;
    // CheckPoint answers 0 when the point hits the solid, so 0 means inside. The zero extent tests
    // a bare point, and the hit details are dropped.
    return Brush->CheckPoint(Hit, this, Point, FVector{0, 0, 0, 0}) == 0;
}

u32 AVolume::execEncompasses(FScriptFrame& Stack, void* Result)
{
    // The parameter must be read before FinishParms closes the list.
    AActor* Other = ReadParamOr<AActor*>(Stack, nullptr);
    FinishParms(Stack);
    // A missing actor is outside every volume.
    return WriteResult(Result, u32(Other && EncompassesPoint(Other->Location) ? 1 : 0));
}
IMPLEMENT_NATIVE(AVolume, Encompasses, 909)

u32 AVolume::execEncompassesPoint(FScriptFrame& Stack, void* Result)
{
    const FVector Point = ReadVectorParam(Stack);
    FinishParms(Stack);
    return WriteResult(Result, u32(EncompassesPoint(Point) ? 1 : 0));
}
// Registered by number only, with no name row.
IMPLEMENT_INDEX_NATIVE(AVolume, EncompassesPoint, 804)

// --- Line-of-sight triggers.

void ALineOfSightTrigger::TickScriptAndPhysics(float DeltaTime)
{
    AActor::TickScriptAndPhysics(DeltaTime);
    // Masking both bits demands enabled and not yet triggered: 0x1 passes, 0x3 and 0x0 do not. The
    // draw time must be no older than the previous tick.
    if ((LOSTriggerFlags & 0x3) == 0x1 && WatchedActor && WatchedActor->LastDrawnTime >= LastCheckTime)
    {
        for (AController* Controller = LevelInfo->ControllerList; Controller;
             Controller = Controller->NextController)
        {
            APlayerController* Player = APlayerController::CastObject(Controller);
            if (!Player || !Player->Player || !Player->Player->IsA(UViewport::StaticClass())) continue;
            // Range is measured from the view target to this trigger, not to the watched actor.
            AActor* Viewer = Player->ViewTarget;
            // A player without a view target sees nothing.
            if (!Viewer || (Viewer->Location - Location).SizeSquared() > SightRange * SightRange) continue;
            const FVector Dir = (WatchedActor->Location - Viewer->Location).NormalOrZero();
            // The facing comes from the controller's rotation, while the position comes from its
            // view target.
            const FVector Forward = GMathConstants.IdentityCoords.DivideByRotator(Player->Rotation).XAxis;
            if (Dir.Dot(Forward) > SightCosine)
            {
                FTraceHit Hit;
                Level->TraceLine(Hit, this, WatchedActor->Location, Viewer->Location, kSightTraceFlags,
                                 FVector{0, 0, 0, 0});
                if (!Hit.Actor) RaiseActorEvent(this, "PlayerSeesMe", Player);
            }
            // Reached whether or not the target was seen, so the first player who passes the
            // checks above decides alone.
            break;
        }
    }
    // Stored on every tick, even with the trigger disabled, so the next draw-time test covers just
    // one tick.
    LastCheckTime = LevelInfo->LevelTimeCopy;
}
