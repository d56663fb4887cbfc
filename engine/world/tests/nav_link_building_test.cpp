// Navigation points at run time: the link policy, clearing and finding a
// base, the link building with its map-check messages, the scout's link
// measurement, and the teleporter's and player start's own links.
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/runtime/input.h"
#include "engine/world/tests/support/pawn_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

// A path node with the navigation point's own slots; records its base.
class ALinkTestNode : public TNeutralActorSlots<APathNode>
{
    DECLARE_CLASS(ALinkTestNode, APathNode, 0, Core)
public:
    ALinkTestNode() {}
    // Stores what it is given instead of attaching the node, so a test can see which base and
    // floor normal were chosen and with what notify value.
    void SetBase(AActor* NewBase, const FVector& InFloorNormal, s32 Notify, s32) override
    {
        Base = NewBase;
        BaseNormal = InFloorNormal;
        BaseNotify = Notify;
    }
    FVector BaseNormal{0, 0, 0, 0};
    // Stays at -1 until SetBase runs. That tells a call with a null base apart from no call at
    // all, since Base is null in both cases.
    s32 BaseNotify = -1;
};

class ALinkTestTeleporter : public TNeutralActorSlots<ATeleporter>
{
    DECLARE_CLASS(ALinkTestTeleporter, ATeleporter, 0, Core)
public:
    ALinkTestTeleporter() {}
};

class ALinkTestStart : public TNeutralActorSlots<APlayerStart>
{
    DECLARE_CLASS(ALinkTestStart, APlayerStart, 0, Core)
public:
    ALinkTestStart() {}
};

class ALinkTestProjectile : public TNeutralActorSlots<AProjectile>
{
    DECLARE_CLASS(ALinkTestProjectile, AProjectile, 0, Core)
public:
    ALinkTestProjectile() {}
};

// The map-check messages the link building reports.
class FMapCheckLog : public FFeedbackContextAnsi
{
public:
    struct FEntry
    {
        s32 Severity;
        UObject* Object;
        std::string Text;
    };
    // The text is copied into a std::string, so an entry stays valid after the reporter's buffer
    // is gone.
    void ReportLevelProblem(s32 Severity, UObject* Object, const char* Text) override
    {
        Entries.push_back({Severity, Object, Text});
    }
    s32 Count(const char* Text) const
    {
        s32 N = 0;
        // The whole text must match exactly; each match adds 1 through the bool.
        for (const FEntry& E : Entries)
            N += E.Text == Text;
        return N;
    }
    std::vector<FEntry> Entries;
};

class NavLinks : public PawnFixture
{
protected:
    void SetUp() override
    {
        PawnFixture::SetUp();
        // GFeedback is global, so the previous context is kept for TearDown. The swap comes after
        // the base SetUp, so Log starts empty of anything the fixture itself reports.
        SavedFeedback = GFeedback;
        GFeedback = &Log;
    }
    void TearDown() override
    {
        // Log dies with the fixture, so the global must stop pointing at it here. The order is the
        // reverse of SetUp.
        GFeedback = SavedFeedback;
        PawnFixture::TearDown();
    }
    template <class T = ALinkTestNode> T* Point(const char* Name, const FVector& Location)
    {
        T* P = Builder->AddActor<T>(Name);
        P->Location = Location;
        // Zone 0 stands for outside the level: there FindBase does nothing and BuildReachSpecs
        // reports an imbedded point. Points start in zone 1, and a test that wants the other case
        // sets 0 itself.
        P->ZoneNumber = 1;
        P->AttachFlags |= AF_Movable;
        return P;
    }
    FName N(const char* Text) { return Named(Text); }
    const char* Prefix() const override { return "NavLinks"; }

    FMapCheckLog Log;
    FFeedbackContext* SavedFeedback = nullptr;
};

