// Wall and ceiling crawling: the probes (where they start, clingable
// surfaces, back faces), the sub-steps of player and AI pawns, the speed
// cap, braking, the distance kept from the surface, and lost contact.
#include "engine/world/tests/support/pawn_fixture.h"
#include "engine/render/material.h"
#include "engine/world/tests/support/scripted_traces.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

constexpr u8 kWallCrawlMode = 13;
constexpr u8 kCeilingCrawlMode = 14;
constexpr u32 kCrawlTestProbeFlags = 0x246;

class PawnCrawling : public PawnFixture
{
protected:
    const char* Prefix() const override { return "PCr"; }
    // A clingable wall whose face is the plane x = 100, the pawn held to it
    // one unit more than its radius away, facing it.
    ACollisionActor* HoldWall(bool bClingable = true)
    {
        ACollisionActor* Face = Wall(V(200, 0, 0), V(100, 1000, 1000));
        Face->RuntimeFlags |= RF_WorldGeometry; // what the probes trace against
        if (bClingable) Face->AttachFlags |= AF_ClingSurface;
        Pawn->Location = V(79, 0, 0);
        Pawn->Rotation = {0, 0, 0};
        Pawn->FloorNormal = V(-1, 0, 0);
        Pawn->PhysicsMode = kWallCrawlMode;
        return Face;
    }
    s32 Probes(const FScriptedTraces& Traces) const
    {
        return s32(std::count_if(Traces.Traces.begin(), Traces.Traces.end(),
                                 [](const FScriptedTraces::FTraceCall& C)
                                 { return C.TraceFlags == kCrawlTestProbeFlags; }));
    }
};

TEST_F(PawnCrawling, PlayersCrawlInTwentiethsOfASecondAndShortAIMovesGoInOne)
{
    ATestPlayerController* Player = new (Package(), Named("Player")) ATestPlayerController;
    struct FCase
    {
        const char* What;
        bool bPlayer;
        float Speed;
        s32 Probes;
    };
    const FCase Cases[] = {
        {"player, 15 units", true, 150.0f, 2},
        {"AI of radius 20, 15 units", false, 150.0f, 1},
        {"AI of radius 20, 30 units", false, 300.0f, 2},
    };
    for (const FCase& C : Cases)
    {
        HoldWall();
        Pawn->Controller = C.bPlayer ? static_cast<AController*>(Player) : Controller;
        Pawn->Velocity = V(0, C.Speed, 0);
        Pawn->Acceleration = V(0, 0, 0);
        FScriptedTraces Traces;
        Pawn->StartNewPhysics(0.1f, 0);
        EXPECT_EQ(Probes(Traces), C.Probes) << C.What;
        EXPECT_NEAR(Pawn->Location.Y, C.Speed * 0.1f, 1e-3f) << C.What;
        EXPECT_NEAR(Pawn->Location.X, 79.0f, 1e-3f) << C.What;
        EXPECT_NEAR(Pawn->Velocity.Y, C.Speed, 1e-2f) << C.What;
        EXPECT_TRUE(Pawn->PawnFlags & PAWN_SurfaceContact) << C.What;
        EXPECT_EQ(Pawn->FloorNormal, V(-1, 0, 0)) << C.What;
    }
}

TEST_F(PawnCrawling, TheSpeedIsCappedByTheSpeedFactorAndBrakingNeverReverses)
{
    HoldWall();
    Pawn->AccelLimit = 1000.0f;
    for (const float Factor : {1.0f, 0.5f})
    {
        Pawn->Location = V(79, 0, 0);
        Pawn->SpeedFactor = Factor;
        Pawn->Velocity = V(0, 0, 0);
        Pawn->Acceleration = V(-500, 5000, 0); // into the wall and along it; limited to 1000
        Pawn->StartNewPhysics(0.5f, 0);
        EXPECT_NEAR(Pawn->Velocity.Size(), 400.0f * Factor, 0.05f) << Factor;
        EXPECT_NEAR(Pawn->Location.X, 79.0f, 1e-3f) << "kept off the wall";
    }
    // Released: strong friction stops the crawl instead of turning it round.
    Volume->GroundFriction = 20.0f;
    Pawn->Acceleration = V(0, 0, 0);
    const FVector Before = Pawn->Location;
    Pawn->StartNewPhysics(0.1f, 0);
    EXPECT_EQ(Pawn->Velocity, V(0, 0, 0));
    EXPECT_EQ(Pawn->Location, Before);
}

TEST_F(PawnCrawling, WithoutAClingableSurfaceThePawnStaysAndLosesContact)
{
    HoldWall(false);
    Pawn->PawnFlags |= PAWN_SurfaceContact;
    Pawn->Velocity = V(0, 150, 50);
    Pawn->StartNewPhysics(0.1f, 0);
    EXPECT_EQ(Pawn->Location, V(79, 0, 0));
    EXPECT_FALSE(Pawn->PawnFlags & PAWN_SurfaceContact);

    // No controller, or no surface held: nothing at all happens.
    HoldWall();
    Pawn->Velocity = V(0, 150, 0);
    Pawn->Controller = nullptr;
    Pawn->StartNewPhysics(0.1f, 0);
    EXPECT_EQ(Pawn->Location, V(79, 0, 0));
    Pawn->Controller = Controller;
    Pawn->FloorNormal = V(0, 0, 0);
    Pawn->StartNewPhysics(0.1f, 0);
    EXPECT_EQ(Pawn->Location, V(79, 0, 0));
    EXPECT_EQ(Pawn->Velocity, V(0, 150, 0));
}

