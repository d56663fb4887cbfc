// The framework pawn's alert level and perception: the level the controller's
// state gives, the announcement of a level to script, the level-dependent
// settings, the sight cone, the eye point, the six visibility bone points and
// the visibility chain, the far-view test the renderer asks, voices and the
// weapon cone. Natives 201, 205, 607, 621, 622, 1211 and 1309.
#include "framework/ai/ai_controller.h"
#include "framework/framework_classes.h"
#include "framework/gameplay/gameplay_objects.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"
#include "framework/tarsis.h"

#include "core/base/program_variant.h"

#include "engine/actor/actor_natives.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/render/render_view.h"
#include "engine/runtime/viewport.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include "core/math/math_constants.h"

#include <cmath>

namespace
{
// Trace flags of the visibility trace and of the line to the player (the
// actors that block, not the level's geometry; the nearest hit alone).
constexpr u32 kPawnVisibilityTraceFlags = TRACE_Blocking | TRACE_BoundPrimitivesB | TRACE_GroupB;
constexpr u32 kPawnLineToPlayerFlags =
    TRACE_BlockingActors | TRACE_SingleResult | TRACE_NearestOnly | TRACE_GroupB;
// Pins the combined value, so a changed flag definition stops the build here instead of silently
// altering what the line to the player can hit.
static_assert(kPawnLineToPlayerFlags == 524755);
// Squared distances of the far-view test: 2700 and 3800 units.
constexpr float kBeyondDetailSquared = 7290000.0f;
// Has to stay above kBeyondDetailSquared: IsOutOfGroupRange reaches this test only for pawns
// already past the nearer distance.
constexpr float kFarDrawSquared = 14440000.0f;
constexpr float kPawnDegreesPerRadian = 180.0f / 3.1415925f;
// FilterVisibilityFor both assigns this value and turns it into 0 when not forced, so a forced
// caller receives the 6 itself.
constexpr u8 kInvisibleUnlessForced = 6;

// The state and event names the alert code makes once and keeps.
struct FAlertNames
{
    FName Default = FName::FromText("s_Default", 1);
    FName Investigate = FName::FromText("s_Investigate", 1);
    FName Alert = FName::FromText("s_Alert", 1);
    FName Transition = FName::FromText("s_Transition", 1);
    FName SetDisableAI = FName::FromText("SetDisableAI", 1);
    FName GetActorVisibility = FName::FromText("GetActorVisibility", 1);
};
// The names are built at the first call, not at program start, and the same set is handed out from
// then on.
const FAlertNames& AlertNames()
{
    static const FAlertNames Names;
    return Names;
}

// The six visibility bones, in the order their points are appended.
const FName* VisibilityBoneNames()
{
    // CheckActorVisibility stops at the first point that is seen, so this order decides which bone
    // is tried first. The count must match the loop in GetVisibilityBonePoints.
    static const FName Names[6] = {
        FName::FromText("B Head", 1),      FName::FromText("B L Forearm", 1), FName::FromText("B R Calf", 1),
        FName::FromText("B R Forearm", 1), FName::FromText("B Spine", 1),     FName::FromText("B L Calf", 1),
    };
    return Names;
}

// An object without a script frame or a current state node gives NAME_None, which
// AlertLevelOfState maps to 0, so callers need no null test of the frame.
FName CurrentStateOf(const UObject* Object)
{
    return Object->StateFrame && Object->StateFrame->StateNode ? Object->StateFrame->StateNode->GetFName()
                                                               : FName(NAME_None);
}

// 1, 2 or 3 for the three alert states, 0 for any other name.
u8 AlertLevelOfState(FName State)
{
    const FAlertNames& Names = AlertNames();
    if (State == Names.Default) return 1;
    if (State == Names.Investigate) return 2;
    if (State == Names.Alert) return 3;
    return 0;
}

UAudioSubsystem* PawnAudio(AActor* Actor)
{
    return Actor->GetAudioSubsystem();
}
} // namespace

