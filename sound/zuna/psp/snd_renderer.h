// The renderer: the end of the software graph and the engine's door to the
// platform. The voice layer attaches one root source (the master mixer) to it,
// asks it for platform facts (audio mode, latency, hardware voices), hands it
// sample descriptions and reverb presets, and runs its update once per game
// frame. SndRenderer is the interface; RPSP, the console's renderer, mixes the
// root source into the output ring that the audio thread plays (snd_output.h),
// plays hardware samples on SAS voices (snd_hardware_voice.h) and cross-fades
// reverb presets (snd_reverb.h). One renderer exists at a time, behind a global.
// All slots run on the game thread.
#pragma once

#include "sound/zuna/base/interface.h"
#include "sound/zuna/sources/snd_source.h"

// Audio modes; the console renderer supports stereo only.
constexpr s32 SND_E_STEREO = 1;

// What the engine's start-up passes to SND_fn_eCreateRenderer.
struct SND_tdstRendererConfig
{
    s32 lMode;        // 1: bring the disc drive up first
    s32 lLoadModules; // non-zero: load the SAS core and audio codec modules
    const char* szSasCorePath;
    const char* szAudioCodecPath;
};

// The virtual operations keep the order of the renderer's slot table.
class SndRenderer
{
public:
    SndRenderer();
    SndRenderer(const SndRenderer&) = delete;
    SndRenderer& operator=(const SndRenderer&) = delete;

    static void* operator new(size_t Size) noexcept;
    static void operator delete(void* pBlock) noexcept;

    virtual ~SndRenderer(); // 0
    // 0 (the source's key) or -1 when a source is attached or its format is refused.
    virtual s32 lAttachSource(SSource* pSource);                     // 1
    virtual bool bReplaceSource(SSource* pSource, s32 lKey);         // 2
    virtual bool bDetachSource(s32 lKey);                            // 3
    virtual bool bAcceptsSourceFormat(const WaveFormat& Format) = 0; // 4
    virtual bool SetAudioModeHW(s32 lMode) = 0;                      // 5
    virtual s32 lGetPreferredAudioModeHW() = 0;                      // 6
    virtual s32 lGetAudioModeHW() = 0;                               // 7
    // One list of hardware-voice pools: their sizes and how many there are.
    virtual void vGetHardwareVoiceLimits(const s32** ppList, s32* pCount) = 0; // 8
    virtual bool bUseResourceLayout() = 0;                                     // 9
    virtual s32 lGetLayoutForType(s32 lLayoutType) = 0;                        // 10
    // 16.16 seconds from mixing to the speaker.
    virtual s32 lGetLatency();                                                                // 11
    virtual s32 lGetLatencyAlias();                                                           // 12
    virtual s32 lGetHardwareVoiceCount() = 0;                                                 // 13
    virtual void vHardwareHookA();                                                            // 14
    virtual void vHardwareHookB();                                                            // 15
    virtual bool bHasDirectVoices();                                                          // 16
    virtual s32 lSetDirectListener(const void* pListener);                                    // 17
    virtual s32 lCreateDirectVoice(const void* pResource, const SND_tdstPlayRecord* pRecord); // 18
    virtual bool bAcceptsDirectVoice(u32 ulDescriptionFlags);                                 // 19
    virtual s32 lStopDirectVoice(s32 lVoice);                                                 // 20
    virtual s32 lUpdateDirectVoice(s32 lVoice, const SND_tdstPlayRecord* pRecord);            // 21
    virtual void Update() = 0;                                                                // 22
    virtual void vOnResourceEventA(const void* pArgument) = 0;                                // 23
    virtual void vOnResourceEventB(const void* pArgument) = 0;                                // 24
    virtual void vOnResourceEventC(const void* pArgument) = 0;                                // 25
    virtual void vOnResourceEventD(const void* pArgument) = 0;                                // 26
    virtual void vOnResourceEventE(const void* pArgument) = 0;                                // 27
    virtual bool bOnProjectLoaded() = 0;                                                      // 28
    virtual void vOnProjectUnloaded() = 0;                                                    // 29
    virtual void vSetReverbPreset(s32 lPresetId) = 0;                                         // 30
    virtual bool bOnSettingsLoaded(const void* pSettingsRecord) = 0;                          // 31
    virtual s32 lGetTransferCount();                                                          // 32
    // Fills a sample descriptor from the bank's 84-byte sample record.
    virtual bool bFillHardwareDesc(const u8* pEntry, SND_tdstSampleResource* pDescriptor, u8* pDataBase,
                                   u8* pStreamBase) = 0;           // 33
    virtual void vTransferHook();                                  // 34
    virtual void vEndTransfer(_SND_tdstResource* pDescriptor) = 0; // 35
    virtual void vTransferNotify(_SND_tdstResource* pDescriptor);  // 36
    virtual s32 lBeginTransfer(const u8* pEntry, SND_tdstSampleResource* pDescriptor, u8* pDataBase,
                               u8* pStreamBase) = 0;                          // 37
    virtual s32 lGetTransferStatus(const _SND_tdstResource* pDescriptor) = 0; // 38
    virtual s32 lGetSourceKey() = 0;                                          // 39
    // Takes the format when it is valid (tag set, 16 bits, one or two channels).
    virtual bool bSetOutputFormat(const WaveFormat& Format); // 40

