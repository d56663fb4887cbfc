// Shared by the fuzz targets: every input runs over a freshly reset Core, as
// the launcher's restart leaves it (a new engine heap, a new name table, a
// started object system), so any finding reproduces from its input alone. A
// failed fatal check ends the input instead of the process (it is the
// engine's reported failure, not a fault); each distinct check is noted once
// on stderr.
#pragma once

#include "core/base/core_types.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

// Maps the console memory; the first thing every target's process does.
void FuzzInit(int* argc, char*** argv);

// For targets that need the engine heap but no Core: maps the console memory
// and sets the heap up over the launcher's heap area in GAllocator, once per
// process; later calls do nothing.
void FuzzStartEngineHeap(const char* ProgramName);

// A fresh folder for this process's files (ProgramName_XXXXXX in the system's
// temporary folder, TMPDIR when set), removed with everything in it when the
// process exits, and by a watcher process once it has gone however it ended
// (libFuzzer leaves through _Exit at a crash, a time-out or an interrupt,
// skipping the exit handlers). A folder that cannot be made ends the process.
std::string FuzzTempFolder(const char* ProgramName);

// Brings up a fresh Core for one input (Hashed: the hashed-name mode) and
// hands it back to the C library when the scope ends.
class FFuzzCore
{
public:
    explicit FFuzzCore(bool Hashed = false);
    ~FFuzzCore();
    FFuzzCore(const FFuzzCore&) = delete;
    FFuzzCore& operator=(const FFuzzCore&) = delete;
};

// Thrown by a failed fatal check while a target runs.
struct FFuzzFatalCheck : std::exception
{
};

// Runs Body; a failed fatal check inside ends it.
template <class F> void FuzzGuarded(F&& Body)
{
    try
    {
        Body();
    }
    catch (const FFuzzFatalCheck&)
    {
    }
}

// Reads an input front to back; past its end every read gives zeros.
class FFuzzInput
{
public:
    FFuzzInput(const uint8_t* InData, size_t InSize) : Data(InData), Size(InSize) {}
    u8 Byte() { return At < Size ? Data[At++] : 0; }
    u32 Word()
    {
        u32 W = 0;
        for (int i = 0; i < 4; i++)
            W |= u32(Byte()) << (8 * i);
        return W;
    }
    // Up to Count bytes from here; Taken says how many there were.
    const uint8_t* Take(size_t Count, size_t& Taken)
    {
        const uint8_t* Start = Data + At;
        Taken = Count < Size - At ? Count : Size - At;
        At += Taken;
        return Start;
    }
    size_t Left() const { return Size - At; }
    const uint8_t* Rest() const { return Data + At; }

private:
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
};
