// Static-mesh actors and groups: matrices fixed at their first use, the
// trace answers straight from the blocking slots, the group's bounds at load
// and after each update, the member draws; and the targetable's wall and
// ceiling natives.
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/render/tests/support/fake_platform_render.h"

#include "core/tests/support/fatal_check.h"
#include "engine/gameplay/pawn.h"
#include "engine/mesh/static_mesh.h"
#include "engine/world/tests/support/actor_native_fixture.h"
#include "engine/world/tests/support/move_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Slots 41 and 93 answer a marker primitive, so the trace answers show
// where they come from.
class AProbedStaticMesh : public AStaticMeshActor
{
    DECLARE_CLASS(AProbedStaticMesh, AStaticMeshActor, 0, Core)
public:
    AProbedStaticMesh() {}
    UPrimitive* IsBlockingFor(AActor* Source, u32 TraceFlags) override
    {
        // Every ask is recorded, so a test can check both the arguments handed over and how many
        // times the slot was reached.
        BlockingAsked.push_back({Source, TraceFlags});
        return Marker;
    }
    UPrimitive* PassesTraceQueryFlags() override { return Marker; }
    std::vector<std::pair<AActor*, u32>> BlockingAsked;
    // Stays null until a test sets it. A test must set it before tracing, or an answer from these
    // slots looks the same as a refusal.
    UPrimitive* Marker = nullptr;
};

// What the member draws were given.
struct FMemberDraw
{
    FActorRenderRecord* Record;
    FLevelRenderView* View;
    FLightNode* Lights;
    UStaticMesh* Mesh;
};
// The draw functions take no backend argument, so constructing this recorder is what puts it in
// place for RBP_StaticMeshDraw. Build it only at the point in a test where draws should start to
// succeed.
class FMemberDrawRecorder : public FLayeredRenderBackend
{
public:
    FMemberDrawRecorder() : FLayeredRenderBackend(RBP_StaticMeshDraw) {}
    void DrawStaticMeshActor(FActorRenderRecord* Record, FLevelRenderView* View, FLightNode* Lights,
                             UStaticMesh* Mesh) override
    {
        Draws.push_back({Record, View, Lights, Mesh});
    }
    std::vector<FMemberDraw> Draws;
};

class StaticMeshActors : public MoveFixture
{
protected:
    const char* Prefix() const override { return "SMA"; }
    // Unit scales keep the actor's matrix a plain translation as long as the rotation is
    // untouched, so a member's world box is its mesh box shifted by Location. The expected bounds
    // in the loading test depend on this.
    template <class T = AStaticMeshActor> T* MeshActor(const char* Name, const FVector& Location)
    {
        T* Actor = Builder->AddActor<T>(Name, 3);
        Actor->Location = Location;
        Actor->DrawScale = 1.0f;
        Actor->DrawScale3D = V(1, 1, 1);
        return Actor;
    }
    UStaticMesh* Mesh(const char* Name, const FVector& Min, const FVector& Max)
    {
        UStaticMesh* M = new (Package(), Named(Name)) UStaticMesh;
        M->BoundingBox.Min = Min;
        M->BoundingBox.Max = Max;
        // The corners are assigned directly, so the box has to be marked valid by hand. An invalid
        // box would discard the bounds merged before it.
        M->BoundingBox.IsValid = 1;
        return M;
    }
    static FBox Box(const FVector& Min, const FVector& Max, u8 Valid = 1)
    {
        FBox B;
        // Zeroing first gives every byte a defined value, padding included. The cast to void*
        // tells the compiler that the raw write over a class type is intended.
        std::memset(static_cast<void*>(&B), 0, sizeof(B));
        B.Min = Min;
        B.Max = Max;
        B.IsValid = Valid;
        return B;
    }
};

