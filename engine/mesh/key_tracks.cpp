/*
 * Decodes packed bone tracks and checks the blocks that hold them. SampleKeyTrack reads a track in
 * one forward pass: a key count, then the halves indexed by frame, then the halves stored as a
 * base value plus timed steps. Keyed halves are interpolated directly, while stepped ones go
 * through SampleStepped, which can resume from the cursor and value kept in the channel.
 * FBlockWalk makes the same pass with bounds checks, so a change to the layout must be made in
 * both, in the same order. Pads depend on real addresses, not on offsets.
 */
#include "engine/mesh/key_tracks.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{

constexpr float RotScale = 3.0518509e-5f; // 1 / 32767
// Packed positions count in 1/64 units: 96 decodes to 1.5, and the range runs from -512 to just
// under 512.
constexpr float PosScale = 1.0f / 64.0f;

bool OddAddress(const u8* P)
{
    return (reinterpret_cast<uintptr_t>(P) & 1) != 0;
}

// Builds the value low byte first, so the alignment of P does not matter; the bytes FF FF give -1.
s16 ReadS16(const u8* P)
{
    return s16(u16(P[0] | (P[1] << 8)));
}

// Copied rather than dereferenced because P may be unaligned: the float base of a stepped position
// has no pad before it.
float ReadF32(const u8* P)
{
    float V;
    std::memcpy(&V, P, 4);
    return V;
}

// A count field: one byte, or with wide counts a pad to an even address and a
// signed 16-bit value.
s32 ReadCount(const u8*& P, u8 Flags)
{
    if (!(Flags & KEYTRACK_WideCounts)) return *P++;
    if (OddAddress(P)) P++;
    s32 Count = ReadS16(P);
    P += 2;
    return Count;
}

// The count of a keyed half; byte counts are followed by a pad to an even address.
s32 ReadKeyedCount(const u8*& P, u8 Flags)
{
    s32 Count = ReadCount(P, Flags);
    if (!(Flags & KEYTRACK_WideCounts) && OddAddress(P)) P++;
    return Count;
}

void ReadPosition(const u8* P, bool bFloat, float Out[3])
{
    for (int i = 0; i < 3; i++)
        Out[i] = bFloat ? ReadF32(P + 4 * i) : float(ReadS16(P + 2 * i)) * PosScale;
}

void ReadRotation(const u8* P, float Out[4])
{
    for (int i = 0; i < 4; i++)
        Out[i] = float(ReadS16(P + 2 * i)) * RotScale;
}

FQuat ToQuat(const float Q[4])
{
    return {Q[0], Q[1], Q[2], Q[3]};
}

// One stepped half of N components (3: position, 4: rotation).
template <int N> struct FSteppedHalf
{
    float Base[N];
    s32 Count = 0;
    const u8* Times = nullptr;
    const u8* Steps = nullptr;
    bool bWide = false;

    float Time(s32 i) const { return bWide ? float(ReadS16(Times + 2 * i)) : float(Times[i]); }
    // Adds step i to Value. Each component has its own byte: the low seven bits pick a table entry
    // and the top bit subtracts it, so byte 2 adds Table[2] and byte 130 takes Table[2] away.
    void Apply(const float* Table, s32 i, float Value[N]) const
    {
        for (int c = 0; c < N; c++)
        {
            u8 B = Steps[N * i + c];
            Value[c] += B < 128 ? Table[B] : -Table[B - 128];
        }
    }
};

// Parses the stepped part after the base (already read): count, times, steps.
template <int N> const u8* ParseSteps(const u8* P, u8 Flags, FSteppedHalf<N>& H)
{
    H.bWide = (Flags & KEYTRACK_WideCounts) != 0;
    H.Count = ReadCount(P, Flags);
    H.Times = P;
    P += H.Count * (H.bWide ? 2 : 1);
    H.Steps = P;
    return P + H.Count * N;
}

