// The player character: the dive roll's fit and room tests, the trace
// query, the after-image, the bone attachments, the shadow hand-off and the
// riding pose; and the pulse field that stuns the pawns around it.
#include "game/game_classes.h"
#include "game/player/player_controller.h"

#include "game/korvath.h"

#include "framework/tarsis.h"
#include "game/korvath.h"

#include "core/natives/natives_operands.h"
#include "engine/actor/actor_natives.h"
#include "engine/mesh/mesh_draw.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/render/actor_render_record.h"
#include "engine/world/ai_support.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The check flags of the fit and room tests.
constexpr u32 kVessaCheckFlags = TRACE_GroupSelect;
// The trace query's flags.
constexpr u32 kVessaTraceFlags = TRACE_World | TRACE_GroupD;
// The room test's box: raised by this much and this much shorter.
constexpr float kRoomRaise = 20.0f;
// The riding animations' tween time.
constexpr float kRideTween = 0.1f;
// Actor flags (fourth word): the actor is a pawn, a player character.
constexpr u32 kVessaPawnKind = KF_Pawn;
constexpr u32 kVessaPlayerKind = KF_PlayerKind;
// Actor flags (sixth word) bit 21, bMounted: the pawn rides something.
constexpr u32 kMountedListFlag = 1u << 21;
// Physics modes in which the shadow keeps to the pawn's own floor.
constexpr u8 kShadowTracedPhysicsA = PHYS_Falling;
constexpr u8 kShadowTracedPhysicsB = PHYS_Last;

struct FPulseNameParms
{
    FName Name;
};
// Parameter block of the two events the pulse field raises on itself, naming the pawn concerned.
struct FPulsePawnParms
{
    AActor* Pawn;
};

} // namespace

AKVTVessa::AKVTVessa()
{
    const FName None(NAME_None);
    RideOffsetLeftAnim = RideOffsetRightAnim = RideLeanLeftAnim = RideLeanRightAnim = None;
    RideNegativeAnim = RidePositiveAnim = None;
    for (FName& Name : AnimNames)
        Name = None;
}

// The base tick runs first, then the attachments and the after-image timer. The flag is cleared
// only once the time falls below zero, so a timer at exactly 0 lasts one more tick.
s32 AKVTVessa::Tick(float DeltaTime, s32 TickType)
{
    const s32 Result = AEPawn::Tick(DeltaTime, TickType);
    if (CharacterFlags & KVTCHAR_KeepAttachmentsPlaced)
    {
        // The pose is evaluated before the attachments are placed, since they take their places
        // from the bones. With a mesh that is not skeletal, the placing still runs.
        if (USkeletalMesh* Skeletal = USkeletalMesh::CastObject(Mesh))
            if (USkeletalMeshInstance* Instance = GetSkeletalInstance())
                Instance->EnsurePoseEvaluated(this, Skeletal);
        PlaceBoneAttachments();
    }
    // The after-image's timer counter is its remaining time. Mended: without
    // an after-image actor there is no time to run down (nothing is drawn).
    if ((CharacterFlags & KVTCHAR_AfterImage) && AfterImage && (AfterImage->TimerElapsed -= DeltaTime) < 0.0f)
        CharacterFlags &= ~KVTCHAR_AfterImage;
    return Result;
}

void AKVTVessa::PlaceBoneAttachments()
{
    PlaceBoneAttachedActors(this);
}

// Height comes before Radius here, the reverse of SetCollisionSize. The level's check returns true
// when nothing is in the way; without a level the answer is false, meaning not free.
bool AKVTVessa::IsLocationFree(const FVector& Point, float Height, float Radius)
{
    if (!Level) return false;
    FTraceHit Hit;
    return Level->CheckPointNearest(Hit, Point, FVector{Radius, Radius, Height, 0.0f}, kVessaCheckFlags,
                                    LevelInfo, true);
}

// Besides its answer, this leaves the horizontal direction of the obstacle in BlockNormal, or zero
// when there is room. Without a level it returns false and BlockNormal keeps its old value.
bool AKVTVessa::IsRoomBlocked()
{
    if (!Level) return false;
    FTraceHit Hit;
    // The extents are half sizes, so the top stays where it was and the bottom rises by twice
    // kRoomRaise. With a CollisionHeight of 50 the box spans -10 to +50 around Location, and low
    // obstacles do not count.
    const FVector Centre = Location + FVector{0.0f, 0.0f, kRoomRaise, 0.0f};
    // One unit narrower on each side, so a wall flush with the character's cylinder is not met.
    const FVector Extent{CollisionRadius - 1.0f, CollisionRadius - 1.0f, CollisionHeight - kRoomRaise, 0.0f};
    const bool bFree = Level->CheckPointNearest(Hit, Centre, Extent, kVessaCheckFlags, LevelInfo, true);
    // The vertical part is dropped before normalizing: (0.6, 0, 0.8) gives (1, 0, 0), and a purely
    // vertical normal gives zero.
    const FVector Flat = bFree ? kZeroVector : FVector{Hit.Normal.X, Hit.Normal.Y, 0.0f, 0.0f};
    BlockNormal = Flat.NormalOrZero();
    return !bFree;
}

