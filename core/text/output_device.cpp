/*
 * Routes engine text to its outputs: callers write through global device pointers, helpers format
 * into a bounded buffer and call the virtual Serialize, and each device picks by category what to
 * print, store or drop. The feedback context and the fatal-error device pass their text on to
 * GLogDevice, so both check that they are not that device themselves. Fatal errors share
 * GCriticalError, GErrorGuarded and GErrorHistory, which keep the first error and decide between
 * returning to a guarded caller and asking the program to quit. The log file opens on first use,
 * so the command line must be set before that.
 */
#include "core/text/output_device.h"

#include "core/base/trace.h"
#include "core/memory/allocator.h"
#include "core/io/archive.h"
#include "core/text/config_cache.h"
#include "core/io/file_manager.h"
#include "core/base/launcher_services.h"
#include "core/text/localize.h"
#include "core/text/parse.h"
#include "core/base/runtime_helpers.h"
#include "core/containers/string.h"

#include <cstdarg>
#include <cstdio>

FSilentOutputDevice GDefaultLogDevice;
FSilentErrorDevice GDefaultErrorDevice;
FSilentOutputDevice GDefaultSilentDevice;
FDebugOutputDevice GDefaultDebugOutDevice;

FOutputDevice* GLogDevice = &GDefaultLogDevice;
FOutputDeviceError* GErrorDevice = &GDefaultErrorDevice;
FOutputDevice* GSilentDevice = &GDefaultSilentDevice;
FOutputDevice* GDebugOutDevice = &GDefaultDebugOutDevice;
// Unlike the four pointers above, this one has no do-nothing object behind it and stays null until
// something is installed.
FFeedbackContext* GFeedback = nullptr;

char GErrorHistory[4096];
s32 GCriticalError = 0;
s32 GErrorGuarded = 0;
s32 GProgressActive = 0;

void (*GReleaseAllOnFatalError)() = nullptr;

void appDebugPrint(const char*, ...) {}

void appResetServiceGlobals()
{
    GLogDevice = &GDefaultLogDevice;
    GErrorDevice = &GDefaultErrorDevice;
    GSilentDevice = &GDefaultSilentDevice;
    GDebugOutDevice = &GDefaultDebugOutDevice;
    GAllocator = &GNullAllocator;
    GFileManagerMain = &GFileManagerNull;
    // The heap is reset after this; the text arena's blocks go with it.
    appForgetConfigArena();
}

namespace
{
enum : s32
{
    kFormatBufferSize = 4096,
    kFeedbackLineSize = 1024,
    kHistorySize = sizeof(GErrorHistory),
};

bool IsCategory(FName Category, EName Name)
{
    return Category == FName(Name);
}
} // namespace

// ---------------------------------------------------------------------------
// Helpers.

void FOutputDevice::LogText(const char* Text)
{
    Serialize(Text, FName(NAME_Log));
}

void FOutputDevice::LogString(const FString& Text)
{
    Serialize(*Text, FName(NAME_Log));
}

void FOutputDevice::Printf(const char* Format, ...)
{
    // vsnprintf keeps at most 4095 characters plus the terminator, so longer text is cut silently.
    // The result goes to Serialize as plain text, not as a format.
    char Buffer[kFormatBufferSize];
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(Buffer, sizeof(Buffer), Format, Args);
    va_end(Args);
    Serialize(Buffer, FName(NAME_Log));
}

void FOutputDevice::CategoryPrintf(FName Category, const char* Format, ...)
{
    char Buffer[kFormatBufferSize];
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(Buffer, sizeof(Buffer), Format, Args);
    va_end(Args);
    Serialize(Buffer, Category);
}

const char* appLogCategoryText(FName Category)
{
    // The table is tested before the name is turned into text, because that lookup needs a built
    // table. Log lines written during early start-up depend on this.
    if (g_bNoFName || GNames.Num() == 0) return "Uninitialized";
    return *Category;
}

// ---------------------------------------------------------------------------
// Standard error.