TEST_F(NavLinks, TheLinkPolicyRejectsFarPointsAndPointsBehindAOneWayPoint)
{
    ALinkTestNode* A = Point("LA", V(0, 0, 0));
    ALinkTestNode* B = Point("LB", V(1600, 0, 0));
    // The limit is inclusive: 1600 units pass and 1601 do not. The result is a reason code, where
    // 0 accepts, 1 is distance or direction, and 2 is a blocked name.
    EXPECT_EQ(A->RejectPathTo(B), 0);
    B->Location = V(1601, 0, 0);
    EXPECT_EQ(A->RejectPathTo(B), 1);
    B->Location = V(1600, 0, 0);
    // Slot 2 with the earlier slots empty shows that the search does not stop at the first unused
    // name.
    A->BlockedPathNames[2] = B->GetFName();
    EXPECT_EQ(A->RejectPathTo(B), 2);
    B->Location = V(1601, 0, 0);
    EXPECT_EQ(A->RejectPathTo(B), 1) << "the distance comes first";

    // A one-way point faces +X: a point at its side (dot 0) is rejected.
    A->BlockedPathNames[2] = FName();
    A->NavFlags |= NAV_OneWay;
    B->Location = V(0, 100, 0);
    EXPECT_EQ(A->RejectPathTo(B), 1);
    // One unit forward is enough: the dot product with +X is 1, while the side point above gives 0
    // and the one behind gives -100.
    B->Location = V(1, 100, 0);
    EXPECT_EQ(A->RejectPathTo(B), 0);
    B->Location = V(-100, 0, 0);
    EXPECT_EQ(A->RejectPathTo(B), 1);
}

TEST_F(NavLinks, ClearingLeavesNoLinksAndSpawningMarksTheNetworkStale)
{
    ALinkTestNode* A = Point("LA", V(0, 0, 0));
    ALinkTestNode* B = Point("LB", V(100, 0, 0));
    for (s32 i = 0; i < 9; i++)
        A->OutLinks.AddItem(UReachSpec::CreateSpare(A));
    // All four pointers are set to a live point first, so the null checks below prove that
    // ClearPaths reset them.
    A->NextNavPoint = A->OpenNext = A->OpenPrev = A->CameFrom = B;
    A->ClearPaths();
    EXPECT_EQ(A->OutLinks.Num(), 0);
    EXPECT_EQ(A->OutLinks.GetData(), nullptr) << "storage released";
    EXPECT_EQ(A->NextNavPoint, nullptr);
    EXPECT_EQ(A->OpenNext, nullptr);
    EXPECT_EQ(A->OpenPrev, nullptr);
    EXPECT_EQ(A->CameFrom, nullptr);

    // LIF_HighDetail is the control: spawning has to drop the built mark without touching other
    // mode flags.
    Info->ModeFlags |= LIF_PathsBuilt | LIF_HighDetail;
    A->OnSpawned();
    EXPECT_EQ(Info->ModeFlags & (LIF_PathsBuilt | LIF_HighDetail), u32(LIF_HighDetail));
    EXPECT_TRUE(A->NavFlags & NAV_Changed);
}

TEST_F(NavLinks, FindBaseTracesWithTheSmallerExtentAndTakesOnlyGentleFloors)
{
    FScriptedTraces Traces;
    ACollisionActor* Floor = Wall(V(0, 0, -500), V(1000, 1000, 10));
    struct FCase
    {
        // Radius 50 is cut to a trace half width of 36, while 20 is below that cap and used as it
        // is. The normals 0.66 and 0.65 lie on either side of the steepest floor accepted as a
        // base.
        float Radius, NormalZ;
        float ExpectedSide;
        bool Based;
    } Cases[] = {
        {50.0f, 0.66f, 36.0f, true},
        {20.0f, 0.66f, 20.0f, true},
        {50.0f, 0.65f, 36.0f, false},
    };
    s32 Index = 0;
    for (const FCase& Case : Cases)
    {
        ALinkTestNode* P = Point(("FB" + std::to_string(Index++)).c_str(), V(0, 0, 100));
        P->CollisionRadius = Case.Radius;
        P->CollisionHeight = 40.0f;
        // Completes the normal to unit length: for a Z of 0.66 the X part is about 0.75.
        const float Side = std::sqrt(1.0f - Case.NormalZ * Case.NormalZ);
        // The scripted hit must be queued before FindBase, which consumes it as the answer to its
        // trace.
        Traces.QueueTrace(FScriptedTraces::Blocked(Floor, V(0, 0, 30), V(Side, 0, Case.NormalZ), 0.5f));
        P->FindBase();
        ASSERT_FALSE(Traces.Traces.empty());
        const auto& Call = Traces.Traces.back();
        EXPECT_EQ(Call.Extent.X, Case.ExpectedSide);
        EXPECT_EQ(Call.Extent.Y, Case.ExpectedSide);
        EXPECT_EQ(Call.Extent.Z, 1.0f);
        EXPECT_EQ(Call.End.Z, 100.0f - 80.0f) << "twice the collision height down";
        EXPECT_EQ(Call.TraceFlags, 0x76u);
        EXPECT_EQ(P->Base, Case.Based ? static_cast<AActor*>(Floor) : nullptr) << Case.NormalZ;
        // An accepted floor moves the node to the hit height 30 plus its collision height 40 less
        // 1, which is 69. A floor that is too steep leaves it at 100.
        EXPECT_EQ(P->Location.Z, Case.Based ? 30.0f + 39.0f : 100.0f);
        // SetBase is called for the steep floor too, with a null base, so a refused floor still
        // goes through the base change.
        EXPECT_EQ(P->BaseNotify, 1);
    }
    // Zone 0: nothing at all.
    ALinkTestNode* Lost = Point("FBLost", V(0, 0, 100));
    Lost->ZoneNumber = 0;
    const size_t Before = Traces.Traces.size();
    Lost->FindBase();
    EXPECT_EQ(Traces.Traces.size(), Before);
}

