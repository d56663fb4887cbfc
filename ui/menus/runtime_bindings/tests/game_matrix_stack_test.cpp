// The game's matrix stack: elementary transforms composed in front of the
// top, the degree conversion, push and pop, and the refused seventeenth
// level.
#include "core/math/math_constants.h"
#include "ui/menus/runtime_bindings/game_matrix_stack.h"
#include "ui/pyrel/tests/support/ui_fakes.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace
{
class GameMatrixStackTest : public pyrel::test::UiTest
{
protected:
    // (X, Y, 0, 1) through the top matrix.
    std::pair<float, float> Apply(float X, float Y) const
    {
        const FMatrix M = Stack.Top();
        return {X * M.M[0][0] + Y * M.M[1][0] + M.M[3][0], X * M.M[0][1] + Y * M.M[1][1] + M.M[3][1]};
    }
    bool TopIs(const FMatrix& Expected) const { return SameValues(Stack.Top(), Expected); }
    static bool SameValues(const FMatrix& A, const FMatrix& B)
    {
        for (s32 Row = 0; Row < 4; ++Row)
            for (s32 Column = 0; Column < 4; ++Column)
                if (!(A.M[Row][Column] == B.M[Row][Column])) return false;
        return true;
    }

    GameMatrixStack Stack;
};

TEST_F(GameMatrixStackTest, TransformsComposeBeforeTheTop)
{
    EXPECT_TRUE(TopIs(GIdentityMatrix));
    // The element's own transform applies before the parent's: scale, then move.
    Stack.Translate(100.0f, 50.0f, 0.0f);
    Stack.Scale(2.0f, 3.0f, 1.0f);
    auto [X, Y] = Apply(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(X, 102.0f);
    EXPECT_FLOAT_EQ(Y, 53.0f);

    const float* Raw = nullptr;
    Stack.GetTop(&Raw);
    EXPECT_FLOAT_EQ(Raw[12], 100.0f);
    EXPECT_FLOAT_EQ(Raw[0], 2.0f);
}

TEST_F(GameMatrixStackTest, RotationTurnsAboutThePivotInEngineUnits)
{
    Stack.Translate(10.0f, 20.0f, 0.0f);
    const FMatrix Before = Stack.Top();
    Stack.Rotate(5.0f, 5.0f, 0.0f, 0.0f);
    const FMatrix After = Stack.Top();
    EXPECT_EQ(std::memcmp(&Before, &After, sizeof(FMatrix)), 0); // bit for bit

    // A quarter turn about the element's origin, then the element's place.
    Stack.Rotate(0.0f, 0.0f, 0.0f, 90.0f);
    auto [X, Y] = Apply(1.0f, 0.0f);
    EXPECT_NEAR(X, 10.0f, 1e-3f);
    EXPECT_NEAR(Y, 21.0f, 1e-3f);

    EXPECT_EQ(GameMatrixStack::DegreesToUnits(360.0f), 65535);
    EXPECT_EQ(GameMatrixStack::DegreesToUnits(90.0f), 16383);
    EXPECT_EQ(GameMatrixStack::DegreesToUnits(-90.0f), -16383);

    // A full turn is one unit short of 65536: not the identity.
    GameMatrixStack Turned;
    Turned.Rotate(0.0f, 0.0f, 0.0f, 360.0f);
    const FMatrix Expected = FMatrix::FromRotator(FRotator{0, 65535, 0});
    const FMatrix Top = Turned.Top();
    EXPECT_TRUE(SameValues(Top, Expected));
    EXPECT_NE(Top.M[0][1], 0.0f);

    // About a pivot: the pivot stays where it is.
    GameMatrixStack Pivoted;
    Pivoted.Rotate(4.0f, 6.0f, 0.0f, 45.0f);
    const FMatrix P = Pivoted.Top();
    EXPECT_NEAR(4.0f * P.M[0][0] + 6.0f * P.M[1][0] + P.M[3][0], 4.0f, 1e-4f);
    EXPECT_NEAR(4.0f * P.M[0][1] + 6.0f * P.M[1][1] + P.M[3][1], 6.0f, 1e-4f);
}

TEST_F(GameMatrixStackTest, PushCopiesAndPopRestoresExactly)
{
    Stack.Translate(3.0f, 4.0f, 0.0f);
    Stack.Rotate(1.0f, 2.0f, 0.0f, 33.0f);
    const FMatrix Saved = Stack.Top();
    ASSERT_TRUE(Stack.Push());
    EXPECT_TRUE(TopIs(Saved));
    Stack.Scale(5.0f, 5.0f, 1.0f);
    Stack.Pop();
    EXPECT_TRUE(TopIs(Saved));
    EXPECT_EQ(Stack.Index, 0u);
    EXPECT_FALSE(Errors.Raised());
}

TEST_F(GameMatrixStackTest, TheSeventeenthLevelIsRefusedWithOneError)
{
    for (u32 Level = 1; Level < GameMatrixStack::kLevels; ++Level)
        ASSERT_TRUE(Stack.Push()) << Level;
    EXPECT_FALSE(Errors.Raised());
    EXPECT_FALSE(Stack.Push());
    EXPECT_TRUE(Errors.Raised());
    EXPECT_EQ(Stack.Index, GameMatrixStack::kLevels - 1);

    // Popping below the base level is refused as well.
    Errors.Reset();
    for (u32 Level = 1; Level < GameMatrixStack::kLevels; ++Level)
        Stack.Pop();
    EXPECT_FALSE(Errors.Raised());
    Stack.Pop();
    EXPECT_TRUE(Errors.Raised());
    EXPECT_EQ(Stack.Index, 0u);
}
} // namespace
