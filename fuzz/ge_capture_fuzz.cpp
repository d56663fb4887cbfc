// A recorded GE list (the software GE's capture file): parsed, and what
// parses is stored again and parses to the same recording.
#include "platform/host/ge/ge_capture.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    host::ge::Capture C;
    if (!host::ge::ParseCapture(Data, Size, C)) return 0;
    const host::ge::CaptureBytes Stored = host::ge::SerializeCapture(C);
    host::ge::Capture Again;
    if (!host::ge::ParseCapture(Stored.data(), Stored.size(), Again)) __builtin_trap();
    if (Again.ListAddress != C.ListAddress || Again.Spans.size() != C.Spans.size() ||
        Again.StartRegisters != C.StartRegisters)
        __builtin_trap();
    for (size_t I = 0; I < C.Spans.size(); ++I)
        if (Again.Spans[I].Address != C.Spans[I].Address || Again.Spans[I].Bytes != C.Spans[I].Bytes)
            __builtin_trap();
    return 0;
}