TEST_F(NavLinks, LinkBuildingReportsPlacementAndMakesBlockedNamedAndMeasuredLinks)
{
    UClass* NodeClass = ALinkTestNode::StaticClass();
    const u16 SavedFlags = NodeClass->ClassFlags;
    NodeClass->ClassFlags |= 0x200;
    ALinkTestNode* A = Point("LA", V(0, 0, 0));
    ALinkTestNode* Near = Point("LNear", V(8, 0, 0));   // squared 64: too close
    ALinkTestNode* Apart = Point("LApart", V(0, 9, 0)); // squared 81
    ALinkTestNode* Far = Point("LFar", V(3000, 0, 0));  // beyond 1600: policy 1
    ALinkTestNode* Blocked = Point("LBlocked", V(0, -500, 0));
    A->ForcedPathNames[1] = Far->GetFName();
    A->BlockedPathNames[0] = Blocked->GetFName();
    A->NavFlags |= 0x100000; // needs a base and has none
    // Together with the flag above and the close neighbour, this makes one run produce all three
    // messages.
    A->ZoneNumber = 0;

    A->BuildReachSpecs(nullptr, 0); // no scout: nothing is measured
    EXPECT_TRUE(A->NavFlags & NAV_Changed);
    EXPECT_EQ(Log.Count("Navigation point not on valid base, or too close to steep slope"), 1);
    EXPECT_EQ(Log.Count("Navigation point imbedded in level geometry"), 1);
    // Only the point 8 units away counts; the one at 9 units is far enough, so the limit lies
    // between squared distances 64 and 81.
    EXPECT_EQ(Log.Count("May be too close to other navigation points"), 1);
    for (const auto& E : Log.Entries)
    {
        EXPECT_EQ(E.Object, A);
        EXPECT_EQ(E.Severity, E.Text == "May be too close to other navigation points" ? 1 : 0);
    }
    // Without a scout only the links named in the forced and blocked lists appear. The unnamed
    // neighbours get none, however near they are.
    ASSERT_EQ(A->OutLinks.Num(), 2);
    UReachSpec* Forced = A->OutLinks[0];
    // A forced name overrides the distance policy: this target is 3000 units away, well past 1600,
    // and the link keeps that true length.
    EXPECT_EQ(Forced->ToPoint, Far);
    EXPECT_EQ(Forced->FromPoint, A);
    EXPECT_EQ(Forced->MaxRadius, 36);
    EXPECT_EQ(Forced->MaxHeight, 92);
    EXPECT_EQ(Forced->LinkFlags, 0x100);
    EXPECT_EQ(Forced->LinkLength, 3000);
    UReachSpec* Block = A->OutLinks[1];
    EXPECT_EQ(Block->ToPoint, Blocked);
    EXPECT_EQ(Block->LinkFlags, 0x80);
    // A blocked link is a marker with no size or length, although its target is 500 units away.
    EXPECT_EQ(Block->LinkLength, 0);
    EXPECT_EQ(Block->MaxRadius, 0);
    EXPECT_EQ(Block->MaxHeight, 0);
    (void)Near, (void)Apart;

    // A second run appends the same links again.
    A->BuildReachSpecs(nullptr, 0);
    // Building never clears earlier links, so 2 become 4. A caller that rebuilds must run
    // ClearPaths first.
    EXPECT_EQ(A->OutLinks.Num(), 4);

    // Only changed points: neither side marked, no link.
    A->NavFlags &= ~u32(NAV_Changed);
    // The full runs above marked this point as changed, so the mark had to be removed for this run
    // to find nothing to do.
    A->BuildReachSpecs(nullptr, 1);
    EXPECT_EQ(A->OutLinks.Num(), 4);
    // An excluded or deleted point is skipped even when changed.
    Far->NavFlags |= NAV_Changed | 0x200;
    A->BuildReachSpecs(nullptr, 1);
    EXPECT_EQ(A->OutLinks.Num(), 4);
    Far->NavFlags &= ~0x200u;
    A->BuildReachSpecs(nullptr, 1);
    // One changed end is enough: the target is marked and this point is not. Only the forced link
    // is added, because neither end of the blocked one is marked, hence 5 and not 6.
    EXPECT_EQ(A->OutLinks.Num(), 5);
    NodeClass->ClassFlags = SavedFlags;
}

