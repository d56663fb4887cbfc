#include "sound/zuna/base/tests/support/sound_fixture.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/objects/snd_mix_params.h"

#include <cstring>

namespace
{
// Captured texts, back to back with their terminators; what does not fit is
// dropped (tests print far less).
char GText[1 << 16];
u32 GStarts[1024];
u32 GLineCount = 0;
u32 GUsed = 0;

void Capture(const char* szText)
{
    const u32 Length = u32(std::strlen(szText)) + 1;
    if (GLineCount == sizeof(GStarts) / sizeof(GStarts[0]) || GUsed + Length > sizeof(GText)) return;
    std::memcpy(GText + GUsed, szText, Length);
    GStarts[GLineCount++] = GUsed;
    GUsed += Length;
}
} // namespace

ScopedSoundDebugCapture::ScopedSoundDebugCapture()
{
    Clear();
    SND_g_pfnDebugCapture = Capture;
}

ScopedSoundDebugCapture::~ScopedSoundDebugCapture()
{
    SND_g_pfnDebugCapture = nullptr;
    Clear();
}

std::vector<std::string> ScopedSoundDebugCapture::Lines() const
{
    std::vector<std::string> Lines;
    for (u32 i = 0; i < GLineCount; ++i)
        Lines.emplace_back(GText + GStarts[i]);
    return Lines;
}

std::string ScopedSoundDebugCapture::Text() const
{
    std::string All;
    for (u32 i = 0; i < GLineCount; ++i)
        All += GText + GStarts[i];
    return All;
}

void ScopedSoundDebugCapture::Clear()
{
    GLineCount = 0;
    GUsed = 0;
}

void SoundTest::SetUp()
{
    EngineHeapTest::SetUp();
    SND_fn_bInitMemory();
    // Microphones of an earlier test lie in the heap just reset.
    SND_fn_bInit3D();
    SND_fn_vClearReportMarks();
    Debug.Clear();
}
