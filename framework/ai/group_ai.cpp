// The AI group's members, strategy switching, turret reservations and
// switching on and off, its natives, and the zone AI that switches groups
// by name.
#include "framework/ai/ai_controller.h"
#include "framework/ai/group_ai.h"
#include "framework/ai/strategies.h"

#include "core/natives/natives_operands.h"
#include "engine/actor/actor_events.h"
#include "engine/actor/actor_natives.h"
#include "engine/runtime/engine.h"
#include "engine/world/level.h"
#include "framework/game_info.h"
#include "framework/pawn/pawns.h"
#include "framework/tarsis.h"

namespace
{
// Calls Visit with every member controller that is an AI controller, in
// list order.
template <class TVisit> void ForEachGroupController(UESList* List, TVisit&& Visit)
{
    // A missing list counts as an empty one. Node->Next is read after Visit returns, so a visitor
    // must not unlink or free the node it is being shown.
    for (UEListNode* Node = List ? List->Head : nullptr; Node; Node = Node->Next)
        if (AEAIController* Controller = AEAIController::CastObject(Node->Value)) Visit(Controller);
}

// Null when the actor's level info is not a Tarsis one. Callers then carry on with no strategy.
UEStrategyFactory* LevelStrategyFactory(AActor* Actor)
{
    ATarsisLevelInfo* Info = ATarsisLevelInfo::CastObject(Actor->LevelInfo);
    return Info ? Info->StrategyFactory : nullptr;
}

// The goal description "ReplaceDefaultGoal" receives: a goal type and the
// seventeen shared goal parameters, all zero, None or null here.
struct FReplaceDefaultGoalParms
{
    // The block is handed to the event by address, so the order and types of these fields have to
    // match the parameters the event expects.
    u8 GoalType;
    FVector GoalLocation;
    FVector GoalFocus;
    FVector GoalDirection;
    AActor* GoalTarget;
    AActor* GoalSubject;
    FName GoalTag;
    UObject* GoalSound;
    FName GoalAnim;
    FName GoalAnimB;
    float GoalTimer;
    float GoalValue;
    u8 GoalMoveFlags;
    u8 GoalWaitFlags;
    u32 GoalFlags;
};
} // namespace

// --- Actor slots.

void AEGroupAI::DestroyObject()
{
    AActor::DestroyObject();
    // The group owns its member list. The pointer is cleared after the delete because the other
    // methods take a null list to mean an empty group.
    if (MemberList) UObject::DeleteObject(MemberList, 3);
    MemberList = nullptr;
}

FName AEGroupAI::GetGroupName()
{
    // The group's name is that of its event object, or None without one.
    return GroupEventObject ? GroupEventObject->GetFName() : FName(NAME_None);
}

// Several actors can share one tag, so the whole hash chain is walked instead of stopping at the
// first hit. The mask picks a bucket only while HashCount is a power of two: with 8 buckets, hash
// 13 gives 13 & 7 = 5. An index of -1 ends the chain.
void AEGroupAI::CollectMembers(const TMap<FName, AActor*>& NameMap)
{
    static const FName SetGroupAIName = FName::FromText("SetGroupAI", 1);
    // The pairs filed under the tag, in their bucket's chain order.
    for (s32 i = NameMap.Hash[GetTypeHash(Tag) & u32(NameMap.HashCount - 1)]; i != -1;
         i = NameMap.Pairs[i].HashNext)
    {
        // Different names can land in the same bucket, so the key itself is compared.
        if (NameMap.Pairs[i].Key != Tag) continue;
        AActor* Member = NameMap.Pairs[i].Value;
        if (!Member) continue;
        MemberActors.AddItem(Member);
        // The mask keeps the list index within 0 to 63: a TickSlot of 70 selects list 6.
        if ((Member->ListFlags & LF_ZoneTickList) && Member->Level)
            Member->Level->ZoneTickLists[Member->TickSlot & 0x3F].RemoveActor(Member);
        struct
        {
            AEGroupAI* Group;
        } Parms{this};
        Member->CallEvent(Member->FindEventFunction(SetGroupAIName, 0), &Parms);
    }
}

