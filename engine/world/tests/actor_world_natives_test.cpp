// Script handles on actor state as byte code calls them: the spawnable-light
// slots, recent drawing, the scaled mesh box, the static-mesh setters with
// their collision filing, the free-spot and level-geometry tests with their
// defaults, the sleep interrupt, noise, visibility and the changed list.
#include "engine/world/tests/support/actor_native_fixture.h"
#include "engine/world/tests/support/move_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"

#include "engine/mesh/static_mesh.h"
#include "engine/render/tests/support/fake_platform_render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Records the actor's MakeNoise (slot 88) and answers visibility by kind.
class ANoiseRecorder : public ANativeCaller
{
    DECLARE_CLASS(ANoiseRecorder, ANativeCaller, 0, Core)
public:
    ANoiseRecorder() {}
    void MakeNoise(u8 Kind, const FVector& Where, float Loudness, float Radius) override
    {
        // The arguments are kept as they arrive, one entry per call, so a test can read back the
        // defaults the native filled in for parameters the script left out.
        Noises.push_back({Kind, Where, Loudness, Radius});
    }
    u8 FilterVisibilityFor(AActor* Viewer, u8 Value, s32 Extra) override
    {
        (void)Viewer, (void)Extra;
        // The offset makes a filtered value easy to tell from the caller's own: 7 comes back as
        // 107, and an answer of 7 means no filter ran. The cast wraps above 255, so inputs should
        // stay at 155 or below.
        return u8(Value + 100);
    }
    struct FNoise
    {
        u8 Kind;
        FVector Where;
        float Loudness;
        float Radius;
    };
    std::vector<FNoise> Noises;
};

// Gives each test a level whose collision structure counts its adds and removes, and a mesh that
// script text can name as Crate. Call looks up the names after ObjectConst in Symbols, so an
// object must be entered there before a text uses it.
class ActorWorldNatives : public ActorNativeTest
{
protected:
    void SetUp() override
    {
        ActorNativeTest::SetUp();
        Collision = FScriptedCollision::Place();
        Level->CollisionStructure = Collision;
        Mesh = new (Package(), Named("Crate")) UStaticMesh;
        // The extents differ on each axis, so a swapped axis or a scale applied to the wrong one
        // changes the expected box.
        Mesh->BoundingBox.Min = V(-1, -2, -3);
        Mesh->BoundingBox.Max = V(1, 2, 3);
        Symbols["Crate"] = Mesh;
    }
    void TearDown() override
    {
        delete Level->CollisionStructure;
        // Cleared before the base fixture tears down, so nothing that runs there can reach the
        // deleted structure through the level.
        Level->CollisionStructure = nullptr;
        ActorNativeTest::TearDown();
    }
    FScriptedCollision* Collision = nullptr;
    UStaticMesh* Mesh = nullptr;
};

TEST_F(ActorWorldNatives, ANinthSpawnableLightFindsNoSlot)
{
    // The eight null entries are the slots. The native fills the first null one and does not grow
    // the array, which is why the count is still 8 after nine lights.
    Level->SpawnableLights.AddZeroed(8);
    Call(Self, &AActor::execAddSpawnableLight, "NoObject");
    EXPECT_EQ(Level->SpawnableLights[0], nullptr) << "None takes no slot";
    std::vector<AActor*> Lights;
    for (s32 i = 0; i < 9; i++)
    {
        const std::string Name = "Light" + std::to_string(i);
        AActor* Light = Builder->AddActor<ATestActor>(Name.c_str());
        Symbols[Name] = Light;
        Lights.push_back(Light);
        Call(Self, &AActor::execAddSpawnableLight, ("ObjectConst " + Name).c_str());
    }
    for (s32 i = 0; i < 8; i++)
    {
        EXPECT_EQ(Level->SpawnableLights[i], Lights[size_t(i)]);
        // Bit 0x10 goes with holding a slot: the eight filed lights carry it, and the ninth, which
        // was turned away, does not.
        EXPECT_EQ(Lights[size_t(i)]->LightSlotFlags & 0x10, 0x10u);
    }
    EXPECT_EQ(Level->SpawnableLights.Num(), 8);
    EXPECT_EQ(Lights[8]->LightSlotFlags & 0x10, 0u);

    // A freed slot is taken again.
    Level->SpawnableLights[3] = nullptr;
    // Light8 was refused above. Slot 3 is now the only null entry, so the search has to start
    // again from the front to find it.
    Call(Self, &AActor::execAddSpawnableLight, "ObjectConst Light8");
    EXPECT_EQ(Level->SpawnableLights[3], Lights[8]);
}