s32 appLogVerbosityFromText(const char* Text)
{
    if (!Text) return LOGV_Errors;
    if (appStricmp(Text, "all") == 0 || appStricmp(Text, "log") == 0) return LOGV_All;
    if (appStricmp(Text, "warnings") == 0 || appStricmp(Text, "warning") == 0) return LOGV_Warnings;
    // "errors" has no test of its own; it ends here together with every unknown text.
    return LOGV_Errors;
}

// The classes are ordered numbers, from the most severe (0) to the least (2). FStandardErrorDevice
// relies on that order when it compares a class with its verbosity.
s32 appLogCategoryVerbosity(FName Category)
{
    if (IsCategory(Category, NAME_Error) || IsCategory(Category, NAME_Critical) ||
        IsCategory(Category, NAME_FriendlyError))
        return LOGV_Errors;
    if (IsCategory(Category, NAME_Warning) || IsCategory(Category, NAME_ExecWarning) ||
        IsCategory(Category, NAME_ScriptWarning))
        return LOGV_Warnings;
    return LOGV_All;
}

void FStandardErrorDevice::Serialize(const char* Text, FName Category)
{
    if (IsCategory(Category, NAME_Title)) return;
    const s32 Class = appLogCategoryVerbosity(Category);
    // With Verbosity LOGV_Warnings (1), an Error (0) and a Warning (1) pass, while a plain Log
    // line (2) is dropped.
    if (Class > Verbosity) return;
    const char* Prefix = Class == LOGV_Errors ? "error" : Class == LOGV_Warnings ? "warning" : "log";
    const s32 Length = Text ? appStrlen(Text) : 0;
    // Text that already ends its line gets no second newline, which would leave a blank line. Null
    // text counts as empty and still prints its prefix.
    const bool Ends = Length > 0 && Text[Length - 1] == '\n';
    std::fprintf(stderr, "%s: %s%s", Prefix, Text ? Text : "", Ends ? "" : "\n");
    std::fflush(stderr);
}

// Walks the format once and copies it character by character. "%s: 100%% %d" with the single text
// "Save" becomes "Save: 100% %d". Inserted texts are not scanned again, so a "%s" inside one of
// them stays as it is.
void appFillPlaceholders(char* Out, s32 Size, const char* Format, const char* const* Texts, s32 Count)
{
    if (Size <= 0) return;
    s32 Used = 0, Next = 0;
    auto Put = [&](char C)
    {
        // Characters past Size - 1 are dropped, which reserves the last byte for the terminator
        // written at the end.
        if (Used < Size - 1) Out[Used++] = C;
    };
    for (const char* At = Format ? Format : ""; *At; ++At)
    {
        if (At[0] == '%' && At[1] == 's')
        {
            // Next keeps counting past Count, so each surplus "%s" gives an empty text; a null
            // entry in Texts does the same.
            const char* Text = Next < Count && Texts[Next] ? Texts[Next] : "";
            ++Next;
            for (; *Text; ++Text)
                Put(*Text);
            ++At;
        }
        else if (At[0] == '%' && At[1] == '%')
        {
            Put('%');
            ++At;
        }
        else
            Put(*At);
    }
    Out[Used] = 0;
}

// ---------------------------------------------------------------------------
// Debug device.

void FDebugOutputDevice::Serialize(const char* Text, FName)
{
    // The text is printed as it stands: log lines carry names from the disc,
    // and a "%" in them must not be taken as a format.
    appDebugPrint("%s", Text);
}

// ---------------------------------------------------------------------------
// Log file.

FLogFileDevice::FLogFileDevice() : LogArchive(nullptr), WasOpened(0), OpenFailed(0)
{
    // An empty name means "not chosen yet". A name stored here before the first message makes
    // Serialize skip the command line and the default.
    FileName[0] = 0;
}

FLogFileDevice::~FLogFileDevice()
{
    if (LogArchive)
    {
        // Needs LogArchive still set: the call comes back through Serialize, which would otherwise
        // open the file again. For the same reason the archive is deleted only afterwards.
        CategoryPrintf(FName(NAME_Log), "Log file closed, %s", appTimestamp());
        delete LogArchive;
        LogArchive = nullptr;
    }
}

