// Mixing tools: the software-mixing objects a voice creates to play one
// resource. A tool owns the chain of sources that turns the resource's data
// into 16-bit PCM, shows the result as one output source per channel, and
// answers the voice's commands (pause, fade, position, parameters, track
// fades). The voice attaches the outputs to the master mixer; the tool itself
// never writes samples. Linkable tools can switch to the next data block
// while their outputs stay attached. Game thread only; no locks.
#pragma once

#include "sound/zuna/sources/snd_chain.h"
#include "sound/zuna/objects/snd_mix_params.h"
#include "sound/zuna/sources/snd_source.h"

class TTool
{
public:
    explicit TTool(u32 ulChannels);
    TTool(const TTool&) = delete;
    TTool& operator=(const TTool&) = delete;
    virtual ~TTool();

    // Tools live in sound memory; a failed allocation yields null.
    static void* operator new(size_t Size) noexcept;
    static void operator delete(void* pBlock) noexcept;

    // Tag 1, 16 bits, one or two channels, any rate.
    virtual bool bIsFormatSupported(const WaveFormat& Format);
    // A refused format leaves the current one.
    virtual bool bSetFormat(const WaveFormat& Format);
    virtual void vPause() = 0;
    virtual void vResume() = 0;
    virtual void vSetPosition(s32 lTime16) = 0;
    // The callback and its data are for tools that report the fade's end.
    virtual void vFade(s32 lDuration, s32 lCurve, s32 lLevel, void (*pfnDone)(void*), void* pDoneData) = 0;
    virtual void vSetLevel(s32 lLevel) = 0;
    // Seconds; -1 not available, -2 finished.
    virtual float fGetPosition() = 0;
    virtual void vGetGains(s32* pLeft, s32* pRight, s32 lChannel) = 0;
    virtual SSource* pGetOutput(s32 lChannel) = 0;
    // True once any channel's output has finished; channels without an
    // output are skipped.
    virtual bool bIsFinished();
    virtual void vSetParams(const SND_tdstPlayRecord& Record, s32 lChannel) = 0;
    // Multitrack track fades (level first, then duration).
    virtual void vFadeTrack(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulKey);
    virtual void vFadeTrackOutput(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulKey);
    virtual void vGetFadeState(FadeState* pState) = 0;
    virtual void vSetFadeState(const FadeState& State) = 0;

    _SND_tdstResource* pResource = nullptr; // first member: a tool is a resource context
    WaveFormat stFormat = {};
    u32 ulChannelCount;
};

class TLinkableTool : public TTool
{
public:
    using TTool::TTool;

    // Opens the next data block ahead, so that bLinkNext need not wait.
    virtual bool bPrepareNext(const DataLocation& Next, const void* pContext) = 0;
    // Switches the whole chain to the next block, outputs kept attached.
    virtual bool bLinkNext(const DataLocation& Next, const void* pContext) = 0;

    DataLocation stDataLocation; // set by the concrete tool
    s32 lPanAngle = 0;
};

// The creation of a single-output tool T for a voice: null resource -> -1;
// T made, its format set, SetUp run on it (the data location, say), the
// resource taken, T::bStart, then the first play record applied. 0 with the
// tool in *ppTool, or -1 with nothing left.
template <typename T, typename SetUpFunction>
s32 SND_fn_lCreateSingleTool(TTool** ppTool, const WaveFormat* pFormats, const void* pResourceReference,
                             const SND_tdstPlayRecord* pRecords, SetUpFunction&& SetUp)
{
    _SND_tdstResource* pResource = static_cast<_SND_tdstResource*>(SND_fn_pOwnerOf(pResourceReference));
    if (!pResource) return -1;
    T* pTool = new T;
    if (!pTool) return -1;
    if (!pTool->bSetFormat(pFormats[0]))
    {
        delete pTool;
        return -1;
    }
    SetUp(pTool);
    pTool->pResource = pResource;
    if (!pTool->bStart())
    {
        delete pTool;
        return -1;
    }
    pTool->vSetParams(pRecords[0], 0);
    *ppTool = pTool;
    return 0;
}

// The mix parameters of a record for a tool: the voice layer's pan mode,
// the resource and the channel (-1 for single-output tools).
void SND_fn_vToolMixParams(const TTool* pTool, const SND_tdstPlayRecord& Record, s32 lChannel,
                           MixParams* pOut);

// A tool for the resource the reference names, by its type: silence, sample,
// or multitrack (with or without 3D tracks); 0 with the tool in *ppTool, or
// -1 with *ppTool null (themes, MultiLayers and other types included).
s32 SND_fn_lCreateTool(TTool** ppTool, const DataLocation& Location, const WaveFormat* pFormats,
                       const void* pResourceReference, const SND_tdstPlayRecord* pRecords);

// The data location of a sample or multitrack resource; all zero for other
// types (a silence plays no data).
DataLocation SND_fn_stDataLocationOf(_SND_tdstResource* pResource);

// What a tool with one sequencer per channel gives each sequencer's
// callbacks: the channel and the tool.
struct SND_tdstChannelCallback
{
    u32 ulChannel;
    TTool* pTool;
};

// The voice manager's pan mode (snd_voice_manager.cpp).
s32 SND_fn_lGetVoicePanMode();
// The multitrack tools (snd_multitrack_tool.h); same contract as
// SND_fn_lCreateTool.
s32 SND_fn_lCreateMultiTrackTool(TTool** ppTool, const DataLocation& Location, const WaveFormat* pFormats,
                                 const void* pResourceReference, const SND_tdstPlayRecord* pRecords);
s32 SND_fn_lCreateMultiTrack3DTool(TTool** ppTool, const DataLocation& Location, const WaveFormat* pFormats,
                                   const void* pResourceReference, const SND_tdstPlayRecord* pRecords);

// bPrepareNext of the linkable tools that read one byte stream: a next block
// of the other storage kind gets a stream of its own in *ppNext (whether it
// could be made); one of the same kind is opened ahead by the current stream
// (a memory stream simply agrees). False without a current stream.
bool SND_fn_bPrepareNextStream(SByteStream* pStream, SByteStream** ppNext, const DataLocation& Current,
                               const DataLocation& Next, const void* pContext);
