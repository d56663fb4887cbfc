// The framework AI pawn: its AI properties, the position search among its
// group's points, its animation names, the timed disable, its weapon test,
// sight test, eye point and bone points, enabling through "DisableAI", its
// collision response and its state lock.
#include "framework/ai/strategies.h"
#include "framework/tests/support/epawn_fixture.h"
#include "framework/tests/support/state_lock.h"

#include "core/object/properties.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// An AI controller that answers "CheckTransitionTable" with Result and notes
// the record it was handed.
class ATransitionController : public TNeutralActorSlots<AEAIController>
{
    DECLARE_CLASS(ATransitionController, AEAIController, 0, Core)
public:
    ATransitionController() {}
    // Laid over the raw parameter block that CallEvent receives, so the order and types of its
    // fields have to match the parameters of "CheckTransitionTable", with the return value last.
    struct FRecord
    {
        u8 Mode;
        float Distance;
        AActor* Other;
        u8 Result;
    };
    // Stands in for running script: copies the parameter block into Seen, then writes the canned
    // Result into the block's return field. The copy comes first, so a Result read from Seen is
    // what the caller had put there, not the answer. A null Function leaves both Seen and the
    // block untouched.
    void CallEvent(UFunction* Function, void* Parms) override
    {
        if (!Function) return;
        FRecord* Record = static_cast<FRecord*>(Parms);
        Seen.push_back(*Record);
        Record->Result = Result;
    }
    u8 Result = 0;
    std::vector<FRecord> Seen;
};

class AIPawnTest : public TStateLockTest<EPawnTest>
{
protected:
    const char* Prefix() const override { return "AP"; }
    void SetUp() override
    {
        TStateLockTest::SetUp();
        Pawn->bAISlots = true;
        // The pawn holds its controller in two fields, AIController and Controller, and the
        // controller holds the pawn in two as well. All four links are made here; tests then cut a
        // single one to see which of them an operation goes by.
        Pawn->AIController = World->AI;
        Pawn->Controller = World->AI;
        World->AI->AIPawn = Pawn;
        World->AI->Pawn = Pawn;
        World->Traces.bClearByDefault = true;
    }
    FNativeCallResult CallAI(u32 (AEAIPawn::*Native)(FScriptFrame&, void*), const char* Operands,
                             void* Result)
    {
        // The cast turns a member pointer of AEAIPawn into the general native type, which is valid
        // only because the object it is called on really is an AEAIPawn. Operands is the argument
        // list as text, and the native's answer lands in the raw bytes at Result.
        FNativeCallHarness Harness(Resolver(), Locals);
        return Harness.Call(Pawn, static_cast<FNativeFunction>(Native), Operands, Result);
    }
    // The group's point-list object: a script object whose list field holds
    // the given points, in order.
    UESList* GivePoints(std::initializer_list<ANavigationPoint*> Points)
    {
        // The holder class is built at run time, so no C++ type describes it. "Count" is declared
        // ahead of "Points", which keeps the list from being the first field the class adds: it
        // has to be found by property, not by a fixed place.
        UClass* HolderClass = MakeClass("PointHolder");
        AddProperty<UIntProperty>(HolderClass, "Count");
        AddProperty<UObjectProperty>(HolderClass, "Points")->PropertyClass = UESList::StaticClass();
        FinishClass(HolderClass);
        UObject* Holder = Spawn(HolderClass, "Holder");
        UESList* List = World->MakeList("GroupPoints");
        for (ANavigationPoint* Point : Points)
            List->Append(Point);
        // The property's own Offset says where the list pointer lives inside the holder, so the
        // write does not depend on how FinishClass laid the fields out.
        UObjectProperty* Field = FindFieldOfClass<UObjectProperty>(HolderClass, N("Points"));
        *reinterpret_cast<UObject**>(reinterpret_cast<u8*>(Holder) + Field->Offset) = List;
        // A later call hands the group a new holder and list instead of adding to the old one, so
        // a test can go through several point sets in a row.
        World->Group->PointListObject = Holder;
        Pawn->AIGroup = World->Group;
        return List;
    }
    ANavigationPoint* Point(const char* Name, const FVector& Location, u32 Flags = 0)
    {
        ATestPatrolPoint* Made = World->AddPatrolPoint(Name, Location);
        Made->NavFlags = Flags;
        return Made;
    }
    // Places in these tests count from 1 while AnimNameSet counts from 0: place 19 is index 18,
    // PANIM_DefaultIdle, and place 58 is index 57, PANIM_AlertFar.
    FName AnimAt(s32 Place) const { return Pawn->AnimNameSet[Place - 1]; }
    std::string AnimText(s32 Place) const { return *AnimAt(Place); }

