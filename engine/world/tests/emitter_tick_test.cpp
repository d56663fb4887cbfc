// The emitter actor: its one set-up from the seeded generator, the kill, the
// tick (start delays, the one warm-up, finished emitters, the collision
// bound, the end of the effect), its draw around the frame's display list,
// its collision answer, its release and its set-up when first parked.
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/frand_script.h"
#include "engine/world/tests/support/test_level.h"

#include "engine/gameplay/volumes.h"
#include "engine/render/material.h"
#include "engine/render/particle_emitter.h"
#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/render/tests/support/fake_render_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// An emitter whose slots record their calls; updates answer Alive.
class UFakeParticleEmitter : public UParticleEmitter
{
    DECLARE_CLASS(UFakeParticleEmitter, UParticleEmitter, 0, Core)
public:
    // Add sets only the flags and the list entry, so Owner, the started flag and the active time
    // that the tests read back were written by the actor's own code.
    UFakeParticleEmitter() {}
    // Takes the count but creates no particles, so all the numbers a test sees come from what it
    // sets on the fake itself.
    void Initialize(s32 Count) override { MaxParticles = Count; }
    // Counts the call and leaves EmitterFlags alone, so a finished emitter does not lose
    // PEF_Finished through this call.
    void Reset() override { Resets++; }
    s32 UpdateParticles(float Seconds) override
    {
        Updates.push_back(Seconds);
        // The tick stores this answer in ActiveParticles, which the running test shows by setting
        // Alive to 9.
        return Alive;
    }
    s32 Render(FRenderInterface* RI, void* SceneView, void* DrawContext) override
    {
        // Owner is copied at the moment of the call. Add never sets it, so a matching value in the
        // record shows that the actor filled it in before it called Render.
        Draws.push_back({RI, SceneView, DrawContext, Owner});
        return 0;
    }
    struct FDraw
    {
        FRenderInterface* RI;
        void* SceneView;
        void* DrawContext;
        AEmitter* Owner;
    };
    std::vector<float> Updates;
    std::vector<FDraw> Draws;
    s32 Resets = 0;
    s32 Alive = 4;
};

class EmitterActor : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first because the builder creates its level inside the object
        // system; TearDown goes the other way round. Level is borrowed from the builder and must
        // not be used once Builder is reset.
        EventRecorderTest::SetUp();
        Builder = std::make_unique<FTestLevelBuilder>(Package(), "EM");
        Level = Builder->Level;
    }
    void TearDown() override
    {
        Builder.reset();
        EventRecorderTest::TearDown();
    }
    UObject* Package() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("EmitterTests", 1)); }
    // An emitter actor in the every-frame row, set up already unless asked
    // not to be; with an answer, its class handles "DestroyActorPool" with it.
    AEmitter* Actor(const char* Name, s32 DestroyAnswer = -1, bool bSetUp = true)
    {
        AEmitter* Emitter;
        // A negative answer means a plain AEmitter with no recording handler, so Recorded stays
        // empty even if the actor would have asked its script.
        if (DestroyAnswer < 0)
            Emitter = Builder->AddActor<AEmitter>(Name);
        else
        {
            // The handler hangs on the class, not on the actor, so each answering actor gets its
            // own class, named after it. Two answering actors with the same Name would clash.
            UClass* Class = MakeClass((std::string(Name) + "Class").c_str(), AEmitter::StaticClass());
            AddRecordingHandler(Class, "DestroyActorPool", DestroyAnswer);
            FinishClass(Class);
            // The new class borrows the defaults of AEmitter, and this has to be in place before
            // Spawn creates an actor from it.
            Class->Defaults = AEmitter::StaticClass()->Defaults;
            Emitter = static_cast<AEmitter*>(Spawn(Class, Name));
            // This branch does not go through AddActor, so the links to the level are made by
            // hand. AddItem has to run before MoveToTickRow, because the index it returns is what
            // tells the level which entry to move.
            Emitter->Level = Level;
            Emitter->LevelInfo = Builder->Info;
            Emitter->LevelIndex = Level->Actors.AddItem(Emitter);
            Level->MoveToTickRow(Emitter, Emitter->LevelIndex, -1, 2);
        }
        // A marker of 1 makes the first tick skip the set-up. Such an actor draws nothing from the
        // random script and has no ParticleMaterial, which keeps the draw counts in the later
        // tests down to the draws they are about.
        if (bSetUp) Emitter->SetupMarker = 1;
        return Emitter;
    }
    UFakeParticleEmitter* Add(AEmitter* Owner, u32 Flags = 0)
    {
        // The list length makes the name unique per owner, and null entries count too: in the kill
        // test the names are KillP0 and KillP2, because the null takes index 1.
        const std::string Name =
            std::string(Owner->GetName()) + "P" + std::to_string(Owner->ParticleSystems.Num());
        auto* Emitter = new (Package(), FName::FromText(Name.c_str(), 1)) UFakeParticleEmitter;
        Emitter->EmitterFlags = Flags;
        Owner->ParticleSystems.AddItem(Emitter);
        return Emitter;
    }
    static bool Destroyed(AEmitter* Emitter) { return Emitter->IsBeingDeleted() != 0; }

    std::unique_ptr<FTestLevelBuilder> Builder;
    UTestLevel* Level = nullptr;
};

