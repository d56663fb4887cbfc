// How a group hears of trouble: noises, attack reports, grenades and
// deaths alert it (once), mark the members near a grenade, and reach the
// group's pattern as pattern events. Only the single-player build alerts
// groups; the multiplayer build ignores every notification.
#include <cstddef>
#include <cstring>

#include "core/base/program_variant.h"
#include "engine/gameplay/info.h"
#include "engine/world/level.h"
#include "framework/ai/ai_controller.h"
#include "framework/ai/group_ai.h"
#include "framework/ai/patterns.h"
#include "framework/gameplay/triggers.h"
#include "framework/player/player_controller.h"
#include "framework/tarsis.h"

namespace
{
// The noise, attack report and member death kinds also go unchanged to OnGroupEvent as event codes
// 1, 3 and 5. A grenade (4) sends no pattern event.
constexpr u8 kNotifyNoise = 1;
constexpr u8 kNotifyAttackReport = 3;
constexpr u8 kNotifyGrenade = 4;
constexpr u8 kNotifyMemberDead = 5;
constexpr u8 kPatternEventFirstAttackReport = 7;
constexpr u8 kPatternEventGroupWipedOut = 6;
constexpr float kGrenadeAlertRadius = 350.0f;

// A pawn's controller, for the notifications whose actor may be a pawn.
AController* PawnControllerOf(AActor* Actor)
{
    // The KindFlags test must come before the downcast; a null or non-pawn actor gives a null
    // controller.
    return Actor && (Actor->KindFlags & KF_Pawn) ? static_cast<APawn*>(Actor)->Controller : nullptr;
}

// The local player's controller: the game information's first.
APlayerController* GroupPlayerController(const AActor* Group)
{
    AGameInfo* Game = Group->LevelInfo ? Group->LevelInfo->Game : nullptr;
    return Game ? Game->PlayerController : nullptr;
}

bool PatternBusy(const AEPattern* Pattern)
{
    // No pattern counts as not busy, so a group without one can be alerted at once.
    return Pattern && (Pattern->PatternFlags & PATTERNF_Busy);
}

// Both the alert and the return to calm send their requests in pairs through here; Value is 0 in
// each.
void SendGroupMusicRequest(AActor* LevelInfo, s32 First, s32 Second, AEGroupAI* Group)
{
    struct
    {
        s32 First;
        s32 Second;
        AEGroupAI* Group;
        float Value;
    } Parms{First, Second, Group, 0.0f};
    RaiseTarsisEvent(LevelInfo, TARSIS_SendMusicRequest, &Parms);
}

// The music back to calm: the two requests that undo the alert's.
void SendCalmMusicRequests(AActor* LevelInfo, AEGroupAI* Group)
{
    // The alert sends (0, 0) then (1, 1). This sends (1, 0) then (0, 1): the same First values
    // with Second flipped, in reverse order.
    SendGroupMusicRequest(LevelInfo, 1, 0, Group);
    SendGroupMusicRequest(LevelInfo, 0, 1, Group);
}

// Whether a music actor of the level info holds the music; a level info
// that is not the framework's has no music actors.
bool MusicHeld(AActor* LevelInfo)
{
    ATarsisLevelInfo* Info = ATarsisLevelInfo::CastObject(LevelInfo);
    if (!Info) return false;
    for (s32 i = 0; i < Info->MusicActors.Num(); i++)
        if (Info->MusicActors[i] && (Info->MusicActors[i]->SoundMode & MUSIC_HoldsGroupMusic)) return true;
    return false;
}
} // namespace

namespace
{
// Where a record's pattern-event fields lie: its class's first own fields.
u8* PatternEventFields(const UObject* Record)
{
    // The class must have room for the whole struct after the UObject part, which keeps the
    // callers' copies inside the record. Only the size is tested, so a record class has to declare
    // its fields in the order and layout of FPatternEventData.
    if (!Record || !Record->Class ||
        Record->Class->PropertiesSize < s32(sizeof(UObject) + sizeof(FPatternEventData)))
        return nullptr;
    // The const is cast away so one helper serves both reading and writing; callers write only
    // through records they received as non-const.
    return const_cast<u8*>(reinterpret_cast<const u8*>(Record)) + sizeof(UObject);
}
} // namespace

bool ReadPatternEventData(const UObject* Record, FPatternEventData& Out)
{
    const u8* Fields = PatternEventFields(Record);
    if (!Fields) return false;
    std::memcpy(&Out, Fields, sizeof(Out));
    return true;
}

void CopyPatternEventData(UObject* Destination, const UObject* Source)
{
    const u8* From = PatternEventFields(Source);
    u8* To = PatternEventFields(Destination);
    // Both ends must have the fields; otherwise Destination keeps its old contents.
    if (From && To) std::memcpy(To, From, sizeof(FPatternEventData));
}

