// The single-player strategy choice (alert reaction wait, keep-current,
// kidnap limit, turret reaction, finished strategy), the member queries
// nearest the player, the free-turret search, and the refresh of the eight
// AI property values.
#include "framework/ai/patterns.h"
#include "framework/ai/tests/support/cover_fixture.h"
#include "framework/ai/tests/support/strategy_fixture.h"

#include "core/base/program_variant.h"
#include "core/tests/support/build_matrix.h"

#include "core/base/runtime_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A pawn whose script events are recorded in Events and answered with the bytes a test puts into
// Answers under the event's name. That lets a test set the move speed or the cover answer without
// any script.
class AChoicePawn : public TAnsweringSlots<ATestEAIPawn>
{
    DECLARE_CLASS(AChoicePawn, ATestEAIPawn, 0, Core)
public:
    AChoicePawn() {}
};

// The turret counterpart: its position comes from the answer to GetCurrentLocation, which Turret
// below fills in.
class AChoiceTurret : public TAnsweringSlots<TNeutralActorSlots<AActor>>
{
    DECLARE_CLASS(AChoiceTurret, AActor, 0, Core)
public:
    AChoiceTurret() {}
};

// Reports a candidate whatever group is asked about, so the takeable flag of the player and the
// kidnap count are left to decide the choice.
s32 GChoiceKidnapCandidate(AEGroupAI*)
{
    return 1;
}

// Value is set to 0 in either case, but the result is true just for a Seeded of 0.
bool GChoiceFrandZero(s32 Seeded, float& Value)
{
    Value = 0.0f;
    return Seeded == 0;
}

// Turrets whose name starts with "Busy" report bit 0 of their flag word.
void ReadChoiceTurretState(AActor* Turret, FTurretState& Out)
{
    // With start position 0, rfind can match at index 0 alone, which makes this a prefix test:
    // "BusyTurret" gives 0x1, "Near" gives 0.
    Out.Flags = std::string(Turret->GetName()).rfind("Busy", 0) == 0 ? 0x1 : 0;
    // Written as well, so the caller finds no leftover value in the second field.
    Out.Controller = nullptr;
}

// Packs a value into the raw bytes that Answers stores. T must be trivially copyable, and its size
// decides the length: 100.0f gives four bytes while 100.0 would give eight, so callers spell out
// types such as u32(1).
template <class T> std::vector<u8> ChoiceBytes(const T& Value)
{
    std::vector<u8> Bytes(sizeof(T));
    std::memcpy(Bytes.data(), &Value, sizeof(T));
    return Bytes;
}

// Fixture with one group and a player standing at the origin. A test adds members, turrets and
// strategies through the helpers, changes one condition at a time and asks the group or pawn
// again.
class StrategyChoiceTest : public StrategyWorldTest
{
protected:
    void SetUp() override
    {
        StrategyWorldTest::SetUp();
        // These three hooks are globals that outlive a test. They are saved here and put back in
        // TearDown, otherwise a turret reader or random draw installed by one test would still
        // answer in the next.
        SavedKidnap = GHasKidnapCandidate;
        SavedTurretState = GReadTurretState;
        SavedFrand = GFrandOverride;
        PawnClass = MakeClass("ChoicePawnClass", AChoicePawn::StaticClass());
        AddRecordingHandler(PawnClass, "GetMoveSpeed");
        AddRecordingHandler(PawnClass, "PossiblyAttackFromCover");
        FinishClass(PawnClass);
        // Assigned after FinishClass, so the defaults of the native class are the ones that
        // remain. The turret class below is built in the same order.
        PawnClass->Defaults = AChoicePawn::StaticClass()->Defaults;
        TurretClass = MakeClass("ChoiceTurretClass", AChoiceTurret::StaticClass());
        AddRecordingHandler(TurretClass, "GetCurrentLocation");
        FinishClass(TurretClass);
        TurretClass->Defaults = AChoiceTurret::StaticClass()->Defaults;

        Group = World->Group;
        // A new list without entries: the tests count on starting with no member, and Member
        // appends to it.
        Group->MemberList = World->MakeList("ChoiceMembers");
        Group->CurrentStrategy = nullptr;
        Group->GroupFlags = 0;
        Group->StrategyRequestFlags = 0;
        // Set in advance so that the tests get past the wait for the alert reaction. The first
        // test clears it to show the wait itself.
        Group->CalmFlags = GROUPCALM_Reached;
        // The calm and the alerted type differ on purpose: the returned type then tells which of
        // the two was chosen.
        Group->CalmStrategyType = STRATEGY_CoverAttack;
        Group->AlertedStrategyType = STRATEGY_Military;
        Group->KidnapCount = 0;
        Group->TurretCooldown = 0.0f;
        Group->CoverParameter = 0.0f;
        // Both pointers are set because the code under test reads them separately: the strategy
        // choice and the target entry look at EPawn, the property refresh looks at Pawn.
        World->Player->EPawn = World->PlayerPawn;
        World->Player->Pawn = World->PlayerPawn;
        World->Player->TurretFlags = 0;
        World->PlayerPawn->Controller = World->Player;
        World->PlayerPawn->Health = 100;
        // With the player at the origin, the distance of a member is simply the length of its
        // location: {300, 0, 0, 0} is 300 units away.
        World->PlayerPawn->Location = kZeroVector;
        World->PlayerPawn->EPawnFlags = 0;
    }
    // Puts the hooks back before the base class tears its world down, the reverse of the order in
    // SetUp.
    void TearDown() override
    {
        GHasKidnapCandidate = SavedKidnap;
        GReadTurretState = SavedTurretState;
        GFrandOverride = SavedFrand;
        StrategyWorldTest::TearDown();
    }