    alignas(16) u8 Locals[64] = {};
};

TEST_F(AIPawnTest, ThePropertiesAreNamedAndBounded)
{
    const char* const Names[] = {
        "Health",           "TimeToPlayer",          "GrenadeArmed",           "UseTurret",
        "TimeToCoverPoint", "TimeToOptimalDistance", "GroupMembersStillAlive", "CloseCombat"};
    // The first maximum, 75, equals the Health the pawn is given below; the others are plain
    // bounds in the order of Names.
    const float Maxima[] = {75, 8, 1, 1, 5, 8, 6, 1};
    for (s32 i = 0; i < AIPAWN_PropertyCount; i++)
    {
        Pawn->AIProperties[i] = new (Pkg, N(("Property" + std::to_string(i)).c_str())) UEAIProperty;
        // Starting values the native must treat differently: MinValue has to be overwritten with
        // 0, while Value has to survive. 3.5 lies above the maximum of 1 that GrenadeArmed,
        // UseTurret and CloseCombat get, so the check also shows that naming the properties does
        // not clamp their values.
        Pawn->AIProperties[i]->Value = 3.5f;
        Pawn->AIProperties[i]->MinValue = -9.0f;
    }
    Pawn->AIProperties[6] = nullptr; // not created by script: skipped
    Pawn->Health = 75;
    alignas(16) u8 Result[32] = {};
    EXPECT_TRUE(CallAI(&AEAIPawn::execInitAIProperties, "", Result).EndStepped);
    for (s32 i = 0; i < AIPAWN_PropertyCount; i++)
    {
        if (i == 6) continue;
        const UEAIProperty* Property = Pawn->AIProperties[i];
        EXPECT_STREQ(*Property->PropertyName, Names[i]);
        EXPECT_EQ(Property->MinValue, 0.0f);
        EXPECT_EQ(Property->MaxValue, Maxima[i]) << Names[i];
        EXPECT_EQ(Property->Value, 3.5f);
    }
}

TEST_F(AIPawnTest, WithoutATargetOrPointsThePawnStaysWhereItIs)
{
    // Away from the origin on purpose: the search answers the zero vector when no point qualifies,
    // and that must not be mistaken for the pawn's own location.
    Pawn->Location = {30, 40, 5, 0};
    EXPECT_EQ(Pawn->FindPositionNearTarget(World->PlayerPawn, 0, 500), Pawn->Location); // no group
    Pawn->AIGroup = World->Group;
    // Each step mends one link and leaves the next one missing: no group, a group without a
    // point-list object, an empty list, and last a usable point but no target. All of them give
    // the pawn's location.
    World->Group->PointListObject = nullptr;
    EXPECT_EQ(Pawn->FindPositionNearTarget(World->PlayerPawn, 0, 500), Pawn->Location);
    GivePoints({});
    EXPECT_EQ(Pawn->GetCandidateList(), Pawn->GetGroupPointList());
    EXPECT_EQ(Pawn->FindPositionNearTarget(World->PlayerPawn, 0, 500), Pawn->Location);
    GivePoints({Point("P", {100, 0, 0, 0})});
    EXPECT_EQ(Pawn->FindPositionNearTarget(nullptr, 0, 500), Pawn->Location);
}

