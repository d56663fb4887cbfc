// The jump anchor's camera placement: the fixed view over everything, the
// forced modes, the classification of links as level or vertical (above,
// below or neither), the one- and two-link cases, the look target, and the
// general placement's side choice, blocked side, yaw offset and height.
#include "game/camera/tests/support/camera_fixture.h"

#include <cmath>

namespace
{

class KVTJumpAnchorTest : public KVTCameraTest
{
protected:
    void SetUp() override
    {
        KVTCameraTest::SetUp();
        Anchor = World->AddActor<ATestKVTJumpAnchor>("KCAnchor");
        Anchor->Location = {0, 0, 0, 0};
        Anchor->Rotation = {0, 0, 0};
    }
    // A link point at Location (a plain actor of the level).
    AActor* Link(const FVector& Location)
    {
        ATestActor* Point = World->AddActor<ATestActor>(("KCLink" + std::to_string(LinkCount++)).c_str());
        Point->Location = Location;
        return Point;
    }
    void Place(const FVector& ViewLocation = {-500, 0, 0, 0}, const FVector& RequestA = {0, 0, 0, 0},
               const FRotator& RequestRotation = {0, 0, 0}, u8 bIgnoreForced = 0)
    {
        Anchor->PlaceCamera(ViewLocation, Location, Rotation, RequestA, FVector{0, 0, 0, 0}, RequestRotation,
                            bIgnoreForced);
    }
    // The view looks from From at the anchor.
    FRotator LookFrom(const FVector& From) const { return (Anchor->Location - From).ToRotator(); }
    void ExpectAt(const FVector& Expected, const char* Label) const
    {
        EXPECT_NEAR(Location.X, Expected.X, 0.01f) << Label;
        EXPECT_NEAR(Location.Y, Expected.Y, 0.01f) << Label;
        EXPECT_NEAR(Location.Z, Expected.Z, 0.01f) << Label;
    }
    void ExpectRotation(const FRotator& Expected, const char* Label, s32 Tolerance = 1) const
    {
        EXPECT_NEAR(FRotator::NormalizeAxis(Rotation.Pitch - Expected.Pitch), 0, Tolerance) << Label;
        EXPECT_NEAR(FRotator::NormalizeAxis(Rotation.Yaw - Expected.Yaw), 0, Tolerance) << Label;
        EXPECT_NEAR(FRotator::NormalizeAxis(Rotation.Roll - Expected.Roll), 0, Tolerance) << Label;
    }

