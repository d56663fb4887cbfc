// The AI controller's cover and hide-point queries: the hide-point finder,
// the cover-destination chooser with its reservation, and the lean-side test
// of a cover point, with the three natives over them that only the
// single-player program registers. Each query walks its point list once and
// keeps its candidates on the stack; the hide-point finder runs at most one
// path search per tried point (every preferred point, every fourth other).
#include "framework/ai/ai_controller.h"

#include "core/base/program_variant.h"
#include "engine/actor/actor_natives.h"
#include "engine/gameplay/info.h"
#include "engine/render/model.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"
#include "framework/game_info.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"
#include "framework/tarsis.h"

#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "core/natives/natives_operands.h"
#include "core/script/script.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kHideMinDistance = 200.0f;
// Points with fewer outgoing links than this go into the list that is tried first.
constexpr s32 kHideManyPaths = 3;
constexpr s32 kHideListStride = 4;
constexpr float kHidePreferredSeconds = 10.0f;
constexpr float kHideOtherSeconds = 5.0f;
// The largest float below 2^31: a hide-point key clamped to it converts.
constexpr float kHideKeyLimit = 2147483520.0f;
constexpr float kCoverNoDistance = 999999.0f;
constexpr float kCoverDefaultMaxHeight = 250.0f;
constexpr s32 kLeanQuarterYaw = 8192; // 45 degrees
constexpr float kLeanSpotReach = 50.0f;
constexpr u32 kLeanFireTraceFlags = TRACE_BlockingActors;
constexpr u32 kLeanViewTraceFlags = TRACE_Blocking;
constexpr float kLeanMinThreatDistance = 150.0f;
// KindFlags bit 24 of a lean target: an in-use operable object it hits
// counts as the target.
constexpr u32 kLeanTargetAcceptsOperated = 0x1000000;
// ListFlags bit 21: an operable object.
constexpr u32 kLeanOperableObject = 0x200000;

// Crossing a level direction with this vector gives the one a quarter turn to its side: (1, 0, 0)
// becomes (0, 1, 0). The side tests below take their signs from it, so flipping it would swap the
// two sides.
const FVector kLeanDown{0.0f, 0.0f, -1.0f, 0.0f};

// V scaled to unit length, or V itself when it is too short for that.
FVector UnitOrUnchanged(const FVector& V)
{
    const float Squared = V.SizeSquared();
    return Squared >= kNormalThreshold ? V * (1.0f / std::sqrt(Squared)) : V;
}

FVector Flat(const FVector& V)
{
    return {V.X, V.Y, 0.0f, 0.0f};
}

float Distance2D(const FVector& A, const FVector& B)
{
    return Flat(A - B).Size();
}

// The parameter blocks of the two hide-point rationing events.
struct FHidePointQuery
{
    // The block is handed to the event as raw memory, so the field order has to match the event's
    // parameters. The script writes its answer into bTimedOut.
    ANavigationPoint* Point;
    u32 bTimedOut;
};
struct FHidePointTimeout
{
    ANavigationPoint* Point;
    float Seconds;
};

} // namespace

FVector appRotatorForward(const FRotator& Rotation)
{
    // Turns the identity frame by the rotation and reads its X axis as the forward direction.
    return GMathConstants.IdentityCoords.DivideByRotator(Rotation).XAxis;
}

AEPawn* AEAIController::FindPlayerEPawn() const
{
    AEPlayerController* Player =
        GameInfo ? AEPlayerController::CastObject(GameInfo->PlayerController) : nullptr;
    return Player ? Player->EPawn : nullptr;
}