// Replays steps onto the base until the next one lies after Time, then interpolates toward that
// step. Cursor counts the steps already applied and Current is the base plus exactly those steps;
// the two must be cached and restored as a pair. Step times are expected in ascending order, since
// the replay stops at the first later one.
template <int N>
void SampleStepped(const FSteppedHalf<N>& H, const float* Table, float Time, float FrameCount,
                   bool bFromCache, s32* CacheKey, float* CacheValue, float Out[N])
{
    const float LastFrame = FrameCount - 1.0f;
    const bool bPastEnd = Time > LastFrame;
    // A track without steps is constant and returns before the cache is touched.
    if (H.Count == 0)
    {
        std::memcpy(Out, H.Base, sizeof(float) * N);
        return;
    }
    float Current[N];
    s32 Cursor = 0;
    std::memcpy(Current, H.Base, sizeof(Current));
    // Time 0 is the base itself, and falling through to the store below rewinds the cache to
    // cursor 0.
    if (Time == 0.0f)
    {
        std::memcpy(Out, H.Base, sizeof(float) * N);
    }
    else
    {
        // A cursor outside this track's steps cannot come from it: start over.
        if (bFromCache && CacheKey && *CacheKey >= 0 && *CacheKey <= H.Count)
        {
            Cursor = *CacheKey;
            std::memcpy(Current, CacheValue, sizeof(Current));
        }
        // Steps are relative, so none can be skipped: each one due must be applied in order to
        // reach the right value.
        while (Cursor < H.Count && H.Time(Cursor) <= Time)
            H.Apply(Table, Cursor++, Current);

        // After the last step the value holds until the last frame; beyond that frame the seam
        // blend takes over.
        if (!bPastEnd && Cursor == H.Count)
        {
            std::memcpy(Out, Current, sizeof(Current));
        }
        else
        {
            // With steps at times 2 and 6, Time 1 gives U = 0.5 toward the first step, and Time 3
            // gives (3 - 2) / 4 = 0.25 toward the second. With FrameCount 10, Time 9.25 is past
            // frame 9 and gives 0.25 toward the base.
            float U;
            if (Time < H.Time(0))
                U = Time / H.Time(0);
            else if (bPastEnd)
                U = Time - LastFrame;
            else
            {
                // Here one step has been applied and another is pending, so both indices are
                // valid. Steps at practically the same time jump straight to the target instead of
                // dividing by zero.
                float D = std::fabs(H.Time(Cursor) - H.Time(Cursor - 1));
                U = D <= 0.0001f ? 1.0f : (Time - H.Time(Cursor - 1)) / D;
            }
            float Target[N];
            if (bPastEnd) // the loop seam blends back to the first frame
                std::memcpy(Target, H.Base, sizeof(Target));
            else
            {
                // The pending step is applied to a copy, leaving Current at whole steps for the
                // cache.
                std::memcpy(Target, Current, sizeof(Target));
                H.Apply(Table, Cursor, Target);
            }
            if constexpr (N == 4)
            {
                float Dot = 0;
                for (int c = 0; c < 4; c++)
                    Dot += Current[c] * Target[c];
                // A quaternion and its negative are the same rotation; flipping Target makes the
                // blend take the shorter way, which QuatBlendNormalized leaves to its caller.
                if (Dot < 0)
                    for (float& C : Target)
                        C = -C;
                FQuat Blend;
                QuatBlendNormalized(ToQuat(Current), ToQuat(Target), Blend, U);
                Out[0] = Blend.X, Out[1] = Blend.Y, Out[2] = Blend.Z, Out[3] = Blend.W;
            }
            else
            {
                for (int c = 0; c < N; c++)
                    Out[c] = Current[c] + (Target[c] - Current[c]) * U;
            }
        }
    }
    // Stores the value after whole steps, not the interpolated Out; later steps add to it, so
    // caching Out would count part of a step twice.
    if (CacheKey)
    {
        *CacheKey = Cursor;
        std::memcpy(CacheValue, Current, sizeof(Current));
    }
}

} // namespace

