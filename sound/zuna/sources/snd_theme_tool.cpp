/*
 * Plays the parts of a theme one after another on a fixed set of channels. Each channel has a
 * sequencer that stays as its output, while the part tools behind the sequencers are exchanged.
 * Near the end of a part the next tool is built and the game is told through a deferred hook; at
 * the part's end the channels move over one by one, and the last one deletes the old tool. Since
 * every channel reports its own events, flags and counters shared by the channels decide which
 * call does the common work. A fade of the theme ends by dropping all its tools and parts.
 */
#include "sound/zuna/sources/snd_theme_tool.h"

#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/snd_sequencer.h"

#include <algorithm>

namespace
{
// Both hooks are shared by all theme tools; the argument set with vSetCallbackArgument is what
// tells one theme from another.
SND_tdfnDeferredCall GTransitionHook = nullptr;
SND_tdfnDeferredCall GEndHook = nullptr;

// The callbacks leave the mixing through the voice manager's queue.
void PostHook(SND_tdfnDeferredCall pfnHook, void* pArgument)
{
    // The call runs later, so the argument must still be valid when the queue reaches it.
    if (pfnHook) SND_fn_vPostDeferredCall(pfnHook, pArgument);
}

// The cast relies on bStart, which stores the theme tool itself in each channel's callback record.
TThemeTool* ToolOf(void* pChannel)
{
    return static_cast<TThemeTool*>(static_cast<SND_tdstChannelCallback*>(pChannel)->pTool);
}

u32 ChannelOf(void* pChannel)
{
    return static_cast<SND_tdstChannelCallback*>(pChannel)->ulChannel;
}
} // namespace

void SND_fn_vSetThemeTransitionHook(SND_tdfnDeferredCall pfnCallback)
{
    GTransitionHook = pfnCallback;
}

void SND_fn_vSetThemeEndHook(SND_tdfnDeferredCall pfnCallback)
{
    GEndHook = pfnCallback;
}

s32 TThemeTool::lCreate(TTool** ppTool, const WaveFormat* pFormats, const void* pFirstPartReference,
                        const void* pNextPartReference, const SND_tdstPlayRecord* pRecords, u32 ulCount)
{
    _SND_tdstResource* pFirst = static_cast<_SND_tdstResource*>(SND_fn_pOwnerOf(pFirstPartReference));
    // Every channel reads its format and record: a theme has at least one.
    if (!pFirst || ulCount == 0) return -1;
    TThemeTool* pTool = new TThemeTool(ulCount);
    if (!pTool) return -1;
    pTool->pCurrentPart = pTool->pResource = pFirst;
    // With no next part named this is null, and the theme may be given one later through
    // bSetNextPart.
    pTool->pNextPart = static_cast<_SND_tdstResource*>(SND_fn_pOwnerOf(pNextPartReference));
    pTool->pPlayRecords = SND_fn_pResizeArray<SND_tdstPlayRecord>(nullptr, 0, ulCount, SND_tdstPlayRecord());
    pTool->pFormats = SND_fn_pResizeArray<WaveFormat>(nullptr, 0, ulCount, WaveFormat());
    pTool->pChannelDone = SND_fn_pResizeArray<s32>(nullptr, 0, ulCount, 0);
    pTool->pCallbackData = SND_fn_pResizeArray<SND_tdstChannelCallback>(nullptr, 0, ulCount, {});
    pTool->ppSequencers = SND_fn_pResizeArray<SSequencer*>(nullptr, 0, ulCount, nullptr);
    pTool->pInputKeys = SND_fn_pResizeArray<s32>(nullptr, 0, ulCount, -1);
    // The loop stops at the first refused format. Deleting the tool then frees the arrays made
    // above, so this path needs no cleanup of its own.
    bool bMade = true;
    for (u32 i = 0; bMade && i < ulCount; ++i)
    {
        bMade = pTool->bSetFormat(pFormats[i]);
        pTool->pFormats[i] = pTool->stFormat;
    }
    if (!bMade || !pTool->bStart(pRecords))
    {
        delete pTool;
        return -1;
    }
    *ppTool = pTool;
    return 0;
}

TThemeTool::TThemeTool(u32 ulChannels) : TTool(ulChannels), ulCount(ulChannels) {}

