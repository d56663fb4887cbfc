// The sample tool: plays one sample resource as one output, from memory or
// from a stream file, through one channel chain. It can prepare and switch to
// the next data block (of this or another sample) while its output stays
// attached; the stream tool goes from a sample's intro to its loop that way.
#pragma once

#include "sound/zuna/sources/snd_tool.h"

class SByteStream;

class TSampleTool : public TLinkableTool
{
public:
    // Creation for a voice: 0 with the tool in *ppTool, or -1.
    static s32 lCreate(TTool** ppTool, const DataLocation& Location, const WaveFormat* pFormats,
                       const void* pResourceReference, const SND_tdstPlayRecord* pRecords);

    TSampleTool();
    ~TSampleTool() override;

    void vPause() override;
    void vResume() override;
    void vSetPosition(s32 lTime16) override;
    void vFade(s32 lDuration, s32 lCurve, s32 lLevel, void (*pfnDone)(void*), void* pDoneData) override;
    void vSetLevel(s32 lLevel) override;
    float fGetPosition() override;
    void vGetGains(s32* pLeft, s32* pRight, s32 lChannel) override;
    SSource* pGetOutput(s32 lChannel) override;
    // A streamed sample plays at most at its own pitch.
    void vSetParams(const SND_tdstPlayRecord& Record, s32 lChannel) override;
    void vGetFadeState(FadeState* pState) override;
    void vSetFadeState(const FadeState& State) override;
    bool bPrepareNext(const DataLocation& Next, const void* pContext) override;
    bool bLinkNext(const DataLocation& Next, const void* pContext) override;

    // Stream over the data location, chain built and linked to it.
    bool bStart();
    void vReleaseAll();

    s32 lDecoderInput = -1;
    SByteStream* pStream = nullptr;
    SByteStream* pNextStream = nullptr; // prepared for a block of the other storage kind
    TSourceChain* pChain = nullptr;
};
