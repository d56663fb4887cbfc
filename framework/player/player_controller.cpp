// The framework player controller: the analog-stick queries, the
// field-of-view request list, the profile's brightness, the goal messages
// for the HUD, the ledge test and the tick that applies the brightness once
// after a map load.
#include "framework/game_info.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"
#include "framework/player/player_info.h"

#include "core/base/program_variant.h"
#include "core/natives/natives_operands.h"
#include "core/object/class.h"
#include "engine/actor/actor_natives.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/ui_host.h"
#include "engine/world/level.h"
#include "framework/tarsis.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/render/display_list_manager.h"

#include <algorithm>
#include <cstring>

namespace
{

// ControlFlags bits of the player controller that this class keeps.
constexpr u32 kControlTickBit = 0x1;             // cleared in every tick with a pawn
// Shares the value 0x200 with kStageBlackScreen. The two do not meet, because Tick takes either
// the staged start or the one-time brightness, chosen by GBuildSinglePlayer.
constexpr u32 kControlBrightnessApplied = 0x200; // the brightness ran after this map load
// The single-player program's staged map start: one stage per tick, each
// marked done in ControlFlags, from these engine tick counts on.
constexpr u32 kStageBlackScreen = 0x200;   // from the first tick
constexpr u32 kStageTravelRecords = 0x400; // from tick 4
constexpr u32 kStagePatterns = 0x800;      // from tick 20
constexpr u32 kStageBrightness = 0x1000;   // from tick 23
// What the stages set and clear of ControlFlags (script's bits).
constexpr u32 kStartHoldBits = 0x20 | 0x40;
constexpr u32 kStartScreenBits = 0x4000 | 0x8000;
// While this bit is set, the last start stage leaves kStartHoldBits alone.
constexpr u32 kStartKeepHold = 0x1000000;
// AEPlayerInfo::PlayerInfoFlags bit 4: a brightness to apply.
constexpr u32 kPlayerInfoBrightnessPending = 0x10;
// An actor whose first flag word holds this asks for the view before the
// controller itself but after every other actor.
constexpr u32 kViewRequestFlaggedActor = 0x8000000;
// A ledge stands on the level or on static world geometry: bit 4 of the
// actor's first flag word, or bit 8 of its motion flags.
constexpr u32 kLedgeActorFlag = 0x10;
constexpr u32 kLedgeMotionFlag = 0x100;

// The values are sort keys. ViewRequests is kept in ascending order and its last entry decides the
// view, so a higher number wins over a lower one.
enum : s32
{
    VIEW_Controller = 0,
    VIEW_FlaggedActor = 1,
    VIEW_OtherActor = 2,
};

// Also the answer of execGetViewRequestValue when the list is empty, so an absent request and a
// fresh one read the same.
constexpr s32 kNewViewRequestValue = 5;

} // namespace

// Looks the float up by name in the class of the tuning object and reads it at the property's
// offset. Without a tuning object or such a property the answer is 0, and a zone of 0 is left by
// any stick deflection at all.
float AEPlayerController::MoveTuningValue(const char* Name) const
{
    if (!MoveTuning) return 0.0f;
    const UFloatProperty* Property =
        FindFieldOfClass<UFloatProperty>(MoveTuning->GetClass(), FName::FromText(Name, 0));
    if (!Property) return 0.0f;
    float Value;
    // Copies the bytes out because the offset is known only at run time and the object has no C++
    // type here that declares the field.
    std::memcpy(&Value, reinterpret_cast<const u8*>(MoveTuning) + Property->Offset, sizeof(Value));
    return Value;
}

// Takes the stick's direction as a rotator, adds the controller's yaw and compares the resulting
// unit vector with Reference. With a Reference of unit length the dot product is the cosine of the
// angle between them, so a Threshold of 0.5 accepts a stick within 60 degrees of it. How far the
// stick is pushed matters only for the dead zone.
bool AEPlayerController::IsStickToward(const FVector& Reference, float Threshold) const
{
    const FVector Stick = StickVector();
    // The comparison is strict, so a stick exactly on the edge still counts as inside the dead
    // zone. A centred stick is refused even when the zone reads as 0, and so never reaches the
    // direction code below.
    if (!(Stick.Size() > MoveTuningValue("StickDeadZone"))) return false;
    FRotator Turn = Stick.NormalOrZero().ToRotator();
    Turn.Yaw += Rotation.Yaw;
    // The X axis of the unit axes turned by Turn is the direction that Turn faces.
    const FVector World = GMathConstants.IdentityCoords.DivideByRotator(Turn).XAxis;
    return World.Dot(Reference) > Threshold;
}

