/*
 * Checks the sound engine's error texts, its two ways of printing them and its assertion report.
 * Reporting prints a code once, while printing does so on every call. Output is captured as text,
 * and a scoped halt turns the stop after an assertion into an exception the test can catch.
 */
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <string>

namespace
{
TEST(SoundErrors, TextsByCode)
{
    struct Case
    {
        u32 Code;
        const char* Text;
    };
    // Codes 18 and 20 are gaps between known ones, while 43 and 0xFFFF lie beyond the last text
    // listed here. Leading and trailing spaces are part of the texts.
    const Case Cases[] = {
        {0, "Sound Engine Fatal Error"},
        {6, " text of the error # E_uwSndFatalError4"},
        {17, "Cannot load DLL "},
        {18, "Unknown error"},
        {19, " Missing Windows-Resource for Sound Library"},
        {20, "Unknown error"},
        {21, " Too many Events for SOUND3D "},
        {42, "Bank containing sound event is not loaded"},
        {43, "Unknown error"},
        {0xFFFF, "Unknown error"},
    };
    for (const Case& C : Cases)
        EXPECT_STREQ(SND_fn_szGetErrorText(C.Code), C.Text) << C.Code;
}

TEST(SoundErrors, ReportPrintsOncePerCodePrintEveryTime)
{
    ScopedSoundDebugCapture Debug;
    SND_fn_vReportError(10, "", 3);
    SND_fn_vReportError(10, "", 3);
    ASSERT_EQ(Debug.Lines().size(), 1u);
    EXPECT_EQ(Debug.Lines()[0], "Cannot allocate memory for sound data: \n");

    Debug.Clear();
    // Code 10 was already reported above, yet both calls print, so printing does not heed the
    // once-only mark.
    SND_fn_vPrintError(10, "");
    SND_fn_vPrintError(10, "");
    EXPECT_EQ(Debug.Lines().size(), 2u);

    // A second code has its own mark; a code past the table prints as unknown.
    Debug.Clear();
    SND_fn_vReportError(13, "x", 3);
    SND_fn_vReportError(99, "y", 3);
    EXPECT_EQ(Debug.Text(), "Error reading file: x\nUnknown error: y\n");
}

TEST(SoundErrors, AssertPrintsTheBlockAndStops)
{
    ScopedSoundDebugCapture Debug;
    ScopedThrowingHalt Halt;
    EXPECT_THROW(SND_fn_vAssertFailedWithCause("a == b", "voice.cpp", 42, "bad voice"), FFatalCheckFailed);
    EXPECT_EQ(Debug.Text(),
              "\n================================================\nSOUND ASSERT FAILED: assert(a == b)\n"
              "Possible cause: bad voice\nLOCATION: voice.cpp:42\n"
              "================================================\n");

    Debug.Clear();
    EXPECT_THROW(SND_fn_vAssertFailed("cond", "x.cpp", 7), FFatalCheckFailed);
    // Without a cause from the caller, the stock sentence takes its place.
    EXPECT_NE(Debug.Text().find("Possible cause: unknown cause; contact Dev Sound Team; thanks you for your "
                                "cooperation.\nLOCATION: x.cpp:7\n"),
              std::string::npos);

    // An over-long report is cut to the 1023 characters of its buffer.
    Debug.Clear();
    const std::string Long(2000, 'c');
    EXPECT_THROW(SND_fn_vAssertFailedWithCause(Long.c_str(), "f", 1, ""), FFatalCheckFailed);
    // The 2000-character condition alone passes the limit, so the cause, the location and the
    // closing line are lost.
    EXPECT_EQ(Debug.Text().size(), 1023u);
}
} // namespace
