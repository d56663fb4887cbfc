/*
 * Feeds messages to the log file, fatal error and feedback devices and compares the exact text
 * they pass on. An in-memory file manager and a capture device take the place of disc and console,
 * so results can be read back at once. The devices take their state from globals, among them the
 * command line, the error flags and the current log device, so the fixture sets these before a
 * test and puts them back after it. Tests that swap other globals, such as the config cache or the
 * allocator, must restore them themselves. A log file is compared only after its device is
 * destroyed, since the destructor adds the closing line.
 */
#include "core/text/output_device.h"

#include "core/text/config_cache.h"
#include "core/io/file_manager.h"
#include "core/base/launcher_services.h"
#include "core/text/localize.h"
#include "core/text/parse.h"
#include "core/base/runtime_helpers.h"
#include "core/tests/support/capture_device.h"
#include "core/tests/support/memory_file_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Gives its tests a known set of globals. Allocator is declared before Files, so it is constructed
// first and destroyed last.
class OutputDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FName::InitNameTable();
        GFileManagerMain = &Files;
        appSetCommandLine("");
        GCriticalError = 0;
        GErrorGuarded = 0;
        GQuitRequested = 0;
        // Starts at 1 so that a test can see a fatal error drop it to 0.
        GMainLoopRunning = 1;
        // A zero in the first character is enough to make the history an empty string.
        GErrorHistory[0] = 0;
    }
    void TearDown() override
    {
        // Reset here and not in the tests, so the hashed mode ends even when a failed ASSERT
        // leaves a test early.
        g_bNoFName = 0;
        // Files is destroyed after TearDown, so the global must stop pointing at it here.
        GFileManagerMain = &GFileManagerNull;
        // Tests point this at a capture device on their own stack, which no longer exists once the
        // test body returns.
        GLogDevice = &GDefaultLogDevice;
        GReleaseAllOnFatalError = nullptr;
        GCriticalError = GErrorGuarded = GMainLoopRunning = 0;
        GQuitRequested = 0;
        appSetCommandLine("");
    }

    ScopedCLibraryAllocator Allocator;
    FMemoryFileManager Files;
};

// Lives outside the tests because CountRelease is handed over as a plain function pointer and has
// no object to count in. The test that uses it sets it to zero first.
s32 GReleaseCalls = 0;
void CountRelease()
{
    GReleaseCalls++;
}

TEST_F(OutputDeviceTest, LogFileWritesCategoryLinesAndSkipsTitle)
{
    {
        // The inner block destroys the device before the file is compared; the closing line would
        // otherwise be absent.
        FLogFileDevice Log;
        Log.Serialize("hello", FName(NAME_Warning));
        Log.Serialize("never", FName(NAME_Title));
        Log.Serialize("plain", FName(NAME_DevLoad));
    }
    // An entry is the category name, a colon, a blank, the text and CR LF. The Title message
    // leaves no trace, not even an empty line.
    EXPECT_EQ(Files.Text("MorrowgatePSP_Game.log"), "Log: Log file open, \r\n"
                                                    "Warning: hello\r\n"
                                                    "DevLoad: plain\r\n"
                                                    "Log: Log file closed, \r\n");
    // Stops the test before the index below could read an empty vector.
    ASSERT_EQ(Files.WriterFlags.size(), 1u);
    EXPECT_EQ(Files.WriterFlags[0], 0x28u);
}

TEST_F(OutputDeviceTest, LogFileInHashedModeWritesUninitializedCategory)
{
    // Set before the device exists, because the opening line is expected to carry the replaced
    // category too. Only the category changes; the message text stays whole.
    g_bNoFName = 1;
    {
        FLogFileDevice Log;
        Log.Serialize("hello", FName(NAME_Warning));
    }
    EXPECT_EQ(Files.Text("MorrowgatePSP_Game.log"), "Uninitialized: Log file open, \r\n"
                                                    "Uninitialized: hello\r\n"
                                                    "Uninitialized: Log file closed, \r\n");
}