void FLogFileDevice::Serialize(const char* Text, FName Category)
{
    // Runs before the Title test below, so a Title message can open the file although its text is
    // not written.
    if (!LogArchive && !OpenFailed)
    {
        if (!FileName[0])
        {
            appStrncpy(FileName, appBaseDir(), sizeof(FileName));
            const s32 BaseLength = appStrlen(FileName);
            // LOG= is written behind the base directory, ABSLOG= over the whole buffer. A failed
            // ParseKeyText leaves the buffer alone, so when both keys are missing the base
            // directory is still there for the default name to be appended.
            if (!ParseKeyText(appGetCommandLine(), "LOG=", FileName + BaseLength,
                              s32(sizeof(FileName)) - BaseLength) &&
                !ParseKeyText(appGetCommandLine(), "ABSLOG=", FileName, sizeof(FileName)))
            {
                appStrncat(FileName, appGetGameName(), sizeof(FileName));
                appStrncat(FileName, ".log", sizeof(FileName));
            }
        }
        FArchive* Writer =
            GFileManagerMain
                ? GFileManagerMain->CreateFileWriter(FileName, WasOpened ? 0x38 : 0x28, GSilentDevice)
                : nullptr;
        if (!Writer)
        {
            OpenFailed = 1;
            return;
        }
        // Stored before the nested call, which then writes instead of opening.
        LogArchive = Writer;
        WasOpened = 1;
        CategoryPrintf(FName(NAME_Log), "Log file open, %s", appTimestamp());
    }
    if (LogArchive && !IsCategory(Category, NAME_Title))
    {
        const char* CategoryText = appLogCategoryText(Category);
        // The cast is needed because FArchive::Serialize takes one non-const pointer for both
        // reading and writing; a writer only takes bytes from it.
        LogArchive->Serialize(const_cast<char*>(CategoryText), appStrlen(CategoryText));
        LogArchive->Serialize(const_cast<char*>(": "), 2);
        LogArchive->Serialize(const_cast<char*>(Text), appStrlen(Text));
        LogArchive->Serialize(const_cast<char*>("\r\n"), 2);
    }
}

// ---------------------------------------------------------------------------
// Fatal errors.

void FOutputDeviceAnsiError::Serialize(const char* Text, FName Category)
{
    // Every error reaches the log, which the programs print.
    if (GLogDevice && GLogDevice != this) GLogDevice->Serialize(Text, FName(NAME_Error));
    DebugPrint("%s", "*** ");
    DebugPrint("%s", Text);
    DebugPrint("%s", " ***\n");
    // Only the first error gets in here. Later ones are still logged and printed, but leave the
    // category, history and length of the first untouched.
    if (!GCriticalError)
    {
        // Set before the release call, so that an error raised while objects are being released
        // does not enter this block again.
        GCriticalError = 1;
        ErrorCategory = Category;
        if (GReleaseAllOnFatalError) GReleaseAllOnFatalError();
        appStrncpy(GErrorHistory, Text, kHistorySize);
        appStrncat(GErrorHistory, "\r\n\r\n", kHistorySize);
        // Marks the end of the message proper, before anything else is appended. "Disk full" gives
        // 9 + 4 = 13, the four being the two line ends. HandleError cuts here for FriendlyError.
        HistoryLength = static_cast<u32>(appStrlen(GErrorHistory));
        if (GErrorGuarded)
        {
            appStrncat(GErrorHistory, LocalizeError("History", "Core", nullptr), kHistorySize);
            appStrncat(GErrorHistory, ": ", kHistorySize);
        }
        else
        {
            HandleError();
        }
    }
    // Tested again rather than joined with the test above, because later errors skip that block
    // and must still return to a guarded caller or request the quit.
    if (GErrorGuarded)
        appDebugPrint("FOutputDeviceAnsiError::Serialize() wants to throw");
    else
        appRequestQuit();
}