TEST_F(AIPawnTest, PointsThatAllFailTheSkipTestsGiveTheZeroVector)
{
    ANavigationPoint* Current = Point("Current", {300, 0, 0, 0}, 0x4);
    // Seen from the player at the origin these points are 100, 200, 300 and 200 units away, all
    // inside the band from 0 to 500. Distance therefore rejects none of them, and only the flag
    // each one carries can.
    GivePoints({Point("A", {100, 0, 0, 0}, 0x20000), Point("B", {200, 0, 0, 0}, 0x40000),
                Point("C", {0, 300, 0, 0}, 0x8000), Point("D", {0, 200, 0, 0}, 0x4)});
    World->PlayerPawn->Location = {0, 0, 0, 0};
    Pawn->Location = {1000, 0, 0, 0};
    EXPECT_EQ(Pawn->FindPositionNearTarget(World->PlayerPawn, 0, 500), kZeroVector);
    // A point taken by this controller itself is still a candidate.
    GivePoints({Current});
    // Current has the same flag 0x4 that ruled out D above. What makes it acceptable is that it is
    // this controller's own CurrentNavPoint.
    World->AI->CurrentNavPoint = Current;
    EXPECT_EQ(Pawn->FindPositionNearTarget(World->PlayerPawn, 0, 500), Current->Location);
}

TEST_F(AIPawnTest, ThePointNearestTheIdealPlaceWithinTheBandIsChosen)
{
    World->PlayerPawn->Location = {0, 0, 0, 0};
    Pawn->Location = {1000, 0, 0, 0}; // the ideal place is (400, 0) for a distance of 400
    ANavigationPoint* Edge = Point("Edge", {0, 400, 900, 0});     // exactly 400 away, height ignored
    ANavigationPoint* Near = Point("Near", {350, 100, 0, 0});     // inside the band, nearer the ideal
    ANavigationPoint* Outside = Point("Outside", {401, 0, 0, 0}); // just beyond the band
    ANavigationPoint* Close = Point("Close", {50, 0, 0, 0});      // inside the minimum distance
    alignas(16) u8 Result[32] = {};
    // Edge has to win although the other two lie nearer the ideal place (400, 0): Outside is 1
    // unit from it and Close 350, against about 566 for Edge. The band is tested before closeness
    // to the ideal counts, and its outer limit of 400 is inclusive.
    GivePoints({Edge, Outside, Close});
    // The operand text below refers to the player's pawn by name, so the name is entered among the
    // symbols before the call.
    Symbols[World->PlayerPawn->GetName()] = World->PlayerPawn;
    // The operands follow the parameter order of FindPositionNearTarget: target, minimum distance
    // 100, wanted distance 400.
    const std::string Call =
        std::string("ObjectConst ") + World->PlayerPawn->GetName() + " FloatConst 100 FloatConst 400";
    EXPECT_TRUE(CallAI(&AEAIPawn::execFindPositionNearTarget, Call.c_str(), Result).EndStepped);
    FVector Answer;
    std::memcpy(&Answer, Result, sizeof(Answer));
    EXPECT_EQ(Answer, Edge->Location);
    // Near is about 364 units from the player, inside the band, and about 112 from the ideal
    // place, so it beats Edge at about 566.
    GivePoints({Edge, Near, Outside, Close});
    EXPECT_EQ(Pawn->FindPositionNearTarget(World->PlayerPawn, 100, 400), Near->Location);
}

TEST_F(AIPawnTest, WithoutAPointInTheBandTheNearestAtLeast250AwayIsTaken)
{
    World->PlayerPawn->Location = {0, 0, 0, 0};
    Pawn->Location = {1000, 0, 0, 0};
    ANavigationPoint* TooClose = Point("TooClose", {249, 0, 0, 0});
    ANavigationPoint* Far = Point("Far", {0, -800, 0, 0});
    ANavigationPoint* Nearer = Point("Nearer", {0, 250, 0, 0});
    // With a band of 0 to 100 none of the three points fits, which brings in the fallback. Its
    // limit is inclusive: Nearer at exactly 250 qualifies and TooClose at 249 does not.
    GivePoints({TooClose, Far, Nearer});
    EXPECT_EQ(Pawn->FindPositionNearTarget(World->PlayerPawn, 0, 100), Nearer->Location);
    // The fallback has no further fallback: a lone point at 249 units gives the zero vector, not
    // the pawn's location.
    GivePoints({TooClose});
    EXPECT_EQ(Pawn->FindPositionNearTarget(World->PlayerPawn, 0, 100), kZeroVector);
    World->AI->CurrentNavPoint = nullptr;
    Pawn->AIController = nullptr; // no controller to take the point: the place is still found
    GivePoints({Far});
    EXPECT_EQ(Pawn->FindPositionNearTarget(World->PlayerPawn, 0, 100), Far->Location);
}