TEST_F(EmitterActor, SetUpDrawsTheSpawnVectorThenTheResetDelayOnce)
{
    AEmitter* Emitter = Actor("Setup", -1, false);
    // Each pair is a minimum and a maximum, and a draw runs from the maximum down. X is 20 + (10 −
    // 20) × 0.25 = 17.5, Y is 4 − 8 × 0.5 = 0, Z is 100 − 100 × 0.75 = 25, and the delay is 3 − 2
    // × 0.1 = 2.8.
    Emitter->ResetRange[0] = {10, 20};
    Emitter->ResetRange[1] = {-4, 4};
    Emitter->ResetRange[2] = {0, 100};
    Emitter->ResetDelayMin = 1;
    Emitter->ResetDelayMax = 3;
    // The order of the four values matters: X, Y, Z, then the delay. All four differ, so a swapped
    // draw would show up as a wrong result.
    ScopedFrandScript Frand({}, {0.25f, 0.5f, 0.75f, 0.1f});

    Emitter->InitializeEmitter();
    EXPECT_EQ(Emitter->SetupMarker, 1);
    EXPECT_FLOAT_EQ(Emitter->SpawnVector.X, 17.5f); // Max + (Min − Max) × r
    EXPECT_FLOAT_EQ(Emitter->SpawnVector.Y, 0.0f);
    EXPECT_FLOAT_EQ(Emitter->SpawnVector.Z, 25.0f);
    EXPECT_FLOAT_EQ(Emitter->ResetTimer, 2.8f);
    EXPECT_EQ(Frand.Draws(1), 4);
    UParticleMaterial* Material = Emitter->ParticleMaterial;
    ASSERT_NE(Material, nullptr);
    EXPECT_TRUE(Material->IsA(UParticleMaterial::StaticClass()));

    // The marker is already 1, so the second call must neither draw again nor replace the
    // material; a repeat would move the spawn vector of an effect that is already running.
    Emitter->InitializeEmitter();
    EXPECT_EQ(Frand.Draws(1), 4);
    EXPECT_EQ(Emitter->ParticleMaterial, Material);
    EXPECT_FLOAT_EQ(Emitter->SpawnVector.X, 17.5f);
    EXPECT_FLOAT_EQ(Emitter->ResetTimer, 2.8f);

    // The first tick sets an actor up too, and only once.
    AEmitter* Ticked = Actor("Ticked", -1, false);
    // Four more draws bring the count from 4 to 8. The second tick must leave it at 8.
    Ticked->Tick(0.1f, 0);
    EXPECT_EQ(Ticked->SetupMarker, 1);
    EXPECT_NE(Ticked->ParticleMaterial, nullptr);
    EXPECT_EQ(Frand.Draws(1), 8);
    Ticked->Tick(0.1f, 0);
    EXPECT_EQ(Frand.Draws(1), 8);
}

