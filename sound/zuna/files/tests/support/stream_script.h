// Test support for everything that reads sound files: the sound files of a
// test sit in a fresh file root under the disc's sounds folder (upper-case
// names, as on the disc), the disc is in and active, the clock is manual (the
// cache's poll sleeps cost nothing), and the host's asynchronous calls follow
// a script (host::AsyncIo): how many polls a call stays busy, short and failed
// reads, failed opens. The streaming cache and the stream files start empty.
//
// Stream tests of the sources, the bank loader and multitrack playback read
// through the real cache over this script, so their reads complete exactly
// when the script says.
#pragma once

#include "sound/zuna/base/tests/support/sound_fixture.h"

#include "platform/host/kernel/host_clock.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/test_support/test_support.h"

#include <string>

class SoundFilesTest : public SoundTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file of the sounds folder ("x.sb5" lands in .../SOUNDS/X.SB5;
    // "FRA/x" in .../SOUNDS/FRA/X).
    void PutSound(const std::string& Name, const std::string& Bytes) const;
    // Bytes 0, 1, 2 ... (mod 251) of the given length.
    static std::string Pattern(size_t Length, size_t Start = 0);
    // Polls the streaming cache until its queue is empty, at most Limit times;
    // the number of polls taken.
    static int PollUntilIdle(int Limit = 1000);

    host::ScopedFileRoot Files;
    host::ScopedManualClock Clock;
};