TEST_F(ActorWorldNatives, PlayerCanSeeMeWithinASecondOfDrawing)
{
    // The actor counts as seen while LevelTime minus LastDrawnTime is strictly below 1. 0.99 - 0
    // passes and 1.0 - 0 does not; 7.5 - 7.0 = 0.5 passes and 8.0 - 7.0 = 1 does not, so the
    // difference matters and not the absolute time.
    const struct
    {
        float LevelTime;
        float Drawn;
        u32 Seen;
    } Cases[] = {{0.0f, 0.0f, 1}, {0.99f, 0.0f, 1}, {1.0f, 0.0f, 0}, {7.5f, 7.0f, 1}, {8.0f, 7.0f, 0}};
    for (const auto& C : Cases)
    {
        Level->LevelTime = C.LevelTime;
        Self->LastDrawnTime = C.Drawn;
        MarkResult();
        Call(Self, &AActor::execPlayerCanSeeMe, "");
        EXPECT_EQ(ResultAs<u32>(), C.Seen) << C.LevelTime << " " << C.Drawn;
    }
}

TEST_F(ActorWorldNatives, MeshBoundingBoxIsTheScaledLocalBox)
{
    // The nines are markers: without a mesh the native must leave both output variables as they
    // were.
    Var<FVector>(0) = V(9, 9, 9);
    Var<FVector>(1) = V(9, 9, 9);
    Call(Self, &AActor::execGetMeshBoundingBox, "LocalVariable V0 LocalVariable V1");
    EXPECT_EQ(Var<FVector>(0).X, 9.0f) << "no mesh: untouched";

    Self->StaticMesh = Mesh;
    Self->DrawScale = 2.0f;
    Self->DrawScale3D = V(1, 1, 3);
    // Location and yaw are set only to show that they play no part. The maximum is the mesh corner
    // times both scales, (1, 2, 3) * 2 * (1, 1, 3) = (2, 4, 18), with no offset by 100 and no
    // turned axes.
    Self->Location = V(100, 100, 100);
    Self->Rotation = {0, 16384, 0};
    Call(Self, &AActor::execGetMeshBoundingBox, "LocalVariable V0 LocalVariable V1");
    EXPECT_EQ(Var<FVector>(0), V(-2, -4, -18));
    EXPECT_EQ(Var<FVector>(1), V(2, 4, 18));

    // The collision mesh when asked for and set, else the static mesh.
    UStaticMesh* Hull = new (Package(), Named("Hull")) UStaticMesh;
    Hull->BoundingBox.Min = V(0, 0, 0);
    Hull->BoundingBox.Max = V(5, 5, 5);
    // The third argument asks for the collision mesh, but none is set yet, so the answer still
    // comes from Crate: X = 1 * 2 * 1 = 2.
    Call(Self, &AActor::execGetMeshBoundingBox, "LocalVariable V0 LocalVariable V1 True");
    EXPECT_EQ(Var<FVector>(1).X, 2.0f);
    Self->CollisionPrimitive = Hull;
    Call(Self, &AActor::execGetMeshBoundingBox, "LocalVariable V0 LocalVariable V1 True");
    // Now Hull answers, under the same scales: (5, 5, 5) * 2 * (1, 1, 3) = (10, 10, 30).
    EXPECT_EQ(Var<FVector>(1), V(10, 10, 30));
}