// Sorts the usable points near the pawn's zone by a key that grows with distance and with the
// angle away from the player, then takes the first one that can be reached and that script does
// not refuse. Taking it also starts its timeout, so a call is not a mere query.
ANavigationPoint* AEAIController::FindNavPointNearPlayer()
{
    if (!AIPawn || !LevelInfo) return nullptr;
    const FVector Own = AIPawn->Location;
    AEPawn* PlayerPawn = FindPlayerEPawn();
    const FVector ToPlayer = PlayerPawn ? UnitOrUnchanged(PlayerPawn->Location - Own) : kZeroVector;
    const u8 OwnZone = AIPawn->ZoneNumber;
    // One bit per zone connected to the pawn's own. If the zone or the model is unavailable the
    // mask is 0, and only points in the pawn's own zone remain.
    const u64 Connected = (Level && Level->Model && OwnZone < MODEL_MAX_ZONES)
                              ? Level->Model->Zones[OwnZone].ConnectedZones
                              : 0;

    FSortedActorList FewPaths{}, ManyPaths{}, Preferred{};
    for (ANavigationPoint* Point = LevelInfo->NavigationPointList; Point; Point = Point->NextNavPoint)
    {
        const bool bSameZone = Point->ZoneNumber == OwnZone;
        // The bound on the zone number comes before the shift, because shifting a 64-bit value by
        // 64 or more is undefined.
        if (!bSameZone && !(Point->ZoneNumber < 64 && ((Connected >> Point->ZoneNumber) & 1))) continue;
        if (Point->HideFlags & NAVHIDE_Never) continue;
        const FVector Offset = Point->Location - Own;
        const float Distance = Offset.Size();
        if (Distance < kHideMinDistance) continue;
        const FVector Toward = UnitOrUnchanged(Offset);
        // Mended: the key overflowed 32 bits beyond about 32,800 units (and a
        // float past the int range has no defined conversion): clamped first.
        const float Key = std::min(Distance * Distance * (1.0f - ToPlayer.Dot(Toward)), kHideKeyLimit);
        // At distance 1000 a point straight away from the player scores 1000 * 1000 * (1 + 1) =
        // 2000000, one at a right angle 1000000, and one straight towards the player 0. Without a
        // player pawn the dot product is 0 and the key is the squared distance.
        const s32 IntKey = s32(Key);
        (Point->OutLinks.Num() < kHideManyPaths ? FewPaths : ManyPaths).Insert(Point, IntKey);
        // A preferred point sits in two lists, so one refused in the first pass may be tried again
        // in the second.
        if (Point->HideFlags & NAVHIDE_Preferred) Preferred.Insert(Point, IntKey);
    }

    // The anchor is where the path searches start, so without one no point can be judged.
    ANavigationPoint* Anchor = AIPawn->FindAnchor();
    if (!Anchor) return nullptr;
    // Script rations hide points: one it refuses is passed over, the one
    // taken is marked used for Seconds.
    auto TryPoint = [&](AActor* Entry, float Seconds) -> ANavigationPoint*
    {
        ANavigationPoint* Point = static_cast<ANavigationPoint*>(Entry);
        // A path distance of 0 counts as unreachable. Script is asked only about points that pass
        // this test, and the timeout is set only for the point returned.
        if (!AIPawn->GetPathDistance(Anchor, Point)) return nullptr;
        FHidePointQuery Query{Point, 0};
        RaiseTarsisEvent(this, TARSIS_IsTimedOut, &Query);
        if (Query.bTimedOut) return nullptr;
        FHidePointTimeout Timeout{Point, Seconds};
        RaiseTarsisEvent(this, TARSIS_TimeoutHidePoint, &Timeout);
        return Point;
    };
    // The lists are read from the back, so their sort order decides which end of the key range is
    // preferred. Reversing it would reverse the choice.
    for (s32 i = Preferred.Count - 1; i >= 0; i--)
        if (Preferred.Entries[i])
            if (ANavigationPoint* Taken = TryPoint(Preferred.Entries[i], kHidePreferredSeconds)) return Taken;
    // The list of points with few links is used up before the other is touched. With 10 entries
    // and a stride of 4, the entries tried are 9, 5 and 1.
    for (FSortedActorList* List : {&FewPaths, &ManyPaths})
        for (s32 i = List->Count - 1; i >= 0; i -= kHideListStride)
            if (ANavigationPoint* Taken = TryPoint(List->Entries[i], kHideOtherSeconds)) return Taken;
    return nullptr;
}

