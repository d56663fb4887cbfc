/*
 * Loops a resource without a gap by keeping one sequencer per output in place while the inner tool
 * behind it moves to the next data block. Creation works out what to play, builds the inner tool
 * and seats its outputs in the sequencers. From then on the sequencers drive everything: their
 * near-end callback prepares the next block, and their end callback detaches the spent output,
 * links or restarts the inner tool and attaches the fresh output. The flags set in the first
 * callback are consumed in the second, so the work of each pass is done once. A refused link or
 * reattachment ends playback, because the inner tool then has no output left to offer.
 */
#include "sound/zuna/sources/snd_stream_tool.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/snd_descriptors.h"
#include "sound/zuna/sources/snd_multitrack_tool.h"
#include "sound/zuna/sources/snd_sequencer.h"

#include <cstdio>

namespace
{
// A resource with no data location counts as not streamed, so the pitch limits below do not touch
// it.
bool IsStreamed(_SND_tdstResource* pResource)
{
    const DataLocation* pLocation = pGetDataLocation(pResource);
    return pLocation && pLocation->lStreamed != 0;
}

// The pitch limit of the looping tools: the message with the resource id
// (code 29), then 1.0.
// The format is one of this engine's constant messages, never outside text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void ForceUnitPitch(SND_tdstPlayRecord* pRecord, const char* szFormat, u32 ulId)
{
    // The id fills the single conversion in the format, so a new message must keep exactly one
    // unsigned conversion. A longer text is cut at 255 characters.
    char szText[256];
    snprintf(szText, sizeof(szText), szFormat, ulId);
    SND_fn_vReportError(29, szText, 3);
    // Pitch is 16.16 fixed point, so 0x10000 is 1.0.
    pRecord->lPitch = 0x10000;
}
#pragma GCC diagnostic pop

SSequencer* NewSequencer(const WaveFormat& Format)
{
    SSource* pSequencer = nullptr;
    return SND_fn_eCreateSequencer(&pSequencer, &Format) == 0 ? static_cast<SSequencer*>(pSequencer)
                                                              : nullptr;
}

// The release function takes an SSource**, which an SSequencer** does not convert to, so a local
// copy goes in. That call clears only the copy, which is why the caller's pointer is cleared
// separately.
void ReleaseSequencer(SSequencer** ppSequencer)
{
    SSource* pSequencer = *ppSequencer;
    SND_fn_vReleaseSequencer(&pSequencer);
    *ppSequencer = nullptr;
}
} // namespace

// ---------------------------------------------------------------------------
// What the looping tools share

TLoopingTool::~TLoopingTool()
{
    // Runs after the derived destructor has released its sequencers, so the inner tool's outputs
    // outlive the sequencers that read them.
    delete pInner;
    pInner = nullptr;
}

// The completion callback is not called either, so a caller must not wait for it.
void TLoopingTool::vFade(s32, s32, s32, void (*)(void*), void*) {}

void TLoopingTool::vSetLevel(s32) {}

void TLoopingTool::vGetGains(s32* pLeft, s32* pRight, s32 lChannel)
{
    // Without an inner tool both gains are still written, so the caller never reads unset values.
    if (pInner)
        pInner->vGetGains(pLeft, pRight, lChannel);
    else
        *pLeft = *pRight = 0;
}

void TLoopingTool::vFadeTrack(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulKey)
{
    if (pInner && pResource->lType == SND_C_lTypeMultitrack)
        pInner->vFadeTrack(lLevel, lDuration, lCurve, lTrack, ulKey);
}

void TLoopingTool::vFadeTrackOutput(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulKey)
{
    if (pInner && pResource->lType == SND_C_lTypeMultitrack)
        pInner->vFadeTrackOutput(lLevel, lDuration, lCurve, lTrack, ulKey);
}

// The caller's state is left exactly as it was passed in.
void TLoopingTool::vGetFadeState(FadeState*) {}

void TLoopingTool::vSetFadeState(const FadeState&) {}

// ---------------------------------------------------------------------------
// Stream tool

s32 TStreamTool::lCreate(TTool** ppTool, const WaveFormat* pFormats, const void* pResourceReference,
                         const SND_tdstPlayRecord* pRecords)
{
    return SND_fn_lCreateSingleTool<TStreamTool>(ppTool, pFormats, pResourceReference, pRecords,
                                                 [](TStreamTool*) {});
}

TStreamTool::TStreamTool() : TLoopingTool(1), stPlayRecord()
{
    // bStart hands this record to the inner tool, so it needs usable values even if vSetParams has
    // not been called yet.
    stPlayRecord.lPitch = 0x10000;
    stPlayRecord.ulPan = 64;
    stPlayRecord.ulFlags = SND_C_ulRecord2D;
}

