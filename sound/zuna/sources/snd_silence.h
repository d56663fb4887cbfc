// Silences: a silence resource is a timed gap (a part of a theme, say). The
// silence tool plays it through a silence source, which writes nothing: it
// counts time and answers with the silent result codes, once with the near-
// end one half a second before its end, and leaves the clearing to its
// consumer.
#pragma once

#include "sound/zuna/sources/snd_descriptors.h"
#include "sound/zuna/sources/snd_tool.h"

class TSilenceSource : public SSource
{
public:
    // No inputs.
    s32 lAttachInput(SSource* pInput) override;
    bool bReplaceInput(SSource* pInput, s32 lKey) override;
    bool bDetachInput(s32 lKey) override;
    bool bAcceptsInputFormat(const WaveFormat& Format) override;
    void vSetPlayPosition(s32 lTime16) override;
    // Seconds played; -2 once finished.
    float fGetPlayPosition() override;
    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer) override;

    s32 lCountdownActive = 0;
    s32 lCountdownRemaining = 0; // 16.16 seconds
    s32 lNearEndSignalled = 0;
    u32 ulLengthFrames = 0;
    s32 lLength = 0;   // 16.16 seconds
    s32 lPosition = 0; // 16.16 seconds; -0x20000 once finished
    u32 ulRate = 0;
    s32 a4_lUnity[4] = {0x10000, 0x10000, 0x10000, 0x10000};
    s32 lNearEndThreshold = 0x8000;
};

// The frame counts record: the frame count is its third word.
struct SND_tdstSilenceFrames
{
    u32 a3_ulWords[3];
};

// 0 with the source in the holder, or -1 (a refused format, no frames).
s32 SND_fn_lCreateSilenceSource(TSilenceSource** ppHolder, const WaveFormat& Format,
                                const SND_tdstSilenceFrames& Frames, u32 ulRate);
void SND_fn_vReleaseSilenceSource(TSilenceSource** ppHolder);

class TSilenceTool : public TLinkableTool
{
public:
    // Creation for a voice: 0 with the tool in *ppTool, or -1.
    static s32 lCreate(TTool** ppTool, const WaveFormat* pFormats, const void* pResourceReference,
                       const SND_tdstPlayRecord* pRecords);

    TSilenceTool();
    ~TSilenceTool() override;

    void vPause() override;
    void vResume() override;
    void vSetPosition(s32 lTime16) override;
    // Starts the source's countdown with the duration.
    void vFade(s32 lDuration, s32 lCurve, s32 lLevel, void (*pfnDone)(void*), void* pDoneData) override;
    // Stops the countdown.
    void vSetLevel(s32 lLevel) override;
    float fGetPosition() override;
    void vGetGains(s32* pLeft, s32* pRight, s32 lChannel) override;
    SSource* pGetOutput(s32 lChannel) override;
    void vSetParams(const SND_tdstPlayRecord& Record, s32 lChannel) override;
    void vGetFadeState(FadeState* pState) override;
    void vSetFadeState(const FadeState& State) override;
    bool bPrepareNext(const DataLocation& Next, const void* pContext) override;
    bool bLinkNext(const DataLocation& Next, const void* pContext) override;

    // A source for the resource's duration at the tool's format.
    bool bStart();
    void vReleaseAll();

    TSilenceSource* pSilence = nullptr;
};
