/*
 * A byte stream supplies the sample's data and a channel chain turns it into the tool's output;
 * bStart creates both and attaches one to the other, and vReleaseAll drops them. The playback
 * calls go on to the chain and, while there is none, do nothing or give a neutral answer. To
 * change blocks, bPrepareNext may ready a second stream, then bLinkNext detaches the old one,
 * opens the next block, relinks the chain and runs bStart again on what is already there.
 */
#include "sound/zuna/sources/snd_sample_tool.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/sources/snd_memory_stream.h"

#include <cstdio>

namespace
{
const SND_tdstSampleResource* AsSample(const void* pResource)
{
    return static_cast<const SND_tdstSampleResource*>(pResource);
}

// The chain's input: PCM at the sample's rate with the channels of the
// resource whose channel layout is given (1 or 2; any other answer fails the
// chain's format test), and the sample's decoder kind.
WaveFormat InputFormat(const _SND_tdstResource* pChannelsOf, const SND_tdstSampleResource* pSample,
                       s32* pKind)
{
    *pKind = static_cast<s32>((pSample->ulSampleFlags >> 5) & 0xF);
    // The flags hold the decoder kind in bits 5 to 8 and the rate in bits 13 to 28: 0x0AC44020
    // gives kind 1 and 22050 Hz.
    return {SND_C_ulFormatPcm, 16, static_cast<u32>(SND_fn_lGetResourceChannelLayout(pChannelsOf)),
            (pSample->ulSampleFlags >> 13) & 0xFFFF};
}
} // namespace

s32 TSampleTool::lCreate(TTool** ppTool, const DataLocation& Location, const WaveFormat* pFormats,
                         const void* pResourceReference, const SND_tdstPlayRecord* pRecords)
{
    // bStart opens the stream from stDataLocation, so the location has to be in the tool before it
    // starts.
    return SND_fn_lCreateSingleTool<TSampleTool>(ppTool, pFormats, pResourceReference, pRecords,
                                                 [&](TSampleTool* pTool)
                                                 { pTool->stDataLocation = Location; });
}

TSampleTool::TSampleTool() : TLinkableTool(1) {}

TSampleTool::~TSampleTool()
{
    vReleaseAll();
}

void TSampleTool::vPause()
{
    if (pStream) pStream->vPause();
    if (pChain) pChain->vPause();
}

void TSampleTool::vResume()
{
    if (pStream) pStream->vResume();
    if (pChain) pChain->vResume();
}

void TSampleTool::vSetPosition(s32 lTime16)
{
    if (pChain) pChain->vSeek(lTime16);
}

void TSampleTool::vFade(s32 lDuration, s32 lCurve, s32 lLevel, void (*)(void*), void*)
{
    if (pChain) pChain->vFade(lDuration, lCurve, lLevel);
}

void TSampleTool::vSetLevel(s32 lLevel)
{
    if (pChain) pChain->vSetLevel(lLevel);
}

float TSampleTool::fGetPosition()
{
    return pChain ? pChain->fGetPosition() : -1.0f;
}

void TSampleTool::vGetGains(s32* pLeft, s32* pRight, s32)
{
    if (pChain)
        pChain->vGetGains(pLeft, pRight);
    else
        *pLeft = *pRight = 0x10000;
}

SSource* TSampleTool::pGetOutput(s32)
{
    return pChain ? pChain->pGetOutput() : nullptr;
}

void TSampleTool::vSetParams(const SND_tdstPlayRecord& Record, s32)
{
    MixParams Params;
    SND_fn_vToolMixParams(this, Record, -1, &Params);
    // Pitch is 16.16, so 0x18000 (1.5) on a streamed sample is reported and played at 0x10000,
    // while 0xC000 (0.75) passes unchanged. Samples in memory keep higher pitches.
    if (AsSample(pResource)->stLocation.lStreamed != 0 && Params.lPitch > 0x10000)
    {
        char szText[1024];
        snprintf(szText, sizeof(szText),
                 "Pitch factor cannot be greater than 1.0 for streamed resource 0x%x.\nPitch ratio will be "
                 "clamp to "
                 "1.0)",
                 pResource->ulId);
        SND_fn_vReportError(29, szText, 3);
        Params.lPitch = 0x10000;
    }
    if (pChain) pChain->vSetParams(Params);
}

void TSampleTool::vGetFadeState(FadeState* pState)
{
    if (pChain)
        pChain->vGetFadeState(pState);
    else
        *pState = {};
}

void TSampleTool::vSetFadeState(const FadeState& State)
{
    if (pChain) pChain->vSetFadeState(State);
}

bool TSampleTool::bPrepareNext(const DataLocation& Next, const void* pContext)
{
    return SND_fn_bPrepareNextStream(pStream, &pNextStream, stDataLocation, Next, pContext);
}

bool TSampleTool::bLinkNext(const DataLocation& Next, const void* pContext)
{
    // The chain must let go of the stream before it is released or reopened below. Every failure
    // from here on releases everything, so a false result leaves the tool without an output.
    if (pChain && !pChain->bDetachStream(lDecoderInput))
    {
        vReleaseAll();
        return false;
    }
    lDecoderInput = -1;
    // Without a prepared stream the current one is kept and reopened on the next block.
    if (pNextStream)
    {
        SND_fn_vReleaseByteStream(&pStream);
        pStream = pNextStream;
        pNextStream = nullptr;
    }
    if (!pStream || !pStream->bOpenMemory(&Next, pContext))
    {
        vReleaseAll();
        return false;
    }
    // Channels of the sample still playing; rate and decoder of the next one.
    _SND_tdstResource* pNext = static_cast<_SND_tdstResource*>(SND_fn_pOwnerOf(pContext));
    s32 lKind;
    const WaveFormat Input = InputFormat(pResource, AsSample(pNext), &lKind);
    if (pChain && !pChain->bRelink(Input, stFormat, lKind, pContext))
    {
        vReleaseAll();
        return false;
    }
    // Changed only now, because the relink above still needed the old resource's channel count;
    // bStart reads the new resource and location.
    pResource = pNext;
    stDataLocation = Next;
    if (bStart()) return true;
    vReleaseAll();
    return false;
}

bool TSampleTool::bStart()
{
    // The tool's first data member is its resource: the context of its chain.
    const void* pContext = &pResource;
    // Whatever exists is reused: after bLinkNext the stream is already open and the chain is only
    // initialised again, while a first start creates both.
    if (pStream || SND_fn_eCreateByteStream(&pStream, &stDataLocation, pContext) == 0)
    {
        s32 lKind;
        const WaveFormat Input = InputFormat(pResource, AsSample(pResource), &lKind);
        const bool bBuilt = pChain ? pChain->bInit(Input, stFormat, lKind, pContext)
                                   : SND_fn_lBuildChain(&pChain, Input, stFormat, lKind, pContext) == 0;
        if (bBuilt)
        {
            lDecoderInput = pChain->lAttachStream(pStream);
            // Only input 0 counts as success; any other answer falls through to the cleanup.
            if (lDecoderInput == 0) return true;
        }
    }
    SND_fn_vReleaseByteStream(&pStream);
    delete pChain;
    pChain = nullptr;
    return false;
}

void TSampleTool::vReleaseAll()
{
    // Each pointer is null afterwards, so this can run again, or on a tool that never started.
    SND_fn_vReleaseByteStream(&pStream);
    SND_fn_vReleaseByteStream(&pNextStream);
    delete pChain;
    pChain = nullptr;
}