TEST_F(NavLinks, TheScoutMeasuresALinkOrLeavesItAlone)
{
    Plane(V(0, 0, 0), V(0, 0, 1));
    ALinkTestNode* A = Point("MA", V(0, 0, 100));
    ALinkTestNode* B = Point("MB", V(100, 0, 100));
    A->CollisionHeight = 50.0f;
    // The fixture pawn answers its reach test from this list of X positions, so the point at X 100
    // counts as reachable.
    Pawn->ReachableX = {100.0f};
    UReachSpec* Spec = UReachSpec::CreateSpare(A);
    EXPECT_TRUE(Spec->MeasureLink(A, B, Pawn));
    EXPECT_EQ(Spec->FromPoint, A);
    EXPECT_EQ(Spec->ToPoint, B);
    EXPECT_EQ(Spec->LinkLength, 100);
    EXPECT_EQ(Spec->LinkFlags, 0x101);
    EXPECT_EQ(Spec->MaxRadius, 36);
    EXPECT_EQ(Spec->MaxHeight, 90);
    // Measuring resizes the scout and changes its fall speed and walk flags, and it is left that
    // way. Code that uses the pawn afterwards must not expect its earlier size.
    EXPECT_EQ(Pawn->CollisionRadius, 36.0f);
    EXPECT_EQ(Pawn->CollisionHeight, 90.0f);
    EXPECT_EQ(Pawn->SafeFallSpeed, 2500.0f);
    EXPECT_EQ(Pawn->PawnFlags & (PAWN_CanWalk | PAWN_LedgeFall), u32(PAWN_CanWalk));

    // A start the scout does not fit at: nothing but the points changes.
    FScriptedTraces Traces;
    ALinkTestNode* Buried = Point("MBuried", V(0, 0, 600));
    Traces.OnSpot(FScriptedTraces::SPOT_AdjustExtent, Buried->Location, FScriptedTraces::Taken());
    UReachSpec* Other = UReachSpec::CreateSpare(A);
    // Four distinct values, so that a stray write to any one of these fields shows up below.
    Other->MaxRadius = 7;
    Other->MaxHeight = 8;
    Other->LinkLength = 9;
    Other->LinkFlags = 10;
    EXPECT_FALSE(Other->MeasureLink(Buried, B, Pawn));
    EXPECT_EQ(Other->FromPoint, Buried);
    EXPECT_EQ(Other->ToPoint, B);
    EXPECT_EQ(Other->MaxRadius, 7);
    EXPECT_EQ(Other->MaxHeight, 8);
    EXPECT_EQ(Other->LinkLength, 9);
    EXPECT_EQ(Other->LinkFlags, 10);

    // An unreachable end: false as well.
    Pawn->ReachableX.clear();
    // The same pair was measured successfully above, so only the emptied reach list can make this
    // fail.
    EXPECT_FALSE(Other->MeasureLink(A, B, Pawn));
    EXPECT_EQ(Other->LinkLength, 9);
}

