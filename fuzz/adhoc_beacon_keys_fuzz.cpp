// Fuzz target: the beacon key chains as a local network directory takes
// them, from a stream of beacons of several stations. Each station sends
// the keys of its own chain from its own address (some lost on the way, now
// and then a leaving); strangers send beacons in the stations' names with
// made-up keys or with copies of keys the directory took (also once it has
// forgotten the station), from the station's address or another. The
// input picks who sends what and how time passes. Whatever it picks, the
// record the directory holds for a station is always one its own beacons
// brought, never a stranger's.
#include "fuzz/support/fuzz_support.h"
#include "platform/host/net/psp_net_adhoc.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr int kBeaconStations = 3;
constexpr uint8_t kOwnMark = 'O', kStrangerMark = 'S';

struct FBeaconStation
{
    host::AdhocStationRecord Record;
    host::AdhocKeyChain Chain;
    std::vector<host::AdhocBeaconKey> Taken; // the keys of the records the directory held
    uint64_t TakenUs = 0;                    // when the last of them was held
};

uint32_t StationIp(int Station)
{
    return 0x0A000010u + uint32_t(Station); // 10.0.0.16 and on
}

host::AdhocStationRecord BeaconRecord(int Station, uint8_t Mark, uint8_t Port)
{
    host::AdhocStationRecord R;
    R.Address[0] = 0x02;
    R.Address[2] = uint8_t(StationIp(Station));
    R.Address[5] = uint8_t(Station);
    R.Group = "FUZZ";
    R.Hosts = Station == 0;
    std::memcpy(R.Product.data, "ULES00000", 9);
    R.Product.data[8] = char(Mark);
    R.Datagram.push_back({uint16_t(1 + Port), uint16_t(40000 + Port)});
    return R;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzInput In(Data, Size);
    host::AdhocBeaconDirectory Directory;
    std::vector<FBeaconStation> Stations;
    for (int I = 0; I < kBeaconStations; I++)
    {
        host::AdhocBeaconKey Secret = {};
        Secret[0] = uint8_t(I + 1);
        Secret[1] = In.Byte(); // each input its own chains
        Stations.push_back({BeaconRecord(I, kOwnMark, 0), host::AdhocKeyChain(Secret, 512), {}});
    }
    uint64_t NowUs = 1'000'000;
    for (int Step = 0; Step < 256 && In.Left() > 0; Step++)
    {
        const uint8_t Op = In.Byte();
        FBeaconStation& S = Stations[size_t((Op >> 4) % kBeaconStations)];
        const int Station = int(&S - Stations.data());
        bool Leaving = false;
        uint32_t FromIp = StationIp(Station);
        host::AdhocStationRecord Sent;
        switch (Op & 7)
        {
        case 0: // time passes, up to 6.4 s
            NowUs += uint64_t(In.Byte()) * 25'000;
            continue;
        case 1: // the station's next beacons, some lost on the way
        case 2:
        {
            const uint8_t Lost = In.Byte() % 4;
            if (S.Chain.Left() <= Lost) continue;
            for (uint8_t I = 0; I < Lost; I++)
                S.Chain.Next();
            Sent = BeaconRecord(Station, kOwnMark, In.Byte());
            Sent.Key = S.Chain.Next();
            Leaving = (Op & 7) == 2 && (Op & 8);
            break;
        }
        case 3: // a stranger's made-up key
        case 4:
            Sent = BeaconRecord(Station, kStrangerMark, In.Byte());
            for (uint8_t& B : Sent.Key)
                B = In.Byte();
            Leaving = (Op & 7) == 4;
            break;
        case 5: // a stranger's copy of a key the directory took
        case 6:
        case 7:
        {
            // (A directory remembers a station's keys for kAdhocRevealedUs
            // after its last: copies older than that may take its name.)
            if (S.Taken.empty() || NowUs + 2'000'000 > S.TakenUs + host::kAdhocRevealedUs) continue;
            Sent = BeaconRecord(Station, kStrangerMark, In.Byte());
            Sent.Key = S.Taken[In.Byte() % S.Taken.size()];
            Leaving = (Op & 7) == 6;
            if ((Op & 7) == 7) FromIp += 0x100; // from another machine
            break;
        }
        }
        // Strangers also send from another machine whose address ends alike.
        if (Op & 8 && (Op & 7) >= 3) FromIp ^= 0x01000000;
        const std::vector<uint8_t> Beacon = host::EncodeAdhocBeacon(Sent, Leaving);
        Directory.Receive(Beacon.data(), Beacon.size(), FromIp, NowUs);
        NowUs += 1000;
        for (FBeaconStation& Each : Stations)
        {
            host::AdhocStationRecord Held;
            if (!Directory.Lookup(Each.Record.Address, NowUs, &Held)) continue;
            if (uint8_t(Held.Product.data[8]) != kOwnMark) __builtin_trap();
            if (Each.Taken.empty() || Each.Taken.back() != Held.Key)
            {
                Each.Taken.push_back(Held.Key);
                Each.TakenUs = NowUs;
            }
        }
    }
    return 0;
}
