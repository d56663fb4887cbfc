// The AI controller's cover and hide-point queries: the hide-point finder's
// lists, order and rationing, the cover-destination chooser's tests and
// reservation, the lean-side test and its native, and the three natives that
// only the single-player program registers.
#include "framework/ai/tests/support/cover_fixture.h"

#include "core/base/program_variant.h"
#include "core/tests/support/build_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// Checks both directions: the three slots hold their natives in the single-player program, and in
// any other they must still hold the unknown-token handler that marks an unbound slot.
TEST(CoverNatives, OnlyTheSinglePlayerProgramRegistersThem)
{
    // Built with the same helper as the expected entries, so both sides of the comparison have the
    // same form.
    const Native Unbound = MakeNative(&UObject::execUnknownToken);
    const std::pair<s32, FNativeFunction> Natives[] = {
        {512, static_cast<FNativeFunction>(&AEAIController::execFindFreeSpotTowardsActor)},
        {518, static_cast<FNativeFunction>(&AEAIController::execFindNavPointNearPlayer)},
        {1702, static_cast<FNativeFunction>(&AEAIController::execChooseDestinationNearPlayer)},
    };
    for (const auto& [Index, Func] : Natives)
        EXPECT_TRUE(GNativeTable[Index] == (GBuildSinglePlayer ? MakeNative(Func) : Unbound)) << Index;
}

using HidePointTest = CoverTest;

// The limit is inclusive: 199 units finds nothing and 200 finds the point.
TEST_F(HidePointTest, APointCloserThan200IsNeverAHidePoint)
{
    for (const float X : {199.0f, 200.0f})
    {
        ANavigationPoint* Point = HidePoint("Near", {X, 0, 0, 0});
        EXPECT_EQ(Brain->FindNavPointNearPlayer(), X >= 200.0f ? Point : nullptr) << X;
        // Takes the point off the list, so the one made at 199 is not still a candidate when 200
        // is tried.
        UnlistPoints();
    }
}

// The points lie at 300 to 700 units and sort by rising distance. The search starts at the last
// index, 4, and steps back by 4 to index 0, so the three between them are not asked about.
TEST_F(HidePointTest, FewPathListTriesEveryFourthEntryFromTheFarthest)
{
    World->Player->EPawn = nullptr; // sorted by distance alone
    std::vector<ANavigationPoint*> Points;
    for (s32 i = 0; i < 5; i++)
        Points.push_back(HidePoint(("P" + std::to_string(i)).c_str(), {300.0f + 100.0f * i, 0, 0, 0}));
    // Every point is timed out, which makes the finder run through all the entries it is willing
    // to try instead of stopping at the first.
    Brain->TimedOut = {Points.begin(), Points.end()};
    EXPECT_EQ(Brain->FindNavPointNearPlayer(), nullptr);
    EXPECT_EQ(Brain->Asked, (std::vector<AActor*>{Points[4], Points[0]}));
    // A rest period is given only to a point that is returned, so a search without a result must
    // leave none behind.
    EXPECT_TRUE(Brain->Timeouts.empty());

    // The many-path list follows the same rule after the few-path list.
    for (ANavigationPoint* Point : Points)
        GivePaths(Point, 3);
    Brain->Asked.clear();
    EXPECT_EQ(Brain->FindNavPointNearPlayer(), nullptr);
    EXPECT_EQ(Brain->Asked, (std::vector<AActor*>{Points[4], Points[0]}));
}

TEST_F(HidePointTest, TheFarthestPointAwayFromThePlayerComesFirstAndFarKeysDoNotOverflow)
{
    World->PlayerPawn->Location = {1000, 0, 0, 0};
    // Both points are 500 units from the pawn, so only their direction relative to the player at
    // +1000 can separate them.
    HidePoint("Toward", {500, 0, 0, 0});
    ANavigationPoint* Away = HidePoint("Away", {-500, 0, 0, 0});
    EXPECT_EQ(Brain->FindNavPointNearPlayer(), Away); // index 1 of two: only the largest key is tried
    ASSERT_EQ(Brain->Timeouts.size(), 1u);
    // An ordinary point rests for 5 seconds once it has been handed out.
    EXPECT_EQ(Brain->Timeouts[0], (std::pair<AActor*, float>{Away, 5.0f}));

    // 40,000 units straight away: a key of 3.2e9, clamped to the int range,
    // still sorts after the near point.
    UnlistPoints();
    HidePoint("Toward2", {500, 0, 0, 0});
    // 3.2e9 is twice 40,000 squared and exceeds the largest 32-bit integer, 2,147,483,647. Without
    // the clamp the converted key could turn negative and sort the farthest point last.
    ANavigationPoint* Far = HidePoint("Far", {-40000, 0, 0, 0});
    EXPECT_EQ(Brain->FindNavPointNearPlayer(), Far);
}

