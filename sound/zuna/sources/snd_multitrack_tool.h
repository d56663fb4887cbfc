// The multitrack tools. A multitrack resource keeps 2 to 11 tracks in one MTT
// stream; both tools read it through one byte stream and one MTT source and
// decode every track in a channel chain of its own, followed by a fade source
// of its own (the track fade), so that track volumes can fade one by one
// (vFadeTrack on the track's chain, vFadeTrackOutput on its track fade).
// TMultiTrackTool mixes the tracks into one output and applies pitch, pan and
// a final fade to the mix; it can switch to another multitrack while its
// output stays attached. TMultiTrack3DTool gives every track an output of its
// own, so that the voice places each track separately; its pitch stays 1.0.
// Each costs a chain and two fade sources per track. Game thread only.
#pragma once

#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/snd_tool.h"

class SByteStream;
class TMttSource;

// What both tools share: the stream and MTT source, and per track a chain, a
// track fade and their input keys.
class TMultiTrackBase : public TLinkableTool
{
public:
    using TLinkableTool::TLinkableTool;

    // Act only for the resource key of the resource played, on a track that
    // has a chain.
    void vFadeTrack(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulKey) override;
    void vFadeTrackOutput(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulKey) override;
    bool bPrepareNext(const DataLocation& Next, const void* pContext) override;

    // Bits 3-18 of a multitrack descriptor's track flags.
    static u32 ulTrackCountOf(const _SND_tdstResource* pResource);

    SByteStream* pStream = nullptr;
    SByteStream* pNextStream = nullptr; // prepared for a block of the other storage kind
    TMttSource* pMtt = nullptr;
    s32 lMttInput = -1;
    u32 ulTrackCount = 0;
    u32 ulResourceKey = 0;
    // Per track: 1 while the stored track level is still to be applied.
    s32* pFresh = nullptr;
    TSourceChain** ppChains = nullptr;
    s32* pChainInputs = nullptr; // the MTT source in chain i's decoder
    TFadeSource** ppTrackFades = nullptr;
    s32* pTrackFadeInputs = nullptr; // chain i's output in track fade i

protected:
    const SND_tdstTrackEntry& Track(u32 ulTrack) const;
    // PCM of the track's bits, channels and rate; its decoder kind in *pKind.
    WaveFormat TrackInputFormat(u32 ulTrack, s32* pKind) const;
    // What track i's chain delivers.
    virtual WaveFormat TrackOutputFormat(u32 ulTrack) const = 0;
    // Entry i of the track values kept for the resource key (the voice
    // layer's track fades); 0 without one.
    s32 lStoredLevel(u32 ulTrack) const;
    // Sizes the per-track arrays for the count: kept entries stay, new ones
    // start fresh and empty, dropped tracks' chains and track fades are
    // released.
    void vResizeTrackArrays(u32 ulTracks);
    // The stream and the MTT source (each made when absent), then every
    // track's chain and track fade (made or set up again), all attached.
    bool bBuildTracks();
    // Every track's decoder registered as the reader of its track.
    bool bSetReaders();
    // Fresh tracks take their stored level on the chain and 0 dB on the
    // track fade; no track is fresh afterwards.
    void vApplyStoredLevels();
    void vPauseTracks();
    void vResumeTracks();
    // Releases streams, MTT source, chains and track fades and frees the
    // per-track arrays; a second call does nothing.
    void vReleaseTracks();
    // The pitch limit of a tool kind: the message (code 29), then 1.0.
    static void vForceUnitPitch(MixParams* pParams, const char* szMessage);
};

// All tracks mixed into one output:
//   byte stream -> MTT source -> chain i -> track fade i -> mixer
//     -> resampler -> gain and pan stage -> final fade -> output
class TMultiTrackTool : public TMultiTrackBase
{
public:
    // Creation for a voice (2 to 11 tracks): 0 with the tool in *ppTool, or -1.
    static s32 lCreate(TTool** ppTool, const DataLocation& Location, const WaveFormat* pFormats,
                       const void* pResourceReference, const SND_tdstPlayRecord* pRecords);

    TMultiTrackTool();
    ~TMultiTrackTool() override;

