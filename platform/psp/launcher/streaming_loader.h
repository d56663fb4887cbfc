// The streaming loader: after the volatile memory was given back (suspend,
// standby, a system dialog) it reloads the offline display lists' vertex and
// texture pools from the map's ".dsl" archive, 1 KB per main-loop pass while
// the main loop holds game frames back, then patches the recorded lists for
// the new addresses. One instance; the launcher enables it in the link-list
// and memory-image modes ("-ul", "-ufl", "-mfl"), which installs it in
// GStreamingLoader. Main thread only (the power callback runs there too).
#pragma once

#include "platform/psp/base/launcher_arena.h"

class FArchive;
class FFileManager;

class StreamingLoader final : public FStreamingLoaderControl
{
public:
    static constexpr s32 kStepBytes = 1024;

    // The singleton, made on first use: no name, nothing open, disabled, in
    // state Started.
    static StreamingLoader* GetInstance();
    // Drops the singleton (a soft restart rebuilds the heap it lives in) and
    // uninstalls it.
    static void Forget();

    void SetArchiveName(const char* Name);
    void SetFileManager(FFileManager* Files) { FileManager = Files; }
    // Turns the loader on and installs it in GStreamingLoader.
    void Enable();

    s32 GetState() override { return m_internalState; }
    // Called by the arena's lock: from Started straight to Idle; from a
    // stopped state the pools are allocated again and recovery begins.
    void Start() override;
    // Called by the arena's unlock: a recovery under way is dropped.
    void Stop(bool Halt) override;
    // Stopped or StoppedHalted become DelayRecovering; others stay.
    void DelayRecovering() override;
    // One step: 1 KB of the archive while recovering. The state after it, or
    // 0 while disabled.
    s32 Step() override;

    char ArchiveName[256] = {};
    FFileManager* FileManager = nullptr;
    FArchive* m_readingArchiveFile = nullptr;
    u8* m_writingPointerInMemory = nullptr;
    u8* SecondPart = nullptr;
    u8* FirstPart = nullptr;
    u8 ReadBuffer[kStepBytes] = {};
    s32 m_amountOfDataToBeRead = 0;
    s32 Enabled = 0;
    s32 Phase = 0;
    s32 m_internalState = SLS_Started;

private:
    void CloseReader();
    // The archive's 4-byte word before each part.
    void SkipWord();
    static StreamingLoader* ms_Instance;
};
