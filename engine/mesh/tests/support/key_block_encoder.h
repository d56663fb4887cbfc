// Test-only writer of animation key blocks: keyed and stepped halves, byte or
// 16-bit counts, fixed-point or float positions, with the decoder's padding.
#pragma once

#include "engine/mesh/key_tracks.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

// Packs animation keys into one byte stream and holds such bytes at an aligned address, where they
// can be read in place as an FAnimKeyBlock. A track's flags choose, for position and rotation
// separately, whether the keys or the base, times and steps are written; fields of the other form
// are ignored. Padding depends on the bytes already written, so a track's length can vary with its
// start.
struct FTestKeyTrack
{
    u8 Flags = 0;
    s32 KeyCount = 0;
    std::vector<std::array<float, 3>> PosKeys; // keyed position
    std::vector<std::array<s16, 4>> RotKeys;   // keyed rotation
    std::array<float, 3> PosBase = {};         // stepped position
    std::vector<s32> PosTimes;
    std::vector<std::array<u8, 3>> PosSteps;
    std::array<s16, 4> RotBase = {}; // stepped rotation
    std::vector<s32> RotTimes;
    std::vector<std::array<u8, 4>> RotSteps;
};

// Offsets in the bytes equal addresses modulo 4 once the bytes sit in an
// aligned buffer (FTestKeyBlockBuffer).
inline std::vector<u8> EncodeKeyBlock(const std::vector<float>& PosTable, const std::vector<float>& RotTable,
                                      const std::vector<FTestKeyTrack>& Tracks)
{
    std::vector<u8> B;
    auto U8 = [&](s32 V) { B.push_back(u8(V)); };
    auto S16 = [&](s32 V) { U8(V & 0xff), U8((V >> 8) & 0xff); };
    auto F32 = [&](float V)
    {
        u8 Raw[4];
        std::memcpy(Raw, &V, 4);
        B.insert(B.end(), Raw, Raw + 4);
    };
    // Each table size takes one byte, so 255 entries is the limit. The two zero bytes make the
    // header 4 long, which aligns the floats.
    U8(s32(PosTable.size())), U8(s32(RotTable.size())), U8(0), U8(0);
    for (float V : PosTable)
        F32(V);
    for (float V : RotTable)
        F32(V);
    for (const FTestKeyTrack& T : Tracks)
    {
        const bool bWide = T.Flags & KEYTRACK_WideCounts, bFloat = T.Flags & KEYTRACK_FloatPos;
        auto Count = [&](s32 C)
        {
            if (!bWide) return U8(C);
            if (B.size() & 1) U8(0);
            S16(C);
        };
        auto KeyedCount = [&](s32 C)
        {
            Count(C);
            if (!bWide && (B.size() & 1)) U8(0);
        };
        auto Pos = [&](const std::array<float, 3>& P)
        {
            // Fixed point has 6 fraction bits: 1.5 is stored as 96. Values from 512 up do not fit
            // 16 bits.
            for (float V : P)
                bFloat ? F32(V) : S16(s32(std::lround(V * 64.0f)));
        };
        auto Times = [&](const std::vector<s32>& Ts)
        {
            Count(s32(Ts.size()));
            for (s32 V : Ts)
                bWide ? S16(V) : U8(V);
        };
        U8(T.Flags);
        Count(T.KeyCount);
        if (!(T.Flags & KEYTRACK_PosStepped))
        {
            KeyedCount(s32(T.PosKeys.size()));
            // The offset is already even here, so a misaligned one is off by 2 and two bytes are
            // enough.
            if (bFloat && (B.size() & 3)) U8(0), U8(0);
            for (const auto& P : T.PosKeys)
                Pos(P);
        }
        // Keyed halves precede stepped ones: with a stepped position and a keyed rotation, the
        // rotation comes first.
        if (!(T.Flags & KEYTRACK_RotStepped))
        {
            KeyedCount(s32(T.RotKeys.size()));
            for (const auto& Q : T.RotKeys)
                for (s16 V : Q)
                    S16(V);
        }
        if (T.Flags & KEYTRACK_PosStepped)
        {
            Pos(T.PosBase);
            Times(T.PosTimes);
            // The steps have no count of their own; only the number of times is written.
            for (const auto& S : T.PosSteps)
                B.insert(B.end(), S.begin(), S.end());
        }
        if (T.Flags & KEYTRACK_RotStepped)
        {
            for (s16 V : T.RotBase)
                S16(V);
            Times(T.RotTimes);
            for (const auto& S : T.RotSteps)
                B.insert(B.end(), S.begin(), S.end());
        }
    }
    return B;
}

// The bytes of a key block in a 16-byte aligned buffer.
struct FTestKeyBlockBuffer
{
    struct alignas(16) FChunk
    {
        u8 Bytes[16];
    };
    std::vector<FChunk> Storage;
    s32 Size = 0;

    // Rounds up to whole chunks and adds one, so 20 bytes get 48. The tail is zero, and even an
    // empty block has storage.
    explicit FTestKeyBlockBuffer(const std::vector<u8>& Bytes)
        : Storage((Bytes.size() + 15) / 16 + 1), Size(s32(Bytes.size()))
    {
        std::memcpy(Storage.data(), Bytes.data(), Bytes.size());
    }
    const u8* Data() const { return reinterpret_cast<const u8*>(Storage.data()); }
    const FAnimKeyBlock& Block() const { return *reinterpret_cast<const FAnimKeyBlock*>(Data()); }
};