// Preferred points form their own list, searched before the others and without skipping entries.
// They rest for 10 seconds instead of 5.
TEST_F(HidePointTest, PreferredPointsAreTriedFirstInFullAndRationedLonger)
{
    // Farther out than both preferred points, so it would win if distance alone decided.
    ANavigationPoint* Plain = HidePoint("Plain", {900, 0, 0, 0});
    ANavigationPoint* PreferredA = HidePoint("PrefA", {300, 0, 0, 0});
    ANavigationPoint* PreferredB = HidePoint("PrefB", {400, 0, 0, 0});
    // PrefB at 400 units sorts after PrefA at 300 and is therefore tried first.
    PreferredA->HideFlags = PreferredB->HideFlags = NAVHIDE_Preferred;
    EXPECT_EQ(Brain->FindNavPointNearPlayer(), PreferredB);
    EXPECT_EQ(Brain->Timeouts.back(), (std::pair<AActor*, float>{PreferredB, 10.0f}));

    // Refusing both preferred points pushes the search on to the ordinary list.
    Brain->TimedOut = {PreferredA, PreferredB};
    Brain->Asked.clear();
    // Both preferred points asked (every entry), then the few-path list,
    // whose count of 3 gives index 2 only: the plain point.
    EXPECT_EQ(Brain->FindNavPointNearPlayer(), Plain);
    EXPECT_EQ(Brain->Asked, (std::vector<AActor*>{PreferredB, PreferredA, Plain}));
    EXPECT_EQ(Brain->Timeouts.back(), (std::pair<AActor*, float>{Plain, 5.0f}));
}

// A point counts only if its zone is the pawn's or connected to it, its flags allow hiding, and a
// path the pawn can follow leads there from its current point. The last four rows each break one
// of these.
TEST_F(HidePointTest, OnlyReachablePointsOfConnectedZonesThatMayHideCount)
{
    ANavigationPoint* Point = HidePoint("Point", {600, 0, 0, 0});
    struct Case
    {
        const char* What;
        u8 Zone;
        u64 Connected; // of the pawn's zone 0
        u32 HideFlags;
        bool bLinked;
        bool bAnchor;
        bool bTaken;
    };
    // Zone 5 needs bit 5 of the mask, value 32; bit 4, value 16, connects a different zone. The
    // first row has an empty mask, so the pawn's own zone needs no bit.
    const Case Cases[] = {
        {"same zone", 0, 0, 0, true, true, true},
        {"connected zone", 5, 1ull << 5, 0, true, true, true},
        {"unconnected zone", 5, 1ull << 4, 0, true, true, false},
        {"never a hide point", 0, 0, NAVHIDE_Never, true, true, false},
        {"unreachable", 0, 0, 0, false, true, false},
        {"no anchor", 0, 0, 0, true, false, false},
    };
    // Handing out a point only records its rest period. Whether it counts as timed out is read
    // from TimedOut, which stays empty here, so the same point can be found in row after row.
    for (const Case& C : Cases)
    {
        Point->ZoneNumber = C.Zone;
        World->Level->Model->Zones[0].ConnectedZones = C.Connected;
        Point->HideFlags = C.HideFlags;
        Links[0]->LinkFlags = C.bLinked ? 0x100 : 0x100 | 0x8; // a drop: not with the pawn's reach
        // The path search starts from this point, so with none held nothing is reachable, even
        // over a usable link.
        Pawn->CurrentNavPoint = C.bAnchor ? Anchor : nullptr;
        EXPECT_EQ(Brain->FindNavPointNearPlayer(), C.bTaken ? Point : nullptr) << C.What;
    }
}