s32 SampleKeyTrack(const float* PosStepTable, const float* RotStepTable, const u8* Body, u8 Flags,
                   FVector& OutPosition, FQuat& OutRotation, s32 bNoNext, s32 bLoop, float Time,
                   float FrameCount, FAnimChannel* Channel, s32 TrackIndex)
{
    const u8* P = Body;
    const bool bPosStepped = (Flags & KEYTRACK_PosStepped) != 0;
    const bool bRotStepped = (Flags & KEYTRACK_RotStepped) != 0;
    const bool bFloatPos = (Flags & KEYTRACK_FloatPos) != 0;
    const s32 KeyCount = ReadCount(P, Flags);

    if (!bPosStepped || !bRotStepped)
    {
        // Keyed halves hold one key per frame, so the whole part of Time is the key index and both
        // halves share F, Next and V. With 8 keys and FrameCount 8, Time 3.25 gives F = 3, Next =
        // 4 and V = 0.25.
        s32 F = s32(Time);
        s32 Next;
        bool bWrap = false;
        if (F < KeyCount)
        {
            if (bNoNext)
                Next = F;
            else
            {
                Next = F + 1;
                if (Next < KeyCount)
                {
                    if (!(float(Next) < FrameCount)) Next = 0, bWrap = true;
                }
                else
                    Next = F;
            }
        }
        else
        {
            F = KeyCount - 1;
            if (bLoop && !bNoNext)
                Next = 0, bWrap = true;
            else
                Next = F;
        }
        float V = 0.0f;
        if (Next != F)
        {
            float Span = bWrap ? float(KeyCount - F) : float(Next - F);
            V = Span <= 0.0001f ? 1.0f : (Time - float(F)) / Span;
        }
        // When holding, the second key is neither read nor blended.
        const bool bHold = Next == F || V == 0.0f;

        if (!bPosStepped)
        {
            s32 C = ReadKeyedCount(P, Flags);
            // P is already even here, so a float key array needs at most two more bytes to reach a
            // 4-byte boundary.
            if (bFloatPos && (reinterpret_cast<uintptr_t>(P) & 3) != 0) P += 2;
            const s32 KeySize = bFloatPos ? 12 : 6;
            // A single position key serves every frame, so both indices collapse to 0. The
            // rotation half has no such shortcut and must hold a key for every index.
            const s32 KeyF = C < 2 ? 0 : F;
            const s32 KeyNext = C < 2 ? 0 : Next;
            float A[3], B[3];
            ReadPosition(P + KeyF * KeySize, bFloatPos, A);
            if (!bHold)
            {
                ReadPosition(P + KeyNext * KeySize, bFloatPos, B);
                for (int c = 0; c < 3; c++)
                    A[c] += (B[c] - A[c]) * V;
            }
            OutPosition.X = A[0], OutPosition.Y = A[1], OutPosition.Z = A[2];
            // Moves past all C keys, not just those sampled, because the next half starts right
            // after them.
            P += C * KeySize;
        }
        if (!bRotStepped)
        {
            s32 C = ReadKeyedCount(P, Flags);
            float A[4], B[4];
            ReadRotation(P + F * 8, A);
            if (bHold)
                OutRotation = ToQuat(A);
            else
            {
                ReadRotation(P + Next * 8, B);
                if (A[0] * B[0] + A[1] * B[1] + A[2] * B[2] + A[3] * B[3] < 0)
                    for (float& X : B)
                        X = -X;
                QuatBlendNormalized(ToQuat(A), ToQuat(B), OutRotation, V);
            }
            P += C * 8;
        }
        // Stepped halves come after any keyed half, so a keyed rotation precedes a stepped
        // position. P now stands at the first stepped base, if there is one.
        if (!bPosStepped && !bRotStepped) return s32(P - Body);
    }

    // A cache from a later time is ignored; arrays too short for this track are never touched.
    const bool bFromCache = Channel && Channel->SampleCacheTime <= Time;
    // The sampler only reads SampleCacheTime; keeping it in step with the stored cursors is up to
    // the caller. After a jump back in time both halves replay from the base and overwrite their
    // cache entries.
    if (bPosStepped)
    {
        FSteppedHalf<3> H;
        ReadPosition(P, bFloatPos, H.Base);
        P = ParseSteps(P + (bFloatPos ? 12 : 6), Flags, H);
        // Without a slot in both arrays the half gets null pointers: it still samples correctly,
        // but replays from the base on every call.
        const bool bOwned = Channel && TrackIndex >= 0 && TrackIndex < Channel->KeyCacheA.Num() &&
                            TrackIndex < Channel->ValueCacheA.Num();
        float Out[3];
        SampleStepped(H, PosStepTable, Time, FrameCount, bFromCache,
                      bOwned ? &Channel->KeyCacheA[TrackIndex] : nullptr,
                      bOwned ? &Channel->ValueCacheA[TrackIndex].X : nullptr, Out);
        OutPosition.X = Out[0], OutPosition.Y = Out[1], OutPosition.Z = Out[2];
    }
    if (bRotStepped)
    {
        FSteppedHalf<4> H;
        ReadRotation(P, H.Base);
        P = ParseSteps(P + 8, Flags, H);
        const bool bOwned = Channel && TrackIndex >= 0 && TrackIndex < Channel->KeyCacheB.Num() &&
                            TrackIndex < Channel->ValueCacheB.Num();
        float Out[4];
        SampleStepped(H, RotStepTable, Time, FrameCount, bFromCache,
                      bOwned ? &Channel->KeyCacheB[TrackIndex] : nullptr,
                      bOwned ? &Channel->ValueCacheB[TrackIndex].X : nullptr, Out);
        OutRotation = ToQuat(Out);
    }
    return s32(P - Body);
}

