/*
 * Brings the sound file layer to a known state before and after a test and supplies files with
 * predictable bytes. Setup resets the layer's globals before it starts the cache; teardown empties
 * the cache before it resets them again.
 */
#include "sound/zuna/files/tests/support/stream_script.h"

#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/files/snd_stream_cache.h"
#include "sound/zuna/files/snd_stream_file.h"
#include "sound/zuna/files/snd_toc.h"

#include "platform/host/files/psp_umd.h"

#include <cctype>

namespace
{
// Frees what the file layer keeps in sound memory and puts its switches back.
void ResetFileLayer()
{
    SND_fn_vInstallLauncherHooks(nullptr);
    GSoundPathSource = SND_C_lSoundPathUndecided;
    SND_fn_vResetLanguageAndDirectories();
    // Also runs when no table was created.
    SndToc_Destroy();
}
} // namespace

void SoundFilesTest::SetUp()
{
    SoundTest::SetUp();
    ResetFileLayer();
    SND_fn_vForgetStreamChunks();
    StreamingCache_Init();
    sceUmdActivate(1, "disc0:");
}

void SoundFilesTest::TearDown()
{
    // Reads in flight write into the test's buffers, so they must end before anything is closed or
    // freed.
    StreamingCache_WaitAllAndReset();
    StreamingCache_CloseAll();
    ResetFileLayer();
    SND_fn_vForgetStreamChunks();
    SoundTest::TearDown();
}

void SoundFilesTest::PutSound(const std::string& Name, const std::string& Bytes) const
{
    std::string Upper = Name;
    // The cast keeps bytes above 127 from reaching toupper as negative values, which is undefined.
    for (char& c : Upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    Files.Put("disc0/PSP_GAME/USRDIR/DATAPSP/SOUNDS/" + Upper, Bytes);
}

std::string SoundFilesTest::Pattern(size_t Length, size_t Start)
{
    std::string Bytes(Length, '\0');
    for (size_t i = 0; i < Length; ++i)
        Bytes[i] = char((Start + i) % 251);
    return Bytes;
}

int SoundFilesTest::PollUntilIdle(int Limit)
{
    int Polls = 0;
    while (GCacheQueue && Polls < Limit)
    {
        StreamingCache_Poll();
        ++Polls;
    }
    return Polls;
}