void AEPlayerController::ApplyBrightness()
{
    // Nothing to read without player information.
    if (!PlayerInfo || !GUiHost) return;
    // Replaces the global factor, including the 0 that the black screen stage left there.
    GBrightnessFactor = GUiHost->OptionValueToScale(PlayerInfo->BrightnessSetting);
}

// Keeps one entry per requester. The reference points into the array, so use it before the next
// insertion or removal, which may move the entries.
FViewRequest& AEPlayerController::FindOrAddViewRequest(AActor* Requester)
{
    for (FViewRequest& Entry : ViewRequests)
        if (Entry.Requester == Requester) return Entry;
    // The class is fixed when the entry is made; a later change of the actor's flag does not move
    // it. A null Requester is tested before its flags are read and counts as any other actor.
    const s32 Class = Requester == this                                                   ? VIEW_Controller
                      : Requester && (Requester->RuntimeFlags & kViewRequestFlaggedActor) ? VIEW_FlaggedActor
                                                                                          : VIEW_OtherActor;
    // Passes every entry of the same or a lower class, so among equals the newest comes last and
    // wins. With classes 0 and 2 in the list, a new class 1 stops at index 1 and gives 0, 1, 2; a
    // new class 2 goes to the end.
    s32 At = 0;
    while (At < ViewRequests.Num() && ViewRequests[At].RequestClass <= Class)
        At++;
    ViewRequests.InsertItem(At, FViewRequest{Requester, Class, 0.0f, kNewViewRequestValue});
    return ViewRequests[At];
}

// Stores the request, then takes the field of view from the last entry, which need not be this
// one. If another actor holds 60 and the controller asks for 90, FieldOfView stays 60 and becomes
// 90 once that actor's request is removed. The list cannot be empty at that point, since the entry
// was just found or added.
void AEPlayerController::SetFOVRequest(AActor* Requester, float FOV)
{
    FindOrAddViewRequest(Requester).FOV = FOV;
    FieldOfView = ViewRequests.Last().FOV;
}

// Works like SetFOVRequest on the entry's other number, and publishes both the field of view and
// the value of the last entry.
void AEPlayerController::SetViewRequestValue(AActor* Requester, s32 Value)
{
    FindOrAddViewRequest(Requester).Value = Value;
    FieldOfView = ViewRequests.Last().FOV;
    ViewRequestValue = ViewRequests.Last().Value;
}

void AEPlayerController::RemoveViewRequest(AActor* Requester)
{
    for (s32 i = 0; i < ViewRequests.Num(); i++)
        if (ViewRequests[i].Requester == Requester)
        {
            ViewRequests.Remove(i);
            // One entry per requester means the search can end here, and ending it keeps the loop
            // from going on with shifted indices.
            break;
        }
    // With the last request gone the field of view stays as it was.
    if (ViewRequests.Num() > 0) FieldOfView = ViewRequests.Last().FOV;
}

// Probes in two steps: first that the space above the wall is open, then for a floor by tracing
// down behind the wall's face. Dir is the wall normal reversed and flattened, so it points level
// into the wall. LedgeRotation is written only on success and otherwise keeps its earlier value.
bool AEPlayerController::FindLedge(float Reach, const FVector& Start, const FVector& WallNormal)
{
    const FVector Dir = FVector{-WallNormal.X, -WallNormal.Y, 0.0f, 0.0f}.NormalOrZero();
    const FVector Raised = Start + FVector{0.0f, 0.0f, 80.0f, 0.0f};
    FVector HitLocation, HitNormal;
    // Trace takes the end point before the start point. Anything hit within 100 units ahead, at 80
    // above Start, means there is no room to climb.
    if (EPawn->Trace(HitLocation, HitNormal, Raised + Dir * 100.0f, Raised, 1, kZeroVector, nullptr, 0, 0))
        return false;
    const FVector Ahead = Raised + Dir * Reach;
    // Goes straight down at distance Reach, from 80 above Start to 100 below it.
    AActor* Floor = EPawn->Trace(HitLocation, HitNormal, FVector{Ahead.X, Ahead.Y, Start.Z - 100.0f, 0.0f},
                                 Ahead, 1, kZeroVector, nullptr, 0, 0);
    // 0.707 is about the cosine of 45 degrees, so a steeper surface is not a floor to stand on.
    if (!Floor || HitNormal.Z < 0.707f) return false;
    // Either flag is enough. A floor that is neither the level itself nor an actor with one of
    // them is refused.
    if (Floor != LevelInfo && !(Floor->RuntimeFlags & kLedgeActorFlag) &&
        !(Floor->MotionFlags & kLedgeMotionFlag))
        return false;
    // Height of the floor above the bottom of a pawn centred at Start. With Start.Z 100 and
    // CollisionHeight 50 the bottom is at 50: a hit at 130 rises 80 and passes, a hit at 60 rises
    // 10 and is too low to count as a climb.
    const float Rise = HitLocation.Z - (Start.Z - EPawn->CollisionHeight);
    if (Rise < 35.0f || Rise > 120.0f) return false;
    LedgeRotation = Dir.ToRotator();
    return true;
}