TStreamTool::~TStreamTool()
{
    // The sequencer must go here, before the base destructor deletes the inner tool whose output
    // it holds.
    ReleaseSequencer(&pSequencer);
}

// Splits the resource at its loop start into an intro and a loop part. Byte and frame lengths are
// split separately, and the loop start is also kept in seconds for the position methods.
bool TStreamTool::bComputeLocations()
{
    const DataLocation Whole = SND_fn_stDataLocationOf(pResource);
    // Only a resource that has a location is refused for a null address; one without a location
    // goes on.
    if (pGetDataLocation(pResource) && Whole.lStreamed == 0 && Whole.ulMemoryAddress == 0) return false;
    // The default is an empty intro and a loop over the whole block, which is what a resource
    // other than a sample keeps.
    stLoopLocation = Whole;
    stIntroLocation = Whole;
    stIntroLocation.ulByteLength = 0;
    stIntroLocation.ulFrameLength = 0;
    fLoopStart = 0.0f;
    if (pResource->lType != SND_C_lTypeSample) return true;

    const SND_tdstSampleResource* pSample = static_cast<const SND_tdstSampleResource*>(pResource);
    // The loop start comes from the bank: one past the data would make the
    // loop part's length wrap.
    if (pSample->ulLoopStartBytes > Whole.ulByteLength || pSample->ulLoopStartFrames > Whole.ulFrameLength)
        return false;
    // With 1000 bytes and 500 frames and a loop start at byte 200, frame 100, the loop part gets
    // 800 bytes and 400 frames, and the intro gets 200 bytes and 100 frames.
    stLoopLocation.ulByteLength = Whole.ulByteLength - pSample->ulLoopStartBytes;
    stLoopLocation.ulFrameLength = Whole.ulFrameLength - pSample->ulLoopStartFrames;
    // The start of the loop part moves in whichever field locates the data: the file offset for a
    // stream, the address for a block in memory. The intro keeps the original start.
    if (Whole.lStreamed != 0)
        stLoopLocation.ulFileOffset += pSample->ulLoopStartBytes;
    else
        stLoopLocation.ulMemoryAddress += pSample->ulLoopStartBytes;
    stIntroLocation.ulByteLength = pSample->ulLoopStartBytes;
    stIntroLocation.ulFrameLength = pSample->ulLoopStartFrames;
    // The sample rate sits in 16 bits of the flags, starting at bit 13: 0x17700000 gives 48000. A
    // loop start at frame 24000 then becomes 0.5 seconds. A rate of zero gives 0.0 instead of a
    // division by zero.
    const u32 ulRate = (pSample->ulSampleFlags >> 13) & 0xFFFF;
    fLoopStart = ulRate ? static_cast<float>(pSample->ulLoopStartFrames) / static_cast<float>(ulRate) : 0.0f;
    return true;
}

// The format must be set beforehand, since both the sequencer and the inner tool are created from
// it. On failure nothing made here is left behind.
bool TStreamTool::bStart()
{
    if (!bComputeLocations()) return false;
    pSequencer = NewSequencer(stFormat);
    if (!pSequencer) return false;
    // The callbacks are in place before any input is attached, so the end of the very first block
    // is already handled.
    pSequencer->vSetNearEndCallback(vOnNearEnd, this);
    pSequencer->vSetEndCallback(vOnLoopPoint, this);
    pSequencer->vSetStopCallback(vOnStop, this);
    // With no intro, playback starts directly on the loop part; the first loop point then links
    // that same part again.
    const DataLocation& First = stIntroLocation.ulByteLength != 0 ? stIntroLocation : stLoopLocation;
    TTool* pMade = nullptr;
    // The tool's first data member is its resource: a reference to it.
    if (SND_fn_lCreateTool(&pMade, First, &stFormat, &pResource, &stPlayRecord) == 0)
    {
        // Every tool SND_fn_lCreateTool makes can link to a next block.
        pInner = static_cast<TLinkableTool*>(pMade);
        lSequencerInput = pSequencer->lAttachInput(pInner->pGetOutput(0));
        if (lSequencerInput != -1)
        {
            pSequencer->lNoLatency = 1;
            return true;
        }
    }
    // The sequencer is released before the inner tool it may be reading. Both pointers end up
    // null, so the destructor finds nothing to release a second time.
    ReleaseSequencer(&pSequencer);
    delete pInner;
    pInner = nullptr;
    return false;
}

