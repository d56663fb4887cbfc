// The walkers, the battle suit and the AI professional ticking their
// mounted actors; the creature's surroundings probe and its line check
// against one actor; the stalactite's trace native.
#include "game/creatures.h"
#include "game/tests/support/korvath_doubles.h"

#include "core/tests/support/test_values.h"
#include "engine/render/tests/support/fake_primitives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Runs creature ticks and script natives against a world whose trace answers are queued
// beforehand, then compares results, written outs and recorded queries with expected values.
// Mounted actors share one list of names, which grows as they tick until a test clears it. Natives
// take their operands as text, where LocalVariable V0 to V2 stand for the fixture's local slots;
// these are filled before a run and read back after it. A trace answer has to be queued before the
// call that consumes it.
class ATestKVTSkrel : public TEPawnSlots<AKVTAbstractSkrel>
{
    DECLARE_CLASS(ATestKVTSkrel, AKVTAbstractSkrel, 0, Core)
public:
    ATestKVTSkrel() {}
};

class ATestKVTTromk : public TEPawnSlots<AKVTAbstractTromk>
{
    DECLARE_CLASS(ATestKVTTromk, AKVTAbstractTromk, 0, Core)
public:
    ATestKVTTromk() {}
};

class ATestKVTBattleSuit : public TEPawnSlots<AKVTAbstractBattleSuit>
{
    DECLARE_CLASS(ATestKVTBattleSuit, AKVTAbstractBattleSuit, 0, Core)
public:
    ATestKVTBattleSuit() {}
};

class ATestKVTGrolm : public TEPawnSlots<AKVTAbstractGrolm>
{
    DECLARE_CLASS(ATestKVTGrolm, AKVTAbstractGrolm, 0, Core)
public:
    ATestKVTGrolm() {}
};

class ATestKVTStalactite : public TNeutralActorSlots<AKVTAbstractStalactite>
{
    DECLARE_CLASS(ATestKVTStalactite, AKVTAbstractStalactite, 0, Core)
public:
    ATestKVTStalactite() {}
};

// An actor whose trace-primitive query hands out Primitive and notes the
// source and flags it was asked with.
class ALineCheckTarget : public TNeutralActorSlots<AActor>
{
    DECLARE_CLASS(ALineCheckTarget, AActor, 0, Core)
public:
    ALineCheckTarget() {}
    // Notes the query before answering, so a refusal is recorded too. While Primitive is null the
    // caller meets an actor that ignores the trace.
    UPrimitive* AcceptsTrace(AActor* Source, u32 TraceFlags) override
    {
        Asked.push_back({Source, TraceFlags});
        return Primitive;
    }
    UPrimitive* Primitive = nullptr;
    std::vector<std::pair<AActor*, u32>> Asked;
};

