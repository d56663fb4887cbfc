/*
 * Holds what both multitrack tools share, and the tool that mixes all tracks into one output. Data
 * runs from a byte stream through the MTT source into one decoding chain and one fade per track;
 * the mixing tool then joins them in a mixer, followed by a resampler, a gain and a final fade.
 * Building creates the stages that are missing and reconnects those that exist, so the same code
 * serves creation and the move to a next resource. An input id of -1 marks a stage as not
 * attached, and a failed build or link ends with everything released.
 */
#include "sound/zuna/sources/snd_multitrack_tool.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_fixed.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/sources/snd_gain.h"
#include "sound/zuna/sources/snd_memory_stream.h"
#include "sound/zuna/sources/snd_mtt_source.h"
#include "sound/zuna/sources/snd_resampler.h"

#include <algorithm>

namespace
{
// An unchecked downcast: the caller must already know that the resource is a multitrack one.
const SND_tdstMultitrackResource* AsMultitrack(const _SND_tdstResource* pResource)
{
    return static_cast<const SND_tdstMultitrackResource*>(pResource);
}

// The highest track rate becomes the rate of the mix, so no track is converted downwards to reach
// it: tracks at 22050, 44100 and 48000 give 48000.
u32 CommonRate(const _SND_tdstResource* pResource)
{
    const SND_tdstTrackTable& Tracks = AsMultitrack(pResource)->stTracks;
    u32 ulRate = 0;
    for (u32 i = 0; i < TMultiTrackBase::ulTrackCountOf(pResource); ++i)
        ulRate = std::max(ulRate, Tracks.pEntries[i].ulRate);
    return ulRate;
}

bool IsTrackCount(u32 ulTracks)
{
    return ulTracks >= SND_C_ulMttMinTracks && ulTracks <= SND_C_ulMttMaxTracks;
}
} // namespace

// ---------------------------------------------------------------------------
// What both tools share

u32 TMultiTrackBase::ulTrackCountOf(const _SND_tdstResource* pResource)
{
    // The count sits in bits 3 to 18, below which three other bits are dropped: 0x2B >> 3 gives 5
    // tracks.
    return (AsMultitrack(pResource)->ulTrackFlags >> 3) & 0xFFFF;
}

const SND_tdstTrackEntry& TMultiTrackBase::Track(u32 ulTrack) const
{
    return AsMultitrack(pResource)->stTracks.pEntries[ulTrack];
}

// The tag says PCM even for an encoded track; the codec travels separately in *pKind, and the
// chain needs both.
WaveFormat TMultiTrackBase::TrackInputFormat(u32 ulTrack, s32* pKind) const
{
    const SND_tdstTrackEntry& Entry = Track(ulTrack);
    *pKind = static_cast<s32>(Entry.ulCodec);
    return {SND_C_ulFormatPcm, Entry.ulBits, Entry.ulChannels, Entry.ulRate};
}

s32 TMultiTrackBase::lStoredLevel(u32 ulTrack) const
{
    const SND_tdstValueList* pList = SND_fn_pFindValueList(ulResourceKey);
    // A missing list, or one shorter than the track count, gives level 0 for the tracks it doesn't
    // cover.
    return pList && pList->pValues && ulTrack < pList->ulCount ? pList->pValues[ulTrack] : 0;
}

void TMultiTrackBase::vFadeTrack(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulKey)
{
    // A request with another resource key, an index out of range or a track without a chain is
    // dropped silently.
    if (lTrack < 0 || static_cast<u32>(lTrack) >= ulTrackCount || !ppChains || !ppChains[lTrack] ||
        ulKey != ulResourceKey)
        return;
    // The chain takes duration, curve, level, while this method receives the level first.
    ppChains[lTrack]->vFade(lDuration, lCurve, lLevel);
}

void TMultiTrackBase::vFadeTrackOutput(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulKey)
{
    if (lTrack < 0 || static_cast<u32>(lTrack) >= ulTrackCount || !ppChains || !ppChains[lTrack] ||
        ulKey != ulResourceKey || !ppTrackFades[lTrack])
        return;
    // This fade sits behind the chain and has its own level, so it runs independently of the one
    // started by vFadeTrack.
    ppTrackFades[lTrack]->vFadeTo(lDuration, lCurve, lLevel);
}