    void GetFormat(WaveFormat* pFormat) const;

    SSource* pAttachedSource = nullptr; // the base slots 1-3 only
    s32 lSourceCount = 0;
    WaveFormat stFormat = {};
};

class RPSP final : public SndRenderer
{
public:
    // Starts the output (RPSP::Init, snd_output.cpp).
    explicit RPSP(const SND_tdstRendererConfig& Config);
    // Stops the output (RPSP::Shutdown) when this is the global renderer.
    ~RPSP() override;

    s32 lAttachSource(SSource* pSource) override;
    bool bReplaceSource(SSource* pSource, s32 lKey) override;
    bool bDetachSource(s32 lKey) override;
    bool bAcceptsSourceFormat(const WaveFormat& Format) override;
    bool SetAudioModeHW(s32 lMode) override;
    s32 lGetPreferredAudioModeHW() override;
    s32 lGetAudioModeHW() override;
    void vGetHardwareVoiceLimits(const s32** ppList, s32* pCount) override;
    bool bUseResourceLayout() override;
    s32 lGetLayoutForType(s32 lLayoutType) override;
    s32 lGetLatency() override;
    s32 lGetHardwareVoiceCount() override;
    void Update() override;
    void vOnResourceEventA(const void* pArgument) override;
    void vOnResourceEventB(const void* pArgument) override;
    void vOnResourceEventC(const void* pArgument) override;
    void vOnResourceEventD(const void* pArgument) override;
    void vOnResourceEventE(const void* pArgument) override;
    bool bOnProjectLoaded() override;
    void vOnProjectUnloaded() override;
    void vSetReverbPreset(s32 lPresetId) override;
    bool bOnSettingsLoaded(const void* pSettingsRecord) override;
    bool bFillHardwareDesc(const u8* pEntry, SND_tdstSampleResource* pDescriptor, u8* pDataBase,
                           u8* pStreamBase) override;
    void vEndTransfer(_SND_tdstResource* pDescriptor) override;
    s32 lBeginTransfer(const u8* pEntry, SND_tdstSampleResource* pDescriptor, u8* pDataBase,
                       u8* pStreamBase) override;
    s32 lGetTransferStatus(const _SND_tdstResource* pDescriptor) override;
    s32 lGetSourceKey() override;
    bool bSetOutputFormat(const WaveFormat& Format) override;

    // The output (snd_output.cpp).
    void Init(const SND_tdstRendererConfig& Config);
    void Shutdown();
    void MixPendingBlocks();
    void MixBlocks(s32 lCount);

    SSource* pRootSource = nullptr; // what Update pulls; null when none
    s32 lBytesPerFrame = 4;
};

// The renderer in use, or null.
extern SndRenderer* SND_g_pRenderer;

// Creates the console renderer with the output format and configuration: 0
// with the renderer in the holder and the global, or -1 (a format that is
// invalid or not PCM, no memory).
s32 SND_fn_eCreateRenderer(SndRenderer** ppHolder, const WaveFormat* pFormat,
                           const SND_tdstRendererConfig* pConfig);
// Destroys the renderer held and clears the holder and the global.
void SND_fn_vDestroyRenderer(SndRenderer** ppHolder);