TEST_F(HidePointTest, NativeAnswersTheFinder)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    ANavigationPoint* Point = HidePoint("Point", {600, 0, 0, 0});
    // Script results are written as raw memory; the alignment lets the buffer be read back as a
    // pointer.
    alignas(16) u8 Result[32] = {};
    const FNativeCallResult R = CallNative(&AEAIController::execFindNavPointNearPlayer, "", Result);
    // The native takes no operands but must still step over the end marker of its parameter list,
    // or the script would continue at the wrong place.
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(R.Code, u32(NR_Value));
    EXPECT_EQ(*reinterpret_cast<ANavigationPoint**>(Result), Point);
}

using CoverChooserTest = CoverTest;

// The cover is 200 units from the player at 1000 but 800 from the origin. Within a maximum of 500
// it is therefore found only if the zero vector is replaced by the player's location.
TEST_F(CoverChooserTest, AZeroTargetStandsForThePlayer)
{
    World->PlayerPawn->Location = {1000, 0, 0, 0};
    ANavigationPoint* Point = CoverPoint("Cover", {800, 0, 0, 0}, 0);
    GiveZone({Point});
    EXPECT_EQ(Brain->ChooseDestinationNearPlayer(500, 0, 250, kZeroVector), Point);
    // A height of 0.001 makes the vector nonzero, so it is taken literally and the point is out of
    // range.
    EXPECT_EQ(Brain->ChooseDestinationNearPlayer(500, 0, 250, {0, 0, 0.001f, 0}), nullptr);
    World->Player->EPawn = nullptr; // no player: the zero vector itself
    EXPECT_EQ(Brain->ChooseDestinationNearPlayer(500, 0, 250, kZeroVector), nullptr);
}

// The operands are the maximum and minimum distance, the optional height limit and the target.
// Nothing in the third place selects the default of 250, which is inclusive.
TEST_F(CoverChooserTest, TheHeightDifferenceMayReachTheDefaultMaximum)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    ANavigationPoint* Point = CoverPoint("Cover", {800, 0, 0, 0}, 0);
    GiveZone({Point});
    struct Case
    {
        const char* Operands;
        ANavigationPoint* Expected;
    };
    // At a height of 250 the target is about 320 units from the point (200 across, 250 up), well
    // under the maximum of 500, so the height limit alone decides these rows.
    const Case Cases[] = {
        {"FloatConst 500 FloatConst 0 Nothing VectorConst 1000 0 250", Point},
        {"FloatConst 500 FloatConst 0 Nothing VectorConst 1000 0 250.5", nullptr},
        {"FloatConst 500 FloatConst 0 FloatConst 300 VectorConst 1000 0 250.5", Point},
    };
    for (const Case& C : Cases)
    {
        alignas(16) u8 Result[32] = {};
        const FNativeCallResult R =
            CallNative(&AEAIController::execChooseDestinationNearPlayer, C.Operands, Result);
        EXPECT_TRUE(R.EndStepped) << C.Operands;
        EXPECT_EQ(*reinterpret_cast<ANavigationPoint**>(Result), C.Expected) << C.Operands;
    }
}

TEST_F(CoverChooserTest, EqualDistancesPickTheEarlierPointAndEachCallReleasesTheLast)
{
    const FVector Target{1000, 0, 0, 0};
    // Left and Right mirror each other at about 224 units from the target, so distance cannot
    // choose between them.
    ANavigationPoint* Left = CoverPoint("Left", {800, 100, 0, 0}, 0);
    ANavigationPoint* Right = CoverPoint("Right", {800, -100, 0, 0}, 0);
    GiveZone({Left, Right});
    EXPECT_EQ(Brain->ChooseDestinationNearPlayer(500, 0, 250, Target), Left);
    EXPECT_EQ(Left->NavFlags & NAVRES_Assigned, NAVRES_Assigned);
    EXPECT_EQ(Brain->AssignedNavPoint, Left);

    // Swapping the list order changes the winner, which shows that the tie goes to the first entry
    // and not to a position in the world.
    GiveZone({Right, Left});
    EXPECT_EQ(Brain->ChooseDestinationNearPlayer(500, 0, 250, Target), Right);
    // Choosing Right has to clear the bit on Left, or Left would stay reserved with no controller
    // holding it.
    EXPECT_EQ(Left->NavFlags & NAVRES_Assigned, 0u);

    // A refused height keeps the reservation; finding nothing drops it.
    EXPECT_EQ(Brain->ChooseDestinationNearPlayer(500, 0, 250, {1000, 0, 251, 0}), nullptr);
    // 251 exceeds the height limit of 250, and the call returns before it touches the existing
    // reservation.
    EXPECT_EQ(Brain->AssignedNavPoint, Right);
    // A maximum of 10 gets past the height test, but no point is in range. By then the old
    // reservation has been given up, so the controller ends with none.
    EXPECT_EQ(Brain->ChooseDestinationNearPlayer(10, 0, 250, Target), nullptr);
    EXPECT_EQ(Brain->AssignedNavPoint, nullptr);
    EXPECT_EQ(Right->NavFlags & NAVRES_Assigned, 0u);
}