TThemeTool::~TThemeTool()
{
    delete pCurrentTool;
    delete pNextTool;
    pCurrentTool = pNextTool = nullptr;
    for (u32 i = 0; ppSequencers && i < ulCount; ++i)
    {
        // The release function wants an SSource**, so a local pointer stands between it and the
        // typed array. Entries never filled are null, which it accepts.
        SSource* pSequencer = ppSequencers[i];
        SND_fn_vReleaseSequencer(&pSequencer);
    }
    SND_fn_vFreeArray(ppSequencers);
    // Freed after the sequencers, whose callbacks hold addresses inside this array.
    SND_fn_vFreeArray(pCallbackData);
    SND_fn_vFreeArray(pInputKeys);
    SND_fn_vFreeArray(pPlayRecords);
    SND_fn_vFreeArray(pFormats);
    SND_fn_vFreeArray(pChannelDone);
    pCurrentPart = pNextPart = pQueuedPart = pPreviousPart = pResource = nullptr;
}

// Takes the address of the part pointer because that pointer serves as the owner record, whose
// first word is the resource. The tool gets the formats and records of all channels and starts
// with the parameters stored last.
TTool* TThemeTool::pCreatePartTool(_SND_tdstResource* const* ppPart)
{
    TTool* pTool = nullptr;
    const DataLocation Location = SND_fn_stDataLocationOf(*ppPart);
    return SND_fn_lCreateTool(&pTool, Location, pFormats, ppPart, pPlayRecords) == 0 ? pTool : nullptr;
}

// Builds the first part's tool, then one sequencer per channel in front of its outputs. A failure
// on any channel undoes the channels before it as well.
bool TThemeTool::bStart(const SND_tdstPlayRecord* pRecords)
{
    // The first part's tool starts with the caller's records (they are
    // applied channel by channel below in any case), not with empty ones.
    for (u32 i = 0; i < ulCount; ++i)
        pPlayRecords[i] = pRecords[i];
    pCurrentTool = pCreatePartTool(&pCurrentPart);
    bool bStarted = pCurrentTool != nullptr;
    for (u32 i = 0; bStarted && i < ulCount; ++i)
    {
        SSource* pMade = nullptr;
        bStarted = SND_fn_eCreateSequencer(&pMade, &pFormats[i]) == 0;
        if (!bStarted) break;
        SSequencer* pSequencer = ppSequencers[i] = static_cast<SSequencer*>(pMade);
        pCallbackData[i] = {i, this};
        pSequencer->vSetNearEndCallback(vOnNearEnd, &pCallbackData[i]);
        pSequencer->vSetEndCallback(vOnPartEnd, &pCallbackData[i]);
        pSequencer->vSetStopCallback(vOnFadeTimer, &pCallbackData[i]);
        // This callback gets the tool and not a channel record, because vOnLatencyEnd only counts
        // calls and does not care which channel made them.
        pSequencer->vSetHeardEndCallback(vOnLatencyEnd, this);
        pInputKeys[i] = pSequencer->lAttachInput(pCurrentTool->pGetOutput(static_cast<s32>(i)));
        bStarted = pInputKeys[i] != -1;
        if (bStarted) vSetParams(pRecords[i], static_cast<s32>(i));
    }
    if (bStarted) return true;
    delete pCurrentTool;
    pCurrentTool = nullptr;
    // Channels after the failing one still hold null. Clearing every entry keeps the destructor
    // from releasing a sequencer twice.
    for (u32 i = 0; i < ulCount; ++i)
    {
        SSource* pSequencer = ppSequencers[i];
        SND_fn_vReleaseSequencer(&pSequencer);
        ppSequencers[i] = nullptr;
    }
    return false;
}

void TThemeTool::vSetCallbackArgument(void* pArgument)
{
    pCallbackArgument = pArgument;
}

