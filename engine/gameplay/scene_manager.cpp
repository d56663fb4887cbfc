// Scene playback: the scene manager's tick, start and stop, the precomputed
// path (Bezier segments, distance tables, fractions), the action and sample
// look-ups, the bank roll, the path tools and the manager's script natives.
#include "engine/gameplay/scene_manager.h"

#include "core/natives/natives_operands.h"
#include "engine/actor/actor_events.h"
#include "engine/actor/engine_helpers.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

#include <cmath>

// Shared fade settings, written here when a scene starts and stops.
FFadeState GFadeState = {};
FScenePathTools GScenePathTools;

namespace
{
constexpr u32 SCENE_Loop = 0x1;
constexpr u32 SCENE_Cinematic = 0x2;
// These bits live in RunFlags, apart from the SceneFlags bits of equal value above. Running
// without Started is a request to play, and the next Tick answers it by calling StartScene.
constexpr u32 RUN_Running = 0x1;
constexpr u32 RUN_Started = 0x2;

// Amount / Total as a scene fraction. A zero (or vanishing) total would give
// infinity or NaN, which no comparison handles: such a scene is past its end
// as soon as anything has advanced, and at its start before.
float SceneFractionOf(float Amount, float Total)
{
    const float Fraction = Amount / Total;
    if (std::isfinite(Fraction)) return Fraction;
    // The value 2 only has to exceed 1, so that Tick takes the scene as finished.
    return Amount > 0.0f ? 2.0f : 0.0f;
}

APlayerController* AsPlayerController(AActor* Actor)
{
    return Actor && Actor->IsA(APlayerController::StaticClass()) ? static_cast<APlayerController*>(Actor)
                                                                 : nullptr;
}
} // namespace