// Each branch tests the mark of its own stage after those before it, so a late start skips
// nothing: if the tick count is already 50 at the first call, the four stages run in four
// successive calls.
void AEPlayerController::RunStartStage()
{
    // Without level information the map counts as an ordinary one. Only the last stage uses this.
    const bool bMenuLevel = LevelInfo && (LevelInfo->LevelFlags & LVF_MenuLevel);
    if (!(ControlFlags & kStageBlackScreen))
    {
        if (GEngineTickCount > 0)
        {
            GBrightnessFactor = 0.0f;
            ControlFlags |= kStartHoldBits | kStartScreenBits | kStageBlackScreen;
        }
    }
    else if (!(ControlFlags & kStageTravelRecords))
    {
        if (GEngineTickCount >= 4)
        {
            // The mark is set before the work, so a call nested in the events below would not
            // repeat this stage.
            ControlFlags |= kStageTravelRecords;
            // The text passed is the option that announces the records. They are replayed before
            // ApplyDifficulty, so an override of it works on the state they restored.
            if (GUseTravelData) ReadTravelOptions("TRAVELDATA=TRUE");
            RaiseTarsisEvent(this, TARSIS_AddMultiMapInformation);
            ApplyDifficulty();
        }
    }
    else if (!(ControlFlags & kStagePatterns))
    {
        if (GEngineTickCount >= 20)
        {
            ControlFlags |= kStagePatterns;
            RaiseTarsisEvent(this, TARSIS_InitSceneManagerPatterns);
            RaiseTarsisEvent(this, TARSIS_InitEMoverPatterns);
            RaiseTarsisEvent(this, TARSIS_StartInitialPattern);
            // A level info of another class casts to null and is treated like checkpoint 0: the
            // initial patterns start and no checkpoint event follows.
            const ATarsisLevelInfo* Info = ATarsisLevelInfo::CastObject(LevelInfo);
            if (Info && Info->CurrentCheckPoint > 0)
                RaiseTarsisEvent(this, TARSIS_LaunchStartPatternsFromCheckPoint);
        }
    }
    else if (!(ControlFlags & kStageBrightness))
    {
        if (GEngineTickCount >= 23)
        {
            ControlFlags |= kStageBrightness;
            ApplyBrightness();
            // The hold bits survive on a menu level or when kStartKeepHold asks for it; the screen
            // bits go in either case.
            if (!(ControlFlags & kStartKeepHold) && !bMenuLevel) ControlFlags &= ~kStartHoldBits;
            ControlFlags &= ~kStartScreenBits;
        }
    }
}

// The start work comes before the base tick, so the base tick already sees its changes. The flag
// and lean work comes after it, and the base tick's result is returned unchanged.
s32 AEPlayerController::Tick(float DeltaTime, s32 TickType)
{
    if (GBuildSinglePlayer)
        RunStartStage();
    else if (!(ControlFlags & kControlBrightnessApplied) && PlayerInfo &&
             (PlayerInfo->PlayerInfoFlags & kPlayerInfoBrightnessPending) && GFrameCounter > 0)
    {
        // The pending bit in PlayerInfo stays set; the bit in ControlFlags is what prevents a
        // second run. While a condition is missing, such as the player information, the test is
        // repeated in the next tick.
        ApplyBrightness();
        ControlFlags |= kControlBrightnessApplied;
    }
    const s32 Result = APlayerController::Tick(DeltaTime, TickType);
    if (Pawn)
    {
        ControlFlags &= ~kControlTickBit;
        // Skipped when the pawn's flag shows that the lean was already updated, so it does not
        // move twice.
        if (EPawn && !(EPawn->EPawnTickFlags & EPAWNTICK_LeanUpdated)) EPawn->UpdateLean(0);
    }
    return Result;
}

