// Script traces as byte code calls them: each native's fixed trace flags and
// defaults, which out operands it writes on a miss and on a hit, the
// short-of-end rule of the laser and bullet traces, the line-of-sight answer
// and the check against the actor's own primitive.
#include "engine/world/tests/support/actor_native_fixture.h"
#include "engine/world/tests/support/move_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"

#include <gtest/gtest.h>

namespace
{

// Runs the actor's script trace natives from operand text and checks what they ask of the world
// and what they give back to the script. Each scripted case queues an answer in Traces before the
// call; the recorded request then shows flags, source, ends and extent, while the script variables
// and the result show the outputs. Variables are filled with marker values first, so a test can
// tell a written zero from an untouched operand. The last test uses a real box primitive instead
// of a queued answer.
class ActorTraceNatives : public ActorNativeTest
{
protected:
    void SetUp() override
    {
        ActorNativeTest::SetUp();
        // Three different non-zero components, so a start taken from the actor cannot be mistaken
        // for a zero vector.
        Self->Location = V(1, 2, 3);
        Wall = Builder->AddActor<ATestActor>("Wall");
        // Lets the operand text name the actor as ObjectConst Wall.
        Symbols["Wall"] = Wall;
        Material = reinterpret_cast<UMaterial*>(Wall); // any distinct pointer
    }
    FScriptedTraces::FTraceAnswer HitAt(const FVector& Where, float Time = 0.5f)
    {
        // The normal, material and bone are recognisable values, so the tests can follow each one
        // into its own out operand.
        FScriptedTraces::FTraceAnswer Answer = FScriptedTraces::Blocked(Wall, Where, V(-1, 0, 0), Time);
        Answer.Hit.Material = Material;
        Answer.Hit.Bone = 7;
        return Answer;
    }
    AActor* Wall = nullptr;
    UMaterial* Material = nullptr;
    FScriptedTraces Traces;
};

TEST_F(ActorTraceNatives, EachNativeTracesWithItsFixedFlags)
{
    struct FCase
    {
        FExec Exec;
        const char* Operands;
        u32 Flags;
    };
    // The rows differ by single operands, and Nothing leaves one out. For execTrace, True as the
    // fifth operand turns 0x257 into 0x277, a one as the eighth adds 0x400, and a one as the ninth
    // clears the lowest bit and gives 0x256.
    const FCase Cases[] = {
        // Trace: the actor's own collides-with-actors bit (clear) decides, the material bit always.
        {&AActor::execTrace, "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0", 0x257},
        {&AActor::execTrace, "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0 Nothing True", 0x277},
        {&AActor::execTrace,
         "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0 Nothing Nothing Nothing Nothing IntOne",
         0x657},
        {&AActor::execTrace,
         "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0 Nothing Nothing Nothing Nothing Nothing "
         "IntOne",
         0x256},
        {&AActor::execFastTrace, "VectorConst 10 0 0", 0xD7},
        {&AActor::execFastTraceLevelOnly, "VectorConst 10 0 0", 0x86},
        {&AActor::execFastTraceLevelOnly, "VectorConst 10 0 0 Nothing IntOne", 0xC6},
        {&AActor::execTraceNPCVision, "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0", 0x80077},
        {&AActor::execTracePawn, "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0", 0x1},
        {&AActor::execTraceLasers, "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0", 0x801},
        {&AActor::execTraceSniperBullet, "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0", 0x108877},
        {&AActor::execTraceBone, "LocalVariable V2 LocalVariable V0 LocalVariable V1 VectorConst 10 0 0",
         0x100A57},
        {&AActor::execTraceBone,
         "LocalVariable V2 LocalVariable V0 LocalVariable V1 VectorConst 10 0 0 Nothing Nothing True True",
         0x108B57},
        {&AActor::execTraceTarget, "VectorConst 10 0 0 VectorConst 1 2 3 ObjectConst Wall True", 0x877},
        {&AActor::execTraceTarget, "VectorConst 10 0 0 VectorConst 1 2 3 ObjectConst Wall False True",
         0x80077},
        {&AActor::execTraceTarget, "VectorConst 10 0 0 VectorConst 1 2 3 ObjectConst Wall False False True",
         0x40077},
    };
    for (const FCase& C : Cases)
    {
        // The record is emptied for each row, so the count below belongs to this call alone.
        Traces.Traces.clear();
        Traces.QueueTrace(FScriptedTraces::Clear());
        Call(Self, C.Exec, C.Operands);
        // An assertion that stops the test, because the next line reads the first element.
        ASSERT_EQ(Traces.Traces.size(), 1u) << C.Operands;
        const FScriptedTraces::FTraceCall& T = Traces.Traces[0];
        EXPECT_EQ(T.TraceFlags, C.Flags) << C.Operands;
        EXPECT_EQ(T.Source, Self);
        EXPECT_EQ(T.End.X, 10.0f);
        // An omitted start is the actor's location.
        EXPECT_EQ(T.Start.X, 1.0f) << C.Operands;
        // The rows for execTraceTarget pass 1 2 3 as an explicit start, equal to the actor's
        // location, so the same check holds for them.
        EXPECT_EQ(T.Start.Z, 3.0f) << C.Operands;
        EXPECT_EQ(T.Extent.SizeSquared(), 0.0f) << C.Operands;
    }
}

TEST_F(ActorTraceNatives, TraceWritesEveryOutputOnAMissAndOnAHit)
{
    // Nothing hit: None, zero vectors and no material, over the old values.
    Var<FVector>(0) = V(5, 5, 5);
    Var<FVector>(1) = V(6, 6, 6);
    Var<UMaterial*>(2) = Material;
    MarkResult();
    Traces.QueueTrace(FScriptedTraces::Clear());
    Call(Self, &AActor::execTrace,
         "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0 VectorConst 0 0 0 False VectorConst 4 4 4 "
         "LocalVariable V2");
    EXPECT_EQ(ResultAs<AActor*>(), nullptr);
    EXPECT_EQ(Var<FVector>(0).SizeSquared(), 0.0f);
    EXPECT_EQ(Var<FVector>(1).SizeSquared(), 0.0f);
    EXPECT_EQ(Var<UMaterial*>(2), nullptr);
    EXPECT_EQ(Traces.Traces[0].Extent.X, 4.0f);
    // The actor stands at X 1, so a start of 0 can only come from the operand.
    EXPECT_EQ(Traces.Traces[0].Start.X, 0.0f) << "a given start is used";

    Traces.QueueTrace(HitAt(V(7, 0, 0)));
    Call(Self, &AActor::execTrace,
         "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0 Nothing Nothing "
         "Nothing LocalVariable V2");
    EXPECT_EQ(ResultAs<AActor*>(), Wall);
    EXPECT_EQ(Var<FVector>(0).X, 7.0f);
    EXPECT_EQ(Var<FVector>(1).X, -1.0f);
    // The miss above set this variable to null, so the material can only have been written by the
    // second call.
    EXPECT_EQ(Var<UMaterial*>(2), Material);
}

TEST_F(ActorTraceNatives, NPCVisionAndPawnTracesWriteTheirOutputsAlways)
{
    for (FExec Exec : {&AActor::execTraceNPCVision, &AActor::execTracePawn})
    {
        Var<FVector>(0) = V(5, 5, 5);
        Traces.QueueTrace(FScriptedTraces::Clear());
        Call(Self, Exec, "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0 Nothing VectorConst 2 2 2");
        EXPECT_EQ(Var<FVector>(0).SizeSquared(), 0.0f);
        // Calls pile up in the record across the loop, so the latest one is read from the back.
        EXPECT_EQ(Traces.Traces.back().Extent.X, 2.0f);
        Traces.QueueTrace(HitAt(V(3, 0, 0)));
        Call(Self, Exec, "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0");
        EXPECT_EQ(ResultAs<AActor*>(), Wall);
        EXPECT_EQ(Var<FVector>(0).X, 3.0f);
    }
}

TEST_F(ActorTraceNatives, LaserAndBulletHitsCountOnlyShortOfTheEnd)
{
    for (FExec Exec : {&AActor::execTraceLasers, &AActor::execTraceSniperBullet})
    {
        // A hit exactly at the end: None and both outputs as they were.
        Var<FVector>(0) = V(5, 5, 5);
        Var<FVector>(1) = V(6, 6, 6);
        MarkResult();
        // The answer still carries time 0.5, so only its location at X 10 says that the hit lies
        // at the end of the line.
        Traces.QueueTrace(HitAt(V(10, 0, 0)));
        Call(Self, Exec, "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0 VectorConst 0 0 0");
        EXPECT_EQ(ResultAs<AActor*>(), nullptr);
        EXPECT_EQ(Var<FVector>(0).X, 5.0f);
        EXPECT_EQ(Var<FVector>(1).X, 6.0f);
        // Nothing hit: the same.
        Traces.QueueTrace(FScriptedTraces::Clear());
        Call(Self, Exec, "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0 VectorConst 0 0 0");
        EXPECT_EQ(ResultAs<AActor*>(), nullptr);
        // The marker from the start of the loop body is still there after two calls, neither of
        // which counted as a hit.
        EXPECT_EQ(Var<FVector>(0).X, 5.0f);
        // Short of the end; the extent operand is read and ignored.
        Traces.QueueTrace(HitAt(V(9.5f, 0, 0)));
        // Half a unit before the end is far enough to count, and both outputs are now written.
        Call(Self, Exec,
             "LocalVariable V0 LocalVariable V1 VectorConst 10 0 0 VectorConst 0 0 0 VectorConst 50 50 50");
        EXPECT_EQ(ResultAs<AActor*>(), Wall);
        EXPECT_EQ(Var<FVector>(0).X, 9.5f);
        EXPECT_EQ(Var<FVector>(1).X, -1.0f);
        // The operand gave 50 on each axis, yet the recorded trace has a zero extent.
        EXPECT_EQ(Traces.Traces.back().Extent.SizeSquared(), 0.0f);
    }
}

TEST_F(ActorTraceNatives, TraceBoneWritesItsFourOutputsOnAMiss)
{
    // The bone is the first operand but lives in variable 2. A marker of 99 shows that the miss
    // writes 0 there; the hit later brings the 7 from HitAt.
    Var<u32>(2) = 99;
    Var<FVector>(0) = V(5, 5, 5);
    Var<FVector>(1) = V(6, 6, 6);
    Var<UMaterial*>(3) = Material;
    MarkResult();
    Traces.QueueTrace(FScriptedTraces::Clear());
    Call(Self, &AActor::execTraceBone,
         "LocalVariable V2 LocalVariable V0 LocalVariable V1 VectorConst 10 0 0 Nothing LocalVariable V3");
    EXPECT_EQ(ResultAs<AActor*>(), nullptr);
    EXPECT_EQ(Var<u32>(2), 0u);
    EXPECT_EQ(Var<FVector>(0).SizeSquared(), 0.0f);
    EXPECT_EQ(Var<FVector>(1).SizeSquared(), 0.0f);
    EXPECT_EQ(Var<UMaterial*>(3), nullptr);

    Traces.QueueTrace(HitAt(V(4, 0, 0)));
    Call(Self, &AActor::execTraceBone,
         "LocalVariable V2 LocalVariable V0 LocalVariable V1 VectorConst 10 0 0 Nothing LocalVariable V3");
    EXPECT_EQ(ResultAs<AActor*>(), Wall);
    EXPECT_EQ(Var<u32>(2), 7u);
    EXPECT_EQ(Var<FVector>(0).X, 4.0f);
    EXPECT_EQ(Var<UMaterial*>(3), Material);
}

TEST_F(ActorTraceNatives, TraceTargetAnswersWhetherTheFirstBlockerIsTheTarget)
{
    // A second actor that blocks without being the target separates "something was hit" from "the
    // target was hit".
    AActor* Other = Builder->AddActor<ATestActor>("Other");
    const struct
    {
        FScriptedTraces::FTraceAnswer Answer;
        u32 Seen;
    } Cases[] = {
        {FScriptedTraces::Blocked(Wall, V(5, 0, 0), V(-1, 0, 0), 0.5f), 1},
        {FScriptedTraces::Blocked(Other, V(5, 0, 0), V(-1, 0, 0), 0.5f), 0},
        {FScriptedTraces::Clear(), 0},
    };
    for (const auto& C : Cases)
    {
        MarkResult();
        Traces.QueueTrace(C.Answer);
        Call(Self, &AActor::execTraceTarget, "VectorConst 10 0 0 VectorConst 1 2 3 ObjectConst Wall");
        EXPECT_EQ(ResultAs<u32>(), C.Seen);
    }
}

TEST_F(ActorTraceNatives, TraceOwnPrimitiveChecksTheActorsOwnShapeFromOutside)
{
    UBoxPrimitive* Box = new (Package(), Named("OwnBox")) UBoxPrimitive;
    Box->HalfSize = V(10, 10, 10);
    Self->Location = V(0, 0, 0);
    Self->CollisionPrimitive = Box;
    // Variable 0 is both input and output: it gives the point to check and receives the hit
    // location. Variable 1 receives the normal, and its 9 shows whether it was written.
    Var<FVector>(0) = V(0, 0, 0);
    Var<FVector>(1) = V(9, 9, 9);

    // Without a selecting bit there is no primitive: false, nothing written.
    MarkResult();
    Call(Self, &AActor::execTraceOwnPrimitive, "LocalVariable V0 LocalVariable V1 Nothing VectorConst 1 0 0");
    EXPECT_EQ(ResultAs<u32>(), 0u);
    EXPECT_EQ(Var<FVector>(1).X, 9.0f);

    // From 1000 units out along the direction back to the point: the box's face.
    Self->CollisionFlags |= 0x800000;
    // The direction has length 5, but the distance does not scale with it. The line comes in from
    // +X towards the origin and meets the box of half size 10 at X 10, with the normal pointing
    // back along +X.
    Call(Self, &AActor::execTraceOwnPrimitive, "LocalVariable V0 LocalVariable V1 Nothing VectorConst 5 0 0");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    EXPECT_FLOAT_EQ(Var<FVector>(0).X, 10.0f);
    EXPECT_EQ(Var<FVector>(1).X, 1.0f);

    // A zero direction checks a line of zero length: no hit, the point stays.
    Var<FVector>(0) = V(0, 0, 0);
    Call(Self, &AActor::execTraceOwnPrimitive, "LocalVariable V0 LocalVariable V1 Nothing VectorConst 0 0 0");
    EXPECT_EQ(ResultAs<u32>(), 0u);
    EXPECT_EQ(Var<FVector>(0).X, 0.0f);
}

} // namespace
