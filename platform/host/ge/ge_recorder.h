// Test double of the graphics engine's side: while a GeRecorder exists it
// logs every list handed to the GE, every GE sync, and every reservation of
// the display-list command budget, apart from the command words, since a
// reservation only counts bytes. Costs one pointer test per reservation when
// no recorder exists.
#pragma once

#include "platform/host/ge/ge_commands.h"

#include <cstdint>
#include <vector>

namespace host
{
class GeRecorder
{
public:
    GeRecorder();
    ~GeRecorder();
    GeRecorder(const GeRecorder&) = delete;
    GeRecorder& operator=(const GeRecorder&) = delete;

    struct Reservation
    {
        uint32_t Bytes;
        uint32_t WriteAddress; // GE address the library was about to write at
    };
    struct QueuedList
    {
        uint32_t Address;
        bool Head;
    };
    std::vector<Reservation> Reservations;
    std::vector<QueuedList> Lists;
    uint32_t Syncs = 0;

    void NoteReservation(uint32_t Bytes);
    void NoteList(uint32_t Address, bool Head);
    void Clear();
    // The list queued n-th, decoded.
    ge::DecodedList DecodeQueued(size_t Index) const;

private:
    GeRecorder* Previous;
};

extern GeRecorder* GActiveGeRecorder;

inline void NoteGeReservation(uint32_t Bytes)
{
    if (GActiveGeRecorder) [[unlikely]]
        GActiveGeRecorder->NoteReservation(Bytes);
}
} // namespace host