TEST_F(AIPawnTest, TheAnimationNamesFollowTheWeaponKindAndAlertLevel)
{
    struct FCase
    {
        s32 Kind;
        u8 Level;
        bool bTwoWeapons;
        std::vector<std::pair<s32, const char*>> Names; // place, text ("-": unchanged)
        u8 LevelAfter;
    };
    // An empty text means the place is cleared to None, unlike "-". The rows cover the cases that
    // part ways: a second weapon blanks turn names for kind 1 but not for kind 2; kind 1 at level
    // 7 puts one sniper name in many places; kind 2 raises level 0 to 1 while kind 0 leaves it at
    // 0; kinds -1 and 3 get only the names that do not depend on the kind.
    const FCase Cases[] = {
        {0,
         1,
         false,
         {{19, "WaitStNmFd0"},
          {20, ""},
          {26, "TurnStNmNt0"},
          {1, "WalkStNmFd0"},
          {27, "TurnStNmBr0"},
          {38, "-"},
          {62, "-"}},
         1},
        {0, 7, false, {{22, "WaitStAlLt0"}, {5, "WalkStAlRt0"}, {30, "TurnStNmRt0"}}, 7},
        {0, 0, false, {{19, "-"}, {20, "-"}, {27, "TurnStNmBr0"}}, 0},
        {1,
         4,
         false,
         {{3, "JoggStAlLt1"},
          {26, "TurnStAlNt1"},
          {38, "PeekStBgLt1"},
          {41, "PeekStNtRt1"},
          {62, "ShotStAlFd1"},
          {28, "TurnStNmBl1"}},
         4},
        {1, 4, true, {{26, ""}, {27, ""}, {30, ""}, {1, "JoggStAlFd1"}}, 4},
        {1, 3, true, {{26, "TurnStAlNt1"}, {27, ""}}, 3},
        {1,
         7,
         false,
         {{19, "SniperAimFd2"}, {26, "SniperAimFd2"}, {5, "SniperAimFd2"}, {40, "SniperAimFd2"}, {21, ""}},
         7},
        {2,
         0,
         false,
         {{19, "WaitStNmFd0"}, {38, "PeekStBgLt2"}, {62, "ShotStAlFd2"}, {29, "TurnStNmLt2"}},
         1},
        {2, 6, false, {{19, "waitStAlFd2"}, {26, "WaitStAlFd2"}, {3, "walkStAlLt2"}, {39, "PeekStNtLt2"}}, 6},
        {2,
         8,
         true,
         {{23, "waitStAlRt2"}, {5, "JoggStAlRt2Test"}, {26, "WaitStAlFd2"}, {27, "TurnStNmBr2"}},
         8},
        {2, 5, false, {{19, "-"}, {20, "-"}, {62, "ShotStAlFd2"}, {27, "TurnStNmBr2"}}, 5},
        {-1, 1, false, {{19, "-"}, {27, "-"}, {62, "-"}, {45, "XxxxStAlFd0"}}, 1},
        {3, 4, false, {{19, "-"}, {27, "-"}, {61, "FragStAlRt0"}}, 4},
    };
    ATestEWeapon* First = World->GiveWeapon(Pawn, "Rifle");
    ATestEWeapon* Second = World->GiveWeapon(Pawn, "Pistol", true);
    const FName Marker = N("Untouched");
    for (const FCase& C : Cases)
    {
        // Filled anew for every case, so a place the native does not write still holds the marker
        // and no name carries over from the case before.
        for (FName& Name : Pawn->AnimNameSet)
            Name = Marker;
        Pawn->AnimKind = C.Kind;
        Pawn->AlertLevel = C.Level;
        Pawn->Weapon = First;
        Pawn->SecondWeapon = C.bTwoWeapons ? Second : First; // one weapon held twice is not two
        // Set beforehand so that the check below can see the native clear it; none of the cases
        // uses level 10, the one that sets it.
        Pawn->EPawnFlags = EPAWN_AlertTenApplied;
        alignas(16) u8 Result[32] = {};
        EXPECT_TRUE(CallAI(&AEAIPawn::execInitAnimNames, "", Result).EndStepped);
        s32 Answer = -1;
        std::memcpy(&Answer, Result, sizeof(Answer));
        // The index of the case, worked out from its address. This needs C to be a reference into
        // Cases; a copy would have an unrelated address.
        const std::string Where = std::to_string(&C - Cases);
        EXPECT_EQ(Answer, 0) << Where;
        EXPECT_EQ(Pawn->EPawnFlags & EPAWN_AlertTenApplied, 0u) << Where;
        EXPECT_EQ(Pawn->AlertLevel, C.LevelAfter) << Where;
        // Places 49 and 58 are checked for every case, kinds -1 and 3 included, because these
        // names are set whatever the weapon kind and level are.
        EXPECT_EQ(AnimText(49), "XxxxStAlDn0") << Where;
        EXPECT_EQ(AnimText(58), "FragStAlFd0") << Where;
        for (const auto& [Place, Text] : C.Names)
            // Names compare as the name table does (case aside; "" is None).
            EXPECT_EQ(AnimAt(Place), std::string(Text) == "-" ? Marker : FName::FromText(Text, 1))
                << Where << " place " << Place << " holds " << AnimText(Place);
    }
}

