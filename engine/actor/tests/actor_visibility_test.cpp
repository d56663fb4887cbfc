// The visibility chain's base answers, noise reaching the level's groups,
// and the trace wrappers: which flag sets they trace with and what they
// answer for a scripted hit.
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/own_slots_actor.h"
#include "engine/gameplay/navigation.h"
#include "engine/world/tests/support/scripted_traces.h"
#include "engine/world/tests/support/test_level.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Checks how actors answer visibility, noise and trace calls by feeding them prepared trace
// results and looking at what was asked and returned. The fixture puts three actors on the X axis,
// the viewer at 0, the wall at 50 and the target at 100, but these positions decide no trace: the
// queued answer does. A test that traces first creates an FScriptedTraces, queues its answers in
// the order the calls will use them, then makes the calls and reads the recorded flags, extents
// and end points. Own and Filter set the visibility values by hand, and the recording groups keep
// the alerts they get.
const FVector ZeroVec{0, 0, 0, 0};

// A group whose member answer and alert calls the test sees.
class ARecordingGroup : public TNeutralActorSlots<AGroupAI>
{
    DECLARE_CLASS(ARecordingGroup, AGroupAI, 0, Core)
public:
    ARecordingGroup() {}
    // Answers from the test's own switch, so a group can pass as memberless without a member list
    // being set up.
    s32 HasNoMembers() override { return bEmpty; }
    // Stores the call in place of the group's real reaction, so a test can check the sender, the
    // value and the number of alerts.
    void AlertNearGrenadeLanding(AActor* Actor, u8 Value) override { Alerts.push_back({Actor, Value}); }
    s32 bEmpty = 0;
    std::vector<std::pair<AActor*, u8>> Alerts;
};

// Answers a fixed visibility value of its own and filters nothing.
class AVisibleActor : public AOwnSlotsActor
{
    DECLARE_CLASS(AVisibleActor, AOwnSlotsActor, 0, Core)
public:
    AVisibleActor() {}
    // Keeps the kind byte it was asked with, so a test can see what the caller passed on, and
    // returns the preset value.
    u8 GetOwnVisibility(AActor* Other, u8 Value, s32 Extra) override
    {
        (void)Other, (void)Extra;
        LastKind = Value;
        return Own;
    }
    u8 FilterVisibilityFor(AActor* Viewer, u8 Value, s32 Extra) override
    {
        (void)Viewer, (void)Extra;
        // The sum is cut back to a byte: 3 with a filter of 2 gives 5, and a sum above 255 wraps.
        return u8(Value + Filter);
    }
    u8 Own = 0;
    u8 Filter = 0;
    u8 LastKind = 0;
};

class ActorVisibility : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        Builder = std::make_unique<FTestLevelBuilder>(Pkg, "AV");
        Viewer = Make<AVisibleActor>("Viewer", {0, 0, 0, 0});
        Target = Make<AVisibleActor>("Target", {100, 0, 0, 0});
        Wall = Make<AVisibleActor>("Wall", {50, 0, 0, 0});
    }
    // Undoes SetUp in reverse: the builder goes while the base fixture it was made under is still
    // up.
    void TearDown() override
    {
        Builder.reset();
        EventRecorderTest::TearDown();
    }
    template <class T> T* Make(const char* Name, const FVector& Location)
    {
        T* Actor = Builder->AddActor<T>(Name, 3);
        Actor->Location = Location;
        return Actor;
    }

    std::unique_ptr<FTestLevelBuilder> Builder;
    AVisibleActor* Viewer = nullptr;
    AVisibleActor* Target = nullptr;
    AVisibleActor* Wall = nullptr;
};

