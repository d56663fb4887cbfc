// Multitrack resources for the tool tests, from bytes as a loaded bank holds
// them: every track a constant signal encoded in IMA-ADPCM, the tracks split
// into one MTT stream (each track's first bytes in the preload, the rest
// spread over the chunks so that every chunk carries bytes of every track),
// and the descriptor bound from a bank entry over a header block (the track
// table) and a data block (the stream).
#pragma once

#include "sound/zuna/sources/snd_descriptors.h"
#include "sound/zuna/sources/snd_source.h"

#include <vector>

// 1 dB in 16.16.
constexpr s32 kDb = 65536;

// A voice's resource reference: its first word names the resource.
struct ResourceReference
{
    _SND_tdstResource* pResource;
};

struct TrackSpec
{
    u32 ulRate = 44100;
    s16 wValue = 1000;   // every frame's sample
    u32 ulFrames = 4410; // 10 raw frames and an even number of coded ones
    u32 ul3DMode = SND_C_ulTrackNotSpatialised;
    s32 lVolume = 0;        // dB 16.16
    bool bTrailing = false; // one frame more, kept after the coded ones
};

class MultitrackBank
{
public:
    // Builds the stream and binds the descriptor (false when binding refuses).
    bool Make(const std::vector<TrackSpec>& Tracks, u32 ulKey = 77, u32 ulId = 0x60001, u32 ulChunks = 4);

    SND_tdstMultitrackResource Resource = {};
    std::vector<u8> Header;
    std::vector<u8> Data;
};

// A 2D play record (pitch, volume and pan as they stand) with a centred pan.
SND_tdstPlayRecord FlatRecord(s32 lPitch = 0x10000, s32 lVolume = 0);

// One block of frames from the source into *pOut (interleaved when stereo):
// the result code; the frames delivered in *pCount.
s32 RenderBlock(SSource* pSource, u32 ulFrames, u32 ulChannels, std::vector<s16>* pOut, u32* pCount);