// Asks script through an event. The block holds the two arguments followed by the result slot,
// which starts at 0, so an event that writes nothing counts as not inert.
bool PawnIsInert(AActor* Pawn, s32 First, s32 Second)
{
    struct
    {
        u32 First;
        u32 Second;
        u32 ReturnValue;
    } Parms{u32(First), u32(Second), 0};
    RaiseTarsisEvent(Pawn, TARSIS_IsInert, &Parms);
    return Parms.ReturnValue != 0;
}

// The angle in degrees between V and its horizontal part; 0 for a
// horizontal V. The cosine is clamped: a unit vector's product with its own
// horizontal direction may round past 1, where acos has no value.
float appElevationDegrees(const FVector& V)
{
    if (V.Z == 0.0f) return 0.0f;
    FVector H{V.X, V.Y, 0.0f, 0.0f};
    // A nearly vertical V has a horizontal part too short to normalize, so it stays as it is. For
    // V = (0, 0, 1) the product is 0 and the angle comes out as 90 degrees.
    if (H.SizeSquared() >= kNormalThreshold) H = H.NormalOrZero();
    // V must be a unit vector for this product to be a cosine. (0.6, 0, 0.8) has the horizontal
    // direction (1, 0, 0), giving 0.6 and about 53 degrees. The sign of Z is lost: the same slope
    // up or down gives the same angle.
    const float Cosine = std::fmin(1.0f, std::fmax(-1.0f, V.Dot(H)));
    return std::acos(Cosine) * kPawnDegreesPerRadian;
}

u8 AEPawn::GetAlertLevelForState(u8 Level)
{
    // Only these levels may be replaced by the controller's state; others pass through unchanged.
    // With the controller in s_Alert, a request for 11 becomes 3 while a request for 4 stays 4.
    const bool bStateLevel =
        Level == 1 || Level == 2 || Level == 3 || Level == 6 || Level == 11 || Level == 12;
    AEAIController* AI = AEAIController::CastObject(Controller);
    if (!bStateLevel || !AI || !IsA(AEAIPawn::StaticClass())) return Level;
    // The current state wins. The pending state counts only when the current one is none of the
    // three alert states, and the requested level stands when neither is.
    if (const u8 FromState = AlertLevelOfState(CurrentStateOf(AI))) return FromState;
    if (const u8 FromPending = AlertLevelOfState(AI->PendingStateName)) return FromPending;
    return Level;
}

void AEPawn::SetAlertLevel(u8 Level, s32 bForce)
{
    // Level 0 asks for the pawn's default. The 2 may still be replaced by the controller's state
    // in the next step, while the 4 is not a state-bound level and stays.
    if (Level == 0) Level = (EPawnFlags3 & EPAWN3_DefaultAlertHigh) ? 4 : 2;
    const u8 Resolved = GetAlertLevelForState(Level);
    // AlertLevel is compared but not stored here; the resolved level is handed to the script
    // event. bForce raises the event even when the level is unchanged.
    if (Resolved != AlertLevel || bForce)
    {
        struct
        {
            u8 Level;
        } Parms{Resolved};
        RaiseTarsisEvent(this, TARSIS_CheckForTransitionAndSwitchAnims, &Parms);
    }
    // Tested after the event and whether or not it was raised, so the records are counted as the
    // event left them. A pawn without health does not enter the transition state.
    if (TransitionRecords.Num() >= 1 && Health > 0)
        GotoStateAndLabel(AlertNames().Transition, FName(NAME_None));
}