TEST_F(StaticMeshActors, TheMatrixIsFixedAtItsFirstUse)
{
    AStaticMeshActor* Actor = MeshActor("Crate", V(10, 0, 0));
    AStaticMeshGroup* Group = Builder->AddActor<AStaticMeshGroup>("Group", 3);
    Group->Location = V(0, 20, 0);
    Group->DrawScale = 2.0f;
    Group->DrawScale3D = V(1, 1, 1);
    for (AActor* A : {static_cast<AActor*>(Actor), static_cast<AActor*>(Group)})
    {
        const FMatrix First = A->GetLocalToWorldMatrix();
        // The qualified call bypasses the override and gives the base class's matrix to compare
        // with. It has to come before the move below, while both are taken from the same
        // placement.
        const FMatrix Built = A->AActor::GetLocalToWorldMatrix();
        EXPECT_EQ(std::memcmp(&First, &Built, sizeof(FMatrix)), 0) << A->GetName();
        A->Location = V(500, 500, 500);
        A->Rotation = {0, 16384, 0};
        // Location and Rotation have both changed, yet the bytes must equal the first answer:
        // later changes of placement do not reach a matrix that has already been fixed.
        const FMatrix Later = A->GetLocalToWorldMatrix();
        EXPECT_EQ(std::memcmp(&First, &Later, sizeof(FMatrix)), 0) << A->GetName();
    }
    EXPECT_EQ(Actor->bLocalToWorldCached, 1);
    EXPECT_EQ(Group->bLocalToWorldCached, 1);
}

TEST_F(StaticMeshActors, HiddenStaticMeshesAnswerTracesThroughTheBlockingSlots)
{
    AProbedStaticMesh* Actor = MeshActor<AProbedStaticMesh>("Probed", V(0, 0, 0));
    Actor->Marker = Cylinder;
    Actor->MotionFlags |= MF_Hidden; // the actor's own filter refuses hidden actors
    ACollisionActor* Source = Cyl(V(50, 0, 0));
    // The base filter's refusal is checked first, so the Cylinder answer on the next line can only
    // come from the override. The count of one below also shows that this base call never asked
    // the blocking slot.
    EXPECT_EQ(Actor->AActor::AcceptsTrace(Source, 0x10), nullptr);
    EXPECT_EQ(Actor->AcceptsTrace(Source, 0x10), Cylinder);
    ASSERT_EQ(Actor->BlockingAsked.size(), 1u);
    EXPECT_EQ(Actor->BlockingAsked[0], (std::pair<AActor*, u32>{Source, 0x10}));
    EXPECT_EQ(Actor->PassesTraceQuery(), Cylinder);
}

// Members are merged in list order. An invalid box replaces the running result, and the next valid
// box then replaces that one. For {A, Invalid, B}, A is taken, Invalid overwrites it, and B starts
// afresh, so the result is B alone. With Invalid last, its own corners 100 to 101 remain, marked
// invalid.
TEST_F(StaticMeshActors, GroupBoundsMergeInOrderAndAnInvalidBoxDropsWhatCameBefore)
{
    AStaticMeshGroup* Group = Builder->AddActor<AStaticMeshGroup>("Group", 3);
    struct FCase
    {
        const char* What;
        std::vector<FBox> Boxes;
        FBox Expected;
    };
    const FBox A = Box(V(0, 0, 0), V(1, 1, 1));
    const FBox B = Box(V(-5, 2, 0), V(0, 3, 4));
    const FBox Invalid = Box(V(100, 100, 100), V(101, 101, 101), 0);
    const FCase Cases[] = {
        {"all valid: their union", {A, B}, Box(V(-5, 0, 0), V(1, 3, 4))},
        {"the last invalid: invalid", {A, B, Invalid}, Invalid},
        {"an invalid one in the middle: only those after it", {A, Invalid, B}, B},
        {"no members: empty and invalid", {}, Box(V(0, 0, 0), V(0, 0, 0), 0)},
    };
    for (const FCase& C : Cases)
    {
        Group->Members.Empty();
        // A stale, valid box larger than A and B: if RecomputeBounds merged into it instead of
        // starting over, -9 and 9 would show up in the results.
        Group->GroupBounds = Box(V(-9, -9, -9), V(9, 9, 9));
        for (size_t i = 0; i < C.Boxes.size(); i++)
        {
            AStaticMeshActor* Member =
                MeshActor(("M" + std::to_string(Group->Members.Num())).c_str(), V(0, 0, 0));
            // The world box is set directly, with no mesh or matrix involved, so this test covers
            // the merge alone.
            Member->WorldBounds = C.Boxes[i];
            Group->Members.AddItem(Member);
        }
        Group->RecomputeBounds();
        EXPECT_EQ(Group->GroupBounds.Min, C.Expected.Min) << C.What;
        EXPECT_EQ(Group->GroupBounds.Max, C.Expected.Max) << C.What;
        EXPECT_EQ(Group->GroupBounds.IsValid, C.Expected.IsValid) << C.What;
    }
}