s32 AKVTVessa::SetCollisionSize(s32 SkipEncroachTest, float Radius, float Height)
{
    // Has to be worked out before the base call, which changes the sizes compared here.
    const bool bGrowing = Radius > CollisionRadius || Height > CollisionHeight;
    const s32 Result = AEPawn::SetCollisionSize(SkipEncroachTest, Radius, Height);
    static const FName DiveRoll = FName::FromText("s_PlayerDiveRoll", 1);
    static const FName CollisionFix = FName::FromText("s_CollisionFix", 1);
    // The dive roll is the controller's state, but the pawn itself enters the fix state.
    // IsRoomBlocked stands last because it measures the new size and overwrites BlockNormal, which
    // should happen only for a roll that is growing back.
    if (Controller && bGrowing && KorvathStateName(Controller) == DiveRoll && IsRoomBlocked())
        GotoStateAndLabel(CollisionFix, FName(NAME_None));
    return Result;
}

FColor AKVTVessa::AfterImageColor() const
{
    // Keeps a zero or tiny fade time out of the division below and gives plain white instead.
    if (!(AfterImageFadeTime > 0.001f)) return FColor{255, 255, 255, 255};
    const float Remaining = AfterImage ? AfterImage->TimerElapsed : 0.0f;
    const float Fraction = std::min((Remaining + GTickDeltaTime) / AfterImageFadeTime, 1.0f);
    // The first two components climb from 100 towards 170 as the time runs out, while the third
    // stays at 225. With a fade time of 2 and 1 left, tick time included, the fraction is 0.5 and
    // they are 100 + 35 = 135.
    const u8 A = u8(100 + (appTruncToInt((1.0f - Fraction) * 70.0f) & 0xFF));
    return FColor{A, A, 225, 255};
}

void AKVTVessa::OnMeshDrawn(const void* Lights)
{
    if (!(CharacterFlags & KVTCHAR_AfterImage) || !AfterImage || !AfterImage->Mesh) return;
    UMeshInstance* Ghost = AfterImage->Mesh->GetInstanceForActor(AfterImage);
    // The after-image takes the character's place before its render record is updated and its
    // matrix is read, or both would use the previous position. It is moved even if the next test
    // finds nothing to draw with.
    AfterImage->Location = Location;
    AfterImage->Rotation = Rotation;
    if (AfterImage->RenderProxy) static_cast<FActorRenderRecord*>(AfterImage->RenderProxy)->Update(0);
    if (!Ghost || !GMeshDrawnContext) return;
    // Drawn unlit in its own colour, with the character's pose.
    FMeshDrawItem Item;
    Item.Actor = AfterImage;
    Item.LocalToWorld = AfterImage->GetLocalToWorldMatrix();
    Item.OwnColor = AfterImageColor();
    Item.Flags = MDF_Unlit | MDF_OwnColor;
    Ghost->Draw(Item, MeshInstance, GMeshDrawnContext, static_cast<const FLightNode*>(Lights), 0);
}

// Returns the shadow only when a Korvath player controller has KVTCTRL_PawnGivesShadow set, and
// null otherwise. The floor flag is refreshed on each successful call.
AActor* AKVTVessa::GetShadow()
{
    AKVTPlayerController* Player = AKVTPlayerController::CastObject(Controller);
    if (!Player || !(Player->ControlFlags & KVTCTRL_PawnGivesShadow) || !Shadow) return nullptr;
    // The owner's floor is used in all physics modes but these two, and only while bit 0 of
    // HudModeFlags3 is clear. The flag stays on the shadow between calls, so both outcomes must be
    // written.
    const bool bOwnFloor = PhysicsMode != kShadowTracedPhysicsA && PhysicsMode != kShadowTracedPhysicsB &&
                           !(Player->HudModeFlags3 & 1u);
    if (bOwnFloor)
        Shadow->ShadowFlags |= SHADOW_UseOwnerFloor;
    else
        Shadow->ShadowFlags &= ~SHADOW_UseOwnerFloor;
    return Shadow;
}

