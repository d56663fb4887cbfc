// The framework AI pawn: its state lock, collision response, timed disable,
// the sight test and eye point that ask its controller, enabling through
// "DisableAI", its AI properties, the standing place near a target among
// its group's points and the choice of its animation names.
#include "framework/ai/ai_controller.h"
#include "framework/ai/group_ai.h"
#include "framework/ai/strategies.h"
#include "framework/pawn/pawns.h"
#include "framework/tarsis.h"

#include "core/core_startup.h"
#include "core/math/math_constants.h"
#include "core/object/properties.h"
#include "engine/actor/actor_natives.h"
#include "engine/mesh/skeletal_mesh.h"

#include <map>
#include <new>

namespace
{
// The other actor's kind bit 28: nothing collides with it for an AI pawn.
constexpr u32 kAIPawnNoResponseKind = 0x10000000;
// Navigation-point flags that keep a point out of the position search; bit
// 2 marks a point taken by a controller.
constexpr u32 kNavSearchExcluded = 0x20000 | 0x40000 | 0x8000;
// A point with this bit is passed over unless it is the controller's own current point, so a pawn
// may go on using the place it holds.
constexpr u32 kNavTaken = 0x4;
// Compared with squared distances, so no square root is needed per point: 250 * 250 = 62500.
constexpr double kFallbackMinDistanceSquared = 62500.0; // 250 units
// The start value of both best distances. It is a square as well, so it stands for 10000 units: a
// point that far or further from the ideal place can't be chosen.
constexpr double kNoDistanceYet = 1e8;
constexpr float kEyeHeightFactor = 0.8f;

// The animation names made so far, by their texts' addresses. The map's
// nodes and the names' indices belong to the pass that made them: a soft
// restart drops the map without freeing, and the next pass makes the names
// again in its own name table.
std::map<const char*, FName> GAIAnimNames;
// Runs during static initialisation; the comma expression only gives the bool a value. Placement
// new builds an empty map over the old one without running its destructor, which would touch nodes
// of the earlier pass.
const bool GAIAnimNamesForgotten =
    (appForgetAtRestart([] { new (&GAIAnimNames) std::map<const char*, FName>(); }), true);

// The name of an animation text, made in add mode on first use and kept.
FName AIAnimName(const char* Text)
{
    // The key is the pointer, not the characters. Pass string literals or other storage that keeps
    // its address and text: a reused buffer would find the name made from its earlier contents.
    const auto Found = GAIAnimNames.find(Text);
    if (Found != GAIAnimNames.end()) return Found->second;
    const FName Made = FName::FromText(Text, 1);
    GAIAnimNames.emplace(Text, Made);
    return Made;
}

// Asks the pawn's script state machine. SetEnabled uses the answer to postpone a disable while
// something else holds the pawn.
bool IsCarriedOrGrabbed(UObject* Pawn)
{
    static const FName Carried = FName::FromText("s_Carried", 1);
    static const FName Grabbed = FName::FromText("s_Grabbed", 1);
    return Pawn->IsCurrentState(Carried) || Pawn->IsCurrentState(Grabbed);
}

// Height is left out, so a point on another floor counts as near if it lies close in plan: (0, 0,
// 0) and (300, 400, 900) give 250000, which is 500 units. The doubles keep precision when large
// coordinates are squared.
double HorizontalDistanceSquared(const FVector& A, const FVector& B)
{
    const double DX = double(A.X) - double(B.X);
    const double DY = double(A.Y) - double(B.Y);
    return DX * DX + DY * DY;
}
} // namespace

// While the lock flag is set, a request that appIsOtherState reports as another state is refused
// with 0 and the base class never hears of it. A request for the state already held still goes
// through, so its label can change under the lock.
s32 AEAIPawn::GotoStateAndLabel(FName State, FName Label)
{
    if ((AIStateFlags & AIPAWN_StateLocked) && appIsOtherState(this, State)) return 0;
    return AEPawn::GotoStateAndLabel(State, Label);
}

s32 AEAIPawn::GetCollisionResponseTo(AActor* Other)
{
    // Both cases answer 0 before the base class is asked: a falling AI pawn ignores other pawns,
    // and the kind bit exempts its bearer in any physics mode. Other is read unchecked, so it must
    // not be null.
    if ((PhysicsMode == PHYS_Falling && (Other->KindFlags & KF_Pawn)) ||
        (Other->KindFlags & kAIPawnNoResponseKind))
        return 0;
    return AEPawn::GetCollisionResponseTo(Other);
}