TEST_F(AIPawnTest, AtAlertLevelTenTheLevelsOwnNamesStay)
{
    for (FName& Name : Pawn->AnimNameSet)
        Name = N("Untouched");
    // Kind 1 fills places 27 and 62 at level 4, as the table in the test above shows. Finding them
    // untouched here means level 10 ends the work before the names by weapon kind, while the
    // shared names at 46 and 61 are already in place.
    Pawn->AnimKind = 1;
    Pawn->AlertLevel = 10;
    Pawn->AlertTenSourceA = N("TenA");
    Pawn->AlertTenSourceB = N("TenB");
    EXPECT_EQ(Pawn->InitAnimNames(), 1);
    EXPECT_EQ(AnimText(46), "XxxxStAlBk0");
    EXPECT_EQ(AnimText(61), "FragStAlRt0");
    EXPECT_EQ(AnimText(1), "TenA");
    EXPECT_EQ(AnimText(19), "TenB");
    EXPECT_EQ(AnimText(27), "Untouched");
    EXPECT_EQ(AnimText(62), "Untouched");
    EXPECT_NE(Pawn->EPawnFlags & EPAWN_AlertTenApplied, 0u);
}

TEST_F(AIPawnTest, ATimedDisableStopsMovingAndShootingUntilItRunsOut)
{
    // Makes sure the pawn can start moving to begin with, so that the 0 further down comes from
    // the timed disable.
    ASSERT_EQ(Pawn->CanStartMoving(), 1);
    // The extra bit, AIPAWN_ClaimedTurret, is there to show that running out clears the timed
    // disable bit alone.
    Pawn->AIPawnFlags = AIPAWN_TimedDisable | 0x1;
    Pawn->TimedDisableDuration = 1.0f;
    Pawn->TimedDisableElapsed = 0.0f;
    EXPECT_EQ(Pawn->CanStartMoving(), 0);
    EXPECT_EQ(Pawn->CanUseWeaponNow(), 0);
    // Half seconds add up exactly in binary floating point (0.5 + 0.5 = 1.0), which is why the
    // elapsed time can be compared for equality.
    Pawn->Tick(0.5f, 0);
    EXPECT_EQ(Pawn->TimedDisableElapsed, 0.5f);
    EXPECT_EQ(Pawn->CanStartMoving(), 0);
    Pawn->Tick(0.5f, 0); // the duration is no longer above the time elapsed
    EXPECT_EQ(Pawn->AIPawnFlags, 0x1u);
    EXPECT_EQ(Pawn->CanStartMoving(), 1);
    // With the bit gone the clock stands still: the elapsed time stays at 1.0 instead of reaching
    // 1.5.
    Pawn->Tick(0.5f, 0);
    EXPECT_EQ(Pawn->TimedDisableElapsed, 1.0f);
    // Once the disable is over, the framework pawn's own condition still counts:
    // AEPawn::CanStartMoving refuses while this flag is set.
    Pawn->EPawnFlags |= EPAWN_CannotStartMoving;
    EXPECT_EQ(Pawn->CanStartMoving(), 0);
}