    // A member of the group at Location: controller, answering pawn (move
    // speed 100, no cover attack) and assignment.
    AChoicePawn* Member(const std::string& Name, const FVector& Location)
    {
        // The suffixes C, P and A keep the names of the controller, pawn and assignment apart, so
        // one Name serves all three. Two members of a test need different names.
        ATestEAIController* Controller = World->AddActor<ATestEAIController>((Name + "C").c_str());
        AChoicePawn* Pawn = World->Place<AChoicePawn>(Spawn(PawnClass, (Name + "P").c_str()));
        Pawn->KindFlags |= KF_Pawn;
        Pawn->Health = 100;
        Pawn->Location = Location;
        Pawn->Rotation = {0, 0, 0};
        // Pawn and controller are linked both ways, through the general and the AI pointer. The
        // nearest-member test later clears just Controller, which leaves AIController usable.
        Pawn->Controller = Pawn->AIController = Controller;
        Controller->Pawn = Controller->AIPawn = Pawn;
        Controller->GameInfo = World->Game;
        Controller->AIFlags2 = 0;
        Pawn->AIGroup = Group;
        Pawn->AIPawnFlags = 0;
        Pawn->EPawnFlags = 0;
        Pawn->GrenadeCount = 0;
        Pawn->GrenadeChance = 0;
        // Cover starts where the pawn stands, so its distance is 0 until a test moves it.
        Pawn->CoverLocation = Location;
        Pawn->OptimalDistance = 0.0f;
        Pawn->CloseCombatFlags = Pawn->CloseCombatBlockFlags = 0;
        // The list holds controllers, not pawns, in the order of the calls.
        Group->MemberList->Append(Controller);
        Prepare(Controller, (Name + "A").c_str());
        // A speed of 100 units a second keeps the sums simple: 400 units take 4 seconds.
        Pawn->Answers["GetMoveSpeed"] = {4, ChoiceBytes(100.0f)};
        return Pawn;
    }
    // T picks the class and Type the stored number, and nothing checks that they agree. A kidnap
    // strategy needs both UEStrategyKidnap and STRATEGY_Kidnap, because the class brings its own
    // member search while the group's choice goes by the type.
    template <class T = UEStrategyPattern> UEStrategyPattern* Strategy(u8 Type)
    {
        // The counter gives each strategy its own name in the package: ChoiceStrategy0,
        // ChoiceStrategy1 and so on.
        UEStrategyPattern* Made = new (Pkg, N(("ChoiceStrategy" + std::to_string(Made_++)).c_str())) T;
        Made->StrategyType = Type;
        Made->StrategyFlags = 0;
        Made->StrategyCounter = 0;
        Made->Group = Group;
        return Made;
    }
    AChoiceTurret* Turret(const char* Name, const FVector& Location)
    {
        AChoiceTurret* Made = World->Place<AChoiceTurret>(Spawn(TurretClass, Name));
        FVector At = Location;
        // The position is given as the answer to the event. The Location field of the turret is
        // left alone, so setting that field in a test would not move the turret for the search.
        Made->Answers["GetCurrentLocation"] = {0, ChoiceBytes(At)};
        // Flags of 0 mean the turret is free. Entries follow the order of the calls, so the second
        // Turret of a test is TurretReservations[1].
        Group->TurretReservations.AddItem({Made, 0});
        return Made;
    }
    // The eight properties with the maxima InitAIProperties gives.
    void GiveProperties(AEAIPawn* Pawn)
    {
        // The property objects must exist before InitAIProperties runs, since it fills in their
        // maxima.
        for (s32 i = 0; i < AIPAWN_PropertyCount; i++)
            Pawn->AIProperties[i] =
                MakeProperty(std::string(Pawn->GetName()) + "Prop" + std::to_string(i), -1.0f);
        Pawn->InitAIProperties();
    }
    // Row is one of the indices in the enum below. GiveProperties must have run for the pawn,
    // otherwise there is no property to read.
    static float Value(AEAIPawn* Pawn, s32 Row) { return Pawn->AIProperties[Row]->Value; }