s32 AEAIPawn::Tick(float DeltaTime, s32 TickType)
{
    // Handled before the base tick, so the base class already sees the flag cleared in the frame
    // the time runs out. While it is set, CanUseWeaponNow and CanStartMoving refuse.
    if (AIPawnFlags & AIPAWN_TimedDisable)
    {
        TimedDisableElapsed += DeltaTime;
        // Reaching the duration exactly ends the disable: with a duration of 2.0 and 1.5 elapsed,
        // a step of 0.5 clears the flag. The elapsed time is not reset here, so whoever sets the
        // flag again must also restart the count to get the full duration.
        if (!(TimedDisableDuration > TimedDisableElapsed)) AIPawnFlags &= ~AIPAWN_TimedDisable;
    }
    return AEPawn::Tick(DeltaTime, TickType);
}

s32 AEAIPawn::CanSeeActor(u8 Mode, const FVector& Point, AActor* Other)
{
    // A pawn without an AI controller sees nothing. Without the transition table flag the engine's
    // own sight test decides, and the controller's script is not asked.
    if (!AIController) return 0;
    if (!(SightFlags & SIGHT_UseTransitionTable)) return AActor::CanSeeActor(Mode, Point, Other);
    // The event's parameter block: script reads and writes this memory directly, so the order and
    // types of the members must match the event's declaration. Distance is measured from the pawn
    // to Point, not to Other.
    struct
    {
        u8 Mode;
        float Distance;
        AActor* Other;
        u8 Result;
    } Parms{Mode, (Location - Point).Size(), Other, 0};
    RaiseTarsisEvent(AIController, TARSIS_CheckTransitionTable, &Parms);
    // Only the codes 2 and 3 count as seen. Result starts at 0, so an event that leaves it
    // unwritten means unseen.
    return Parms.Result == 2 || Parms.Result == 3;
}

// Both directions go through the one script event: enabling raises DisableAI with 0, disabling
// raises it with 1. A disable may be put off, an enable is passed on at once.
void AEAIPawn::SetEnabled(s32 bEnable)
{
    struct
    {
        u32 bDisable;
    } Parms{0};
    if (bEnable)
    {
        RaiseTarsisEvent(this, TARSIS_DisableAI, &Parms);
        AEAIController* Strategist = AEAIController::CastObject(Controller);
        if (Strategist && Strategist->StrategyAssignment)
        {
            struct
            {
                u32 First;
                u32 Second;
                u32 ReturnValue;
            } Inert{0, 0, 0}; // the answer has no effect
            RaiseTarsisEvent(this, TARSIS_IsInert, &Inert);
        }
        return;
    }
    // The event is raised only for a pawn that is neither carried nor grabbed and has no disable
    // waiting. Otherwise the request is just remembered in the flag, and further disable requests
    // raise no event either while it stays set.
    if (!IsCarriedOrGrabbed(this) && !(EPawnFlags & EPAWN_DisablePending))
    {
        Parms.bDisable = 1;
        RaiseTarsisEvent(this, TARSIS_DisableAI, &Parms);
    }
    else
        EPawnFlags |= EPAWN_DisablePending;
}

// Three sources, in this order: the actor's location and forward axis when the mesh instance or AI
// controller is missing; the eye bone when the controller has an aim direction or the view is from
// the head bone; head height along the controller's rotation for the rest.
void AEAIPawn::GetEyePoint(FVector& Point, FVector& Direction)
{
    if (!MeshInstance || !AIController)
    {
        Point = Location;
        Direction = ForwardAxis();
        return;
    }
    USkeletalMeshInstance* Instance = nullptr;
    // Stays -1 when the bone isn't wanted as well as when it isn't found, so the one test below
    // covers both and Instance is used only when a bone was found in it.
    s32 Bone = -1;
    if (!IsZero(AIController->AimDirection) || IsViewFromHeadBone())
    {
        Instance = BoundSkeletalInstance();
        Bone = Instance ? Instance->FindBoneIndex(EyeBoneName) : -1;
    }
    if (Bone < 0)
    {
        // At head height along the controller's view: also, mended, when
        // the eye bone (or a skeletal instance) is missing, instead of
        // leaving the point unwritten.
        Point = Location + FVector{0.0f, 0.0f, kEyeHeightFactor * CollisionHeight, 0.0f};
        // Takes the controller's rotation, not the pawn's, so the view can differ from the way the
        // body faces. Dividing the identity frame by a rotator yields the turned axes, of which X
        // is forward.
        Direction = GMathConstants.IdentityCoords.DivideByRotator(AIController->TickRotation).XAxis;
        return;
    }
    const FCoords Frame = Instance->GetBoneCoords(Bone);
    Point = Frame.Origin;
    // The view runs along the bone's negative Y axis, not its X axis. Normalising removes any
    // scale the bone frame carries.
    Direction = -Frame.YAxis.NormalOrZero();
}

