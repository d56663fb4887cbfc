// Fuzz target: what a relaunched program does with a carried key-chain
// record that parses. The input's first two bytes give the record's length,
// the record follows; the directory takes it on, then receives beacons the
// rest of the input makes: fuzzed bytes, and beacons in a carried station's
// name, from its address or another, with its carried key or made-up keys,
// as time passes. No such beacon brings a carried station back or takes
// another: only the next keys of a station's own chain could, and the
// carried record holds the last key taken, never one after it.
#include "fuzz/support/fuzz_support.h"
#include "platform/host/net/psp_net_adhoc.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
host::AdhocStationRecord InNameOf(const host::AdhocCarried::Station& Station, uint8_t Port)
{
    host::AdhocStationRecord R;
    std::memcpy(R.Address, Station.Address, 6);
    R.Group = "FUZZ";
    std::memcpy(R.Product.data, "ULES00000", 9);
    R.Datagram.push_back({uint16_t(1 + Port), uint16_t(40000 + Port)});
    R.Key = Station.Key;
    return R;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 2) return 0;
    const size_t Length = std::min<size_t>(size_t(Data[0]) | size_t(Data[1]) << 8, Size - 2);
    host::AdhocCarried Carried;
    if (!host::ParseAdhocCarried(Data + 2, Length, &Carried)) return 0;
    FFuzzInput In(Data + 2 + Length, Size - 2 - Length);

    uint64_t NowUs = 1'000'000'000;
    host::AdhocBeaconDirectory Directory;
    Directory.Resume(Carried, NowUs);
    std::vector<std::array<uint8_t, 6>> Watched;
    for (const host::AdhocCarried::Station& Station : Carried.Stations)
        Watched.push_back({Station.Address[0], Station.Address[1], Station.Address[2], Station.Address[3],
                           Station.Address[4], Station.Address[5]});
    const auto NoneThere = [&]
    {
        for (const auto& Address : Watched)
        {
            host::AdhocStationRecord Held;
            if (Directory.Lookup(Address.data(), NowUs, &Held)) __builtin_trap();
        }
    };
    NoneThere();
    for (int Step = 0; Step < 128 && In.Left() > 0; Step++)
    {
        const uint8_t Op = In.Byte();
        std::vector<uint8_t> Beacon;
        uint32_t FromIp = 0x0A000000u | In.Byte();
        switch (Op & 3)
        {
        case 0: // time passes, up to 25 s
            NowUs += uint64_t(In.Byte()) * 100'000;
            continue;
        case 1: // fuzzed bytes
        {
            const size_t Bytes = In.Byte();
            for (size_t I = 0; I < Bytes && In.Left() > 0; I++)
                Beacon.push_back(In.Byte());
            break;
        }
        case 2: // a carried station's name with its carried key, or a made-up one
        case 3:
        {
            if (Carried.Stations.empty()) continue;
            const host::AdhocCarried::Station& Station =
                Carried.Stations[In.Byte() % Carried.Stations.size()];
            host::AdhocStationRecord Sent = InNameOf(Station, In.Byte());
            if ((Op & 3) == 3)
                for (uint8_t& B : Sent.Key)
                    B = In.Byte();
            if (Op & 4) FromIp = Station.Ipv4;
            // The station's address carries its machine's address's low byte.
            if (Op & 8) Sent.Address[2] = uint8_t(FromIp);
            Beacon = host::EncodeAdhocBeacon(Sent, (Op & 16) != 0);
            break;
        }
        }
        Directory.Receive(Beacon.data(), Beacon.size(), FromIp, NowUs);
        NowUs += 1000;
        NoneThere();
    }
    return 0;
}