namespace
{

class Creatures : public KorvathCompanionTest
{
protected:
    std::vector<std::string> Order; // names as the world makes them, with its prefix "KP"
    // The new actor keeps a pointer to Order, so mounts of different creatures append to the same
    // list.
    AMountedTickActor* Mount(const char* Name)
    {
        auto* Actor = World->AddActor<AMountedTickActor>(Name);
        Actor->Order = &Order;
        // A low value beneath the frame stamp's bits: stamped with 4 << 16 it must read 0x40005,
        // which shows that the 5 was kept.
        Actor->TickSlot = 5;
        return Actor;
    }
    // Slots are 16 bytes apart, so Index 2 reads from byte 32. The bytes are copied, which avoids
    // alignment and aliasing trouble; T has to be trivially copyable and no larger than a slot.
    template <class T> T Local(s32 Index) const
    {
        T Value;
        std::memcpy(&Value, Locals + 16 * Index, sizeof(T));
        return Value;
    }
    template <class T> void SetLocal(s32 Index, const T& Value)
    {
        std::memcpy(Locals + 16 * Index, &Value, sizeof(T));
    }
};

TEST_F(Creatures, TheWalkersTickTheirMountedActorsAfterThemselves)
{
    const FFrameStampScope Stamp(4u << 16);
    auto* Skrel = World->AddActor<ATestKVTSkrel>("KCSkrel");
    EXPECT_EQ(Skrel->Tick(0.03f, 0), 1) << "nothing mounted: the pawn's tick still runs";
    Skrel->MountedActor1 = Mount("KCSkrelMount");
    EXPECT_EQ(Skrel->Tick(0.03f, 0), 1);
    EXPECT_EQ(Order, (std::vector<std::string>{"KPKCSkrelMount"}));
    EXPECT_EQ(Skrel->MountedActor1->TickSlot, (4u << 16) | 5) << "stamped, the row kept";

    Order.clear();
    auto* Tromk = World->AddActor<ATestKVTTromk>("KCTromk");
    Tromk->MountedActor1 = Mount("KCTromk1");
    Tromk->MountedActor2 = Mount("KCTromk2");
    Tromk->MountedActor3 = Mount("KCTromk3");
    // All three mounts are set but the flag is not, so the first alone is ticked.
    EXPECT_EQ(Tromk->Tick(0.03f, 0), 1);
    EXPECT_EQ(Order, (std::vector<std::string>{"KPKCTromk1"})) << "the other two are the level's";
    Order.clear();
    // With the flag the second and third mounts join in, and a null second one does not stop the
    // third.
    Tromk->WalkerFlags |= WALKER_TicksAllMounts;
    Tromk->MountedActor2 = nullptr; // destroyed and cleared by script
    Tromk->Tick(0.03f, 0);
    EXPECT_EQ(Order, (std::vector<std::string>{"KPKCTromk1", "KPKCTromk3"}));
}

TEST_F(Creatures, TheBattleSuitTicksItsSixActorsInItsOwnOrder)
{
    auto* Suit = World->AddActor<ATestKVTBattleSuit>("KCSuit");
    for (s32 i = 0; i < KVT_SUIT_ACTORS; i++)
        Suit->SuitActors[i] = Mount(("KCSuit" + std::to_string(i)).c_str());
    EXPECT_EQ(Suit->Tick(0.02f, 0), 1);
    // Not index order: 2 goes before 1, and 5 before 4. A plain loop from 0 to 5 would fail here.
    EXPECT_EQ(Order, (std::vector<std::string>{"KPKCSuit0", "KPKCSuit2", "KPKCSuit1", "KPKCSuit3",
                                               "KPKCSuit5", "KPKCSuit4"}));
    // One entry of 0.02 proves a single tick with the suit's own delta.
    EXPECT_EQ(static_cast<AMountedTickActor*>(Suit->SuitActors[4])->Ticks, (std::vector<float>{0.02f}));
}

TEST_F(Creatures, TheProbeTurnsTheNearestOverlapIntoAHorizontalPush)
{
    auto* Grolm = World->AddActor<ATestKVTGrolm>("KCGrolm");
    Grolm->Location = V(10, 20, 30);
    Grolm->CollisionRadius = 25;
    Grolm->CollisionHeight = 45;
    struct FCase
    {
        FVector Normal;
        bool bActor;
        FVector Push;
        bool bResult;
    };
    // The push is the normal with Z dropped, then scaled to unit length: (0.6, 0, 0.8) becomes
    // (0.6, 0, 0) and so (1, 0, 0). A floor leaves nothing to scale and gives zero. The result
    // follows whether an actor was named, not whether there is a push, so the floor case is still
    // true.
    const FCase Cases[] = {
        {V(0, -1, 0), true, V(0, -1, 0), true},             // a vertical wall
        {V(0.6f, 0, 0.8f), true, V(1, 0, 0), true},         // a slope: made level and unit
        {V(0, 0, 1), true, V(0, 0, 0), true},               // floor only
        {V(0.8f, 0.6f, 0), false, V(0.8f, 0.6f, 0), false}, // level geometry names no actor
    };
    for (const FCase& C : Cases)
    {
        FScriptedTraces::FSpotAnswer Hit = FScriptedTraces::Taken(C.bActor ? World->AIPawn : nullptr);
        Hit.Hit.Normal = C.Normal;
        World->Traces.QueueSpot(FScriptedTraces::SPOT_Nearest, Hit);
        EXPECT_EQ(RunOn<u32>(Grolm, &AKVTAbstractGrolm::execProbeSurroundings), u32(C.bResult));
        // X and Y allow for rounding in the scaling; Z must be exactly zero or the push would not
        // be level.
        EXPECT_NEAR(Grolm->PushDirection.X, C.Push.X, 1e-5f);
        EXPECT_NEAR(Grolm->PushDirection.Y, C.Push.Y, 1e-5f);
        EXPECT_EQ(Grolm->PushDirection.Z, 0.0f);
    }
    // The last case left (0.8, 0.6, 0) in PushDirection, so the zero below shows that a probe
    // finding nothing clears it.
    World->Traces.QueueSpot(FScriptedTraces::SPOT_Nearest, FScriptedTraces::Free());
    EXPECT_FALSE(Grolm->ProbeSurroundings());
    EXPECT_EQ(Grolm->PushDirection, V(0, 0, 0)) << "nothing near";
    // Against the creature's own height of 30, radius 25 and collision height 45, the box is
    // centred 20 higher, is 10 larger in radius and 5 less in height.
    const auto& Spot = World->Traces.Spots.back();
    EXPECT_EQ(Spot.Location, V(10, 20, 50));
    EXPECT_EQ(Spot.Extent, V(35, 35, 40));
}

TEST_F(Creatures, TheLineCheckAsksItsOneActorAndWritesOnlyAHit)
{
    auto* Grolm = World->AddActor<ATestKVTGrolm>("KCLineGrolm");
    Grolm->Location = V(1, 2, 3);
    auto* Target = World->AddActor<ALineCheckTarget>("KCLineTarget");
    auto* Primitive = new (Pkg, N("KCLinePrimitive")) UFakePrimitive;
    // Three outs (bone, location, normal) and the end point. Start, the boolean and the extent are
    // left off, so the native has to fall back on its own values.
    const char* Operands = "LocalVariable V0 LocalVariable V1 LocalVariable V2 VectorConst 10 0 0";
    // A marker in the location out: finding 7, 7, 7 afterwards means that nothing was written.
    SetLocal(1, V(7, 7, 7));

    // Mended: no actor to check against answers none.
    EXPECT_EQ(RunOn<AActor*>(Grolm, &AKVTAbstractGrolm::execLineCheckActor, Operands), nullptr);
    // An actor that ignores traces of these flags: none, outs unchanged.
    Grolm->LineCheckActor = Target;
    EXPECT_EQ(RunOn<AActor*>(Grolm, &AKVTAbstractGrolm::execLineCheckActor, Operands), nullptr);
    // A count of one also shows that the earlier run, with no actor set, did not ask Target.
    ASSERT_EQ(Target->Asked.size(), 1u);
    EXPECT_EQ(Target->Asked[0], (std::pair<AActor*, u32>{Grolm, 0x53u}));
    EXPECT_EQ(Local<FVector>(1), V(7, 7, 7));

    // A miss of its primitive: none, outs unchanged.
    Target->Primitive = Primitive;
    EXPECT_EQ(RunOn<AActor*>(
                  Grolm, &AKVTAbstractGrolm::execLineCheckActor,
                  "LocalVariable V0 LocalVariable V1 LocalVariable V2 VectorConst 10 0 0 VectorConst 5 5 5 "
                  "True VectorConst 2 2 2"),
              nullptr);
    ASSERT_EQ(Primitive->Script.Checks.size(), 1u);
    const auto& Check = Primitive->Script.Checks[0];
    EXPECT_EQ(Check.Owner, Target);
    // The end point arrives as the check's location; the start is a separate field.
    EXPECT_EQ(Check.Location, V(10, 0, 0));
    EXPECT_EQ(Check.Start, V(5, 5, 5));
    EXPECT_EQ(Check.Extent, V(2, 2, 2));
    // 0x53 | 0x100: one more bit than the short operand list asked with.
    EXPECT_EQ(Check.TraceFlags, 0x153u) << "widened";
    EXPECT_EQ(Local<FVector>(1), V(7, 7, 7));

    // A hit: the bone, location and normal, and the hit actor.
    Primitive->Script.LineResult = 0;
    Primitive->Script.HitTemplate.Actor = Target;
    Primitive->Script.HitTemplate.Location = V(4, 0, 0);
    Primitive->Script.HitTemplate.Normal = V(-1, 0, 0);
    Primitive->Script.HitTemplate.Bone = N("KCBone").GetIndex();
    EXPECT_EQ(RunOn<AActor*>(Grolm, &AKVTAbstractGrolm::execLineCheckActor, Operands), Target);
    EXPECT_EQ(Primitive->Script.Checks.back().Start, V(1, 2, 3)) << "no start: the creature's location";
    EXPECT_EQ(Primitive->Script.Checks.back().Extent, V(0, 0, 0)) << "no extent: a line";
    // A name out holds the name's index, hence the read as u32.
    EXPECT_EQ(Local<u32>(0), N("KCBone").GetIndex());
    EXPECT_EQ(Local<FVector>(1), V(4, 0, 0));
    EXPECT_EQ(Local<FVector>(2), V(-1, 0, 0));
}

TEST_F(Creatures, TheStalactiteTraceAlwaysWritesItsOuts)
{
    auto* Stalactite = World->AddActor<ATestKVTStalactite>("KCStalactite");
    Stalactite->Location = V(0, 0, 100);
    // All three outs begin with stale values because here, unlike in the line check, a clear trace
    // must overwrite them.
    SetLocal(0, N("KCOld").GetIndex());
    SetLocal(1, V(7, 7, 7));
    SetLocal(2, V(8, 8, 8));
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    EXPECT_EQ(RunOn<AActor*>(Stalactite, &AKVTAbstractStalactite::execTraceHit,
                             "LocalVariable V0 LocalVariable V1 LocalVariable V2 VectorConst 0 0 0"),
              nullptr);
    EXPECT_EQ(Local<u32>(0), 0u) << "None";
    EXPECT_EQ(Local<FVector>(1), V(0, 0, 0));
    EXPECT_EQ(Local<FVector>(2), V(0, 0, 0));
    ASSERT_EQ(World->Traces.Traces.size(), 1u);
    EXPECT_EQ(World->Traces.Traces[0].Source, Stalactite);
    EXPECT_EQ(World->Traces.Traces[0].Start, V(0, 0, 100));
    EXPECT_EQ(World->Traces.Traces[0].Extent, V(0, 0, 0));
    EXPECT_EQ(World->Traces.Traces[0].TraceFlags, 0x100857u);

    FScriptedTraces::FTraceAnswer Hit =
        FScriptedTraces::Blocked(World->AIPawn, V(0, 0, 40), V(0, 0, 1), 0.6f);
    // The arguments of Blocked carry no bone, so it is added to the answer before queueing.
    Hit.Hit.Bone = N("KCHead").GetIndex();
    World->Traces.QueueTrace(Hit);
    EXPECT_EQ(RunOn<AActor*>(
                  Stalactite, &AKVTAbstractStalactite::execTraceHit,
                  "LocalVariable V0 LocalVariable V1 LocalVariable V2 VectorConst 0 0 0 VectorConst 0 0 90 "
                  "True VectorConst 3 3 3"),
              World->AIPawn);
    EXPECT_EQ(Local<u32>(0), N("KCHead").GetIndex());
    EXPECT_EQ(Local<FVector>(1), V(0, 0, 40));
    EXPECT_EQ(Local<FVector>(2), V(0, 0, 1));
    // Index 0 is still the first run's trace. The start operand now replaces the stalactite's
    // location.
    EXPECT_EQ(World->Traces.Traces[1].Start, V(0, 0, 90));
    EXPECT_EQ(World->Traces.Traces[1].Extent, V(3, 3, 3));
    // 0x100857 | 0x100: the same added bit as in the line check's longer call.
    EXPECT_EQ(World->Traces.Traces[1].TraceFlags, 0x100957u);
}

} // namespace
