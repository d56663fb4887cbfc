// The looping tools: a voice that loops its resource plays it through one of
// them. TStreamTool plays a sample (or a multitrack without 3D tracks)
// through an inner tool: the intro (start to loop start) once, then the loop
// part (loop start to end) again and again, the inner tool switching data
// blocks at each loop point so that the join is seamless.
// TStreamMultiTrack3DTool plays a multitrack with 3D tracks through an inner
// TMultiTrack3DTool and restarts its stream at the end, seating every track
// again when that track reaches its own loop point. Both show their outputs
// through sequencers, whose callbacks drive the switching; they cost one
// sequencer per output on top of the inner tool. Game thread only.
#pragma once

#include "sound/zuna/sources/snd_tool.h"

class SSequencer;
class TMultiTrack3DTool;

// What both looping tools share: an inner tool does the work, and its gains
// and track fades are theirs. Fades of the whole tool do nothing.
class TLoopingTool : public TTool
{
public:
    using TTool::TTool;
    // Destroys the inner tool.
    ~TLoopingTool() override;

    void vFade(s32 lDuration, s32 lCurve, s32 lLevel, void (*pfnDone)(void*), void* pDoneData) override;
    void vSetLevel(s32 lLevel) override;
    void vGetGains(s32* pLeft, s32* pRight, s32 lChannel) override;
    // Multitracks only.
    void vFadeTrack(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulKey) override;
    void vFadeTrackOutput(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulKey) override;
    void vGetFadeState(FadeState* pState) override;
    void vSetFadeState(const FadeState& State) override;

    TLinkableTool* pInner = nullptr;
};

class TStreamTool : public TLoopingTool
{
public:
    // Creation for a voice: 0 with the tool in *ppTool, or -1.
    static s32 lCreate(TTool** ppTool, const WaveFormat* pFormats, const void* pResourceReference,
                       const SND_tdstPlayRecord* pRecords);

    TStreamTool();
    ~TStreamTool() override;

    void vPause() override;
    void vResume() override;
    // A time in the loop part seeks the loop part.
    void vSetPosition(s32 lTime16) override;
    // The inner tool's position, counted from the start of the resource.
    float fGetPosition() override;
    SSource* pGetOutput(s32 lChannel) override;
    // A streamed resource plays at most at its own pitch.
    void vSetParams(const SND_tdstPlayRecord& Record, s32 lChannel) override;

    // The intro and loop locations from the resource; false for data in
    // memory at a null address.
    bool bComputeLocations();
    // The sequencer, its callbacks and the inner tool on the intro (or, with
    // no intro, on the loop part), attached.
    bool bStart();

    // Sequencer callbacks (argument: the tool).
    static void vOnNearEnd(void* pTool);
    static void vOnLoopPoint(void* pTool);
    static void vOnStop(void* pTool);

    DataLocation stIntroLocation = {};
    DataLocation stLoopLocation = {};
    SSequencer* pSequencer = nullptr;
    s32 lSequencerInput = -1;
    s32 lInLoop = 0;
    float fLoopStart = 0.0f; // seconds
    s32 lNextPrepared = 0;
    SND_tdstPlayRecord stPlayRecord;
};

class TStreamMultiTrack3DTool : public TLoopingTool
{
public:
    // Creation for a voice (a format and a play record per track; at least
    // two tracks): 0 with the tool in *ppTool, or -1.
    static s32 lCreate(TTool** ppTool, const WaveFormat* pFormats, const void* pResourceReference,
                       const SND_tdstPlayRecord* pRecords);

    explicit TStreamMultiTrack3DTool(u32 ulTracks);
    ~TStreamMultiTrack3DTool() override;

    void vPause() override;
    void vResume() override;
    // A multitrack cannot be repositioned.
    void vSetPosition(s32 lTime16) override;
    float fGetPosition() override;
    SSource* pGetOutput(s32 lChannel) override;
    // Pitch exactly 1.0 for a streamed resource (the inner tool forces it
    // in any case).
    void vSetParams(const SND_tdstPlayRecord& Record, s32 lChannel) override;

    // The inner tool (a TMultiTrack3DTool).
    TMultiTrack3DTool* pGetInner() const;
    // The inner tool, then a sequencer per channel in front of its output.
    bool bStart();
    // Every sequencer loses its input and finishes: the inner tool has
    // released its outputs.
    void vFinishAll();

    // Sequencer callbacks (argument: the channel's SND_tdstChannelCallback).
    static void vOnNearEnd(void* pChannel);
    static void vOnLoopPoint(void* pChannel);

    DataLocation stDataLocation = {};
    SSequencer** ppSequencers = nullptr;
    s32 lLastInput = -1;
    s32* pLooped = nullptr;
    SND_tdstPlayRecord* pPlayRecords = nullptr;
    SND_tdstChannelCallback* pCallbackData = nullptr;
    u32 ulTrackCount;
    WaveFormat* pFormats = nullptr;
    s32* pNearEnd = nullptr;
    s32 lRestartPrepared = 0;
};