ANavigationPoint* AEAIController::ChooseDestinationNearPlayer(float MaxDistance, float MinDistance,
                                                              float MaxHeight, const FVector& Target)
{
    if (!AIPawn) return nullptr;
    FVector Aim = Target;
    // A zero target stands for the player's position. It stays zero when there is no player pawn.
    if (IsZero(Aim))
        if (AEPawn* PlayerPawn = FindPlayerEPawn()) Aim = PlayerPawn->Location;
    // The reservation stays when the height test refuses the call.
    if (std::fabs(AIPawn->Location.Z - Aim.Z) > MaxHeight) return nullptr;
    // The old reservation is dropped before the search, because reserved points are skipped and
    // the pawn could not choose its own point again. If nothing fits, the controller ends up with
    // no reservation.
    if (AssignedNavPoint)
    {
        AssignedNavPoint->NavFlags &= ~NAVRES_Assigned;
        AssignedNavPoint = nullptr;
    }

    AEAIPawn* ZonePawn = AEAIPawn::CastObject(AIPawn);
    UESList* Points = ZonePawn ? ZonePawn->GetGroupPointList() : nullptr;
    ANavigationPoint* Best = nullptr;
    // MinDistance and MaxDistance bound the distance from the point to the target, but the winner
    // is the point nearest the pawn, measured without height.
    float BestDistance = kCoverNoDistance;
    for (UEListNode* Node = Points ? Points->Head : nullptr; Node; Node = Node->Next)
    {
        ANavigationPoint* Point = ANavigationPoint::CastObject(Node->Value);
        if (!Point) continue;
        const u32 Flags = Point->NavFlags;
        if (!(Flags & NAVCOVER_Destination) || (Flags & (NAVRES_Assigned | NAVCOVER_Disabled))) continue;
        // A taken point is open only to the controller whose current point it is, so a pawn may
        // stay where it stands.
        if ((Flags & NAVRES_Taken) && Point != CurrentNavPoint) continue;
        const float Distance = (Aim - Point->Location).Size();
        if (Distance > MaxDistance || Distance < MinDistance) continue;
        const FVector Forward = appRotatorForward(Point->Rotation);
        const FVector Toward = Flat(Aim - Point->Location).NormalOrZero();
        // Height is left out of this test. A FacingHalfAngle of 60 degrees gives a cosine of 0.5,
        // so a target 45 degrees off (0.71) passes and one 70 degrees off (0.34) is dropped.
        if (Flat(Forward).NormalOrZero().Dot(Toward) < std::cos(DegreesToRadians(Point->FacingHalfAngle)))
            continue;
        if (Point->LeanSides != 0 && Point->LeanSides != 3)
        {
            // Points with LeanSides 0 or 3 accept a target on either side. For a point facing (1,
            // 0, 0) and a target towards (0.8, 0.6, 0), Side is 0.6, which suits LeanSides 1 and
            // rules out 2.
            const float Side = Forward.NormalOrZero().Cross(kLeanDown).Dot(Toward);
            if ((Point->LeanSides == 1 && Side < 0.0f) || (Point->LeanSides == 2 && Side > 0.0f)) continue;
        }
        // Strictly nearer only: among equal distances the earlier point wins.
        const float FromPawn = Distance2D(Point->Location, AIPawn->Location);
        if (FromPawn < BestDistance)
        {
            BestDistance = FromPawn;
            Best = Point;
        }
    }
    if (!Best) return nullptr;
    // The flag keeps later searches off this point, and the pointer lets the next call clear it.
    // They have to change together, or the point would stay reserved.
    Best->NavFlags |= NAVRES_Assigned;
    AssignedNavPoint = Best;
    return Best;
}