TEST_F(ActorWorldNatives, StaticMeshSettersRefileOnlyACollidingActor)
{
    FFakeOfflineDisplayLists DisplayLists;
    // This flag decides whether a setter touches the collision structure. With it set, each mesh
    // change takes the actor out and files it again, one remove and one add per call.
    Self->CollisionFlags |= CF_CollideActors;
    Call(Self, &AActor::execSetStaticMesh, "ObjectConst Crate");
    EXPECT_EQ(Self->StaticMesh, Mesh);
    EXPECT_EQ(Collision->Removes, 1);
    EXPECT_EQ(Collision->Adds, 1);
    Call(Self, &AActor::execSetCollisionStaticMesh, "ObjectConst Crate");
    EXPECT_EQ(Self->CollisionPrimitive, Mesh);
    EXPECT_EQ(Collision->Adds, 2);

    // Not a static mesh: nothing at all.
    Call(Self, &AActor::execSetStaticMesh, "ObjectConst Self");
    // Self is an actor, not a static mesh. A wrong type is ignored, whereas None below is a valid
    // value that clears the field.
    Call(Self, &AActor::execSetCollisionStaticMesh, "ObjectConst Self");
    EXPECT_EQ(Self->StaticMesh, Mesh);
    EXPECT_EQ(Self->CollisionPrimitive, Mesh);
    EXPECT_EQ(Collision->Adds, 2);

    // Without collision only the field changes; None clears it. The
    // instance's display data of the old mesh is let go.
    Self->CollisionFlags &= ~CF_CollideActors;
    auto* Instance = new (Package(), Named("CrateInstance")) UStaticMeshInstance;
    // Four entries are put in so that the emptying can be seen at the end.
    Instance->InstanceData.AddZeroed(4);
    Self->StaticMeshInstance = Instance;
    Call(Self, &AActor::execSetStaticMesh, "NoObject");
    Call(Self, &AActor::execSetCollisionStaticMesh, "NoObject");
    EXPECT_EQ(Self->StaticMesh, nullptr);
    EXPECT_EQ(Self->CollisionPrimitive, nullptr);
    EXPECT_EQ(Collision->Adds, 2);
    EXPECT_EQ(Collision->Removes, 2);
    // One release for the whole test, although four setter calls changed a mesh field.
    EXPECT_EQ(DisplayLists.Released, 1);
    EXPECT_EQ(Instance->InstanceData.Num(), 0);
}

TEST_F(ActorWorldNatives, SpotAndGeometryTestsTakeTheActorsDefaults)
{
    FScriptedTraces Traces;
    Self->Location = V(4, 5, 6);
    // The queued answer is what the spot test will return. With no arguments the native has to ask
    // about the actor's own location, a zero extent and the actor itself, and hand back the
    // refusal as 0.
    Traces.QueueSpot(FScriptedTraces::SPOT_FreeForActor, FScriptedTraces::Taken());
    MarkResult();
    Call(Self, &AActor::execIsSpotFree, "");
    EXPECT_EQ(ResultAs<u32>(), 0u);
    ASSERT_EQ(Traces.Spots.size(), 1u);
    EXPECT_EQ(Traces.Spots[0].Location, V(4, 5, 6));
    EXPECT_EQ(Traces.Spots[0].Extent, V(0, 0, 0));
    EXPECT_EQ(Traces.Spots[0].Actor, Self);
    Traces.QueueSpot(FScriptedTraces::SPOT_FreeForActor, FScriptedTraces::Free());
    Call(Self, &AActor::execIsSpotFree, "VectorConst 1 1 1 VectorConst 2 2 2 True False True");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    // Explicit arguments replace both defaults. This is the second recorded query, hence index 1.
    EXPECT_EQ(Traces.Spots[1].Location, V(1, 1, 1));
    EXPECT_EQ(Traces.Spots[1].Extent, V(2, 2, 2));

    // Only the level's geometry: in front of the model's plane (x = 100) is
    // empty space, behind it solid; the start defaults to the actor's location.
    Call(Self, &AActor::execFastTraceModel, "VectorConst 500 0 0 VectorConst 200 0 0");
    // The end comes first and the start second. Both points, x = 500 and x = 200, lie in front of
    // the plane, so the line is clear.
    EXPECT_EQ(ResultAs<u32>(), 1u);
    EXPECT_TRUE(Traces.Traces.empty()) << "no actor trace";
    Call(Self, &AActor::execFastTraceModel, "VectorConst 500 0 0");
    // Without a start the line begins at the actor's x = 4, behind the plane at 100, and is
    // blocked.
    EXPECT_EQ(ResultAs<u32>(), 0u);
    // A level without a model must be handled too; the answer is then 0.
    Level->Model = nullptr;
    Call(Self, &AActor::execFastTraceModel, "VectorConst 500 0 0");
    EXPECT_EQ(ResultAs<u32>(), 0u);
}