// More than a query: a refusal also raises CancelBoosting on the attachments if the controller has
// flag 0x2, and does so on every refused call. The base test is skipped during a timed disable.
s32 AEAIPawn::CanUseWeaponNow()
{
    if (!(AIPawnFlags & AIPAWN_TimedDisable) && AEPawn::CanUseWeaponNow()) return 1;
    if (Controller && (Controller->ControllerFlags & 0x2))
        for (AActor* Attachment : TickedAttachments)
            if (Attachment) RaiseTarsisEvent(Attachment, TARSIS_CancelBoosting);
    return 0;
}

void AEAIPawn::GetVisibilityBonePoints(TArray<FVector>& Points)
{
    Points.AddItem(Location);
    AEPawn::GetVisibilityBonePoints(Points);
}

FName AEAIPawn::ChooseAlertAnim(UObject* Other, const FVector& Direction)
{
    // Leaving before the base call also leaves FollowUpAnim, the placement target and
    // DesiredRotation as they were, since the base class sets those while choosing.
    if (EPawnFlags & EPAWN_NoAlertAnim) return FName(NAME_None);
    return AEPawn::ChooseAlertAnim(Other, Direction);
}

s32 AEAIPawn::CanStartMoving()
{
    return AEPawn::CanStartMoving() && !(AIPawnFlags & AIPAWN_TimedDisable);
}

UESList* AEAIPawn::GetGroupPointList()
{
    return AIGroup ? AIGroup->GetPointList() : nullptr;
}

// Finds the list by type, not by name: the classes are walked from the object's own class up to
// its ancestors, and the first object property declared as the list class or a subclass of it is
// taken.
UESList* AEGroupAI::GetPointList()
{
    if (!PointListObject) return nullptr;
    // The object's class is script's: its list is its field of the list class.
    for (UStruct* S = PointListObject->GetClass(); S; S = S->GetSuperStruct())
        for (UField* F = S->Children; F; F = F->Next)
        {
            const UObjectProperty* Property = UObjectProperty::CastObject(F);
            if (!Property || !Property->PropertyClass ||
                !Property->PropertyClass->IsChildOf(UESList::StaticClass()))
                continue;
            // The property's offset counts bytes from the start of the object. The search ends at
            // this first match even if the field is empty; later fields are not tried.
            UObject* Value = *reinterpret_cast<UObject* const*>(reinterpret_cast<const u8*>(PointListObject) +
                                                                Property->Offset);
            return UESList::CastObject(Value);
        }
    return nullptr;
}