    // Shorthand for World->Group, taken in SetUp. The fixture does not own it.
    AEGroupAI* Group = nullptr;
    UClass* PawnClass = nullptr;
    UClass* TurretClass = nullptr;
    s32 Made_ = 0;
    s32 (*SavedKidnap)(AEGroupAI*) = nullptr;
    void (*SavedTurretState)(AActor*, FTurretState&) = nullptr;
    bool (*SavedFrand)(s32, float&) = nullptr;
};

// Row numbers of AIProperties, from 0 for Health to 7 for CloseCombat. The order must match the
// rows the refresh writes. The enum is unscoped so that a name serves directly as an index; a bare
// Health in a test is this row, while Pawn->Health is the pawn's field.
enum : s32
{
    Health,
    TimeToPlayer,
    GrenadeArmed,
    UseTurret,
    TimeToCoverPoint,
    TimeToOptimalDistance,
    GroupMembersStillAlive,
    CloseCombat
};

// Walks through the conditions one after another on the same group, so each expectation builds on
// the state the earlier lines left behind.
TEST_F(StrategyChoiceTest, TheChoiceWaitsForTheAlertReactionAndAnswersCalmOrAlert)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_Idle); // no member
    Member("A", {100, 0, 0, 0});
    // Without a calm flag the member alone is not enough: the group stays idle although a calm
    // type is set.
    Group->CalmFlags = 0;
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_Idle); // even while calm
    Group->CalmFlags = GROUPCALM_Reached;
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_CoverAttack);
    // This one bit moves the answer from CalmStrategyType to AlertedStrategyType. It stays set for
    // the rest of the test.
    Group->GroupFlags |= GROUP_Alertable;
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_Military);
    // A dead player and a missing player pawn each lead to idle. Each is undone before the next
    // check, so that one cause is tested at a time.
    World->PlayerPawn->Health = 0;
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_Idle);
    World->PlayerPawn->Health = 100;
    World->Player->EPawn = nullptr;
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_Idle);
    World->Player->EPawn = World->PlayerPawn;
    Group->CalmStrategyType = STRATEGY_Idle; // the alert type: 0 cannot be alerted
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_Idle);
    Group->CalmStrategyType = STRATEGY_CoverAttack;

    // Keep-current: the current type, with an update due.
    Group->CurrentStrategy = Strategy(STRATEGY_AllAttack);
    Group->StrategyRequestFlags = GROUPREQ_KeepCurrent;
    // AllAttack is neither the calm nor the alerted type, so this answer can come from nothing but
    // the keep-current request.
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_AllAttack);
    // The question is not a pure read: it leaves the keep bit in place and adds the update bit to
    // the group's requests.
    EXPECT_EQ(Group->StrategyRequestFlags, GROUPREQ_KeepCurrent | GROUPREQ_Update);
}