void TStreamTool::vOnNearEnd(void* pArgument)
{
    TStreamTool* pTool = static_cast<TStreamTool*>(pArgument);
    // The flag limits preparation to one per pass; vOnLoopPoint clears it for the next.
    if (!pTool->pInner || pTool->lNextPrepared) return;
    const void* a3_pNoContext[3] = {nullptr, nullptr, nullptr};
    pTool->pInner->bPrepareNext(pTool->stLoopLocation, a3_pNoContext);
    pTool->lNextPrepared = 1;
}

// Swaps the block behind the sequencer. The block linked is the loop part on every call, so the
// intro is heard only once.
void TStreamTool::vOnLoopPoint(void* pArgument)
{
    TStreamTool* pTool = static_cast<TStreamTool*>(pArgument);
    SSequencer* pSequencer = pTool->pSequencer;
    if (pTool->pInner)
    {
        // The sequencer lets go of the old output before the link, because linking changes what
        // the inner tool offers as its output.
        pSequencer->bDetachInput(pTool->lSequencerInput);
        pTool->lSequencerInput = -1;
        if (pTool->pInner->bLinkNext(pTool->stLoopLocation, &pTool->pResource))
        {
            pSequencer->vReset();
            pTool->lSequencerInput = pSequencer->lAttachInput(pTool->pInner->pGetOutput(0));
            // From the first loop point on, the inner tool counts time from the loop start, so
            // vSetPosition and fGetPosition have to shift by fLoopStart.
            pTool->lInLoop = 1;
        }
        else
            // A refused link has released the inner tool's chain: there is no
            // output to seat again, so the tool ends here.
            pSequencer->lState = SND_C_lSourceFinished;
    }
    pTool->lNextPrepared = 0;
}

void TStreamTool::vOnStop(void*) {}

void TStreamTool::vPause()
{
    // The sequencer pauses before the tool that feeds it, and vResume wakes them in the opposite
    // order, so the reader never runs while its feeder is held.
    if (pSequencer) pSequencer->vPause();
    if (pInner) pInner->vPause();
}

void TStreamTool::vResume()
{
    if (pInner) pInner->vResume();
    if (pSequencer) pSequencer->vResume();
}

void TStreamTool::vSetPosition(s32 lTime16)
{
    if (!pInner) return;
    // Callers count from the start of the resource. With a loop start at 2.0 seconds, a request
    // for 5.0 (0x50000) reaches the inner tool as 3.0 (0x30000) once the loop part plays.
    pInner->vSetPosition(lInLoop ? lTime16 - static_cast<s32>(fLoopStart * 65536.0f) : lTime16);
}

float TStreamTool::fGetPosition()
{
    if (!pInner) return -1.0f;
    const float fPosition = pInner->fGetPosition();
    // The values -1 and -2 are marks, not times. Adding a loop start of 2.0 to them would give 1.0
    // and 0.0, which look like real positions.
    if (lInLoop && fPosition != -1.0f && fPosition != -2.0f) return fPosition + fLoopStart;
    return fPosition;
}

// The sequencer stays the same across loop points, so a consumer attached to it notices no switch.
// The channel is ignored, as there is one output.
SSource* TStreamTool::pGetOutput(s32)
{
    return pSequencer;
}

void TStreamTool::vSetParams(const SND_tdstPlayRecord& Record, s32)
{
    stPlayRecord = Record;
    // Only a raised pitch is limited: 0x18000 (1.5) becomes 0x10000, while 0x8000 (0.5) stays.
    if (IsStreamed(pResource) && stPlayRecord.lPitch > 0x10000)
        ForceUnitPitch(
            &stPlayRecord,
            "Pitch factor cannot be greater than 1.0 for streamed resources 0x%x.\nPitch ratio will be "
            "clamp to 1.0)",
            pResource->ulId);
    // Before bStart there is no inner tool; the record is then just kept, and bStart passes it on.
    if (pInner) pInner->vSetParams(stPlayRecord, 0);
}

// ---------------------------------------------------------------------------
// Stream multitrack 3D tool