// The offset from point to target is (200, 300): a distance of 360.6 and an angle of atan(300 /
// 200) = 56.3 degrees. Hence a maximum of 350, a minimum of 400 and a half-angle of 50 each refuse
// it.
TEST_F(CoverChooserTest, CandidatesMustBeFreeCoverInRangeFacingTheTargetFromTheirSide)
{
    const FVector Target{1000, 300, 0, 0}; // to the positive side (+Y) of a point facing +X
    ANavigationPoint* Point = CoverPoint("Cover", {800, 0, 0, 0}, 0);
    GiveZone({Point});
    // Created after GiveZone and not passed to it, so it only serves as a held point that differs
    // from the candidate.
    ANavigationPoint* Other = CoverPoint("Other", {0, 0, 0, 0}, 0);
    struct Case
    {
        const char* What;
        u32 Flags;
        u8 Side;
        float HalfAngle;
        float Min, Max;
        bool bHeld; // the controller's own exclusive point
        bool bChosen;
    };
    // Row order matters. "not cover" finds nothing and drops the reservation made by "cover", so
    // in the row after it the Assigned bit is not the controller's own. Side 7 shows that values
    // other than 1 and 2 put no restriction on the target's side.
    const Case Cases[] = {
        {"cover", NAVCOVER_Destination, 3, 60, 0, 500, false, true},
        {"not cover", NAVCOVER_Usable, 3, 60, 0, 500, false, false},
        {"reserved by another", NAVCOVER_Destination | NAVRES_Assigned, 3, 60, 0, 500, false, false},
        {"disabled", NAVCOVER_Destination | NAVCOVER_Disabled, 3, 60, 0, 500, false, false},
        {"another's exclusive point", NAVCOVER_Destination | NAVRES_Taken, 3, 60, 0, 500, false, false},
        {"own exclusive point", NAVCOVER_Destination | NAVRES_Taken, 3, 60, 0, 500, true, true},
        {"beyond the maximum", NAVCOVER_Destination, 3, 60, 0, 350, false, false},
        {"nearer than the minimum", NAVCOVER_Destination, 3, 60, 400, 500, false, false},
        {"facing away by more than the half-angle", NAVCOVER_Destination, 3, 50, 0, 500, false, false},
        {"positive side only", NAVCOVER_Destination, 1, 60, 0, 500, false, true},
        {"negative side only", NAVCOVER_Destination, 2, 60, 0, 500, false, false},
        {"any other side", NAVCOVER_Destination, 7, 60, 0, 500, false, true},
    };
    for (const Case& C : Cases)
    {
        // Overwrites the whole word, which also removes an Assigned bit left by a row that chose
        // the point.
        Point->NavFlags = C.Flags;
        Point->LeanSides = C.Side;
        Point->FacingHalfAngle = C.HalfAngle; // the target lies 56.3 degrees off the facing
        Brain->CurrentNavPoint = C.bHeld ? Point : Other;
        EXPECT_EQ(Brain->ChooseDestinationNearPlayer(C.Max, C.Min, 250, Target), C.bChosen ? Point : nullptr)
            << C.What;
    }
}

using LeanSideTest = CoverTest;