// Counts the changes into the kidnap strategy up to the limit, then checks that the type is
// refused both for a new start and for staying.
TEST_F(StrategyChoiceTest, TheThirtiethKidnapIsTheLast)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Member("A", {100, 0, 0, 0});
    Group->GroupFlags |= GROUP_Alertable;
    // A candidate alone does not start a kidnap. The player must also carry EPAWN_PlayerTakeable,
    // which is set two lines further down.
    GHasKidnapCandidate = &GChoiceKidnapCandidate;
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_Military); // the player cannot be taken
    World->PlayerPawn->EPawnFlags = EPAWN_PlayerTakeable;
    UEStrategyPattern* Military = Strategy(STRATEGY_Military);
    UEStrategyPattern* Kidnap = Strategy<UEStrategyKidnap>(STRATEGY_Kidnap);
    for (s32 Start = 1; Start <= 30; Start++)
    {
        // Going back to Military makes the next kidnap a new start, and that change is what raises
        // the count.
        Group->CurrentStrategy = Military;
        ASSERT_EQ(Group->GetDesiredStrategyType(), STRATEGY_Kidnap) << Start;
        EXPECT_EQ(Group->KidnapCount, Start);
        // Leaves before the staying check: after the thirtieth start the limit also refuses
        // staying, which the loop further down covers.
        if (Start == 30) break;
        // Staying in the kidnap strategy counts nothing.
        Group->CurrentStrategy = Kidnap;
        EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_Kidnap);
        EXPECT_EQ(Group->KidnapCount, Start);
    }
    // The thirtieth start does not set the limit flag itself. The flag appears during the later
    // questions, as the last line of the test shows.
    EXPECT_EQ(Group->CalmFlags & GROUPCALM_KidnapLimit, 0u);
    // From then on the kidnap type is never chosen, not even to stay.
    for (UEStrategyPattern* Current : {Kidnap, Military})
    {
        // Kidnap comes first in the list, so the first refusal is for a group that is already in
        // the kidnap strategy.
        Group->CurrentStrategy = Current;
        EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_Military);
    }
    // Refused questions do not raise the count any further.
    EXPECT_EQ(Group->KidnapCount, 30);
    EXPECT_NE(Group->CalmFlags & GROUPCALM_KidnapLimit, 0u);
}

// The player stays on the turret throughout, so the differing answers come from the current
// strategy and its finished flag.
TEST_F(StrategyChoiceTest, AMannedTurretAndAFinishedStrategyChangeTheChoice)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Member("A", {100, 0, 0, 0});
    Group->GroupFlags |= GROUP_Alertable;
    World->Player->TurretFlags = EPLAYERTURRET_Manned;
    Group->CurrentStrategy = Strategy(STRATEGY_CoverAttack);
    // CoverAttack is not the alerted type, so the group gives it up to react to the turret.
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_TurretReaction);
    // The calm type (held while bit 0x20 is set: AlertedStrategyType).
    Group->CurrentStrategy = Strategy(STRATEGY_Military);
    // A group already in its alerted type keeps it, even with the turret manned.
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_Military);
    Group->CurrentStrategy = Strategy(STRATEGY_TurretReaction);
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_TurretReaction);
    // The finished flag ends the reaction although the turret is still manned, and the choice
    // falls back to the alerted type.
    Group->CurrentStrategy->StrategyFlags = STRATEGY_Finished;
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_Military);
}

// Runs the general search and the kidnap strategy's own version over the same three members, to
// show where the two differ.
TEST_F(StrategyChoiceTest, TheMemberNearestThePlayer)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // The search goes through the strategy's own Members, which hold assignments. Adding a member
    // to the group does not add it here, hence the explicit AddItem loops.
    UEStrategyPattern* Pattern = Strategy(STRATEGY_Military);
    EXPECT_EQ(Pattern->FindMemberNearestPlayer(), nullptr); // no member
    AChoicePawn* Far = Member("Far", {300, 0, 0, 0});
    AChoicePawn* First = Member("First", {0, 200, 5000, 0}); // height does not count
    AChoicePawn* Second = Member("Second", {-200, 0, 0, 0});
    for (AChoicePawn* Pawn : {Far, First, Second})
        Pattern->Members.AddItem(Pawn->AIController->StrategyAssignment);
    // Measured flat, First and Second are both 200 units away and Far is 300. First wins the tie
    // because it was added before Second.
    EXPECT_EQ(Pattern->FindMemberNearestPlayer(), First); // the first of equals

    UEStrategyPattern* Kidnap = Strategy<UEStrategyKidnap>(STRATEGY_Kidnap);
    for (AChoicePawn* Pawn : {Far, First, Second})
        Kidnap->Members.AddItem(Pawn->AIController->StrategyAssignment);
    EXPECT_EQ(Kidnap->FindMemberNearestPlayer(), nullptr); // none is ready
    // The kidnap version looks at members with the ready flag. With all three ready it gives the
    // same answer as the general search.
    Far->EPawnFlags0 = First->EPawnFlags0 = Second->EPawnFlags0 = EPAWN0_Ready;
    EXPECT_EQ(Kidnap->FindMemberNearestPlayer(), First);
    // First, now flagged takeable, and Second, with its blocked controller, are no longer measured
    // and serve as fallbacks. Far wins at 300 units although both of them stand at 200.
    First->EPawnFlags = EPAWN_PlayerTakeable;
    static_cast<AEAIController*>(Second->AIController)->AIFlags = AIF_Blocked;
    EXPECT_EQ(Kidnap->FindMemberNearestPlayer(), Far); // a measured member beats the fallbacks
    // With Far not ready nobody is measured, so a fallback is returned: of First and Second the
    // later one in the list.
    Far->EPawnFlags0 = 0;
    EXPECT_EQ(Kidnap->FindMemberNearestPlayer(), Second); // the last fallback
    // A member that has lost its controller does not disturb the search or change the answer.
    First->Controller = nullptr;
    EXPECT_EQ(Kidnap->FindMemberNearestPlayer(), Second);
}

