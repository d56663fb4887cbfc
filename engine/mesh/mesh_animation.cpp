#include "engine/mesh/mesh_animation.h"

#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "core/io/link_list.h"
#include "engine/mesh/key_tracks.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{

FQuat Dequantise(const FPackedQuat& Q)
{
    return {Q.X / 32767.0f, Q.Y / 32767.0f, Q.Z / 32767.0f, Q.W / 32767.0f};
}

float Dot(const FQuat& A, const FQuat& B)
{
    return A.X * B.X + A.Y * B.Y + A.Z * B.Z + A.W * B.W;
}

FQuat Negated(const FQuat& Q)
{
    return {-Q.X, -Q.Y, -Q.Z, -Q.W};
}

// The last key whose time is <= Time, scanning from the second key (key 0
// below the second key's time).
s32 KeyAtTime(const SArray<u16>& Times, float Time)
{
    s32 K = 0;
    for (s32 i = 1; i < Times.Num() && float(Times[i]) <= Time; i++)
        K = i;
    return K;
}

// The three key arrays of a stored track may differ in length: a key index
// past an array's end takes that array's last key, an empty array a neutral key.
FQuat RotKey(const FAnimTrack& T, s32 Key)
{
    if (T.RotKeys.Num() == 0) return {0.0f, 0.0f, 0.0f, 1.0f};
    return Dequantise(T.RotKeys[std::min(Key, T.RotKeys.Num() - 1)]);
}
FVector PosKey(const FAnimTrack& T, s32 Key)
{
    if (T.PosKeys.Num() == 0) return {};
    return T.PosKeys[std::min(Key, T.PosKeys.Num() - 1)];
}

void ResetTracks(SArray<FAnimTrack>& Tracks, s32 Count)
{
    Tracks.Empty();
    for (s32 i = 0; i < Count; i++)
        new (SArrayAddNew(Tracks, sizeof(FAnimTrack))) FAnimTrack();
}

// One sequence's key block: its size, then its bytes. Loading allocates the
// block under "AnimRaw" and keeps it only when it is well formed for
// TrackCount tracks; false (and the archive's Error set) when it is refused.
bool SerializeKeyBlock(FArchive& Ar, FAnimSequenceData& Data, s32 TrackCount)
{
    if (!Ar.IsLoading())
    {
        Ar << Data.KeyBlockSize;
        if (Data.KeyBlock && Data.KeyBlockSize > 0) Ar.Serialize(Data.KeyBlock, Data.KeyBlockSize);
        return true;
    }
    s32 Size = 0;
    Ar << Size;
    Data.FreeKeyBlock();
    // The stored size sizes an allocation: checked against what the archive still holds first.
    if (Size < 0 || !CheckArchiveCount(Ar, Size, 1))
    {
        Ar.Error = 1;
        return false;
    }
    if (Size == 0) return true;
    u8* Block = static_cast<u8*>(GAllocator->Malloc(u32(Size), "AnimRaw"));
    if (!Block)
    {
        Ar.Error = 1;
        return false;
    }
    Ar.Serialize(Block, Size);
    // The sampler reads blocks unchecked: refuse one whose counts, step bytes or track count (one per bone)
    // do not fit.
    if (Ar.Error || !KeyBlockIsWellFormed(Block, Size, TrackCount))
    {
        GAllocator->Free(Block);
        Ar.Error = 1;
        return false;
    }
    Data.KeyBlock = Block;
    Data.KeyBlockSize = Size;
    return true;
}

} // namespace

// Key data.

FAnimSequenceData::~FAnimSequenceData()
{
    FreeKeyBlock();
}

void FAnimSequenceData::FreeKeyBlock()
{
    if (KeyBlock) GAllocator->Free(KeyBlock);
    KeyBlock = nullptr;
    KeyBlockSize = 0;
}

u16 FAnimSequenceData::GetKeyTime(s32 Track, s32 Key) const
{
    return Tracks[Track].KeyTimes[Key];
}

