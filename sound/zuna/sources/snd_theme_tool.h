// The theme tool: plays the parts of a theme one after another without a
// gap. The part that plays has an inner tool (a sample, multitrack or
// silence tool); near its end the next part gets one too. Every output
// channel is a sequencer, switched at the part's end from the old part's
// output to the new one's, channel by channel, so the join is sample-exact.
// The game chooses what follows through two engine-wide callbacks, a
// transition callback near a part's end and an end callback once a part's
// end has been heard; both are posted to the voice manager's deferred call
// queue with the tool's callback argument and run after the mixed block.
// It costs a sequencer per channel and, near a part's end, two inner tools.
// Game thread only; the callbacks run inside the mixing.
#pragma once

#include "sound/zuna/sources/snd_tool.h"

class SSequencer;

class TThemeTool : public TTool
{
public:
    // Creation for a transition voice: the first part and the next one (the
    // reference may name none), a format and a play record per channel. 0
    // with the tool in *ppTool, or -1.
    static s32 lCreate(TTool** ppTool, const WaveFormat* pFormats, const void* pFirstPartReference,
                       const void* pNextPartReference, const SND_tdstPlayRecord* pRecords, u32 ulCount);

    explicit TThemeTool(u32 ulCount);
    ~TThemeTool() override;

    void vSetCallbackArgument(void* pArgument);
    // The part that follows: the next part, or, once the end of the playing
    // part is near and a next part is known, the part after it. With nothing
    // playing, the part starts at once (false when it cannot).
    bool bSetNextPart(const void* pPartReference);

    void vPause() override;
    void vResume() override;
    void vSetPosition(s32 lTime16) override;
    // Fades the playing part and ends the theme after the duration; the done
    // callback runs once per channel.
    void vFade(s32 lDuration, s32 lCurve, s32 lLevel, void (*pfnDone)(void*), void* pDoneData) override;
    void vSetLevel(s32 lLevel) override;
    // The furthest heard position of the channels, at least 0.
    float fGetPosition() override;
    void vGetGains(s32* pLeft, s32* pRight, s32 lChannel) override;
    SSource* pGetOutput(s32 lChannel) override;
    // Channel 0's record reaches the playing part's tool.
    void vSetParams(const SND_tdstPlayRecord& Record, s32 lChannel) override;
    void vFadeTrack(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulKey) override;
    void vFadeTrackOutput(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulKey) override;
    void vGetFadeState(FadeState* pState) override;
    void vSetFadeState(const FadeState& State) override;

    // The first part's tool and a sequencer per channel in front of it.
    bool bStart(const SND_tdstPlayRecord* pRecords);
    // A tool for the part over the tool's formats and records; null when it
    // cannot be made.
    TTool* pCreatePartTool(_SND_tdstResource* const* ppPart);
    // Sequencer callbacks.
    static void vOnNearEnd(void* pChannel);
    static void vOnPartEnd(void* pChannel);
    static void vOnFadeTimer(void* pChannel);
    static void vOnLatencyEnd(void* pTool);

    void* pCallbackArgument = nullptr;
    SSequencer** ppSequencers = nullptr;
    SND_tdstChannelCallback* pCallbackData = nullptr;
    s32* pInputKeys = nullptr;
    TTool* pCurrentTool = nullptr;
    TTool* pNextTool = nullptr;
    _SND_tdstResource* pCurrentPart = nullptr;
    _SND_tdstResource* pNextPart = nullptr;
    _SND_tdstResource* pQueuedPart = nullptr;
    _SND_tdstResource* pPreviousPart = nullptr;
    s32 lNearEndSeen = 0;
    s32 lFading = 0;
    void (*pfnFadeDone)(void*) = nullptr;
    void* pFadeDoneData = nullptr;
    SND_tdstPlayRecord* pPlayRecords = nullptr;
    WaveFormat* pFormats = nullptr;
    u32 ulCount;
    s32* pChannelDone = nullptr;
    s32 lTransitionRequested = 0;
    u32 ulEndCounter = 0;
};

// The engine-wide callbacks (the voice manager's theme callbacks set them);
// null removes one.
void SND_fn_vSetThemeTransitionHook(SND_tdfnDeferredCall pfnCallback);
void SND_fn_vSetThemeEndHook(SND_tdfnDeferredCall pfnCallback);