TEST_F(PawnCrawling, TheWallProbeStartsBesideAndBelowThePointAndFacesBackFacesToThePawn)
{
    ACollisionActor* Face = HoldWall();
    FScriptedTraces Traces;
    FVector Normal, Where;
    AActor* Hit = nullptr;
    // From the location itself: straight ahead along the yaw, radius + 60.
    ASSERT_EQ(Pawn->FindWallAhead(Normal, &Hit, Pawn->Location, Where), 1);
    EXPECT_EQ(Hit, Face);
    EXPECT_EQ(Normal, V(-1, 0, 0));
    EXPECT_NEAR(Where.X, 100.0f, 1e-3f);
    ASSERT_EQ(Traces.Traces.size(), 1u);
    EXPECT_EQ(Traces.Traces[0].Start, V(79, 0, 0));
    EXPECT_EQ(Traces.Traces[0].End, V(159, 0, 0));
    // A point to the right and below: one radius right, one height lower.
    ASSERT_EQ(Pawn->FindWallAhead(Normal, nullptr, V(79, 5, -3), Where), 1);
    EXPECT_EQ(Traces.Traces[1].Start, V(79, 25, -43));

    // A plane facing away from the pawn (the pawn behind it) is held by its near side.
    Level->CollisionStructure->RemoveActor(Face);
    ACollisionActor* Back = Plane(V(100, 0, 0), V(1, 0, 0));
    Back->AttachFlags |= AF_ClingSurface;
    Back->RuntimeFlags |= RF_WorldGeometry;
    ASSERT_EQ(Pawn->FindWallAhead(Normal, nullptr, Pawn->Location, Where), 1);
    EXPECT_EQ(Normal, V(-1, 0, 0));
}

TEST_F(PawnCrawling, AMaterialClingsThroughItsModifiersOnlyWhenTheHitHasAPrimitive)
{
    HoldWall(false);
    UShader* Stone = new (Package(), Named("Stone")) UShader;
    UFinalBlend* Outer = new (Package(), Named("Outer")) UFinalBlend;
    UColorModifier* Inner = new (Package(), Named("Inner")) UColorModifier;
    Outer->Material = Inner;
    Inner->Material = Stone;
    Stone->ClingSurface = 1;
    struct FCase
    {
        const char* What;
        UMaterial* Material;
        bool bPrimitive;
        s32 Found;
    };
    const FCase Cases[] = {
        {"the material itself", Stone, false, 1},
        {"two modifiers deep", Outer, true, 1},
        {"a modifier without a primitive is read as it is", Outer, false, 0},
        {"no material, no cling flag", nullptr, true, 0},
    };
    for (const FCase& C : Cases)
    {
        FScriptedTraces Traces;
        FScriptedTraces::FTraceAnswer Answer =
            FScriptedTraces::Blocked(nullptr, V(100, 0, 0), V(-1, 0, 0), 0.3f);
        Answer.Hit.Material = C.Material;
        Answer.Hit.Primitive = C.bPrimitive ? Cylinder : nullptr;
        Traces.QueueTrace(Answer);
        FVector Normal, Where;
        EXPECT_EQ(Pawn->FindWallAhead(Normal, nullptr, Pawn->Location, Where), C.Found) << C.What;
    }
}

TEST_F(PawnCrawling, ACeilingCrawlKeepsThePawnsTopOneUnitBelowTheCeiling)
{
    ACollisionActor* Ceiling = Plane(V(0, 0, 100), V(0, 0, -1));
    Ceiling->AttachFlags |= AF_ClingSurface;
    Ceiling->RuntimeFlags |= RF_WorldGeometry;
    Pawn->Location = V(0, 0, 59);
    Pawn->FloorNormal = V(0, 0, -1);
    Pawn->PhysicsMode = kCeilingCrawlMode;
    Pawn->Velocity = V(100, 0, 0);
    Pawn->Acceleration = V(0, 0, 0);
    FScriptedTraces Traces;
    Pawn->StartNewPhysics(0.1f, 0);
    EXPECT_NEAR(Pawn->Location.X, 10.0f, 1e-3f);
    EXPECT_NEAR(Pawn->Location.Z, 100.0f - 40.0f - 1.0f, 1e-3f);
    ASSERT_EQ(Traces.Traces.size(), 1u);
    // Probed half a radius ahead of the point, up by height + 20.
    EXPECT_EQ(Traces.Traces[0].Start, V(20, 0, 59));
    EXPECT_EQ(Traces.Traces[0].End, V(20, 0, 119));
    EXPECT_TRUE(Pawn->PawnFlags & PAWN_SurfaceContact);

    // Lower down, the piece climbs toward that height (the move stops its
    // usual skin short of the ceiling).
    Pawn->Location = V(0, 0, 50);
    Pawn->Velocity = V(100, 0, 0);
    Pawn->StartNewPhysics(0.1f, 0);
    EXPECT_GT(Pawn->Location.Z, 58.0f);
    EXPECT_LE(Pawn->Location.Z, 59.0f);
    EXPECT_TRUE(Pawn->PawnFlags & PAWN_SurfaceContact);
}

} // namespace
