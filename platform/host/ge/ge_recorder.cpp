#include "platform/host/ge/ge_recorder.h"

#include "platform/host/psp_gu.h"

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

void GeRecorder::NoteReservation(uint32_t Bytes)
{
    Reservations.push_back({Bytes, GuWriteAddress()});
}

void GeRecorder::NoteList(uint32_t Address, bool Head)
{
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
