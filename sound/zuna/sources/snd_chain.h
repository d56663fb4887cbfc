// The channel chain of the sample and multitrack tools: one stream of encoded
// or PCM bytes becomes the 16-bit PCM a tool hands out, through
//   decoder -> resampler -> gain and pan stage -> fade source.
// The chain applies a tool's mix parameters to its stages and keeps the
// per-channel mix state (3D pan angle, output latency). The fade source,
// and with it the tool's output, survives a relink to new data: it is reset,
// never released. Game thread only.
#pragma once

#include "sound/zuna/objects/snd_mix_params.h"
#include "sound/zuna/sources/snd_source.h"

// The state of a fade source that a tool hands to the tool that follows it.
struct FadeState
{
    s32 lRampRemaining; // frames
    s32 lTarget;        // dB 16.16
    s32 lRamping;
    s32 lCurrent; // dB 16.16
};
static_assert(sizeof(FadeState) == 16);

// A single-input source that sets its input's volume, once a block, along a
// fade ramp.
class TFadeSource : public SSingleInputSource
{
public:
    // Any input format.
    bool bAcceptsInputFormat(const WaveFormat& Format) override;
    // An offset (dB 16.16) added to every level passed down.
    void vSetVolume(s32 lLevel) override;
    float fGetPlayPosition() override;
    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer) override;

    // A ramp of the duration (16.16 s) along the curve to the target; a zero
    // duration ends any ramp and takes the target at the next block.
    void vFadeTo(s32 lDuration, s32 lCurve, s32 lTarget);
    void vSetLevel(s32 lLevel);
    void vGetState(FadeState* pState) const;
    void vSetState(const FadeState& State);

    s32 lLevelOffset = 0;
    s32 lRampRemaining = 0;
    s32 lTarget = 0;
    s32 lRamping = 0;
    s32 lRampDuration = 0;
    s32 lCurve = 0;
    s32 lRampStart = 0;
    s32 lCurrent = 0;
};

s32 SND_fn_lCreateFadeSource(TFadeSource** ppHolder, const WaveFormat& Format);
void SND_fn_vReleaseFadeSource(TFadeSource** ppHolder);

class TDecoder;

class TSourceChain
{
public:
    TSourceChain();
    TSourceChain(const TSourceChain&) = delete;
    TSourceChain& operator=(const TSourceChain&) = delete;
    ~TSourceChain();

    static void* operator new(size_t Size) noexcept;
    static void operator delete(void* pBlock) noexcept;

    // Tag 1, 16 bits, one or two channels; anything else keeps the old value.
    bool bSetInputFormat(const WaveFormat& Format);
    bool bSetOutputFormat(const WaveFormat& Format);

    // Stores the formats and the decoder kind, then builds the missing stages
    // and links them; a failure releases every stage.
    bool bInit(const WaveFormat& InputFormat, const WaveFormat& OutputFormat, s32 lCodecKind,
               const void* pContext);
    // Unlinks and resets the stages for new data (bInit follows); stages that
    // no longer fit are released.
    bool bRelink(const WaveFormat& InputFormat, const WaveFormat& OutputFormat, s32 lCodecKind,
                 const void* pContext);
    // The stream as the decoder's input: its key (0), or -1.
    s32 lAttachStream(SSource* pStream);
    bool bDetachStream(s32 lKey);
    void vPause();
    void vResume();
    void vSetParams(const MixParams& Params);
    void vSeek(s32 lPosition16);
    // The decoder's position less the output latency (never below 0); -1
    // and -2 pass through.
    float fGetPosition();
    void vFade(s32 lDuration, s32 lCurve, s32 lLevel);
    void vSetLevel(s32 lLevel);
    void vGetFadeState(FadeState* pState);
    void vSetFadeState(const FadeState& State);
    void vGetGains(s32* pLeft, s32* pRight);
    SSource* pGetOutput();
    TDecoder* pGetDecoder();
    void vRelease();

    WaveFormat stInputFormat = {};
    WaveFormat stOutputFormat = {};
    s32 lCodecKind = 0;
    TDecoder* pDecoder = nullptr;
    SSource* pResampler = nullptr;
    SSource* pGainStage = nullptr;
    TFadeSource* pFadeStage = nullptr;
    s32 lFadeInput = -1;
    s32 lResamplerInput = -1;
    s32 lGainInput = -1;
    s32 lPanAngle = 0;
    float fLatency;

private:
    bool bBuild(const void* pContext);
};

// The two linear gains (16.16) a gain stage with that many output channels
// takes for the parameters: a mono output has the volume on both; a stereo
// output pans by the pan law with the pan byte given (mode 0), or by the 3D
// direction, moving *pPanAngle towards it (mode 2); any other mode is silent.
void SND_fn_vComputeStageGains(const MixParams& Params, u32 ulChannels, u8 ucPan, s32* pPanAngle, s32* pFirst,
                               s32* pSecond);

// A new chain built by bInit into the empty holder: 0, or -1 with nothing left.
s32 SND_fn_lBuildChain(TSourceChain** ppHolder, const WaveFormat& InputFormat, const WaveFormat& OutputFormat,
                       s32 lCodecKind, const void* pContext);