void AEPlayerController::SetPlayerInfoValueA(s32 Value)
{
    if (PlayerInfo) PlayerInfo->PlayerInfoValueA = Value;
}

void AEPlayerController::SetPlayerInfoValueB(s32 Value)
{
    if (PlayerInfo) PlayerInfo->PlayerInfoValueB = Value;
}

// --- Natives.

u32 AEPlayerController::execUpdateStickInput(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Every native here reads its operands in script order and then finishes the parameter list
    // before it does its work. Leaving this out, even without parameters, would make the script go
    // on from the wrong place in its code.
    FinishParms(Stack);
    UpdateStickInput();
    return NR_NoValue;
}
// The number is the index under which compiled script calls the native, so it has to agree with
// the script's declaration.
IMPLEMENT_INDEX_NATIVE(AEPlayerController, UpdateStickInput, 649)

u32 AEPlayerController::execDiscardFloat(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The value is dropped, but it must still be read to move the frame past it.
    ReadParam<float>(Stack);
    FinishParms(Stack);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, DiscardFloat, 648)

u32 AEPlayerController::execEmptyStringList(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    TArray<FString> Strings;
    Strings.Empty();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, EmptyStringList, 647)

u32 AEPlayerController::execGetStickDirection(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    // In the stick's own axes, not turned by the controller's yaw as in IsStickToward. A centred
    // stick gives the zero vector.
    return WriteResult(Result, StickVector().NormalOrZero());
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, GetStickDirection, 646)

u32 AEPlayerController::execGetStickMagnitude(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    // The length is not clamped: axes of 0.6 and 0.8 give 1.0, while 1 and 1 give about 1.41.
    return WriteResult(Result, StickVector().Size());
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, GetStickMagnitude, 645)

u32 AEPlayerController::execIsStickBackward(FScriptFrame& Stack, void* Result)
{
    const float Threshold = ReadParam<float>(Stack);
    FinishParms(Stack);
    // The same test as for forward with the axis reversed; a Threshold of 0.5 accepts up to 60
    // degrees either side of straight back.
    return WriteBool(Result, IsStickToward(-EPawn->ForwardAxis(), Threshold));
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, IsStickBackward, 644)

u32 AEPlayerController::execIsStickForward(FScriptFrame& Stack, void* Result)
{
    const float Threshold = ReadParam<float>(Stack);
    FinishParms(Stack);
    // The stick is turned by the controller's yaw but compared with the pawn's axis, so the answer
    // depends on how the pawn stands relative to the view.
    return WriteBool(Result, IsStickToward(EPawn->ForwardAxis(), Threshold));
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, IsStickForward, 643)

u32 AEPlayerController::execIsStickToward(FScriptFrame& Stack, void* Result)
{
    const FVector Direction = ReadVectorParam(Stack);
    const float Threshold = ReadParam<float>(Stack);
    FinishParms(Stack);
    return WriteBool(Result, IsStickToward(Direction, Threshold));
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, IsStickToward, 642)

u32 AEPlayerController::execIsStickOutsideFullZone(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteBool(Result, StickVector().Size() > MoveTuningValue("StickFullZone"));
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, IsStickOutsideFullZone, 641)

u32 AEPlayerController::execIsStickOutsideMidZone(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteBool(Result, StickVector().Size() > MoveTuningValue("StickMidZone"));
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, IsStickOutsideMidZone, 640)

u32 AEPlayerController::execIsStickOutsideDeadZone(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteBool(Result, StickVector().Size() > MoveTuningValue("StickDeadZone"));
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, IsStickOutsideDeadZone, 639)

u32 AEPlayerController::execEstimateTravelTime(FScriptFrame& Stack, void* Result)
{
    const float SpeedScale = ReadParam<float>(Stack);
    FinishParms(Stack);
    const float Distance = (EPawn->PlacementTarget - EPawn->PlacementStart).Size();
    // The scaled reference speed is a lower bound, so a slow or standing pawn does not stretch the
    // estimate. For a distance of 300, a reference of 200 and a scale of 0.5, a standing pawn
    // gives 300 / 100 = 3, and one moving at 150 gives 2.
    const float Speed = std::max(MoveTuningValue("ReferenceSpeed") * SpeedScale, EPawn->Velocity.Size());
    return WriteResult(Result, Distance / Speed);
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, EstimateTravelTime, 638)

u32 AEPlayerController::execStopPawn(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    EPawn->Velocity = kZeroVector;
    // Cleared along with the velocity, since a remaining acceleration would set the pawn moving
    // again.
    EPawn->Acceleration = kZeroVector;
    EPawn->WalkTopSpeed = 0.0f;
    EPawn->SoundSpeedFactor = 0.0f;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, StopPawn, 637)