// Turns the follower's spring state into two signed weights, Offset and Lean, and plays the riding
// animations with them on channels 2 and 3. It reads values that AKVTTrackFollower::Tick updates.
void AKVTVessa::UpdateRidePose()
{
    USkeletalMeshInstance* Instance = GetSkeletalInstance();
    // Gives channel 0 full weight and silences the two riding channels. The flag is not cleared
    // here, so riding poses stay off until something else clears it.
    if (PoseFlags & EPAWNPOSE_ResetRidePose)
    {
        if (!Instance) return;
        Instance->SetChannelBlendAlpha(0, 1.0f);
        Instance->SetChannelBlendAlpha(2, 0.0f);
        Instance->SetChannelBlendAlpha(3, 0.0f);
        return;
    }
    AKVTTrackFollower* Follower = RideActor;
    ASceneManager* Scene = Follower ? Follower->TrackScene : nullptr;
    if (!Scene || !(Scene->FollowSceneFlags & SCENE_RideActive)) return;
    FVector OnPath;
    Scene->GetPathLocationAt(OnPath, Follower->TrackParameter);
    const FCoords Frame = GMathConstants.IdentityCoords.DivideByRotator(Follower->Rotation);
    // Signed distance from the follower to the path point, measured along the follower's own Y
    // axis.
    const float Right = (OnPath - Follower->Location).Dot(Frame.YAxis);
    const float Width = Scene->TrackWidth;
    // The gap between the two springs as a share of three quarters of the track width, scaled by
    // the sway spring's stiffness over mass. With a width of 100 and a ratio of 1, a gap of 30
    // gives 0.4.
    float Lean = (Follower->SwayPosition - Follower->LagPosition) /
                 (Width * 0.75f * Follower->SwayStiffness / Follower->SwayMass);
    float Offset = (Follower->SteerOffset.Y + Right - Follower->SwayPosition) /
                   (Width * 0.25f * Follower->LagStiffness / Follower->LagMass);
    // Rest is the share left to neither pose. Sum is never below 1, so the divisions are safe from
    // zero and keep the signs: 0.3 and -0.2 stay as they are, while 1.5 and -0.5 have a sum of 2
    // and become 0.75 and -0.25.
    const float Rest = std::max(1.0f - std::fabs(Offset) - std::fabs(Lean), 0.0f);
    const float Sum = Rest + std::fabs(Offset) + std::fabs(Lean);
    Offset /= Sum;
    Lean /= Sum;
    const FName None(NAME_None);
    auto Play = [&](s32 Channel, FName Anim, float Weight)
    { PlayAnimWithNotify(Channel, Anim, 0, None, Weight, kRideTween, 1, 0, 0); };
    switch (RideStyle)
    {
    case KVTRIDE_TwoChannel:
        // The sign picks the animation and the size is its weight. At exactly zero the left one is
        // played with no weight.
        Play(2, Offset > 0.0f ? RideOffsetRightAnim : RideOffsetLeftAnim, std::fabs(Offset));
        Play(3, Lean > 0.0f ? RideLeanRightAnim : RideLeanLeftAnim, std::fabs(Lean));
        break;
    case KVTRIDE_OneChannel:
        // For a zero or negative offset no call is made, so channel 2 is left as it was.
        if (Offset > 0.0f) Play(2, RidePositiveAnim, std::fabs(Offset));
        break;
    case KVTRIDE_TwoSided:
        Play(2, Offset > 0.0f ? RidePositiveAnim : RideNegativeAnim, std::fabs(Offset));
        break;
    default:
        break;
    }
}

// --- Natives.

u32 AKVTVessa::execIsLocationFree(FScriptFrame& Stack, void* Result)
{
    // Each read consumes the next operand of the script call, so the reads must keep the order of
    // the script's parameters. An omitted height or radius falls back on the character's own size.
    const FVector Point = ReadVectorParam(Stack);
    const float Height = ReadParamOr<float>(Stack, CollisionHeight);
    const float Radius = ReadParamOr<float>(Stack, CollisionRadius);
    FinishParms(Stack);
    return WriteBool(Result, IsLocationFree(Point, Height, Radius));
}
IMPLEMENT_INDEX_NATIVE(AKVTVessa, IsLocationFree, 1529)

u32 AKVTVessa::execIsRoomBlocked(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteBool(Result, IsRoomBlocked());
}
IMPLEMENT_INDEX_NATIVE(AKVTVessa, IsRoomBlocked, 1285)