TEST_F(EmitterActor, TheFirstParkingOfAnEmitterClassSetsItUp)
{
    // Both actors are made without an answer and so share the plain AEmitter class, which sends
    // them to the same pool. The second one finds that pool already there and keeps a marker of 0.
    AEmitter* First = Actor("ParkedA", -1, false);
    Level->AddActorInPool(First);
    EXPECT_EQ(First->SetupMarker, 1);
    // Only a new pool's first actor is set up there.
    AEmitter* Second = Actor("ParkedB", -1, false);
    Level->AddActorInPool(Second);
    EXPECT_EQ(Second->SetupMarker, 0);
}

TEST_F(EmitterActor, DoKillStopsEveryEmitterAndTurnsAutoResetIntoDestroyWhenDone)
{
    AEmitter* Emitter = Actor("Kill");
    // The kill trades 0x2 for 0x1 and leaves 0x4 as it was, so 0x6 becomes 0x5. From then on the
    // actor ends when its emitters are done instead of starting over.
    Emitter->EmitterActorFlags = 0x2 | 0x4;
    const u32 Flags = PEF_AutomaticRate | PEF_Respawn | PEF_DisableWhenDone | PEF_ResetWhenDone | PEF_Started;
    UFakeParticleEmitter* A = Add(Emitter, Flags);
    // The null between the two emitters checks that the loop steps over a gap and still reaches B.
    Emitter->ParticleSystems.AddItem(nullptr);
    UFakeParticleEmitter* B = Add(Emitter, Flags);
    for (UFakeParticleEmitter* P : {A, B})
        P->ParticlesPerSecond = P->InitialParticlesPerSecond = 5.0f;

    Emitter->KillEmitters();
    EXPECT_EQ(Emitter->EmitterActorFlags, 0x1u | 0x4u);
    for (UFakeParticleEmitter* P : {A, B})
    {
        // Of the five flags given, only PEF_Started survives. With respawn, reset and disable gone
        // and both rates at zero, nothing is left that would restart the emitter.
        EXPECT_EQ(P->EmitterFlags, u32(PEF_Started));
        EXPECT_EQ(P->ParticlesPerSecond, 0.0f);
        EXPECT_EQ(P->InitialParticlesPerSecond, 0.0f);
        EXPECT_EQ(P->bStopSpawning, 1u);
    }
}

TEST_F(EmitterActor, AStartDelayHoldsTheEmitterRunningWithoutUpdates)
{
    AEmitter* Emitter = Actor("Delay", 1); // asked, the script keeps it
    Emitter->EmitterActorFlags = 0x1;
    Emitter->SpawnVector = {1, 2, 3, 0};
    // The emitter is finished from the start, so the delay is the only thing that keeps the effect
    // from ending on the first tick.
    UFakeParticleEmitter* P = Add(Emitter, PEF_Finished);
    P->InitialDelay = 0.5f;

    Emitter->Tick(0.2f, 0);
    EXPECT_FLOAT_EQ(P->InitialDelay, 0.3f);
    EXPECT_TRUE(P->Updates.empty());
    EXPECT_EQ(P->SpawnOffset[0], 0.0f); // nothing else happens to it
    EXPECT_TRUE(Recorded.empty());      // not done
    EXPECT_FALSE(Destroyed(Emitter));

    // The remaining 0.3 is less than the 0.4 step, so the delay stops at exactly 0 instead of
    // −0.1. The emitter is then handled in the same tick: it gets its spawn offset, counts as
    // finished, and the script is asked. Its answer of 1 keeps the actor alive.
    Emitter->Tick(0.4f, 0);
    EXPECT_EQ(P->InitialDelay, 0.0f);
    EXPECT_EQ(P->SpawnOffset[2], 3.0f);
    EXPECT_EQ(EventNames(), std::vector<std::string>{"DestroyActorPool"});
    EXPECT_FALSE(Destroyed(Emitter));
}

