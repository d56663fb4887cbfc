// Fuzz target: what the host's ad hoc network reads from other programs: a
// station's registry record (text), a datagram's header, a station's beacon
// on a local network and what a directory carries across a relaunch. A
// record, beacon or carried directory that reads back whole must read back
// the same after it is written again.
#include "fuzz/support/fuzz_support.h"
#include "platform/host/net/psp_net_adhoc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    host::AdhocDatagramHeader Header;
    if (host::ParseAdhocDatagram(Data, Size, &Header) && std::memcmp(Header.Address, Data, 6) != 0)
        std::abort();

    host::AdhocStationRecord Beacon;
    bool Leaving = false;
    if (host::ParseAdhocBeacon(Data, Size, &Beacon, &Leaving))
    {
        const std::vector<uint8_t> Again = host::EncodeAdhocBeacon(Beacon, Leaving);
        if (Again.size() != Size || std::memcmp(Again.data(), Data, Size) != 0) std::abort();
        // A key never follows itself: a leaving beacon must show the key
        // that comes after the last one taken.
        host::AdhocStationKeys Keys;
        Keys.Anchor(Beacon.Key, 0);
        if (Keys.Leave(Beacon.Key, 0) && host::HashAdhocBeaconKey(Beacon.Key) != Beacon.Key) std::abort();
    }

    host::AdhocCarried Carried;
    if (host::ParseAdhocCarried(Data, Size, &Carried))
    {
        const std::vector<uint8_t> Again = host::EncodeAdhocCarried(Carried);
        if (Again.size() != Size || std::memcmp(Again.data(), Data, Size) != 0) std::abort();
    }

    host::AdhocStationRecord Record;
    if (!host::ParseAdhocStationRecord(std::string(reinterpret_cast<const char*>(Data), Size), &Record))
        return 0;
    host::AdhocStationRecord Again;
    if (!host::ParseAdhocStationRecord(host::FormatAdhocStationRecord(Record), &Again)) std::abort();
    if (Again.Process != Record.Process || Again.Group != Record.Group || Again.Hosts != Record.Hosts ||
        std::memcmp(Again.Address, Record.Address, 6) != 0 || Again.Datagram != Record.Datagram ||
        Again.Listen != Record.Listen || Again.Product.type != Record.Product.type ||
        std::memcmp(Again.Product.data, Record.Product.data, sizeof(Record.Product.data)) != 0)
        std::abort();
    return 0;
}