// What happens depends on where playback stands: near the end of a part the new part is queued or
// prepared at once, earlier it is only noted, and with nothing playing it starts immediately.
bool TThemeTool::bSetNextPart(const void* pPartReference)
{
    _SND_tdstResource* pPart = static_cast<_SND_tdstResource*>(SND_fn_pOwnerOf(pPartReference));
    if (lNearEndSeen)
    {
        // The next part may already have its tool, so the new one waits behind it. There is one
        // waiting place: a further call replaces the part in it.
        if (pNextPart)
            pQueuedPart = pPart;
        else
        {
            // The near-end callback has already passed without a part to prepare, so the tool is
            // built here to be ready at the part's end.
            pNextPart = pPart;
            // A failure leaves the part without a tool: the queue moves on
            // at the part's end without a switch.
            if (!pNextTool) pNextTool = pCreatePartTool(&pNextPart);
        }
        return true;
    }
    if (pCurrentPart)
    {
        // Noting the part is enough, as vOnNearEnd builds its tool. Until then another call simply
        // replaces it.
        pNextPart = pPart;
        return true;
    }
    // Nothing plays: the part starts now on every channel. The tool is kept
    // only once every channel has it, and a failure leaves no channel on it.
    TTool* pTool = pCreatePartTool(&pPart);
    if (!pTool) return false;
    u32 ulAttached = 0;
    for (; ulAttached < ulCount; ++ulAttached)
    {
        pInputKeys[ulAttached] = ppSequencers[ulAttached]->lAttachInput(pTool->pGetOutput(s32(ulAttached)));
        if (pInputKeys[ulAttached] == -1) break;
    }
    // The count is also the index of the channel that failed. With four channels and a failure on
    // channel 2 it is 2, so channels 0 and 1 are detached before the tool they read is deleted.
    if (ulAttached < ulCount)
    {
        for (u32 i = 0; i < ulAttached; ++i)
            ppSequencers[i]->bDetachInput(pInputKeys[i]);
        delete pTool;
        return false;
    }
    delete pCurrentTool;
    pCurrentTool = pTool;
    pCurrentPart = pResource = pPart;
    return true;
}

// Called once per channel, but the shared fields let the first call do the work. If building the
// tool fails, pNextTool stays null and the next channel's call tries again.
void TThemeTool::vOnNearEnd(void* pChannel)
{
    TThemeTool* pTool = ToolOf(pChannel);
    if (pTool->pNextPart && !pTool->pNextTool) pTool->pNextTool = pTool->pCreatePartTool(&pTool->pNextPart);
    if (GTransitionHook && !pTool->lNearEndSeen && !pTool->lTransitionRequested)
    {
        // Set even when no next part is known yet, so that a part supplied in answer to the hook
        // is still switched to in vOnPartEnd. With no hook installed the flag stays clear, and the
        // part's end takes the branch that stops the theme.
        pTool->lTransitionRequested = 1;
        PostHook(GTransitionHook, pTool->pCallbackArgument);
    }
    pTool->lNearEndSeen = 1;
}

