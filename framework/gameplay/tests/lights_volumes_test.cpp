// The framework's lights and volumes: a light's visibility (zones, the
// direct trace, the rays of each shape with their hits, the guarded near
// distance), its tick and value; a volume's names from its enter and exit
// events in both name modes, its name lists and its construction.
#include "framework/tests/support/framework_world.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/render/model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

class ATestELight : public TNeutralActorSlots<AELight>
{
    DECLARE_CLASS(ATestELight, AELight, 0, Core)
public:
    ATestELight() {}
    // The light's own test, not the neutral one.
    s32 CheckActorVisibility(AActor* Viewer) override { return AELight::CheckActorVisibility(Viewer); }
};

class ATestEVolume : public TNeutralVolumeSlots<AEVolume>
{
    DECLARE_CLASS(ATestEVolume, AEVolume, 0, Core)
public:
    ATestEVolume() {}
};

// A viewer that answers the direct test and the forwarded ray tests as set
// and records the forwarded questions.
class ALightViewer : public TNeutralActorSlots<AActor>
{
    DECLARE_CLASS(ALightViewer, AActor, 0, Core)
public:
    ALightViewer() {}
    // Stores the question before answering with the preset flag, so a test can tell a refused
    // direct test from one that was not made.
    s32 TraceVisibleFrom(const FVector& Point, AActor* Target) override
    {
        Direct.push_back({Point, Target});
        return SeesLight;
    }
    // Says yes only for the exact WantedPlace and only while SeesPlace is set. The target does not
    // affect the answer; it is recorded for the test to check.
    s32 TraceVisibleFromForwarded(const FVector& Point, AActor* Target) override
    {
        Forwarded.push_back({Point, Target});
        return SeesPlace && Point == WantedPlace;
    }
    struct FAsked
    {
        FVector Point;
        AActor* Target;
    };
    // Both answers start as no, so by default a light gets past the direct test and has to try all
    // the rays of its shape.
    s32 SeesLight = 0;
    s32 SeesPlace = 0;
    FVector WantedPlace{0, 0, 0, 0};
    std::vector<FAsked> Direct, Forwarded;
};

class FrameworkLights : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        World = std::make_unique<FFrameworkWorld>(Pkg, "FL");
        // A trace without a queued result comes back clear, so tests queue only the hits they
        // need.
        World->Traces.bClearByDefault = true;
        Light = World->AddActor<ATestELight>("Light");
        // Away from the origin, so a ray end that lacked the light's own position would not match
        // the expected points.
        Light->Location = FVector{100, 200, 300, 0};
        Light->Rotation = FRotator{0, 0, 0};
        Viewer = World->AddActor<ALightViewer>("Viewer");
    }
    void TearDown() override
    {
        World.reset();
        EventRecorderTest::TearDown();
    }
    // Pairs each recorded trace's start and end in the order they were made. The record grows over
    // calls, so a test clears it before counting the rays of another check. The pairs are copies
    // and outlast that clearing.
    std::vector<std::pair<FVector, FVector>> TracedRays() const
    {
        std::vector<std::pair<FVector, FVector>> Rays;
        for (const auto& Call : World->Traces.Traces)
            Rays.push_back({Call.Start, Call.End});
        return Rays;
    }

    std::unique_ptr<FFrameworkWorld> World;
    ATestELight* Light = nullptr;
    ALightViewer* Viewer = nullptr;
};

TEST_F(FrameworkLights, AViewerInAZoneTheLightsZoneCannotSeeNeverSeesIt)
{
    UModel* Model = World->Level->Model;
    Light->ZoneNumber = 1;
    Viewer->ZoneNumber = 2;
    // The viewer would answer yes, so the first refusal can come only from the zones.
    Viewer->SeesLight = 1;
    // Bit n of the mask stands for zone n. Zone 1 first sees only zone 3 (mask 8), which shuts out
    // the viewer in zone 2; adding bit 2 makes the mask 12 and lets it in.
    Model->Zones[1].VisibleZones = u64(1) << 3;
    EXPECT_FALSE(Light->CheckActorVisibility(Viewer));
    // The zone test comes before the direct trace: the viewer has not even been asked.
    EXPECT_TRUE(Viewer->Direct.empty());
    Model->Zones[1].VisibleZones |= u64(1) << 2;
    EXPECT_TRUE(Light->CheckActorVisibility(Viewer));
    ASSERT_EQ(Viewer->Direct.size(), 1u);
    EXPECT_EQ(Viewer->Direct[0].Point, Light->Location);
    EXPECT_EQ(Viewer->Direct[0].Target, Light);
    EXPECT_TRUE(World->Traces.Traces.empty()) << "seen directly: no rays";
}

