/*
 * Passes the voice manager's hardware-voice calls one to one to the SAS voice functions. The
 * binding keeps no record of the voices, so the handle that lCreateHardwareVoice returns is what
 * the caller must hand back to the other entries.
 */
#include "sound/zuna/objects/snd_renderer_binding.h"

#include "sound/zuna/base/snd_memory.h"

CRendererBinding::CRendererBinding() {}

CRendererBinding::~CRendererBinding() = default;

// Being noexcept, a null result makes the new expression yield null without running the
// constructor, so the caller has to test the pointer. Memory from here must go back through the
// matching operator delete.
void* CRendererBinding::operator new(size_t Size) noexcept
{
    (void)Size; // one record
    return SND_fn_pAllocFor<CRendererBinding>();
}

void CRendererBinding::operator delete(void* pBlock) noexcept
{
    SND_fn_vFreeFor(static_cast<CRendererBinding*>(pBlock));
}

bool CRendererBinding::bIsValid()
{
    return true;
}

void CRendererBinding::vShutdown() {}

void CRendererBinding::vUpdate() {}

bool CRendererBinding::bLoadProject()
{
    return true;
}

s32 CRendererBinding::lCreateHardwareVoice(const void* pDescriptorHolder, const SND_tdstPlayRecord* pRecord)
{
    return SND_fn_lCreateHardwareVoice(pDescriptorHolder, pRecord);
}

void CRendererBinding::vDestroyHardwareVoice(s32 lVoice)
{
    SND_fn_vDestroyHardwareVoice(lVoice);
}

bool CRendererBinding::bUpdateHardwareVoice(s32 lVoice, const SND_tdstPlayRecord* pRecord)
{
    return SND_fn_bUpdateHardwareVoice(lVoice, pRecord);
}

bool CRendererBinding::bIsHardwareVoiceAlive(s32 lVoice)
{
    return SND_fn_bIsHardwareVoiceAlive(lVoice);
}

void CRendererBinding::vPauseHardwareVoice(s32 lVoice)
{
    SND_fn_vPauseHardwareVoice(lVoice);
}

void CRendererBinding::vResumeHardwareVoice(s32 lVoice)
{
    SND_fn_vResumeHardwareVoice(lVoice);
}

float CRendererBinding::fGetHardwareVoicePosition(s32 lVoice)
{
    return SND_fn_fGetHardwareVoicePosition(lVoice);
}