TEST_F(AIPawnTest, AFailedWeaponTestCancelsBoostingOnItsAttachmentsForAFlaggedController)
{
    UClass* BoosterClass = MakeRecordingClass("Booster", {"CancelBoosting"});
    UObject* Boosters[2] = {Spawn(BoosterClass, "BoosterA"), Spawn(BoosterClass, "BoosterB")};
    // Stored as attachments without being used as actors: the pawn only raises events on them.
    Pawn->TickedAttachments[0] = reinterpret_cast<AActor*>(Boosters[0]);
    Pawn->TickedAttachments[2] = reinterpret_cast<AActor*>(Boosters[1]);
    World->AI->ControllerFlags = 0;
    EXPECT_EQ(Pawn->CanUseWeaponNow(), 0); // no weapon
    EXPECT_TRUE(EventNames().empty());
    // Bit 1 of ControllerFlags is what turns a failed weapon test into "CancelBoosting" events,
    // one for each attachment present; slots 1 and 3 were given none and raise nothing.
    World->AI->ControllerFlags = 0x2;
    EXPECT_EQ(Pawn->CanUseWeaponNow(), 0);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"CancelBoosting", "CancelBoosting"}));
    // AIController still points at the same flagged controller, so the count staying at 2 shows
    // that the flags are reached through Controller.
    Pawn->Controller = nullptr;
    EXPECT_EQ(Pawn->CanUseWeaponNow(), 0);
    EXPECT_EQ(EventNames().size(), 2u);
    // Emptied before the test ends, because the objects in these slots are not actors and nothing
    // may come to use them as such.
    for (AActor*& Attachment : Pawn->TickedAttachments)
        Attachment = nullptr;
}

TEST_F(AIPawnTest, TheSightTestAsksTheControllerWhenTheTransitionTableIsOn)
{
    UClass* Class = MakeClass("TransitionScript", ATransitionController::StaticClass());
    // The event is looked up as a function of the controller's class, so the class needs one of
    // this name; a null Function would make CallEvent return without a record.
    AddFunction(Class, "CheckTransitionTable");
    FinishClass(Class);
    ATransitionController* Controller = static_cast<ATransitionController*>(Spawn(Class, "Transition"));
    // Chosen for a whole-number length: 30 * 30 + 40 * 40 = 2500, so the distance in the record is
    // exactly 50.
    const FVector Point{0, 30, 40, 0};
    Pawn->AIController = nullptr;
    EXPECT_EQ(Pawn->CanSeeActor(1, Point, World->PlayerPawn), 0);
    Pawn->AIController = Controller;
    Pawn->SightFlags = SIGHT_UseTransitionTable;
    // Only the answers 2 and 3 count as seen; 0, 1 and 4 do not. Inside the loop the variable
    // hides the fixture's Answer function, which is called again after it.
    for (const u8 Answer : {0, 1, 2, 3, 4})
    {
        Controller->Result = Answer;
        EXPECT_EQ(Pawn->CanSeeActor(7, Point, World->PlayerPawn), Answer == 2 || Answer == 3) << int(Answer);
    }
    ASSERT_EQ(Controller->Seen.size(), 5u);
    EXPECT_EQ(Controller->Seen[0].Mode, 7);
    EXPECT_EQ(Controller->Seen[0].Distance, 50.0f);
    EXPECT_EQ(Controller->Seen[0].Other, World->PlayerPawn);
    // Without the table: the actor's own test of the visibility value.
    Pawn->SightFlags = 0;
    Answer("GetActorVisibility", 0, {5});
    EXPECT_EQ(Pawn->CanSeeActor(1, Point, World->PlayerPawn),
              Pawn->AActor::CanSeeActor(1, Point, World->PlayerPawn));
    // Still the five records from the loop: with the flag off, the controller was not asked.
    EXPECT_EQ(Controller->Seen.size(), 5u);
}