void FOutputDeviceAnsiError::HandleError()
{
    GErrorGuarded = 0;
    GMainLoopRunning = 0;
    GCriticalError = 1;
    // For an unguarded first error this is the second call, after the one in Serialize, so the
    // installed function must cope with having nothing left to release.
    if (GReleaseAllOnFatalError) GReleaseAllOnFatalError();
    // FriendlyError ends the history at the message, dropping what was appended later. Otherwise
    // the terminator goes into the last byte, index 4095, which keeps the whole history. The
    // length test keeps the index inside the array.
    const u32 End = IsCategory(ErrorCategory, NAME_FriendlyError) && HistoryLength < u32(kHistorySize)
                        ? HistoryLength
                        : u32(kHistorySize - 1);
    GErrorHistory[End] = 0;
    DebugPrint("%s", GErrorHistory);
    DebugPrint("%s", "\n\nExiting due to error\n");
}

// ---------------------------------------------------------------------------
// Feedback context.

void FFeedbackContextAnsi::Serialize(const char* Text, FName Category)
{
    char Line[kFeedbackLineSize];
    if (IsCategory(Category, NAME_Title)) return;
    if (IsCategory(Category, NAME_Heading))
    {
        std::snprintf(Line, sizeof(Line), "--------------------%s--------------------", Text);
    }
    else if (IsCategory(Category, NAME_SubHeading))
    {
        std::snprintf(Line, sizeof(Line), "%s...", Text);
    }
    else if (IsCategory(Category, NAME_Error) || IsCategory(Category, NAME_Warning) ||
             IsCategory(Category, NAME_ExecWarning) || IsCategory(Category, NAME_ScriptWarning))
    {
        // With a context the line reads "context : Warning, text"; without one the text stands
        // alone, and the category shows only where the log device adds it.
        if (Context)
        {
            FString ContextText;
            Context->GetContextText(ContextText);
            std::snprintf(Line, sizeof(Line), "%s : %s, %s", *ContextText, *Category, Text);
        }
        else
        {
            appStrncpy(Line, Text, sizeof(Line));
        }
        // Errors are counted here as well, not just warnings.
        WarningCount++;
    }
    else if (IsCategory(Category, NAME_Progress))
    {
        // The carriage return lets the next progress text overwrite this one. Returning here keeps
        // progress out of the log, and the flush shows a line that has no newline yet.
        DebugPrint("%s", Text);
        DebugPrint("%s", "\r");
        std::fflush(stdout);
        return;
    }
    else
    {
        appStrncpy(Line, Text, sizeof(Line));
    }
    DebugPrint("%s", Line);
    DebugPrint("%s", "\n");
    // The log gets the finished line, context and decoration included, under the original
    // category. The test stops endless recursion when this object is itself the log device.
    if (GLogDevice != this) GLogDevice->Serialize(Line, Category);
    std::fflush(stdout);
}

s32 FFeedbackContextAnsi::YesNof(const char*, ...)
{
    // The question's own text is not shown. The message goes out as a warning, so each call also
    // raises WarningCount.
    Serialize("WARNING : FFeedbackContextAnsi::YesNof() not supported on PSP", FName(NAME_Warning));
    return 1;
}

void FFeedbackContextAnsi::BeginProgress()
{
    // Progress sections nest: after two begins and one end the depth is 1 and GProgressActive
    // stays set. Each begin needs its matching EndProgress.
    ProgressDepth++;
    GProgressActive = ProgressDepth > 0;
}

void FFeedbackContextAnsi::EndProgress()
{
    ProgressDepth--;
    GProgressActive = ProgressDepth > 0;
}

s32 FFeedbackContextAnsi::UpdateProgressf(s32, s32, const char* Format, ...)
{
    char Buffer[kFormatBufferSize];
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(Buffer, sizeof(Buffer), Format, Args);
    va_end(Args);
    return 1;
}

bool appCheckOrReport(bool Condition, const char* Expression)
{
    if (Condition) return true;
    // Passed through "%s" because an expression such as "Size % 4 == 0" holds a percent sign that
    // must not be read as a format.
    appTrace(6, "%s", Expression);
    // With FOutputDeviceAnsiError installed, a failed check is a fatal error like any other, and
    // the program is asked to quit unless GErrorGuarded is set.
    GErrorDevice->Serialize(Expression, FName(NAME_Error));
    return false;
}