// Returns 1 only for level 10, the one that replaces animation names. Level 10 and the levels not
// listed leave MoveSpeedScale as it was.
s32 AEPawn::ApplyAlertLevelSettings()
{
    switch (AlertLevel)
    {
    case 1:
    case 2:
    case 3:
    case 6:
    case 7:
    case 11:
        MoveSpeedScale = 0.6f;
        return 0;
    case 4:
    case 8:
    case 12:
        MoveSpeedScale = 1.0f;
        return 0;
    case 10:
    {
        EPawnFlags |= EPAWN_AlertTenApplied;
        AnimNameSet[0] = AlertTenSourceA;
        AnimNameSet[PANIM_DefaultIdle] = AlertTenSourceB;
        const FName Empty = FName::FromText("", 1);
        for (const s32 Place : {2, 4, 19, 20, 21, 22, s32(PANIM_TurnInPlace), 37, 38, 39, 40})
            AnimNameSet[Place] = Empty;
        return 1;
    }
    default:
        return 0;
    }
}

// The tests run from cheap to costly: range, then the cone around the view direction, then the
// difference in elevation. bWide changes only the cone's limit; range and elevation limits still
// apply.
s32 AEPawn::IsVisibleByDefault(const FVector& Point, s32 bWide)
{
    // Range is measured from Location, whereas the angles below are measured from the eye point.
    if ((Point - Location).SizeSquared() > SightRadius * SightRadius) return 0;
    FVector Eye, ViewDir;
    GetEyePoint(Eye, ViewDir);
    const FVector Toward = (Point - Eye).NormalOrZero();
    const float Cosine = ViewDir.Dot(Toward);
    // Points behind the view plane fail here, so the cone never opens past 90 degrees to a side,
    // however large PeripheralAngle is. It also leaves only the upper bound to clamp before acos.
    if (Cosine < 0.0f) return 0;
    const float Limit = bWide ? 80.0f : PeripheralAngle;
    if (std::acos(std::fmin(1.0f, Cosine)) * kPawnDegreesPerRadian > Limit) return 0;
    const float ViewElevation = appElevationDegrees(ViewDir);
    const float PointElevation = appElevationDegrees(Toward);
    const float Difference = std::fabs(ViewElevation - PointElevation);
    // The limit depends on which elevation is larger. A level view and a point at 30 degrees
    // compare 30 with SightSteepLimit; a view at 40 and a point at 10 compare 30 with
    // SightShallowLimit. Both elevations are unsigned, so 20 up and 20 down differ by 0.
    return ViewElevation <= PointElevation ? Difference <= SightSteepLimit : Difference <= SightShallowLimit;
}

void AEPawn::GetEyePoint(FVector& Point, FVector& Direction)
{
    if (!MeshInstance)
    {
        Point = Location;
        Direction = ForwardAxis();
        return;
    }
    if (!IsViewFromHeadBone())
    {
        // Without a head-bone view the eye sits at a fixed share of the cylinder: a
        // CollisionHeight of 50 puts it 40 units above Location.
        Point = Location + FVector{0.0f, 0.0f, 0.8f * CollisionHeight, 0.0f};
        Direction = ForwardAxis();
        return;
    }
    USkeletalMeshInstance* Instance = BoundSkeletalInstance();
    if (!Instance) return;
    const s32 Bone = Instance->FindBoneIndex(EyeBoneName);
    const FCoords Frame = Bone >= 0 ? Instance->GetBoneCoords(Bone) : GMathConstants.IdentityCoords;
    Point = Frame.Origin;
    // The bone's negative Y axis serves as the view direction. It must have unit length because
    // IsVisibleByDefault reads its dot product as a cosine.
    Direction = -Frame.YAxis.NormalOrZero();
}

s32 AEPawn::IsViewFromHeadBone()
{
    USkeletalMeshInstance* Instance = USkeletalMeshInstance::CastObject(MeshInstance);
    // While channel 0 blends between poses, GetEyePoint falls back to the height-based eye.
    if (!Instance || Instance->IsChannelTweening(0)) return 0;
    const FName Sequence = Instance->GetChannelSequence(0);
    UMeshAnimation* Anim = Instance->FindAnimationForSequence(Sequence);
    const FMeshAnimSequence* Record = Anim ? Anim->FindSequenceByName(Sequence) : nullptr;
    // The choice is made per animation: bit 0 of the sequence's flags turns the head-bone view on,
    // and a sequence without a record counts as off.
    return Record && (Record->SequenceFlag & 0x1);
}

