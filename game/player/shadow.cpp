// Blob shadows: the point under the caster, the ground there (the caster's
// own floor, or at most two downward traces that look through pawns and the
// pass-through actors), the flat pose on that ground and the fade with the
// caster's height.
#include "game/game_classes.h"

#include "core/natives/natives_operands.h"
#include "engine/actor/actor_natives.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/runtime/pawn.h"
#include "engine/world/level.h"
#include "engine/world/trace_hit.h"

namespace
{

// The ground traces: the trace flags, their length and the raise above the feet.
constexpr u32 kShadowTraceFlags = 70;
constexpr float kShadowTraceLength = 300.0f;
constexpr float kShadowTraceRaise = 5.0f;
// The foot point in a foot bone's frame.
constexpr float kFootForward = 11.598f;
constexpr float kFootSide = 12.714f;
// PawnFlags bit 19 of a caster: its shadow lies flat whatever its floor.
constexpr u32 kShadowFlatFloorPawnFlag = 1u << 19;
// The actor flags of actors the ground trace looks through: the fourth word
// bits 17, 18 and 20 (and bit 2, pawns), the sixth word bit 10.
constexpr u32 kShadowPassKindFlags = KF_Pawn | (1u << 17) | (1u << 18) | (1u << 20);
constexpr u32 kShadowPassListFlags = 1u << 10;

bool IsShadowGround(const AActor* Hit)
{
    return Hit && !(Hit->KindFlags & kShadowPassKindFlags) && !(Hit->ListFlags & kShadowPassListFlags);
}

} // namespace

s32 AKVTShadow::UpdateShadow()
{
    AActor* Caster = ShadowOwner;
    if (!Caster)
    {
        if (Level) Level->DestroyActor(this, 0);
        return 0;
    }
    FVector Centre = Caster->Location;
    if (FootBoneA >= 0 && FootBoneB >= 0 && Caster->MeshInstance)
    {
        Caster->MeshInstance->SetActor(Caster);
        if (USkeletalMeshInstance* Instance = USkeletalMeshInstance::CastObject(Caster->MeshInstance))
        {
            const FCoords A = Instance->GetBoneCoords(FootBoneA);
            const FCoords B = Instance->GetBoneCoords(FootBoneB);
            const FVector FootA = A.Origin + A.XAxis * kFootForward + A.YAxis * kFootSide;
            const FVector FootB = B.Origin + B.XAxis * kFootForward + B.YAxis * kFootSide;
            Centre.X = (FootA.X + FootB.X) * 0.5f;
            Centre.Y = (FootA.Y + FootB.Y) * 0.5f;
        }
    }
    const float FootHeight = Caster->Location.Z - Caster->CollisionHeight;

    FVector Ground, Normal;
    if (ShadowFlags & SHADOW_UseOwnerFloor)
    {
        // A caster that is no pawn has no floor of its own: it counts as flat.
        const APawn* Pawn = APawn::CastObject(Caster);
        Normal = Pawn && !(Pawn->PawnFlags & kShadowFlatFloorPawnFlag) ? Pawn->FloorNormal
                                                                       : FVector{0.0f, 0.0f, 1.0f, 0.0f};
        Ground = {Centre.X, Centre.Y, FootHeight, 0.0f};
    }
    else
    {
        if (!Level) return 0;
        TraceDepth = 0;
        const FVector Down{0.0f, 0.0f, kShadowTraceLength, 0.0f};
        const FVector Start{Centre.X, Centre.Y, FootHeight + kShadowTraceRaise, 0.0f};
        FVector End = Start - Down;
        FTraceHit Hit;
        Level->TraceLine(Hit, Caster, End, Start, kShadowTraceFlags, kZeroVector);
        // One continuation below a miss or a pass-through hit: the second
        // trace's hit stands whatever it is.
        FVector From = End;
        while (!IsShadowGround(Hit.Actor))
        {
            if (++TraceDepth >= 2) break;
            End = From - Down;
            Hit = FTraceHit();
            Level->TraceLine(Hit, Caster, End, From, kShadowTraceFlags, kZeroVector);
            From = Hit.Actor ? Hit.Location - FVector{0.0f, 0.0f, 1.0f, 0.0f} : End;
        }
        if (!Hit.Actor) return 0;
        Ground = Hit.Location;
        Normal = Hit.Normal;
    }

    const FVector Side = Normal.Cross(FVector{0.0f, 0.0f, 1.0f, 0.0f});
    FVector Forward = Side.Cross(Normal);
    if (Forward.Z > -0.001f && Forward.Z < 0.001f) Forward.Z = 0.0f;
    Rotation = Forward.ToRotator();
    Location = Ground + Normal * 5.0f;

    const float Fade = 1.0f - (Ground - Caster->Location).Size() / FadeDistance;
    DrawScale3D = {BaseScale.X * Fade, BaseScale.Y * Fade, BaseScale.Z * Fade, 0.0f};
    if (!(DrawScale3D.X < 0.0f && DrawScale3D.Y < 0.0f))
        Opacity = DrawScale3D.X < DrawScale3D.Y ? DrawScale3D.X : DrawScale3D.Y;
    return 1;
}

u32 AKVTShadow::execUpdateShadow(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteBool(Result, UpdateShadow() != 0);
}
IMPLEMENT_INDEX_NATIVE(AKVTShadow, UpdateShadow, 1502)
