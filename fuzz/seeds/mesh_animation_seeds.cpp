// Seeds of the mesh animation fuzz target: animation sets of each stored
// generation written through their own archive operation, a link-list replay
// (frame counts and key blocks in the list) and old float keys, each as the
// target's mode byte and the bytes the set stores.
#include "core/base/launcher_services.h"
#include "core/io/link_list.h"
#include "engine/mesh/tests/support/mesh_animation_builder.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/mesh_animation_input.h"

#include <vector>

void PutSeed(const char* Target, const char* Name, const std::vector<u8>& Bytes);

namespace
{
FName AnimName(const char* Text)
{
    return FName::FromText(Text, 1);
}
} // namespace
// Animation sets as the mesh_animation target reads them: a mode byte (the
// version index, the replay bit), the replay's link-list bytes, then the set
// written through its own archive operation.
void WriteMeshAnimationSeeds()
{
    FFuzzCore Core;
    auto Build = [](s32 Bones, s32 BlockTracks)
    {
        UMeshAnimation* Anim =
            static_cast<UMeshAnimation*>(MakeFuzzObject(UMeshAnimation::StaticClass(), "Anim"));
        AddAnimBones(Anim, Bones);
        FMeshAnimSequence& Walk = Anim->Sequences[Anim->Sequences.Add()];
        Walk.Name = AnimName("Walk");
        Walk.Groups.AddItem(AnimName("Moving"));
        Walk.NumFrames = 30;
        FMeshAnimNotify& Step = Walk.Notifies[Walk.Notifies.Add()];
        Step.Time = 0.5f;
        Step.FunctionName = AnimName("Footstep");
        FAnimSequenceData& Data = Anim->SequenceData[Anim->SequenceData.Add()];
        Data.FrameCount = 30.0f;
        Data.Tracks.AddItem(MakeTrack({{0, 0, 0, 32767}, {0, 32767, 0, 0}}, {{1, 2, 3}, {4, 5, 6}}, {0, 15}));
        Data.Tracks.AddItem(MakeTrack({{0, 0, 0, 32767}}, {{0, 0, 0}}, {0}));
        SetKeyBlock(Data, SimpleKeyBlock(BlockTracks));
        return Anim;
    };
    auto Seed = [](u8 Mode, const TArray<u8>& List, UMeshAnimation* Anim)
    {
        std::vector<u8> Bytes = {Mode};
        if (Mode & kMeshAnimationFuzzReplay)
        {
            Bytes.push_back(u8(List.Num()));
            Bytes.push_back(u8(List.Num() >> 8));
            Bytes.insert(Bytes.end(), List.GetData(), List.GetData() + List.Num());
        }
        TArray<u8> Object;
        FFuzzWriter Writer(Object, MeshAnimationFuzzNames(), {});
        Writer.Persistent = 1;
        Writer.SecondaryVersion = kMeshAnimationFuzzVersions[Mode & 3];
        Anim->Serialize(Writer);
        Bytes.insert(Bytes.end(), Object.GetData(), Object.GetData() + Object.Num());
        return Bytes;
    };
    const TArray<u8> NoList;
    PutSeed("mesh_animation", "v34", Seed(2, NoList, Build(2, 2)));
    PutSeed("mesh_animation", "v13", Seed(1, NoList, Build(2, 2)));
    PutSeed("mesh_animation", "v35-block-for-fewer-bones", Seed(3, NoList, Build(3, 2)));

    // Link-list replay of an old set: frame counts and key blocks come from the list.
    TArray<u8> List;
    {
        FArrayWriter ListWriter(List);
        FPackedIndex Count{1};
        float Frames = 30.0f;
        ListWriter << Count << Frames;
        const std::vector<u8> Block = SimpleKeyBlock(2);
        s32 BlockSize = s32(Block.size());
        ListWriter << BlockSize;
        ListWriter.Serialize(const_cast<u8*>(Block.data()), BlockSize);
    }
    GUseLinkList = 1;
    PutSeed("mesh_animation", "replay-v13", Seed(1 | kMeshAnimationFuzzReplay, List, Build(2, 2)));
    GUseLinkList = 0;

    // The old generation's float keys.
    UMeshAnimation* Old = Build(1, 1);
    TArray<u8> Object;
    {
        FFuzzWriter Writer(Object, MeshAnimationFuzzNames(), {});
        Writer.Persistent = 1;
        Writer.SecondaryVersion = 12;
        Old->UObject::Serialize(Writer);
        Writer << Old->AnimVersion << Old->AnimBones;
        FPackedIndex Count{1};
        Writer << Count;
        FOldAnimTrack Track;
        Track.Rot = {{0.5f, 0.0f, 0.0f, 0.5f}, {0.0f, 1.0f, 0.0f, 0.0f}};
        Track.Pos = {{1.0f, 2.0f, 3.0f}};
        Track.Times = {0.0f, 2.996f};
        WriteOldSequenceData(Writer, 10.0f, {Track});
        Writer << Old->Sequences;
    }
    std::vector<u8> OldSeed = {0};
    OldSeed.insert(OldSeed.end(), Object.GetData(), Object.GetData() + Object.Num());
    PutSeed("mesh_animation", "v12-float-keys", OldSeed);
}