void QuatBlendNormalized(const FQuat& A, const FQuat& B, FQuat& Out, float Alpha)
{
    // Both inputs are expected to be unit length, so D is the cosine of the angle between them.
    // The callers above flip B first, which keeps D from being negative and Theta within a quarter
    // turn.
    const float D = A.X * B.X + A.Y * B.Y + A.Z * B.Z + A.W * B.W;
    float WA, WB;
    if (D > 0.55f)
        WA = 1.0f - Alpha, WB = Alpha;
    else
    {
        // At D = 0 and Alpha = 0.5, Theta is a quarter turn and both weights come to about 0.707,
        // which already gives unit length.
        const float Theta = std::acos(D);
        const float InvSin = 1.0f / std::sin(Theta);
        WA = std::sin((1.0f - Alpha) * Theta) * InvSin;
        WB = std::sin(Alpha * Theta) * InvSin;
    }
    FQuat R = {WA * A.X + WB * B.X, WA * A.Y + WB * B.Y, WA * A.Z + WB * B.Z, WA * A.W + WB * B.W};
    const float L = R.X * R.X + R.Y * R.Y + R.Z * R.Z + R.W * R.W;
    // L is the squared length, so this catches results shorter than about 0.003, which cannot be
    // normalised meaningfully.
    if (L < 1e-5f)
    {
        // Kept as the engine has always had it: (0, 0, 0.1, 0), not the identity and not unit length.
        Out = {0.0f, 0.0f, 0.1f, 0.0f};
        return;
    }
    const float Inv = 1.0f / std::sqrt(L);
    Out = {R.X * Inv, R.Y * Inv, R.Z * Inv, R.W * Inv};
}

void RotateVectorsAboutAxis(float Angle, const FVector& Axis, FVector& V1, FVector& V2)
{
    // An Angle of 16384 is a quarter turn; about the axis (0, 0, 1) it takes (1, 0, 0) to (0, 1,
    // 0).
    const float Theta = Angle * 2.0f * 3.14159265358979f / 65536.0f;
    const float C = std::cos(Theta), S = std::sin(Theta), T = 1.0f - C;
    // The axis is read out before any write, so Axis may be the same object as V1 or V2.
    const float X = Axis.X, Y = Axis.Y, Z = Axis.Z;
    const float M[3][3] = {{T * X * X + C, T * X * Y - Z * S, T * X * Z + Y * S},
                           {T * X * Y + Z * S, T * Y * Y + C, T * Y * Z - X * S},
                           {T * X * Z - Y * S, T * Y * Z + X * S, T * Z * Z + C}};
    for (FVector* V : {&V1, &V2})
    {
        // Each output component needs all three inputs, hence the copy before V is overwritten.
        const FVector In = *V;
        V->X = M[0][0] * In.X + M[0][1] * In.Y + M[0][2] * In.Z;
        V->Y = M[1][0] * In.X + M[1][1] * In.Y + M[1][2] * In.Z;
        V->Z = M[2][0] * In.X + M[2][1] * In.Y + M[2][2] * In.Z;
        V->W = 0.0f;
    }
}