// Empties the member's first entry instead of removing it, so the other indices stay put and every
// walk over MemberActors has to skip nulls. The entry is emptied before OnGroupMemberRemoved
// counts, or the leaving actor would still be counted under its own name.
void AEGroupAI::RemoveGroupMember(AActor* Member)
{
    for (AActor*& Entry : MemberActors)
        if (Entry == Member)
        {
            Entry = nullptr;
            break;
        }
    if (Member && Member->GroupMemberName != FName(NAME_None)) OnGroupMemberRemoved(Member->GroupMemberName);
}

// Releases an actor whose Tag is Name once no member with that GroupMemberName is left. With two
// members named X and one actor tagged X, the first removal counts Named = 1 and keeps the tagged
// actor; the second counts 0 and empties its entry.
void AEGroupAI::OnGroupMemberRemoved(FName Name)
{
    s32 Named = 0;
    // -1 means no tagged actor was found; with several, the last one in the array is taken.
    s32 Tagged = -1;
    for (s32 i = 0; i < MemberActors.Num(); i++)
    {
        AActor* Member = MemberActors[i];
        if (!Member) continue;
        if (Member->GroupMemberName == Name)
            Named++;
        else if (Member->Tag == Name)
            Tagged = i;
    }
    if (Tagged >= 0 && Named == 0) MemberActors[Tagged] = nullptr;
}

void AEGroupAI::AddGroupMember(AActor* Member)
{
    // Appends without looking for an earlier entry, so callers must not add the same actor twice.
    MemberActors.AddItem(Member);
}

s32 AEGroupAI::HasNoMembers()
{
    // Asks the controller list, not MemberActors: a group that has actors but no listed controller
    // counts as empty.
    return !MemberList || !MemberList->Head;
}

// The controller is reached through the pawn, so this has to run while the two are still linked;
// afterwards it changes nothing. Any kind of controller leaves the list, but only an AI pawn's AI
// controller has a strategy assignment to destroy.
void AEGroupAI::RemovePawn(APawn* Pawn)
{
    if (!Pawn || !Pawn->Controller) return;
    AController* Controller = Pawn->Controller;
    if (MemberList) MemberList->Remove(Controller);
    AEAIController* AI = AEAIController::CastObject(Controller);
    if (!AEAIPawn::CastObject(Pawn) || !AI || !AI->StrategyAssignment) return;
    UObject* Assignment = AI->StrategyAssignment;
    // Mended: nothing keeps a reference to the destroyed assignment (the
    // controller's, or the strategy's, whose step would send it orders).
    AI->StrategyAssignment = nullptr;
    if (CurrentStrategy) CurrentStrategy->Members.RemoveItem(Assignment);
    UObject::DeleteObject(Assignment, 3);
}

s32 AEGroupAI::CountLivingMembers()
{
    s32 Count = 0;
    for (UEListNode* Node = MemberList ? MemberList->Head : nullptr; Node; Node = Node->Next)
    {
        // Counts every kind of controller, not just AI ones, as long as its pawn has health left.
        AController* Controller = AController::CastObject(Node->Value);
        if (Controller && Controller->Pawn && Controller->Pawn->Health > 0) Count++;
    }
    return Count;
}

// --- Strategy switching.

void AEGroupAI::UpdateStrategy()
{
    // Without members a pending change request stays set and is served once someone joins.
    if (!MemberList || !MemberList->Head) return;
    // The desired type replaces a running strategy only when it differs and is not Idle; a desired
    // Idle lets the current one go on ticking. Only the change request can switch a running
    // strategy to Idle here.
    const u8 Desired = GetDesiredStrategyType();
    if (StrategyRequestFlags & GROUPREQ_Change)
    {
        // Cleared before the change, because ChangeStrategy may call UpdateStrategy again; a flag
        // still set there would start another change, without end.
        StrategyRequestFlags &= ~GROUPREQ_Change;
        ChangeStrategy(Desired);
    }
    // Mended: a group without a strategy (the pool had none to give) has
    // nothing to tick; it asks for its desired one again.
    else if (!CurrentStrategy)
    {
        if (Desired != STRATEGY_Idle) ChangeStrategy(Desired);
    }
    else if (Desired == STRATEGY_Idle || Desired == CurrentStrategy->StrategyType)
        RaiseTarsisEvent(CurrentStrategy, TARSIS_StrategyTick);
    else
        ChangeStrategy(Desired);
}