TEST_F(OutputDeviceTest, LogFileNameComesFromCommandLine)
{
    struct FCase
    {
        const char* CommandLine;
        const char* FileName;
    };
    const FCase Cases[] = {
        {"map.vnt LOG=x.txt -usecrc", "x.txt"},
        {"ABSLOG=abs.log", "abs.log"},                // "LOG=" is not found inside "ABSLOG="
        {"LOG=\"a b.log\" ABSLOG=no.log", "a b.log"}, // quoted value keeps its blank
        {"XLOG=no.log", "MorrowgatePSP_Game.log"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.CommandLine);
        // Removes the files of the previous case, so the Exists check cannot be met by an older
        // log.
        Files.Files.clear();
        // Must come before the device is built and used, since the file name is taken from this
        // text. In the first case the value ends at the blank, which gives "x.txt"; in the last,
        // "LOG=" follows a letter, so the default name is used.
        appSetCommandLine(Case.CommandLine);
        {
            FLogFileDevice Log;
            Log.Serialize("x", FName(NAME_Log));
            EXPECT_STREQ(Log.FileName, Case.FileName);
        }
        EXPECT_TRUE(Files.Exists(Case.FileName));
    }
}

TEST_F(OutputDeviceTest, LogFileThatFailedToOpenStaysSilent)
{
    Files.FailWrites = true;
    FLogFileDevice Log;
    Log.Serialize("one", FName(NAME_Log));
    // Writing works again from here on, so the silence after "two" comes from the device
    // remembering its failed open, not from the file manager. It makes no second attempt, hence
    // zero writers.
    Files.FailWrites = false;
    Log.Serialize("two", FName(NAME_Log));
    EXPECT_EQ(Log.OpenFailed, 1u);
    EXPECT_EQ(Files.WritersCreated, 0);
    EXPECT_TRUE(Files.Files.empty());
}

TEST_F(OutputDeviceTest, GuardedFirstFatalErrorKeepsHistoryAndReturns)
{
    // With the guard set, Serialize records the error and returns to its caller; the quit request
    // and the main loop flag stay as they were.
    GErrorGuarded = 1;
    GReleaseCalls = 0;
    GReleaseAllOnFatalError = CountRelease;
    FOutputDeviceAnsiError Error;

    Error.Serialize("boom", FName(NAME_Error));
    EXPECT_EQ(GCriticalError, 1);
    // Before Core has started the localised word is the key itself.
    EXPECT_STREQ(GErrorHistory, "boom\r\n\r\nHistory: ");
    // Counts the message and its two line ends, 4 + 4 = 8, but not the "History: " that follows
    // them in the buffer.
    EXPECT_EQ(Error.HistoryLength, 8u);
    EXPECT_EQ(GReleaseCalls, 1);
    EXPECT_EQ(GErrorGuarded, 1);
    EXPECT_EQ(GMainLoopRunning, 1);
    EXPECT_EQ(GQuitRequested, 0u);

    // A second error changes nothing.
    Error.Serialize("again", FName(NAME_Warning));
    EXPECT_STREQ(GErrorHistory, "boom\r\n\r\nHistory: ");
    EXPECT_EQ(GReleaseCalls, 1);
    // The category of the first error is kept, although the second message came as a warning.
    EXPECT_EQ(Error.ErrorCategory, FName(NAME_Error));
}