TEST_F(AIPawnTest, TheEyeAsksTheControllerAndFallsBackWithoutTheBone)
{
    Pawn->Location = {10, 20, 30, 0};
    // A quarter turn (32768 units are half a turn), while the controller's TickRotation is zero.
    // The view direction thus tells the sources apart: along Y it came from the pawn's rotation,
    // along X from the controller.
    Pawn->Rotation = {0, 16384, 0};
    Pawn->CollisionHeight = 50.0f;
    World->AI->TickRotation = {0, 0, 0};
    World->AI->AimDirection = kZeroVector;
    FVector Eye, Dir;
    Pawn->GetEyePoint(Eye, Dir); // no mesh instance: the pawn's own place and view
    EXPECT_EQ(Eye, Pawn->Location);
    EXPECT_NEAR(Dir.Y, 1.0f, 1e-5f);

    GiveSkeleton({"Root", "Head"});
    Pawn->EyeBoneName = N("Head");
    Pawn->GetEyePoint(Eye, Dir); // not aiming, not viewing from the head: head height, the tick's view
    // The height of 70 is the pawn's 30 plus 40, for a CollisionHeight of 50.
    EXPECT_EQ(Eye, (FVector{10, 20, 70, 0}));
    EXPECT_NEAR(Dir.X, 1.0f, 1e-5f);

    // A non-zero AimDirection moves the eye to the head bone. The vector itself is not the answer:
    // the direction comes from the bone, as its negated and normalized Y axis.
    World->AI->AimDirection = {0, 0, 1, 0};
    Pawn->GetEyePoint(Eye, Dir);
    USkeletalMeshInstance* Instance = Skeletal();
    const FCoords Head = Instance->GetBoneCoords(Instance->FindBoneIndex(N("Head")));
    EXPECT_EQ(Eye, Head.Origin);
    EXPECT_EQ(Dir, -Head.YAxis.NormalOrZero());

    Pawn->EyeBoneName = N("NoSuchBone");
    // Filled with values no branch would produce, so an output left unwritten shows up. The aim is
    // still set here, yet a bone that cannot be found leads back to the head height and the tick's
    // view.
    Eye = Dir = FVector{99, 99, 99, 0};
    Pawn->GetEyePoint(Eye, Dir);
    EXPECT_EQ(Eye, (FVector{10, 20, 70, 0}));
    EXPECT_NEAR(Dir.X, 1.0f, 1e-5f);

    // The skeleton is still bound, but without a controller the eye falls back to the pawn's
    // location, as it did without a mesh instance.
    Pawn->AIController = nullptr;
    Pawn->GetEyePoint(Eye, Dir);
    EXPECT_EQ(Eye, Pawn->Location);
}

TEST_F(AIPawnTest, TheBonePointsStartAtThePawnAndAlertAnimsCanBeSwitchedOff)
{
    Pawn->Location = {1, 2, 3, 0};
    TArray<FVector> Points;
    Pawn->GetVisibilityBonePoints(Points);
    // One point for the pawn's location and six for the bones. No skeleton has been given in this
    // test, so the first bone point is the zero vector and not a place near the pawn.
    ASSERT_EQ(Points.Num(), 7);
    EXPECT_EQ(Points[0], Pawn->Location);
    EXPECT_EQ(Points[1], kZeroVector);

    Pawn->EPawnFlags = EPAWN_NoAlertAnim;
    EXPECT_EQ(Pawn->ChooseAlertAnim(World->PlayerPawn, {1, 0, 0, 0}), FName(NAME_None));
    Pawn->EPawnFlags = 0;
    EXPECT_EQ(Pawn->ChooseAlertAnim(World->PlayerPawn, {1, 0, 0, 0}),
              Pawn->AEPawn::ChooseAlertAnim(World->PlayerPawn, {1, 0, 0, 0}));
}