TEST_F(ActorVisibility, LineOfSightIsTheTargetBeingTheFirstHit)
{
    struct FCase
    {
        s32 A, B, C;
        u32 Flags;
    };
    // The expected flags start at 119 (0x77). Switch A adds 0x800 (2167), B adds 0x80000 (524407),
    // both together give 526455, and C adds 0x40000 on top.
    FScriptedTraces Traces;
    for (const FCase& Case : {FCase{0, 0, 0, 119}, FCase{1, 0, 0, 2167}, FCase{0, 1, 0, 524407},
                              FCase{1, 1, 0, 526455}, FCase{1, 1, 1, 526455 | 0x40000}})
    {
        Traces.QueueTrace(FScriptedTraces::Blocked(Target, Target->Location, {-1, 0, 0, 0}, 0.9f));
        EXPECT_TRUE(
            Viewer->HasLineOfSightTo(Target->Location, Viewer->Location, Target, Case.A, Case.B, Case.C));
        EXPECT_EQ(Traces.Traces.back().TraceFlags, Case.Flags);
        EXPECT_EQ(Traces.Traces.back().Extent, ZeroVec);
    }
    // The target behind a wall: the wall is the hit that counts.
    Traces.QueueTrace(FScriptedTraces::Blocked(Wall, Wall->Location, {-1, 0, 0, 0}, 0.5f));
    EXPECT_FALSE(Viewer->HasLineOfSightTo(Target->Location, Viewer->Location, Target, 0, 0, 0));
    // A clear trace also means no line of sight here, since the target itself has to be the hit.
    // TraceVisibleFrom treats a clear trace the other way.
    Traces.QueueTrace(FScriptedTraces::Clear());
    EXPECT_FALSE(Viewer->HasLineOfSightTo(Target->Location, Viewer->Location, Target, 0, 0, 0));
}

TEST_F(ActorVisibility, TraceVisibleFromAcceptsNothingOrTheViewer)
{
    FScriptedTraces Traces;
    // The three answers are used up in this order by the three calls below: nothing hit, the
    // viewer hit, the wall hit.
    Traces.QueueTrace(FScriptedTraces::Clear());
    Traces.QueueTrace(FScriptedTraces::Blocked(Viewer, Viewer->Location, {1, 0, 0, 0}, 0.99f));
    Traces.QueueTrace(FScriptedTraces::Blocked(Wall, Wall->Location, {1, 0, 0, 0}, 0.5f));
    EXPECT_TRUE(Target->TraceVisibleFrom(Viewer->Location, Viewer));
    EXPECT_TRUE(Target->TraceVisibleFrom(Viewer->Location, Viewer));
    EXPECT_FALSE(Target->TraceVisibleFrom(Viewer->Location, Viewer));
    // 526423 is 0x80857, the line-of-sight set 526455 with A and B on, less bit 0x20.
    EXPECT_EQ(Traces.Traces[0].TraceFlags, 526423u);
    EXPECT_EQ(Traces.Traces[0].Start, Target->Location);
    EXPECT_EQ(Traces.Traces[0].End, Viewer->Location);
}

TEST_F(ActorVisibility, SeeingNeedsAPositiveSignedModifier)
{
    // The target's own value, filtered by the viewer.
    Target->Own = 3;
    Viewer->Filter = 2;
    EXPECT_EQ(Target->GetVisibilityModifier(Viewer, 7, 0), 5);
    EXPECT_EQ(Target->LastKind, 7);
    EXPECT_TRUE(Target->CanSeeActor(7, Viewer->Location, Viewer));
    // Read as signed bytes these are 0, -128 and -1. An unsigned test for above zero would wrongly
    // let the last two through.
    for (u8 Own : {u8(0), u8(0x80), u8(0xFF)})
    {
        Target->Own = Own;
        Viewer->Filter = 0;
        EXPECT_FALSE(Target->CanSeeActor(7, Viewer->Location, Viewer)) << int(Own);
    }
}

TEST_F(ActorVisibility, CheckActorVisibilityTracesThenAsksTheTarget)
{
    UClass* Class = MakeRecordingClass("VisViewer", {"GetActorVisibility"}, AVisibleActor::StaticClass());
    auto* Looker = static_cast<AVisibleActor*>(Spawn(Class, "Looker"));
    // Looker is spawned directly and not through the builder, so its level and level info are set
    // by hand.
    Looker->Level = Builder->Level;
    Looker->LevelInfo = Builder->Info;
    FScriptedTraces Traces;

    Traces.QueueTrace(FScriptedTraces::Blocked(Wall, Wall->Location, {1, 0, 0, 0}, 0.5f));
    // A value of 1 would be enough to be seen, so the refusal below can only come from the blocked
    // line.
    Target->Own = 1;
    EXPECT_FALSE(Looker->CheckActorVisibility(Target));
    EXPECT_TRUE(Recorded.empty()) << "a blocked line asks no script";

    Traces.QueueTrace(FScriptedTraces::Clear());
    EXPECT_TRUE(Looker->CheckActorVisibility(Target));
    ASSERT_EQ(Recorded.size(), 1u);
    EXPECT_EQ(Recorded[0].Object, Looker);
    EXPECT_EQ(Target->LastKind, 0) << "the script's byte starts at 0";
}

