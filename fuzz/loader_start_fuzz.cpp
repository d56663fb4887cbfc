// Fuzz target: the verdict on a start by the loader ("-uEdram") over a
// video-memory file, its size and its record at 0x110000 read as the start
// reads them. An input is the file: its first four bytes (little-endian) give
// how many zero bytes lead it (up to the record's end), the rest follows them;
// an input shorter than four bytes is the whole file. What must hold: a file
// that ends before the record's end is refused whatever it holds; a record
// the verdict takes asks for no mode this host does not serve; the message
// and notes are terminated within their buffers.
#include "platform/psp/base/communication_structure.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    constexpr size_t kRecordEnd = size_t(kCommunicationStructureVramOffset) + kCommunicationStructureSize;
    std::vector<u8> File;
    if (Size < 4)
        File.assign(Data, Data + Size);
    else
    {
        u32 Lead = 0;
        std::memcpy(&Lead, Data, 4);
        File.assign(size_t(Lead % (kRecordEnd + 1)), 0);
        File.insert(File.end(), Data + 4, Data + Size);
    }

    char Message[640];
    char Notes[1024];
    const char* Fault = LoaderFileFault(File.data(), File.size(), "fuzz.vram", Message, sizeof(Message),
                                        Notes, sizeof(Notes));
    if (!std::memchr(Message, 0, sizeof(Message)) || !std::memchr(Notes, 0, sizeof(Notes))) __builtin_trap();
    if (Fault && Fault != Message) __builtin_trap();
    if (File.size() < kRecordEnd && !Fault) __builtin_trap();
    if (!Fault)
    {
        CommunicationStructure Record;
        std::memcpy(&Record, File.data() + kCommunicationStructureVramOffset, sizeof(Record));
        if (Record.Magic != kCommunicationStructureMagic || Record.Size != kCommunicationStructureSize ||
            Record.NextUseLinkList || Record.NextUseMemoryImage)
            __builtin_trap();
    }
    return 0;
}