// Moves one channel from the ending part to the next. While the channels cross over, both tools
// exist and each sequencer reads from one or the other.
void TThemeTool::vOnPartEnd(void* pChannel)
{
    TThemeTool* pTool = ToolOf(pChannel);
    const u32 c = ChannelOf(pChannel);
    SSequencer* pSequencer = pTool->ppSequencers[c];
    u32 ulOthersDone = 0;
    for (u32 i = 0; i < pTool->ulCount; ++i)
        if (i != c && pTool->pChannelDone[i]) ++ulOthersDone;
    // With three channels, the first call finds no other channel done (bFirst), the second finds
    // one, and the third finds two, where 2 + 1 equals the count (bLast). A single channel is
    // first and last in the same call.
    const bool bFirst = ulOthersDone == 0 && !pTool->pChannelDone[c];
    const bool bLast = !pTool->pChannelDone[c] && ulOthersDone + 1 == pTool->ulCount;

    if (pTool->pNextPart && pTool->lTransitionRequested)
    {
        pSequencer->bDetachInput(pTool->pInputKeys[c]);
        if (pTool->pNextTool)
        {
            TTool* pNext = pTool->pNextTool;
            // A fade that is still running continues in the next part from the state it has
            // reached, instead of jumping back to full level.
            if (pTool->lFading && pTool->pCurrentTool)
            {
                FadeState State;
                pTool->pCurrentTool->vGetFadeState(&State);
                pNext->vSetFadeState(State);
            }
            // Part tools all come from SND_fn_lCreateTool: linkable tools.
            if (pTool->pCurrentTool)
                static_cast<TLinkableTool*>(pNext)->lPanAngle =
                    static_cast<TLinkableTool*>(pTool->pCurrentTool)->lPanAngle;
            if (bFirst)
            {
                // The part pointers move with the first channel only; the later channels of the
                // same switch must not shift them again.
                pTool->pPreviousPart = pTool->pCurrentPart;
                pTool->pCurrentPart = pTool->pResource = pTool->pNextPart;
                pSequencer->vReset();
                pTool->pInputKeys[c] = pSequencer->lAttachInput(pNext->pGetOutput(s32(c)));
            }
            if (bLast)
            {
                pTool->lTransitionRequested = 0;
                // All other channels have already left the old tool, and this one was detached
                // above, so no sequencer reads its outputs any more.
                delete pTool->pCurrentTool;
                pTool->pCurrentTool = pNext;
                pTool->pNextTool = nullptr;
                // The part queued behind the next one (accepted while the
                // next part was known) follows it, as without a tool switch.
                pTool->pNextPart = pTool->pQueuedPart;
                pTool->pQueuedPart = nullptr;
                // A single channel was already reset and attached in the bFirst branch; doing it
                // again would attach the same output twice.
                if (pTool->ulCount != 1)
                {
                    pSequencer->vReset();
                    pTool->pInputKeys[c] = pSequencer->lAttachInput(pNext->pGetOutput(s32(c)));
                }
            }
            else if (!bFirst)
                pTool->pInputKeys[c] = pSequencer->lAttachInput(pNext->pGetOutput(s32(c)));
        }
        else
        {
            pTool->pPreviousPart = pTool->pCurrentPart;
            pTool->pCurrentPart = pTool->pResource = pTool->pNextPart;
            pTool->pNextPart = pTool->pQueuedPart;
            pTool->pQueuedPart = nullptr;
        }
        // Until the last channel has switched, pCurrentTool is still the old part's tool; the new
        // one gets the record from that last call.
        if (pTool->pCurrentTool) pTool->pCurrentTool->vSetParams(pTool->pPlayRecords[0], 0);
    }
    else
    {
        pTool->lTransitionRequested = 0;
        pTool->pPreviousPart = pTool->pCurrentPart;
        // With no current part left, the next bSetNextPart starts its part at once instead of
        // noting it.
        pTool->pNextPart = pTool->pCurrentPart = pTool->pQueuedPart = pTool->pResource = nullptr;
        pSequencer->bDetachInput(pTool->pInputKeys[c]);
        // The last channel to fall silent lets the part's tool go: no
        // sequencer holds its outputs any more.
        if (bLast)
        {
            delete pTool->pCurrentTool;
            pTool->pCurrentTool = nullptr;
        }
    }

    // Marked only now, because bFirst and bLast above depend on this channel not being counted
    // yet.
    pTool->pChannelDone[c] = 1;
    // Opens the way for the next part's near end to post its own transition call.
    pTool->lNearEndSeen = 0;
    bool bAllDone = true;
    for (u32 i = 0; i < pTool->ulCount; ++i)
        bAllDone = bAllDone && pTool->pChannelDone[i];
    // The marks start afresh once every channel has passed the boundary: with two channels they go
    // {1, 0}, {1, 1}, then {0, 0}.
    if (bAllDone)
        for (u32 i = 0; i < pTool->ulCount; ++i)
            pTool->pChannelDone[i] = 0;
}

void TThemeTool::vOnLatencyEnd(void* pArgument)
{
    TThemeTool* pTool = static_cast<TThemeTool*>(pArgument);
    // The end counts as heard once all channels have reported. With two channels the first call
    // stops at 1, and the second reaches 2, resets the counter and posts the hook once.
    if (++pTool->ulEndCounter < pTool->ulCount) return;
    pTool->ulEndCounter = 0;
    PostHook(GEndHook, pTool->pCallbackArgument);
}

// The first channel whose stop timer runs out tears down the whole theme. The sequencers
// themselves stay, since they are the outputs consumers hold.
void TThemeTool::vOnFadeTimer(void* pChannel)
{
    TThemeTool* pTool = ToolOf(pChannel);
    pTool->lFading = 0;
    pTool->lNearEndSeen = 0;
    // The tools go now, so no channel may keep one of their outputs; the
    // channels whose timer is still running end theirs at the next block.
    for (u32 i = 0; i < pTool->ulCount; ++i)
        pTool->ppSequencers[i]->bDetachInput(pTool->pInputKeys[i]);
    delete pTool->pCurrentTool;
    delete pTool->pNextTool;
    pTool->pCurrentTool = pTool->pNextTool = nullptr;
    pTool->pCurrentPart = pTool->pNextPart = pTool->pQueuedPart = pTool->pPreviousPart = nullptr;
    // Called directly and not through the deferred queue, so it runs inside the sequencer's
    // callback.
    if (pTool->pfnFadeDone) pTool->pfnFadeDone(pTool->pFadeDoneData);
}