// The answers run opposite to the stored sides: LeanSides 2 gives 1 and LeanSides 1 gives 2. Which
// side the threat is on does not matter, only that it is within 45 degrees of the facing, so 44
// and -44 answer alike and 46 gives 0.
TEST_F(LeanSideTest, OneSidedPointsAnswerWithoutATraceWithinAQuarterTurn)
{
    ANavigationPoint* Point = CoverPoint("Cover", {0, 0, 0, 0}, 0);
    struct Case
    {
        u8 Side;
        float Degrees; // of the threat off the point's facing
        u8 Expected;
    };
    const Case Cases[] = {{2, 0, 1}, {2, 44, 1}, {2, -44, 1}, {1, 30, 2}, {2, 46, 0}, {1, -46, 0}, {0, 0, 0}};
    for (const Case& C : Cases)
    {
        Point->LeanSides = C.Side;
        const float Radians = C.Degrees * 3.14159265f / 180.0f;
        // Places the threat 500 units out at the given angle; the point faces +X from the origin,
        // so the angle off its facing is the same number.
        const FVector Threat{500.0f * std::cos(Radians), 500.0f * std::sin(Radians), 0, 0};
        EXPECT_EQ(Brain->FindFreeSpotAroundDirection(Point, Threat, nullptr), C.Expected)
            << int(C.Side) << " at " << C.Degrees;
    }
    // Not even the refused rows may trace or query a spot, as one-sided points are settled by the
    // angle alone.
    EXPECT_TRUE(World->Traces.Traces.empty());
    EXPECT_TRUE(World->Traces.Spots.empty());
}

// A free-space query picks the side first, then one trace from that side must reach the threat or
// the target. A free spot gives 1, a taken one 2, and a failed trace turns either into 0.
TEST_F(LeanSideTest, TwoSidedPointsTraceTheLineOfFireFromTheChosenSide)
{
    ANavigationPoint* Point = CoverPoint("Cover", {0, 0, 0, 0}, 0);
    Point->LeanSides = 3;
    AActor* Wall = World->AddActor<ATestActor>("Wall");
    AActor* Target = World->AddActor<ATestActor>("Target");
    AActor* Bystander = World->AddActor<ATestActor>("Bystander");
    Target->Location = {400, 50, 0, 0};
    Bystander->Location = {300, 0, 0, 0};
    Bystander->KindFlags |= KF_PlayerKind;
    const FVector Threat{500, 100, 0, 0}; // on the positive side of the facing
    const float Shift = 2.0f * Pawn->CollisionRadius;
    // For a threat direction (x, y) this is (-y, x), here mostly +Y, the threat's side. A free
    // spot therefore starts the trace at minus Shift, on the far side, and a taken one at plus
    // Shift.
    const FVector Across = Threat.NormalOrZero().Cross({0, 0, -1, 0});
    struct Case
    {
        const char* What;
        bool bSpotFree;
        AActor* Hit;
        FVector HitLocation;
        AActor* GivenTarget;
        u32 TargetKind;
        u8 Expected;
    };
    // A trace that hits nothing counts as a failure, and a wall counts as success only where the
    // hit lies at the threat. Hitting the given target succeeds although it stands short of the
    // threat; another player-kind actor does so only if the target carries 0x1000000.
    const Case Cases[] = {
        {"free spot, threat reached", true, Wall, Threat, nullptr, 0, 1},
        {"taken spot on the threat's side, threat reached", false, Wall, Threat, nullptr, 0, 2},
        {"nothing hit", true, nullptr, Threat, nullptr, 0, 0},
        {"a wall short of the threat", true, Wall, {300, 50, 0, 0}, nullptr, 0, 0},
        {"the target", true, Target, Target->Location, Target, 0, 1},
        {"a pawn-flag actor for a flagged target", true, Bystander, Bystander->Location, Target, 0x1000000,
         1},
        {"a pawn-flag actor for a plain target", true, Bystander, Bystander->Location, Target, 0, 0},
    };
    for (const Case& C : Cases)
    {
        World->Traces.Traces.clear();
        World->Traces.QueueSpot(FScriptedTraces::SPOT_FreeForActor,
                                C.bSpotFree ? FScriptedTraces::Free() : FScriptedTraces::Taken());
        World->Traces.QueueTrace(C.Hit ? FScriptedTraces::Blocked(C.Hit, C.HitLocation, {-1, 0, 0, 0}, 0.5f)
                                       : FScriptedTraces::Clear());
        // The hit actor stands where the hit is reported, so its own position and the trace result
        // cannot disagree.
        if (C.Hit && C.Hit != Wall) C.Hit->Location = C.HitLocation;
        // Assigns the whole word, so the flag from the bystander row does not carry over to the
        // plain-target row.
        Target->KindFlags = C.TargetKind;
        if (C.Hit == Wall) Wall->Location = C.HitLocation;
        EXPECT_EQ(Brain->FindFreeSpotAroundDirection(Point, Threat, C.GivenTarget), C.Expected) << C.What;
        ASSERT_EQ(World->Traces.Traces.size(), 1u) << C.What;
        const FScriptedTraces::FTraceCall& Trace = World->Traces.Traces[0];
        // The point is at the origin, so the sideways shift of two collision radii is the entire
        // start position.
        const FVector Start = C.bSpotFree ? Across * -Shift : Across * Shift;
        EXPECT_NEAR(Trace.Start.X, Start.X, 1e-3f) << C.What;
        EXPECT_NEAR(Trace.Start.Y, Start.Y, 1e-3f) << C.What;
        EXPECT_EQ(Trace.End, Threat) << C.What;
        EXPECT_EQ(Trace.TraceFlags, 0x53u) << C.What;
        EXPECT_EQ(Trace.Source, Pawn) << C.What;
    }
    // The spot tested lies 50 units out along the facing turned back 45 degrees.
    const FScriptedTraces::FSpotCall& Spot = World->Traces.Spots.back();
    // 0.785398 is 45 degrees in radians, which puts the spot at about (35.4, -35.4), on the side
    // away from the threat.
    EXPECT_NEAR(Spot.Location.X, 50.0f * std::cos(0.785398f), 1e-3f);
    EXPECT_NEAR(Spot.Location.Y, -50.0f * std::sin(0.785398f), 1e-3f);
}