bool TMultiTrackBase::bPrepareNext(const DataLocation& Next, const void* pContext)
{
    // Any stream made here waits in pNextStream until bLinkNext takes it over or vReleaseTracks
    // releases it.
    return SND_fn_bPrepareNextStream(pStream, &pNextStream, stDataLocation, Next, pContext);
}

void TMultiTrackBase::vResizeTrackArrays(u32 ulTracks)
{
    // ulTrackCount is already set by the constructor before any array exists, so it counts as the
    // old size only once ppChains is there.
    const u32 ulOld = ppChains ? ulTrackCount : 0;
    // Shrinking drops the last tracks: their chain and track fade go with them.
    for (u32 i = ulTracks; i < ulOld; ++i)
    {
        delete ppChains[i];
        SND_fn_vReleaseFadeSource(&ppTrackFades[i]);
    }
    // Added tracks start as fresh, while surviving ones keep their flag. Going from 3 to 5 tracks
    // marks just tracks 3 and 4, so vApplyStoredLevels leaves the current levels of 0 to 2 alone.
    pFresh = SND_fn_pResizeArray<s32>(pFresh, ulOld, ulTracks, 1);
    ppChains = SND_fn_pResizeArray<TSourceChain*>(ppChains, ulOld, ulTracks, nullptr);
    pChainInputs = SND_fn_pResizeArray<s32>(pChainInputs, ulOld, ulTracks, -1);
    ppTrackFades = SND_fn_pResizeArray<TFadeSource*>(ppTrackFades, ulOld, ulTracks, nullptr);
    pTrackFadeInputs = SND_fn_pResizeArray<s32>(pTrackFadeInputs, ulOld, ulTracks, -1);
    ulTrackCount = ulTracks;
}

bool TMultiTrackBase::bBuildTracks()
{
    // The tool's first data member is its resource: the context of what it builds.
    const void* pContext = &pResource;
    // Stream and MTT source are made only when missing; after bLinkNext both are still there and
    // just need attaching again. A false return leaves partial work behind, which the caller must
    // release.
    if (!pStream && SND_fn_eCreateByteStream(&pStream, &stDataLocation, pContext) != 0) return false;
    if (!pMtt && SND_fn_lCreateMttSource(&pMtt, ulTrackCount) != 0) return false;
    lMttInput = pMtt->lAttachInput(pStream);
    if (lMttInput == -1) return false;
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        s32 lKind;
        const WaveFormat Input = TrackInputFormat(i, &lKind);
        const WaveFormat Output = TrackOutputFormat(i);
        const bool bBuilt = ppChains[i]
                                ? ppChains[i]->bInit(Input, Output, lKind, pContext)
                                : SND_fn_lBuildChain(&ppChains[i], Input, Output, lKind, pContext) == 0;
        if (!bBuilt) return false;
        pChainInputs[i] = ppChains[i]->lAttachStream(pMtt);
        // A chain has a single stream input, so only id 0 means success here, unlike the mixer,
        // where just -1 is a failure.
        if (pChainInputs[i] != 0) return false;
    }
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        // The fade follows the format the chain really delivers, so it can be set up only after
        // the chain is initialised.
        SSource* pOutput = ppChains[i]->pGetOutput();
        const bool bMade = ppTrackFades[i]
                               ? ppTrackFades[i]->bSetFormat(pOutput->stFormat)
                               : SND_fn_lCreateFadeSource(&ppTrackFades[i], pOutput->stFormat) == 0;
        if (!bMade) return false;
        pTrackFadeInputs[i] = ppTrackFades[i]->lAttachInput(pOutput);
        if (pTrackFadeInputs[i] != 0) return false;
    }
    return true;
}

bool TMultiTrackBase::bSetReaders()
{
    // The decoder's address is the key by which the MTT source tells which track a read is for.
    // Chains must therefore be built first, and a decoder not registered here gets no track data.
    for (u32 i = 0; i < ulTrackCount; ++i)
        if (!pMtt->bSetReader(ppChains[i]->pGetDecoder(), i)) return false;
    return true;
}