namespace
{

// Bounded reading for the load-time walk.
struct FBlockWalk
{
    const u8* P;
    const u8* End;
    // Advances only if the bytes fit. Comparing the remaining length avoids forming a pointer
    // beyond the block, and a failed call leaves P where it was.
    bool Take(s32 Bytes)
    {
        if (Bytes < 0 || End - P < Bytes) return false;
        P += Bytes;
        return true;
    }
    // Mirrors ReadCount, pad included. P has already moved past the field, so the value is read
    // back from just behind it.
    bool Count(u8 Flags, s32& Out)
    {
        if (!(Flags & KEYTRACK_WideCounts))
        {
            if (!Take(1)) return false;
            Out = P[-1];
            return true;
        }
        if (OddAddress(P) && !Take(1)) return false;
        if (!Take(2)) return false;
        Out = ReadS16(P - 2);
        return Out >= 0;
    }
    bool KeyedCount(u8 Flags, s32& Out)
    {
        return Count(Flags, Out) && ((Flags & KEYTRACK_WideCounts) || !OddAddress(P) || Take(1));
    }
    bool Steps(u8 Flags, s32 Components, s32 TableCount)
    {
        s32 S;
        if (!Count(Flags, S) || !Take(S * ((Flags & KEYTRACK_WideCounts) ? 2 : 1))) return false;
        const u8* Bytes = P;
        if (!Take(S * Components)) return false;
        // The top bit of a step byte is its sign, so only the low seven bits are checked against
        // the table size.
        for (s32 i = 0; i < S * Components; i++)
            if ((Bytes[i] & 0x7f) >= TableCount) return false;
        return true;
    }
};

} // namespace

// The sampler reads blocks unchecked, so each block is walked once here, at load, and a bad one refused.
bool KeyBlockIsWellFormed(const u8* Block, s32 KeyBlockSize, s32 TrackCount)
{
    // The size check must come before Head is read, since the table counts lie in those first four
    // bytes.
    if (!Block || KeyBlockSize < s32(sizeof(FAnimKeyBlock)) || TrackCount < 0) return false;
    const FAnimKeyBlock* Head = reinterpret_cast<const FAnimKeyBlock*>(Block);
    FBlockWalk W = {Block, Block + KeyBlockSize};
    // Skips the head and both tables: counts of 2 and 3 take 4 + 4 * 5 = 24 bytes.
    if (!W.Take(4 + 4 * (Head->PosTableCount + Head->RotTableCount))) return false;
    for (s32 Track = 0; Track < TrackCount; Track++)
    {
        if (!W.Take(1)) return false;
        const u8 Flags = W.P[-1];
        s32 KeyCount, C;
        if (!W.Count(Flags, KeyCount)) return false;
        // A track with both halves stepped never uses KeyCount as an index, so it may be zero
        // there.
        const bool bKeyed = (Flags & (KEYTRACK_PosStepped | KEYTRACK_RotStepped)) !=
                            (KEYTRACK_PosStepped | KEYTRACK_RotStepped);
        if (bKeyed && KeyCount < 1) return false; // the sampler would read key -1
        if (!(Flags & KEYTRACK_PosStepped))
        {
            // One position key is enough for any KeyCount; two or more are indexed by frame and
            // must cover them all.
            if (!W.KeyedCount(Flags, C) || C < 1 || (C >= 2 && C < KeyCount)) return false;
            if ((Flags & KEYTRACK_FloatPos) && (reinterpret_cast<uintptr_t>(W.P) & 3) && !W.Take(2))
                return false;
            if (!W.Take(C * ((Flags & KEYTRACK_FloatPos) ? 12 : 6))) return false;
        }
        if (!(Flags & KEYTRACK_RotStepped))
        {
            if (!W.KeyedCount(Flags, C) || C < KeyCount || !W.Take(C * 8)) return false;
        }
        if ((Flags & KEYTRACK_PosStepped) &&
            !(W.Take((Flags & KEYTRACK_FloatPos) ? 12 : 6) && W.Steps(Flags, 3, Head->PosTableCount)))
            return false;
        if ((Flags & KEYTRACK_RotStepped) && !(W.Take(8) && W.Steps(Flags, 4, Head->RotTableCount)))
            return false;
    }
    // Bytes left over after the last track are accepted.
    return true;
}