float FAnimSequenceData::SampleTrack(s32 Track, FQuat& OutRotation, FVector& OutPosition,
                                     USkeletalMeshInstance* Instance, s32 bRootMotion, float Time)
{
    const FAnimTrack& T = Tracks[Track];
    const s32 KeyCount = T.KeyTimes.Num();
    const s32 K = KeyAtTime(T.KeyTimes, Time);
    s32 Next = 0;
    bool bWrapSegment = false; // from the last key back to the first
    if (KeyCount > 1)
    {
        bWrapSegment = K == KeyCount - 1;
        Next = bWrapSegment ? 0 : K + 1;
    }

    bool bWrapped = false;
    if (bRootMotion && Instance)
    {
        bWrapped = Time < Instance->LastRootSampleTime;
        Instance->LastRootSampleTime = Time;
        if (bWrapped) Instance->bRootRelockPending = 1;
    }

    const float TimeK = KeyCount > 0 ? float(T.KeyTimes[K]) : 0.0f;
    const float TimeNext = KeyCount > 0 ? float(T.KeyTimes[Next]) : 0.0f;
    const float Span = bWrapSegment ? FrameCount - TimeK : std::fabs(TimeNext - TimeK);
    const float Alpha = Span <= 0.0001f ? 1.0f : (Time - TimeK) / Span;

    FQuat Q0 = RotKey(T, K), Q1 = RotKey(T, Next);
    if (bWrapSegment && Dot(Q0, Q1) < 0.0f) Q1 = Negated(Q1);
    if (bRootMotion && (bWrapSegment || bWrapped))
    {
        // A looping root holds its last rotation across the seam.
        const FQuat LastKey = RotKey(T, T.RotKeys.Num() - 1);
        if (!bWrapSegment) Q0 = LastKey;
        Q1 = LastKey;
        if (Dot(Q0, Q1) < 0.0f) Q1 = Negated(Q1);
    }
    FQuat R = FQuat::Slerp(Q0, Q1, Alpha);
    const float L = R.X * R.X + R.Y * R.Y + R.Z * R.Z + R.W * R.W;
    if (L < 0.00001f)
        OutRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    else
    {
        const float Inv = 1.0f / std::sqrt(L);
        OutRotation = {R.X * Inv, R.Y * Inv, R.Z * Inv, R.W * Inv};
    }

    if (T.PosKeys.Num() < 2)
    {
        OutPosition = PosKey(T, 0);
        return Alpha;
    }
    const FVector P0 = PosKey(T, K);
    FVector P1 = PosKey(T, Next);
    // A looping root keeps travelling: the next loop starts where this one ended.
    if (bRootMotion && (bWrapSegment || bWrapped)) P1 = P1 + (PosKey(T, T.PosKeys.Num() - 1) - PosKey(T, 0));
    OutPosition = P0 + (P1 - P0) * Alpha;
    return Alpha;
}

void FAnimSequenceData::FreeKeys()
{
    TrackInfo.Empty();
    Tracks.Empty();
}

void FAnimSequenceData::SetTrackCount(s32 Count)
{
    ResetTracks(Tracks, Count);
}

FPackedQuat FAnimSequenceData::GetRotationKeyAtTime(s32 Track, float Time) const
{
    const FAnimTrack& T = Tracks[Track];
    if (T.RotKeys.Num() == 0) return {};
    return T.RotKeys[std::min(KeyAtTime(T.KeyTimes, Time), T.RotKeys.Num() - 1)];
}

FVector FAnimSequenceData::GetPositionKeyAtTime(s32 Track, float Time) const
{
    const FAnimTrack& T = Tracks[Track];
    return PosKey(T, KeyAtTime(T.KeyTimes, Time));
}

void FAnimSequenceData::BakeTrack(s32 Track)
{
    SArray<FPackedQuat> RotKeys;
    SArray<FVector> PosKeys;
    SArray<u16> KeyTimes;
    for (s32 Frame = 0; float(Frame) <= FrameCount - 1.0f; Frame++)
    {
        FQuat Rotation;
        FVector Position;
        SampleTrack(Track, Rotation, Position, nullptr, 0, float(Frame));
        RotKeys.AddItem(PackQuat(Rotation));
        PosKeys.AddItem(Position);
        KeyTimes.AddItem(u16(Frame));
    }
    FAnimTrack& T = Tracks[Track];
    T.RotKeys = std::move(RotKeys);
    T.PosKeys = std::move(PosKeys);
    T.KeyTimes = std::move(KeyTimes);
}

FQuat FAnimSequenceData::GetRotationKey(s32 Track, s32 Key) const
{
    return Dequantise(Tracks[Track].RotKeys[Key]);
}

namespace
{
// A negative key is the last one; others are taken modulo the count.
s32 WrapKey(s32 Key, s32 Count)
{
    return Key < 0 ? Count - 1 : Key % Count;
}
} // namespace

void FAnimSequenceData::GetRotationKeyWrapped(s32 Track, s32 Key, FQuat& Out) const
{
    const SArray<FPackedQuat>& Keys = Tracks[Track].RotKeys;
    if (Keys.Num() > 0) Out = Dequantise(Keys[WrapKey(Key, Keys.Num())]);
}

void FAnimSequenceData::GetPositionKeyWrapped(s32 Track, s32 Key, FVector& Out) const
{
    const SArray<FVector>& Keys = Tracks[Track].PosKeys;
    if (Keys.Num() > 0) Out = Keys[WrapKey(Key, Keys.Num())];
}

void FAnimSequenceData::Assign(const FAnimSequenceData& Other)
{
    // The stored part only: the key block stays this record's own, as copying its pointer would free it
    // twice.
    if (&Other != this) static_cast<FMotionChunk&>(*this) = Other;
}

FQuat FAnimSequenceData::GetTrackQuat(s32 Track) const
{
    return Dequantise(Tracks[Track].TrackQuat);
}

// The animation set.