TEST_F(StaticMeshActors, LoadingAGroupDropsMembersWithoutAMeshAndGathersTheOthersBoxes)
{
    AStaticMeshGroup* Group = Builder->AddActor<AStaticMeshGroup>("Group", 3);
    AStaticMeshActor* Near = MeshActor("Near", V(10, 0, 0));
    AStaticMeshActor* Bare = MeshActor("Bare", V(0, 0, 0));
    AStaticMeshActor* Far = MeshActor("Far", V(0, 0, 100));
    Near->StaticMesh = Mesh("Cube", V(-1, -1, -1), V(1, 1, 1));
    Far->StaticMesh = Mesh("Slab", V(-4, -4, 0), V(4, 4, 1));
    for (AStaticMeshActor* Member : {Near, Bare, Far})
        Group->Members.AddItem(Member);
    // A null entry must be dropped just like Bare, which is a real actor without a mesh.
    Group->Members.AddItem(nullptr);
    Group->GroupBounds = Box(V(-9, -9, -9), V(9, 9, 9));

    Group->FinishLoad();
    ASSERT_EQ(Group->Members.Num(), 2);
    EXPECT_EQ(Group->Members[0], Near);
    EXPECT_EQ(Group->Members[1], Far);
    // Near's box moves by 10 in X to (9,-1,-1)..(11,1,1), and Far's by 100 in Z to
    // (-4,-4,100)..(4,4,101). Their union is (-4,-4,-1)..(11,4,101).
    EXPECT_EQ(Group->GroupBounds.Min, V(-4, -4, -1));
    EXPECT_EQ(Group->GroupBounds.Max, V(11, 4, 101));
    EXPECT_EQ(Group->GroupBounds.IsValid, 1);
    // Loading the group therefore also fixes its members' placement: moving Near afterwards would
    // no longer change its matrix.
    EXPECT_EQ(Near->bLocalToWorldCached, 1) << "the members' matrices come from their slot 37";
}

TEST_F(StaticMeshActors, MembersAreDrawnInOrderWithTheirOwnRecords)
{
    AStaticMeshGroup* Group = Builder->AddActor<AStaticMeshGroup>("Group", 3);
    // The third member has no render record (a damaged map's group can name
    // an actor outside the level's list): it is passed over.
    FActorRenderRecord* Records[3] = {reinterpret_cast<FActorRenderRecord*>(0x100),
                                      reinterpret_cast<FActorRenderRecord*>(0x200), nullptr};
    UStaticMesh* Cube = Mesh("Cube", V(-1, -1, -1), V(1, 1, 1));
    for (s32 i = 0; i < 3; i++)
    {
        AStaticMeshActor* Member = MeshActor(("M" + std::to_string(i)).c_str(), V(0, 0, 0));
        Member->RenderProxy = Records[i];
        // The first member has a record but no mesh and is still drawn, with a null mesh. The
        // record alone decides whether a member is skipped.
        Member->StaticMesh = i ? Cube : nullptr;
        Group->Members.AddItem(Member);
    }
    // The view and lights are only handed on: markers stand for them.
    FLevelRenderView* View = reinterpret_cast<FLevelRenderView*>(0x300);
    FLightNode* Lights = reinterpret_cast<FLightNode*>(0x400);
    {
        // Turns the fatal check into an exception the test can catch. The block ends its effect
        // before the real draw, and it must run before the recorder exists.
        ScopedThrowingHalt Halt;
        EXPECT_THROW(Group->SetupMemberDraws(View, Lights), FFatalCheckFailed) << "no draw installed";
    }
    FMemberDrawRecorder Recorder;
    Group->SetupMemberDraws(View, Lights);
    ASSERT_EQ(Recorder.Draws.size(), 2u);
    for (s32 i = 0; i < 2; i++)
    {
        const FMemberDraw& D = Recorder.Draws[size_t(i)];
        EXPECT_EQ(D.Record, Records[i]);
        EXPECT_EQ(D.View, View);
        EXPECT_EQ(D.Lights, Lights);
        EXPECT_EQ(D.Mesh, i ? Cube : nullptr);
    }
}