TEST_F(EmitterActor, WarmUpRunsOnceWithItsOwnStep)
{
    AEmitter* Emitter = Actor("Warm");
    UFakeParticleEmitter* P = Add(Emitter);
    // The rate gives both the number of steps and their length, 1 / 10 = 0.1 seconds. The mean
    // lifetime is used rather than a random one, so no draw is scripted here.
    P->WarmupRate = 10.0f;
    P->WarmupTime = 0.5f;
    P->LifetimeRange = {2.0f, 4.0f}; // mean 3: 10 × 3 × 0.5 = 15 steps of 0.1
    UFakeParticleEmitter* Cold = Add(Emitter);
    Cold->WarmupRate = 10.0f; // no warm-up time: none, but marked warmed up

    // Three ticks of 0.25 start at active times 0, 0.25 and 0.5, all below the one-second limit
    // for updates, so each adds one normal update.
    for (s32 i = 0; i < 3; i++)
        Emitter->Tick(0.25f, 0);
    // The first tick alone makes 16 updates, 15 of warm-up and then its own, for 18 in total. The
    // vectors are compared exactly, so the warm-up step must be the same float as 0.1f.
    std::vector<float> Expected(15, 0.1f);
    Expected.insert(Expected.end(), {0.25f, 0.25f, 0.25f});
    EXPECT_EQ(P->Updates, Expected);
    EXPECT_TRUE(P->EmitterFlags & PEF_WarmedUp);
    EXPECT_EQ(Cold->Updates, (std::vector<float>{0.25f, 0.25f, 0.25f}));
    EXPECT_TRUE(Cold->EmitterFlags & PEF_WarmedUp);
}

TEST_F(EmitterActor, RunningEmittersUpdateForTheirFirstSecondUnlessAlwaysUpdated)
{
    AEmitter* Emitter = Actor("Run");
    // The actor's flag 0x4 forces PEF_Derived on each of its emitters, whatever they ask for
    // themselves.
    Emitter->EmitterActorFlags = 0x4;
    UFakeParticleEmitter* Brief = Add(Emitter);
    // PEF_AlwaysUpdate lifts the one-second limit, and PEF_Initialised marks the emitter as
    // already set up, which is why it does not get PEF_Reported below.
    UFakeParticleEmitter* Always = Add(Emitter, PEF_AlwaysUpdate | PEF_Initialised);
    Always->Alive = 9;

    for (s32 i = 0; i < 4; i++)
        Emitter->Tick(0.5f, 0);
    // Active time 0, 0.5, 1.0, 1.5: updated while below 1.
    EXPECT_EQ(Brief->Updates.size(), 2u);
    // Four ticks of 0.5 leave 1.5 and not 2, because the first tick starts the clock at 0 and only
    // the later ones add their step.
    EXPECT_FLOAT_EQ(Brief->ActiveTime, 1.5f);
    EXPECT_EQ(Always->Updates.size(), 4u);
    EXPECT_EQ(Always->ActiveParticles, 9);
    for (UFakeParticleEmitter* P : {Brief, Always})
    {
        EXPECT_EQ(P->Owner, Emitter);
        EXPECT_TRUE(P->EmitterFlags & PEF_Started);
        EXPECT_TRUE(P->EmitterFlags & PEF_Derived); // forced by the actor's flag 0x4
    }
    // Only an emitter not yet set up takes the reported flag, and the actor
    // sees it from the next tick on.
    EXPECT_TRUE(Brief->EmitterFlags & PEF_Reported);
    EXPECT_FALSE(Always->EmitterFlags & PEF_Reported);
    EXPECT_EQ(Emitter->EmitterState, 0x1u);

    // A pass of the tick type 1 sets up but runs no emitter.
    Emitter->EmitterActorFlags = 0;
    Brief->EmitterFlags |= PEF_DerivedRequest;
    Emitter->Tick(0.5f, 1);
    EXPECT_EQ(Always->Updates.size(), 4u);
    Emitter->Tick(0.5f, 0);
    EXPECT_TRUE(Brief->EmitterFlags & PEF_Derived);
    EXPECT_FALSE(Always->EmitterFlags & PEF_Derived);
}

