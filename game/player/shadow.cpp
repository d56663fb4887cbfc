// Blob shadows: the point under the caster, the ground there (the caster's
// own floor, or at most two downward traces that look through pawns and the
// pass-through actors), the flat pose on that ground and the fade with the
// caster's height; the single-player program's per-frame placement, with the
// foot bones looked up by name and the dynamic shadow turned and stretched
// along the feet.
#include "game/player/character.h"

#include "core/base/program_variant.h"
#include "core/natives/natives_operands.h"
#include "engine/actor/actor_natives.h"
#include "engine/gameplay/pawn.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{

// The ground traces: the trace flags, their length and the raise above the feet.
constexpr u32 kShadowTraceFlags = TRACE_World;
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

// The player controller's flag bit that tells script whether the robot's
// shadow found its ground this frame.
constexpr u32 kTockShadowPlacedPlayerFlag = 0x2;
// A dynamic shadow's caster with both of these (KindFlags bit 6, PawnFlags
// bit 5) keeps its shadow as it is.
constexpr u32 kShadowHeldKindFlag = KF_Throwable;
constexpr u32 kShadowHeldPawnFlag = PAWN_TickSuspended;

// Both foot bone indices from the caster's skeleton, by name; a caster
// without a skeletal mesh leaves them -1 and the look-up is tried again.
void FindFootBones(AKVTShadow* Shadow)
{
    static const FName RightFoot = FName::FromText("B R Foot", 1);
    static const FName LeftFoot = FName::FromText("B L Foot", 1);
    Shadow->FootBoneA = -1;
    Shadow->FootBoneB = -1;
    AActor* Caster = Shadow->ShadowOwner;
    if (!Caster->Mesh || !Caster->Mesh->IsA(USkeletalMesh::StaticClass())) return;
    // The caster's own instance, made when it has none yet (asking for the
    // shadow's would hand the shadow an instance of the caster's mesh and
    // leave the caster's possibly missing).
    auto* Instance = USkeletalMeshInstance::CastObject(Caster->Mesh->GetInstanceForActor(Caster));
    if (!Instance) return;
    Shadow->FootBoneA = Instance->FindBoneIndex(RightFoot);
    Shadow->FootBoneB = Instance->FindBoneIndex(LeftFoot);
    Shadow->ShadowFlags |= SHADOW_FootBonesFound;
}

// The triangle waves of the dynamic shadow's turn, over one turn e in [0, 1):
// S rises 0, 1, 0, -1, 0; C falls 1, 0, -1 and rises back through 0 to 1.
float ShadowTurnSine(double E)
{
    if (E < 0.0 || E >= 1.0) return 0.0f;
    if (E < 0.25) return float(4.0 * E);
    if (E < 0.75) return float(2.0 - 4.0 * E);
    return float(4.0 * E - 4.0);
}

float ShadowTurnCosine(double E)
{
    if (E < 0.0 || E >= 1.0) return 1.0f;
    if (E < 0.5) return float(1.0 - 4.0 * E);
    return float(4.0 * E - 3.0);
}

} // namespace

s32 AKVTShadow::Tick(float DeltaTime, s32 TickType)
{
    (void)DeltaTime, (void)TickType;
    if (!GBuildSinglePlayer) return 1;
    if (ShadowOwner && !(ShadowFlags & SHADOW_FootBonesFound)) FindFootBones(this);
    UpdateShadow();
    return 1;
}

s32 AKVTTockShadow::Tick(float DeltaTime, s32 TickType)
{
    (void)DeltaTime, (void)TickType;
    if (!GBuildSinglePlayer) return 1;
    if (!ShadowOwner)
    {
        if (Level) Level->DestroyActor(this, 0);
        return 0;
    }
    if (!(ShadowFlags & SHADOW_FootBonesFound))
    {
        FootBoneA = FootBoneB = -1;
        ShadowFlags |= SHADOW_FootBonesFound;
    }
    const s32 Placed = UpdateShadow();
    // The robot's controller reaches the player through its game info.
    const APawn* Robot = APawn::CastObject(ShadowOwner);
    if (AEAIController* Controller = Robot ? AEAIController::CastObject(Robot->Controller) : nullptr)
    {
        AGameInfo* Game = Controller->GameInfo;
        if (auto* Player = Game ? AEPlayerController::CastObject(Game->PlayerController) : nullptr)
            Player->PlayerFlags = (Player->PlayerFlags & ~kTockShadowPlacedPlayerFlag) |
                                  (Placed ? kTockShadowPlacedPlayerFlag : 0u);
    }
    return 1;
}

FRotator AKVTDynamicShadow::TurnAlongFeet(const FRotator& Placed, const FVector& FeetLine)
{
    s32 Yaw = FeetLine.ToRotator().Yaw; // 0 for feet at one spot
    if (Yaw < Placed.Yaw) Yaw += 65536;
    const double E = double(Yaw - Placed.Yaw) / 65536.0;
    const float Pitch = float(Placed.Pitch);
    return FRotator{s32(ShadowTurnCosine(E) * Pitch), Yaw, s32(ShadowTurnSine(E) * Pitch)};
}

s32 AKVTDynamicShadow::Tick(float DeltaTime, s32 TickType)
{
    (void)DeltaTime, (void)TickType;
    if (!GBuildSinglePlayer) return 1;
    if (ShadowOwner)
    {
        const APawn* Pawn = APawn::CastObject(ShadowOwner);
        if ((ShadowOwner->KindFlags & kShadowHeldKindFlag) && Pawn && (Pawn->PawnFlags & kShadowHeldPawnFlag))
            return 1;
    }
    else
    {
        UpdateShadow();
        return 1;
    }
    if (!(ShadowFlags & SHADOW_FootBonesFound)) FindFootBones(this);
    UpdateShadow();

    FVector Spread{};
    auto* Instance = USkeletalMeshInstance::CastObject(ShadowOwner->MeshInstance);
    if (FootBoneA >= 0 && FootBoneB >= 0 && Instance)
    {
        const FVector Right = Instance->GetBoneCoords(FootBoneA).Origin;
        const FVector Left = Instance->GetBoneCoords(FootBoneB).Origin;
        Spread = Left - Right;
        Spread.Z = 0.0f;
        Spread.W = 0.0f;
    }
    const float Width = Spread.Size();

    Rotation = TurnAlongFeet(Rotation, Spread);

    float X = DrawScale3D.X;
    if (Width > FootSpreadLimit) X *= Width / FootSpreadLimit;
    DrawScale3D = {X, DrawScale3D.Y, BaseScale.Z, BaseScale.W};
    return 1;
}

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