TEST_F(FrameworkLights, ACubeOfRangeZeroTracesEightEmptyRays)
{
    Light->LightEffect = 30;
    // Range zero is not a shortcut: the eight corners fall onto the light's position and each is
    // still traced. The viewer refuses every question, so no ray ends the search early.
    Light->LightRange = 0;
    EXPECT_FALSE(Light->CheckActorVisibility(Viewer));
    ASSERT_EQ(World->Traces.Traces.size(), 8u);
    for (const auto& Call : World->Traces.Traces)
    {
        EXPECT_EQ(Call.Start, Light->Location);
        EXPECT_EQ(Call.End, Light->Location);
        EXPECT_EQ(Call.Source, Light);
        EXPECT_EQ(Call.TraceFlags, 0x80057u);
        EXPECT_EQ(Call.Extent, (FVector{0, 0, 0, 0}));
    }
    // One forwarded question for each clear ray.
    ASSERT_EQ(Viewer->Forwarded.size(), 8u);
    EXPECT_EQ(Viewer->Forwarded[0].Target, Light) << "a clear ray asks about the light";

    // With a range the corners come in their order.
    World->Traces.Traces.clear();
    Light->LightRange = 10;
    Light->CheckActorVisibility(Viewer);
    const FVector L = Light->Location;
    // Each corner is the light's position plus or minus the range on each axis, with Z changing
    // fastest and X slowest. The first is (110, 210, 310), the second (110, 210, 290). The order
    // matters to tests that queue a hit for the first ray.
    const std::vector<FVector> Corners = {L + FVector{10, 10, 10, 0},   L + FVector{10, 10, -10, 0},
                                          L + FVector{10, -10, 10, 0},  L + FVector{10, -10, -10, 0},
                                          L + FVector{-10, 10, 10, 0},  L + FVector{-10, 10, -10, 0},
                                          L + FVector{-10, -10, 10, 0}, L + FVector{-10, -10, -10, 0}};
    ASSERT_EQ(World->Traces.Traces.size(), 8u);
    for (size_t i = 0; i < 8; i++)
        EXPECT_EQ(World->Traces.Traces[i].End, Corners[i]) << i;
}

TEST_F(FrameworkLights, AnUnlistedShapeIsSeenOnlyDirectly)
{
    // The values 21, 23, 31 and 36 sit right beside the shapes 22, 30 and 35 that do cast rays in
    // the other tests, so a range check where single values are meant would fail here.
    for (u8 Shape : {0, 21, 23, 31, 36})
    {
        Light->LightEffect = Shape;
        // A range well above zero, so the missing rays come from the shape alone.
        Light->LightRange = 500;
        EXPECT_FALSE(Light->CheckActorVisibility(Viewer)) << s32(Shape);
    }
    EXPECT_TRUE(World->Traces.Traces.empty());
    // One direct question per shape, added up over the loop.
    EXPECT_EQ(Viewer->Direct.size(), 5u);
}

TEST_F(FrameworkLights, ARayThatHitsSomethingAsksAboutTheHitPoint)
{
    // Only something to be hit; its own answers and records play no part.
    auto* Wall = World->AddActor<ALightViewer>("Wall");
    Light->LightEffect = 30;
    Light->LightRange = 100;
    const FVector HitPoint = Light->Location + FVector{50, 50, 50, 0};
    // The queued hit goes to the first trace, towards the corner 100 out on each axis. Time 0.5 is
    // halfway there, which puts the hit at (150, 250, 350).
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Wall, HitPoint, FVector{-1, 0, 0, 0}, 0.5f));
    Viewer->SeesPlace = 1;
    Viewer->WantedPlace = HitPoint;
    EXPECT_TRUE(Light->CheckActorVisibility(Viewer));
    // The first yes ends the search, so the cube's other seven rays ask nothing.
    ASSERT_EQ(Viewer->Forwarded.size(), 1u) << "the first ray succeeds";
    EXPECT_EQ(Viewer->Forwarded[0].Point, HitPoint);
    EXPECT_EQ(Viewer->Forwarded[0].Target, Wall);

    // A hit exactly at the end counts as clear: the light is the target.
    Viewer->Forwarded.clear();
    Viewer->SeesPlace = 0;
    const FVector End = Light->Location + FVector{100, 100, 100, 0};
    // Time 1.0 puts the hit on the corner itself, (200, 300, 400). The wall is reported, yet the
    // question must name the light.
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Wall, End, FVector{-1, 0, 0, 0}, 1.0f));
    Light->CheckActorVisibility(Viewer);
    // With SeesPlace off the remaining rays ask as well, so only the first entry belongs to the
    // queued hit.
    EXPECT_EQ(Viewer->Forwarded[0].Point, End);
    EXPECT_EQ(Viewer->Forwarded[0].Target, Light);
}