s32 TStreamMultiTrack3DTool::lCreate(TTool** ppTool, const WaveFormat* pFormats,
                                     const void* pResourceReference, const SND_tdstPlayRecord* pRecords)
{
    _SND_tdstResource* pMultitrack = static_cast<_SND_tdstResource*>(SND_fn_pOwnerOf(pResourceReference));
    if (!pMultitrack) return -1;
    const u32 ulTracks = TMultiTrackBase::ulTrackCountOf(pMultitrack);
    if (ulTracks <= 1) return -1;
    TStreamMultiTrack3DTool* pTool = new TStreamMultiTrack3DTool(ulTracks);
    if (!pTool) return -1;
    pTool->pResource = pMultitrack;
    pTool->stDataLocation = SND_fn_stDataLocationOf(pMultitrack);
    // From here on the tool owns its arrays, so each failure below needs no more than deleting the
    // tool.
    pTool->pFormats = SND_fn_pResizeArray<WaveFormat>(nullptr, 0, ulTracks, WaveFormat());
    pTool->pPlayRecords = SND_fn_pResizeArray<SND_tdstPlayRecord>(nullptr, 0, ulTracks, SND_tdstPlayRecord());
    pTool->ppSequencers = SND_fn_pResizeArray<SSequencer*>(nullptr, 0, ulTracks, nullptr);
    pTool->pLooped = SND_fn_pResizeArray<s32>(nullptr, 0, ulTracks, 0);
    pTool->pCallbackData = SND_fn_pResizeArray<SND_tdstChannelCallback>(nullptr, 0, ulTracks, {});
    pTool->pNearEnd = SND_fn_pResizeArray<s32>(nullptr, 0, ulTracks, 0);
    for (u32 i = 0; i < ulTracks; ++i)
    {
        // Every track's format passes through the tool's single stFormat, and the accepted result
        // is copied out before the next track overwrites it.
        if (!pTool->bSetFormat(pFormats[i]))
        {
            delete pTool;
            return -1;
        }
        pTool->pFormats[i] = pTool->stFormat;
    }
    // No inner tool exists yet, so these calls only store the records, with the pitch limited, for
    // bStart to hand over.
    for (u32 i = 0; i < ulTracks; ++i)
        pTool->vSetParams(pRecords[i], static_cast<s32>(i));
    if (!pTool->bStart())
    {
        delete pTool;
        return -1;
    }
    *ppTool = pTool;
    return 0;
}

TStreamMultiTrack3DTool::TStreamMultiTrack3DTool(u32 ulTracks)
    : TLoopingTool(ulTracks), ulTrackCount(ulTracks)
{
}

TMultiTrack3DTool* TStreamMultiTrack3DTool::pGetInner() const
{
    // The cast holds because bStart stores nothing but a TMultiTrack3DTool in pInner.
    return static_cast<TMultiTrack3DTool*>(pInner);
}

TStreamMultiTrack3DTool::~TStreamMultiTrack3DTool()
{
    // After a failed start some or all entries are null, which the release accepts. The sequencers
    // go before pCallbackData, since their callbacks were given addresses inside that array.
    for (u32 i = 0; ppSequencers && i < ulTrackCount; ++i)
        ReleaseSequencer(&ppSequencers[i]);
    SND_fn_vFreeArray(pFormats);
    SND_fn_vFreeArray(pPlayRecords);
    SND_fn_vFreeArray(ppSequencers);
    SND_fn_vFreeArray(pLooped);
    SND_fn_vFreeArray(pCallbackData);
    SND_fn_vFreeArray(pNearEnd);
}

// On failure the sequencers are released here, but the inner tool stays in pInner for the
// destructor, which lCreate triggers by deleting the tool.
bool TStreamMultiTrack3DTool::bStart()
{
    TTool* pMade = nullptr;
    // The tool's first data member is its resource: a reference to it.
    if (TMultiTrack3DTool::lCreate(&pMade, stDataLocation, pFormats, &pResource, pPlayRecords) != 0)
        return false;
    pInner = static_cast<TMultiTrack3DTool*>(pMade);
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        ppSequencers[i] = NewSequencer(pFormats[i]);
        if (ppSequencers[i])
        {
            SSequencer* pSequencer = ppSequencers[i];
            pSequencer->lNoLatency = 1;
            // The sequencer keeps the address of this element, so the array must not be moved or
            // resized while the sequencers live.
            pCallbackData[i] = {i, this};
            pSequencer->vSetNearEndCallback(vOnNearEnd, &pCallbackData[i]);
            pSequencer->vSetEndCallback(vOnLoopPoint, &pCallbackData[i]);
            lLastInput = pSequencer->lAttachInput(pInner->pGetOutput(static_cast<s32>(i)));
        }
        // The missing sequencer is tested first because lLastInput then still holds the key of the
        // previous track.
        if (!ppSequencers[i] || lLastInput == -1)
        {
            for (u32 j = 0; j <= i; ++j)
                ReleaseSequencer(&ppSequencers[j]);
            return false;
        }
    }
    return true;
}