TEST_F(EmitterActor, FinishedEmittersResetAfterTheirDelayOrAreDisabled)
{
    AEmitter* Emitter = Actor("Finish");
    UFakeParticleEmitter* Again = Add(Emitter, PEF_Finished | PEF_ResetWhenDone);
    // The first tick leaves 0.3 − 0.2 = 0.1, so no reset yet; the second passes zero and resets.
    // The new timer is drawn from the range as 2 + (1 − 2) × 0.5 = 1.5.
    Again->ResetTimer = 0.3f;
    Again->ResetDelayRange = {1.0f, 2.0f};
    UFakeParticleEmitter* Stop = Add(Emitter, PEF_Finished | PEF_DisableWhenDone);
    ScopedFrandScript Frand({}, {0.5f});

    Emitter->Tick(0.2f, 0);
    EXPECT_EQ(Again->Resets, 0);
    EXPECT_TRUE(Stop->EmitterFlags & PEF_Disabled);
    Emitter->Tick(0.2f, 0);
    EXPECT_EQ(Again->Resets, 1);
    EXPECT_FLOAT_EQ(Again->ResetTimer, 1.5f);
    // Finished emitters are never updated in these two ticks, neither while waiting for the reset
    // nor after being disabled.
    EXPECT_TRUE(Again->Updates.empty() && Stop->Updates.empty());

    // The actor's own reset or destroy flag keeps them as they are (its own
    // reset is far off).
    Emitter->EmitterActorFlags = 0x2;
    Emitter->ResetTimer = 10.0f;
    // A timer of 0.1 would run out within the 0.2 step. That it still reads 0.1 afterwards shows
    // that the emitter's own countdown is not even run while the actor has flag 0x2.
    Again->ResetTimer = 0.1f;
    Emitter->Tick(0.2f, 0);
    EXPECT_EQ(Again->Resets, 1);
    EXPECT_FLOAT_EQ(Again->ResetTimer, 0.1f);
}

// When every emitter is done: flag 0x1 asks the script and destroys only
// when some emitter finished this tick (not when all were disabled already).
TEST_F(EmitterActor, DestroyActorPoolGoesOutOnlyWhenSomeEmitterFinished)
{
    struct FCase
    {
        const char* Name;
        // What the script returns: 0 lets the actor be destroyed, 1 keeps it. The handler is
        // installed in each case, so an empty record means that the script was not asked.
        s32 Answer;
        std::vector<u32> Emitters; // flags of each emitter; an empty list: none
        bool bAsked;
        bool bDestroyed;
    };
    // The name also becomes the actor's and its class's name, so each has to be unique. One
    // unfinished emitter is enough to hold the effect open, as StillRunning shows, while disabled
    // ones do not hold it open.
    const FCase Cases[] = {
        {"Finished", 0, {PEF_Finished}, true, true},
        {"Kept", 1, {PEF_Finished}, true, false},
        {"FinishedAndDisabled", 0, {PEF_Finished, PEF_Disabled}, true, true},
        {"FinishedDisableWhenDone", 0, {PEF_Finished | PEF_DisableWhenDone}, true, true},
        {"AllDisabled", 0, {PEF_Disabled, PEF_Disabled}, false, false},
        {"NoEmitters", 0, {}, false, false},
        {"StillRunning", 0, {PEF_Finished, 0}, false, false},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        // The record is shared by the whole test, so an event left from the case before would
        // count as a question in this one.
        Recorded.clear();
        AEmitter* Emitter = Actor(Case.Name, Case.Answer);
        Emitter->EmitterActorFlags = 0x1;
        for (u32 Flags : Case.Emitters)
            Add(Emitter, Flags);
        Emitter->Tick(0.1f, 0);
        EXPECT_EQ(!Recorded.empty(), Case.bAsked);
        EXPECT_EQ(Destroyed(Emitter), Case.bDestroyed);
        // A destroyed actor has let its emitters go.
        for (UParticleEmitter* P : Emitter->ParticleSystems)
            EXPECT_EQ(P == nullptr, Case.bDestroyed);
    }
}

