/*
 * Plays one MTT stream as separate outputs: each track keeps its own decoding chain, parameters,
 * format and closing fade, and nothing is mixed together. A single byte stream feeds the MTT
 * source, each chain pulls its track from there, and the track's fade source is what pGetOutput
 * hands out for that channel. Creation fills the per-track arrays and parameters first, then
 * bBuild connects the stages and pushes the levels. A restart reopens the data on the same stages,
 * while a failed reattachment of one channel releases all tracks.
 */
#include "sound/zuna/objects/snd_levels.h"
#include "sound/zuna/sources/snd_memory_stream.h"
#include "sound/zuna/sources/snd_mtt_source.h"
#include "sound/zuna/sources/snd_multitrack_tool.h"

#include <algorithm>

namespace
{
// A level in the range a channel can take: -96 dB to 0 dB.
s32 ClampLevel(s64 llLevel)
{
    // Clamping happens on 64 bits before the cast, so a sum beyond the s32 range ends at a bound
    // instead of wrapping.
    return static_cast<s32>(std::clamp<s64>(llLevel, SND_C_lLevelFloor, 0));
}
} // namespace

s32 TMultiTrack3DTool::lCreate(TTool** ppTool, const DataLocation& Location, const WaveFormat* pFormats,
                               const void* pResourceReference, const SND_tdstPlayRecord* pRecords)
{
    _SND_tdstResource* pMultitrack = static_cast<_SND_tdstResource*>(SND_fn_pOwnerOf(pResourceReference));
    if (!pMultitrack) return -1;
    const u32 ulTracks = ulTrackCountOf(pMultitrack);
    // Takes 2 to 11 tracks, the same range as the MTT source. The caller's formats and records
    // need one entry per track, and *ppTool is written only on success.
    if (ulTracks <= 1 || ulTracks >= 12) return -1;
    TMultiTrack3DTool* pTool = new TMultiTrack3DTool(ulTracks);
    if (!pTool) return -1;
    pTool->stDataLocation = Location;
    pTool->pResource = pMultitrack;
    pTool->ulResourceKey = static_cast<const SND_tdstMultitrackResource*>(pMultitrack)->ulKey;

    pTool->pChannelParams = SND_fn_pResizeArray<MixParams>(nullptr, 0, ulTracks, MixParams());
    pTool->pFormats = SND_fn_pResizeArray<WaveFormat>(nullptr, 0, ulTracks, WaveFormat());
    pTool->pVoiceVolume = SND_fn_pResizeArray<s32>(nullptr, 0, ulTracks, 0);
    pTool->pTrackVolume = SND_fn_pResizeArray<s32>(nullptr, 0, ulTracks, 0);
    for (u32 i = 0; i < ulTracks; ++i)
    {
        // bSetFormat works on the tool's single stFormat, which is copied out per track; after the
        // loop it holds the last track's format.
        if (!pTool->bSetFormat(pFormats[i]))
        {
            delete pTool;
            return -1;
        }
        pTool->pFormats[i] = pTool->stFormat;
    }
    pTool->vResizeTrackArrays(ulTracks);
    // Must come before bBuild, whose vApplyChannel calls read these parameters; no chain exists
    // yet to receive them.
    pTool->vSetParamsAtCreation(pRecords);
    if (!pTool->bBuild())
    {
        delete pTool;
        return -1;
    }
    *ppTool = pTool;
    return 0;
}

s32 SND_fn_lCreateMultiTrack3DTool(TTool** ppTool, const DataLocation& Location, const WaveFormat* pFormats,
                                   const void* pResourceReference, const SND_tdstPlayRecord* pRecords)
{
    return TMultiTrack3DTool::lCreate(ppTool, Location, pFormats, pResourceReference, pRecords);
}

TMultiTrack3DTool::TMultiTrack3DTool(u32 ulTracks) : TMultiTrackBase(ulTracks) {}