void AEGroupAI::OnGroupEvent(u8 Code, AController* Controller)
{
    if (!GBuildSinglePlayer) return;
    AEPattern* Pattern = ActivePattern;
    if (!Pattern) return;
    // Set before the record is checked, so the pattern learns the instigator even when no usable
    // record exists and no callback is raised.
    Pattern->EventInstigator = Controller;
    u8* Fields = PatternEventFields(EventRecord);
    if (!Fields) return;
    // Only the event type is written here; the other fields go out as they already stand in the
    // group's record.
    std::memcpy(Fields + offsetof(FPatternEventData, EventType), &Code, sizeof(Code));
    // The pattern's own record is filled before the callback, so a handler can read either that
    // one or the group's record passed in Parms.
    CopyPatternEventData(Pattern->EventRecord, EventRecord);
    struct
    {
        UObject* Record;
        AController* Instigator;
        s32 Zero;
    } Parms{EventRecord, Controller, 0};
    RaiseTarsisEvent(Pattern, TARSIS_PatternEventCallBack, &Parms);
}

void AEGroupAI::AlertNearGrenadeLanding(AActor* Actor, u8 Kind)
{
    if (!GBuildSinglePlayer) return;
    // CalmStrategyType is the type ReturnToCalm switches to once the alert
    // has run: the alert type; 0 means the group cannot be alerted.
    const bool bAlertable = CalmStrategyType != STRATEGY_Idle;
    const bool bHasMember = MemberList && MemberList->Head;
    // Holds a single alert: a later one overwrites the actor and kind. Before the first strategy
    // noise is deferred too, but behind a busy pattern it is not.
    auto Defer = [this, Actor, Kind]
    {
        ActivityFlags |= GROUPACT_AlertHook;
        AlertHookTarget = Actor;
        AlertHookArg = Kind;
    };

    // Until the first strategy is set up, alerts are only stored, while a death is handled at
    // once. A group without members ignores everything.
    if (!(GroupFlags & GROUP_StrategyInitialised) || !bHasMember)
    {
        if (!bHasMember || !(GroupFlags & GROUP_Alertable) || !Actor || !bAlertable) return;
        if (Kind == kNotifyNoise || Kind == kNotifyAttackReport || Kind == kNotifyGrenade)
            Defer();
        else if (Kind == kNotifyMemberDead)
            OnMemberDead(APawn::CastObject(Actor));
        return;
    }

    if (Kind != kNotifyMemberDead)
    {
        if ((GroupFlags & GROUP_Alertable) && !PatternBusy(ActivePattern) && bAlertable)
        {
            // Clearing this bit is what makes the alert happen once: later notifications skip this
            // block until the bit is set again, but still reach the switch below.
            GroupFlags &= ~GROUP_Alertable;
            FocusActor = Actor;
            AlertKind = Kind;
            AController* First = AController::CastObject(MemberList->Head->Value);
            AActor* Info = Level ? Level->LevelInfoActor() : nullptr;
            if (First && First->Pawn && (CalmFlags & GROUPCALM_MusicEnabled) && Info)
            {
                SendGroupMusicRequest(Info, 0, 0, this);
                SendGroupMusicRequest(Info, 1, 1, this);
            }
            if (APlayerController* Player = GroupPlayerController(this))
            {
                struct
                {
                    s32 bOn;
                } Parms{1};
                RaiseTarsisEvent(Player, TARSIS_PlayTockEmotion, &Parms);
            }
            CalmFlags |= GROUPCALM_TimerRunning;
        }
        // Still calm: the busy pattern held the alert back until it frees.
        if ((GroupFlags & GROUP_Alertable) && bAlertable && Actor && Kind != kNotifyNoise) Defer();
    }

    // Runs whether the alert was taken, deferred or already over, so a second grenade still marks
    // the members near it.
    switch (Kind)
    {
    case kNotifyMemberDead:
        OnMemberDead(APawn::CastObject(Actor));
        break;
    case kNotifyGrenade:
        if (Actor)
        {
            struct
            {
                // An out parameter: the event's handler writes the landing point here, and it is
                // read right after the call.
                FVector Landing;
            } Parms{kZeroVector};
            RaiseTarsisEvent(Actor, TARSIS_PredictGrenadeLandingPointNoContact, &Parms);
            AlertPawnsNearLocation(Parms.Landing, kGrenadeAlertRadius);
        }
        break;
    case kNotifyAttackReport:
    {
        AController* Instigator = PawnControllerOf(Actor);
        // The first report sends event 7 and then 3; later ones send only 3. The bit is set even
        // if no pattern was there to receive event 7.
        if (!(CalmFlags & GROUPCALM_FirstAttackReported))
        {
            OnGroupEvent(kPatternEventFirstAttackReport, Instigator);
            CalmFlags |= GROUPCALM_FirstAttackReported;
        }
        OnGroupEvent(kNotifyAttackReport, Instigator);
        break;
    }
    case kNotifyNoise:
        if (Actor && (Actor->KindFlags & KF_Pawn)) OnGroupEvent(kNotifyNoise, PawnControllerOf(Actor));
        break;
    default:
        break;
    }
}