TEST_F(StrategyChoiceTest, ThePlayerTargetEntryIsTheNearestMemberIn3D)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    EXPECT_EQ(Group->GetPlayerTargetEntry(), nullptr);
    // In 3D this member is about 510 units away, since 100 squared plus 500 squared is 260000,
    // against 300 for Level. A flat measure would have picked it at 100, so the test tells the two
    // measures apart.
    Member("High", {100, 0, 500, 0});
    AChoicePawn* Level = Member("Level", {0, 300, 0, 0});
    // The result is the member's controller, not its pawn.
    EXPECT_EQ(Group->GetPlayerTargetEntry(), Level->AIController);
    World->Player->EPawn = nullptr;
    EXPECT_EQ(Group->GetPlayerTargetEntry(), nullptr);
}

TEST_F(StrategyChoiceTest, TheTurretSearchReachesExactly1500Units)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    AChoicePawn* Pawn = Member("A", kZeroVector);
    EXPECT_EQ(AEAIController::ExecGoalMoveNearGroup(Group, Pawn), nullptr); // no turret
    struct FCase
    {
        float Distance;
        bool bTaken;
    };
    // The limit is inclusive: 1500.0 is within reach and 1500.1 is not.
    for (const FCase& Case : {FCase{1500.0f, true}, FCase{1500.1f, false}})
    {
        // Drops the turret of the previous case, which would otherwise still be within reach.
        Group->TurretReservations.Empty();
        // The distance lies along Z, so this search counts height, unlike FindMemberNearestPlayer.
        Turret(Case.Distance > 1500.0f ? "FarTurret" : "NearTurret", {0, 0, Case.Distance, 0});
        EXPECT_EQ(AEAIController::ExecGoalMoveNearGroup(Group, Pawn) != nullptr, Case.bTaken)
            << Case.Distance;
    }
}

TEST_F(StrategyChoiceTest, TheTurretSearchSkipsTakenAndBusyTurretsAndOthersNearerMembers)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    GReadTurretState = &ReadChoiceTurretState;
    AChoicePawn* Pawn = Member("A", kZeroVector);
    // Nearest of the four, but the installed reader reports it as busy because of its name.
    Turret("BusyTurret", {10, 0, 0, 0});
    Turret("Claimed", {20, 0, 0, 0});
    // Index 1 is "Claimed", the second turret added. Its reserved flag rules it out at 20 units.
    Group->TurretReservations[1].Flags = GROUPTURRET_Reserved;
    Turret("Far", {900, 0, 0, 0});
    // Added after Far, so that choosing it shows that distance decides and not the order of the
    // entries.
    Turret("Near", {300, 0, 0, 0});
    FGroupTurretReservation* Entry = AEAIController::ExecGoalMoveNearGroup(Group, Pawn);
    // An assert, since the next line reads through the pointer.
    ASSERT_NE(Entry, nullptr);
    EXPECT_EQ(std::string(Entry->Turret->GetName()), "Near");

    // A strategy holding the turrets with its counter run out hands none.
    Group->CurrentStrategy = Strategy(STRATEGY_Military);
    // Strategy sets the counter to 0, so the flag alone is enough to block the search. A counter
    // of 1 opens it again below.
    Group->CurrentStrategy->StrategyFlags = STRATEGY_HoldsTurrets;
    EXPECT_EQ(AEAIController::ExecGoalMoveNearGroup(Group, Pawn), nullptr);
    Group->CurrentStrategy->StrategyCounter = 1;
    EXPECT_NE(AEAIController::ExecGoalMoveNearGroup(Group, Pawn), nullptr);

    // Another member stands nearer the best turret: this pawn gets none.
    Member("B", {290, 0, 0, 0});
    // B is 10 units from Near while A is 300 away. B is also nearer to Far, 610 units against 900,
    // so no free turret is left for A.
    EXPECT_EQ(AEAIController::ExecGoalMoveNearGroup(Group, Pawn), nullptr);
}