void TMultiTrackBase::vApplyStoredLevels()
{
    // Runs once per new track: the stored level goes to the chain and the fade behind it starts at
    // 0. Clearing the flag keeps a later build from undoing fades made since.
    for (u32 i = 0; i < ulTrackCount; ++i)
        if (pFresh[i])
        {
            ppChains[i]->vSetLevel(lStoredLevel(i));
            ppTrackFades[i]->vSetLevel(0);
            pFresh[i] = 0;
        }
}

void TMultiTrackBase::vPauseTracks()
{
    for (u32 i = 0; ppChains && i < ulTrackCount; ++i)
        if (ppChains[i]) ppChains[i]->vPause();
    for (u32 i = 0; ppTrackFades && i < ulTrackCount; ++i)
        if (ppTrackFades[i]) ppTrackFades[i]->vPause();
}

void TMultiTrackBase::vResumeTracks()
{
    for (u32 i = 0; ppChains && i < ulTrackCount; ++i)
        if (ppChains[i]) ppChains[i]->vResume();
    for (u32 i = 0; ppTrackFades && i < ulTrackCount; ++i)
        if (ppTrackFades[i]) ppTrackFades[i]->vResume();
}

void TMultiTrackBase::vReleaseTracks()
{
    // Also handles a half-built tool, since the loops skip missing arrays. The chains and fades go
    // before the arrays that hold the only pointers to them.
    SND_fn_vReleaseByteStream(&pStream);
    SND_fn_vReleaseByteStream(&pNextStream);
    SND_fn_vReleaseMttSource(&pMtt);
    for (u32 i = 0; ppChains && i < ulTrackCount; ++i)
        delete ppChains[i];
    for (u32 i = 0; ppTrackFades && i < ulTrackCount; ++i)
        SND_fn_vReleaseFadeSource(&ppTrackFades[i]);
    SND_fn_vFreeArray(ppChains);
    SND_fn_vFreeArray(ppTrackFades);
    SND_fn_vFreeArray(pFresh);
    SND_fn_vFreeArray(pChainInputs);
    SND_fn_vFreeArray(pTrackFadeInputs);
}

void TMultiTrackBase::vForceUnitPitch(MixParams* pParams, const char* szMessage)
{
    SND_fn_vReportError(29, szMessage, 3);
    // Changes only the pitch and carries on, so a bad pitch is reported but never stops playback.
    pParams->lPitch = 0x10000;
}

// ---------------------------------------------------------------------------
// Multitrack tool

s32 TMultiTrackTool::lCreate(TTool** ppTool, const DataLocation& Location, const WaveFormat* pFormats,
                             const void* pResourceReference, const SND_tdstPlayRecord* pRecords)
{
    _SND_tdstResource* pMultitrack = static_cast<_SND_tdstResource*>(SND_fn_pOwnerOf(pResourceReference));
    if (!pMultitrack || !IsTrackCount(ulTrackCountOf(pMultitrack))) return -1;
    TMultiTrackTool* pTool = new TMultiTrackTool;
    if (!pTool) return -1;
    pTool->stDataLocation = Location;
    pTool->pResource = pMultitrack;
    pTool->ulResourceKey = AsMultitrack(pMultitrack)->ulKey;
    // TrackOutputFormat and the mixer format both read this rate, so it must be set before bBuild.
    pTool->ulCommonRate = CommonRate(pMultitrack);
    // The mix has one output, so only the first format and the first play record are used.
    if (!pTool->bSetFormat(pFormats[0]))
    {
        delete pTool;
        return -1;
    }
    // Reads the track count from pResource, which therefore has to be assigned by now.
    pTool->vResizeTracks();
    pTool->vSetParamsAtCreation(pRecords[0]);
    if (!pTool->bBuild())
    {
        delete pTool;
        return -1;
    }
    *ppTool = pTool;
    return 0;
}

