// The per-pixel stage: blend factors and equations on known colours, the
// depth, stencil and alpha tests, depth writes, logical operations and
// write masks.
#include "platform/host/ge/tests/ge_fixture.h"

#include <algorithm>
#include <vector>

namespace
{
using namespace ge_test;

// Every case is drawn in a list of its own, then worked out again here in plain integers, channel
// by channel. The two results may differ by 1, because Near allows for a different rounding of the
// division by 255.
TEST_F(GeBench, EachBlendFactorAndEquationOnKnownColours)
{
    // Source (200, 100, 50) alpha 96 over destination (40, 80, 120) whose
    // alpha (stencil) is 64; fixed colours (30, 60, 90) and (250, 10, 130).
    const int32_t S[3] = {200, 100, 50}, Sa = 96, D[3] = {40, 80, 120}, Da = 64;
    const int32_t FixA[3] = {30, 60, 90}, FixB[3] = {250, 10, 130};
    // Works out the factor for channel K. Selectors 0 and 1 depend on the side: the source is
    // scaled by the destination's colour and the destination by the source's. The doubled alphas
    // stop at the ends of the range: with Sa 96, selector 6 gives 192 and selector 7 gives 63.
    auto Factor = [&](int32_t Select, int32_t K, bool Source)
    {
        const int32_t* Other = Source ? D : S;
        switch (Select)
        {
        case 0:
            return Other[K];
        case 1:
            return 255 - Other[K];
        case 2:
            return Sa;
        case 3:
            return 255 - Sa;
        case 4:
            return Da;
        case 5:
            return 255 - Da;
        case 6:
            return std::min(2 * Sa, 255);
        case 7:
            return std::max(255 - 2 * Sa, 0);
        case 8:
            return std::min(2 * Da, 255);
        case 9:
            return std::max(255 - 2 * Da, 0);
        default:
            return Source ? FixA[K] : FixB[K];
        }
    };
    struct Case
    {
        int32_t Equation, Source, Dest;
    };
    std::vector<Case> Cases;
    // One side runs through the selectors while the other holds a fixed colour, so a mismatch
    // points to one factor on one side.
    for (int32_t F = 0; F <= 10; ++F)
    {
        Cases.push_back({GU_ADD, F, GU_FIX});
        Cases.push_back({GU_ADD, GU_FIX, F});
    }
    // The remaining equations share one pair of factors, 96 and 255 - 96 = 159. They differ from
    // each other only in how they combine the two sides.
    for (int32_t E = 1; E <= 5; ++E)
        Cases.push_back({E, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA});
    for (const Case& C : Cases)
    {
        Begin();
        // The destination alpha is stored through the stencil argument; the alpha that Rgba puts
        // in the clear colour is not what the factors read as Da.
        ClearTo(Rgba(D[0], D[1], D[2]), uint32_t(Da));
        sceGuEnable(GU_BLEND);
        sceGuBlendFunc(C.Equation, C.Source, C.Dest, Rgba(FixA[0], FixA[1], FixA[2]) & 0xFFFFFF,
                       Rgba(FixB[0], FixB[1], FixB[2]) & 0xFFFFFF);
        Rect(0, 0, 4, 4, Rgba(S[0], S[1], S[2], Sa));
        End();
        int32_t Want[3];
        for (int32_t K = 0; K < 3; ++K)
        {
            // For red with source selector 2 and the fixed destination colour, A is 200 * 96 =
            // 19200 and B is 40 * 250 = 10000, so addition gives 29200 / 255 = 114.
            const int32_t A = S[K] * Factor(C.Source, K, true), B = D[K] * Factor(C.Dest, K, false);
            int32_t V;
            switch (C.Equation)
            {
            case 0:
                V = (A + B) / 255;
                break;
            case 1:
                V = (A - B) / 255;
                break;
            case 2:
                V = (B - A) / 255;
                break;
            // From here on the equations compare the unscaled colours and leave A and B out: for
            // red, the minimum of 200 and 40 is 40 whatever the factors are.
            case 3:
                V = std::min(S[K], D[K]);
                break;
            case 4:
                V = std::max(S[K], D[K]);
                break;
            default:
                V = std::abs(S[K] - D[K]);
                break;
            }
            // Subtraction can go below zero: for red, equation 2 gives (40 * 159 - 200 * 96) / 255
            // = -50, which is expected to be stored as 0.
            Want[K] = std::clamp(V, 0, 255);
        }
        EXPECT_TRUE(Near(Pixel(1, 1), Rgba(uint32_t(Want[0]), uint32_t(Want[1]), uint32_t(Want[2]))))
            << "equation " << C.Equation << " source " << C.Source << " destination " << C.Dest;
        // The sprite's own alpha is 96, so finding 64 here shows that source alpha was used for
        // blending but not written.
        EXPECT_EQ(Pixel(1, 1) >> 24, uint32_t(Da)) << "blending leaves the stencil bits";
    }
}

// Rows of Want follow the function number passed to sceGuDepthFunc, and columns follow the three
// fragments. Each fragment has its own 4-pixel square, so one list tests all three.
TEST_F(GeBench, DepthFunctionsCompareTheFragmentWithTheBuffer)
{
    // Buffer depth 1000; fragments at 500, 1000 and 1500.
    const bool Want[8][3] = {
        {false, false, false}, // never
        {true, true, true},    // always
        {false, true, false},  // equal
        {true, false, true},   // not equal
        {true, false, false},  // less
        {true, true, false},   // less or equal
        {false, false, true},  // greater
        {false, true, true},   // greater or equal
    };
    for (int32_t F = 0; F < 8; ++F)
    {
        Begin();
        ClearTo(0, 0, 1000);
        sceGuEnable(GU_DEPTH_TEST);
        sceGuDepthFunc(F);
        sceGuDepthMask(1); // no writes: each fragment meets 1000
        for (int32_t I = 0; I < 3; ++I)
            Rect(int16_t(I * 4), 0, int16_t(I * 4 + 4), 4, Rgba(255, 0, 0), int16_t(500 * (I + 1)));
        End();
        for (int32_t I = 0; I < 3; ++I)
            EXPECT_EQ(Rgb(I * 4 + 1, 1), Want[F][I] ? 255u : 0u) << "function " << F << " fragment " << I;
        // This pixel lies under the fragment at 500, which passes for several functions, such as
        // "always" and "less"; a write despite the mask would leave 500 here.
        EXPECT_EQ(Depth(1, 1), 1000);
    }
    // With writes on, a passing fragment leaves its depth.
    Begin();
    ClearTo(0, 0, 1000);
    sceGuEnable(GU_DEPTH_TEST);
    sceGuDepthFunc(GU_GEQUAL);
    sceGuDepthMask(0);
    Rect(0, 0, 4, 4, Rgba(0, 255, 0), 3000);
    // 2000 would pass against the cleared 1000, so green surviving proves that the first sprite's
    // 3000 was stored and then used in the comparison.
    Rect(0, 0, 4, 4, Rgba(0, 0, 255), 2000); // behind now: fails
    End();
    EXPECT_EQ(Depth(1, 1), 3000);
    EXPECT_EQ(Rgb(1, 1), Rgba(0, 255, 0) & 0xFFFFFF);
}

// The reference is the left operand of the comparison: GU_LESS with reference 4 passes because 4 <
// 5, and GU_GREATER with 6 passes because 6 > 5.
TEST_F(GeBench, StencilFunctionsAndOperations)
{
    // Stencil 5 everywhere; reference 5 or 6, mask 0xFF.
    struct Case
    {
        int32_t Function, Reference;
        bool Pass;
    } Cases[] = {
        {GU_EQUAL, 5, true}, {GU_EQUAL, 6, false},  {GU_NOTEQUAL, 5, false}, {GU_LESS, 4, true},
        {GU_LESS, 6, false}, {GU_GREATER, 6, true}, {GU_GEQUAL, 5, true},    {GU_NEVER, 5, false},
    };
    for (const Case& C : Cases)
    {
        Begin();
        ClearTo(0, 5);
        sceGuEnable(GU_STENCIL_TEST);
        sceGuStencilFunc(C.Function, C.Reference, 0xFF);
        sceGuStencilOp(3 /* invert on fail */, GU_KEEP, GU_REPLACE);
        Rect(0, 0, 4, 4, Rgba(255, 0, 0));
        End();
        EXPECT_EQ(Rgb(1, 1), C.Pass ? 255u : 0u) << "function " << C.Function << " reference " << C.Reference;
        // The stored value shows which operation ran: a pass replaces 5 with the reference, while
        // a failure inverts its bits to 250.
        EXPECT_EQ(Pixel(1, 1) >> 24, C.Pass ? uint32_t(C.Reference) : 255u - 5u);
    }
    // Depth failure takes its own operation; increment and decrement saturate.
    struct OpCase
    {
        int32_t Op, Start, Want;
    } Ops[] = {{4, 5, 6}, {4, 255, 255}, {5, 5, 4}, {5, 0, 0}, {GU_ZERO, 9, 0}, {GU_KEEP, 9, 9}};
    for (const OpCase& O : Ops)
    {
        Begin();
        // The depth of 1000 makes the sprite at depth 10 fail GU_GEQUAL, while GU_ALWAYS lets it
        // through the stencil test, so the middle operation is the one that applies.
        ClearTo(0, uint32_t(O.Start), 1000);
        sceGuEnable(GU_STENCIL_TEST);
        sceGuStencilFunc(GU_ALWAYS, 0, 0xFF);
        sceGuEnable(GU_DEPTH_TEST);
        sceGuDepthFunc(GU_GEQUAL);
        // The other two operations keep the value, so any change from Start comes from the one
        // being tested. Starts of 255 and 0 check that it stops at the limit instead of wrapping.
        sceGuStencilOp(GU_KEEP, O.Op, GU_KEEP);
        Rect(0, 0, 4, 4, Rgba(255, 0, 0), 10); // fails the depth test
        End();
        EXPECT_EQ(Pixel(1, 1) >> 24, uint32_t(O.Want)) << "operation " << O.Op << " from " << O.Start;
        EXPECT_EQ(Rgb(1, 1), 0u);
    }
}

// The first two cases sit either side of the strict limit at 127. In the third, 0x1F & 0xF0 is
// 0x10, so the alpha equals the reference only once masked. A rejected fragment leaves the cleared
// black.
TEST_F(GeBench, AlphaTestComparesMaskedAlphaWithTheReference)
{
    struct Case
    {
        int32_t Function, Reference, Mask;
        uint32_t Alpha;
        bool Pass;
    } Cases[] = {
        {GU_GREATER, 127, 0xFF, 128, true},
        {GU_GREATER, 127, 0xFF, 127, false},
        {GU_EQUAL, 0x10, 0xF0, 0x1F, true},
        {GU_LESS, 10, 0xFF, 200, false},
    };
    for (const Case& C : Cases)
    {
        Begin();
        ClearTo(0);
        sceGuEnable(GU_ALPHA_TEST);
        sceGuAlphaFunc(C.Function, C.Reference, C.Mask);
        Rect(0, 0, 4, 4, Rgba(255, 0, 0, C.Alpha));
        End();
        EXPECT_EQ(Rgb(1, 1), C.Pass ? 255u : 0u) << C.Function << " " << C.Alpha;
    }
}

TEST_F(GeBench, LogicalOperationsAndWriteMasks)
{
    Begin();
    ClearTo(Rgba(0xF0, 0x0F, 0x55));
    sceGuEnable(GU_COLOR_LOGIC_OP);
    // Each channel is combined bit by bit with the cleared colour: 0xF0 ^ 0xFF = 0x0F, 0x0F ^ 0xFF
    // = 0xF0 and 0x55 ^ 0x0F = 0x5A.
    sceGuSendCommandi(0xE6, 6); // exclusive or
    Rect(0, 0, 4, 4, Rgba(0xFF, 0xFF, 0x0F));
    // The operation must be off before the second sprite, or red would come out as 0xF0 ^ 0x11 =
    // 0xE1 instead of the plain 0x11 expected below.
    sceGuDisable(GU_COLOR_LOGIC_OP);
    // Bits set in the mask are protected from writing: green stays at the cleared 0x0F while red
    // and blue take the sprite's 0x11 and 0x33.
    sceGuSendCommandi(0xE8, 0x00FF00); // keep green
    Rect(4, 0, 8, 4, Rgba(0x11, 0x22, 0x33));
    End();
    EXPECT_EQ(Rgb(1, 1), Rgba(0x0F, 0xF0, 0x5A) & 0xFFFFFF);
    EXPECT_EQ(Rgb(5, 1), Rgba(0x11, 0x0F, 0x33) & 0xFFFFFF);
}
} // namespace