void TThemeTool::vPause()
{
    if (pCurrentTool) pCurrentTool->vPause();
    for (u32 i = 0; i < ulCount; ++i)
        ppSequencers[i]->vPause();
}

void TThemeTool::vResume()
{
    if (pCurrentTool) pCurrentTool->vResume();
    for (u32 i = 0; i < ulCount; ++i)
        ppSequencers[i]->vResume();
}

void TThemeTool::vSetPosition(s32 lTime16)
{
    // Only the part now playing is moved; a next part already prepared keeps its own start.
    if (pCurrentTool) pCurrentTool->vSetPosition(lTime16);
}

void TThemeTool::vFade(s32 lDuration, s32 lCurve, s32 lLevel, void (*pfnDone)(void*), void* pDoneData)
{
    // Tells vOnPartEnd to hand the fade state on if the part ends before the fade does.
    lFading = 1;
    pfnFadeDone = pfnDone;
    pFadeDoneData = pDoneData;
    // The part tool gets no completion callback, because the tool may be replaced during the fade;
    // the theme reports completion itself in vOnFadeTimer.
    if (pCurrentTool) pCurrentTool->vFade(lDuration, lCurve, lLevel, nullptr, nullptr);
    // Every channel is also asked to stop after the same duration, so a fade of the theme ends in
    // a stop whatever level was given.
    for (u32 i = 0; i < ulCount; ++i)
        ppSequencers[i]->vRequestStop(lDuration, lCurve);
}

void TThemeTool::vSetLevel(s32) {}

float TThemeTool::fGetPosition()
{
    // Starting from 0.0 drops the negative marks of channels without a time: -1, 3.2 and 3.1 give
    // 3.2, and if no channel has a time the answer is 0.0.
    float fFurthest = 0.0f;
    for (u32 i = 0; i < ulCount; ++i)
        fFurthest = std::max(fFurthest, ppSequencers[i]->fGetPlayPosition());
    return fFurthest;
}

void TThemeTool::vGetGains(s32* pLeft, s32* pRight, s32 lChannel)
{
    if (pCurrentTool)
        pCurrentTool->vGetGains(pLeft, pRight, lChannel);
    else
        *pLeft = *pRight = 0;
}

SSource* TThemeTool::pGetOutput(s32 lChannel)
{
    // The sequencer returned stays the same from part to part, so a consumer need not attach again
    // when the part changes.
    return ppSequencers ? ppSequencers[lChannel] : nullptr;
}

void TThemeTool::vSetParams(const SND_tdstPlayRecord& Record, s32 lChannel)
{
    // Kept per channel so that tools built later by pCreatePartTool start with the current
    // parameters.
    pPlayRecords[lChannel] = Record;
    if (pCurrentTool) pCurrentTool->vSetParams(pPlayRecords[0], 0);
}

void TThemeTool::vFadeTrack(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulKey)
{
    if (pCurrentTool) pCurrentTool->vFadeTrack(lLevel, lDuration, lCurve, lTrack, ulKey);
    // A next part that is already prepared gets the same track fade, so the track does not return
    // to its old level at the switch.
    if (pNextTool) pNextTool->vFadeTrack(lLevel, lDuration, lCurve, lTrack, ulKey);
}

void TThemeTool::vFadeTrackOutput(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulKey)
{
    if (pCurrentTool) pCurrentTool->vFadeTrackOutput(lLevel, lDuration, lCurve, lTrack, ulKey);
    if (pNextTool) pNextTool->vFadeTrackOutput(lLevel, lDuration, lCurve, lTrack, ulKey);
}

// The state passed in is left unwritten, so a caller must not expect values from it.
void TThemeTool::vGetFadeState(FadeState*) {}

void TThemeTool::vSetFadeState(const FadeState&) {}