// The targetable's probes through script: out Normal (V0), out HitActor
// (V1), Point, out Location (V2).
class TargetableNatives : public ActorNativeTest
{
protected:
    void SetUp() override
    {
        ActorNativeTest::SetUp();
        Crawler = Builder->AddActor<ATargetable>("Crawler");
        Crawler->CollisionRadius = 20.0f;
        Crawler->CollisionHeight = 40.0f;
        Surface = Builder->AddActor<ATestActor>("Surface");
        Surface->AttachFlags |= AF_ClingSurface;
    }
    // The native's answer, V0..V2 marked first.
    u32 Probe(u32 (ATargetable::*Native)(FScriptFrame&, void*))
    {
        // The 48 bytes cover three 16-byte slots, V0 to V2. The marking reveals which outs a
        // native wrote, and clearing Result keeps an earlier probe's answer from passing as this
        // one's.
        std::memset(Locals, 0x5A, 48);
        std::memset(Result, 0, sizeof(Result));
        Call(Crawler, Native, "LocalVariable V0 LocalVariable V1 VectorConst 0 0 0 LocalVariable V2");
        return ResultAs<u32>();
    }
    ATargetable* Crawler = nullptr;
    AActor* Surface = nullptr;
};

TEST_F(TargetableNatives, AFoundSurfaceFillsTheOutsAndNoneOnlyClearsTheActor)
{
    const struct
    {
        const char* What;
        u32 (ATargetable::*Native)(FScriptFrame&, void*);
        FVector Normal;
    } Natives[] = {
        {"FindWall", &ATargetable::execFindWall, V(-1, 0, 0)},
        {"FindCeiling", &ATargetable::execFindCeiling, V(0, 0, -1)},
    };
    for (const auto& N : Natives)
    {
        {
            // The inner block destroys this trace script before the second one is created, so the
            // hit and the miss each run against their own queue.
            FScriptedTraces Traces;
            Traces.QueueTrace(FScriptedTraces::Blocked(Surface, V(190, 0, 5), N.Normal, 0.5f));
            EXPECT_EQ(Probe(N.Native), 1u) << N.What;
            EXPECT_EQ(Var<FVector>(0), N.Normal) << N.What;
            EXPECT_EQ(Var<AActor*>(1), Surface) << N.What;
            EXPECT_EQ(Var<FVector>(2), V(190, 0, 5)) << N.What;
        }
        FScriptedTraces Traces;
        Traces.QueueTrace(FScriptedTraces::Clear());
        EXPECT_EQ(Probe(N.Native), 0u) << N.What;
        // The slot held 0x5A bytes before the call, so a null here proves that the native wrote it
        // even though nothing was found.
        EXPECT_EQ(Var<AActor*>(1), nullptr) << N.What << ": None before the probe";
        u8 Marked[16];
        std::memset(Marked, 0x5A, sizeof(Marked));
        EXPECT_EQ(std::memcmp(&Var<u8>(0), Marked, 16), 0) << N.What << ": Normal untouched";
        EXPECT_EQ(std::memcmp(&Var<u8>(2), Marked, 16), 0) << N.What << ": Location untouched";
    }
}

} // namespace
