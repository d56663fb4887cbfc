// The actor object: its frames and matrices, the primitive it collides
// with, its material overrides and radius class, and its destruction with
// the counted references it holds.
#include "engine/actor/tests/support/test_actor.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/render/projector_render_info.h"
#include "engine/render/tests/support/fake_primitives.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/runtime/tests/support/test_projector.h"
#include "engine/world/level.h"

#include "core/memory/allocator.h"
#include "core/tests/support/math_expect.h"
#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace
{

class ActorObject : public ObjectSystemTest
{
protected:
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    UPackage* Outer() { return UObject::FindOrCreatePackage(nullptr, N("ActorTests")); }
    ATestActor* Spawn(const char* Name)
    {
        ATestActor* Actor = new (Outer(), N(Name)) ATestActor;
        Actor->DrawScale = 1.0f;
        Actor->DrawScale3D = {1, 1, 1, 0};
        return Actor;
    }
};

TEST_F(ActorObject, ActorClassesConstructWithTheirOwnTable)
{
    // The class constructor gives an object of an actor class its class's
    // virtual table, not the plain object's.
    struct FRow
    {
        UClass* Class;
        const std::type_info& Type;
    };
    for (const FRow& R :
         {FRow{AActor::StaticClass(), typeid(AActor)}, FRow{ALevelInfo::StaticClass(), typeid(ALevelInfo)}})
    {
        UObject* Object = UObject::CreateObject(R.Class, Outer(), FName(), 0, nullptr, GErrorDevice, 0);
        ASSERT_NE(Object, nullptr) << R.Class->GetName();
        EXPECT_EQ(typeid(*Object), R.Type) << R.Class->GetName();
        EXPECT_NE(dynamic_cast<AActor*>(Object), nullptr) << R.Class->GetName();
    }
}

TEST_F(ActorObject, FramesAndMatricesInvertEachOther)
{
    ATestActor* Actor = Spawn("Mover");
    ASSERT_NE(Actor, nullptr);
    Actor->Location = {100, -50, 25, 0};
    Actor->Rotation = {3000, 16384, -2000};
    Actor->DrawScale3D = {1, 2, 0.5f, 0};
    Actor->DrawScale = 2.0f;
    Actor->PivotOffset = {5, 0, -5, 0};

    // The world frame puts the local origin at Location; the local frame undoes it.
    const FCoords ToWorld = Actor->GetLocalToWorldCoords();
    const FCoords ToLocal = Actor->GetWorldToLocalCoords();
    ExpectVectorNear(ToWorld.Origin, Actor->Location, 1e-4f);
    const FCoords Inverse = ToWorld.InverseOrthonormal();
    ExpectVectorNear(ToLocal.Origin, Inverse.Origin, 1e-3f, "origin");
    ExpectVectorNear(ToLocal.XAxis, Inverse.XAxis, 1e-5f, "x");
    ExpectVectorNear(ToLocal.ZAxis, Inverse.ZAxis, 1e-5f, "z");

    const FMatrix Both = FMatrix::Multiply(Actor->GetLocalToWorldMatrix(), Actor->GetWorldToLocalMatrix());
    for (s32 Row = 0; Row < 4; Row++)
        for (s32 Col = 0; Col < 4; Col++)
            EXPECT_NEAR(Both.M[Row][Col], Row == Col ? 1.0f : 0.0f, 1e-3f) << Row << "," << Col;
}

TEST_F(ActorObject, RadiusClassAndMaterialOverrides)
{
    ATestActor* Actor = Spawn("Sized");
    Actor->RadiusClass = 0;
    EXPECT_EQ(Actor->GetScaledRadius(), 25.0f);
    Actor->RadiusClass = 255;
    EXPECT_EQ(Actor->GetScaledRadius(), 6400.0f);

    UMaterial* Material = reinterpret_cast<UMaterial*>(Actor); // any address stands for a material
    Actor->MaterialOverrides.AddItem(nullptr);
    Actor->MaterialOverrides.AddItem(Material);
    EXPECT_EQ(Actor->GetMaterialOverride(1), Material);
    EXPECT_EQ(Actor->GetMaterialOverride(2), nullptr); // at the count
}

TEST_F(ActorObject, PrimitiveMeshStaticMeshOrTheEnginesDefault)
{
    ATestActor* Actor = Spawn("Shaped");
    UFakePrimitive* MeshStandIn = new (Outer(), N("MeshStandIn")) UFakePrimitive;
    UFakePrimitive* StaticStandIn = new (Outer(), N("StaticStandIn")) UFakePrimitive;
    UFakePrimitive* Default = new (Outer(), N("Default")) UFakePrimitive;
    UFakeEngine* Engine = new (Outer(), N("Engine")) UFakeEngine;
    Engine->DefaultPrimitive = Default;
    // The level's engine pointer is all GetPrimitive reads of the level.
    UTestLevel* Level = new (Outer(), N("Level")) UTestLevel;
    Level->Engine = Engine;

    EXPECT_EQ(Actor->GetPrimitive(0), nullptr); // no mesh, no level
    Actor->Level = Level;
    EXPECT_EQ(Actor->GetPrimitive(0), Default);
    Actor->StaticMesh = reinterpret_cast<UStaticMesh*>(StaticStandIn);
    EXPECT_EQ(Actor->GetPrimitive(1), StaticStandIn);
    Actor->CollisionFlags |= CF_DefaultPrimitive;
    EXPECT_EQ(Actor->GetPrimitive(0), StaticStandIn);
    EXPECT_EQ(Actor->GetPrimitive(1), Default);
    Actor->Mesh = reinterpret_cast<UMesh*>(MeshStandIn);
    EXPECT_EQ(Actor->GetPrimitive(1), MeshStandIn);
    Level->Engine = nullptr;
    Actor->Mesh = nullptr;
    EXPECT_EQ(Actor->GetPrimitive(1), nullptr); // a level without an engine
}

TEST_F(ActorObject, DestructionReleasesOneCountOfEachEntry)
{
    ATestActor* Actor = Spawn("Holder");
    UTestRenderInfo* Single = new (Outer(), N("Single")) UTestRenderInfo;
    UTestRenderInfo* Shared = new (Outer(), N("Shared")) UTestRenderInfo;
    UTestRenderInfo* Twice = new (Outer(), N("Twice")) UTestRenderInfo;
    Single->RefCount = 1;
    Shared->RefCount = 2; // the projector holds the other count
    // Added twice by the attach code: two counts, one entry.
    Twice->RefCount = 3;
    for (UProjectorRenderInfo* Ref :
         {static_cast<UProjectorRenderInfo*>(Single), static_cast<UProjectorRenderInfo*>(Shared),
          static_cast<UProjectorRenderInfo*>(Twice)})
        Actor->CountedRefs.AddItem(Ref);
    const s32 SingleIndex = Single->Index;
    Actor->OwnedBlockA = ::operator new(32);
    Actor->RenderProxy = ::operator new(32);
    Actor->OwnedBlockB = GAllocator->Malloc(32, "ActorBlock");

    UObject::DeleteObject(Actor, 3);
    EXPECT_EQ(UObject::GetIndexedObject(SingleIndex), nullptr); // count 1: deleted
    EXPECT_EQ(Shared->RefCount, 1);                             // count 2: only falls
    EXPECT_EQ(Twice->RefCount, 2);                              // one count of the two stays behind
}

TEST_F(ActorObject, CountedReferenceTakesOneCountPerEntry)
{
    ATestActor* Actor = Spawn("Lit");
    ATestProjector* Projector = new (Outer(), N("Projector")) ATestProjector;
    UTestRenderInfo* Info = new (Outer(), N("ProjectorInfo")) UTestRenderInfo;
    Info->RefCount = 1; // the projector's own count
    Projector->ProjectorRenderInfo = Info;
    Actor->AddCountedRef(Projector);
    Actor->AddCountedRef(Projector); // attached again: no second count
    Actor->AddCountedRef(Actor);     // not a projector: nothing
    EXPECT_EQ(Actor->CountedRefs.Num(), 1);
    EXPECT_EQ(Info->RefCount, 2);
    UObject::DeleteObject(Actor, 3);
    EXPECT_EQ(Info->RefCount, 1); // back to the projector's count
}

} // namespace
