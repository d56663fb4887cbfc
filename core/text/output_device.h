// Output devices: every text the engine writes, from a log line to a fatal
// error, goes to a device's Serialize(text, category), where the category is a
// name of the name table (Log, Warning, Error, Title, ...). Code never writes
// to a console or a file directly; it writes to one of the devices behind the
// service globals below, each of which starts out as a do-nothing device so
// that code running before Core start-up can log safely.
#pragma once

#include "core/base/core_types.h"
#include "core/text/names.h"

class FArchive;
class FString;
class UObject;

class FOutputDevice
{
public:
    virtual ~FOutputDevice() {}
    virtual void Serialize(const char* Text, FName Category) = 0;

    // Helpers, each ending in one Serialize call. Formatting is bounded to a
    // 4096-byte buffer.
    void LogText(const char* Text);
    void LogString(const FString& Text);
    void Printf(const char* Format, ...) __attribute__((format(printf, 2, 3)));
    void CategoryPrintf(FName Category, const char* Format, ...) __attribute__((format(printf, 3, 4)));
};

class FOutputDeviceError : public FOutputDevice
{
public:
    virtual void HandleError() = 0;
};

// Gives the feedback context a text to put in front of warnings and errors.
class FContextSource
{
public:
    virtual void GetContextText(FString& Out) = 0;

protected:
    ~FContextSource() = default;
};

// An output device that can also ask questions and track progress.
class FFeedbackContext : public FOutputDevice
{
public:
    virtual s32 YesNof(const char* Format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void BeginProgress() = 0;
    virtual void EndProgress() = 0;
    virtual s32 UpdateProgressf(s32 Done, s32 Total, const char* Format, ...)
        __attribute__((format(printf, 4, 5))) = 0;
    virtual void SetContext(FContextSource* Context) = 0;
    virtual void Hook7() {}
    virtual void Hook8() {}
    virtual void Hook9() {}
    virtual void ReportLevelProblem(s32 Kind, UObject* Object, const char* Text) = 0;
};

// ---------------------------------------------------------------------------
// Implementations.

// Drops everything; the default behind GLogDevice and GSilentDevice.
class FSilentOutputDevice : public FOutputDevice
{
public:
    void Serialize(const char*, FName) override {}
};

// Prints the text through appDebugPrint, ignoring the category.
class FDebugOutputDevice : public FOutputDevice
{
public:
    void Serialize(const char* Text, FName Category) override;
};

// An error device that ignores errors; the default behind GErrorDevice.
class FSilentErrorDevice : public FOutputDeviceError
{
public:
    void Serialize(const char*, FName) override {}
    void HandleError() override {}
};

// Appends "Category: text\r\n" lines to a log file through GFileManagerMain.
// The file is opened on the first message, named by "LOG=" (under the base
// directory) or "ABSLOG=" on the command line, else the game name plus
// ".log"; Title messages never reach it. A file that cannot be opened
// silences the device for good.
class FLogFileDevice : public FOutputDevice
{
public:
    FLogFileDevice();
    // Writes the "Log file closed" line when the file is open, then closes it.
    ~FLogFileDevice() override;
    void Serialize(const char* Text, FName Category) override;

    FArchive* LogArchive;
    char FileName[1024];
    u32 WasOpened;
    u32 OpenFailed;
};

// The fatal-error device. The first error enters the critical-error state
// for good, releases all objects (through GReleaseAllOnFatalError) and keeps
// its message in GErrorHistory. While GErrorGuarded is set the caller gets
// control back and must leave its operation by itself; otherwise HandleError
// runs and the program is asked to quit.
class FOutputDeviceAnsiError : public FOutputDeviceError
{
public:
    void Serialize(const char* Text, FName Category) override;
    // Leaves the guarded state, ends the main loop and finishes the history
    // (FriendlyError keeps only the message).
    void HandleError() override;