// Ends the current strategy, takes a new one from the level's factory, hands it the members and
// starts it. It and UpdateStrategy call each other: if the desired type differs from the one just
// started, the next change happens inside this call.
void AEGroupAI::ChangeStrategy(u8 Type)
{
    if (CurrentStrategy)
    {
        UEStrategyPattern* Old = CurrentStrategy;
        // Cleared before the end event, so anything the event calls back into finds no current
        // strategy and cannot end the old one twice.
        CurrentStrategy = nullptr;
        RaiseTarsisEvent(Old, TARSIS_EndStrategyPattern);
    }
    UEStrategyFactory* Factory = LevelStrategyFactory(this);
    // A type at or past STRATEGY_TypeCount falls back to Idle. The result is null when there is no
    // factory or it has none to give, and UpdateStrategy then asks again later.
    CurrentStrategy =
        Factory ? Factory->GetStrategy(Type < STRATEGY_TypeCount ? Type : u8(STRATEGY_Idle)) : nullptr;
    // Idle needs no members and no start event, so the change is complete here.
    if (!CurrentStrategy || CurrentStrategy->StrategyType == STRATEGY_Idle) return;

    ForEachGroupController(MemberList, [](AEAIController* Controller)
                           { Controller->AIFlags &= ~(AIF_OrderB | AIF_FiringTurn); });
    // Group and members are filled in before the start event, so its handler can already use them.
    CurrentStrategy->Group = this;
    AssignMembersToStrategy();
    // Held in a local because the start event may itself change the strategy; the flag tested
    // below must come from the one that was started.
    UEStrategyPattern* Started = CurrentStrategy;
    RaiseTarsisEvent(Started, TARSIS_StartStrategyPattern);
    if (!(Started->StrategyFlags & STRATEGY_NoImmediateUpdate)) UpdateStrategy();
}

void AEGroupAI::InitialiseStrategy()
{
    // Runs once, until SetActive clears the flag when it switches off a group with a strategy in
    // use.
    if (GroupFlags & GROUP_StrategyInitialised) return;
    if (AlertedStrategyType != STRATEGY_Idle)
        ChangeStrategy(AlertedStrategyType);
    else
    {
        // Idle is fetched directly because ChangeStrategy returns before setting Group for an idle
        // strategy.
        UEStrategyFactory* Factory = LevelStrategyFactory(this);
        CurrentStrategy = Factory ? Factory->GetStrategy(STRATEGY_Idle) : nullptr;
        if (CurrentStrategy) CurrentStrategy->Group = this;
    }
    GroupFlags |= GROUP_StrategyInitialised;
}

void AEGroupAI::AssignMembersToStrategy()
{
    if (!CurrentStrategy) return;
    ForEachGroupController(MemberList,
                           [this](AEAIController* Controller)
                           {
                               AEAIPawn* Pawn = AEAIPawn::CastObject(Controller->Pawn);
                               UObject* Assignment = Controller->StrategyAssignment;
                               // A member takes part only with both an AI pawn and an assignment;
                               // the strategy's list holds assignments, not controllers or pawns.
                               if (!Pawn || !Assignment) return;
                               if (!CurrentStrategy->CanMemberAct(appAssignmentPawn(Assignment))) return;
                               Pawn->StrategyFlags |= STRATPAWN_InStrategy;
                               // Mended: a member already handed over is not
                               // appended a second time.
                               CurrentStrategy->Members.AddUniqueItem(Assignment);
                           });
}

// Takes the pawn out of the current strategy only. It stays in the group and keeps its assignment,
// so the next AssignMembersToStrategy can hand it over again, unlike after RemovePawn.
void AEGroupAI::RemoveFromStrategy(APawn* Pawn)
{
    if (!CurrentStrategy || !Pawn) return;
    AEAIController* Controller = AEAIController::CastObject(Pawn->Controller);
    if (!Controller || !Controller->StrategyAssignment) return;
    CurrentStrategy->Members.RemoveItem(Controller->StrategyAssignment);
    if (AEAIPawn* AIPawn = AEAIPawn::CastObject(Pawn)) AIPawn->StrategyFlags &= ~STRATPAWN_InStrategy;
}