TMultiTrack3DTool::~TMultiTrack3DTool()
{
    vReleaseAll();
    SND_fn_vFreeArray(pFormats);
    SND_fn_vFreeArray(pChannelParams);
    SND_fn_vFreeArray(pTrackVolume);
    SND_fn_vFreeArray(pVoiceVolume);
}

WaveFormat TMultiTrack3DTool::TrackOutputFormat(u32 ulTrack) const
{
    // Without a common mix, each track keeps its own rate, channels and sample size; only the tag
    // changes, since the chain delivers decoded samples.
    WaveFormat Output = pFormats[ulTrack];
    Output.tag = SND_C_ulFormatPcm;
    return Output;
}

void TMultiTrack3DTool::vPause()
{
    // Consumers stop before the sources they pull from, and vResume wakes the stages in the
    // opposite order.
    vPauseTracks();
    if (pMtt) pMtt->vPause();
    if (pStream) pStream->vPause();
}

void TMultiTrack3DTool::vResume()
{
    if (pStream) pStream->vResume();
    if (pMtt) pMtt->vResume();
    vResumeTracks();
}

void TMultiTrack3DTool::vSetPosition(s32) {}

// No stage is common to all tracks, so fades and levels for the whole tool do nothing; vFadeTrack
// and vFadeTrackOutput work per track instead.
void TMultiTrack3DTool::vFade(s32, s32, s32, void (*)(void*), void*) {}

void TMultiTrack3DTool::vSetLevel(s32) {}

// Gives the smallest position among the tracks still playing: -2, 5.0 and 3.0 give 3.0, while -2,
// -1 and 3.0 give -1. The result is -2 only when every existing chain has finished, and -1 when
// there is no chain.
float TMultiTrack3DTool::fGetPosition()
{
    if (!ppChains) return -1.0f;
    bool bChained = false, bPlaying = false;
    float fEarliest = 0.0f;
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        if (!ppChains[i]) continue;
        bChained = true;
        // A finished track no longer counts; one without a position (-1, the
        // smallest) makes the answer -1.
        const float fPosition = ppChains[i]->fGetPosition();
        if (fPosition == -2.0f) continue;
        fEarliest = bPlaying ? std::min(fEarliest, fPosition) : fPosition;
        bPlaying = true;
    }
    if (!bPlaying) return bChained ? -2.0f : -1.0f;
    return fEarliest;
}

void TMultiTrack3DTool::vGetGains(s32* pLeft, s32* pRight, s32 lChannel)
{
    if (ppChains && ppChains[lChannel])
        ppChains[lChannel]->vGetGains(pLeft, pRight);
    else
        *pLeft = *pRight = 0x10000;
}

SSource* TMultiTrack3DTool::pGetOutput(s32 lChannel)
{
    return ppTrackFades ? ppTrackFades[lChannel] : nullptr;
}

void TMultiTrack3DTool::vSetParams(const SND_tdstPlayRecord& Record, s32 lChannel)
{
    MixParams& Params = pChannelParams[lChannel];
    SND_fn_vToolMixParams(this, Record, lChannel, &Params);
    if (Params.lPitch != 0x10000)
        vForceUnitPitch(&Params, "Pitch factor cannot be different from 1.0 for MultiTrack resources.\nPitch "
                                 "ratio will be clamp to 1.0)");
    vApplyChannel(static_cast<u32>(lChannel));
}

void TMultiTrack3DTool::vSetParamsAtCreation(const SND_tdstPlayRecord* pRecords)
{
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        SND_fn_vToolMixParams(this, pRecords[i], static_cast<s32>(i), &pChannelParams[i]);
        if (pChannelParams[i].lPitch != 0x10000)
            vForceUnitPitch(&pChannelParams[i], "Pitch factor cannot be different from 1.0 for MultiTrack 3D "
                                                "resources.\nPitch ratio will be clamp to 1.0)");
    }
}

void TMultiTrack3DTool::vGetFadeState(FadeState*) {}

void TMultiTrack3DTool::vSetFadeState(const FadeState&) {}