// One pass over the group's points keeps the best point in range and a fallback. The result has
// two special values: the pawn's own location when there is no target or no point to search, and
// the zero vector when no point qualified. A picked point is also taken for the controller, so
// calling this changes state.
FVector AEAIPawn::FindPositionNearTarget(AActor* Target, float MinDistance, float Distance)
{
    UESList* Points = GetGroupPointList();
    ANavigationPoint* Current = AIController ? AIController->CurrentNavPoint : nullptr;
    if (!Target || !Points || !Points->Head) return Location;

    FVector Dir = Location - Target->Location;
    // The guard avoids dividing by zero when the pawn stands on the target; Ideal then falls
    // practically on the target itself. Otherwise, with the target at the origin, the pawn at
    // (300, 400, 0) and Distance 1000, Dir becomes (0.6, 0.8, 0) and Ideal (600, 800, 0).
    if (Dir.SizeSquared() >= 1e-7f) Dir = Dir * (1.0f / Dir.Size());
    const FVector Ideal = Target->Location + Dir * Distance;
    const double MinSquared = double(MinDistance) * double(MinDistance);
    const double MaxSquared = double(Distance) * double(Distance);

    double BestIdeal = kNoDistanceYet, BestFar = kNoDistanceYet;
    ANavigationPoint* Chosen = nullptr;
    ANavigationPoint* Fallback = nullptr;
    for (UEListNode* Node = Points->Head; Node; Node = Node->Next)
    {
        ANavigationPoint* Point = ANavigationPoint::CastObject(Node->Value);
        if (!Point || (Point->NavFlags & kNavSearchExcluded)) continue;
        if ((Point->NavFlags & kNavTaken) && Point != Current) continue;
        const double ToIdeal = HorizontalDistanceSquared(Point->Location, Ideal);
        const double ToTarget = HorizontalDistanceSquared(Point->Location, Target->Location);
        // The point must lie in the ring between MinDistance and Distance around the target, and
        // closer to Ideal than the best so far. With 300 and 1000, a point 500 units away passes,
        // as 90000 <= 250000 <= 1000000. On a tie the earlier point in the list stays.
        if (ToIdeal < BestIdeal && ToTarget >= MinSquared && ToTarget <= MaxSquared)
        {
            Chosen = Point;
            BestIdeal = ToIdeal;
        }
        // The fallback ignores MinDistance and Distance: it is the point nearest to the target
        // that is still at least 250 units off, despite the name BestFar. It is tracked only until
        // a point in range turns up, since it is not used after that.
        if (!Chosen && ToTarget >= kFallbackMinDistanceSquared && ToTarget < BestFar)
        {
            Fallback = Point;
            BestFar = ToTarget;
        }
    }
    ANavigationPoint* Pick = Chosen ? Chosen : Fallback;
    if (!Pick) return kZeroVector;
    // Staying on the current point doesn't take it a second time. Without a controller the
    // position is still returned, but no point is marked.
    if (Pick != Current && AIController) AIController->TakeNavPoint(Pick);
    return Pick->Location;
}

// Fills in the property objects that exist already and creates none. Row i describes slot i of
// AIProperties, so the rows must keep the order of the slots.
void AEAIPawn::InitAIProperties()
{
    struct FPropertyRow
    {
        const char* Name;
        float MaxValue; // negative: the pawn's health
    };
    // The array is sized by the count: a surplus row fails to compile, but a missing one would be
    // filled with a null name and a maximum of 0.
    static constexpr FPropertyRow Rows[AIPAWN_PropertyCount] = {
        {"Health", -1.0f},
        {"TimeToPlayer", 8.0f},
        {"GrenadeArmed", 1.0f},
        {"UseTurret", 1.0f},
        {"TimeToCoverPoint", 5.0f},
        {"TimeToOptimalDistance", 8.0f},
        {"GroupMembersStillAlive", 6.0f},
        {"CloseCombat", 1.0f},
    };
    for (s32 i = 0; i < AIPAWN_PropertyCount; i++)
    {
        // Mended: a property script has not created yet is skipped.
        UEAIProperty* Property = AIProperties[i];
        if (!Property) continue;
        Property->PropertyName = FName::FromText(Rows[i].Name, 1);
        Property->MinValue = 0.0f;
        // Health is read at the time of the call. A pawn with 150 health gets the range 0 to 150,
        // which doesn't follow later changes until this runs again.
        Property->MaxValue = Rows[i].MaxValue < 0.0f ? float(Health) : Rows[i].MaxValue;
    }
}

