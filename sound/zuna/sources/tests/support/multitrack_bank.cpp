/*
 * Builds a complete multitrack resource in memory for tests and offers small helpers to play it.
 * Make encodes each track as IMA-ADPCM, splits the bytes into a preload part and chunks, and binds
 * the resulting stream and a header table to Resource. FlatRecord supplies play parameters, and
 * RenderBlock pulls one block from a source.
 */
#include "sound/zuna/sources/tests/support/multitrack_bank.h"

#include "tools/sound_fixtures/mtt_builder.h"
#include "tools/sound_fixtures/ima_encoder.h"
#include "tools/sound_fixtures/bank_records.h"

namespace
{
constexpr u32 kTrackTable = 16;
constexpr u32 kPreloadBytes = 64;
} // namespace

bool MultitrackBank::Make(const std::vector<TrackSpec>& Tracks, u32 ulKey, u32 ulId, u32 ulChunks)
{
    const u32 ulTracks = u32(Tracks.size());
    // Three tracks need 16 + 3 * 52 = 172 bytes. Fields not written below stay zero.
    Header.assign(kTrackTable + 52 * ulTracks, 0);
    MttStreamSpec Spec;
    Spec.Chunks.resize(ulChunks);
    for (u32 t = 0; t < ulTracks; ++t)
    {
        const TrackSpec& T = Tracks[t];
        const u32 ulAt = kTrackTable + 52 * t;
        PutWord(&Header, ulAt + 0, T.ulRate);
        PutWord(&Header, ulAt + 4, 16);
        PutWord(&Header, ulAt + 8, 1);
        PutWord(&Header, ulAt + 12, u32(SND_C_lDecoderImaAdpcm));
        PutWord(&Header, ulAt + 16, u32(T.lVolume));
        PutWord(&Header, ulAt + 20, T.ulFrames);
        PutWord(&Header, ulAt + 24, T.ul3DMode);

        ImaResourceOptions Options;
        Options.bTrailing = T.bTrailing;
        Options.wTrailing = T.wValue;
        const std::vector<u8> Bytes = EncodeImaResource(std::vector<s16>(T.ulFrames, T.wValue), Options);
        // The encoded track must hold at least 64 bytes, or this range would run past its end and
        // Rest would wrap.
        Spec.Preload.emplace_back(Bytes.begin(), Bytes.begin() + kPreloadBytes);
        const size_t Rest = Bytes.size() - kPreloadBytes;
        // Neighbouring chunks share a bound, so no byte is lost or repeated: 10 bytes in 3 chunks
        // are cut at 0, 3, 6 and 10.
        for (u32 k = 0; k < ulChunks; ++k)
            Spec.Chunks[k].emplace_back(Bytes.begin() + kPreloadBytes + Rest * k / ulChunks,
                                        Bytes.begin() + kPreloadBytes + Rest * (k + 1) / ulChunks);
    }
    Data = BuildMttStream(Spec);

    BankMultitrack M;
    M.ulTrackOffset = kTrackTable;
    M.ulTracks = ulTracks;
    M.ulKey = ulKey;
    // Needs the finished stream, so Data is built first.
    M.ulByteLength = u32(Data.size());
    std::vector<u8> Entry = MakeMultitrackEntry(M);
    Resource = {};
    Resource.ulId = ulId;
    Resource.lType = SND_C_lTypeMultitrack;
    Resource.ulFlags = 1;
    // Header and Data are members, so the addresses passed here outlast this call, until the next
    // Make refills them.
    return SND_fn_bBindMultitrack(Entry.data(), &Resource, {Data.data(), u32(Data.size())},
                                  {Header.data(), u32(Header.size())});
}

SND_tdstPlayRecord FlatRecord(s32 lPitch, s32 lVolume)
{
    SND_tdstPlayRecord Record = {};
    Record.lPitch = lPitch;
    Record.lVolume = lVolume;
    Record.ulPan = 64;
    Record.ulFlags = SND_C_ulRecord2D;
    return Record;
}

s32 RenderBlock(SSource* pSource, u32 ulFrames, u32 ulChannels, std::vector<s16>* pOut, u32* pCount)
{
    // The block keeps its full size after a short render, so callers must go by the count.
    pOut->assign(ulFrames * ulChannels, 0);
    SND_tdstBufferRequest Request = {ulFrames, pOut->data()};
    *pCount = 0;
    return pSource->eRender(&Request, pCount, nullptr);
}
