// The small native classes of the Core package besides reflection, linkers
// and factories: the subsystem base with its command interface, the system
// object (search paths, suppressed log names, the basic console commands),
// the commandlet base with its script entry, the abstract language class and
// the text buffer, an object that collects text like an output device.
//
// Costs: nothing runs per frame; a command parse walks its text once; a text
// buffer grows its string on every write. All of it lives on the main thread.
#pragma once

#include "core/object/object.h"
#include "core/script/script.h"

#include <cstring>

// The command interface of subsystems: a console command offered to an
// object; true when the command was handled.
class FExec
{
public:
    virtual bool Exec(const char* Command, FOutputDevice& Ar) = 0;

protected:
    ~FExec() = default;
};

// Base of the engine's subsystems (audio, input, save-game and network
// devices...). Abstract: objects of it are only made through subclasses.
class USubsystem : public UObject, public FExec
{
    DECLARE_CLASS(USubsystem, UObject, CLASS_Abstract | CLASS_Transient, Core)
    USubsystem() {}
    virtual void TickSubsystem(float DeltaSeconds) { (void)DeltaSeconds; } // 29
};

// The system object GSys: holds the configured package search paths and the
// names whose log output is suppressed, and answers "EXIT" and "DEBUG ...".
class USystem : public USubsystem
{
    DECLARE_CLASS(USystem, USubsystem, CLASS_Config, Core)
    USystem();
    // Declares the configuration properties on the class.
    void StaticConstructor();

    void TickSubsystem(float DeltaSeconds) override { (void)DeltaSeconds; }
    // Runs ExecCommand.
    bool Exec(const char* Command, FOutputDevice& Ar) override { return ExecCommand(Command, Ar); }
    // Words match whole and case-insensitively: "EXIT" asks the main loop to
    // quit; "DEBUG CRASH/GPF/RECURSE/EATMEM" only report; anything else is
    // left to the next handler (false).
    virtual bool ExecCommand(const char* Command, FOutputDevice& Ar); // 30

    s32 Started; // 1 once constructed
    s32 PurgeCacheDays;
    FString SavePath;
    FString CachePath;
    FString CacheExt;
    TArray<FString> Paths;
    TArray<FName> Suppress;
    u32 SpareWord;
};

// Base of command-line programs: script classes derived from it implement
// the event "Main".
class UCommandlet : public UObject
{
    DECLARE_CLASS(UCommandlet, UObject, CLASS_Abstract | CLASS_Transient | CLASS_Localized, Core)
    UCommandlet() {}
    void StaticConstructor();
    // Calls the script event Main with Params; 0 when no such event runs.
    virtual s32 Main(const char* Params); // 29
    // The script native Main(string) -> int.
    DECLARE_NATIVE(Main)
    // The look-up of this class's natives by export name (a GNativeLookups entry).
    static FNativeEntry* FindNative(const char* Text);

    // Fields of the script class Commandlet.
    FString HelpCmd;
    FString HelpOneLiner;
    FString HelpUsage;
    FString HelpWebLink;
    FString HelpParm[16];
    FString HelpDesc[16];
    u32 CommandletFlags;
};

// A language of the localisation files; nothing beyond its registration.
class ULanguage : public UObject
{
    DECLARE_CLASS(ULanguage, UObject, CLASS_Abstract | CLASS_Transient, Core)
    ULanguage() {}
};

// Text held by an object. Written through its output-device side, it appends
// every text to BufferText without separators and ignores the category.
class UTextBuffer : public UObject, public FOutputDevice
{
    DECLARE_CLASS(UTextBuffer, UObject, 0, Core)
    explicit UTextBuffer(const char* InText = nullptr);
    void Serialize(FArchive& Ar) override;
    void Serialize(const char* Text, FName Category) override;

    s32 Pos;
    s32 Top;
    FString BufferText;
};

// Installs the system object's start-up steps and the Core classes of this
// family in their start-up places (idempotent; also done at static
// initialisation).
void appInstallUtilityClasses();

// ---------------------------------------------------------------------------
// Implementation details.