    u32 HistoryLength = 0;
    FName ErrorCategory = FName::FromNumber(0);
};

// The console feedback context: formats warnings (with the context text in
// front), headings and progress lines, prints them through the debug print
// and passes them on to GLogDevice. Questions are answered yes.
class FFeedbackContextAnsi : public FFeedbackContext
{
public:
    void Serialize(const char* Text, FName Category) override;
    s32 YesNof(const char* Format, ...) override;
    void BeginProgress() override;
    void EndProgress() override;
    s32 UpdateProgressf(s32 Done, s32 Total, const char* Format, ...) override
        __attribute__((format(printf, 4, 5)));
    void SetContext(FContextSource* InContext) override { Context = InContext; }
    void ReportLevelProblem(s32, UObject*, const char*) override {}

    s32 ProgressDepth = 0;
    s32 WarningCount = 0;
    FContextSource* Context = nullptr;
};

// The text a device prints for a category: the name's text. The log file
// uses "Uninitialized" while the name table is not built (always so in the
// hashed-name mode).
const char* appLogCategoryText(FName Category);

// How much of the log the standard-error device prints: errors only, also
// warnings (and the package loader's reports), or every line.
enum ELogVerbosity : s32
{
    LOGV_Errors = 0,
    LOGV_Warnings = 1,
    LOGV_All = 2,
};
// The verbosity a text names ("errors", "warnings", "all"); LOGV_Errors for
// null or anything else.
s32 appLogVerbosityFromText(const char* Text);
// The class of a log category: LOGV_Errors for Error, Critical and
// FriendlyError, LOGV_Warnings for the warning categories, LOGV_All otherwise.
s32 appLogCategoryVerbosity(FName Category);

// The programs' log device: prints "error: text", "warning: text" or
// "log: text" lines on standard error, each category from its verbosity
// (appLogCategoryVerbosity) on; Title lines never.
class FStandardErrorDevice : public FOutputDevice
{
public:
    explicit FStandardErrorDevice(s32 InVerbosity) : Verbosity(InVerbosity) {}
    void Serialize(const char* Text, FName Category) override;

    s32 Verbosity;
};

// Fills a localised message: each "%s" takes the next of Count texts (an
// empty text when they run out), "%%" is a percent sign, and any other "%"
// sequence is copied as it stands, so a damaged localisation file cannot
// make the formatting read arguments that were never given. Out is always
// terminated within Size.
void appFillPlaceholders(char* Out, s32 Size, const char* Format, const char* const* Texts, s32 Count);

// A failed engine check that the caller survives: the expression text is
// traced at level 6 and reported through GErrorDevice (which keeps it in
// GErrorHistory); the caller leaves its operation by itself. Condition.
bool appCheckOrReport(bool Condition, const char* Expression);

// Service globals (reset by the service-global reset, except GFeedback).
extern FOutputDevice* GLogDevice;
extern FOutputDeviceError* GErrorDevice;
extern FOutputDevice* GSilentDevice;
extern FOutputDevice* GDebugOutDevice;
extern FFeedbackContext* GFeedback;

// Error state.
extern char GErrorHistory[4096];
extern s32 GCriticalError;
extern s32 GErrorGuarded;
extern s32 GProgressActive;

// The do-nothing objects behind the service globals.
extern FSilentOutputDevice GDefaultLogDevice;
extern FSilentErrorDevice GDefaultErrorDevice;
extern FSilentOutputDevice GDefaultSilentDevice;
extern FDebugOutputDevice GDefaultDebugOutDevice;

// Puts GLogDevice, GErrorDevice, GSilentDevice, GDebugOutDevice, GAllocator
// and GFileManagerMain back on their do-nothing objects before a restart
// within the same process. Deletes nothing; GFeedback, GConfigCache and
// GFileManagerAlt stay.
void appResetServiceGlobals();

// Releases every object on the first fatal error. The object system installs
// it; null (nothing to release) until then.
extern void (*GReleaseAllOnFatalError)();

// Debug-console print; prints nothing in this build.
void appDebugPrint(const char* Format, ...) __attribute__((format(printf, 1, 2)));
