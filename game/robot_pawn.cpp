// The robot pawn: its tick with the catch-up behind its player's view, its
// braking movement with the push away from its player (physics mode 3), its
// shadow, visibility bones, bone attachments and free-space test. The
// single-player program's robot serves the one player, and its tick leaves
// out the pose and the bone attachments.
#include "game/creatures.h"
#include "game/game_classes.h"

#include "game/player/player_controller.h"

#include "core/base/program_variant.h"

#include "core/natives/natives_operands.h"
#include "engine/actor/actor_natives.h"
#include "engine/gameplay/info.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{

constexpr float kCatchUpDistanceSquared = 160000.0f; // 400 units
constexpr float kCatchUpInViewDot = 0.3f;
constexpr float kCatchUpBehindView = -50.0f;
constexpr s32 kCatchUpFirstTurn = -10000;
constexpr s32 kCatchUpSecondTurn = 20000;
constexpr u32 kCatchUpTraceFlags = TRACE_Blocking | TRACE_RespondingOnly | TRACE_SingleResult;
constexpr u8 kCatchUpMoveKind = 3;
// A base with bIsPlayerCharacter carries the robot: no catch-up on it.
constexpr u32 kRobixCarryingBase = KF_PlayerKind;
constexpr float kPushReach = 1.5f;
constexpr float kPushGain = 75.0f;
constexpr float kPushDecay = 0.75f;
constexpr float kPushNormalEpsilonSquared = 1e-7f;
// A slower flow of the volume moves only pawns with bIsPlayerCharacter.
constexpr float kRobixFlowSpeedSquared = 90000.0f;
constexpr u32 kRobixSpotFlags = TRACE_GroupSelect;
// The served player lets companions show their shadow (ControlFlags bit 17).
constexpr u32 kRobixShadowAllowed = KVTCTRL_PawnGivesShadow;
// The engine pawn flag that hides the robot's shadow.
constexpr u32 kRobixShadowHidden = 0x20;

const FVector kRobixUp{0.0f, 0.0f, 1.0f, 0.0f};

// The player pawn of the robot's player; null without one.
AEPawn* PlayerPawnOf(const AKVTRobix* Robot)
{
    const AEPlayerController* Player = AEPlayerController::CastObject(Robot->OwningPlayer());
    return Player ? Player->EPawn : nullptr;
}

} // namespace

void PlaceBoneAttachedActors(AActor* Actor)
{
    USkeletalMesh* Skeletal = USkeletalMesh::CastObject(Actor->Mesh);
    if (!Skeletal) return;
    for (s32 i = 0; i < Actor->Attached.Num(); i++)
        if (AActor* Child = Actor->Attached[i]; Child && !Child->AttachBone.IsNone())
            Skeletal->UpdateBoneAttachment(Actor, Child);
}

AKVTRobix::AKVTRobix()
{
    const FName None(NAME_None);
    for (FName& Name : AnimNames)
        Name = None;
}

APlayerController* AKVTRobix::OwningPlayer() const
{
    const AGameInfo* Game = LevelInfo ? LevelInfo->Game : nullptr;
    if (!Game) return nullptr;
    // The single-player game has one player, whatever the index says.
    if (GBuildSinglePlayer) return Game->PlayerController;
    // Mended: the index picks one of the two controllers only when it is 0
    // or 1; any other index belongs to no player.
    if (PlayerIndex == 0) return Game->PlayerController1;
    if (PlayerIndex == 1) return Game->PlayerController2;
    return nullptr;
}

s32 AKVTRobix::Tick(float DeltaTime, s32 TickType)
{
    // The single-player program leaves the pose and the bone attachments to
    // the mesh's own passes.
    if (!GBuildSinglePlayer)
    {
        if (USkeletalMesh* Skeletal = USkeletalMesh::CastObject(Mesh))
            if (USkeletalMeshInstance* Instance = GetSkeletalInstance())
                Instance->EnsurePoseEvaluated(this, Skeletal);
        UpdateAttachedActors();
    }
    if ((!Base || !(Base->KindFlags & kRobixCarryingBase)) && !(MoveBlockFlags & ROBIX_CatchUpBlocked))
        CatchUpWithPlayer();
    return AEPawn::Tick(DeltaTime, TickType);
}

void AKVTRobix::UpdateAttachedActors()
{
    PlaceBoneAttachedActors(this);
}