TEST_F(ActorVisibility, GrenadeNoiseAlertsAlertableGroupsWithMembers)
{
    auto* Alertable = Make<ARecordingGroup>("Alertable", ZeroVec);
    auto* Calm = Make<ARecordingGroup>("Calm", ZeroVec);
    auto* Empty = Make<ARecordingGroup>("Empty", ZeroVec);
    // Calm and Empty each miss just one condition: Calm lacks bit 0x20, while Empty has the bit
    // but reports no members.
    Alertable->GroupFlags = 0x20;
    Calm->GroupFlags = 0x10;
    Empty->GroupFlags = 0x20;
    Empty->bEmpty = 1;
    // Start from an empty list so that it holds exactly the four entries added below. One of them
    // is null, which the walk over the groups has to step over.
    Builder->Level->GroupActors = {};
    for (AGroupAI* G : {static_cast<AGroupAI*>(Alertable), static_cast<AGroupAI*>(nullptr),
                        static_cast<AGroupAI*>(Calm), static_cast<AGroupAI*>(Empty)})
        Builder->Level->GroupActors.AddItem(G);

    Viewer->MakeNoise(17, ZeroVec, 1.0f, 100.0f);
    EXPECT_TRUE(Alertable->Alerts.empty()) << "only kind 18 reaches the groups";
    Viewer->MakeNoise(18, ZeroVec, 1.0f, 100.0f);
    ASSERT_EQ(Alertable->Alerts.size(), 1u);
    EXPECT_EQ(Alertable->Alerts[0].first, Viewer);
    EXPECT_EQ(Alertable->Alerts[0].second, 1);
    EXPECT_TRUE(Calm->Alerts.empty());
    EXPECT_TRUE(Empty->Alerts.empty());
}

TEST_F(ActorVisibility, TraceWrappersPickTheirFlagsAndCopyTheHit)
{
    struct FCase
    {
        bool bActors, bMaterial, bSourceBlock, bDropBit0;
        u32 Flags;
    };
    FScriptedTraces Traces;
    const FVector Extent{2, 2, 2, 0};
    // The base set is 87 (0x57). Tracing actors adds 0x20 (119), asking for a material adds 0x200
    // (599), the source-block switch adds 0x400, and the last switch clears bit 0 (119 becomes
    // 118).
    for (const FCase& Case :
         {FCase{false, false, false, false, 87}, FCase{true, false, false, false, 119},
          FCase{false, true, false, false, 599}, FCase{true, true, true, false, 631 | 0x400},
          FCase{true, false, false, true, 118}})
    {
        // The hit point differs from the wall's own location (50, 0, 0), so the check below fails
        // if the actor's position is returned in place of the hit's.
        FScriptedTraces::FTraceAnswer Answer =
            FScriptedTraces::Blocked(Wall, {48, 1, 2, 0}, {-1, 0, 0, 0}, 0.5f);
        Traces.QueueTrace(Answer);
        FVector HitLocation, HitNormal;
        // A non-null marker that is never dereferenced. It shows that Trace writes the material
        // even when the hit has none.
        UMaterial* Material = reinterpret_cast<UMaterial*>(1);
        AActor* Hit =
            Viewer->Trace(HitLocation, HitNormal, Target->Location, Viewer->Location, Case.bActors, Extent,
                          Case.bMaterial ? &Material : nullptr, Case.bSourceBlock, Case.bDropBit0);
        EXPECT_EQ(Hit, Wall);
        EXPECT_EQ(HitLocation, (FVector{48, 1, 2, 0}));
        EXPECT_EQ(HitNormal, (FVector{-1, 0, 0, 0}));
        if (Case.bMaterial)
        {
            EXPECT_EQ(Material, nullptr);
        }
        EXPECT_EQ(Traces.Traces.back().TraceFlags, Case.Flags);
        EXPECT_EQ(Traces.Traces.back().Extent, Extent);
    }

    Traces.QueueTrace(FScriptedTraces::Clear());
    EXPECT_TRUE(Viewer->FastTrace(Target->Location, Viewer->Location, ZeroVec, 0x46));
    // 0x46 lacks bit 0x80, so finding 0xC6 here shows that FastTrace adds it to the caller's
    // flags.
    EXPECT_EQ(Traces.Traces.back().TraceFlags, 0x46u | 0x80u);
    Traces.QueueTrace(FScriptedTraces::Blocked(Wall, Wall->Location, {-1, 0, 0, 0}, 0.5f));
    EXPECT_FALSE(Viewer->FastTrace(Target->Location, Viewer->Location, ZeroVec, 0x46));
}

} // namespace