TEST_F(StrategyChoiceTest, TheRefreshSetsTheTimesHealthAndLivingMembers)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    AChoicePawn* Pawn = Member("A", {400, 0, 0, 0});
    // A dead member stays in the list but is not counted as living, so GroupMembersStillAlive is 1
    // below.
    Member("B", {5000, 0, 0, 0})->Health = 0;
    GiveProperties(Pawn);
    Pawn->Health = 70;
    Pawn->OptimalDistance = 300.0f;
    Pawn->CoverLocation = {400, 200, 0, 0};
    // A nonzero answer lets the cover time be worked out. Further down an answer of 0 turns it
    // off.
    Pawn->Answers["PossiblyAttackFromCover"] = {8, ChoiceBytes(u32(1))};
    Pawn->EmptyStrategyHook();
    EXPECT_FLOAT_EQ(Value(Pawn, Health), 70.0f);
    // The stored value is the maximum minus the travel time, so nearer means higher: 400 units at
    // speed 100 take 4 of 8 seconds.
    EXPECT_FLOAT_EQ(Value(Pawn, TimeToPlayer), 8.0f - 4.0f);
    // Cover is 200 units from the pawn, which takes 2 seconds of a maximum of 5.
    EXPECT_FLOAT_EQ(Value(Pawn, TimeToCoverPoint), 5.0f - 2.0f);
    // The whole 400 units to the player count, not the 100 left until the optimal distance of 300.
    // That remainder would have given 7.
    EXPECT_FLOAT_EQ(Value(Pawn, TimeToOptimalDistance), 8.0f - 4.0f);
    EXPECT_FLOAT_EQ(Value(Pawn, GroupMembersStillAlive), 1.0f);
    // The refresh asks for the speed once and then for the cover attack, in this order.
    EXPECT_EQ(Pawn->Events, (std::vector<std::string>{"GetMoveSpeed", "PossiblyAttackFromCover"}));

    // Within the optimal distance: the maximum.
    Pawn->OptimalDistance = 400.0f;
    Pawn->EmptyStrategyHook();
    // The pawn stands at exactly 400 units, so the optimal distance itself counts as within.
    EXPECT_FLOAT_EQ(Value(Pawn, TimeToOptimalDistance), 8.0f);

    // A pawn that does not move gets 0 for every time (the optimal distance
    // one included, where a division by the speed would give no number).
    Pawn->Answers["GetMoveSpeed"] = {4, ChoiceBytes(0.0f)};
    Pawn->OptimalDistance = 0.0f;
    for (const FVector& At : {FVector{400, 0, 0, 0}, FVector{0, 0, 0, 0}})
    {
        Pawn->Location = At;
        // A negative distance keeps the pawn outside its optimal range even when it stands on the
        // player. With 0 the second position would count as within range and give the maximum of 8
        // instead.
        Pawn->OptimalDistance = -1.0f;
        Pawn->EmptyStrategyHook();
        EXPECT_EQ(Value(Pawn, TimeToPlayer), 0.0f);
        EXPECT_EQ(Value(Pawn, TimeToCoverPoint), 0.0f);
        EXPECT_EQ(Value(Pawn, TimeToOptimalDistance), 0.0f);
        // A NaN equals nothing, so this comparison would also catch one that came through the
        // normalised value.
        EXPECT_EQ(Pawn->AIProperties[TimeToOptimalDistance]->GetNormalizedValue(1), 0.0f);
    }

    // No cover attack: 0.
    Pawn->Answers["GetMoveSpeed"] = {4, ChoiceBytes(100.0f)};
    Pawn->Answers["PossiblyAttackFromCover"] = {8, ChoiceBytes(u32(0))};
    Pawn->EmptyStrategyHook();
    EXPECT_EQ(Value(Pawn, TimeToCoverPoint), 0.0f);

    // Without a player pawn nothing changes.
    Pawn->AIProperties[Health]->Value = -5.0f;
    // Clears Pawn and leaves EPawn set: the refresh depends on the former.
    World->Player->Pawn = nullptr;
    Pawn->EmptyStrategyHook();
    // The pawn still has 70 health, so a refresh that went ahead would have replaced the marker
    // -5.
    EXPECT_EQ(Value(Pawn, Health), -5.0f);
}