void AEGroupAI::ReturnToCalm()
{
    ChangeStrategy(CalmStrategyType);
    ReplaceDefaultGoals();
    // The focus may be any actor. Only a pawn has a controller to report, so otherwise the event
    // goes out with null.
    APawn* Focus =
        FocusActor && (FocusActor->KindFlags & KF_Pawn) ? static_cast<APawn*>(FocusActor) : nullptr;
    OnGroupEvent(8, Focus ? Focus->Controller : nullptr);
    // Just the head of the list speaks, so the group plays one bark and not one per member.
    if (MemberList && MemberList->Head)
        if (AEAIController* First = AEAIController::CastObject(MemberList->Head->Value))
            if (First->AIPawn)
            {
                struct
                {
                    u8 Kind;
                } Parms{0};
                RaiseTarsisEvent(First->AIPawn, TARSIS_PlayBark, &Parms);
            }
    CalmFlags |= GROUPCALM_Reached;
}

void AEGroupAI::ReplaceDefaultGoals()
{
    for (UEListNode* Node = MemberList ? MemberList->Head : nullptr; Node; Node = Node->Next)
    {
        AController* Controller = AController::CastObject(Node->Value);
        if (!Controller || !Controller->Pawn) continue;
        if (AEAIPawn* Pawn = AEAIPawn::CastObject(Controller->Pawn))
            Pawn->StrategyFlags |= STRATPAWN_CalmingA | STRATPAWN_CalmingB;
        // Built afresh for each member, so nothing an event handler writes into it carries over to
        // the next. The names are set to None explicitly instead of relying on zeroed bytes.
        FReplaceDefaultGoalParms Parms{};
        Parms.GoalType = GOAL_None;
        Parms.GoalTag = Parms.GoalAnim = Parms.GoalAnimB = FName(NAME_None);
        RaiseTarsisEvent(Controller, TARSIS_ReplaceDefaultGoal, &Parms);
    }
}

void AEGroupAI::SetActive(s32 bOn)
{
    const bool On = bOn != 0;
    // A repeated call with the same state leaves the members and the strategy untouched. Comparing
    // as bool makes any nonzero bOn count as on.
    if (((ActivityFlags & GROUPACT_On) != 0) == On) return;
    for (s32 i = 0; i < MemberActors.Num(); i++)
    {
        AActor* Member = MemberActors[i];
        if (!Member) continue;
        // Members in the active tick list only have their AI ticking switched; the others are
        // enabled or disabled as a whole.
        if (Member->ListFlags & LF_ActiveTick)
            Member->SetAITickActive(On);
        else
        {
            AEAIPawn* Pawn = AEAIPawn::CastObject(Member);
            // An unavailable pawn is not switched on with its group, though it is still switched
            // off with it.
            if (On && Pawn && (Pawn->StrategyFlags & STRATPAWN_Unavailable)) continue;
            Member->SetEnabled(On);
        }
    }
    ActivityFlags = On ? ActivityFlags | GROUPACT_On : ActivityFlags & ~GROUPACT_On;
    // The rest resets a group that was switched off in the middle of a strategy; without one in
    // use there is nothing to end.
    if (On || !CurrentStrategy || !(CurrentStrategy->StrategyFlags & STRATEGY_InUse)) return;

    UEStrategyPattern* Ended = CurrentStrategy;
    CurrentStrategy = nullptr;
    RaiseTarsisEvent(Ended, TARSIS_EndStrategyPattern);
    if (!MemberList || !MemberList->Head) return;
    // With the initialised flag gone, InitialiseStrategy picks a starting strategy again.
    GroupFlags = (GroupFlags & ~GROUP_StrategyInitialised) | GROUP_Alertable;
    CalmFlags &= ~(GROUPCALM_TimerRunning | GROUPCALM_Reached);
    ActivityFlags &= ~GROUPACT_AlertHook;
    ForEachGroupController(MemberList,
                           [](AEAIController* Controller)
                           {
                               // Members forget whom they have seen, so a group switched on again
                               // does not resume on an old sighting.
                               Controller->AIFlags &= ~(AIF_EnemyVisible | AIF_FiringTurn);
                               Controller->ControllerFlags &= ~(CTRL_PlayerSeen | CTRL_CompanionSeen);
                           });
}

// --- Members.

void AEGroupAI::NoticeActor(AActor* Actor)
{
    if (!Actor) return;
    const bool bPlayer = (Actor->KindFlags & KF_PlayerKind) != 0;
    // The player test goes first, so an actor is noted as player or as companion but not as both.
    const bool bCompanion =
        !bPlayer && (Actor->KindFlags & KF_Pawn) && (static_cast<APawn*>(Actor)->PawnFlags & PAWN_NeverFar);
    if (!bPlayer && !bCompanion) return;
    for (UEListNode* Node = MemberList ? MemberList->Head : nullptr; Node; Node = Node->Next)
        if (AController* Controller = AController::CastObject(Node->Value))
            Controller->ControllerFlags |= bPlayer ? CTRL_PlayerSeen : CTRL_CompanionSeen;
}