// Points are appended and the array is not cleared, so a caller wanting just these six passes an
// empty one.
void AEPawn::GetVisibilityBonePoints(TArray<FVector>& Points)
{
    const FName* Bones = VisibilityBoneNames();
    for (s32 i = 0; i < 6; i++)
    {
        // Mended: the bone query writes nothing without a skeletal instance;
        // the frame starts zeroed, so such a pawn gives the world origin.
        FCoords Frame{};
        GetBoneCoords(Bones[i], Frame, 0);
        Points.AddItem(Frame.Origin);
    }
}

s32 AEPawn::CheckActorVisibility(AActor* Viewer)
{
    // Location acts as a gate: when it lies outside the viewer's sight, no bone point is tried,
    // even if a limb would be in view.
    if (!Viewer->IsVisibleByDefault(Location, 0)) return 0;
    TArray<FVector> Points;
    GetVisibilityBonePoints(Points);
    for (s32 i = 0; i < Points.Num(); i++)
    {
        const FVector Point = Points[i];
        // The angle test comes first to spare a level trace for points the viewer could not see
        // anyway.
        if (!Viewer->IsVisibleByDefault(Point, 0) || !Viewer->TraceVisibleFrom(Point, this)) continue;
        struct
        {
            u8 Visibility;
        } Parms{0};
        // Raised inside the loop, so script may be asked once for each point that passes both
        // tests. The value stays 0 if the event writes nothing.
        RaiseTarsisEvent(this, AlertNames().GetActorVisibility, &Parms);
        if (Viewer->CanSeeActor(Parms.Visibility, Point, this)) return 1;
    }
    return 0;
}

s32 AEPawn::TraceVisibleFrom(const FVector& Point, AActor* Target)
{
    FVector Eye, Direction;
    GetEyePoint(Eye, Direction);
    FTraceHit Hit;
    // The trace runs from the eye to the point, the end being passed first. An unblocked line, or
    // a hit that names no actor, counts as visible.
    if (Level->TraceLine(Hit, this, Point, Eye, kPawnVisibilityTraceFlags, kZeroVector) || !Hit.Actor)
        return 1;
    if (Hit.Actor != Target) return 0;
    // Hitting the target itself normally means it is seen, except when it is the level info or
    // carries MF_NoSightHit.
    return Target != LevelInfo && !(Target->MotionFlags & MF_NoSightHit);
}

s32 AEPawn::TraceVisibleFromForwarded(const FVector& Point, AActor* Target)
{
    return TraceVisibleFrom(Point, Target);
}

u8 AEPawn::GetVisibilityModifier(AActor* Other, u8 Value, s32 bForce)
{
    // The pawn's own rule runs first and Other has the last word on its result. An unforced 6
    // therefore reaches Other as 0.
    return Other->FilterVisibilityFor(this, GetOwnVisibility(Other, Value, bForce), bForce);
}

u8 AEPawn::GetOwnVisibility(AActor* Other, u8 Value, s32 bForce)
{
    (void)Other;
    return Value == kInvisibleUnlessForced && !bForce ? 0 : Value;
}

u8 AEPawn::FilterVisibilityFor(AActor* Other, u8 Value, s32 bForce)
{
    // The inert event is raised on every call, even when bHideWhenInertFar is off; reordering
    // these tests would change how often script runs.
    if (PawnIsInert(this, 0, 0) && bHideWhenInertFar && (Location - Other->Location).Size() > 200.0f)
        Value = kInvisibleUnlessForced;
    return Value == kInvisibleUnlessForced && !bForce ? 0 : Value;
}

void AEPawn::MakeNoise(u8 Kind, const FVector& NoiseLocation, float Loudness, float Radius)
{
    if (EPawnFlags & EPAWN_Silent) return;
    AActor::MakeNoise(Kind, NoiseLocation, Loudness, Radius);
}