s32 SND_fn_lCreateMultiTrackTool(TTool** ppTool, const DataLocation& Location, const WaveFormat* pFormats,
                                 const void* pResourceReference, const SND_tdstPlayRecord* pRecords)
{
    return TMultiTrackTool::lCreate(ppTool, Location, pFormats, pResourceReference, pRecords);
}

// The count of 1 only holds until vResizeTracks reads the real one from the resource.
TMultiTrackTool::TMultiTrackTool() : TMultiTrackBase(1) {}

TMultiTrackTool::~TMultiTrackTool()
{
    vReleaseAll();
}

WaveFormat TMultiTrackTool::TrackOutputFormat(u32 ulTrack) const
{
    // Brings all tracks to one rate and channel count so that the mixer can add them. With a
    // common rate of 48000 and a stereo tool, a 22050 mono track leaves its chain as 48000 stereo,
    // still with its own sample size.
    return {SND_C_ulFormatPcm, Track(ulTrack).ulBits, stFormat.channels, ulCommonRate};
}

void TMultiTrackTool::vPause()
{
    if (pStream) pStream->vPause();
    if (pMtt) pMtt->vPause();
    vPauseTracks();
    SSource* a4_pMix[4] = {pMixer, pResampler, pGain, pFinalFade};
    for (SSource* pStage : a4_pMix)
        if (pStage) pStage->vPause();
}

void TMultiTrackTool::vResume()
{
    if (pStream) pStream->vResume();
    if (pMtt) pMtt->vResume();
    vResumeTracks();
    SSource* a4_pMix[4] = {pMixer, pResampler, pGain, pFinalFade};
    for (SSource* pStage : a4_pMix)
        if (pStage) pStage->vResume();
}

void TMultiTrackTool::vSetPosition(s32) {}

void TMultiTrackTool::vFade(s32 lDuration, s32 lCurve, s32 lLevel, void (*)(void*), void*)
{
    if (pFinalFade) pFinalFade->vFadeTo(lDuration, lCurve, lLevel);
}

void TMultiTrackTool::vSetLevel(s32 lLevel)
{
    if (pFinalFade) pFinalFade->vSetLevel(lLevel);
}

float TMultiTrackTool::fGetPosition()
{
    // Track 0 alone stands for the whole mix.
    return ppChains && ppChains[0] ? ppChains[0]->fGetPosition() : -1.0f;
}

void TMultiTrackTool::vGetGains(s32* pLeft, s32* pRight, s32)
{
    *pLeft = *pRight = 0;
    // Averages the track gains, then multiplies by the gain applied to the mix: tracks at 0x10000
    // and 0x8000 average 0xC000, and a mix gain of 0x8000 makes that 0x6000. If a chain is
    // missing, both results stay 0.
    s64 llLeft = 0, llRight = 0;
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        if (!ppChains || !ppChains[i]) return;
        s32 lLeft, lRight;
        ppChains[i]->vGetGains(&lLeft, &lRight);
        llLeft += lLeft;
        llRight += lRight;
    }
    const s32 lAverageLeft = ulTrackCount ? static_cast<s32>(llLeft / ulTrackCount) : -1;
    const s32 lAverageRight = ulTrackCount ? static_cast<s32>(llRight / ulTrackCount) : -1;
    s32 lMixLeft = 0x10000, lMixRight = 0x10000;
    if (pGain) static_cast<SGain*>(pGain)->vGetAppliedGains(&lMixLeft, &lMixRight);
    *pLeft = SND_fn_lMul16(lAverageLeft, lMixLeft);
    *pRight = SND_fn_lMul16(lAverageRight, lMixRight);
}

SSource* TMultiTrackTool::pGetOutput(s32)
{
    return pFinalFade;
}

void TMultiTrackTool::vSetParams(const SND_tdstPlayRecord& Record, s32)
{
    vComputeParams(Record);
    // Pitch is applied once, behind the mixer, so all tracks change speed together.
    if (pResampler) static_cast<SResampler*>(pResampler)->lSetPitch(stParams.lPitch);
    vApplyGains();
}

void TMultiTrackTool::vSetParamsAtCreation(const SND_tdstPlayRecord& Record)
{
    vComputeParams(Record);
    // Nothing while the final fade does not exist yet.
    vSetLevel(0);
}