    ATestKVTJumpAnchor* Anchor = nullptr;
    FVector Location{0, 0, 0, 0};
    FRotator Rotation{0, 0, 0};
    s32 LinkCount = 0;
};

TEST_F(KVTJumpAnchorTest, TheFixedViewWinsAndAForcedModeIgnoresTheLinks)
{
    Anchor->Location = {100, 200, 300, 0};
    Anchor->Rotation = {0, 16384, 0}; // facing +Y
    for (const FVector& At :
         {FVector{100, 900, 300, 0}, FVector{100, 200, 900, 0}, FVector{700, 200, 300, 0}})
        Anchor->Links.AddItem(Link(At));
    Anchor->AnchorFlags = JUMPANCHOR_ForceCameraMode;
    Anchor->CameraMode = 2;
    ATestActor* Fixed = World->AddActor<ATestActor>("KCFixed");
    Fixed->Location = {1, 2, 3, 0};
    Fixed->Rotation = {4, 5, 6};
    Anchor->FixedView = Fixed;
    Place();
    ExpectAt({1, 2, 3, 0}, "fixed");
    EXPECT_EQ(Rotation, (FRotator{4, 5, 6}));

    Anchor->FixedView = nullptr;
    Place();
    const FVector Expected{100, 650, 700, 0};
    ExpectAt(Expected, "mode 2");
    FRotator R = LookFrom(Expected);
    R.Pitch += 1000;
    ExpectRotation(R, "mode 2");
    // Ignoring the forced mode: three links take the general placement.
    Place({100, -500, 300, 0}, {0, 0, 0, 0}, {0, 0, 0}, 1);
    EXPECT_GT(std::fabs(Location.X - Expected.X) + std::fabs(Location.Z - Expected.Z), 1.0f);
}

TEST_F(KVTJumpAnchorTest, LinksMoreThanThirtyDegreesOffThePlaneAreVertical)
{
    struct FCase
    {
        const char* Name;
        FVector At;
        bool bVertical, bAbove, bBelow;
    };
    const FCase Cases[] = {
        {"45 up", {1000, 0, 1000, 0}, true, true, false},
        {"29 up", {1000, 0, 554, 0}, false, false, false},
        {"45 down", {1000, 0, -1000, 0}, true, false, true},
        {"level", {0, 1000, 0, 0}, false, false, false},
    };
    for (const FCase& C : Cases)
    {
        Anchor->Links.Empty();
        Anchor->Links.AddItem(Link(C.At));
        const AKVTJumpAnchor::FLinkLayout L = Anchor->ClassifyLinks();
        EXPECT_EQ(!L.NoVertical, C.bVertical) << C.Name;
        EXPECT_EQ(!L.NoLevel, !C.bVertical) << C.Name;
        EXPECT_EQ(!L.NoAbove, C.bAbove) << C.Name;
        EXPECT_EQ(!L.NoBelow, C.bBelow) << C.Name;
        EXPECT_FALSE(L.bAllNull) << C.Name;
    }
    // Null entries are skipped; the last level link is the level point.
    Anchor->Links.Empty();
    Anchor->Links.AddItem(nullptr);
    Anchor->Links.AddItem(Link({0, 500, 0, 0}));
    Anchor->Links.AddItem(Link({0, -700, 0, 0}));
    const AKVTJumpAnchor::FLinkLayout L = Anchor->ClassifyLinks();
    EXPECT_EQ(L.LevelPoint.Y, -700.0f);
    EXPECT_TRUE(L.NoVertical);
}

TEST_F(KVTJumpAnchorTest, OneLinkPlacesByHowItLies)
{
    // Level: away from the link and forward, the 50 units added after the
    // rotation was taken.
    Anchor->Links.AddItem(Link({1000, 0, 0, 0}));
    Place();
    ExpectAt({150, 0, 50, 0}, "level");
    ExpectRotation(LookFrom({150, 0, 0, 0}), "level");
    // Straight above.
    Anchor->Links[0]->Location = {0, 0, 1000, 0};
    Place();
    ExpectAt({400, 0, -175, 0}, "above");
    FRotator R = LookFrom({400, 0, -175, 0});
    R.Pitch += 1000;
    ExpectRotation(R, "above");
    // Below.
    Anchor->Links[0]->Location = {0, 0, -1000, 0};
    Place();
    ExpectAt({500, 0, 200, 0}, "below");
    // A tilted anchor whose vertical link lies at its own height: neither
    // above nor below, placed as above.
    Anchor->Rotation = {16384, 0, 0};
    Anchor->Links[0]->Location = {-1000, 0, 0, 0};
    Place();
    const FVector F = GMathConstants.IdentityCoords.DivideByRotator(Anchor->Rotation).XAxis;
    ExpectAt(FVector{F.X * 400, F.Y * 400, F.Z * 400 - 175, 0}, "tilted");
}

TEST_F(KVTJumpAnchorTest, ModesAndTwoLinkCasesPlaceByTheirTable)
{
    struct FCase
    {
        const char* Name;
        u8 Mode;              // with no links
        FVector LinkA, LinkB; // two links when Mode is 0
        float RequestHeight;
        s32 RequestYaw;
        FVector At;       // the location R0 looks from
        float RaiseAfter; // added after R0
        FRotator Delta;   // added to R0 (Roll set when RollSet)
        bool bRollSet;
    };
    const FVector None{0, 0, 0, 0};
    const FCase Cases[] = {
        {"mode 1 along", 1, None, None, 0, 0, {450, -350, 225, 0}, 0, {0, -1200, -3684}, false},
        {"mode 1 against", 1, None, None, 0, 32768, {450, 350, 225, 0}, 0, {0, 1200, 3684}, false},
        {"mode 3", 3, None, None, 0, 0, {400, 425, 150, 0}, 0, {0, 500, 0}, false},
        {"mode 4", 4, None, None, 0, 0, {400, -425, 150, 0}, 0, {0, -500, 0}, false},
        {"two vertical up",
         0,
         {0, 0, 1000, 0},
         {0, 0, -1000, 0},
         50,
         0,
         {575, 0, 200, 0},
         0,
         {400, 0, 0},
         false},
        {"two vertical down",
         0,
         {0, 0, 1000, 0},
         {0, 0, -1000, 0},
         0,
         0,
         {575, 0, -200, 0},
         0,
         {-400, 0, 0},
         false},
        {"two level", 0, {0, 1000, 0, 0}, {0, -1000, 0, 0}, 0, 0, {350, -450, 0, 0}, 50, {0, 0, 0}, false},
        {"level and below, low",
         0,
         {0, 0, -1000, 0},
         {0, 1000, 0, 0},
         -200,
         0,
         {375, 0, 350, 0},
         0,
         {-1200, 0, -1796},
         true},
        {"level and below, near",
         0,
         {0, 0, -1000, 0},
         {0, 1000, 0, 0},
         0,
         0,
         {375, 0, -450, 0},
         0,
         {-750, 0, -1796},
         true},
    };
    for (const FCase& C : Cases)
    {
        Anchor->Links.Empty();
        Anchor->CameraMode = C.Mode;
        if (!C.Mode)
        {
            Anchor->Links.AddItem(Link(C.LinkA));
            Anchor->Links.AddItem(Link(C.LinkB));
        }
        Place({-500, 0, 0, 0}, {0, 0, C.RequestHeight, 0}, {0, C.RequestYaw, 0});
        ExpectAt({C.At.X, C.At.Y, C.At.Z + C.RaiseAfter, 0}, C.Name);
        FRotator R = LookFrom(C.At);
        R.Pitch += C.Delta.Pitch;
        R.Yaw += C.Delta.Yaw;
        R.Roll = C.bRollSet ? C.Delta.Roll : R.Roll + C.Delta.Roll;
        ExpectRotation(R, C.Name);
    }
}

TEST_F(KVTJumpAnchorTest, AOnlyLinkThatIsNullKeepsTheView)
{
    Anchor->Links.AddItem(nullptr);
    const FVector View{-300, 200, 50, 0};
    Place(View);
    ExpectAt(View, "null link");
    ExpectRotation(LookFrom(View), "null link");
}

TEST_F(KVTJumpAnchorTest, TwoLinksLevelAndStraightAboveTakeTheRequestHeight)
{
    Anchor->Links.AddItem(Link({0, 0, 1000, 0})); // Dir (0, 0, 1); s = 0
    Anchor->Links.AddItem(Link({0, 1000, 0, 0}));
    Place({-500, 0, 0, 0}, {0, 0, 50, 0}); // h 50: below 100
    ExpectAt({300, 0, 400 - 15, 0}, "h 50");
    FRotator R = LookFrom({300, 0, 385, 0});
    R.Pitch += 1100;
    R.Yaw -= 2500;
    R.Roll = -1796;
    ExpectRotation(R, "h 50");
    Place({-500, 0, 0, 0}, {0, 0, 200, 0});
    ExpectAt({375, 0, -175 + 50, 0}, "h 200");
    R = LookFrom({375, 0, -125, 0});
    R.Pitch += 2600;
    R.Yaw += 500;
    R.Roll = -1796;
    ExpectRotation(R, "h 200");
}

TEST_F(KVTJumpAnchorTest, TheLookTargetFramesTheLaterLevelLink)
{
    ATestActor* Look = World->AddActor<ATestActor>("KCLook");
    Look->Location = {0, 1000, 0, 0};
    Anchor->LookTarget = Look;
    Anchor->Links.AddItem(Link({100, 0, 0, 0}));
    Anchor->Links.AddItem(Link({-100, 0, 0, 0}));
    Place();
    ExpectAt({-140, 600, 0, 0}, "toward");
    FRotator R = LookFrom({-140, 600, 0, 0});
    R.Yaw += 1100;
    ExpectRotation(R, "toward");
    // No level link: beside the look target, on the side away from the view.
    Anchor->Links.Empty();
    Anchor->Links.AddItem(Link({0, 0, 1000, 0}));
    Place({0, 500, 0, 0}); // q = S+ . (0, -1, 0) < 0: S+
    ExpectAt({0, 600 + 560, 0, 0}, "beside");
}

TEST_F(KVTJumpAnchorTest, TheGeneralPlacementPicksItsSideByTheView)
{
    Anchor->CameraYawOffset = 300;
    // No links, mode 0: the general placement, height 0. The view slightly
    // to one side (c = 3) takes S- unless forced.
    const FVector View{-500, 3, 0, 0};
    Place(View);
    ExpectAt({400, -400, 0, 0}, "not forced");
    FRotator R = FVector{-400, 400, 0, 0}.NormalOrZero().ToRotator();
    R.Yaw -= 300; // the view stands on the S+ side of the anchor
    ExpectRotation(R, "not forced");
    ASSERT_EQ(World->Traces.Traces.size(), 1u);
    const FScriptedTraces::FTraceCall& T = World->Traces.Traces[0];
    EXPECT_EQ(T.Source, Anchor);
    EXPECT_EQ(T.TraceFlags, 0x200046u);
    EXPECT_TRUE(IsZero(T.Extent));
    EXPECT_EQ(T.Start.X, View.X);
    EXPECT_NEAR(T.End.Y, -400.0f, 0.01f);

    Anchor->AnchorFlags = JUMPANCHOR_ForceCameraMode; // mode 0: still general
    Place(View);
    ExpectAt({400, 400, 0, 0}, "forced");
    ExpectRotation(FVector{-400, -400, 0, 0}.NormalOrZero().ToRotator(), "forced"); // no yaw offset

    // Blocked from the view: the other side, untested.
    World->Traces.Traces.clear();
    World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, {0, 0, 0, 0}, {1, 0, 0, 0}, 0.5f));
    Place(View);
    ExpectAt({400, -400, 0, 0}, "blocked");
    EXPECT_EQ(World->Traces.Traces.size(), 1u);
}

TEST_F(KVTJumpAnchorTest, TheGeneralPlacementRaisesByTheLinksButAimsFromItsPoint)
{
    // 30, 0 and -30 degrees: up and down cancel.
    Anchor->Links.AddItem(Link({866, 0, 500, 0}));
    Anchor->Links.AddItem(Link({0, 1000, 0, 0}));
    Anchor->Links.AddItem(Link({866, 0, -500, 0}));
    Place();
    EXPECT_NEAR(Location.Z, 0.0f, 0.01f);
    // One link 45 degrees up among three entries: 125 up, aimed from below.
    Anchor->Links.Empty();
    Anchor->Links.AddItem(Link({1000, 0, 1000, 0}));
    Anchor->Links.AddItem(nullptr);
    Anchor->Links.AddItem(nullptr);
    Place();
    ExpectAt({400, -400, 125, 0}, "raised");
    FRotator R = FVector{-400, 400, 0, 0}.NormalOrZero().ToRotator();
    EXPECT_EQ(Rotation.Pitch, R.Pitch);
}

} // namespace