// The three records are returned as pointers into this pawn, so they show later changes and must
// not outlive it.
void AEPawn::GetAimData(const FVector** RecordB, const FVector** RecordA, const FVector** RecordC,
                        float* OutPeripheralAngle, float* OutSightRadius)
{
    // In this mode no output is written, so callers must set their variables beforehand.
    if (SightMode == 3) return;
    *RecordB = &SightRecordB;
    *RecordA = &SightRecordA;
    *RecordC = &SightRecordC;
    *OutPeripheralAngle = PeripheralAngle;
    *OutSightRadius = SightRadius;
}

void AEPawn::SetEnabled(s32 bEnable)
{
    struct
    {
        // The script parameter has the opposite sense of bEnable: enabling sends 0, disabling
        // sends 1.
        u32 bDisable;
    } Parms{bEnable ? 0u : 1u};
    RaiseTarsisEvent(this,
                     (BehaviorFlags & BEHAVIOR_UseDisableBehavior) ? TARSIS_CallDisableBehavior
                                                                   : AlertNames().SetDisableAI,
                     &Parms);
    SetAITickActive(bEnable);
}

namespace
{
// The single-player view test leaves a pawn out only once the game has its
// player controller (not while loading) and that controller allows it.
bool PlayerAllowsFarPawns(const AEPawn* Pawn)
{
    const AGameInfo* Game = Pawn->LevelInfo ? Pawn->LevelInfo->Game : nullptr;
    const APlayerController* Player = Game ? Game->PlayerController : nullptr;
    if (!Player) return false;
    const AEPlayerController* Framework =
        AEPlayerController::CastObject(const_cast<APlayerController*>(Player));
    // A controller that is not the framework's own type has no such flag and so allows far pawns.
    return !(Framework && (Framework->StateFlags & EPLAYERSTATE_NoFarPawns));
}
} // namespace

s32 AEPawn::IsOutOfGroupRange(FLevelRenderView* View)
{
    // Tick and ReducedTick both set this mark when they finish. Unless it is cleared here,
    // ReducedTick would keep returning at once while GDistanceSkip is on. Every early return below
    // leaves it cleared.
    MotionFlags &= ~MF_SkipReducedTick;
    if ((KindFlags & KF_PlayerKind) || (PawnFlags & PAWN_NeverFar)) return 0;
    if (PawnFlags & PAWN_TickSuspended) return 1;
    if (View->FlatFrame) return 0;
    if (GBuildSinglePlayer && !PlayerAllowsFarPawns(this)) return 0;
    const float DistanceSquared = (Location - View->Origin).SizeSquared();
    if (DistanceSquared <= kBeyondDetailSquared) return 0;
    MotionFlags |= MF_SkipReducedTick;
    // At 3000 units the square is 9000000: the mark is set but the result is 0. At 4000 units it
    // is 16000000, past the second limit, so the result is 1 if MF_FarDrawAllowed is set.
    return (MotionFlags & MF_FarDrawAllowed) && DistanceSquared > kFarDrawSquared;
}

s32 AEPawn::PlayVoice(USound* Sound, s32 bForce)
{
    // bForce overrides suspension and inertness, but not a null sound.
    if (!bForce && ((PawnFlags & PAWN_TickSuspended) || PawnIsInert(this, 0, 1))) return 0;
    if (!Sound) return 0;
    if (KindFlags & KF_Pawn)
        if (UAudioSubsystem* Audio = PawnAudio(this)) Audio->SetActiveVoiceCount(1);
    return PlaySound(Sound, 2);
}