namespace
{
// The rows of the movement and idle names: positions 19, 22, 23, 26, 1, 3
// and 5 (counted from 1). Positions 38 to 41 take the kind's peek names, or
// the sniper aim on the sniper rows.
struct FAnimNameRow
{
    u32 Kinds;  // bit n: weapon kind n
    u32 Levels; // bit n: alert level n
    const char* Names[7];
    bool bSniper;
    bool bTurnEmptyWithTwoWeapons; // position 26 is the empty name with two weapons
};
// Builds a mask from bit numbers, which must lie between 0 and 31: Bits({2, 11, 12}) is 4 + 2048 +
// 4096 = 6148.
constexpr u32 Bits(std::initializer_list<s32> List)
{
    u32 Mask = 0;
    for (s32 Bit : List)
        Mask |= 1u << Bit;
    return Mask;
}
// Names[i] of a row goes to place kAnimRowPlaces[i], so the two orders belong together: three wait
// names, the turn name, then three movement names.
constexpr s32 kAnimRowPlaces[7] = {19, 22, 23, 26, 1, 3, 5};
// No pair of kind and level occurs in two rows, so their order doesn't matter now; if rows ever
// overlap, the earlier one wins. Levels 0, 5, 9 and 10 have no row, and the places a row would
// fill then keep their old names.
constexpr FAnimNameRow kAnimNameRows[] = {
    {Bits({0, 1, 2}),
     Bits({1}),
     {"WaitStNmFd0", "WaitStNmLt0", "WaitStNmRt0", "TurnStNmNt0", "WalkStNmFd0", "WalkStNmLt0",
      "WalkStNmRt0"},
     false,
     false},
    {Bits({0}),
     Bits({2, 3, 6, 7, 11, 12}),
     {"WaitStAlFd0", "WaitStAlLt0", "WaitStAlRt0", "TurnStAlNt0", "WalkStAlFd0", "WalkStAlLt0",
      "WalkStAlRt0"},
     false,
     false},
    {Bits({0}),
     Bits({4, 8}),
     {"WaitStAlFd0", "WaitStAlLt0", "WaitStAlRt0", "TurnStAlNt0", "JoggStAlFd0", "JoggStAlLt0",
      "JoggStAlRt0"},
     false,
     false},
    {Bits({1}),
     Bits({2, 11, 12}),
     {"WaitStNmFd1", "WaitStNmLt1", "WaitStNmRt1", "TurnStNmNt1", "WalkStNmFd1", "WalkStNmLt1",
      "WalkStNmRt1"},
     false,
     true},
    {Bits({1}),
     Bits({3, 6}),
     {"WaitStAlFd1", "WaitStAlLt1", "WaitStAlRt1", "TurnStAlNt1", "WalkStAlFd1", "WalkStAlLt1",
      "WalkStAlRt1"},
     false,
     false},
    {Bits({1}),
     Bits({4, 8}),
     {"WaitStAlFd1", "WaitStAlLt1", "WaitStAlRt1", "TurnStAlNt1", "JoggStAlFd1", "JoggStAlLt1",
      "JoggStAlRt1"},
     false,
     true},
    {Bits({1, 2}),
     Bits({7}),
     {"SniperAimFd2", "SniperAimFd2", "SniperAimFd2", "SniperAimFd2", "SniperAimFd2", "SniperAimFd2",
      "SniperAimFd2"},
     true,
     false},
    {Bits({2}),
     Bits({2, 11, 12}),
     {"WaitStNmFd2", "WaitStNmLt2", "WaitStNmRt2", "TurnStNmNt2", "WalkStNmFd2", "WalkStNmLt2",
      "WalkStNmRt2"},
     false,
     false},
    {Bits({2}),
     Bits({3, 6}),
     {"waitStAlFd2", "waitStAlLt2", "waitStAlRt2", "WaitStAlFd2", "walkStAlFd2", "walkStAlLt2",
      "walkStAlRt2"},
     false,
     false},
    {Bits({2}),
     Bits({4, 8}),
     {"waitStAlFd2", "waitStAlLt2", "waitStAlRt2", "WaitStAlFd2", "JoggStAlFd2Test", "JoggStAlLt2Test",
      "JoggStAlRt2Test"},
     false,
     false},
};
} // namespace