// Entries are used without a null test, so this is only valid after a successful bStart.
void TStreamMultiTrack3DTool::vFinishAll()
{
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        ppSequencers[i]->bDetachInput(0);
        ppSequencers[i]->lState = SND_C_lSourceFinished;
    }
}

void TStreamMultiTrack3DTool::vOnNearEnd(void* pArgument)
{
    const SND_tdstChannelCallback* pChannel = static_cast<SND_tdstChannelCallback*>(pArgument);
    TStreamMultiTrack3DTool* pTool = static_cast<TStreamMultiTrack3DTool*>(pChannel->pTool);
    bool bFirst = true;
    // The first track to come near its end prepares the restart for all of them; it is the first
    // when no track has its flag set.
    for (u32 i = 0; i < pTool->ulTrackCount; ++i)
        bFirst = bFirst && !pTool->pNearEnd[i];
    if (bFirst)
    {
        // A refusal leaves every flag clear, so the next track to come near its end counts as
        // first and tries again.
        if (!pTool->pGetInner()->bPrepareRestart()) return;
        pTool->lRestartPrepared = 1;
    }
    pTool->pNearEnd[pChannel->ulChannel] = 1;
}

void TStreamMultiTrack3DTool::vOnLoopPoint(void* pArgument)
{
    const SND_tdstChannelCallback* pChannel = static_cast<SND_tdstChannelCallback*>(pArgument);
    TStreamMultiTrack3DTool* pTool = static_cast<TStreamMultiTrack3DTool*>(pChannel->pTool);
    const u32 c = pChannel->ulChannel;
    // The first track at its loop point restarts the shared stream and clears the flag, so the
    // later tracks only take their new outputs.
    if (pTool->lRestartPrepared)
    {
        if (!pTool->pGetInner()->bRestart()) return;
        pTool->lRestartPrepared = 0;
    }
    // The near-end flags are cleared together, once all are set. If track 0 loops while the flags
    // are {1, 0}, they stay; track 1 then sets its own without preparing a second restart, and its
    // loop point clears both.
    bool bAllNear = true;
    for (u32 i = 0; i < pTool->ulTrackCount; ++i)
        bAllNear = bAllNear && pTool->pNearEnd[i];
    if (bAllNear)
        for (u32 i = 0; i < pTool->ulTrackCount; ++i)
            pTool->pNearEnd[i] = 0;
    // The sequencer is reset before the new output is attached, so that it does not carry the
    // finished state of the last pass into the next.
    pTool->ppSequencers[c]->vReset();
    if (!pTool->pGetInner()->bReattachChannel(c))
    {
        // The inner tool has released every track's path, the outputs the
        // other sequencers still hold among them: nothing can play again.
        pTool->vFinishAll();
        return;
    }
    pTool->lLastInput = pTool->ppSequencers[c]->lAttachInput(pTool->pInner->pGetOutput(static_cast<s32>(c)));
    pTool->pLooped[c] = 1;
}

void TStreamMultiTrack3DTool::vPause()
{
    for (u32 i = 0; i < ulTrackCount; ++i)
        ppSequencers[i]->vPause();
    if (pInner) pInner->vPause();
}

void TStreamMultiTrack3DTool::vResume()
{
    for (u32 i = 0; i < ulTrackCount; ++i)
        ppSequencers[i]->vResume();
    if (pInner) pInner->vResume();
}

void TStreamMultiTrack3DTool::vSetPosition(s32) {}

float TStreamMultiTrack3DTool::fGetPosition()
{
    return pInner ? pInner->fGetPosition() : -1.0f;
}

SSource* TStreamMultiTrack3DTool::pGetOutput(s32 lChannel)
{
    // The array test covers a call made before the arrays exist; the channel itself is not
    // range-checked and must be below the track count.
    return ppSequencers ? ppSequencers[lChannel] : nullptr;
}

void TStreamMultiTrack3DTool::vSetParams(const SND_tdstPlayRecord& Record, s32 lChannel)
{
    SND_tdstPlayRecord& Copy = pPlayRecords[lChannel];
    Copy = Record;
    // Unlike TStreamTool, this also refuses a lowered pitch: both 0x8000 and 0x18000 become
    // 0x10000. The limit is applied to the stored copy, which bStart passes to the inner tool.
    if (IsStreamed(pResource) && Copy.lPitch != 0x10000)
        ForceUnitPitch(
            &Copy,
            "Pitch factor cannot be different than 1.0 for streamed resources 0x%x.\nPitch ratio will "
            "be clamp to 1.0)",
            pResource->ulId);
    if (pInner) pInner->vSetParams(Record, lChannel);
}