s32 AEPawn::IsTargetInWeaponCone(const FVector& Target, s32 bSkip)
{
    AEWeapon* Held = AEWeapon::CastObject(Weapon);
    // The cone is tested only for a recently drawn pawn holding a framework weapon; in these other
    // cases the target is accepted without a test.
    if (LastDrawnTime < Level->LevelTime - 0.2f || (EPawnFlags & EPAWN_AlertLevelLocked) || !Held || bSkip)
        return 1;
    FVector FireStart = kZeroVector;
    RaiseTarsisEvent(Held, TARSIS_GetFireStart, &FireStart);
    const FVector Offset = Target - FireStart;
    // Height is ignored: with a CollisionRadius of 20, a target within 40 units horizontally is
    // accepted at any height and in any direction.
    if (std::sqrt(Offset.X * Offset.X + Offset.Y * Offset.Y) <= 2.0f * CollisionRadius) return 1;
    const FVector Forward = GMathConstants.IdentityCoords.DivideByRotator(Held->Rotation).XAxis;
    FVector SecondStart = kZeroVector;
    // The start is asked for again rather than reused, so the script event runs twice on this
    // path.
    RaiseTarsisEvent(Held, TARSIS_GetFireStart, &SecondStart);
    // A cosine of 0.85 is a half angle of about 32 degrees around the weapon's forward axis.
    return (Target - SecondStart).NormalOrZero().Dot(Forward) >= 0.85f;
}

u32 AEPawn::execGetAlertLevelForState(FScriptFrame& Stack, void* Result)
{
    // Each read advances the script stream, so reads must follow the parameter order, and
    // FinishParms must close the list before the work begins. The other natives here keep the same
    // order.
    const u8 Level = ReadParam<u8>(Stack);
    FinishParms(Stack);
    return WriteResult<u8>(Result, GetAlertLevelForState(Level));
}
IMPLEMENT_INDEX_NATIVE(AEPawn, GetAlertLevelForState, 201)

u32 AEPawn::execSetAlertLevel(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const u8 Level = ReadParam<u8>(Stack);
    // Script booleans are read as 32-bit values and reduced to 0 or 1 before the call.
    const u32 bForce = ReadParam<u32>(Stack);
    FinishParms(Stack);
    SetAlertLevel(Level, bForce != 0);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPawn, SetAlertLevel, 205)

u32 AEPawn::execIsVoicePlaying(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    UAudioSubsystem* Audio = PawnAudio(this);
    return WriteBool(Result, Audio && Audio->IsActorVoicePlaying(this));
}
IMPLEMENT_INDEX_NATIVE(AEPawn, IsVoicePlaying, 607)

u32 AEPawn::execHasLineToPlayer(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    // Each link may be missing; without a local player's pawn the answer is false.
    APawn* Player = LocalPlayer && LocalPlayer->Actor ? LocalPlayer->Actor->Pawn : nullptr;
    if (!Player) return WriteBool(Result, false);
    FTraceHit Hit;
    Level->TraceLine(Hit, this, Player->Location, Location, kPawnLineToPlayerFlags, kZeroVector);
    // The trace's return value is not used: the nearest blocking actor must be the player, so
    // another actor in between gives false.
    return WriteBool(Result, Hit.Actor == Player);
}
IMPLEMENT_INDEX_NATIVE(AEPawn, HasLineToPlayer, 621)

u32 AEPawn::execPlayVoice(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    USound* Sound = ReadParam<USound*>(Stack);
    const u32 bForce = ReadParam<u32>(Stack);
    FinishParms(Stack);
    // The result is dropped, so script is not told whether the sound was started.
    PlayVoice(Sound, bForce != 0);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPawn, PlayVoice, 622)

u32 AEPawn::execApplyAlertLevelSettings(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<s32>(Result, ApplyAlertLevelSettings());
}
IMPLEMENT_INDEX_NATIVE(AEPawn, ApplyAlertLevelSettings, 1211)

u32 AEPawn::execSetEnabled(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const u32 bEnable = ReadParam<u32>(Stack);
    FinishParms(Stack);
    SetEnabled(bEnable != 0);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPawn, SetEnabled, 1309)
