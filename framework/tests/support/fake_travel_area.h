// Test support: a communication structure of the test's own in place of the
// launcher's record while it lives: zeroed, with the magic and the size, so
// the 8192-byte travel-data area takes what the travel code writes and gives
// back what a test stores there.
#pragma once

#include "platform/psp/base/communication_structure.h"

#include <cstring>
#include <vector>

class FFakeTravelArea
{
public:
    FFakeTravelArea() : Saved(CommunicationStructurePtr)
    {
        std::memset(static_cast<void*>(&Record), 0, sizeof(Record));
        Record.Magic = kCommunicationStructureMagic;
        Record.Size = kCommunicationStructureSize;
        CommunicationStructurePtr = &Record;
    }
    ~FFakeTravelArea() { CommunicationStructurePtr = Saved; }
    FFakeTravelArea(const FFakeTravelArea&) = delete;
    FFakeTravelArea& operator=(const FFakeTravelArea&) = delete;

    // The bytes stored in the travel-data area.
    std::vector<u8> Stored() const
    {
        return std::vector<u8>(Record.TravelData, Record.TravelData + Record.TravelDataSize);
    }
    // Stores Bytes as the other program would have left them.
    void Store(const std::vector<u8>& Bytes)
    {
        Record.TravelDataSize = u32(Bytes.size());
        if (!Bytes.empty()) std::memcpy(Record.TravelData, Bytes.data(), Bytes.size());
    }

    CommunicationStructure Record;

private:
    CommunicationStructure* Saved;
};