void TMultiTrackTool::vComputeParams(const SND_tdstPlayRecord& Record)
{
    // Track index -1 asks for the parameters of the whole tool. Slower playback is allowed, so
    // 0x8000 stays, while 0x18000 is reported and becomes 0x10000.
    SND_fn_vToolMixParams(this, Record, -1, &stParams);
    if (stParams.lPitch > 0x10000)
        vForceUnitPitch(&stParams, "Pitch factor cannot be greater than 1.0 for MultiTrack resources.\nPitch "
                                   "ratio will be clamp to 1.0)");
}

void TMultiTrackTool::vApplyGains()
{
    // Before the gain stage exists there is nothing to set; bBuild calls this again and delivers
    // the parameters computed earlier.
    if (!pGain) return;
    // A mono multitrack takes the caller's pan; a stereo one stays centred.
    const u8 ucPan = SND_fn_lGetResourceChannelLayout(pResource) == 1 ? stParams.a4_ucPan[0] : 64;
    s32 lFirst, lSecond;
    SND_fn_vComputeStageGains(stParams, stFormat.channels, ucPan, &lPanAngle, &lFirst, &lSecond);
    static_cast<SGain*>(pGain)->vSetGains(lFirst, lSecond);
}

void TMultiTrackTool::vGetFadeState(FadeState* pState)
{
    if (pFinalFade)
        pFinalFade->vGetState(pState);
    else
        *pState = {};
}

void TMultiTrackTool::vSetFadeState(const FadeState& State)
{
    if (pFinalFade) pFinalFade->vSetState(State);
}

void TMultiTrackTool::vResizeTracks()
{
    const u32 ulTracks = ulTrackCountOf(pResource);
    // With an unchanged count the chains, fades and ids stay in place for reuse.
    if (ulTracks == ulTrackCount && ppChains) return;
    // Taken before vResizeTrackArrays overwrites ulTrackCount, so pMixerInputs grows or shrinks
    // from the same old size as the other arrays.
    const u32 ulOld = ppChains ? ulTrackCount : 0;
    pMixerInputs = SND_fn_pResizeArray<s32>(pMixerInputs, ulOld, ulTracks, -1);
    vResizeTrackArrays(ulTracks);
}

bool TMultiTrackTool::bBuild()
{
    if (!bBuildTracks()) return false;
    // The mixer runs at the common track rate, and the resampler behind it converts to the tool's
    // own rate. An existing mixer is set again because the next resource may have another common
    // rate.
    const WaveFormat MixFormat = {stFormat.tag, stFormat.bitsPerSample, stFormat.channels, ulCommonRate};
    if (pMixer ? !pMixer->bSetFormat(MixFormat) : SND_fn_eCreateMixer(&pMixer, &MixFormat) != 0) return false;
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        pMixerInputs[i] = pMixer->lAttachInput(ppTrackFades[i]);
        if (pMixerInputs[i] == -1) return false;
    }
    if (!pResampler && SND_fn_eCreateResampler(&pResampler, &stFormat) != 0) return false;
    lResamplerInput = pResampler->lAttachInput(pMixer);
    if (lResamplerInput == -1) return false;
    if (!pGain && SND_fn_eCreateGain(&pGain, &stFormat) != 0) return false;
    lGainInput = pGain->lAttachInput(pResampler);
    if (lGainInput == -1) return false;
    if (!pFinalFade && SND_fn_lCreateFadeSource(&pFinalFade, stFormat) != 0) return false;
    lFinalFadeInput = pFinalFade->lAttachInput(pGain);
    if (lFinalFadeInput == -1) return false;
    // Readers are registered on each build, as bLinkNext resets the MTT source in between.
    if (!bSetReaders()) return false;

    vApplyGains();
    vApplyStoredLevels();
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        // Only the track's own volume goes to the chain; the caller's volume and pan act on the
        // mix through the gain stage.
        MixParams TrackParams;
        TrackParams.lVolume = Track(i).lVolume;
        ppChains[i]->vSetParams(TrackParams);
    }
    return true;
}