// Without the guard no history word is appended, a quit is requested and the main loop flag is
// cleared. Serialize still returns, which lets the loop go on to the next case.
TEST_F(OutputDeviceTest, UnguardedFatalErrorEndsTheRun)
{
    struct FCase
    {
        EName Category;
        std::string Message;
        std::string History;
    };
    // Longer than the history buffer, so the message alone fills it and the two line ends after it
    // are lost.
    const std::string Long(5000, 'x');
    const FCase Cases[] = {
        {NAME_FriendlyError, "bad disc", "bad disc\r\n\r\n"},
        {NAME_Error, "crash", "crash\r\n\r\n"},
        // Cut at 4095 characters, never past the history buffer.
        {NAME_Error, Long, Long.substr(0, 4095)},
    };
    for (const FCase& Case : Cases)
    {
        // Traces the length, as the text itself may be 5000 characters.
        SCOPED_TRACE(Case.Message.size());
        // The critical flag stays set after an error and would make the next case count as a
        // repeat, which changes nothing. GErrorHistory is left alone on purpose of the comparison:
        // an exact match shows that new text replaces the old.
        GCriticalError = 0;
        GErrorGuarded = 0;
        GQuitRequested = 0;
        GMainLoopRunning = 1;
        FOutputDeviceAnsiError Error;
        Error.Serialize(Case.Message.c_str(), FName(Case.Category));
        EXPECT_EQ(std::string(GErrorHistory), Case.History);
        EXPECT_EQ(GCriticalError, 1);
        EXPECT_EQ(GQuitRequested, 1u);
        EXPECT_EQ(GMainLoopRunning, 0);
    }
}

TEST_F(OutputDeviceTest, GuardedErrorUsesLocalisedHistoryWord)
{
    ScopedMainFileManager Main(Files);
    // The history word is the "History" key in the "Errors" section of the Core package, so
    // "Verlauf" must show up in the result.
    Files.SetText("Core.int", "[Errors]\r\nHistory=Verlauf\r\n");
    FConfigCache* Cache = CreateConfigCache();
    FConfigCache* SavedCache = GConfigCache;
    // The cache and the started flag both have to be in place before Serialize looks the word up.
    GConfigCache = Cache;
    GCoreStarted = 1;
    GErrorGuarded = 1;

    FOutputDeviceAnsiError Error;
    Error.Serialize("oops", FName(NAME_Error));
    EXPECT_STREQ(GErrorHistory, "oops\r\n\r\nVerlauf: ");

    // TearDown does not cover these two globals. The old cache pointer goes back before the
    // delete, so the global does not refer to a freed object.
    GCoreStarted = 0;
    GConfigCache = SavedCache;
    delete Cache;
}

// Supplies a constant context text. It keeps only the pointer, so the text passed in must outlive
// the object.
class FFixedContext : public FContextSource
{
public:
    explicit FFixedContext(const char* InText) : Text(InText) {}
    void GetContextText(FString& Out) override { Out = Text; }
    const char* Text;
};

// A context adds a prefix to warnings and errors only: context text, " : ", category, ", " and
// message. With the empty context used here, "msg" becomes " : Warning, msg", while a Log message
// with the same context stays "msg".
TEST_F(OutputDeviceTest, FeedbackFormatsCountsAndForwards)
{
    FCaptureDevice Capture;
    GLogDevice = &Capture;
    FFeedbackContextAnsi Feedback;
    FFixedContext Context("");

    struct FCase
    {
        EName Category;
        bool WithContext;
        const char* Forwarded; // null: nothing reaches the log device
        s32 Counts;
    };
    const FCase Cases[] = {
        {NAME_Title, false, nullptr, 0},
        {NAME_Progress, false, nullptr, 0},
        {NAME_Heading, false, "--------------------msg--------------------", 0},
        {NAME_SubHeading, false, "msg...", 0},
        {NAME_Warning, true, " : Warning, msg", 1},
        {NAME_ScriptWarning, false, "msg", 1},
        {NAME_ExecWarning, false, "msg", 1},
        {NAME_Error, true, " : Error, msg", 1},
        {NAME_Log, true, "msg", 0},
        {NAME_FriendlyError, false, "msg", 0},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Category);
        Capture.Lines.clear();
        // The counter runs on over the life of the device, so each case checks the difference.
        // Errors raise it as well as the three warning categories.
        const s32 Before = Feedback.WarningCount;
        // Passing null matters: the context of the previous case would otherwise stay in force.
        Feedback.SetContext(Case.WithContext ? &Context : nullptr);
        Feedback.Serialize("msg", FName(Case.Category));
        if (Case.Forwarded)
        {
            ASSERT_EQ(Capture.Lines.size(), 1u);
            EXPECT_EQ(Capture.Lines[0].Text, Case.Forwarded);
            EXPECT_EQ(Capture.Lines[0].Category, FName(Case.Category));
        }
        else
        {
            EXPECT_TRUE(Capture.Lines.empty());
        }
        EXPECT_EQ(Feedback.WarningCount - Before, Case.Counts);
    }

    // Questions are answered yes and counted as warnings.
    Capture.Lines.clear();
    const s32 Before = Feedback.WarningCount;
    EXPECT_EQ(Feedback.YesNof("Overwrite %s?", "x"), 1);
    EXPECT_EQ(Feedback.WarningCount, Before + 1);
    ASSERT_EQ(Capture.Lines.size(), 1u);
    // The line is a fixed text; the question and its argument do not appear in it.
    EXPECT_EQ(Capture.Lines[0].Text, "WARNING : FFeedbackContextAnsi::YesNof() not supported on PSP");
}