void AKVTRobix::CatchUpWithPlayer()
{
    if (RobixFlags & ROBIX_NoCatchUp) return;
    AEPawn* PlayerPawn = PlayerPawnOf(this);
    AController* View = PlayerPawn ? PlayerPawn->Controller : nullptr;
    if (!View || !Level) return;
    const FVector Forward = GMathConstants.IdentityCoords.DivideByRotator(View->Rotation).XAxis;
    const float Ahead = (Location - View->Location).NormalOrZero().Dot(Forward);
    if ((Location - PlayerPawn->Location).SizeSquared() <= kCatchUpDistanceSquared ||
        Ahead >= kCatchUpInViewDot)
        return;

    FVector Candidate = View->Location + Forward * kCatchUpBehindView;
    Candidate.Z = PlayerPawn->Location.Z;
    const s32 Turns[3] = {0, kCatchUpFirstTurn, kCatchUpSecondTurn};
    for (s32 Turn : Turns)
    {
        // Decided: the candidates turn about the viewer (a vertical axis
        // through its location), so that all three lie 50 units from it.
        if (Turn) Candidate = View->Location + (Candidate - View->Location).RotateAboutAxis(Turn, kRobixUp);
        FTraceHit Hit;
        if (!Level->TraceLine(Hit, PlayerPawn, Candidate, PlayerPawn->Location, kCatchUpTraceFlags,
                              kZeroVector))
            return;
        if (Level->SetActorLocation(this, Candidate)) return;
    }
    if (AEAIController* AI = AEAIController::CastObject(Controller))
        AI->MoveToDestination(Location, kCatchUpMoveKind, FName(NAME_None), 0, 0);
}

void AKVTRobix::CalcVelocity(const FVector& AccelDir, float DeltaTime, float MaxSpeed, float Friction,
                             s32 bFluid, s32 bBrake)
{
    UpdateVelocity(AccelDir, bFluid, bBrake, DeltaTime, MaxSpeed, Friction);
}

void AKVTRobix::StepSwimmingPhysics(float DeltaTime, s32 Iterations)
{
    (void)Iterations;
    if (LeftTheLevel()) return;
    APhysicsVolume* Volume = PhysicsVolume;
    const FVector AccelDir = Acceleration.NormalOrZero();
    CalcVelocity(AccelDir, DeltaTime, WalkTopSpeed, Volume ? Volume->GroundFriction : 0.0f, 0, 1);

    FVector Flow = Volume ? Volume->FlowVelocity : kZeroVector;
    if (!(IsPawnFlagSet() || Flow.SizeSquared() > kRobixFlowSpeedSquared)) Flow = kZeroVector;
    if (RobixFlags & ROBIX_PushAway)
    {
        // Without its player there is nothing to keep away from.
        if (const AEPawn* PlayerPawn = PlayerPawnOf(this))
        {
            FVector Away = Location - PlayerPawn->Location;
            Away.Z = 0.0f;
            const float Overlap = (CollisionRadius + PlayerPawn->CollisionRadius) * kPushReach - Away.Size();
            const float Speed = (Overlap > 0.0f ? Overlap : 0.0f) * kPushGain;
            const FVector Dir = Away.SizeSquared() < kPushNormalEpsilonSquared ? Away : Away.NormalOrZero();
            PushVelocity = PushVelocity + Dir * Speed * DeltaTime;
        }
    }
    else
        PushVelocity = kZeroVector;
    const FVector Move = (Velocity + Flow + PushVelocity) * DeltaTime;
    PushVelocity = PushVelocity * kPushDecay;
    MoveFreely(Move, DeltaTime);
}

AActor* AKVTRobix::GetShadow()
{
    if (PawnFlags & kRobixShadowHidden) return nullptr;
    const AKVTPlayerController* Leader =
        AKVTPlayerController::CastObject(KorvathLeaderController(AEAIController::CastObject(Controller)));
    return Leader && (Leader->ControlFlags & kRobixShadowAllowed) ? Shadow : nullptr;
}

void AKVTRobix::GetVisibilityBonePoints(TArray<FVector>& Points)
{
    static const FName Bones[6] = {
        FName::FromText("B Torso", 1),
        FName::FromText("B Pelvis", 1),
        FName::FromText("B R UpperForearm B", 1),
        FName::FromText("B R LowerForearm B", 1),
        FName::FromText("B L UpperForearm B", 1),
        FName::FromText("B L LowerForearm B", 1),
    };
    for (const FName& Bone : Bones)
    {
        // Without a skeletal instance the query writes nothing: the origin.
        FCoords Frame{};
        GetBoneCoords(Bone, Frame, 0);
        Points.AddItem(Frame.Origin);
    }
}

bool AKVTRobix::IsSpotFree(const FVector& Point)
{
    if (!Level) return false;
    FTraceHit Hit;
    return Level->CheckPointNearest(Hit, Point, CylinderExtent(), kRobixSpotFlags, LevelInfo, true);
}

u32 AKVTRobix::execIsSpotFree(FScriptFrame& Stack, void* Result)
{
    const FVector Point = ReadVectorParam(Stack);
    FinishParms(Stack);
    return WriteBool(Result, IsSpotFree(Point));
}
IMPLEMENT_INDEX_NATIVE(AKVTRobix, IsSpotFree, 1528)
