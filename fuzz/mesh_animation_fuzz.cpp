// Fuzz target: animation sets as packages store them (bones, raw key data,
// sequences, key blocks), in every stored generation and through link-list
// replay. An accepted set is then sampled: every key block track by track
// (the blocks the loader keeps must be safe to read unchecked) and every raw
// track, as root and as plain track.
#include "core/base/launcher_services.h"
#include "core/io/link_list.h"
#include "engine/mesh/key_tracks.h"
#include "engine/mesh/mesh_animation.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/mesh_animation_input.h"

namespace
{

// Data.KeyBlock must not be null, and TrackCount must be the count the block was loaded with,
// since nothing here stops the walk at the block's end.
void SampleKeyBlock(const FAnimSequenceData& Data, s32 TrackCount)
{
    const FAnimKeyBlock& Head = *reinterpret_cast<const FAnimKeyBlock*>(Data.KeyBlock);
    for (const float Time : {0.0f, 1.5f, 29.5f})
    {
        const u8* Track = Head.FirstTrack();
        for (s32 T = 0; T < TrackCount; T++)
        {
            FVector Position;
            FQuat Rotation;
            // A track is one leading byte, passed by value, and then its body. The sampler returns
            // the body's size, so a body of 12 bytes puts the next track 13 further on; a wrong
            // size would misplace every track after it.
            Track += 1 + SampleKeyTrack(Head.PosStepTable(), Head.RotStepTable(), Track + 1, *Track, Position,
                                        Rotation, 0, 1, Time, 30.0f, nullptr, T);
        }
    }
}

void SampleRawTracks(FAnimSequenceData& Data, USkeletalMeshInstance* Root)
{
    // Time steps back from 2.5 to 1.0 and ends at 40, so lookups also meet an earlier time and a
    // late one. Only track 0 is sampled as root.
    for (s32 T = 0; T < Data.GetTrackCount(); T++)
        for (const float Time : {0.0f, 2.5f, 1.0f, 40.0f})
        {
            FQuat Rotation;
            FVector Position;
            Data.SampleTrack(T, Rotation, Position, Root, T == 0, Time);
            Data.GetRotationKeyAtTime(T, Time);
            Data.GetPositionKeyAtTime(T, Time);
            // Key indices -1 and 7 are fixed whatever the track's key count, so the wrapping has
            // to bring them into range.
            Data.GetRotationKeyWrapped(T, -1, Rotation);
            Data.GetPositionKeyWrapped(T, 7, Position);
        }
    // The limit bounds the work a stored frame count can ask for, and a NaN count fails the
    // comparison too. Track 0 must exist to be baked.
    if (Data.FrameCount <= 64.0f && Data.GetTrackCount() > 0) Data.BakeTrack(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzInput In(Data, Size);
    const u8 Mode = In.Byte();
    FFuzzCore Core;
    TArray<u8> ListBytes;
    if (Mode & kMeshAnimationFuzzReplay)
    {
        // The list's length is at most 65535. Taken, the count actually handed out, sizes the
        // copy, so a length beyond the input's end is harmless to it.
        const s32 Length = In.Byte() | (In.Byte() << 8);
        size_t Taken = 0;
        const uint8_t* List = In.Take(size_t(Length), Taken);
        FuzzBytes(ListBytes, List, Taken);
    }
    // Made even without replay, then over an empty array. It stands outside the guarded body so
    // that it lives as long as the global pointing at it is set.
    FArrayReader List(ListBytes);
    GUseLinkList = (Mode & kMeshAnimationFuzzReplay) ? 1 : 0;
    GLinkListArchive = &List;
    FuzzGuarded(
        [&]
        {
            UMeshAnimation* Anim =
                static_cast<UMeshAnimation*>(MakeFuzzObject(UMeshAnimation::StaticClass(), "Anim"));
            if (!Anim) return;
            TArray<u8> Bytes;
            FuzzBytes(Bytes, In.Rest(), In.Left());
            FFuzzReader Reader(Bytes, MeshAnimationFuzzNames(), {});
            Reader.Persistent = 1;
            Reader.Transacting = 0; // a package load
            Reader.SecondaryVersion = kMeshAnimationFuzzVersions[Mode & 3];
            Anim->Serialize(Reader);
            USkeletalMeshInstance* Root = static_cast<USkeletalMeshInstance*>(
                MakeFuzzObject(USkeletalMeshInstance::StaticClass(), "Root"));
            for (FAnimSequenceData& Record : Anim->SequenceData)
            {
                // A sequence may have no key block. The walk takes one track per bone of the set.
                if (Record.KeyBlock) SampleKeyBlock(Record, Anim->AnimBones.Num());
                SampleRawTracks(Record, Root);
            }
        });
    // List dies with this call, so the global pointer to it is cleared before returning.
    GUseLinkList = 0;
    GLinkListArchive = nullptr;
    return 0;
}
