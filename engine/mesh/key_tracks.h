// Compressed bone key tracks: the key block of an animation sequence, the
// sampler that decodes one track at a fractional frame time (stepped halves
// replayed incrementally from the channel's cache), the normalised quaternion
// blend it uses, and the rotation of two vectors about an axis.
#pragma once

#include "engine/actor/resource_records.h"

// Head of a key block: the two step-magnitude tables follow at offset 4
// (PosTableCount then RotTableCount floats), then one track per bone. The
// block buffer is at least 4-byte aligned.
struct FAnimKeyBlock
{
    u8 PosTableCount;
    u8 RotTableCount;
    u8 Padding[2];

    const float* PosStepTable() const { return reinterpret_cast<const float*>(this + 1); }
    const float* RotStepTable() const { return PosStepTable() + PosTableCount; }
    const u8* FirstTrack() const { return reinterpret_cast<const u8*>(RotStepTable() + RotTableCount); }
};
static_assert(sizeof(FAnimKeyBlock) == 4);

// Track flag bits.
constexpr u8 KEYTRACK_PosStepped = 0x01;
constexpr u8 KEYTRACK_RotStepped = 0x02;
constexpr u8 KEYTRACK_FloatPos = 0x04;
constexpr u8 KEYTRACK_WideCounts = 0x08;

// Decodes one track at Time (frames, 0 to FrameCount). Body is the byte after
// the flags byte; only the halves the track holds are written. Channel, when
// given, supplies and receives the stepped cursor and value of TrackIndex.
// Returns the body size in bytes. Does no bounds checks: blocks are checked
// once at load by KeyBlockIsWellFormed.
s32 SampleKeyTrack(const float* PosStepTable, const float* RotStepTable, const u8* Body, u8 Flags,
                   FVector& OutPosition, FQuat& OutRotation, s32 bNoNext, s32 bLoop, float Time,
                   float FrameCount, FAnimChannel* Channel, s32 TrackIndex);

// Blend of A toward B by Alpha (linear weights when the dot product exceeds
// 0.55, spherical ones otherwise), normalised. No hemisphere flip.
void QuatBlendNormalized(const FQuat& A, const FQuat& B, FQuat& Out, float Alpha);

// Turns V1 and V2 in place about the unit Axis by Angle rotator units (65536 a
// turn); their fourth lanes become 0.
void RotateVectorsAboutAxis(float Angle, const FVector& Axis, FVector& V1, FVector& V2);

// Walks a key block of KeyBlockSize bytes holding TrackCount tracks: every
// field, pad and key must lie inside the block, counts must be non-negative,
// keyed halves must hold a key for every reachable key index, and every step
// byte must index its table. The block must be 4-byte aligned.
bool KeyBlockIsWellFormed(const u8* Block, s32 KeyBlockSize, s32 TrackCount);