// Checks both five-ray shapes with the same width and height. A rectangle spreads from the light's
// position and its corners grow with the distance, while a beam keeps its size and starts at the
// near distance.
TEST_F(FrameworkLights, RectanglesAndBeamsCastFiveRaysAlongTheLightsAxes)
{
    const FVector L = Light->Location;
    // Facing +Y (yaw a quarter turn): the light's Y axis is world -X.
    Light->Rotation = FRotator{0, 16384, 0};
    // Width and height are full sizes given at the near distance. Half of 50 by 20 is 25 by 10,
    // and range over near, 200 / 100, doubles that to 50 by 20 at the far end.
    Light->LightEffect = 22;
    Light->LightRange = 200;
    Light->LightNearDistance = 100;
    Light->LightAreaWidth = 50;
    Light->LightAreaHeight = 20;
    Light->CheckActorVisibility(Viewer);
    // Compares with a small tolerance, since the light's axes come from a rotation and may be off
    // by rounding. The fourth component is not compared.
    const auto Near = [](const FVector& A, const FVector& B)
    { return std::abs(A.X - B.X) < 0.01f && std::abs(A.Y - B.Y) < 0.01f && std::abs(A.Z - B.Z) < 0.01f; };
    const FVector D = L + FVector{0, 200, 0, 0};
    const FVector W{-50, 0, 0, 0}, H{0, 0, 20, 0}; // half sizes times range / near
    // The centre ray comes first, then the corners by sign of width and height: ++, +-, -+, --.
    // The centre ends at (100, 400, 300) and the first corner at (50, 400, 320).
    const std::vector<FVector> Ends = {D, D + W + H, D + W - H, D - W + H, D - W - H};
    auto Rays = TracedRays();
    ASSERT_EQ(Rays.size(), 5u);
    for (size_t i = 0; i < 5; i++)
    {
        EXPECT_EQ(Rays[i].first, L) << i;
        EXPECT_TRUE(Near(Rays[i].second, Ends[i])) << i;
    }

    // A near distance of 0 collapses the corners onto the centre ray.
    World->Traces.Traces.clear();
    // The scale range / near would divide by zero here. The expected result is a corner offset of
    // zero, with five rays still cast.
    Light->LightNearDistance = 0;
    Light->CheckActorVisibility(Viewer);
    Rays = TracedRays();
    ASSERT_EQ(Rays.size(), 5u);
    for (const auto& Ray : Rays)
        EXPECT_TRUE(Near(Ray.second, D));

    // A beam: parallel rays from the near distance to the range.
    World->Traces.Traces.clear();
    Light->LightEffect = 35;
    // A near distance of 40 would scale the sizes by 200 / 40 = 5 if a beam were treated like a
    // rectangle, so the plain half sizes expected below tell the two apart.
    Light->LightNearDistance = 40;
    Light->CheckActorVisibility(Viewer);
    Rays = TracedRays();
    ASSERT_EQ(Rays.size(), 5u);
    const FVector S = L + FVector{0, 40, 0, 0}, E = L + FVector{0, 200, 0, 0};
    const FVector BW{-25, 0, 0, 0}, BH{0, 0, 10, 0};
    // The same corner order as the rectangle's, added to both ends so that the rays stay parallel.
    // The first corner ray runs from (75, 240, 310) to (75, 400, 310).
    const std::vector<FVector> Offsets = {FVector{0, 0, 0, 0}, BW + BH, BW - BH, BH - BW,
                                          FVector{0, 0, 0, 0} - BW - BH};
    for (size_t i = 0; i < 5; i++)
    {
        EXPECT_TRUE(Near(Rays[i].first, S + Offsets[i])) << i;
        EXPECT_TRUE(Near(Rays[i].second, E + Offsets[i])) << i;
    }
}

TEST_F(FrameworkLights, ALightRunsNoTickAndAnswersItsValue)
{
    // The tick of 1.0 is twice this interval, so a timer that ran would have changed the elapsed
    // time. The tick still returns 1.
    Light->TimerInterval = 0.5f;
    Light->TimerElapsed = 0.0f;
    EXPECT_EQ(Light->Tick(1.0f, 0), 1);
    EXPECT_EQ(Light->TimerElapsed, 0.0f) << "no timers";
    Light->LightExtraValue = 0.75f;
    EXPECT_EQ(Light->GetDisplayValue(), 0.75f);
}

