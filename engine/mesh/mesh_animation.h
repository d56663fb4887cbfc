// Animation assets. A UMeshAnimation holds the bones of an animation set, its
// sequence descriptions (name, groups, frame count, rate, notifies) and, per
// sequence, a key-data record: raw key tracks (one per bone) and/or the
// compressed key block that pose evaluation samples (key_tracks.h). Loading
// checks every key block once, so the sampler can read it unchecked later.
// UAnimation is a bare class; UAnimInfo saves the animation state of a
// skeletal instance.
//
// Costs: the key data of a set stays in memory as long as the set; raw-track
// sampling scans the key times linearly.
#pragma once

#include "engine/actor/resource_records.h"
#include "engine/mesh/skeletal_mesh.h"

struct FAnimSequenceData;

// The key-track operations of a key-data record, in slot order.
class FAnimKeyTracks
{
public:
    virtual ~FAnimKeyTracks() = default;                  // 0
    virtual u16 GetKeyTime(s32 Track, s32 Key) const = 0; // 1
    // Samples Track at Time (frames, 0 to FrameCount); returns the blend
    // fraction between the two keys used. For the root track (bRootMotion)
    // the instance's last root sample time is read and set, and its relock
    // request raised when that time runs backwards.
    virtual float SampleTrack(s32 Track, FQuat& OutRotation, FVector& OutPosition,
                              USkeletalMeshInstance* Instance, s32 bRootMotion, float Time) = 0; // 2
    virtual void EmptySlot3() {}                                                                 // 3
    virtual void FreeKeys() = 0;                                                                 // 4
    virtual s32 GetTrackCount() const = 0;                                                       // 5
    virtual void SetTrackCount(s32 Count) = 0;                                                   // 6
    virtual void EmptySlot7() = 0;                                                               // 7
    virtual void EmptySlot8() = 0;                                                               // 8
    // The stored components of the last key whose time is <= Time.
    virtual FPackedQuat GetRotationKeyAtTime(s32 Track, float Time) const = 0; // 9
    virtual FVector GetPositionKeyAtTime(s32 Track, float Time) const = 0;     // 10
    // Replaces the keys by one sample per whole frame.
    virtual void BakeTrack(s32 Track) = 0;                        // 11
    virtual s32 GetRotationKeyCount(s32 Track) const = 0;         // 12
    virtual s32 GetPositionKeyCount(s32 Track) const = 0;         // 13
    virtual s32 GetKeyTimeCount(s32 Track) const = 0;             // 14
    virtual FQuat GetRotationKey(s32 Track, s32 Key) const = 0;   // 15
    virtual FVector GetPositionKey(s32 Track, s32 Key) const = 0; // 16
    // A negative Key means the last key; Key is taken modulo the count. Out is
    // left alone when the track has no keys.
    virtual void GetRotationKeyWrapped(s32 Track, s32 Key, FQuat& Out) const = 0;   // 17
    virtual void GetPositionKeyWrapped(s32 Track, s32 Key, FVector& Out) const = 0; // 18
    virtual void Assign(const FAnimSequenceData& Other) = 0;                        // 19
    virtual u8 GetTrackByteA(s32 Track) const = 0;                                  // 20
    virtual u8 GetTrackByteB(s32 Track) const = 0;                                  // 21
    virtual FVector GetTrackVector(s32 Track) const = 0;                            // 22
    virtual FQuat GetTrackQuat(s32 Track) const = 0;                                // 23
    virtual s32 GetEntryCountB(s32 Track) const = 0;                                // 24
    virtual s32 GetEntryCountA(s32 Track) const = 0;                                // 25
    virtual FAnimTrackEntry GetEntryB(s32 Track, s32 Index) const = 0;              // 26
    virtual FAnimTrackEntry GetEntryA(s32 Track, s32 Index) const = 0;              // 27
};

// The key data of one sequence, with the raw-key implementation of the
// track operations. Owns its key block (tag "AnimRaw"). Copied only through
// Assign.
struct FAnimSequenceData : FMotionChunk, FAnimKeyTracks
{
    s32 KeyBlockSize = 0;
    u8* KeyBlock = nullptr; // null for raw data

    FAnimSequenceData() = default;
    FAnimSequenceData(const FAnimSequenceData&) = delete;
    FAnimSequenceData& operator=(const FAnimSequenceData&) = delete;
    ~FAnimSequenceData() override;

    // Frees the key block (size 0).
    void FreeKeyBlock();

    u16 GetKeyTime(s32 Track, s32 Key) const override;
    float SampleTrack(s32 Track, FQuat& OutRotation, FVector& OutPosition, USkeletalMeshInstance* Instance,
                      s32 bRootMotion, float Time) override;
    void FreeKeys() override;
    s32 GetTrackCount() const override { return Tracks.Num(); }
    void SetTrackCount(s32 Count) override;
    void EmptySlot7() override {}
    void EmptySlot8() override {}
    FPackedQuat GetRotationKeyAtTime(s32 Track, float Time) const override;
    FVector GetPositionKeyAtTime(s32 Track, float Time) const override;
    void BakeTrack(s32 Track) override;
    s32 GetRotationKeyCount(s32 Track) const override { return Tracks[Track].RotKeys.Num(); }
    s32 GetPositionKeyCount(s32 Track) const override { return Tracks[Track].PosKeys.Num(); }
    s32 GetKeyTimeCount(s32 Track) const override { return Tracks[Track].KeyTimes.Num(); }
    FQuat GetRotationKey(s32 Track, s32 Key) const override;
    FVector GetPositionKey(s32 Track, s32 Key) const override { return Tracks[Track].PosKeys[Key]; }
    void GetRotationKeyWrapped(s32 Track, s32 Key, FQuat& Out) const override;
    void GetPositionKeyWrapped(s32 Track, s32 Key, FVector& Out) const override;
    void Assign(const FAnimSequenceData& Other) override;
    u8 GetTrackByteA(s32 Track) const override { return Tracks[Track].TrackByteA; }
    u8 GetTrackByteB(s32 Track) const override { return Tracks[Track].TrackByteB; }
    FVector GetTrackVector(s32 Track) const override { return Tracks[Track].TrackVector; }
    FQuat GetTrackQuat(s32 Track) const override;
    s32 GetEntryCountB(s32 Track) const override { return Tracks[Track].TrackEntriesB.Num(); }
    s32 GetEntryCountA(s32 Track) const override { return Tracks[Track].TrackEntriesA.Num(); }
    FAnimTrackEntry GetEntryB(s32 Track, s32 Index) const override
    {
        return Tracks[Track].TrackEntriesB[Index];
    }
    FAnimTrackEntry GetEntryA(s32 Track, s32 Index) const override
    {
        return Tracks[Track].TrackEntriesA[Index];
    }
};