u32 AKVTVessa::execTraceForHit(FScriptFrame& Stack, void* Result)
{
    u8* OutLocation = ReadOutParam(Stack);
    u8* OutNormal = ReadOutParam(Stack);
    const FVector End = ReadVectorParam(Stack);
    alignas(16) u8 LocalStart[16];
    const FVector Start = ReadStructRefAs<FVector>(Stack, LocalStart, &Location);
    FinishParms(Stack);
    AActor* HitActor = nullptr;
    if (Level)
    {
        FTraceHit Hit;
        const float Half = CollisionRadius * 0.5f;
        // TraceLine returns false when it meets something, and it takes the end before the start.
        // Without a hit actor the script's two variables stay untouched and the result is null.
        if (!Level->TraceLine(Hit, this, End, Start, kVessaTraceFlags, FVector{Half, Half, 1.0f, 0.0f}) &&
            Hit.Actor)
        {
            HitActor = Hit.Actor;
            // Twelve bytes are X, Y and Z; the fourth component of the engine's vector must not be
            // written into the script's variable.
            if (OutLocation) std::memcpy(OutLocation, &Hit.Location, 12);
            if (OutNormal) std::memcpy(OutNormal, &Hit.Normal, 12);
        }
    }
    return WriteResult(Result, HitActor);
}
IMPLEMENT_INDEX_NATIVE(AKVTVessa, TraceForHit, 1280)

u32 AKVTVessa::execSetRideActor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Actor = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    // An actor that is not a track follower becomes null, which makes UpdateRidePose return early.
    // The style goes back to two channels on each call, so another style has to be set afterwards.
    RideActor = AKVTTrackFollower::CastObject(Actor);
    RideStyle = KVTRIDE_TwoChannel;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTVessa, SetRideActor, 1904)

u32 AKVTVessa::execUpdateRidePose(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    UpdateRidePose();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTVessa, UpdateRidePose, 1905)

// --- The pulse field.

void AKVTPulseField::StunPawnsInRange()
{
    static const FName Stunned = FName::FromText("Stunned", 1);
    static const FName StunnedState = FName::FromText("s_Stunned", 1);
    static const FName ThrowAlert = FName::FromText("s_ThrowPawnAlert", 1);
    // The candidates come from the level's target list, not from a search of the world, so a pawn
    // missing from that list is not affected.
    UTargetInfoManager* Targets = LevelInfo ? LevelInfo->TargetInfoManager : nullptr;
    if (!Targets) return;
    const float RadiusSquared = OuterRadius * OuterRadius;
    for (UTargetInfoNode* Node = Targets->FirstNode; Node; Node = Node->NextNode)
    {
        AActor* Q = Node->Target;
        if (!Q || !(Q->KindFlags & kVessaPawnKind)) continue;
        APawn* Pawn = APawn::CastObject(Q);
        if (!Pawn || Pawn->Health <= 0) continue;
        // The companion's field spares its own player character.
        if (Q->KindFlags & kVessaPlayerKind)
            if (AKVTVessa* Character = AKVTVessa::CastObject(Q); Character && Character->Companion == Owner)
                continue;
        // Measured between the actors' locations, with no allowance for their collision size. The
        // edge counts as inside: at a radius of 100, a distance of 100 compares 10000 with 10000.
        if (!((Q->Location - Location).SizeSquared() <= RadiusSquared)) continue;
        FPulsePawnParms PawnParms{Q};
        // A mounted pawn is not stunned in this pass: the field raises the throw event on itself,
        // with the rider as parameter, and moves on.
        if ((Q->ListFlags & kMountedListFlag) && Pawn->MountedOn)
        {
            RaiseTarsisEvent(this, KORVATH_ThrowUser, &PawnParms);
            continue;
        }
        // A pawn already stunned is passed over, so repeated pulses neither renew its StunTime nor
        // raise the events again. The stunned state is looked up on the pawn, the throw alert on
        // its controller.
        if (KorvathStateName(Q) == StunnedState || !Pawn->Controller ||
            KorvathStateName(Pawn->Controller) == ThrowAlert)
            continue;
        // Set before the stun event so that its handler can read the new duration. Pawns of other
        // classes get the event without a stun time.
        if (AEPawn* Framework = AEPawn::CastObject(Q)) Framework->StunTime = StunDuration;
        FPulseNameParms NameParms{Stunned};
        RaiseTarsisEvent(Q, TARSIS_PulseFieldStunned, &NameParms);
        // Raised on the field, with the victim as parameter, whereas the stun event just before
        // goes to the victim itself.
        RaiseTarsisEvent(this, KORVATH_AddSparkEffectOnVictim, &PawnParms);
    }
}

u32 AKVTPulseField::execStunPawnsInRange(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    StunPawnsInRange();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPulseField, StunPawnsInRange, 1232)