    void vPause() override;
    void vResume() override;
    // A multitrack cannot be repositioned.
    void vSetPosition(s32 lTime16) override;
    void vFade(s32 lDuration, s32 lCurve, s32 lLevel, void (*pfnDone)(void*), void* pDoneData) override;
    void vSetLevel(s32 lLevel) override;
    // Track 0's position.
    float fGetPosition() override;
    // The chains' average gains times the mix's gain stage; 0 and 0 when a
    // track has no chain.
    void vGetGains(s32* pLeft, s32* pRight, s32 lChannel) override;
    SSource* pGetOutput(s32 lChannel) override;
    // Pitch at most 1.0.
    void vSetParams(const SND_tdstPlayRecord& Record, s32 lChannel) override;
    void vGetFadeState(FadeState* pState) override;
    void vSetFadeState(const FadeState& State) override;
    // Another multitrack (2 to 11 tracks): kept tracks keep their chains and
    // track fades, new ones start fresh; the output stays the same object.
    bool bLinkNext(const DataLocation& Next, const void* pContext) override;

    // The per-track arrays sized for the resource's track count.
    void vResizeTracks();
    void vSetParamsAtCreation(const SND_tdstPlayRecord& Record);
    // The gain stage's gains from the tool's parameters.
    void vApplyGains();
    bool bBuild();
    void vReleaseAll();

    SSource* pResampler = nullptr; // the mix's rate to the tool's, and the pitch
    SSource* pMixer = nullptr;
    SSource* pGain = nullptr;
    TFadeSource* pFinalFade = nullptr;
    s32 lResamplerInput = -1;
    s32 lGainInput = -1;
    s32 lFinalFadeInput = -1;
    s32* pMixerInputs = nullptr; // track fade i in the mixer
    u32 ulCommonRate = 0;        // the highest track rate: the mixer's
    MixParams stParams;

protected:
    WaveFormat TrackOutputFormat(u32 ulTrack) const override;

private:
    // The record's parameters in stParams, the pitch limited to 1.0.
    void vComputeParams(const SND_tdstPlayRecord& Record);
};

// One output per track:
//   byte stream -> MTT source -> chain i -> track fade i -> output i
class TMultiTrack3DTool : public TMultiTrackBase
{
public:
    // Creation for a voice (2 to 11 tracks, a format and a play record per
    // track): 0 with the tool in *ppTool, or -1.
    static s32 lCreate(TTool** ppTool, const DataLocation& Location, const WaveFormat* pFormats,
                       const void* pResourceReference, const SND_tdstPlayRecord* pRecords);

    explicit TMultiTrack3DTool(u32 ulTracks);
    ~TMultiTrack3DTool() override;

    void vPause() override;
    void vResume() override;
    void vSetPosition(s32 lTime16) override;
    void vFade(s32 lDuration, s32 lCurve, s32 lLevel, void (*pfnDone)(void*), void* pDoneData) override;
    void vSetLevel(s32 lLevel) override;
    // The earliest position of the tracks still playing; -2 when every track
    // has finished, -1 when any is not available.
    float fGetPosition() override;
    void vGetGains(s32* pLeft, s32* pRight, s32 lChannel) override;
    SSource* pGetOutput(s32 lChannel) override;
    // Pitch exactly 1.0.
    void vSetParams(const SND_tdstPlayRecord& Record, s32 lChannel) override;
    void vGetFadeState(FadeState* pState) override;
    void vSetFadeState(const FadeState& State) override;
    // This tool never switches resources.
    bool bLinkNext(const DataLocation& Next, const void* pContext) override;

    // Looping from outside: the stream opens its data again ahead, then the
    // MTT source and the stream go back to the start, then each channel is
    // seated again on the restarted source when it reaches its loop point.
    bool bPrepareRestart();
    bool bRestart();
    bool bReattachChannel(u32 ulChannel);

    void vSetParamsAtCreation(const SND_tdstPlayRecord* pRecords);
    // Channel i's parameters, its volume added to the track's (clamped to
    // -96..0 dB), to its chain.
    void vApplyChannel(u32 ulChannel);
    bool bBuild();
    void vReleaseAll();

    MixParams* pChannelParams = nullptr;
    s32* pVoiceVolume = nullptr; // dB 16.16, from the channel's parameters
    s32* pTrackVolume = nullptr; // dB 16.16, the track's own
    WaveFormat* pFormats = nullptr;

protected:
    WaveFormat TrackOutputFormat(u32 ulTrack) const override;
};