// A record of UMeshAnimation::ExtraRecords; destroyed through its virtual
// destructor. Nothing in the program makes one.
struct FAnimExtraRecord
{
    virtual ~FAnimExtraRecord() = default;
};

// The compression record: thirteen 4-byte values, the eleventh a float.
struct FAnimCompressionSettings
{
    u32 Values[10] = {};
    float Value11 = 1.0f;
    u32 Values12[2] = {};
};
static_assert(sizeof(FAnimCompressionSettings) == 52);

// A bare animation class; saves nothing at all.
class UAnimation : public UObject
{
    DECLARE_CLASS(UAnimation, UObject, 0x40, Engine)
public:
    UAnimation() {}
    void Serialize(FArchive& Ar) override { (void)Ar; }
};

class UMeshAnimation : public UObject
{
    DECLARE_CLASS(UMeshAnimation, UObject, 0x40, Engine)
public:
    static constexpr s32 CurrentAnimVersion = 3000;
    UMeshAnimation() {}

    void DestroyObject() override;
    // Bones, key data (persistent archives), sequences, then the key blocks.
    void Serialize(FArchive& Ar) override;

    virtual s32 FindSequenceIndex(FName SequenceName);                 // 29
    virtual FMeshAnimSequence* FindSequenceByName(FName SequenceName); // 30
    virtual void EnsureCompressionSettings();                          // 31
    virtual FAnimSequenceData* FindSequenceData(FName SequenceName);   // 32

    // The record array in use: the first non-empty of SequenceDataAlt3,
    // SequenceDataAlt1, SequenceDataAlt4 and SequenceData.
    s32 GetSequenceDataCount();
    // Element Index of that array; null outside it.
    FAnimSequenceData* GetSequenceData(s32 Index);

    s32 AnimVersion = CurrentAnimVersion;
    s32 AnimSetting1 = 1;
    s32 AnimSetting2 = 0;
    TArray<FAnimSequenceData> SequenceData;
    TArray<FAnimSequenceData> SequenceDataAlt1;
    TArray<FAnimSequenceData> SequenceDataAlt2;
    TArray<FAnimSequenceData> SequenceDataAlt3;
    TArray<FAnimSequenceData> SequenceDataAlt4;
    TArray<FAnimExtraRecord> ExtraRecords;
    TArray<FAnimBone> AnimBones;
    TArray<FMeshAnimSequence> Sequences;
    FAnimCompressionSettings* CompressionSettings = nullptr;

private:
    TArray<FAnimSequenceData>& SequenceDataInUse();
};

// Map[i] = the index of the first animation bone (track) named as mesh
// bone i, or -1; answers the number of bones matched.
s32 MatchBonesToTracks(const USkeletalMesh* Mesh, const UMeshAnimation* Anim, SArray<u32>& Map);

// The saved animation state of a skeletal instance, in the instance's own
// kinds of fields. Registered and saved (in every archive) only.
class UAnimInfo : public UObject
{
    DECLARE_CLASS(UAnimInfo, UObject, 0x40, Engine)
public:
    UAnimInfo() {}
    void Serialize(FArchive& Ar) override;

    TArray<UMeshAnimation*> LinkedAnims;
    TArray<FAnimLinkState> LinkedAnimState;
    s32 bRootLocked = 0;
    FVector RootLocation = {};
    FRotator RootRotation = {};
    FVector PrevRootLocation = {};
    FRotator PrevRootRotation = {};
    FCoords RootLockFrame = {};
    s32 bPoseDirty = 0;
    s32 bRootRelockPending = 0;
    FCoords RootFrames[4] = {};
    s32 StateValue = 0;
    TArray<FAnimChannel> Channels;
    TArray<FBoneScaleOverride> BoneScaleOverrides;
    TArray<FBoneOverride> BoneLocalOverrides;
    TArray<FBoneOverride> BoneWorldOverrides;
    s32 NotifyChannel = 0;
    s32 LastEndedChannel = 0;
    TArray<FQuat> BoneRotations;
    TArray<FVector> BonePositions;
    TArray<s32> BoneValues;
    u32 PoseValues[5] = {};
    u32 PoseValue = 0;
    TArray<FCoords> BoneCoords;
    TArray<FCoords> FinalBoneCoords;
    FCoords MeshToWorld = {};
    u32 LockValue = 0;
    FRotator LockedRotation = {};
    u32 AimValues[16] = {};
    FVector AimVectors[4] = {};
    u32 TailValues[3] = {};
};