AEAIController* AEGroupAI::FindNearestMember(const FVector& Point, s32 bHorizontal)
{
    AEAIController* Nearest = nullptr;
    // The limit is a squared distance, so a member about 31,623 units away or farther is not found
    // and the result can be null even with living members.
    double Best = 1e9;
    ForEachGroupController(MemberList,
                           [&](AEAIController* Controller)
                           {
                               if (!Controller->AIPawn) return;
                               const FVector& At = Controller->AIPawn->Location;
                               const double X = double(Point.X) - double(At.X);
                               const double Y = double(Point.Y) - double(At.Y);
                               // For a point at the origin and a member at (300, 0, 400), the
                               // squared distance is 90000 when horizontal and 250000 in 3-D.
                               const double Z = bHorizontal ? 0.0 : double(Point.Z) - double(At.Z);
                               const double Distance = X * X + Y * Y + Z * Z;
                               // The strict comparison lets the earlier member in the list win a
                               // tie.
                               if (Distance < Best)
                               {
                                   Best = Distance;
                                   Nearest = Controller;
                               }
                           });
    return Nearest;
}

s32 AEGroupAI::HasReadyMember()
{
    s32 bReady = 0;
    ForEachGroupController(MemberList,
                           [&](AEAIController* Controller)
                           {
                               AEAIPawn* Pawn = AEAIPawn::CastObject(Controller->Pawn);
                               if (!Pawn || !(Pawn->EPawnFlags0 & EPAWN0_Ready)) return;
                               if (Pawn->StrategyFlags & (STRATPAWN_Busy | STRATPAWN_OnTurret)) return;
                               if (Controller->TurretUseState != 0 || (Controller->AIFlags & AIF_Blocked))
                                   return;
                               bReady = 1;
                           });
    return bReady;
}

APawn* AEGroupAI::GetKidnapTargetPawn()
{
    UEStrategyKidnap* Kidnap = UEStrategyKidnap::CastObject(CurrentStrategy);
    // Needs the kidnap type as well as the class, and a target already chosen.
    if (!Kidnap || Kidnap->StrategyType != STRATEGY_Kidnap || !Kidnap->KidnapTarget) return nullptr;
    APawn* Pawn = Kidnap->KidnapTarget->Pawn;
    return Pawn && Pawn->Health > 0 ? Pawn : nullptr;
}

// The result tells whether the turret has a record in this group, not whether the flag changed:
// reserving one twice returns 1 both times.
s32 AEGroupAI::MarkTurret(UObject* Turret, bool bReserved)
{
    if (!Turret) return 0;
    for (FGroupTurretReservation& Record : TurretReservations)
        if (Record.Turret == Turret)
        {
            Record.Flags =
                bReserved ? Record.Flags | GROUPTURRET_Reserved : Record.Flags & ~GROUPTURRET_Reserved;
            return 1;
        }
    return 0;
}

// --- Natives.

u32 AEGroupAI::execOnGroupEvent(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Operands are read in the order the script passes them, and FinishParms closes the list
    // before any work is done.
    const u8 Code = ReadParam<u8>(Stack);
    AController* Controller = AController::CastObject(ReadParam<UObject*>(Stack));
    FinishParms(Stack);
    OnGroupEvent(Code, Controller);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEGroupAI, OnGroupEvent, 1308)

u32 AEGroupAI::execHasReadyMember(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteBool(Result, HasReadyMember() != 0);
}
IMPLEMENT_INDEX_NATIVE(AEGroupAI, HasReadyMember, 1307)

u32 AEGroupAI::execGetKidnapTargetPawn(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<UObject*>(Result, GetKidnapTargetPawn());
}
IMPLEMENT_INDEX_NATIVE(AEGroupAI, GetKidnapTargetPawn, 1306)

u32 AEGroupAI::execRemoveFromStrategy(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UObject* Object = ReadParam<UObject*>(Stack);
    FinishParms(Stack);
    // An object that is not a pawn is ignored.
    if (APawn* Pawn = APawn::CastObject(Object)) RemoveFromStrategy(Pawn);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEGroupAI, RemoveFromStrategy, 1305)

