// Fuzz target: the tuning tool's command records read from the host pipe,
// {u32 command, u32 value} each: global commands fill the tuning block, zone
// commands name a zone by index and are refused past the zone count, and a
// read that ends inside a record is reported, never applied.
#include "fuzz/support/fuzz_support.h"
#include "platform/psp/base/host_pipe.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// Hands the fuzz bytes to the poll as one read of the pipe.
class FFuzzPipe : public FDialerPipeIo
{
public:
    s32 Open(const char*) override { return 1; }
    s32 Read(s32, void* Out, u32 Capacity) override
    {
        const u32 Count = Size < Capacity ? u32(Size) : Capacity;
        if (Count) std::memcpy(Out, Data, Count);
        return s32(Count);
    }
    s32 Write(s32, const void*, u32 Count) override { return s32(Count); }
    void Close(s32) override {}
    const uint8_t* Data = nullptr;
    size_t Size = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FuzzStartEngineHeap("host_pipe_fuzz");
    static FFuzzPipe Pipe;
    Pipe.Data = Data;
    Pipe.Size = Size;
    FDialerPipeIo* const SavedIo = GDialerPipeIo;
    GDialerPipeIo = &Pipe;
    GDialerPipe = 1;
    GDialerConnected = 1;
    GDialerZoneCount = 0;
    PollDialerPipe();
    GDialerPipe = -1;
    GDialerConnected = 0;
    GDialerPipeIo = SavedIo;
    return 0;
}