TEST_F(NavLinks, ATeleporterLinksToTheFirstNamedTeleporterOnlyAndStandardPawnsCannotUseIt)
{
    auto* From = Point<ALinkTestTeleporter>("TFrom", V(0, 0, 0));
    auto* First = Point<ALinkTestTeleporter>("TDest", V(5000, 0, 0));
    // A second teleporter of the same name, in another package, later in
    // the level's list.
    auto* Second =
        new (UObject::FindOrCreatePackage(nullptr, N("NavLinksOther")), N("TDest")) ALinkTestTeleporter;
    // This actor does not come from the builder, so its level, info and index are filled in by
    // hand. AddItem puts it after the first one in the actor list, which is what makes the other
    // the first match.
    Second->Level = Level;
    Second->LevelInfo = Info;
    Second->LevelIndex = Level->Actors.AddItem(Second);
    std::string Lower = First->GetName();
    for (char& C : Lower)
        C = char(std::tolower(static_cast<unsigned char>(C)));
    From->DestinationName = Lower.c_str(); // case does not matter
    From->BuildReachSpecs(nullptr, 0);
    ASSERT_EQ(From->OutLinks.Num(), 1);
    UReachSpec* Link = From->OutLinks[0];
    EXPECT_EQ(Link->ToPoint, First);
    EXPECT_EQ(Link->FromPoint, From);
    EXPECT_EQ(Link->MaxRadius, 36);
    EXPECT_EQ(Link->MaxHeight, 36);
    EXPECT_EQ(Link->LinkFlags, 32);
    // The length is a fixed 100, not the 5000 units between the two, and the distance limit of
    // 1600 does not apply.
    EXPECT_EQ(Link->LinkLength, 100);

    // The 36-unit link height and its reach flag 32 keep a standard pawn
    // (height 40) off it, even with the controller's special handling.
    Info->NavigationPointList = From;
    From->NextNavPoint = First;
    struct
    {
        u32 ControllerFlags;
        float Height;
        s32 Distance;
    } Cases[] = {
        {0u, 40.0f, 0},
        {u32(CTRL_SpecialHandling), 40.0f, 0}, // too tall
        {0u, 30.0f, 0},                        // no reach flag 32
        {u32(CTRL_SpecialHandling), 30.0f, 100},
    };
    for (const auto& Case : Cases)
    {
        Controller->ControllerFlags = Case.ControllerFlags;
        Pawn->CollisionHeight = Case.Height;
        // 0 means no usable link. Only a pawn that is both under 36 high and has the special
        // handling flag gets the link's length of 100.
        EXPECT_EQ(Pawn->GetPathDistance(From, First), Case.Distance)
            << Case.ControllerFlags << " " << Case.Height;
    }
}

TEST_F(NavLinks, APlayerStartWhereAStandardPawnDoesNotFitIsReported)
{
    auto* Start = Point<ALinkTestStart>("PStart", V(0, 0, 600));
    Pawn->ReachableX.clear();
    Start->BuildReachSpecs(Pawn, 0);
    // An empty reach list alone is no reason to report: the start is judged by whether the scout
    // fits there, not by where it can go.
    EXPECT_EQ(Log.Count("PlayerStart is not useable"), 0);
    FScriptedTraces Traces;
    Traces.OnSpot(FScriptedTraces::SPOT_AdjustExtent, Start->Location, FScriptedTraces::Taken());
    Pawn->Location = V(0, 0, 0); // the first test left the scout at the start
    Start->BuildReachSpecs(Pawn, 0);
    ASSERT_EQ(Log.Count("PlayerStart is not useable"), 1);
    EXPECT_EQ(Log.Entries.back().Object, Start);
    EXPECT_EQ(Log.Entries.back().Severity, 0);
    // The fit is tried at 36 by 90, the size the link measurement also uses, and not at the pawn's
    // own size.
    EXPECT_EQ(Pawn->CollisionRadius, 36.0f);
    EXPECT_EQ(Pawn->CollisionHeight, 90.0f);
}

TEST_F(NavLinks, AProjectileIsSlowedToItsSpeedLimitOnly)
{
    auto* Shot = Builder->AddActor<ALinkTestProjectile>("Shot");
    Shot->SpeedLimit = 500.0f;
    // The length is the root of 300² + 400², which is 500. Speed equal to the limit must come back
    // unchanged, without rounding from a rescale.
    Shot->Velocity = V(300, 400, 0); // exactly the limit
    Shot->LimitVelocity();
    EXPECT_EQ(Shot->Velocity, V(300, 400, 0));
    Shot->Velocity = V(0, 0, -1000);
    Shot->LimitVelocity();
    // Twice the limit is scaled by one half, so the direction is kept.
    EXPECT_EQ(Shot->Velocity, V(0, 0, -500));
}