bool TMultiTrack3DTool::bLinkNext(const DataLocation&, const void*)
{
    // Refusing changes nothing, so the tool goes on playing its current resource.
    return false;
}

void TMultiTrack3DTool::vApplyChannel(u32 ulChannel)
{
    pVoiceVolume[ulChannel] = pChannelParams[ulChannel].lVolume;
    // Works on a copy, so pChannelParams keeps the caller's volume and a repeated call doesn't add
    // the track volume twice. With a voice at -10 and a track at +4 the chain gets -6; a voice at
    // -3 would give +1, clamped to 0.
    MixParams Params = pChannelParams[ulChannel];
    // Summed wide: the track's volume comes from the bank.
    Params.lVolume = ClampLevel(s64(pVoiceVolume[ulChannel]) + pTrackVolume[ulChannel]);
    if (ppChains && ppChains[ulChannel]) ppChains[ulChannel]->vSetParams(Params);
}

bool TMultiTrack3DTool::bBuild()
{
    // The decoders that serve as reader keys exist only once the chains are built, hence this
    // order. On failure the half-built stages stay for the caller's delete.
    if (!bBuildTracks() || !bSetReaders()) return false;
    vApplyStoredLevels();
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        pTrackVolume[i] = Track(i).lVolume;
        MixParams TrackParams;
        TrackParams.lVolume = ClampLevel(s64(pVoiceVolume[i]) + pTrackVolume[i]);
        ppChains[i]->vSetParams(TrackParams);
    }
    // Sends the full creation parameters; it needs pTrackVolume, filled by the loop above.
    for (u32 i = 0; i < ulTrackCount; ++i)
        vApplyChannel(i);
    return true;
}

bool TMultiTrack3DTool::bPrepareRestart()
{
    return pStream && pStream->bOpenResource(&stDataLocation);
}

bool TMultiTrack3DTool::bRestart()
{
    if (!pMtt || !pStream) return false;
    // The MTT source has to expect a header again before the stream is opened at the start of the
    // same data.
    pMtt->vRestart();
    return pStream->bOpenMemory(&stDataLocation, &pResource);
}

bool TMultiTrack3DTool::bReattachChannel(u32 ulChannel)
{
    // Works from the source outwards: chain off the MTT source, fade off the chain, then relink,
    // init and attach in the same direction. Both input ids become -1 even if a detach fails, and
    // any failure falls through to the release of all tracks.
    if (pChainInputs && pTrackFadeInputs)
    {
        TSourceChain* pChain = ppChains ? ppChains[ulChannel] : nullptr;
        TFadeSource* pTrackFade = ppTrackFades[ulChannel];
        bool bDetached = !pChain || pChain->bDetachStream(pChainInputs[ulChannel]);
        pChainInputs[ulChannel] = -1;
        bDetached = bDetached && (!pTrackFade || pTrackFade->bDetachInput(pTrackFadeInputs[ulChannel]));
        pTrackFadeInputs[ulChannel] = -1;
        if (bDetached && pChain && pTrackFade)
        {
            pTrackFade->vReset();
            s32 lKind;
            const WaveFormat Input = TrackInputFormat(ulChannel, &lKind);
            const WaveFormat Output = TrackOutputFormat(ulChannel);
            const void* pContext = &pResource;
            if (pChain->bRelink(Input, Output, lKind, pContext) &&
                pChain->bInit(Input, Output, lKind, pContext))
            {
                pChainInputs[ulChannel] = pChain->lAttachStream(pMtt);
                if (pChainInputs[ulChannel] == 0)
                {
                    pTrackFadeInputs[ulChannel] = pTrackFade->lAttachInput(pChain->pGetOutput());
                    if (pTrackFadeInputs[ulChannel] == 0) return true;
                }
            }
        }
    }
    vReleaseAll();
    return false;
}

void TMultiTrack3DTool::vReleaseAll()
{
    // The format, parameter and volume arrays stay allocated until the destructor.
    vReleaseTracks();
}
