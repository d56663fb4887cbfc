// The actor's trace filters: the pair response, the low-flag rules with and
// without a source, the trace-group rules above 0x20000, and the fixed query
// of slots 92 and 93.
#include "core/tests/support/object_fixture.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/tests/support/collision_fixture.h"

#include <gtest/gtest.h>

namespace
{

// A pawn that answers the pair response by the actor's own rule.
class AResponsePawn : public ATestPawn
{
    DECLARE_CLASS(AResponsePawn, ATestPawn, 0, Core)
public:
    AResponsePawn() {}
    s32 GetCollisionResponseTo(AActor* Other) override { return AActor::GetCollisionResponseTo(Other); }
};

// A source whose pair response is fixed (as a subclass's override may be).
class AFixedResponseActor : public ACollisionActor
{
    DECLARE_CLASS(AFixedResponseActor, ACollisionActor, 0, Core)
public:
    AFixedResponseActor() {}
    s32 GetCollisionResponseTo(AActor* Other) override
    {
        (void)Other;
        return Response;
    }
    s32 Response = 0;
};

class ActorTraceFilters : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Plain = Primitive("Plain");
        Preferred = Primitive("Preferred");
        Collision = Primitive("Collision");
        Actor = Make("Actor");
        Source = Make("Source");
    }
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("FilterTests", 1)); }
    UCylinderPrimitive* Primitive(const char* Name)
    {
        return new (Outer(), FName::FromText((std::string("FT") + Name).c_str(), 1)) UCylinderPrimitive;
    }
    ACollisionActor* Make(const char* Name)
    {
        ACollisionActor* A =
            new (Outer(), FName::FromText((std::string("FT") + Name).c_str(), 1)) ACollisionActor;
        A->Primitive = Plain;
        A->PreferredPrimitive = Preferred;
        return A;
    }
    UPrimitive* Plain = nullptr;     // P(false)
    UPrimitive* Preferred = nullptr; // P(true)
    UPrimitive* Collision = nullptr; // C
    ACollisionActor* Actor = nullptr;
    ACollisionActor* Source = nullptr;
};

TEST_F(ActorTraceFilters, TheResponsePairFollowsTheAskingActorsKind)
{
    struct Case
    {
        u32 AskerKinds;
        u32 AskerPawnFlags;
        u32 OtherCollision;
        bool bOtherHasC;
        s32 Expected;
    };
    const Case Cases[] = {
        {0, 0, 0x400, false, 1},                         // default pair
        {0, 0, 0x200000, true, 2},                       // second bit needs C
        {0, 0, 0x200000, false, 0},                      // ... without it nothing
        {0x10, 0, 0x200, false, 1},                      // player kind
        {0x10, 0, 0x400, false, 0},                      // ... does not read the default bit
        {0x10000000, 0, 0x800, false, 1},                // kind bit 28
        {0x10000000, 0, 0x400000, true, 2},              //
        {KF_Pawn, PAWN_StepOverVeto, 0x40000, false, 1}, // pawn with flag bit 2
        {KF_Pawn, 0, 0x400, false, 1},                   // pawn without it: default pair
    };
    AResponsePawn* Pawn = new (Outer(), FName::FromText("FTPawn", 1)) AResponsePawn;
    for (const Case& C : Cases)
    {
        AActor* Asker = (C.AskerKinds & KF_Pawn) ? static_cast<AActor*>(Pawn) : Source;
        Asker->KindFlags = C.AskerKinds;
        Asker->CollisionFlags = CF_CollideWorld;
        Pawn->PawnFlags = C.AskerPawnFlags;
        Actor->CollisionFlags = C.OtherCollision;
        Actor->CollisionPrimitive = C.bOtherHasC ? Collision : nullptr;
        EXPECT_EQ(Asker->GetCollisionResponseTo(Actor), C.Expected)
            << C.AskerKinds << " " << C.OtherCollision;
    }
    EXPECT_EQ(Source->GetCollisionResponseTo(Source), 0);
    // Without CollisionFlags bit 6, world geometry and actors with C never block.
    Source->KindFlags = 0;
    Source->CollisionFlags = 0;
    Actor->CollisionFlags = 0x400;
    Actor->CollisionPrimitive = nullptr;
    Actor->RuntimeFlags = RF_WorldGeometry;
    EXPECT_EQ(Source->GetCollisionResponseTo(Actor), 0);
}