// Gives the current and the previous orientation the same neutral record. Type 2 is the one
// GetOrientationTypeName calls "Face Path", and StartScene goes back to it.
ASceneManager::ASceneManager()
{
    for (FSceneOrientation* Record : {&Orientation, &PrevOrientation})
    {
        Record->OrientationType = 2;
        Record->LookAtActor = nullptr;
        Record->OffsetMode = 0;
        Record->Offset = kZeroVector;
        for (float* Range : {Record->OffsetRangeX, Record->OffsetRangeY, Record->OffsetRangeZ})
            Range[0] = Range[1] = 0.0f;
        Record->EaseInTime = 0.0f;
        Record->LongWayPitch = Record->LongWayYaw = Record->LongWayRoll = 0;
        Record->OwnerSubAction = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Playback.

s32 ASceneManager::Tick(float DeltaTime, s32 TickType)
{
    const s32 Ready = AActor::Tick(DeltaTime, TickType);
    // An idle manager reports the base tick's result; once it is running, the answer is 1 whatever
    // the base returned.
    if (!(RunFlags & RUN_Running)) return Ready ? 1 : 0;

    if (!(RunFlags & RUN_Started))
    {
        // The starting tick adds no time or distance, so the scene is first shown where it begins.
        // A refused start has already cleared the running flag and is not tried again.
        if (!StartScene()) return 1;
    }
    else if (PathMode == SCENE_PATH_CONSTANT_SPEED)
    {
        // DeltaTime keeps its game-speed scaling here, so a slowed game slows this kind of scene.
        // A tick of 0.02 at PathSpeed 300 and SceneSpeed 1 adds 6 units.
        PathDistance += DeltaTime * PathSpeed * SceneSpeed;
        SceneFraction = SceneFractionOf(PathDistance, TotalSceneLength);
    }
    else
    {
        // The level scaled DeltaTime by both speed factors: undone, so a
        // timed scene plays in real time whatever the game speed.
        ElapsedTime += DeltaTime * SceneSpeed / (GGameSpeed * GDebugGameSpeedFactor);
        SceneFraction = SceneFractionOf(ElapsedTime, TotalSceneTime);
    }

    // Exactly 1 still moves the actor. A step that jumps past 1, say from 0.98 to 1.03, ends the
    // scene without another update.
    if (SceneFraction <= 1.0f)
        UpdateAffectedActor(SceneFraction);
    else
    {
        // Stopping must come before a restart: it zeroes the distance, time and fraction, which
        // StartScene does not do itself when the scene loops.
        StopScene();
        // A scene with no time or length to play does not loop: it would end
        // and start again on every tick.
        if ((SceneFlags & SCENE_Loop) && HasExtent()) StartScene();
    }
    return 1;
}

// Reads the totals stored by the last path precomputation, choosing the one that the current path
// mode divides by.
bool ASceneManager::HasExtent() const
{
    return PathMode == SCENE_PATH_CONSTANT_SPEED ? TotalSceneLength != 0.0f : TotalSceneTime != 0.0f;
}

// Resets the run's state, takes hold of the player if the affected actor is one, and gets the
// sub-actions ready. Returns false, with the running flag cleared, when there is nothing to play.
bool ASceneManager::StartScene()
{
    // Nothing to move or nothing to play: the request is dropped.
    if (!AffectedActor || Actions.Num() == 0)
    {
        RunFlags &= ~RUN_Running;
        return false;
    }
    RunFlags |= RUN_Running;
    // Raised ahead of the resets below, so a SceneSpeed set by a handler during this call would be
    // overwritten.
    RaiseNamedEvent(this, "SceneStarted");
    SceneSpeed = 1.0f;
    // GetActionAlpha trusts a non-null CurrentAction, so one left from an earlier run has to go.
    CurrentAction = nullptr;

    FSceneOrientation Default = {};
    Default.OrientationType = 2;
    SetOrientation(Default);

    GFadeState.bSceneElements = (SceneFlags & SCENE_Cinematic) ? 1 : 0;
    if (APlayerController* Player = AsPlayerController(AffectedActor))
    {
        // The flag word can be null, so it is tested before it is written; StopScene clears the
        // same two bits.
        if (u32* Flags = GPlayerControllerAccess->GetFlagWord(Player))
            *Flags |= PLAYER_CheatButtonsOnly | PLAYER_SceneHold;
        GFadeState.bCloseFadePage = 0;
    }

    // A looping scene reuses the path it already has, since StopScene leaves its samples in place,
    // and only returns the sub-actions to waiting. Otherwise the samples were emptied on the last
    // stop and are rebuilt here, which resets the sub-actions as well.
    if (SceneFlags & SCENE_Loop)
    {
        for (UMatSubAction* SubAction : AllSubActions)
            if (SubAction) SubAction->Status = SASTATUS_Waiting;
    }
    else
        PrecomputePath();

    GGameSpeed = 1.0f;
    // Set last, so Tick starts advancing the scene only after the whole setup is done.
    RunFlags |= RUN_Started;
    return true;
}

// Ends the run and undoes what StartScene did to the player. It does not restart a looping scene;
// Tick does that after the call.
void ASceneManager::StopScene()
{
    RunFlags &= ~(RUN_Running | RUN_Started);
    // Breaks the link to a sub-action of the run that has just ended.
    PrevOrientation.OwnerSubAction = nullptr;
    PathDistance = 0.0f;
    ElapsedTime = 0.0f;
    SceneFraction = 0.0f;
    RaiseNamedEvent(this, "SceneEnded");
    // Only the whole-path list is emptied; each action keeps its own segment samples and
    // distances.
    if (!(SceneFlags & SCENE_Loop)) PathSamples.Empty();
    if (APlayerController* Player = AsPlayerController(AffectedActor))
    {
        if (u32* Flags = GPlayerControllerAccess->GetFlagWord(Player))
            *Flags &= ~(PLAYER_CheatButtonsOnly | PLAYER_SceneHold);
        GFadeState.bSceneElements = 0;
        GFadeState.bCloseFadePage = 1;
    }
    GGameSpeed = 1.0f;
}

// Besides the base work, this builds the path and moves the manager to the first action's point,
// then leaves the scene stopped.
void ASceneManager::UpdateMaterialFlags()
{
    AActor::UpdateMaterialFlags();
    PrecomputePath();
    // The first entry may be null or have no point, in which case the manager stays where it was
    // placed.
    if (Actions.Num() > 0 && Actions[0] && Actions[0]->PathPoint)
    {
        Location = Actions[0]->PathPoint->Location;
        Rotation = Actions[0]->PathPoint->Rotation;
    }
    // A loaded scene never resumes by itself.
    RunFlags &= ~(RUN_Running | RUN_Started);
}

// StartRotation in the given record is ignored: it is replaced by the actor's rotation at this
// moment, or by a zero rotation without an actor.
void ASceneManager::SetOrientation(const FSceneOrientation& Record)
{
    Orientation = Record;
    Orientation.StartRotation = AffectedActor ? AffectedActor->Rotation : FRotator{};
}

// ---------------------------------------------------------------------------
// The precomputed path.

void ASceneManager::PrecomputePath()
{
    // Each action owns the segment that leads to it. With actions A, B and C, B holds the curve
    // from A to B and A holds the one from C to A. Segment lengths must be ready before the
    // fractions, which are shares of their sum.
    PathSamples.Empty();
    for (s32 i = 0; i < Actions.Num(); i++)
    {
        UMatAction* Action = Actions[i];
        if (!Action) continue;
        Action->SegmentSamples.Empty();
        // The segment that ends here starts at the previous action's point
        // (the first one's at the last action's: the path closes).
        UMatAction* Prev = GScenePathTools.GetPrevAction(this, Action);
        GScenePathTools.BuildSegment(this, Prev, PathSamples);
        GScenePathTools.BuildSegment(this, Prev, Action->SegmentSamples);
        // The closing segment, which leads into the first action, gets no distance table here, so
        // AlphaToSampleIndexFor needs its fallback for that action.
        if (PathMode == SCENE_PATH_CONSTANT_SPEED && i > 0) ComputeSegmentDistances(Action);
    }
    if (PathMode == SCENE_PATH_CONSTANT_SPEED)
        ComputeFractionsByLength();
    else
        ComputeFractionsByTime();
}

// Stores the running length at each sample, one entry per sample, so both arrays share an index.
// Samples at (10,0,0), (13,4,0) and (13,10,0) give 0, 5 and 11, and a segment length of 11.
void ASceneManager::ComputeSegmentDistances(UMatAction* Action)
{
    // A sample at the origin counts as "no previous sample" for the step
    // after it, so that step adds no distance.
    float Total = 0.0f;
    FVector Prev = kZeroVector;
    Action->SegmentDistances.Empty();
    for (const FVector& Sample : Action->SegmentSamples)
    {
        if (!(Prev == kZeroVector)) Total += (Sample - Prev).Size();
        Prev = Sample;
        Action->SegmentDistances.AddItem(Total);
    }
    Action->SegmentLength = Total;
}

float ASceneManager::ComputeTotalSceneTime()
{
    float Total = 0.0f;
    for (UMatAction* Action : Actions)
        if (Action) Total += Action->Duration;
    return Total;
}

// Adds up stored segment lengths, which are computed only in constant-speed mode; it does not
// measure the path again.
float ASceneManager::ComputeTotalSceneLength()
{
    float Total = 0.0f;
    for (UMatAction* Action : Actions)
        if (Action) Total += Action->SegmentLength;
    return Total;
}

namespace
{
// Gives a sub-action its fractions and puts it back to waiting; an
// orientation record gets its owner and an ease-in from the start: over
// EaseInTime of the scene's TimeTotal, or without a time total over the
// whole span. Then lists it.
void ListSubAction(TArray<UMatSubAction*>& All, UMatSubAction* SubAction, float Start, float End,
                   const float* TimeTotal)
{
    SubAction->Status = SASTATUS_Waiting;
    SubAction->StartFraction = Start;
    SubAction->EndFraction = End;
    SubAction->SpanFraction = End - Start;
    if (SubAction->IsA(USubActionOrientation::StaticClass()))
    {
        FSceneOrientation& Record = static_cast<USubActionOrientation*>(SubAction)->OrientationRecord;
        Record.OwnerSubAction = SubAction;
        Record.EaseStartFraction = Start;
        // EaseInTime is a time, so it is turned into a share of the scene: 2 seconds in a
        // 20-second scene, starting at 0.25, ends the ease at 0.35.
        Record.EaseEndFraction = TimeTotal ? Start + SceneFractionOf(Record.EaseInTime, *TimeTotal) : End;
        Record.EaseSpanFraction = Record.EaseEndFraction - Record.EaseStartFraction;
    }
    All.AddItem(SubAction);
}
} // namespace

// Lays the actions end to end by duration. Durations 2, 3 and 5 give the ranges 0 to 0.2, 0.2 to
// 0.5 and 0.5 to 1.
void ASceneManager::ComputeFractionsByTime()
{
    const float Total = ComputeTotalSceneTime();
    TotalSceneTime = Total;
    ElapsedTime = 0.0f;
    // The list is refilled below, so without this each new computation would add every sub-action
    // again.
    AllSubActions.Empty();
    float Run = 0.0f;
    for (UMatAction* Action : Actions)
    {
        if (!Action) continue;
        Action->StartFraction = SceneFractionOf(Run, Total);
        Action->EndFraction = SceneFractionOf(Run + Action->Duration, Total);
        Action->SpanFraction = Action->EndFraction - Action->StartFraction;
        // Delay counts from the start of the action: a delay of 1 and a duration of 1 in the
        // second action above give 0.3 to 0.4. The end is not cut at the action's own end, so a
        // long sub-action can run on into the next.
        for (UMatSubAction* SubAction : Action->SubActions)
            if (SubAction)
                ListSubAction(AllSubActions, SubAction, SceneFractionOf(Run + SubAction->Delay, Total),
                              SceneFractionOf(Run + SubAction->Delay + SubAction->Duration, Total), &Total);
        // Advanced only after the sub-actions are placed, because their delays are measured from
        // this action's start.
        Run += Action->Duration;
    }
}

// The same layout as by time, with segment lengths in place of durations.
void ASceneManager::ComputeFractionsByLength()
{
    const float Total = ComputeTotalSceneLength();
    TotalSceneLength = Total;
    PathDistance = 0.0f;
    AllSubActions.Empty();
    float Run = 0.0f;
    for (s32 i = 0; i < Actions.Num(); i++)
    {
        UMatAction* Action = Actions[i];
        if (!Action) continue;
        Action->StartFraction = SceneFractionOf(Run, Total);
        // The last entry's end is fixed at 1 because rounding in the sum could leave it just
        // below, and FindActionAt would then find nothing at fraction 1.
        Action->EndFraction =
            i == Actions.Num() - 1 ? 1.0f : SceneFractionOf(Run + Action->SegmentLength, Total);
        Action->SpanFraction = Action->EndFraction - Action->StartFraction;
        // Every sub-action spans its whole action, whatever its delay and duration.
        for (UMatSubAction* SubAction : Action->SubActions)
            if (SubAction)
                ListSubAction(AllSubActions, SubAction, Action->StartFraction, Action->EndFraction, nullptr);
        Run += Action->SegmentLength;
    }
}

// ---------------------------------------------------------------------------
// Actions, alphas and samples.

UMatAction* ASceneManager::FindActionAt(float Fraction)
{
    // Relies on the end fractions rising through the list. With ends at 0.2, 0.5 and 1, a fraction
    // of 0.2 still belongs to the first action and 0.21 to the second. Past the last end the
    // result is null.
    for (UMatAction* Action : Actions)
        if (Action && !(Action->EndFraction < Fraction)) return Action;
    return nullptr;
}

namespace
{
float AlphaInAction(const UMatAction* Action, float Fraction)
{
    if (!Action) return 0.0f;
    // An action with no span counts as complete, which also avoids dividing by zero. Otherwise
    // 0.35 in an action from 0.2 to 0.5 gives 0.5.
    const float Alpha =
        Action->SpanFraction == 0.0f ? 1.0f : (Fraction - Action->StartFraction) / Action->SpanFraction;
    return ClampSceneFraction(Alpha);
}
} // namespace

// Searches only when CurrentAction is null. It does not check that the cached action covers
// Fraction, so callers must set or clear CurrentAction first.
float ASceneManager::GetActionAlpha(float Fraction)
{
    if (!CurrentAction) CurrentAction = FindActionAt(Fraction);
    return AlphaInAction(CurrentAction, Fraction);
}

// Looks the action up on every call and leaves CurrentAction alone, so it can be asked about any
// fraction during playback.
float ASceneManager::ComputeActionAlpha(float Fraction)
{
    return AlphaInAction(FindActionAt(Fraction), Fraction);
}

float ASceneManager::AlphaToSampleIndex(float Alpha)
{
    return AlphaToSampleIndexFor(CurrentAction, Alpha);
}

// Turns progress through an action into a fractional sample index. Bezier samples are not evenly
// spaced, so in constant-speed mode the index comes from the distance table instead of straight
// from Alpha.
float ASceneManager::AlphaToSampleIndexFor(UMatAction* Action, float Alpha)
{
    if (!Action) return 0.0f;
    // With 11 samples an Alpha of 0.5 gives 5. With no samples the result is zero or negative,
    // which SamplePathPoint treats as 0.
    const float Index = float(Action->SegmentSamples.Num() - 1) * Alpha;
    const TArray<float>& Distances = Action->SegmentDistances;
    // An action without a distance table (the first one, or a segment that
    // was never built) keeps the proportional index.
    if (PathMode != SCENE_PATH_CONSTANT_SPEED || Distances.Num() == 0) return Index;

    // With distances 0, 2 and 10 and an Alpha of 0.5 the target is 5. The search settles on entry
    // 1, and (5 - 2) / 8 makes the index 1.375.
    const float Target = Alpha * Action->SegmentLength;
    const s32 Last = Distances.Num() - 1;
    // The proportional index is only a first guess; the two loops walk back or forward from it to
    // the entry just before the target.
    s32 i = Index > 0.0f ? s32(Index) : 0;
    if (i > Last) i = Last;
    while (i > 0 && Distances[i] > Target)
        i--;
    while (i < Last && Distances[i + 1] < Target)
        i++;
    // The last entry has no following one to measure a step against.
    if (i == Last) return float(i);
    const float Step = Distances[i + 1] - Distances[i];
    // A step of no length (two equal samples) at exactly the target.
    if (Step == 0.0f) return float(i);
    return float(i) + (Target - Distances[i]) / Step;
}

// Blends linearly between neighbouring samples: an index of 1.375 lies 0.375 of the way from
// sample 1 to sample 2. With no samples the actor's own location is returned, so it stays where it
// is, or the manager's if there is no actor.
FVector ASceneManager::SamplePathPoint(const TArray<FVector>& Samples, float Index)
{
    if (Samples.Num() == 0) return AffectedActor ? AffectedActor->Location : Location;
    // The index is kept on the samples, whatever the tables gave.
    if (!(Index > 0.0f)) Index = 0.0f;
    // Limited before the conversion, since a float too large for an integer cannot be converted.
    // An index past the end gives the last sample, as the blend below needs a following one.
    s32 i = s32(std::fmin(Index, float(Samples.Num() - 1)));
    FVector Point = Samples[i];
    const float Fraction = Index - float(i);
    if (Fraction != 0.0f && i + 1 < Samples.Num())
    {
        const FVector& Next = Samples[i + 1];
        Point.X += (Next.X - Point.X) * Fraction;
        Point.Y += (Next.Y - Point.Y) * Fraction;
        Point.Z += (Next.Z - Point.Z) * Fraction;
    }
    return Point;
}

float ASceneManager::FractionAtPlayed(float Played)
{
    return ClampSceneFraction(
        SceneFractionOf(Played, PathMode == SCENE_PATH_CONSTANT_SPEED ? TotalSceneLength : TotalSceneTime));
}

// Where the scene will be T seconds from now, counted at a SceneSpeed of 1. At distance 100 with
// PathSpeed 50, two seconds ahead is 200, or 0.5 of a length of 400.
float ASceneManager::FractionAhead(float T)
{
    return FractionAtPlayed(PathMode == SCENE_PATH_CONSTANT_SPEED ? PathDistance + T * PathSpeed
                                                                  : ElapsedTime + T);
}

// Not a pure query: it leaves CurrentAction on the action found. That must be set before
// GetActionAlpha, which would otherwise measure against the previous one.
FVector ASceneManager::GetLocationAtTime(float T, float& SampleIndex)
{
    const float Fraction = FractionAhead(T);
    CurrentAction = FindActionAt(Fraction);
    SampleIndex = AlphaToSampleIndex(GetActionAlpha(Fraction));
    return SampleActionPoint(CurrentAction, SampleIndex);
}

// Distance is added to the distance already covered and divided by the scene's length in either
// path mode. Like GetLocationAtTime, it changes CurrentAction.
float ASceneManager::GetPathLocationAt(FVector& Out, float Distance)
{
    const float Fraction = ClampSceneFraction(SceneFractionOf(PathDistance + Distance, TotalSceneLength));
    CurrentAction = FindActionAt(Fraction);
    Out = SampleActionPoint(CurrentAction, AlphaToSampleIndex(GetActionAlpha(Fraction)));
    return Fraction;
}

FVector ASceneManager::SampleActionPoint(UMatAction* Action, float Index)
{
    // An empty list stands in for a null action, so SamplePathPoint returns its fallback location.
    static const TArray<FVector> NoSamples;
    return SamplePathPoint(Action ? Action->SegmentSamples : NoSamples, Index);
}

// Leans into a turn: the yaw change sets a target roll, and the old roll moves toward it at
// BankRate. Without a level info the time step is 0, and so is the target.
s32 ASceneManager::ComputeBankRoll(const FRotator& Old, const FRotator& New)
{
    const float DeltaTime = LevelInfo ? LevelInfo->GetFrameDeltaTime() : 0.0f;
    // Subtracting unsigned and then normalising takes the short way round: from 65000 to 500 is a
    // turn of 1036, not -64500.
    const s32 YawChange = FRotator::NormalizeAxis(s32(u32(New.Yaw) - u32(Old.Yaw)));
    s32 Bank = FRotator::NormalizeAxis(s32(s64(float(s32(u32(YawChange) * u32(BankFactor))) * DeltaTime)));
    // Brought back by half turns, not whole ones.
    if (Bank - Old.Roll > 0x8000) Bank -= 0x8000;
    if (Bank - Old.Roll < -0x8000) Bank += 0x8000;
    const s32 Stepped = StepTowardsInt(Old.Roll, Bank, DeltaTime, float(BankRate));
    // Only half of the step is taken, which smooths the roll: from 100 with a stepped value of 200
    // the result is 150.
    return s32(float(Stepped) * 0.5f + float(Old.Roll) * 0.5f);
}

// ---------------------------------------------------------------------------
// Path tools.

s32 FScenePathTools::GetActionIndex(ASceneManager* Scene, UMatAction* Action)
{
    if (!Scene) return -1;
    s32 Index = -1;
    return Scene->Actions.FindItem(Action, Index) ? Index : -1;
}

UMatAction* FScenePathTools::GetNextAction(ASceneManager* Scene, UMatAction* Action)
{
    if (!Scene || Scene->Actions.Num() == 0) return nullptr;
    const s32 Index = GetActionIndex(Scene, Action);
    // The list is treated as a ring: after the last action comes the first, and an action not in
    // the list also gives the first.
    return Index < 0 || Index == Scene->Actions.Num() - 1 ? Scene->Actions[0] : Scene->Actions[Index + 1];
}

UMatAction* FScenePathTools::GetPrevAction(ASceneManager* Scene, UMatAction* Action)
{
    if (!Scene || Scene->Actions.Num() == 0) return nullptr;
    const s32 Index = GetActionIndex(Scene, Action);
    // Covers both the first action and one that is not in the list; each gives the last action. A
    // lone action is its own predecessor, and BuildSegment turns that case away.
    return Index <= 0 ? Scene->Actions.Last() : Scene->Actions[Index - 1];
}

bool FScenePathTools::UsesControlOffsets(UMatAction* Action)
{
    // Neither kind (a plain action): no stored offsets.
    if (!Action || Action->IsA(UActionPause::StaticClass())) return false;
    if (Action->IsA(UActionMoveCamera::StaticClass()))
        return static_cast<UActionMoveCamera*>(Action)->bUseControlOffsets != 0;
    return false;
}

// Samples the curve from Action's point to the next action's. Without two different actions that
// both have points, Out is left as it was.
void FScenePathTools::BuildSegment(ASceneManager* Scene, UMatAction* Action, TArray<FVector>& Out)
{
    UMatAction* Next = GetNextAction(Scene, Action);
    if (!Action || !Next || Next == Action || !Action->PathPoint || !Next->PathPoint) return;
    const FVector P0 = Action->PathPoint->Location;
    const FVector P3 = Next->PathPoint->Location;
    FVector P1, P2;
    // The action being moved to decides for the whole curve, even though the first inner point
    // uses the offset stored on the action being left.
    if (UsesControlOffsets(Next))
    {
        P1 = P0 + Action->StartControlOffset;
        P2 = P3 + Next->EndControlOffset;
    }
    else
    {
        // Inner points a third of the way in along the straight line.
        const FVector Delta = P3 - P0;
        const float Length = Delta.Size();
        FVector Direction = Delta;
        // Two points that nearly coincide keep the raw difference, since normalising it could
        // divide by zero. For points 30 apart the inner ones lie 10 from each end.
        if (Delta.SizeSquared() >= kNormalThreshold) Direction = Delta * (1.0f / Length);
        const FVector Third = Direction * (Length / 3.0f);
        P1 = P0 + Third;
        P2 = P3 - Third;
    }
    SampleBezierCurve(P0, P1, P2, P3, SCENE_SEGMENT_SAMPLES, Out);
}

FString FScenePathTools::GetOrientationTypeName(s32 Type)
{
    // Type 0 and any unlisted number come out as "None".
    switch (Type)
    {
    case 1:
        return FString("Look at Actor");
    case 2:
        return FString("Face Path");
    case 3:
        return FString("Interpolation");
    default:
        return FString("None");
    }
}

// ---------------------------------------------------------------------------
// Script natives.

u32 ASceneManager::execGetTotalSceneLength(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    // Summed again on each call rather than read from TotalSceneLength.
    return WriteResult<float>(Result, ComputeTotalSceneLength());
}
IMPLEMENT_NATIVE(ASceneManager, GetTotalSceneLength, 1903)

u32 ASceneManager::execPostCheckpointLoadHook(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // Rebuilds the samples, segment tables and fractions from the actions, which also puts every
    // listed sub-action back to waiting.
    PrecomputePath();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(ASceneManager, PostCheckpointLoadHook, 908)

u32 ASceneManager::execGetTotalSceneTime(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<float>(Result, 0.0f);
}
IMPLEMENT_NATIVE(ASceneManager, GetTotalSceneTime, 907)

u32 ASceneManager::execWillSceneEnd(FScriptFrame& Stack, void* Result)
{
    // Parameters have to be read from the script stream before FinishParms closes the list.
    const float T = ReadParam<float>(Stack);
    FinishParms(Stack);
    // The fraction is clamped, so a time beyond the end compares as exactly 1 and still counts as
    // ended.
    return WriteResult<u32>(Result, FractionAhead(T) >= 1.0f ? 1 : 0);
}

u32 ASceneManager::execAbortScene(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // A looping scene stays stopped as well, because only Tick restarts one.
    StopScene();
    return NR_NoValue;
}

u32 ASceneManager::execGetLocationAtTime(FScriptFrame& Stack, void* Result)
{
    const float T = ReadParam<float>(Stack);
    FinishParms(Stack);
    // The lookup needs somewhere to store the sample index; the script receives only the location.
    float SampleIndex = 0.0f;
    return WriteResult<FVector>(Result, GetLocationAtTime(T, SampleIndex));
}

// These three are registered by number only, with no name row.
IMPLEMENT_INDEX_NATIVE(ASceneManager, WillSceneEnd, 1608)
IMPLEMENT_INDEX_NATIVE(ASceneManager, AbortScene, 1910)
IMPLEMENT_INDEX_NATIVE(ASceneManager, GetLocationAtTime, 1907)
