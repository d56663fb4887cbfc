/*
 * Holds what the mixing tools share and the factory that picks a concrete tool by resource type.
 * SND_fn_lCreateTool resolves the reference to its resource and hands the untouched arguments to
 * one creator, so formats and records are checked there. The base class supplies allocation, the
 * default PCM check and a finished test that asks the derived tool for its outputs.
 */
#include "sound/zuna/sources/snd_tool.h"

#include "sound/zuna/base/snd_math.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/snd_descriptors.h"
#include "sound/zuna/sources/snd_memory_stream.h"
#include "sound/zuna/sources/snd_sample_tool.h"
#include "sound/zuna/sources/snd_silence.h"

TTool::TTool(u32 ulChannels) : ulChannelCount(ulChannels) {}

TTool::~TTool() = default;

// Records holding native pointers need 8-byte alignment; plain sound memory gives only 4.
void* TTool::operator new(size_t Size) noexcept
{
    return SND_fn_pAllocObject(Size);
}

void TTool::operator delete(void* pBlock) noexcept
{
    SND_fn_vFreeObject(pBlock);
}

bool TTool::bIsFormatSupported(const WaveFormat& Format)
{
    return Format.tag == SND_C_ulFormatPcm && Format.bitsPerSample == 16 &&
           (Format.channels == 1 || Format.channels == 2);
}

bool TTool::bSetFormat(const WaveFormat& Format)
{
    // The check is virtual, so a tool that overrides it changes what is accepted here too.
    if (!bIsFormatSupported(Format)) return false;
    stFormat = Format;
    return true;
}

bool TTool::bIsFinished()
{
    bool bFinished = false;
    for (u32 i = 0; i < ulChannelCount; ++i)
    {
        SSource* pOutput = pGetOutput(static_cast<s32>(i));
        if (pOutput && pOutput->bIsFinished()) bFinished = true;
    }
    return bFinished;
}

void TTool::vFadeTrack(s32, s32, s32, s32, u32) {}

void TTool::vFadeTrackOutput(s32, s32, s32, s32, u32) {}

void SND_fn_vToolMixParams(const TTool* pTool, const SND_tdstPlayRecord& Record, s32 lChannel,
                           MixParams* pOut)
{
    // The pan mode is read on each call, so a changed mode takes effect with the next record.
    // pTool->pResource must be set before the first record is applied.
    SND_fn_vComputeMixParams(&Record, SND_fn_lGetVoicePanMode(), pOut, pTool->pResource, lChannel);
}

s32 SND_fn_lCreateTool(TTool** ppTool, const DataLocation& Location, const WaveFormat* pFormats,
                       const void* pResourceReference, const SND_tdstPlayRecord* pRecords)
{
    *ppTool = nullptr;
    const _SND_tdstResource* pResource =
        static_cast<const _SND_tdstResource*>(SND_fn_pOwnerOf(pResourceReference));
    // *ppTool is already null here, so this return leaves the caller no stale pointer.
    if (!pResource) return -1;
    switch (pResource->lType)
    {
    case SND_C_lTypeSilence:
        return TSilenceTool::lCreate(ppTool, pFormats, pResourceReference, pRecords);
    case SND_C_lTypeMultitrack:
        if (SND_fn_bHas3DTracks(pResource))
            return SND_fn_lCreateMultiTrack3DTool(ppTool, Location, pFormats, pResourceReference, pRecords);
        return SND_fn_lCreateMultiTrackTool(ppTool, Location, pFormats, pResourceReference, pRecords);
    case SND_C_lTypeSample:
        return TSampleTool::lCreate(ppTool, Location, pFormats, pResourceReference, pRecords);
    default:
        return -1;
    }
}

DataLocation SND_fn_stDataLocationOf(_SND_tdstResource* pResource)
{
    const DataLocation* pLocation = pResource ? pGetDataLocation(pResource) : nullptr;
    return pLocation ? *pLocation : DataLocation{};
}

bool SND_fn_bPrepareNextStream(SByteStream* pStream, SByteStream** ppNext, const DataLocation& Current,
                               const DataLocation& Next, const void* pContext)
{
    if (!pStream) return false;
    // Compared as truth values: lStreamed 1 and 2 count as the same kind. On the same-kind path
    // *ppNext is not written, so true alone does not mean a new stream exists.
    if ((Next.lStreamed != 0) != (Current.lStreamed != 0))
        return SND_fn_eCreateByteStream(ppNext, &Next, pContext) == 0;
    return pStream->bOpenResource(&Next);
}