s32 AEGroupAI::AlertPawnsNearLocation(const FVector& Location, float Radius)
{
    s32 Count = 0;
    for (UEListNode* Node = MemberList ? MemberList->Head : nullptr; Node; Node = Node->Next)
    {
        AEAIController* Controller = AEAIController::CastObject(Node->Value);
        if (!Controller || !Controller->Pawn) continue;
        // Compares squares to avoid a root. With radius 350 the limit is 122500: a pawn 350 away
        // is marked, one 351 away (123201) is not.
        if ((Controller->Pawn->Location - Location).SizeSquared() > Radius * Radius) continue;
        Controller->AIFlags |= AIF_GrenadeAlert;
        Controller->GrenadeAlertLocation = Location;
        Count++;
    }
    return Count;
}

void AEGroupAI::OnMemberDead(APawn* Pawn)
{
    // Requested before the early return, so even a null pawn or one without a controller leads to
    // a strategy update.
    StrategyRequestFlags |= GROUPREQ_Update;
    AController* Controller = Pawn && (Pawn->KindFlags & KF_Pawn) ? Pawn->Controller : nullptr;
    if (!Controller) return;
    // Sent while the dead pawn is still in the strategy and the member list.
    OnGroupEvent(kNotifyMemberDead, Controller);
    AEAIController* AI = AEAIController::CastObject(Controller);
    // Remembered before the removals below, so that releasing the reservation does not depend on
    // what they leave in the controller.
    AActor* Turret = AI ? AI->UsedTurret : nullptr;
    RemoveFromStrategy(Pawn);
    RemovePawn(Pawn);
    // Told only after the removals, so the strategy's handler sees the group without the dead
    // member.
    if (CurrentStrategy)
    {
        struct
        {
            AEGroupAI* Group;
        } Parms{this};
        RaiseTarsisEvent(CurrentStrategy, TARSIS_OnAIDeadEvent, &Parms);
    }
    StrategyRequestFlags |= GROUPREQ_Update;
    if (Turret) ReleaseTurret(Turret);
    if (!(MemberList && MemberList->Head) && (CalmFlags & GROUPCALM_MusicEnabled)) RequestCalmMusic();
    // Comes last: the death of the final member sends event 5 first and 6 once the list is empty.
    if (HasNoMembers()) OnGroupEvent(kPatternEventGroupWipedOut, Controller);
}

void AEGroupAI::RequestCalmMusic()
{
    AActor* Info = Level ? Level->LevelInfoActor() : nullptr;
    if (MusicHeld(Info))
    {
        // TickPendingMusic retries from here. Without a level info nothing is sent.
        CalmFlags |= GROUPCALM_MusicPending;
        return;
    }
    if (Info) SendCalmMusicRequests(Info, this);
}

void AEGroupAI::TickPendingMusic()
{
    if (!(CalmFlags & GROUPCALM_MusicPending)) return;
    AActor* Info = Level ? Level->LevelInfoActor() : nullptr;
    if (!Info || MusicHeld(Info)) return;
    // Cleared only once the requests can go out; until then the bit stays and the next call tries
    // again.
    CalmFlags &= ~GROUPCALM_MusicPending;
    SendCalmMusicRequests(Info, this);
}

void AEGroupAI::TickAlertExtras()
{
    AEPlayerController* Player = AEPlayerController::CastObject(GroupPlayerController(this));
    if (!Player) return;
    if (!(Player->TurretFlags & EPLAYERTURRET_Manned))
    {
        // Leaving the turret rearms the bark for the next time the player mans one.
        StrategyRequestFlags &= ~GROUPREQ_TurretBarkDone;
        return;
    }
    AController* First =
        MemberList && MemberList->Head ? AController::CastObject(MemberList->Head->Value) : nullptr;
    if (First && First->Pawn && !(First->Pawn->PawnFlags & PAWN_NeverFar) &&
        !(StrategyRequestFlags & GROUPREQ_TurretBarkDone) && Player->Pawn)
    {
        // The member nearest the player (the strategy choice's player target
        // entry answers the same member).
        AEAIController* Nearest = FindNearestMember(Player->Pawn->Location, 0);
        if (Nearest && Nearest->Pawn)
        {
            struct
            {
                u8 Kind;
            } Parms{4};
            RaiseTarsisEvent(Nearest->Pawn, TARSIS_PlayBark, &Parms);
        }
    }
    // Set even when nobody barked, so a member who becomes able to bark later stays silent until
    // the player leaves the turret and mans one again.
    StrategyRequestFlags |= GROUPREQ_TurretBarkDone;
}