u32 AEGroupAI::execFindNearestMember(FScriptFrame& Stack, void* Result)
{
    const FVector Point = ReadParam<FVector>(Stack);
    const s32 bHorizontal = ReadParam<s32>(Stack);
    FinishParms(Stack);
    return WriteResult<UObject*>(Result, FindNearestMember(Point, bHorizontal));
}
IMPLEMENT_INDEX_NATIVE(AEGroupAI, FindNearestMember, 1304)

u32 AEGroupAI::execReserveTurret(FScriptFrame& Stack, void* Result)
{
    UObject* Turret = ReadParam<UObject*>(Stack);
    FinishParms(Stack);
    return WriteBool(Result, ReserveTurret(Turret) != 0);
}
IMPLEMENT_INDEX_NATIVE(AEGroupAI, ReserveTurret, 1302)

u32 AEGroupAI::execReleaseTurret(FScriptFrame& Stack, void* Result)
{
    UObject* Turret = ReadParam<UObject*>(Stack);
    FinishParms(Stack);
    return WriteBool(Result, ReleaseTurret(Turret) != 0);
}
IMPLEMENT_INDEX_NATIVE(AEGroupAI, ReleaseTurret, 1301)

u32 AEGroupAI::execAddGroupTime(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float Seconds = ReadParam<float>(Stack);
    FinishParms(Stack);
    GroupTimer += Seconds;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEGroupAI, AddGroupTime, 1703)

u32 AEGroupAI::execChangeStrategy(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The byte comes from script unchecked; ChangeStrategy turns an unknown type into Idle.
    const u8 Type = ReadParam<u8>(Stack);
    FinishParms(Stack);
    ChangeStrategy(Type);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEGroupAI, ChangeStrategy, 1510)

u32 AEGroupAI::execUpdateStrategy(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    UpdateStrategy();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEGroupAI, UpdateStrategy, 1503)

// --- Zone AI.

void AEZoneAI::SetGroupsActive(ULevel* Level, const TArray<FName>& Names, s32 bOn,
                               const TArray<AActor*>& List, s32 Start)
{
    // Level must not be null here; SwitchGroups checks it. Each name switches the first group
    // carrying that tag at or after Start, and a name without a group is skipped.
    for (const FName& Name : Names)
    {
        AEGroupAI* Found = nullptr;
        for (s32 i = Start; i < List.Num() && !Found; i++)
        {
            AEGroupAI* Group = AEGroupAI::CastObject(List[i]);
            if (Group && Group->Tag == Name) Found = Group;
        }
        if (!Found) continue;
        Found->SetActive(bOn);
        if (bOn)
            Level->GroupActors.AddItem(Found);
        else
            Level->GroupActors.RemoveItem(Found);
    }
}

void AEZoneAI::SwitchGroups(ULevel* Level, const TArray<FName>& Activate, const TArray<FName>& Deactivate)
{
    if (!Level) return;
    const bool bTickLists = GTickListMode != 0;
    const TArray<AActor*>& List = bTickLists ? Level->ActiveTickActors.Slots : Level->Actors;
    // The full actor list is searched from its first dynamic actor on, the tick list from its
    // beginning.
    const s32 Start = bTickLists ? 0 : Level->FirstDynamicActor;
    // Activation runs first, so a group named in both lists ends up off.
    SetGroupsActive(Level, Activate, 1, List, Start);
    SetGroupsActive(Level, Deactivate, 0, List, Start);
}

u32 AEZoneAI::execSwitchGroups(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const u8* Activate = ReadOutParam(Stack);
    const u8* Deactivate = ReadOutParam(Stack);
    FinishParms(Stack);
    // Stands in for an operand that yields no address, so that side switches nothing.
    const TArray<FName> Empty;
    // Works on the engine's level, while ApplyZoneGroups uses the zone actor's own. Without an
    // engine the level is null and SwitchGroups returns at once.
    SwitchGroups(GGameEngine ? GGameEngine->Level : nullptr,
                 Activate ? *reinterpret_cast<const TArray<FName>*>(Activate) : Empty,
                 Deactivate ? *reinterpret_cast<const TArray<FName>*>(Deactivate) : Empty);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEZoneAI, SwitchGroups, 2002)

u32 AEZoneAI::execApplyZoneGroups(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    SwitchGroups(Level, GroupsToActivate, GroupsToDeactivate);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEZoneAI, ApplyZoneGroups, 2003)