// Returns 0 for no usable side, otherwise 1 or 2. A one-sided point is answered from the angle
// alone; one that leans both ways also needs a trace that ends on the threat.
u8 AEAIController::FindFreeSpotAroundDirection(ANavigationPoint* Point, const FVector& Threat,
                                               AActor* TargetActor)
{
    if (!Point || !AIPawn || Point->LeanSides == 0) return 0;
    FRotator Turned = Point->Rotation;
    // Turning back by 45 degrees makes the two axes below the edges of a quarter circle centred on
    // the point's facing. A threat 30 degrees off to either side has both dot products positive,
    // while one 60 degrees off makes one of them negative and ends the test.
    Turned.Yaw -= kLeanQuarterYaw;
    const FVector TurnedForward = appRotatorForward(Turned).NormalOrZero();
    const FVector TurnedRight = TurnedForward.Cross(kLeanDown);
    const FVector ToThreat = (Threat - Point->Location).NormalOrZero();
    if (TurnedForward.Dot(ToThreat) < 0.0f || TurnedRight.Dot(ToThreat) < 0.0f) return 0;
    // The answer is the opposite number to LeanSides: 2 gives 1, and 1 gives 2.
    if (Point->LeanSides == 2) return 1;
    if (Point->LeanSides == 1) return 2;

    const FVector Across = ToThreat.Cross(kLeanDown);
    const float Side = ToThreat.Dot(appRotatorForward(Point->Rotation).NormalOrZero().Cross(kLeanDown));
    // The spot tested for room lies on the turned-back side. If it is free the answer is 1
    // whatever side the threat is on; only when it is blocked does the sign of Side decide.
    const FVector Spot = Point->Location + appRotatorForward(Turned) * kLeanSpotReach;
    const bool bFree = Level->IsSpotFreeForActor(Spot, AIPawn->CylinderExtent(), true, true, AIPawn, true);
    // The threat already lies within the quarter turn here: the second look
    // at it from either side gives the same answer.
    const bool bNegative = bFree || Side <= 0.0f;
    // The trace starts beside the point, across the line to the threat, where the leaning pawn
    // would be. For a level threat and a radius of 30 that is 60 units out.
    const float Shift = 2.0f * AIPawn->CollisionRadius;
    const FVector Start = bNegative ? Point->Location - Across * Shift : Point->Location + Across * Shift;
    const u8 Answer = bNegative ? 1 : 2;

    FTraceHit Hit;
    Level->TraceLine(Hit, AIPawn, Threat, Start, kLeanFireTraceFlags, kZeroVector);
    AActor* Hit0 = Hit.Actor;
    if (!Hit0) return 0;
    // Callers pass an actor's own location as the threat, so an exact match shows that the trace
    // reached it even when TargetActor is null.
    if (Hit0->Location == Threat) return Answer;
    if (!TargetActor) return 0;
    if (Hit0 == TargetActor) return Answer;
    if (TargetActor->KindFlags & kLeanTargetAcceptsOperated)
    {
        if (Hit0->KindFlags & KF_PlayerKind) return Answer;
        if (Hit0->ListFlags & kLeanOperableObject)
        {
            // The state starts without a controller, so an operable object stands for the target
            // only if the read finds someone using it.
            FTurretState State{0, nullptr};
            GReadTurretState(Hit0, State);
            if (State.Controller) return Answer;
        }
    }
    return 0;
}