TEST_F(OutputDeviceTest, FeedbackLineAndHelpersAreBounded)
{
    FCaptureDevice Capture;
    GLogDevice = &Capture;
    FFeedbackContextAnsi Feedback;
    // Longer than the buffers of the calls below, so the comparisons show where text is cut.
    const std::string Long(6000, 'y');

    Feedback.Serialize(Long.c_str(), FName(NAME_Heading));
    Capture.Printf("%s", Long.c_str());
    Capture.CategoryPrintf(FName(NAME_Warning), "%s!", Long.c_str());
    EXPECT_EQ(Feedback.UpdateProgressf(1, 2, "%s", Long.c_str()), 1);

    // Four calls but three lines: the progress update returns 1 and logs nothing.
    ASSERT_EQ(Capture.Lines.size(), 3u);
    // The 20 leading dashes count towards the limit: 20 + 1003 = 1023 characters. The dashes that
    // would follow the text are cut off.
    EXPECT_EQ(Capture.Lines[0].Text, std::string(20, '-') + Long.substr(0, 1003));
    EXPECT_EQ(Capture.Lines[1].Text, Long.substr(0, 4095));
    EXPECT_EQ(Capture.Lines[1].Category, FName(NAME_Log));
    EXPECT_EQ(Capture.Lines[2].Category, FName(NAME_Warning));
}

// Nested progress is counted, and the flag falls only with the outermost end: depth 2 and 1 keep
// it at 1, depth 0 clears it. One end too many takes the depth to -1 and leaves the flag at 0.
TEST_F(OutputDeviceTest, ProgressDepthDrivesProgressFlag)
{
    FFeedbackContextAnsi Feedback;
    Feedback.BeginProgress();
    Feedback.BeginProgress();
    EXPECT_EQ(GProgressActive, 1);
    Feedback.EndProgress();
    EXPECT_EQ(GProgressActive, 1);
    Feedback.EndProgress();
    EXPECT_EQ(GProgressActive, 0);
    Feedback.EndProgress();
    EXPECT_EQ(Feedback.ProgressDepth, -1);
    EXPECT_EQ(GProgressActive, 0);
}