TEST_F(StrategyChoiceTest, GrenadesArmBetween500And850UnitsFacingThePlayer)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    AChoicePawn* Pawn = Member("A", kZeroVector);
    GiveProperties(Pawn);
    // A count of -1 is enough to arm, as is the 2 used further down, while 0 is not.
    Pawn->GrenadeCount = -1;
    Pawn->GrenadeChance = 100;
    // Also required for arming: the last step of the test clears the flag and the value drops to
    // 0.
    World->PlayerPawn->EPawnFlags = EPAWN_PlayerGrenadeTarget;
    Pawn->Rotation = {0, 32768, 0}; // facing -X: the player stands at -X
    for (const auto& [Distance, Armed] :
         {std::pair{499.0f, 0.0f}, std::pair{500.0f, 1.0f}, std::pair{850.0f, 1.0f}, std::pair{851.0f, 0.0f}})
    {
        // The player moves rather than the pawn, which keeps the pawn facing it in all four cases.
        // Both ends of the range, 500 and 850, are included.
        World->PlayerPawn->Location = {-Distance, 0, 0, 0};
        Pawn->EmptyStrategyHook();
        EXPECT_EQ(Value(Pawn, GrenadeArmed), Armed) << Distance;
    }
    // 600 units lie well inside the range, so the count, the facing and the chance can be tested
    // one by one from here on.
    World->PlayerPawn->Location = {-600, 0, 0, 0};
    Pawn->GrenadeCount = 0;
    Pawn->EmptyStrategyHook();
    EXPECT_EQ(Value(Pawn, GrenadeArmed), 0.0f);
    Pawn->GrenadeCount = 2;
    Pawn->Rotation = {0, 0, 0}; // facing away
    Pawn->EmptyStrategyHook();
    EXPECT_EQ(Value(Pawn, GrenadeArmed), 0.0f);
    // A chance of 0 still arms when the draw is exactly 0.
    Pawn->Rotation = {0, 32768, 0};
    Pawn->GrenadeChance = 0;
    // The count is 2 and the facing is right again, so the draw alone decides. The hook stays
    // installed until TearDown.
    GFrandOverride = &GChoiceFrandZero;
    Pawn->EmptyStrategyHook();
    EXPECT_EQ(Value(Pawn, GrenadeArmed), 1.0f);
    World->PlayerPawn->EPawnFlags = 0;
    Pawn->EmptyStrategyHook();
    EXPECT_EQ(Value(Pawn, GrenadeArmed), 0.0f);
}

TEST_F(StrategyChoiceTest, TheRefreshClaimsAFreeTurretOnceTheCooldownIsOver)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    AChoicePawn* Pawn = Member("A", kZeroVector);
    GiveProperties(Pawn);
    AChoiceTurret* Gun = Turret("Gun", {500, 0, 0, 0});
    // Any time left on the cooldown holds back the claim, although the gun is free and within
    // reach at 500 units.
    Group->TurretCooldown = 0.5f;
    Pawn->EmptyStrategyHook();
    EXPECT_EQ(Value(Pawn, UseTurret), 0.0f);
    Group->TurretCooldown = 0.0f;
    Pawn->EmptyStrategyHook();
    // A successful claim shows in four places: the property, the pawn's turret pointer, its
    // claimed flag and the group's entry.
    EXPECT_EQ(Value(Pawn, UseTurret), 1.0f);
    EXPECT_EQ(Pawn->ReservedTurret, Gun);
    EXPECT_NE(Pawn->AIPawnFlags & AIPAWN_ClaimedTurret, 0u);
    EXPECT_EQ(Group->TurretReservations[0].Flags, GROUPTURRET_Reserved);
    // Once claimed, the search does not run again.
    Pawn->Events.clear();
    Pawn->EmptyStrategyHook();
    // The value is 1 for the refresh that makes the claim and drops to 0 with the next one, while
    // the reservation remains.
    EXPECT_EQ(Value(Pawn, UseTurret), 0.0f);
    // The gun's events were never cleared, so the total of 2 also shows that the refresh during
    // the cooldown asked it nothing.
    EXPECT_EQ(Gun->Events.size(), 2u); // the one search's two location questions
}