TEST_F(ActorTraceFilters, AHiddenActorIsNeverReturned)
{
    Actor->MotionFlags |= MF_Hidden;
    Actor->KindFlags = 0xffffffff;
    Actor->CollisionFlags = 0xffffffff;
    const u32 Flags[] = {0,     0x10,    0x30,    0x1,      0x2,        0x40,
                         0x100, 0x20000, 0x40000, 0x200000, 0x10000000, 0x40000000};
    for (ACollisionActor* S : {Source, static_cast<ACollisionActor*>(nullptr)})
        for (UPrimitive* C : {static_cast<UPrimitive*>(nullptr), Collision})
            for (u32 F : Flags)
            {
                Actor->CollisionPrimitive = C;
                EXPECT_EQ(Actor->AcceptsTrace(S, F), nullptr) << F;
                EXPECT_EQ(Actor->IsBlockingFor(S, F), nullptr) << F;
            }
    EXPECT_EQ(Actor->PassesTraceQuery(), nullptr);
    EXPECT_EQ(Actor->PassesTraceQueryFlags(), nullptr);
    EXPECT_EQ(Actor->AcceptsTrace(Actor, 0x10), nullptr); // and never itself either
}

TEST_F(ActorTraceFilters, LowFlagRules)
{
    // 0x10 and no source: the primitive (C first in IsBlockingFor).
    EXPECT_EQ(Actor->AcceptsTrace(nullptr, 0x10), Plain);
    EXPECT_EQ(Actor->AcceptsTrace(nullptr, 0x2010), Preferred);
    EXPECT_EQ(Actor->IsBlockingFor(nullptr, 0x10), Plain);
    EXPECT_EQ(Actor->AcceptsTrace(nullptr, 0x4), nullptr);

    // 0x30 with a response-2 source: AcceptsTrace gives P(F13) (for an actor
    // without C, which it would hand to IsBlockingFor), IsBlockingFor gives C.
    AFixedResponseActor* Two = new (Outer(), FName::FromText("FTTwo", 1)) AFixedResponseActor;
    Two->Response = 2;
    EXPECT_EQ(Actor->AcceptsTrace(Two, 0x30), Plain);
    EXPECT_EQ(Actor->AcceptsTrace(Two, 0x2030), Preferred);
    Actor->CollisionPrimitive = Collision;
    EXPECT_EQ(Actor->IsBlockingFor(Two, 0x30), Collision);
    EXPECT_EQ(Actor->AcceptsTrace(Two, 0x30), Collision);
    Actor->CollisionPrimitive = nullptr;
    Two->Response = 1;
    EXPECT_EQ(Actor->IsBlockingFor(Two, 0x2030), Preferred);
    Two->Response = 0;
    EXPECT_EQ(Actor->AcceptsTrace(Two, 0x30), nullptr);
    EXPECT_EQ(Actor->IsBlockingFor(Two, 0x30), nullptr);
    // Bit 0x40 asks the response of actors with C or world geometry only.
    Two->Response = 2;
    Actor->CollisionPrimitive = Collision;
    EXPECT_EQ(Actor->IsBlockingFor(Two, 0x40), Collision);
    Actor->CollisionPrimitive = nullptr;

    // Two player-kind actors with CollisionFlags bit 0 ignore each other.
    Source->KindFlags = 0x10;
    Source->CollisionFlags = 0x1;
    Actor->CollisionFlags = 0x1;
    EXPECT_EQ(Actor->AcceptsTrace(Source, 0x10), nullptr);
    EXPECT_EQ(Actor->IsBlockingFor(Source, 0x10), nullptr);
    Source->CollisionFlags = 0;
    // ... otherwise an excluded pair without response is skipped, unless the
    // actor touches on collide and the flags carry 0x4000.
    Actor->MotionFlags = MF_TraceExcludeB;
    EXPECT_EQ(Actor->AcceptsTrace(Source, 0x10), nullptr);
    Actor->KindFlags = KF_TouchOnCollide;
    EXPECT_EQ(Actor->AcceptsTrace(Source, 0x4010), Plain);
    EXPECT_EQ(Actor->IsBlockingFor(Source, 0x4010), Plain);

    // Kind rules before the 0x10 test.
    Actor->KindFlags = KF_Pawn;
    EXPECT_EQ(Actor->AcceptsTrace(Source, 0x1), Plain);
    Actor->KindFlags = KF_MeshTouching;
    EXPECT_EQ(Actor->AcceptsTrace(Source, 0x2), Plain);
    EXPECT_EQ(Actor->IsBlockingFor(Source, 0x2), nullptr); // C of the mesh kind, unset
    // Brushes (volumes) answer the volume bit 0x8, which the physics-volume
    // lookup queries with alone; 0x100 is no kind bit.
    Actor->KindFlags = KF_BrushTouching;
    EXPECT_EQ(Actor->AcceptsTrace(Source, 0x8), Plain);
    EXPECT_EQ(Actor->AcceptsTrace(Source, 0x100), nullptr);
}