TEST_F(ActorWorldNatives, InterruptSleepEndsOnlyASleep)
{
    // The latent action lives in the state frame, so the frame must exist before the test can set
    // one.
    Self->CreateStateFrame();
    ASSERT_NE(Self->StateFrame, nullptr);
    Self->LatentValue = 3.0f;
    // 385 is another latent action that may also be using LatentValue, so the native has to
    // compare the action with 384 before writing.
    Self->StateFrame->LatentAction = 385;
    Call(Self, &AActor::execInterruptSleep, "");
    EXPECT_EQ(Self->LatentValue, 3.0f) << "FinishAnim keeps waiting";
    Self->StateFrame->LatentAction = 384;
    Call(Self, &AActor::execInterruptSleep, "");
    // The sleep is ended through its remaining time, which is set below zero.
    EXPECT_EQ(Self->LatentValue, -1.0f);
}

TEST_F(ActorWorldNatives, NoiseVisibilityAndLevelValue)
{
    ANoiseRecorder* Noisy = Builder->AddActor<ANoiseRecorder>("Noisy");
    Symbols["Noisy"] = Noisy;
    // Only the loudness is given, so kind 4 and radius 1000 are the native's defaults. The next
    // call gives loudness, kind and radius in that order and replaces both.
    Call(Noisy, &AActor::execMakeNoise, "FloatConst 0.5");
    Call(Noisy, &AActor::execMakeNoise, "FloatConst 1 ByteConst 18 FloatConst 30");
    ASSERT_EQ(Noisy->Noises.size(), 2u);
    EXPECT_EQ(Noisy->Noises[0].Kind, 4);
    EXPECT_EQ(Noisy->Noises[0].Loudness, 0.5f);
    EXPECT_EQ(Noisy->Noises[0].Radius, 1000.0f);
    EXPECT_EQ(Noisy->Noises[0].Where, V(0, 0, 0));
    EXPECT_EQ(Noisy->Noises[1].Kind, 18);
    EXPECT_EQ(Noisy->Noises[1].Radius, 30.0f);

    // The other actor filters the caller's own value; None has nothing to filter.
    Call(Self, &AActor::execGetVisibilityModifier, "ObjectConst Noisy ByteConst 7");
    // The native runs on Self, but the override on Noisy does the filtering: 7 + 100 = 107.
    EXPECT_EQ(ResultAs<u8>(), 107);
    Call(Self, &AActor::execGetVisibilityModifier, "NoObject ByteConst 7");
    EXPECT_EQ(ResultAs<u8>(), 7);

    Call(Self, &AActor::execQueryLevelValue, "IntConst 1 IntConst 2");
    EXPECT_EQ(ResultAs<float>(), 255.0f);
    // The returned value is also stored on the actor.
    EXPECT_EQ(Self->CachedLevelValue, 255.0f);
}

TEST_F(ActorWorldNatives, ChangedListRotationAndAttachedActors)
{
    Call(Self, &AActor::execAddToChangedList, "");
    EXPECT_TRUE(Self->IsInChangedList());
    Call(Self, &AActor::execRemoveFromChangedList, "");
    EXPECT_FALSE(Self->IsInChangedList());

    // Rotation without collision keeps the rotation relative to the base.
    AActor* Base = Builder->AddActor<ANativeCaller>("Base");
    Base->Rotation = {0, 1000, 0};
    // The base is turned to yaw 1000 before attaching. Turning the actor to 1500 afterwards must
    // leave a relative yaw of 1500 - 1000 = 500; the tolerance of 2 leaves room for rounding.
    Self->SetBase(Base, V(0, 0, 1), 1, 0);
    Call(Self, &AActor::execRotateNoCollision, "RotationConst 0 1500 0");
    EXPECT_EQ(Self->Rotation.Yaw, 1500);
    EXPECT_NEAR(Self->RelativeRotation.Yaw, 500, 2);
    EXPECT_EQ(Collision->Adds + Collision->Removes, 0);

    // Actors on bones go to half the collision height above the actor.
    ANativeCaller* Hung = Builder->AddActor<ANativeCaller>("Hung");
    Hung->AttachFlags |= AF_Movable;
    Hung->AttachBone = Named("Hand");
    Hung->SetBase(Self, V(0, 0, 1), 1, 0);
    // Set only after SetBase, so attaching runs without the flag and the bone case is first met in
    // the update below.
    Hung->AttachFlags |= AF_OnBone;
    Self->Location = V(0, 0, 10);
    Self->CollisionHeight = 40.0f;
    Call(Self, &AActor::execUpdateAttached, "");
    // The height is the actor's z plus half its collision height: 10 + 40 / 2 = 30.
    EXPECT_EQ(Hung->Location, V(0, 0, 30));
}

} // namespace
