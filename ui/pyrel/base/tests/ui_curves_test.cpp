/*
 * Checks the sampled curve tables and the interpolation that reads them, including a curve without
 * a table, a position next to the end and allocations that fail part-way. At packs one step and
 * runs it through the fixture's tables, which are deleted before the base fixture is torn down.
 */
#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/base/ui_curves.h"

#include <cmath>

using namespace pyrel;
using pyrel::test::UiTest;

namespace
{
class UiCurvesTest : public UiTest
{
protected:
    float At(s32 Curve, u32 Position, u32 Length, float From = 0.0f, float To = 1.0f)
    {
        InterpolationStep Step;
        Step.Curve = Curve;
        Step.Position = Position;
        Step.Length = Length;
        return InterpolateCurve(*Tables, Step, From, To);
    }

    void TearDown() override
    {
        delete Tables;
        UiTest::TearDown();
    }

    CurveTables* Tables = new CurveTables;
};

TEST_F(UiCurvesTest, TablesHoldTheSampledCurves)
{
    ASSERT_EQ(Tables->SampleCount, 300u);
    EXPECT_EQ(Tables->Tables[0], nullptr);
    for (s32 Curve = 1; Curve <= 5; ++Curve)
        EXPECT_EQ(Tables->Tables[Curve][0], 0.0f) << Curve;
    // Sample 150 of 300 stands for 0.5, and 0.5 squared is 0.25. Sample 75 stands for 0.25, whose
    // root is 0.5.
    EXPECT_EQ(Tables->Tables[2][150], 0.25f);
    EXPECT_EQ(Tables->Tables[3][75], 0.5f);
    EXPECT_FLOAT_EQ(Tables->Tables[4][150], std::sin(float(M_PI / 4)));
    // Table 6 is checked against table 5 read backwards and taken from 1, so its last sample is 1
    // - 0.
    EXPECT_EQ(Tables->Tables[6][0], 1.0f - Tables->Tables[5][299]);
    EXPECT_EQ(Tables->Tables[6][299], 1.0f);
    EXPECT_LT(Tables->Tables[1][299], 1.0f); // the end value is reached only by the next key
}

TEST_F(UiCurvesTest, InterpolationReadsTheTableAtThePosition)
{
    for (s32 Curve = 1; Curve <= 5; ++Curve)
        EXPECT_EQ(At(Curve, 0, 1000, 3.0f, 9.0f), 3.0f) << Curve;
    EXPECT_EQ(At(1, 500, 1000, 2.0f, 6.0f), 4.0f);
    // 0 + 0.25 * 8 = 2. The next line gives 10 + 0.5 * (8 - 10) = 9.
    EXPECT_EQ(At(2, 500, 1000, 0.0f, 8.0f), 2.0f);  // sample 150 of Square
    EXPECT_EQ(At(3, 250, 1000, 10.0f, 8.0f), 9.0f); // sample 75 of Root, moving down
}

TEST_F(UiCurvesTest, CurvesWithoutATableAndLongTransitionsStayInside)
{
    // Curve 7 has no table: the start value comes back and an error is raised.
    EXPECT_EQ(At(7, 10, 100, 5.0f, 6.0f), 5.0f);
    EXPECT_TRUE(Errors.Raised());
    Errors.Reset();
    // Position / Length rounds to 1.0 in float: the last sample is used.
    EXPECT_EQ(At(2, 0xFFFFFFFEu, 0xFFFFFFFFu), Tables->Tables[2][299]);
    EXPECT_FALSE(Errors.Raised());
}

TEST_F(UiCurvesTest, FailedTablesAreFreedSafely)
{
    // Two table allocations succeed and the third fails, so tables 1 and 2 exist and 3 is null.
    // The destructor then runs over this mix at the end of the scope.
    Heap.FailAfter(2);
    CurveTables Partial;
    Heap.FailAfter(-1);
    EXPECT_NE(Partial.Tables[2], nullptr);
    EXPECT_EQ(Partial.Tables[3], nullptr);
}
} // namespace
