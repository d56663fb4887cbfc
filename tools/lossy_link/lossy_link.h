// Two consoles on two machines, on one Linux machine: network namespaces
// joined by virtual Ethernet (ip netns, which needs root and iproute2), and
// a relay in the link's namespace that carries every Ethernet frame from one
// side to the other but loses, doubles or holds back the game's datagrams
// (UDP to the ad hoc ports after the beacon port, 40609 to 40863) at given
// rates. The two-machine tests and the loss benchmark use it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lossy_link
{
// Runs a command line of the system's tools; true when it exits with 0.
bool RunTool(const std::string& Command);
// Moves the calling process into a named network namespace.
bool EnterNetworkNamespace(const std::string& Name);

// The namespaces of one link, named after Tag: [0] the link, then one per
// host. Each host has "veth0" at 10.200.0.<n>/24 (n from 1); on the link its
// end is "p<n>", on a bridge, or (Relayed) promiscuous for the relay.
std::vector<std::string> LinkNamespaces(const std::string& Tag);
bool MakeLink(const std::vector<std::string>& Spaces, int Hosts, bool Relayed);
void RemoveLink(const std::vector<std::string>& Spaces);

// A cut of the Left end's link, timed on a program's clock rather than the
// machine's: it begins as the third end's first game datagram passes (that
// datagram still reaches Right) and lasts until Clock has moved Microseconds
// on; meanwhile nothing reaches Left or leaves it, game datagram or not.
// The relay writes what it did into the same object, so it lives in memory
// the caller shares with the relay's process (an anonymous shared mapping
// made before the fork), as Clock does (a coupled test clock's time).
struct LinkCut
{
    const std::atomic<uint64_t>* Clock = nullptr;
    uint64_t Microseconds = 0;
    // 0 before the cut, 1 during it, 2 after it.
    std::atomic<uint32_t> Phase{0};
    // The clock when it began and when the first frame after its end came,
    // and the frames it dropped.
    std::atomic<uint64_t> BeganUs{0}, EndedUs{0}, Dropped{0};
};

// Relays between the interfaces Left and Right until killed (run it in the
// link's namespace, in a process of its own): the game's datagrams are lost,
// doubled or held back behind the next one (at most 20 ms) at the given
// rates in percent, from a fixed seed, so a run is repeatable in what it
// does to the n-th datagram. Third, when given, is a third host's end (a
// stranger on the link): what it sends reaches both, and it hears both, as
// on a hub, untouched, but for Cut (which needs the third end). Exits with
// 124 when it cannot open the ends.
[[noreturn]] void RelayForever(const char* Left, const char* Right, unsigned Loss, unsigned Duplicate,
                               unsigned Reorder, const char* Third = nullptr, LinkCut* Cut = nullptr);
// Writes the UDP or TCP checksum of an IPv4 Ethernet frame.
void FixTransportChecksum(unsigned char* Frame, size_t Size);
} // namespace lossy_link
