// The companion's controller: the nearest eligible pawn among the first ten
// of the target list, the eligibility tests, the radius, the served player
// and the companion's own pawn.
#include "game/creatures.h"
#include "game/tests/support/korvath_doubles.h"

#include "core/tests/support/test_values.h"
#include "engine/world/ai_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Checks which pawn the companion controller picks from a target list built by hand. The fixture
// places the companion's pawn at the origin with a search radius of 1000 and hooks an empty target
// list into the world's info. Tests then list pawns along the X axis, so a pawn's distance is the
// size of its X, and compare the answer of FindNearestPawn with the expected pawn.
class ATestKVTTockController : public TNeutralActorSlots<AKVTTockController>
{
    DECLARE_CLASS(ATestKVTTockController, AKVTTockController, 0, Core)
public:
    ATestKVTTockController() {}
};

namespace
{

class CompanionController : public KorvathCompanionTest
{
protected:
    void SetUp() override
    {
        // Must run first: the lines below already use World and Pkg.
        KorvathCompanionTest::SetUp();
        Tock = World->AddActor<ATestKVTTockController>("KCTock");
        Robot = World->AddActor<ATestEPawn>("KCRobot");
        Robot->Location = V(0, 0, 0);
        Tock->Pawn = Robot;
        Tock->SearchRadius = 1000;
        Targets = new (Pkg, N("KCTargets")) UTargetInfoManager;
        World->Info->TargetInfoManager = Targets;
        TargetList = std::make_unique<FTargetListBuilder>(Pkg, Targets, "KCNode");
    }
    // An eligible framework pawn at (X, 0, 0), listed.
    ATestEPawn* AddPawn(float X)
    {
        // The running count gives each pawn its own object name within a test.
        auto* Pawn = World->AddActor<ATestEPawn>(("KCPawn" + std::to_string(Count++)).c_str());
        Pawn->Location = V(X, 0, 0);
        Pawn->KindFlags |= KF_Pawn;
        Pawn->PawnFlags |= 0x20;
        List(Pawn);
        return Pawn;
    }
    // Sets no flags, so a test can list null, a non-pawn or the companion's own pawn.
    void List(AActor* Actor) { TargetList->Add(Actor); }
    ATestKVTTockController* Tock = nullptr;
    ATestEPawn* Robot = nullptr;
    UTargetInfoManager* Targets = nullptr;
    std::unique_ptr<FTargetListBuilder> TargetList;
    s32 Count = 0;
};

TEST_F(CompanionController, OnlyTheFirstTenAcceptedPawnsCompete)
{
    ATestEPawn* Pawns[12];
    // Distances fall from 900 to 350. The tenth pawn stands at 450, so a search without the limit
    // would return the twelfth instead.
    for (s32 i = 0; i < 12; i++)
        Pawns[i] = AddPawn(900.0f - 50.0f * i); // each nearer than the last
    EXPECT_EQ(Tock->FindNearestPawn(), Pawns[9]) << "the nearer eleventh and twelfth are not considered";
    // The script native must give the same answer as the direct call.
    EXPECT_EQ(RunOn<AActor*>(Tock, &AKVTTockController::execFindNearestPawn), Pawns[9]);
}

TEST_F(CompanionController, TheRadiusIsInclusiveAndEqualDistancesKeepTheirOrder)
{
    ATestEPawn* Outside = AddPawn(1000.5f);
    ATestEPawn* AtRadius = AddPawn(1000);
    EXPECT_EQ(Tock->FindNearestPawn(), AtRadius);
    ATestEPawn* First = AddPawn(-300);
    ATestEPawn* Second = AddPawn(300);
    EXPECT_EQ(Tock->FindNearestPawn(), First) << "found first";
    Tock->SearchRadius = 0;
    EXPECT_EQ(Tock->FindNearestPawn(), nullptr) << "only the companion's exact place";
    List(Robot);
    // Robot did not come from AddPawn, so it needs both eligibility flags set here.
    Robot->KindFlags |= KF_Pawn;
    Robot->PawnFlags |= 0x20;
    EXPECT_EQ(Tock->FindNearestPawn(), Robot) << "its own pawn, at distance 0";
    (void)Outside, (void)Second;
}

TEST_F(CompanionController, IneligiblePawnsAndTheServedPlayerAreSkipped)
{
    List(nullptr);
    List(World->AddActor<AMountedTickActor>("KCNotAPawn"));
    // From here each pawn is farther than the one before, so a missed exclusion would return a
    // nearer pawn.
    ATestEPawn* NotFlagged = AddPawn(10);
    NotFlagged->KindFlags &= ~u32(KF_Pawn);
    ATestEPawn* NoPawnBit = AddPawn(20);
    NoPawnBit->PawnFlags &= ~0x20u;
    ATestEPawn* Excluded = AddPawn(30);
    Excluded->EPawnFlags |= 0x4;
    ATestEPawn* Served = AddPawn(40);
    Served->Controller = Player;
    ATestEPawn* Taken = AddPawn(50);
    EXPECT_EQ(Tock->FindNearestPawn(), Served) << "no leader link: nobody is the served player";
    Tock->LeaderLink = MakeLeaderLink("KCLink", Player);
    EXPECT_EQ(Tock->FindNearestPawn(), Taken);
}

TEST_F(CompanionController, WithoutAListOrAPawnThereIsNoAnswer)
{
    // An eligible pawn in range is listed, so null can only come from what is removed below.
    AddPawn(10);
    Tock->Pawn = nullptr;
    EXPECT_EQ(Tock->FindNearestPawn(), nullptr);
    // Restored so that the second null comes from the missing list alone.
    Tock->Pawn = Robot;
    World->Info->TargetInfoManager = nullptr;
    EXPECT_EQ(Tock->FindNearestPawn(), nullptr);
}

} // namespace
