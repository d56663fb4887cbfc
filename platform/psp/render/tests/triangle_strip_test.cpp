// The stitched strip: it draws exactly the input's distinct, non-degenerate
// triangles with their winding, and is shorter than the list where the
// triangles connect.
#include "core/tests/support/object_fixture.h"
#include "platform/psp/render/triangle_strip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace
{
using FTri = std::array<u16, 3>;

// A triangle turned so its smallest corner comes first (winding kept).
FTri Canonical(u16 A, u16 B, u16 C)
{
    if (B < A && B < C) return {B, C, A};
    if (C < A && C < B) return {C, A, B};
    return {A, B, C};
}

// The triangles a strip draws: k even (s[k], s[k+1], s[k+2]), k odd
// (s[k+1], s[k], s[k+2]); degenerate ones are skipped as the GE does.
std::multiset<FTri> Drawn(const TArray<u16>& Strip)
{
    std::multiset<FTri> Out;
    for (s32 K = 0; K + 2 < Strip.Num(); ++K)
    {
        u16 A = Strip[K], B = Strip[K + 1];
        const u16 C = Strip[K + 2];
        if (K % 2) std::swap(A, B);
        if (A == B || B == C || A == C) continue;
        Out.insert(Canonical(A, B, C));
    }
    return Out;
}

std::multiset<FTri> Expected(const std::vector<u16>& Indices)
{
    std::set<FTri> Unique;
    for (size_t T = 0; T + 2 < Indices.size(); T += 3)
    {
        const u16 A = Indices[T], B = Indices[T + 1], C = Indices[T + 2];
        if (A != B && B != C && A != C) Unique.insert(Canonical(A, B, C));
    }
    return {Unique.begin(), Unique.end()};
}

TArray<u16> Strip(const std::vector<u16>& Indices)
{
    TArray<u16> Out;
    BuildStitchedStrip(Indices.data(), s32(Indices.size() / 3), Out);
    return Out;
}

// A grid of W x H quads, two triangles each, all wound the same way.
std::vector<u16> Grid(s32 W, s32 H)
{
    std::vector<u16> Out;
    auto At = [W](s32 X, s32 Y) { return u16(Y * (W + 1) + X); };
    for (s32 Y = 0; Y < H; ++Y)
        for (s32 X = 0; X < W; ++X)
            Out.insert(Out.end(),
                       {At(X, Y), At(X + 1, Y), At(X, Y + 1), At(X + 1, Y), At(X + 1, Y + 1), At(X, Y + 1)});
    return Out;
}

class TriangleStrip : public ObjectSystemTest
{
};

TEST_F(TriangleStrip, DrawsTheSameTrianglesWithTheirWinding)
{
    const std::vector<std::vector<u16>> Cases = {
        {0, 1, 2},
        {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5},   // one strip of four
        {0, 1, 2, 0, 1, 3},                     // the same edge one way twice: two pieces
        {0, 1, 2, 5, 6, 7, 9, 10, 11, 3, 4, 8}, // unconnected triangles
        {0, 1, 2, 2, 1, 3, 7, 8, 9},            // an even piece, then another
        {0, 1, 2, 2, 1, 3, 2, 3, 4, 7, 8, 9},   // an odd piece, then another
        Grid(5, 4),
    };
    for (const std::vector<u16>& Indices : Cases)
    {
        const TArray<u16> S = Strip(Indices);
        EXPECT_EQ(Drawn(S), Expected(Indices)) << "case of " << Indices.size() / 3 << " triangles";
    }
}

TEST_F(TriangleStrip, ConnectedTrianglesGiveAStripShorterThanTheList)
{
    EXPECT_EQ(Strip({0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}).Num(), 6);
    const std::vector<u16> G = Grid(6, 6);
    EXPECT_LT(Strip(G).Num(), s32(G.size()) * 2 / 3);
    EXPECT_EQ(Strip({0, 1, 2}).Num(), 3) << "one triangle is no shorter than its list";
}

TEST_F(TriangleStrip, DegenerateAndRepeatedTrianglesAreDropped)
{
    EXPECT_EQ(Strip({0, 0, 1, 2, 3, 3}).Num(), 0);
    const TArray<u16> Repeats = Strip({0, 1, 2, 1, 2, 0, 2, 0, 1, 4, 4, 4});
    EXPECT_EQ(Drawn(Repeats), (std::multiset<FTri>{{0, 1, 2}}));
    EXPECT_EQ(Repeats.Num(), 3);
    // The back face of a triangle is another triangle.
    EXPECT_EQ(Drawn(Strip({0, 1, 2, 0, 2, 1})), (std::multiset<FTri>{{0, 1, 2}, {0, 2, 1}}));
}
} // namespace
