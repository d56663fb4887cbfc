#include "platform/host/ge/ge_recorder.h"

#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_gu.h"

namespace host
{
GeRecorder* GActiveGeRecorder = nullptr;

GeRecorder::GeRecorder() : Previous(GActiveGeRecorder)
{
    GActiveGeRecorder = this;
}

GeRecorder::~GeRecorder()
{
    GActiveGeRecorder = Previous;
}

// The records live in the host's memory: the engine heap they would
// otherwise come from is rebuilt by a restart within the program.
void GeRecorder::NoteReservation(uint32_t Bytes)
{
    SystemAllocationScope HostMemory;
    Reservations.push_back({Bytes, GuWriteAddress()});
}

void GeRecorder::NoteList(uint32_t Address, bool Head)
{
    SystemAllocationScope HostMemory;
    Lists.push_back({Address, Head});
}

void GeRecorder::Clear()
{
    Reservations.clear();
    Lists.clear();
    Syncs = 0;
}

ge::DecodedList GeRecorder::DecodeQueued(size_t Index) const
{
    return Index < Lists.size() ? ge::DecodeList(Lists[Index].Address) : ge::DecodedList{};
}
} // namespace host
