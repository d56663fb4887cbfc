// The voice manager's renderer binding: a record that stands between the voice
// manager and the output driver's hardware voices. On this platform it binds
// nothing: its hooks are trivial and its seven hardware-voice entries forward
// to the SAS hardware voices unchanged.
#pragma once

#include "sound/zuna/base/interface.h"
#include "sound/zuna/base/snd_list.h"

// The SAS hardware voices (sound/zuna/psp/snd_hardware_voice.cpp). A voice
// handle is the 32-bit address word of the voice, -1 for none. The descriptor
// holder is a record whose first word is the sample resource descriptor.
s32 SND_fn_lCreateHardwareVoice(const void* pDescriptorHolder, const SND_tdstPlayRecord* pRecord);
void SND_fn_vDestroyHardwareVoice(s32 lVoice);
bool SND_fn_bUpdateHardwareVoice(s32 lVoice, const SND_tdstPlayRecord* pRecord);
bool SND_fn_bIsHardwareVoiceAlive(s32 lVoice);
void SND_fn_vPauseHardwareVoice(s32 lVoice);
void SND_fn_vResumeHardwareVoice(s32 lVoice);
float SND_fn_fGetHardwareVoicePosition(s32 lVoice);

class CRendererBinding
{
public:
    // Clears the list; the first word is left as it is.
    CRendererBinding();
    CRendererBinding(const CRendererBinding&) = delete;
    CRendererBinding& operator=(const CRendererBinding&) = delete;
    ~CRendererBinding();

    static void* operator new(size_t Size) noexcept;
    static void operator delete(void* pBlock) noexcept;

    // Hooks of the voice manager: valid at init, nothing to do at shutdown,
    // update and project load (which succeeds).
    bool bIsValid();
    void vShutdown();
    void vUpdate();
    bool bLoadProject();

    // The hardware voice entries.
    s32 lCreateHardwareVoice(const void* pDescriptorHolder, const SND_tdstPlayRecord* pRecord);
    void vDestroyHardwareVoice(s32 lVoice);
    bool bUpdateHardwareVoice(s32 lVoice, const SND_tdstPlayRecord* pRecord);
    bool bIsHardwareVoiceAlive(s32 lVoice);
    void vPauseHardwareVoice(s32 lVoice);
    void vResumeHardwareVoice(s32 lVoice);
    float fGetHardwareVoicePosition(s32 lVoice);

    u32 ulWord;
    SndList<void*> List;
};
