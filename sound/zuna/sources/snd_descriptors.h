// Voiced resource descriptors: the runtime records of the three resource
// types the voice layer plays itself (samples, multitracks, silences). While
// a bank loads, each such entry of its resource table is bound: offsets into
// the bank's header and data blocks become 32-bit address words (checked to
// lie inside their block), bit fields are repacked, and sample data goes to
// the output driver. Also here: the format, channel, duration, loop and
// data-location queries the voice and resource layers use. Entries are read
// field by field, little-endian.
#pragma once

#include "sound/zuna/base/interface.h"

// A wave marker as the bank holds it: the name's offset from the header
// base, which binding turns into the name's address word, and its time.
struct SND_tdstWaveMarkerEntry
{
    u32 ulName;
    float fTime; // seconds
};
static_assert(sizeof(SND_tdstWaveMarkerEntry) == 8);

// A silence resource as the voice layer binds it.
struct SND_tdstSilenceResource : _SND_tdstResource
{
    float fDuration; // seconds
};

// {bits, channels, rate}.
struct SND_tdstResourceFormat
{
    u32 ulBits;
    u32 ulChannels;
    u32 ulRate;
};

// Sample: relocates the marker list, then the renderer's transfer fills the
// rest of the descriptor. 0, or -1 (data outside the data block, a stream
// name outside the header, markers outside the header, no renderer, a failed
// transfer, a sample rate of 0).
s32 SND_fn_lBeginSampleTransfer(u8* pEntry, SND_tdstSampleResource* pDescriptor,
                                const SND_tdstBankBlock& Data, const SND_tdstBankBlock& Header);
// The renderer's transfer status (3 complete); 0 without a renderer.
s32 SND_fn_lGetTransferStatus(const _SND_tdstResource* pDescriptor);
// Multitrack: markers, track table and data location. False when a table, a
// name or the data lies outside its block, or a track has no sample rate.
bool SND_fn_bBindMultitrack(u8* pEntry, SND_tdstMultitrackResource* pDescriptor,
                            const SND_tdstBankBlock& Data, const SND_tdstBankBlock& Header);
bool SND_fn_bBindSilence(const u8* pEntry, SND_tdstSilenceResource* pDescriptor);
// SND_fn_vUnbindResource and SND_fn_vNotifyTransfer: interface.h.

// Queries of bound descriptors.
void vGetResourceFormat(const _SND_tdstResource* pResource, SND_tdstResourceFormat* pFormat);
s32 SND_fn_lGetChannelCount(const _SND_tdstResource* pResource);
// Seconds; -1 for a resource of another type (or a multitrack without
// tracks).
float SND_fn_fGetSampleDuration(const _SND_tdstResource* pResource);
float SND_fn_fGetMultitrackDuration(const _SND_tdstResource* pResource);
float SND_fn_fGetSilenceDuration(const _SND_tdstResource* pResource);
bool SND_fn_bIsLooping(const _SND_tdstResource* pResource);
// 16.16 seconds of the loop start of a voice's sample; 0 for other types,
// -0x10000 for no voice or while the voice manager is not initialised.
s32 lGetLoopStart(const struct CVoice* pVoice);
DataLocation* pGetDataLocation(_SND_tdstResource* pResource);
// Played through a mixing tool: a software-mixed sample, a theme, multitrack,
// silence or sample variant.
bool bIsManagedResource(const _SND_tdstResource* pResource);
// Flags of the data block an entry refers to: a sample's (bit 2 of its second
// word), a multitrack's (bit 3 of its third word).
bool SND_fn_bIsSampleBlockFlagged(const u8* pBlock);
bool SND_fn_bIsMultitrackBlockFlagged(const u8* pBlock);

// The renderer's side of a sample transfer, bound late.
SND_M_LateBound s32 SND_fn_lRendererBeginTransfer(const u8* pEntry, SND_tdstSampleResource* pDescriptor,
                                                  u8* pDataBase, u8* pStreamBase);
SND_M_LateBound s32 SND_fn_lRendererTransferStatus(const _SND_tdstResource* pDescriptor);
SND_M_LateBound void SND_fn_vRendererEndTransfer(_SND_tdstResource* pDescriptor);
SND_M_LateBound void SND_fn_vRendererTransferNotify(_SND_tdstResource* pDescriptor);
