/*
 * Serialises a stream spec into one growing byte vector, front to back, with each number going
 * through PushWord. Sizes are announced ahead of the data they describe: the header carries the
 * first chunk's size and each chunk the size of the one after it, both from ChunkSize. The two
 * spec helpers change only header words, so the body that follows stays as it was.
 */
#include "tools/sound_fixtures/mtt_builder.h"

#include "core/base/little_endian.h"

namespace
{
void PushWord(std::vector<u8>& Out, u32 ulValue)
{
    const size_t Where = Out.size();
    Out.resize(Where + 4);
    appWriteLittleU32(Out.data() + Where, ulValue);
}

u32 ChunkSize(const std::vector<std::vector<u8>>& Chunk, u32 ulTracks)
{
    // Two leading words plus one count word a track: two tracks of 16 and 32 bytes give 8 + 8 + 48
    // = 64.
    u32 ulSize = 8 + 4 * ulTracks;
    for (const auto& Track : Chunk)
        ulSize += u32(Track.size());
    return ulSize;
}
} // namespace

std::vector<u8> BuildMttStream(const MttStreamSpec& Spec)
{
    const u32 ulTracks = u32(Spec.Preload.size());
    u32 ulPreloadSize = 4 * ulTracks;
    for (const auto& Track : Spec.Preload)
        ulPreloadSize += u32(Track.size());

    std::vector<u8> Out;
    PushWord(Out, 0x000B0008);
    PushWord(Out, 0);
    PushWord(Out, Spec.ulHeaderTrackCount ? Spec.ulHeaderTrackCount : ulTracks);
    PushWord(Out, Spec.ulHeaderChunkCount ? Spec.ulHeaderChunkCount : u32(Spec.Chunks.size()));
    PushWord(Out, 8 + 4 * ulTracks);
    PushWord(Out, ulPreloadSize);
    PushWord(Out, Spec.Chunks.empty() ? 0 : ChunkSize(Spec.Chunks[0], ulTracks));

    for (const auto& Track : Spec.Preload)
        PushWord(Out, u32(Track.size()));
    for (const auto& Track : Spec.Preload)
        Out.insert(Out.end(), Track.begin(), Track.end());

    for (size_t k = 0; k < Spec.Chunks.size(); ++k)
    {
        const auto& Chunk = Spec.Chunks[k];
        PushWord(Out, 3);
        // The last chunk has no successor and announces 0.
        PushWord(Out, k + 1 < Spec.Chunks.size() ? ChunkSize(Spec.Chunks[k + 1], ulTracks) : 0);
        // A chunk with fewer entries than the preload has tracks still gets a count word for each
        // track, 0 for those it lacks.
        for (u32 i = 0; i < ulTracks; ++i)
            PushWord(Out, i < Chunk.size() ? u32(Chunk[i].size()) : 0);
        for (u32 i = 0; i < ulTracks && i < Chunk.size(); ++i)
            Out.insert(Out.end(), Chunk[i].begin(), Chunk[i].end());
    }
    return Out;
}

MttStreamSpec MttEndingEarly(MttStreamSpec Spec)
{
    Spec.ulHeaderChunkCount = u32(Spec.Chunks.size()) + 1;
    return Spec;
}

MttStreamSpec MttWithHeaderTrackCount(MttStreamSpec Spec, u32 ulTracks)
{
    Spec.ulHeaderTrackCount = ulTracks;
    return Spec;
}