TEST_F(EmitterActor, AutoResetDrawsANewSpawnVectorAndResetsEveryEmitterWhenItsTimerRunsOut)
{
    AEmitter* Emitter = Actor("Auto");
    Emitter->EmitterActorFlags = 0x2;
    // The first tick leaves 0.1 and must not touch the random script; the second runs out and
    // makes all four draws at once.
    Emitter->ResetTimer = 0.3f;
    Emitter->ResetRange[0] = {0, 10};
    Emitter->ResetRange[1] = {0, 20};
    Emitter->ResetRange[2] = {0, 40};
    Emitter->ResetDelayMin = 2;
    Emitter->ResetDelayMax = 4;
    // Both emitters start out finished, so the actor's own timer is the only thing still to wait
    // for.
    UFakeParticleEmitter* A = Add(Emitter, PEF_Finished);
    Emitter->ParticleSystems.AddItem(nullptr);
    UFakeParticleEmitter* B = Add(Emitter, PEF_Finished);
    ScopedFrandScript Frand({}, {0.5f, 0.5f, 0.5f, 0.25f});

    Emitter->Tick(0.2f, 0);
    EXPECT_EQ(A->Resets + B->Resets, 0);
    EXPECT_EQ(Frand.Draws(1), 0);
    Emitter->Tick(0.2f, 0);
    EXPECT_EQ(A->Resets, 1);
    EXPECT_EQ(B->Resets, 1);
    EXPECT_EQ(Frand.Draws(1), 4);
    // With 0.5 for each axis the vector is the middle of the ranges. The new delay is 4 + (2 − 4)
    // × 0.25 = 3.5, drawn last as in the first set-up.
    EXPECT_FLOAT_EQ(Emitter->SpawnVector.X, 5.0f);
    EXPECT_FLOAT_EQ(Emitter->SpawnVector.Y, 10.0f);
    EXPECT_FLOAT_EQ(Emitter->SpawnVector.Z, 20.0f);
    EXPECT_FLOAT_EQ(Emitter->ResetTimer, 3.5f);
    EXPECT_FALSE(Destroyed(Emitter));
}