// Moves the tool to another resource while keeping its stages. All connections are undone first,
// then the shared stages are reset, the stream is exchanged and opened, the resource switched, the
// arrays resized, the surviving chains relinked and everything attached again by bBuild. Once this
// starts there is no way back: each false return has released all stages, so the tool can't
// continue with the old resource.
bool TMultiTrackTool::bLinkNext(const DataLocation& Next, const void* pContext)
{
    if (!pMtt || !pMtt->bDetachInput(lMttInput) || !ppChains)
    {
        vReleaseAll();
        return false;
    }
    // Each track is undone from the source outwards: chain from the MTT source, fade from the
    // chain, mixer from the fade.
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        if ((ppChains[i] && !ppChains[i]->bDetachStream(pChainInputs[i])) ||
            (ppTrackFades[i] && !ppTrackFades[i]->bDetachInput(pTrackFadeInputs[i])) ||
            (pMixer && !pMixer->bDetachInput(pMixerInputs[i])))
        {
            vReleaseAll();
            return false;
        }
        pChainInputs[i] = pTrackFadeInputs[i] = pMixerInputs[i] = -1;
    }
    if ((pResampler && !pResampler->bDetachInput(lResamplerInput)) ||
        (pGain && !pGain->bDetachInput(lGainInput)) ||
        (pFinalFade && !pFinalFade->bDetachInput(lFinalFadeInput)))
    {
        vReleaseAll();
        return false;
    }
    lMttInput = lResamplerInput = lGainInput = lFinalFadeInput = -1;

    _SND_tdstResource* pNext = static_cast<_SND_tdstResource*>(SND_fn_pOwnerOf(pContext));
    SSource* a5_pShared[5] = {pMtt, pMixer, pResampler, pGain, pFinalFade};
    for (SSource* pStage : a5_pShared)
        if (pStage)
        {
            pStage->vReset();
            pStage->pOwner = pNext;
        }
    // The reset above has already cleared every reader of the MTT source.
    for (u32 i = 0; i < ulTrackCount; ++i)
        if (ppChains[i]) pMtt->bRemoveReader(ppChains[i]->pGetDecoder());

    // A prepared stream replaces the current one; without it the current stream is reopened on the
    // new data. The MTT source was detached above, so it no longer reads from the stream released
    // here. Clearing pNextStream leaves pStream as the sole owner.
    if (pNextStream)
    {
        SND_fn_vReleaseByteStream(&pStream);
        pStream = pNextStream;
        pNextStream = nullptr;
    }
    if (!pNext || !pStream || !pStream->bOpenMemory(&Next, pContext) ||
        !pMtt->bSetTrackCount(ulTrackCountOf(pNext)))
    {
        vReleaseAll();
        return false;
    }
    ulCommonRate = CommonRate(pNext);
    // Must change before the resize and the loop below, because vResizeTracks and both track
    // format methods read the track table through pResource.
    pResource = pNext;
    stDataLocation = Next;
    vResizeTracks();
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        s32 lKind;
        const WaveFormat Input = TrackInputFormat(i, &lKind);
        // Only chains that survived the resize are relinked. Going from 3 to 5 tracks relinks 0 to
        // 2, while entries 3 and 4 are null and get their chains in bBuildTracks.
        if (ppChains[i] && !ppChains[i]->bRelink(Input, TrackOutputFormat(i), lKind, pContext))
        {
            vReleaseAll();
            return false;
        }
        if (ppTrackFades[i]) ppTrackFades[i]->vReset();
    }
    if (bBuild()) return true;
    vReleaseAll();
    return false;
}

void TMultiTrackTool::vReleaseAll()
{
    // Serves the destructor as well as the failure paths of bLinkNext, so it must cope with stages
    // that were never made.
    vReleaseTracks();
    SND_fn_vReleaseMixer(&pMixer);
    SND_fn_vReleaseResampler(&pResampler);
    SND_fn_vReleaseGain(&pGain);
    SND_fn_vReleaseFadeSource(&pFinalFade);
    SND_fn_vFreeArray(pMixerInputs);
}