TEST_F(AIPawnTest, EnablingRaisesDisableAIAndACarriedPawnIsDisabledLater)
{
    Pawn->SetEnabled(1);
    ASSERT_EQ(Pawn->EventNamesSeen(), (std::vector<std::string>{"DisableAI"}));
    // The event's parameter is the reverse of the argument: SetEnabled(1) sends 0, and
    // SetEnabled(0) further down sends 1.
    EXPECT_EQ(Pawn->Events[0].Parms[0], 0);
    World->AI->StrategyAssignment = World->Group; // any object stands for the assignment
    Pawn->SetEnabled(1);
    // The list still holds the first call's event. The second call adds "DisableAI" and, now that
    // the controller has a strategy assignment, "IsInert" as well.
    EXPECT_EQ(Pawn->EventNamesSeen(), (std::vector<std::string>{"DisableAI", "DisableAI", "IsInert"}));
    World->AI->StrategyAssignment = nullptr;

    Pawn->Events.clear();
    Pawn->SetEnabled(0);
    ASSERT_EQ(Pawn->EventNamesSeen(), (std::vector<std::string>{"DisableAI"}));
    EXPECT_EQ(Pawn->Events[0].Parms[0], 1);

    for (const char* State : {"s_Carried", "s_Grabbed"})
    {
        Pawn->Events.clear();
        Pawn->EPawnFlags = 0;
        if (!Pawn->StateFrame) Pawn->CreateStateFrame();
        Pawn->GotoState(N(State));
        Pawn->SetEnabled(0);
        EXPECT_TRUE(Pawn->Events.empty()) << State;
        EXPECT_EQ(Pawn->EPawnFlags, u32(EPAWN_DisablePending)) << State;
        // Asking again while the disable is pending changes nothing: no event is raised and the
        // flag stays as it is.
        Pawn->SetEnabled(0);
        EXPECT_TRUE(Pawn->Events.empty());
        EXPECT_EQ(Pawn->EPawnFlags, u32(EPAWN_DisablePending));
    }
    // A pending pawn out of those states is not disabled again either.
    Pawn->GotoState(FName(NAME_None));
    // EPAWN_DisablePending is left over from the last round of the loop and is deliberately not
    // cleared; it alone holds the event back now that the pawn is in neither state.
    Pawn->SetEnabled(0);
    EXPECT_TRUE(Pawn->Events.empty());
}

TEST_F(AIPawnTest, AFallingPawnIgnoresPawnsAndEveryoneIgnoresKindBit28)
{
    ATestEPawn* Other = World->PlayerPawn;
    Other->KindFlags |= KF_Pawn;
    Pawn->PhysicsMode = PHYS_Falling;
    // The qualified call runs AEAIPawn's version directly, whatever a subclass may override; the
    // same form with AEPawn gives the value to compare with.
    EXPECT_EQ(Pawn->AEAIPawn::GetCollisionResponseTo(Other), 0);
    Pawn->PhysicsMode = PHYS_Walking;
    EXPECT_EQ(Pawn->AEAIPawn::GetCollisionResponseTo(Other), Pawn->AEPawn::GetCollisionResponseTo(Other));
    // 0x10000000 is bit 28. The pawn is walking by now, so the refusal comes from this bit and not
    // from falling.
    Other->KindFlags |= 0x10000000;
    EXPECT_EQ(Pawn->AEAIPawn::GetCollisionResponseTo(Other), 0);
    Other->KindFlags &= ~0x10000000u;
}

TEST_F(AIPawnTest, ALockedPawnStaysInItsStateButTakesItsLabels)
{
    UClass* Class = MakeStateLockClass("LockedPawn", AEventEPawn::StaticClass());
    AEventEPawn* Locked = static_cast<AEventEPawn*>(Spawn(Class, "Locked"));
    Locked->bAISlots = true;
    // The shared check is handed the flag field and the bit to work with, since the field that
    // holds the lock belongs to the class under test.
    ExpectStateLock(Locked, Locked->AIStateFlags, AIPAWN_StateLocked);
}

TEST(AIPawnLayout, TheTurnFlagsFillThePaddingBeforeTheWeapons)
{
    // Reads a data member pointer as a byte offset. This relies on the Itanium C++ ABI, which
    // stores it as a ptrdiff_t; bit_cast refuses to compile where the sizes differ.
    const auto Offset = [](auto Member) { return std::bit_cast<std::ptrdiff_t>(Member); };
    EXPECT_EQ(Offset(&AEPawn::TurnFlags), Offset(&AEPawn::TurnRemaining) + 4);
    // Two 4-byte fields in front of an 8-byte pointer: 4 + 4 = 8 leaves no gap, so TurnFlags does
    // not move the weapons.
    EXPECT_EQ(Offset(&AEPawn::Weapon), Offset(&AEPawn::TurnRemaining) + 8);
}

} // namespace