TEST_F(EmitterActor, TheCollisionBoundOnlyGrowsBySteps)
{
    AEmitter* Emitter = Actor("Bound");
    Emitter->Location = {100, 0, 0, 0};
    UFakeParticleEmitter* P = Add(Emitter, PEF_NeedsBound);
    // The fake's update computes no box, so the test marks the bounds as valid and writes them
    // itself before each tick.
    P->bBoundsValid = 1;
    auto Box = [&](const FVector& Min, const FVector& Max)
    {
        P->BoundsMin = Min;
        P->BoundsMax = Max;
    };

    // Distances are taken from the actor at X = 100. The radius is √(6² + 8²) = 10, the height is
    // the larger of 5 and 20, and a fifth is added to both: 12 and 24.
    Box({94, -8, -5, 0}, {106, 8, 20, 0}); // 6 and 8 across: radius 10; height 20
    Emitter->Tick(0.1f, 0);
    EXPECT_TRUE(Emitter->CollisionFlags & CF_CollideActors);
    EXPECT_EQ(Emitter->BoundState, 0x1u);
    EXPECT_FLOAT_EQ(Emitter->BoundRadius, 12.0f);
    EXPECT_FLOAT_EQ(Emitter->BoundHeight, 24.0f);
    EXPECT_FLOAT_EQ(Emitter->CollisionRadius, 12.0f);
    EXPECT_FLOAT_EQ(Emitter->CollisionHeight, 24.0f);

    // The height of 22 is compared as it is with the stored 24. With the margin it would be 26.4,
    // so adding the margin before the comparison would make the bound grow here.
    Box({99, -1, -1, 0}, {101, 1, 22, 0}); // smaller than the bound: kept
    Emitter->Tick(0.1f, 0);
    EXPECT_FLOAT_EQ(Emitter->BoundRadius, 12.0f);
    EXPECT_FLOAT_EQ(Emitter->BoundHeight, 24.0f);

    // The lower side counts by its size: 30 below the actor gives 30 × 1.2 = 36. The radius is
    // checked separately and stays at 12.
    Box({99, -1, -30, 0}, {101, 1, 0, 0}); // only the height grows
    Emitter->Tick(0.1f, 0);
    EXPECT_FLOAT_EQ(Emitter->BoundRadius, 12.0f);
    EXPECT_FLOAT_EQ(Emitter->BoundHeight, 36.0f);
    EXPECT_FLOAT_EQ(Emitter->CollisionHeight, 36.0f);

    // Positions relative to the actor are measured as they stand.
    P->CoordinateSpace = 1;
    // Taken as they stand, these reach 20 from the origin, so the radius is 20 × 1.2 = 24.
    // Subtracting the actor's X of 100 first would give 120 and a far larger bound.
    Box({-20, 0, 0, 0}, {0, 0, 1, 0});
    Emitter->Tick(0.1f, 0);
    EXPECT_FLOAT_EQ(Emitter->BoundRadius, 24.0f);

    // No emitter asks for a bound any more: collision goes off.
    P->EmitterFlags |= PEF_Finished;
    Emitter->Tick(0.1f, 0);
    EXPECT_EQ(Emitter->BoundState, 0u);
    EXPECT_FALSE(Emitter->CollisionFlags & CF_CollideActors);
}

TEST_F(EmitterActor, RenderEmittersSetsUpFirstThenDrawsAroundTheGeState)
{
    // This is not handed to the actor, yet it records the state calls that the draw makes, so it
    // has to stay alive for the whole test.
    FFakeTransformState Host;
    FFakeRenderInterface RI;
    int SceneView = 0, DrawContext = 0;
    AEmitter* Emitter = Actor("Draw", -1, false);
    UFakeParticleEmitter* Shown = Add(Emitter);
    UFakeParticleEmitter* Stopped = Add(Emitter, PEF_Disabled);
    Emitter->ParticleSystems.AddItem(nullptr);

    // On an actor not yet set up, the call does the set-up and returns without drawing or touching
    // any render state.
    Emitter->RenderEmitters(&RI, &SceneView, &DrawContext);
    EXPECT_EQ(Emitter->SetupMarker, 1);
    EXPECT_TRUE(Shown->Draws.empty());
    EXPECT_TRUE(Host.Calls.empty());
    EXPECT_TRUE(RI.Calls.empty());

    // Bit 21 of the states is the one that gets switched off for the draw. It is put back
    // afterwards only if it was on before, which the next part checks with the bit clear.
    Host.GeStates = 1u << 21;
    Emitter->RenderEmitters(&RI, &SceneView, &DrawContext);
    EXPECT_EQ(Host.Calls, (std::vector<std::string>{"ResetTextureTransform", "Disable 21", "Enable 21"}));
    EXPECT_EQ(RI.Calls, (std::vector<s32>{42, 5, 6})); // invalidate, then push and pop around the draw
    ASSERT_EQ(Shown->Draws.size(), 1u);
    EXPECT_EQ(Shown->Draws[0].RI, &RI);
    EXPECT_EQ(Shown->Draws[0].SceneView, &SceneView);
    EXPECT_EQ(Shown->Draws[0].DrawContext, &DrawContext);
    EXPECT_EQ(Shown->Draws[0].Owner, Emitter);
    EXPECT_TRUE(Stopped->Draws.empty());

    // With the state off it stays off.
    Host.Calls.clear();
    Host.GeStates = 0;
    Emitter->RenderEmitters(&RI, &SceneView, &DrawContext);
    EXPECT_EQ(Host.Calls, std::vector<std::string>{"ResetTextureTransform"});

    // A deleted actor draws nothing.
    Host.Calls.clear();
    Emitter->RuntimeFlags |= RF_Deleted;
    Emitter->RenderEmitters(&RI, &SceneView, &DrawContext);
    EXPECT_TRUE(Host.Calls.empty());
    // The count is 2 from the two earlier draws, so the call on the deleted actor added none.
    EXPECT_EQ(Shown->Draws.size(), 2u);
    Emitter->RuntimeFlags &= ~u32(RF_Deleted);
}