TEST_F(StrategyChoiceTest, CloseCombatWithin150Units)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // Exactly 150 units still counts as within reach; the first case below uses 150.5.
    AChoicePawn* Pawn = Member("A", {150, 0, 0, 0});
    GiveProperties(Pawn);
    Pawn->CloseCombatFlags = 0x2;
    Pawn->EmptyStrategyHook();
    // The baseline: with all conditions met the value is 1, so a 0 in a case below comes from the
    // one thing that case changes.
    EXPECT_EQ(Value(Pawn, CloseCombat), 1.0f);
    struct FCase
    {
        const char* Name;
        // A plain function pointer, so the lambdas in the table must not capture anything. They
        // get what they change as arguments.
        void (*Apply)(AChoicePawn* Pawn, AEPlayerController* Player);
    };
    const FCase Cases[] = {
        {"beyond reach", [](AChoicePawn* P, AEPlayerController*) { P->Location.X = 150.5f; }},
        {"blocked word", [](AChoicePawn* P, AEPlayerController*) { P->CloseCombatBlockFlags = 0x2; }},
        {"no close-combat bit", [](AChoicePawn* P, AEPlayerController*) { P->CloseCombatFlags = 0x1; }},
        {"player on a turret",
         [](AChoicePawn*, AEPlayerController* Player) { Player->TurretFlags = EPLAYERTURRET_Manned; }},
        {"blocked controller",
         [](AChoicePawn* P, AEPlayerController*) { P->AIController->AIFlags = AIF_Blocked; }},
        {"second word bit 0",
         [](AChoicePawn* P, AEPlayerController*) { P->AIController->AIFlags2 = AIF2_PreferBehind; }},
    };
    for (const FCase& Case : Cases)
    {
        // Restores the baseline before each case. A new case that changes another field needs a
        // reset here too, or the cases after it would give 0 for the wrong reason.
        Pawn->Location = {150, 0, 0, 0};
        Pawn->CloseCombatFlags = 0x2;
        Pawn->CloseCombatBlockFlags = 0;
        Pawn->AIController->AIFlags = 0;
        Pawn->AIController->AIFlags2 = 0;
        World->Player->TurretFlags = 0;
        Case.Apply(Pawn, World->Player);
        Pawn->EmptyStrategyHook();
        EXPECT_EQ(Value(Pawn, CloseCombat), 0.0f) << Case.Name;
    }
}

TEST_F(StrategyChoiceTest, TheMultiplayerProgramKeepsThePlainChoiceAndAnswersNone)
{
    // Runs in the opposite build to the tests above, so one program run covers one side or the
    // other.
    if (GBuildSinglePlayer) GTEST_SKIP() << "runs in the multiplayer build";
    AChoicePawn* Pawn = Member("A", {100, 0, 0, 0});
    GiveProperties(Pawn);
    Group->CalmFlags = 0; // no alert reaction needed
    // The same state answers idle in single player, where the group waits for GROUPCALM_Reached.
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_CoverAttack);
    Group->GroupFlags |= GROUP_Alertable;
    EXPECT_EQ(Group->GetDesiredStrategyType(), STRATEGY_Military);
    // There is a member and a living player, yet this search and FindMemberNearestPlayer below
    // find nobody in this build.
    EXPECT_EQ(Group->GetPlayerTargetEntry(), nullptr);
    UEStrategyPattern* Pattern = Strategy(STRATEGY_Military);
    Pattern->Members.AddItem(Pawn->AIController->StrategyAssignment);
    EXPECT_EQ(Pattern->FindMemberNearestPlayer(), nullptr);
    Pawn->AIProperties[Health]->Value = -5.0f;
    Pawn->EmptyStrategyHook();
    EXPECT_EQ(Value(Pawn, Health), -5.0f);
    // The refresh leaves before it asks the pawn for its speed, so no event is recorded.
    EXPECT_TRUE(Pawn->Events.empty());
}

} // namespace