u32 AEPlayerController::execDiscardInt(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    ReadParam<s32>(Stack);
    FinishParms(Stack);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, DiscardInt, 636)

u32 AEPlayerController::execDoNothing(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, DoNothing, 635)

u32 AEPlayerController::execApplyBrightness(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    ApplyBrightness();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, ApplyBrightness, 1319)

u32 AEPlayerController::execSetFOVRequest(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Requester = ReadParam<AActor*>(Stack);
    const float FOV = ReadParam<float>(Stack);
    FinishParms(Stack);
    SetFOVRequest(Requester, FOV);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, SetFOVRequest, 1266)

u32 AEPlayerController::execSetGoalDisplayMode(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FTextOperand Text(Stack);
    FinishParms(Stack);
    // The operands are already consumed here, so without a UI host the call simply has no effect
    // and the script continues normally.
    if (GUiHost) GUiHost->SetGoalDisplayMode(Text.Text);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, SetGoalDisplayMode, 1854)

u32 AEPlayerController::execShowGoalCompleted(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FName GoalId = ReadParam<FName>(Stack);
    FinishParms(Stack);
    if (GUiHost) GUiHost->ShowGoalCompleted(GoalId);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, ShowGoalCompleted, 1852)

u32 AEPlayerController::execShowMapGoal(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FName GoalId = ReadParam<FName>(Stack);
    const FTextOperand Text(Stack);
    const s32 Value = ReadParam<s32>(Stack);
    FinishParms(Stack);
    if (GUiHost) GUiHost->ShowMapGoal(GoalId, Text.Text, Value);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, ShowMapGoal, 1851)

u32 AEPlayerController::execRemoveViewRequest(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Requester = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    RemoveViewRequest(Requester);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, RemoveViewRequest, 634)

u32 AEPlayerController::execGetViewRequestValue(FScriptFrame& Stack, void* Result)
{
    AActor* Requester = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    // With no request at all the value of a new entry is answered.
    s32 Value = ViewRequests.Num() > 0 ? ViewRequests.Last().Value : kNewViewRequestValue;
    // The requester's own value replaces the default chosen above. A requester without an entry
    // gets the value of the last entry, the one in force.
    for (const FViewRequest& Entry : ViewRequests)
        if (Entry.Requester == Requester)
        {
            Value = Entry.Value;
            break;
        }
    return WriteResult(Result, Value);
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, GetViewRequestValue, 633)

u32 AEPlayerController::execSetViewRequestValue(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Requester = ReadParam<AActor*>(Stack);
    const s32 Value = ReadParam<s32>(Stack);
    FinishParms(Stack);
    SetViewRequestValue(Requester, Value);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, SetViewRequestValue, 632)

u32 AEPlayerController::execReportValue(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UObject* Target = ReadParam<UObject*>(Stack);
    const float Value = ReadParam<float>(Stack);
    FinishParms(Stack);
    // The value is stored on the player passed in, not on the object running the native. A null
    // target or one of another class is ignored.
    if (!Target || !Target->IsA(AEPlayerController::StaticClass())) return NR_NoValue;
    AEPlayerController& Player = *static_cast<AEPlayerController*>(Target);
    // The first report always counts as a change. Later ones are compared with the last stored
    // value, so small steps add up: after 1.0, a report of 1.0006 is ignored and not stored, and
    // 1.0012 is then taken.
    if (!(Player.PlayerFlags & EPLAYER_ReportedValueSet) || Value > Player.ReportedValue + 0.001f ||
        Value < Player.ReportedValue - 0.001f)
    {
        Player.PlayerFlags |= EPLAYER_ReportedValueSet | EPLAYER_ReportedValueChanged;
        Player.ReportedValue = Value;
    }
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, ReportValue, 631)

u32 AEPlayerController::execFindLedge(FScriptFrame& Stack, void* Result)
{
    const float Reach = ReadParam<float>(Stack);
    ReadParam<s32>(Stack); // script's, not used
    const FVector Start = ReadVectorParam(Stack);
    const FVector WallNormal = ReadVectorParam(Stack);
    FinishParms(Stack);
    // Script gets only yes or no here; on yes the facing towards the wall is in LedgeRotation.
    return WriteBool(Result, FindLedge(Reach, Start, WallNormal));
}
IMPLEMENT_INDEX_NATIVE(AEPlayerController, FindLedge, 630)