TEST_F(EmitterActor, CollisionAnswersFollowTheFirstRuleThatApplies)
{
    AEmitter* Emitter = Actor("Collide");
    AActor* Other = Builder->AddActor<ATestActor>("Other");
    // Only compared with null here: the case sets it or leaves it out to choose the branch for
    // actors with their own primitive.
    UPrimitive* Primitive = new (Package(), FName::FromText("EMPrimitive", 1)) UPrimitive;
    struct FCase
    {
        u32 OwnCollision;
        u32 OtherRuntime, OtherCollision, OtherKind;
        bool bPrimitive;
        s32 Expected;
    };
    // Rows 1 and 3 differ only in the emitter's CF_CollideWorld, which turns the answer from 0 to
    // 1. Row 4 has that flag as well, but the other actor is a pawn and the answer is 0 again.
    const FCase Cases[] = {
        {0, RF_WorldGeometry, CF_BlockActors, 0, false, 0}, // world geometry, no world collision
        {0, 0, CF_BlockActors, 0, true, 0},                 // its own primitive, no world collision
        {CF_CollideWorld, RF_WorldGeometry, CF_BlockActors, 0, false, 1}, // colliding with the world
        {CF_CollideWorld, 0, CF_BlockActors, KF_Pawn, false, 0},          // pawns never
        {0, 0, CF_BlockActors, 0, false, 1},
        {CF_CollideWorld, 0, 0x200000, 0, true, 2},
        {0, 0, 0x200000, 0, false, 0},
        {0, 0, 0, 0, false, 0},
    };
    for (const FCase& Case : Cases)
    {
        // The same two actors serve all the cases, so each field is written every time, or the
        // flags of the case before would leak in.
        Emitter->CollisionFlags = Case.OwnCollision;
        Other->RuntimeFlags = Case.OtherRuntime;
        Other->CollisionFlags = Case.OtherCollision;
        Other->KindFlags = Case.OtherKind;
        Other->CollisionPrimitive = Case.bPrimitive ? Primitive : nullptr;
        EXPECT_EQ(Emitter->GetCollisionResponseTo(Other), Case.Expected)
            << Case.OwnCollision << " " << Case.OtherCollision;
    }
    // Another actor with CF_BlockActors and no primitive gets the answer 1 in the table; the
    // emitter facing itself must get 0.
    Emitter->CollisionFlags = CF_BlockActors;
    EXPECT_EQ(Emitter->GetCollisionResponseTo(Emitter), 0);
}

TEST_F(EmitterActor, ReleasingTheExtraReferencesDestroysTheEmittersAndTheMaterial)
{
    AEmitter* Emitter = Actor("Release", -1, false);
    // The material has to exist before the release, or the null check at the end would prove
    // nothing.
    Emitter->InitializeEmitter();
    Add(Emitter);
    Emitter->ParticleSystems.AddItem(nullptr);
    Add(Emitter);
    Emitter->ReleaseExtraReferences();
    // The release empties the entries but keeps the length of the list, nulls included. The check
    // is fatal, since the loop below would pass without looking at anything if the list were
    // empty.
    ASSERT_EQ(Emitter->ParticleSystems.Num(), 3);
    for (UParticleEmitter* P : Emitter->ParticleSystems)
        EXPECT_EQ(P, nullptr);
    EXPECT_EQ(Emitter->ParticleMaterial, nullptr);
}

} // namespace