u32 AEAIController::execFindFreeSpotTowardsActor(FScriptFrame& Stack, void* Result)
{
    ANavigationPoint* Point = ReadParam<ANavigationPoint*>(Stack);
    u8 Local[16];
    const FVector Threat = ReadStructRefAs<FVector>(Stack, Local, &kZeroVector);
    // The operands are read in parameter order and finished before any test, so the script frame
    // is left in the same place whatever the answer.
    FinishParms(Stack);
    u8 Answer = 0;
    if (Point && AIPawn)
    {
        APlayerController* Player = GameInfo ? GameInfo->PlayerController : nullptr;
        FTraceHit Hit;
        Level->TraceLine(Hit, AIPawn, Threat, Point->Location, kLeanViewTraceFlags, kZeroVector);
        const bool bPlayerInView = Player && Hit.Actor && Hit.Actor == Player->Pawn;
        const bool bNear = Distance2D(Threat, Point->Location) < kLeanMinThreatDistance;
        // The two angle tests keep the point between pawn and threat. With the pawn at 0 and the
        // threat at 1000 on one line, a point at 300 passes both, one at 1200 fails the first, and
        // one at -200 fails the second.
        const bool bPawnBeside =
            (AIPawn->Location - Threat).NormalOrZero().Dot((Point->Location - Threat).NormalOrZero()) >= 0.0f;
        const bool bPointAhead = (Threat - AIPawn->Location)
                                     .NormalOrZero()
                                     .Dot((Point->Location - AIPawn->Location).NormalOrZero()) >= 0.0f;
        // No target actor is passed, so for a point that leans both ways only a hit on an actor
        // located exactly at Threat gives a side.
        if (!bPlayerInView && !bNear && bPawnBeside && bPointAhead)
            Answer = FindFreeSpotAroundDirection(Point, Threat, nullptr);
    }
    return WriteResult<u8>(Result, Answer);
}

u32 AEAIController::execFindNavPointNearPlayer(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<ANavigationPoint*>(Result, FindNavPointNearPlayer());
}

u32 AEAIController::execChooseDestinationNearPlayer(FScriptFrame& Stack, void* Result)
{
    const float MaxDistance = ReadParamOr<float>(Stack, 0.0f);
    const float MinDistance = ReadParamOr<float>(Stack, 0.0f);
    // An omitted height limit becomes 250, and an omitted target becomes zero, which the chooser
    // reads as the player's position.
    const float MaxHeight = ReadParamOr<float>(Stack, kCoverDefaultMaxHeight);
    u8 Local[16];
    const FVector Target = ReadStructRefAs<FVector>(Stack, Local, &kZeroVector);
    FinishParms(Stack);
    return WriteResult<ANavigationPoint*>(
        Result, ChooseDestinationNearPlayer(MaxDistance, MinDistance, MaxHeight, Target));
}

namespace
{
// The three cover natives exist in the single-player program only, and so
// do their records.
FNativeRecord GCoverRecords[] = {
    appNativeRecord<AEAIController>(512, "AEAIController", "FindFreeSpotTowardsActor"),
    appNativeRecord<AEAIController>(518, "AEAIController", "FindNavPointNearPlayer"),
    appNativeRecord<AEAIController>(1702, "AEAIController", "ChooseDestinationNearPlayer"),
};
// Outside the single-player program it returns before touching the record, so neither the record
// nor the function is registered.
u8 RegisterCoverNative(FNativeRecord& Record, u32 (AEAIController::*Func)(FScriptFrame&, void*))
{
    if (!GBuildSinglePlayer) return 0;
    appRecordNative(Record);
    return RegisterNativeFunction(Record.Index, MakeNative(static_cast<FNativeFunction>(Func)));
}
// These constants exist for the side effect of their initialisers. Within one source file these
// run in order of declaration, so the record table has to stay above them, and each index has to
// name the record of the function beside it.
[[maybe_unused]] const u8 GCoverNativeSpot =
    RegisterCoverNative(GCoverRecords[0], &AEAIController::execFindFreeSpotTowardsActor);
[[maybe_unused]] const u8 GCoverNativeHide =
    RegisterCoverNative(GCoverRecords[1], &AEAIController::execFindNavPointNearPlayer);
[[maybe_unused]] const u8 GCoverNativeChoose =
    RegisterCoverNative(GCoverRecords[2], &AEAIController::execChooseDestinationNearPlayer);
} // namespace
