// Test support: animation sets built in memory (bones, sequences, raw tracks,
// key blocks that pass the load check), and a writer of the old stored key
// data (secondary version below 13: float rotations and times), which
// nothing in the program writes.
#pragma once

#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/tests/support/key_block_encoder.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

// Appends Count bones named "Bone<i>", with BoneInfo values i and 10 * i.
inline void AddAnimBones(UMeshAnimation* Anim, s32 Count)
{
    for (s32 i = 0; i < Count; i++)
    {
        char Text[16];
        std::snprintf(Text, sizeof(Text), "Bone%d", i);
        FAnimBone& Bone = Anim->AnimBones[Anim->AnimBones.Add()];
        Bone.Name = FName::FromText(Text, 1);
        Bone.BoneInfo1 = u32(i);
        Bone.BoneInfo2 = u32(10 * i);
    }
}

inline FAnimTrack MakeTrack(const std::vector<std::array<s16, 4>>& Rot,
                            const std::vector<std::array<float, 3>>& Pos, const std::vector<u16>& Times)
{
    FAnimTrack T;
    for (const auto& Q : Rot)
        T.RotKeys.AddItem(FPackedQuat{Q[0], Q[1], Q[2], Q[3]});
    for (const auto& P : Pos)
        T.PosKeys.AddItem(FVector{P[0], P[1], P[2], 0.0f});
    for (u16 Time : Times)
        T.KeyTimes.AddItem(Time);
    return T;
}

// A key block of Tracks keyed tracks (one key each) with a one-entry step table.
inline std::vector<u8> SimpleKeyBlock(s32 Tracks)
{
    std::vector<FTestKeyTrack> List(size_t(Tracks > 0 ? Tracks : 0));
    for (s32 i = 0; i < Tracks; i++)
    {
        List[size_t(i)].KeyCount = 1;
        List[size_t(i)].PosKeys = {{float(i), 0.0f, 1.0f}};
        List[size_t(i)].RotKeys = {{0, 0, 0, 32767}};
    }
    return EncodeKeyBlock({0.25f}, {}, List);
}

// Gives Data its own "AnimRaw" copy of Bytes.
inline void SetKeyBlock(FAnimSequenceData& Data, const std::vector<u8>& Bytes)
{
    Data.FreeKeyBlock();
    Data.KeyBlock = static_cast<u8*>(GAllocator->Malloc(u32(Bytes.size()), "AnimRaw"));
    std::memcpy(Data.KeyBlock, Bytes.data(), Bytes.size());
    Data.KeyBlockSize = s32(Bytes.size());
}

// One track in the old stored layout.
struct FOldAnimTrack
{
    std::vector<std::array<float, 4>> Rot;
    std::vector<std::array<float, 3>> Pos;
    std::vector<float> Times;
};

// The old layout of a track: a placeholder word, float quaternions, the
// positions, float key times.
inline void WriteOldTrack(FArchive& Ar, const FOldAnimTrack& T)
{
    u32 Placeholder = 0;
    Ar << Placeholder;
    FPackedIndex Count{s32(T.Rot.size())};
    Ar << Count;
    for (auto Q : T.Rot)
        for (float& V : Q)
            Ar << V;
    Count.Value = s32(T.Pos.size());
    Ar << Count;
    for (auto P : T.Pos)
        for (float& V : P)
            Ar << V;
    Count.Value = s32(T.Times.size());
    Ar << Count;
    for (float Time : T.Times)
        Ar << Time;
}

// One key-data record in the old layout: the leading fields, no track
// information, the tracks and the extra track.
inline void WriteOldSequenceData(FArchive& Ar, float FrameCount, const std::vector<FOldAnimTrack>& Tracks)
{
    FVector RootOffset = {};
    u32 Info = 0;
    Ar << RootOffset << FrameCount << Info << Info;
    FPackedIndex Count{0};
    Ar << Count;
    Count.Value = s32(Tracks.size());
    Ar << Count;
    for (const FOldAnimTrack& T : Tracks)
        WriteOldTrack(Ar, T);
    WriteOldTrack(Ar, FOldAnimTrack());
}