void UMeshAnimation::DestroyObject()
{
    delete CompressionSettings;
    CompressionSettings = nullptr;
    Super::DestroyObject();
}

void UMeshAnimation::Serialize(FArchive& Ar)
{
    Super::Serialize(Ar);
    if (Ar.IsSaving()) AnimVersion = CurrentAnimVersion;
    Ar << AnimVersion << AnimBones;
    if (Ar.IsPersistent() && !GUseLinkList)
    {
        // While link lists are recorded the raw key data is a bulk block.
        GArchiveBulkFlag = GMakeLinkList ? 1 : 0;
        SerializeArrayWith(
            Ar, SequenceData,
            [](FArchive& In, FAnimSequenceData& Data) { In << static_cast<FMotionChunk&>(Data); },
            FMotionChunk::kArchiveMinBytes);
        GArchiveBulkFlag = 0;
    }
    Ar << Sequences;
    if (!Ar.IsPersistent()) return;

    // The link list is recorded and replayed while packages load; a save neither adds to it nor reads it.
    const bool bRecord = Ar.IsLoading() && GMakeLinkList;
    const bool bReplay = Ar.IsLoading() && GUseLinkList && !GMakeLinkList;
    if (bRecord || bReplay) check(GLinkListArchive);
    if (bRecord)
    {
        FArchive& List = *GLinkListArchive;
        FPackedIndex Count{SequenceData.Num()};
        List << Count;
        for (FAnimSequenceData& Data : SequenceData)
            List << Data.FrameCount;
    }
    else if (bReplay)
    {
        FArchive& List = *GLinkListArchive;
        FPackedIndex Count;
        List << Count;
        SequenceData.Empty();
        if (CheckArchiveCount(List, Count.Value, 4))
            for (s32 i = 0; i < Count.Value && !List.Error; i++)
                List << SequenceData[SequenceData.Add()].FrameCount;
    }

    const s32 TrackCount = AnimBones.Num();
    if (Ar.SecondaryVersion >= 34)
    {
        for (FAnimSequenceData& Data : SequenceData)
            if (!SerializeKeyBlock(Ar, Data, TrackCount)) break;
    }
    else if (bRecord || bReplay)
    {
        for (FAnimSequenceData& Data : SequenceData)
            if (!SerializeKeyBlock(*GLinkListArchive, Data, TrackCount)) break;
    }
}

s32 UMeshAnimation::FindSequenceIndex(FName SequenceName)
{
    for (s32 i = 0; i < Sequences.Num(); i++)
        if (Sequences[i].Name == SequenceName) return i;
    return -1;
}

FMeshAnimSequence* UMeshAnimation::FindSequenceByName(FName SequenceName)
{
    const s32 Index = FindSequenceIndex(SequenceName);
    return Index >= 0 ? &Sequences[Index] : nullptr;
}

void UMeshAnimation::EnsureCompressionSettings()
{
    if (!CompressionSettings) CompressionSettings = new FAnimCompressionSettings;
}

FAnimSequenceData* UMeshAnimation::FindSequenceData(FName SequenceName)
{
    const s32 Index = FindSequenceIndex(SequenceName);
    return Index >= 0 ? GetSequenceData(Index) : nullptr;
}

TArray<FAnimSequenceData>& UMeshAnimation::SequenceDataInUse()
{
    for (TArray<FAnimSequenceData>* Array : {&SequenceDataAlt3, &SequenceDataAlt1, &SequenceDataAlt4})
        if (Array->Num() > 0) return *Array;
    return SequenceData;
}

s32 UMeshAnimation::GetSequenceDataCount()
{
    return SequenceDataInUse().Num();
}

FAnimSequenceData* UMeshAnimation::GetSequenceData(s32 Index)
{
    TArray<FAnimSequenceData>& Array = SequenceDataInUse();
    // The record count comes from the file apart from the sequence count: an index past it finds nothing.
    return Index >= 0 && Index < Array.Num() ? &Array[Index] : nullptr;
}

// Saved animation state.

void UAnimInfo::Serialize(FArchive& Ar)
{
    Super::Serialize(Ar);
    Ar << LinkedAnims << LinkedAnimState << bRootLocked << RootLocation << RootRotation << PrevRootLocation
       << PrevRootRotation << RootLockFrame << bPoseDirty << bRootRelockPending;
    for (FCoords& Frame : RootFrames)
        Ar << Frame;
    Ar << StateValue << Channels << BoneScaleOverrides << BoneLocalOverrides << BoneWorldOverrides
       << NotifyChannel << LastEndedChannel << BoneRotations << BonePositions << BoneValues;
    for (u32& Value : PoseValues)
        Ar << Value;
    Ar << PoseValue << BoneCoords << FinalBoneCoords << MeshToWorld << LockValue << LockedRotation;
    for (u32& Value : AimValues)
        Ar << Value;
    for (FVector& Vector : AimVectors)
        Ar << Vector;
    for (u32& Value : TailValues)
        Ar << Value;
}