// The native adds its own conditions before using the lean-side test: enough distance, the player
// not in sight from the point, and the point lying between the pawn and the threat. If one fails,
// the answer is 0.
TEST_F(LeanSideTest, TheNativeWantsTheThreatFarHiddenAndBeyondThePoint)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    ANavigationPoint* Point = CoverPoint("Cover", {0, 0, 0, 0}, 0);
    // A one-sided point answers 1 without tracing, so the trace checked below can only be the
    // native's own sight test.
    Point->LeanSides = 2;
    Pawn->Location = {-50, 0, 0, 0};
    struct Case
    {
        const char* What;
        FVector Threat;
        FVector PawnAt;
        bool bPlayerInView;
        u8 Expected;
    };
    // The first two rows differ only in the threat's distance and so bracket the minimum: 151
    // passes and 149 fails. The last two keep the threat at 400 and move the pawn, first past the
    // point and then past the threat.
    const Case Cases[] = {
        {"far, hidden, the pawn behind the point", {151, 0, 0, 0}, {-50, 0, 0, 0}, false, 1},
        {"149 units away", {149, 0, 0, 0}, {-50, 0, 0, 0}, false, 0},
        {"the player in plain view", {400, 0, 0, 0}, {-50, 0, 0, 0}, true, 0},
        {"the point behind the pawn", {400, 0, 0, 0}, {50, 0, 0, 0}, false, 0},
        {"the pawn beyond the threat", {400, 0, 0, 0}, {600, 0, 0, 0}, false, 0},
    };
    for (const Case& C : Cases)
    {
        Pawn->Location = C.PawnAt;
        World->Traces.Traces.clear();
        // Queued anew for each row. A hit on the player's pawn is what plain view means here; a
        // clear trace means the player is hidden.
        World->Traces.QueueTrace(
            C.bPlayerInView ? FScriptedTraces::Blocked(World->PlayerPawn, C.Threat, {-1, 0, 0, 0}, 0.9f)
                            : FScriptedTraces::Clear());
        // The Y and Z operands are fixed at 0, so a new row must keep its threat on the X axis.
        const std::string Operands =
            ObjectOperand(Point) + " VectorConst " + std::to_string(C.Threat.X) + " 0 0";
        alignas(16) u8 Result[32] = {};
        const FNativeCallResult R =
            CallNative(&AEAIController::execFindFreeSpotTowardsActor, Operands.c_str(), Result);
        EXPECT_TRUE(R.EndStepped) << C.What << R.Error;
        EXPECT_EQ(R.Code, u32(NR_Value)) << C.What;
        EXPECT_EQ(Result[0], C.Expected) << C.What;
        // Also required of the rows refused for distance or position, so the sight trace must run
        // before the native returns on those grounds.
        ASSERT_FALSE(World->Traces.Traces.empty()) << C.What;
        EXPECT_EQ(World->Traces.Traces[0].TraceFlags, 0x57u) << C.What;
        EXPECT_EQ(World->Traces.Traces[0].Start, Point->Location) << C.What;
    }
}

} // namespace