TEST_F(OutputDeviceTest, ServiceGlobalResetRestoresDefaults)
{
    FCaptureDevice Capture;
    FOutputDeviceAnsiError Error;
    FFeedbackContextAnsi Feedback;
    FCLibraryAllocator Heap;
    // Kept because the reset below leaves the null allocator installed, and TearDown does not undo
    // that.
    FAllocator* SavedAllocator = GAllocator;
    GLogDevice = GSilentDevice = GDebugOutDevice = &Capture;
    GErrorDevice = &Error;
    GFeedback = &Feedback;
    GAllocator = &Heap;

    appResetServiceGlobals();
    EXPECT_EQ(GLogDevice, &GDefaultLogDevice);
    EXPECT_EQ(GErrorDevice, &GDefaultErrorDevice);
    EXPECT_EQ(GSilentDevice, &GDefaultSilentDevice);
    EXPECT_EQ(GDebugOutDevice, &GDefaultDebugOutDevice);
    EXPECT_EQ(GAllocator, &GNullAllocator);
    EXPECT_EQ(GFileManagerMain, &GFileManagerNull);
    // The feedback pointer is the one global here that the reset leaves as it is, so the test has
    // to clear it before the local device goes away.
    EXPECT_EQ(GFeedback, &Feedback);

    GFeedback = nullptr;
    GAllocator = SavedAllocator;
}

// The programs' standard-error log: each category prints from its verbosity
// on, and the error device hands every error to the log as well.
TEST_F(OutputDeviceTest, LogVerbosityPicksTheCategoriesThatPrint)
{
    // No text and an unknown word both fall back to errors only.
    EXPECT_EQ(appLogVerbosityFromText(nullptr), LOGV_Errors);
    EXPECT_EQ(appLogVerbosityFromText("nonsense"), LOGV_Errors);
    EXPECT_EQ(appLogVerbosityFromText("Warnings"), LOGV_Warnings);
    EXPECT_EQ(appLogVerbosityFromText("all"), LOGV_All);
    for (EName Name : {NAME_Error, NAME_Critical, NAME_FriendlyError})
        EXPECT_EQ(appLogCategoryVerbosity(FName(Name)), LOGV_Errors) << Name;
    for (EName Name : {NAME_Warning, NAME_ExecWarning, NAME_ScriptWarning})
        EXPECT_EQ(appLogCategoryVerbosity(FName(Name)), LOGV_Warnings) << Name;
    for (EName Name : {NAME_Log, NAME_Init, NAME_DevLoad})
        EXPECT_EQ(appLogCategoryVerbosity(FName(Name)), LOGV_All) << Name;

    FCaptureDevice Log;
    FOutputDevice* SavedLog = GLogDevice;
    GLogDevice = &Log;
    // Lets Serialize return without requesting a quit.
    GErrorGuarded = 1;
    FOutputDeviceAnsiError Error;
    Error.Serialize("the disc is damaged", FName(NAME_Critical));
    // Put back before the ASSERT, which may leave the test while Log is still the current device.
    GLogDevice = SavedLog;
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_EQ(Log.Lines[0].Text, "the disc is damaged");
    // The message came in as Critical but reaches the log under the Error category.
    EXPECT_EQ(Log.Lines[0].Category, FName(NAME_Error));
}

// Localised texts come from the disc: only their "%s" places take the
// arguments, whatever else a damaged file puts in them.
TEST_F(OutputDeviceTest, PlaceholdersFillOnlyTextPlaces)
{
    const char* Texts[] = {"Core.u", "Engine"};
    const struct
    {
        // "%%" becomes a single percent sign. Other sequences such as "%n" or "%08x" are copied as
        // they stand and use up no argument.
        const char* Format;
        s32 Size;
        const char* Expected;
    } Cases[] = {
        {"Can't find '%s' in %s", 64, "Can't find 'Core.u' in Engine"},
        {"%s %s %s", 64, "Core.u Engine "}, // a third place has no text: empty
        {"100%% %n %d %08x %", 64, "100% %n %d %08x %"},
        {"%s%s", 8, "Core.uE"}, // cut to the buffer, terminated
        {"", 4, ""},
    };
    for (const auto& C : Cases)
    {
        // Left uninitialised, so the terminator has to come from the function. For size 8 the
        // result is the 6 characters of "Core.u", one "E" and the terminator.
        char Out[64];
        appFillPlaceholders(Out, C.Size, C.Format, Texts, 2);
        EXPECT_STREQ(Out, C.Expected) << C.Format;
    }
}
} // namespace