class FrameworkVolumes : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        World = std::make_unique<FFrameworkWorld>(Pkg, "FV");
        Volume = World->AddActor<ATestEVolume>("Volume");
    }
    void TearDown() override
    {
        World.reset();
        EventRecorderTest::TearDown();
    }
    std::unique_ptr<FFrameworkWorld> World;
    ATestEVolume* Volume = nullptr;
};

// Repeats the volume set-up with hashed names switched on, because that choice belongs to the
// fixture and not to a single test.
class FrameworkHashedVolumes : public FrameworkVolumes
{
protected:
    bool HashedNames() const override { return true; }
};

TEST_F(FrameworkVolumes, NamesComeFromTheEnterAndExitEvents)
{
    const FName None(NAME_None);
    EXPECT_EQ(Volume->GetEventNameA(), None);
    EXPECT_EQ(Volume->GetEventNameB(), None);
    struct FCase
    {
        const char* Enter;
        const char* Exit;
        const char* Name;
    };
    // A null entry stands for an event name of None. A missing side drops out together with its
    // label and the comma, and with both missing the result is None, as checked above.
    const FCase Cases[] = {
        {"DoorIn", "DoorOut", "Enter: [DoorIn], Exit: [DoorOut]"},
        {"DoorIn", nullptr, "Enter: [DoorIn]"},
        {nullptr, "DoorOut", "Exit: [DoorOut]"},
    };
    for (const FCase& C : Cases)
    {
        Volume->EventNameA = C.Enter ? N(C.Enter) : None;
        Volume->ExitEventName = C.Exit ? N(C.Exit) : None;
        EXPECT_STREQ(*Volume->GetEventNameA(), C.Name);
        // The names move to the second pair before the first is cleared; the other order would
        // copy None. With the first pair empty, the text from GetEventNameB can come only from the
        // second.
        Volume->EventNameB = Volume->EventNameA;
        Volume->SecondExitEventName = Volume->ExitEventName;
        Volume->EventNameA = Volume->ExitEventName = None;
        EXPECT_STREQ(*Volume->GetEventNameB(), C.Name) << "the second pair";
        EXPECT_EQ(Volume->GetEventNameA(), None);
        // Clears the second pair as well, so no name is carried into the next case.
        Volume->EventNameB = Volume->SecondExitEventName = None;
    }
}

TEST_F(FrameworkHashedVolumes, HashedNamesAppearAsEightHexDigits)
{
    // Only the exit name of the first pair is set, so the made name has a single part and the
    // second pair stays None.
    Volume->ExitEventName = N("DoorOut");
    char Hex[16];
    // Pads with zeros to eight digits, so an index of 42 reads 0000002a. Eight digits and the
    // terminator fit the buffer of 16.
    std::snprintf(Hex, sizeof(Hex), "%08x", Volume->ExitEventName.GetIndex());
    const FName Made = Volume->GetEventNameA();
    EXPECT_EQ(Made, FName::FromText((std::string("Exit: [") + Hex + "]").c_str(), 0));
    EXPECT_EQ(Volume->GetEventNameB(), FName(NAME_None));
}

TEST_F(FrameworkVolumes, NameListsAreCopiesAndNamesStartNone)
{
    // The lists differ in length and content, two names against one, so getters that swapped them
    // would fail.
    Volume->IndexNames.AddItem(N("A"));
    Volume->IndexNames.AddItem(N("B"));
    Volume->SecondIndexNames.AddItem(N("C"));
    TArray<FName> First, Second;
    Volume->GetEventNameListA(First);
    Volume->GetEventNameListB(Second);
    ASSERT_EQ(First.Num(), 2);
    EXPECT_EQ(First[1], N("B"));
    ASSERT_EQ(Second.Num(), 1);
    EXPECT_EQ(Second[0], N("C"));
    // Writes to the returned list, then looks at the volume's own: if the two shared storage, A
    // would have become Z.
    First[0] = N("Z");
    EXPECT_EQ(Volume->IndexNames[0], N("A")) << "a copy";
    const FName None(NAME_None);
    // Nothing in this test assigns these fields, so they still hold what construction gave them.
    // The two index lists filled above are separate members.
    for (FName Name : {Volume->ExitEventName, Volume->SecondExitEventName, Volume->VolumeNames[0],
                       Volume->VolumeNames[1], Volume->Tag, Volume->EventNameA})
        EXPECT_EQ(Name, None);
    ATestCheckPointVolume* CheckPoint = World->AddCheckPoint("CheckPoint", FVector{0, 0, 0, 0});
    // Looks at each name the check point holds, again as construction left it.
    for (FName Name : CheckPoint->CheckPointNames)
        EXPECT_EQ(Name, None);
}

} // namespace