TEST_F(ActorTraceFilters, FlagsOfExactly0x20000UseTheLowRules)
{
    Actor->CollisionFlags = 0x1000;
    // Up to 0x20000 the low bits decide; above it only the group bits do.
    EXPECT_EQ(Actor->AcceptsTrace(nullptr, 0x10), Plain);
    EXPECT_EQ(Actor->AcceptsTrace(nullptr, 0x20000), nullptr);
    EXPECT_EQ(Actor->AcceptsTrace(nullptr, 0x20010), nullptr);
    EXPECT_EQ(Actor->IsBlockingFor(nullptr, 0x20010), nullptr);
    EXPECT_EQ(Actor->AcceptsTrace(nullptr, 0x120000), Plain); // 0x100000 with CollisionFlags 0x1000
    EXPECT_EQ(Actor->AcceptsTrace(nullptr, 0x20010 | 0x100000), Plain);
    Actor->CollisionFlags = 0;
    EXPECT_EQ(Actor->AcceptsTrace(nullptr, 0x120010), nullptr);
}

TEST_F(ActorTraceFilters, TraceGroupRules)
{
    struct Case
    {
        u32 Flags;
        u32 Collision;
        bool bHasC;
        UPrimitive* Accepting; // AcceptsTrace (without C)
        UPrimitive* Blocking;  // IsBlockingFor
    };
    UPrimitive* const N = nullptr;
    const Case Cases[] = {
        {0x200000, 0x2000, false, Plain, Plain},
        {0x202000, 0x2000, false, Preferred, Preferred},
        {0x200000, 0x2000000, true, N, Collision},
        {0x40000, 0x4000, false, Plain, Plain},
        {0x40000, 0x4000000, true, N, Collision},
        {0xc0000, 0x8000, false, Plain, Plain},
        {0x80000, 0x4000, false, N, N},
        {0x800000 | 0x40000, 0x4000, false, N, N}, // needs CollisionFlags 0x10000
        {0x800000 | 0x40000, 0x14000, false, Plain, Plain},
        {0x20000000, 0x1000, false, Plain, Plain},
        {0x20000000, 0x800000, true, N, Collision},
        {0x10000000, 0, false, N, Plain},
    };
    for (const Case& C : Cases)
    {
        Actor->CollisionFlags = C.Collision;
        Actor->CollisionPrimitive = nullptr;
        EXPECT_EQ(Actor->AcceptsTrace(nullptr, C.Flags), C.Accepting) << std::hex << C.Flags;
        Actor->CollisionPrimitive = C.bHasC ? Collision : nullptr;
        EXPECT_EQ(Actor->IsBlockingFor(nullptr, C.Flags), C.Blocking) << std::hex << C.Flags;
    }
    // Group 0x40000000: static or mesh kind, not a brush encroacher.
    Actor->CollisionPrimitive = nullptr;
    Actor->CollisionFlags = CF_BlockPlayers;
    EXPECT_EQ(Actor->AcceptsTrace(nullptr, 0x40000000), nullptr);
    Actor->RuntimeFlags = RF_TraceGroupSelect;
    EXPECT_EQ(Actor->AcceptsTrace(nullptr, 0x40000000), Plain);
    EXPECT_EQ(Actor->IsBlockingFor(nullptr, 0x40000000), Plain);
    Actor->KindFlags = KF_BrushTouching;
    EXPECT_EQ(Actor->IsBlockingFor(nullptr, 0x40000000), nullptr);
    // Group 0x20000000 leaves pawns out.
    Actor->KindFlags = KF_Pawn;
    Actor->CollisionFlags = 0x1000;
    EXPECT_EQ(Actor->AcceptsTrace(nullptr, 0x20000000), nullptr);
}

TEST_F(ActorTraceFilters, TheFixedQueryOfSlots92And93)
{
    EXPECT_EQ(Actor->PassesTraceQuery(), nullptr);
    EXPECT_EQ(Actor->PassesTraceQueryFlags(), nullptr);
    Actor->CollisionPrimitive = Collision;
    EXPECT_EQ(Actor->PassesTraceQuery(), nullptr);
}

} // namespace
