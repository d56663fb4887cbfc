#include "platform/psp/render/triangle_strip.h"

#include <unordered_map>
#include <vector>

namespace
{
struct FStripTriangle
{
    u16 V[3];
    bool Used;
};

u64 EdgeKey(u16 From, u16 To)
{
    return u64(From) << 16 | To;
}

// The same three corners in the same cyclic order.
bool SameTriangle(const FStripTriangle& A, const u16* B)
{
    for (s32 R = 0; R < 3; ++R)
        if (A.V[R] == B[0] && A.V[(R + 1) % 3] == B[1] && A.V[(R + 2) % 3] == B[2]) return true;
    return false;
}

class FStripBuilder
{
public:
    FStripBuilder(const u16* Indices, s32 Count)
    {
        for (s32 T = 0; T < Count; ++T)
        {
            const u16* I = Indices + 3 * T;
            if (I[0] == I[1] || I[1] == I[2] || I[0] == I[2]) continue;
            if (IsRepeat(I)) continue;
            const s32 Index = s32(Triangles.size());
            Triangles.push_back({{I[0], I[1], I[2]}, false});
            for (s32 E = 0; E < 3; ++E)
                ByEdge[EdgeKey(I[E], I[(E + 1) % 3])].push_back(Index);
        }
    }

    void Build(TArray<u16>& Strip)
    {
        Strip.Empty();
        std::vector<u16> Current;
        for (size_t Start = 0; Start < Triangles.size(); ++Start)
        {
            if (Triangles[Start].Used) continue;
            // The start rotation that gives the longest strip (the first on a tie).
            s32 BestRotation = 0;
            size_t BestLength = 0;
            for (s32 R = 0; R < 3; ++R)
            {
                Walk(s32(Start), R, Current, false);
                if (Current.size() > BestLength) BestLength = Current.size(), BestRotation = R;
            }
            Walk(s32(Start), BestRotation, Current, true);
            Append(Strip, Current);
        }
    }

private:
    bool IsRepeat(const u16* I) const
    {
        auto Found = ByEdge.find(EdgeKey(I[0], I[1]));
        if (Found == ByEdge.end()) return false;
        for (s32 Other : Found->second)
            if (SameTriangle(Triangles[Other], I)) return true;
        return false;
    }

    // The unused triangle holding the directed edge From -> To, with its
    // third corner; -1 when none.
    s32 NextAcross(u16 From, u16 To, u16& Third, const std::vector<s32>& Taken) const
    {
        auto Found = ByEdge.find(EdgeKey(From, To));
        if (Found == ByEdge.end()) return -1;
        for (s32 T : Found->second)
        {
            if (Triangles[T].Used || IsTaken(Taken, T)) continue;
            const FStripTriangle& Tri = Triangles[T];
            for (s32 E = 0; E < 3; ++E)
                if (Tri.V[E] == From && Tri.V[(E + 1) % 3] == To) Third = Tri.V[(E + 2) % 3];
            return T;
        }
        return -1;
    }

    static bool IsTaken(const std::vector<s32>& Taken, s32 T)
    {
        for (s32 Each : Taken)
            if (Each == T) return true;
        return false;
    }

    // The strip from triangle Start turned by Rotation; Commit marks its
    // triangles used. Triangle k of a strip is (s[k], s[k+1], s[k+2]) for
    // even k and (s[k+1], s[k], s[k+2]) for odd k.
    void Walk(s32 Start, s32 Rotation, std::vector<u16>& Out, bool Commit)
    {
        const FStripTriangle& First = Triangles[Start];
        Out.assign({First.V[Rotation], First.V[(Rotation + 1) % 3], First.V[(Rotation + 2) % 3]});
        std::vector<s32> Taken{Start};
        for (;;)
        {
            const size_t K = Out.size() - 2; // position of the next triangle
            const u16 A = Out[Out.size() - 2], B = Out[Out.size() - 1];
            u16 Third = 0;
            const s32 Next = (K % 2 == 0) ? NextAcross(A, B, Third, Taken) : NextAcross(B, A, Third, Taken);
            if (Next < 0) break;
            Taken.push_back(Next);
            Out.push_back(Third);
        }
        if (Commit)
            for (s32 T : Taken)
                Triangles[T].Used = true;
    }

    // Joins Piece to Strip: the last index and the first are repeated, and
    // the first once more when Strip's length is odd, so Piece keeps its
    // winding parity.
    static void Append(TArray<u16>& Strip, const std::vector<u16>& Piece)
    {
        if (Strip.Num() > 0)
        {
            const u16 Last = Strip[Strip.Num() - 1];
            const bool Odd = Strip.Num() % 2 != 0;
            Strip.AddItem(Last);
            Strip.AddItem(Piece[0]);
            if (Odd) Strip.AddItem(Piece[0]);
        }
        for (u16 Index : Piece)
            Strip.AddItem(Index);
    }

    std::vector<FStripTriangle> Triangles;
    std::unordered_map<u64, std::vector<s32>> ByEdge;
};
} // namespace

void BuildStitchedStrip(const u16* Indices, s32 Count, TArray<u16>& Strip)
{
    FStripBuilder Builder(Indices, Count);
    Builder.Build(Strip);
}