// Works from the general to the specific: names set for every pawn, then the alert level's
// settings, then those of the weapon kind, then the matching row. Returns 1 when
// ApplyAlertLevelSettings has settled the matter and 0 otherwise, also after a row was applied.
s32 AEAIPawn::InitAnimNames()
{
    // Places are counted from 1 here, as the name set's positions are.
    auto SetName = [this](s32 Place, FName Name) { AnimNameSet[Place - 1] = Name; };
    EPawnFlags &= ~EPAWN_AlertTenApplied;
    static const char* const AlertNames[] = {"XxxxStAlFd0", "XxxxStAlBk0", "XxxxStAlLt0", "XxxxStAlRt0",
                                             "XxxxStAlDn0"};
    static const char* const FarNames[] = {"FragStAlFd0", "FragStAlBk0", "FragStAlLt0", "FragStAlRt0"};
    for (s32 i = 0; i < 5; i++)
        SetName(45 + i, AIAnimName(AlertNames[i]));
    for (s32 i = 0; i < 4; i++)
        SetName(58 + i, AIAnimName(FarNames[i]));
    // Places 45 to 49 and 58 to 61 are filled by now whatever the answer; a nonzero answer skips
    // all the rest.
    if (ApplyAlertLevelSettings()) return 1;
    // AnimKind indexes the name tables and is a shift count below, so values outside 0 to 2 must
    // stop here.
    if (AnimKind < 0 || AnimKind > 2) return 0;

    // The same weapon in both slots counts as one.
    const bool bTwoWeapons = Weapon && SecondWeapon && Weapon != SecondWeapon;
    const FName Empty = AIAnimName("");
    static const char* const TurnNames[3][4] = {
        {"TurnStNmBr0", "TurnStNmBl0", "TurnStNmLt0", "TurnStNmRt0"},
        {"TurnStNmBr1", "TurnStNmBl1", "TurnStNmLt1", "TurnStNmRt1"},
        {"TurnStNmBr2", "TurnStNmBl2", "TurnStNmLt2", "TurnStNmRt2"},
    };
    for (s32 i = 0; i < 4; i++)
        SetName(27 + i, AnimKind == 1 && bTwoWeapons ? Empty : AIAnimName(TurnNames[AnimKind][i]));
    if (AnimKind == 1) SetName(62, AIAnimName("ShotStAlFd1"));
    if (AnimKind == 2)
    {
        SetName(62, AIAnimName("ShotStAlFd2"));
        // Level 0 has no row, so kind 2 is moved up to level 1, which the first row covers. This
        // changes the pawn's own alert level, not a local copy.
        if (AlertLevel == 0) AlertLevel = 1;
    }

    for (const FAnimNameRow& Row : kAnimNameRows)
    {
        // Levels above 31 are rejected before the shift, which is undefined for such counts. Kind
        // 1 at level 3 tests 2 against the kinds and 8 against the levels, and so stops at the row
        // with Bits({3, 6}) = 72.
        if (!(Row.Kinds & (1u << AnimKind)) || AlertLevel > 31 || !(Row.Levels & (1u << AlertLevel)))
            continue;
        SetName(20, Empty);
        SetName(21, Empty);
        for (s32 i = 0; i < 7; i++)
        {
            const bool bEmptyTurn = kAnimRowPlaces[i] == 26 && Row.bTurnEmptyWithTwoWeapons && bTwoWeapons;
            SetName(kAnimRowPlaces[i], bEmptyTurn ? Empty : AIAnimName(Row.Names[i]));
        }
        static const char* const PeekNames[3][4] = {
            {"PeekStBgLt1", "PeekStNtLt1", "PeekStBgRt1", "PeekStNtRt1"},
            {"PeekStBgLt2", "PeekStNtLt2", "PeekStBgRt2", "PeekStNtRt2"},
            {"SniperAimFd2", "SniperAimFd2", "SniperAimFd2", "SniperAimFd2"},
        };
        // Kind 1 uses table row 0 and kind 2 row 1; a sniper row uses row 2 whatever the kind.
        // Kind 0 gives -1, so places 38 to 41 keep what they had.
        const s32 Peek = Row.bSniper ? 2 : AnimKind - 1; // kind 0 peeks at nothing
        if (Peek >= 0)
            for (s32 i = 0; i < 4; i++)
                SetName(38 + i, AIAnimName(PeekNames[Peek][i]));
        break;
    }
    return 0;
}

u32 AEAIPawn::execInitAIProperties(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    InitAIProperties();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEAIPawn, InitAIProperties, 1512)

u32 AEAIPawn::execFindPositionNearTarget(FScriptFrame& Stack, void* Result)
{
    // The reads must follow the order of the script declaration. Both distances are floats, so
    // swapping them would go unnoticed by the compiler.
    AActor* Target = ReadParam<AActor*>(Stack);
    const float MinDistance = ReadParam<float>(Stack);
    const float Distance = ReadParam<float>(Stack);
    FinishParms(Stack);
    return WriteResult<FVector>(Result, FindPositionNearTarget(Target, MinDistance, Distance));
}
IMPLEMENT_INDEX_NATIVE(AEAIPawn, FindPositionNearTarget, 1520)

u32 AEAIPawn::execInitAnimNames(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<s32>(Result, InitAnimNames());
}
IMPLEMENT_INDEX_NATIVE(AEAIPawn, InitAnimNames, 1212)
