// Wall adjustment: the side step around a blocked line (wider when the line
// is blocked by something other than the target), the choice of side by
// sight, the second side's stricter sight rule, the swimmer's vertical tries,
// and the refusals.
#include "engine/world/tests/support/pawn_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// A controller of the base class: its adjust operation keeps nothing.
class ABaseController : public TNeutralActorSlots<AController>
{
    DECLARE_CLASS(ABaseController, AController, 0, Core)
public:
    ABaseController() {}
};

class WallAdjust : public PawnFixture
{
protected:
    const char* Prefix() const override { return "PWa"; }
    void SetUp() override
    {
        PawnFixture::SetUp();
        Traces.bClearByDefault = true;
        Pawn->Location = V(0, 0, 0);
        Pawn->ViewHeight = 30.0f;
        Controller->Destination = V(500, 0, 0);
    }
    void Block(const FVector& Start, const FVector& End, AActor* By = nullptr)
    {
        Traces.OnSegment(Start, End, FScriptedTraces::Blocked(By ? By : Info, End, V(-1, 0), 0.5f));
    }
    // Eye, the two sight offsets (1.4 x 20 to each side) and the destination.
    const FVector Eye = V(0, 0, 30), Right = V(0, -28, 30), Left = V(0, 28, 30), Dest = V(500, 0, 0);
    FScriptedTraces Traces;
};

TEST_F(WallAdjust, ABlockedLineIsPassedOnTheFirstSideThatSeesTheWay)
{
    // The direct line clear: a side step of 1.5 x 20 + 16 to the right.
    EXPECT_TRUE(Pawn->PickWallAdjust());
    EXPECT_EQ(Controller->DetourPoint, V(0, -46, 0));
    EXPECT_EQ(Controller->ControllerFlags & CTRL_Detouring, u32(CTRL_Detouring));
    ASSERT_EQ(Traces.Traces.size(), 4u);
    EXPECT_EQ(Traces.Traces[2].End, V(0, -46, 0)) << "the body trace sideways";
    EXPECT_EQ(Traces.Traces[2].Extent, V(20, 20, 40));
    EXPECT_EQ(Traces.Traces[3].Start, V(0, -46, 0));
    EXPECT_EQ(Traces.Traces[3].End, V(14, -46, 0)) << "then 14 units ahead";
    EXPECT_EQ(Traces.Traces[3].TraceFlags, 198u);

    // Blocked by something other than the target: 2.5 x 20 + 16.
    Block(Eye, Dest);
    EXPECT_TRUE(Pawn->PickWallAdjust());
    EXPECT_EQ(Controller->DetourPoint, V(0, -66, 0));
    // Blocked by the target's representative (the target itself when it is
    // world geometry): the narrow step again.
    ACollisionActor* Target = Cyl(Dest, 10, 10);
    Target->RuntimeFlags |= RF_WorldGeometry;
    Controller->MoveTargetActor = Target;
    Traces.ForgetSegments();
    Block(Eye, Dest, Target);
    Block(Right, Dest, Target);
    EXPECT_TRUE(Pawn->PickWallAdjust());
    EXPECT_EQ(Controller->DetourPoint, V(0, -46, 0));
}

TEST_F(WallAdjust, TheOtherSideNeedsAWhollyClearLineAfterAFailedStep)
{
    // The right side cannot be seen from: the left is taken.
    Block(Right, Dest);
    EXPECT_TRUE(Pawn->PickWallAdjust());
    EXPECT_EQ(Controller->DetourPoint, V(0, 46, 0));
    // The left side's step blocked too: nothing else is tried.
    Block(V(0, 0, 0), V(0, 46, 0));
    Controller->DetourPoint = V(0, 0, 0);
    EXPECT_FALSE(Pawn->PickWallAdjust());
    EXPECT_EQ(Controller->DetourPoint, V(0, 0, 0));

    // Right side seen but its step blocked: the left is tried when its line
    // reaches nothing at all.
    Traces.ForgetSegments();
    Block(V(0, 0, 0), V(0, -46, 0));
    EXPECT_TRUE(Pawn->PickWallAdjust());
    EXPECT_EQ(Controller->DetourPoint, V(0, 46, 0));
    // There a line that reaches the target does not count: with a target,
    // the right side is taken because its line reaches it, but the left
    // line stops at it.
    ACollisionActor* Target = Cyl(Dest, 10, 10);
    Target->RuntimeFlags |= RF_WorldGeometry;
    Controller->MoveTargetActor = Target;
    Block(Right, Dest, Target);
    Block(Left, Dest, Target);
    Controller->DetourPoint = V(0, 0, 0);
    EXPECT_FALSE(Pawn->PickWallAdjust());
    EXPECT_EQ(Controller->DetourPoint, V(0, 0, 0));
}

TEST_F(WallAdjust, NoDetourForAPointAlreadyReachedOrAFallingPawn)
{
    Controller->Destination = V(19, 0, 39); // within the radius, less than the height above
    EXPECT_FALSE(Pawn->PickWallAdjust());
    Controller->Destination = V(0, 0, 100); // straight above
    EXPECT_FALSE(Pawn->PickWallAdjust());
    EXPECT_TRUE(Traces.Traces.empty());
    Controller->Destination = Dest;
    Pawn->PhysicsMode = PHYS_Falling;
    EXPECT_FALSE(Pawn->PickWallAdjust());
    Pawn->PhysicsMode = PHYS_Walking;
    Pawn->Controller = nullptr;
    EXPECT_FALSE(Pawn->PickWallAdjust());
}

TEST_F(WallAdjust, ASwimmerTriesDownFirstForAPointJustAbove)
{
    Pawn->PhysicsMode = 3;
    Controller->Destination = V(50, 0, 39); // dz below H, within 2H horizontally
    EXPECT_TRUE(Pawn->PickWallAdjust());
    EXPECT_EQ(Controller->DetourPoint, V(0, 0, -40));
    ASSERT_EQ(Traces.Traces.size(), 2u);
    EXPECT_EQ(Traces.Traces[1].Start, V(0, 0, -40));
    EXPECT_EQ(Traces.Traces[1].End, V(20, 0, -40)) << "on by R toward the point";

    // Down blocked; the line to the point blocked and the point above: up by
    // H when 2H above is free.
    Block(V(0, 0, 0), V(0, 0, -40));
    Block(Eye, V(50, 0, 39));
    EXPECT_TRUE(Pawn->PickWallAdjust());
    EXPECT_EQ(Controller->DetourPoint, V(0, 0, 40));
    // Nothing above either: the sides (2.5 x 20 + 16), then up as the last try.
    Block(V(0, 0, 0), V(0, 0, 80));
    EXPECT_TRUE(Pawn->PickWallAdjust());
    EXPECT_NEAR(Controller->DetourPoint.Y, -66.0f * 50.0f / std::sqrt(50.0f * 50.0f + 39.0f * 39.0f), 1e-3f);
    // Within the radius horizontally: nothing.
    Controller->Destination = V(10, 0, 39);
    EXPECT_FALSE(Pawn->PickWallAdjust());
}

TEST_F(WallAdjust, TheBaseControllerKeepsNoDetourThoughThePawnReportsOne)
{
    ABaseController* Base = new (Package(), Named("Base")) ABaseController;
    Base->Pawn = Pawn;
    Base->Destination = Dest;
    Pawn->Controller = Base;
    EXPECT_TRUE(Pawn->PickWallAdjust());
    EXPECT_EQ(Base->DetourPoint, V(0, 0, 0));
    EXPECT_EQ(Base->ControllerFlags, 0u);
}

} // namespace
