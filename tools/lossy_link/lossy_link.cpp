/*
 * Builds a small test network out of Linux namespaces and carries its traffic with faults added.
 * MakeLink joins each host's namespace to the link's by a veth pair; then either a kernel bridge
 * forwards the frames, or RelayForever copies them between packet sockets. The relay rewrites
 * checksums, picks out the game's datagrams and settles the fate of each one between left and
 * right by a single random roll. A cut is tracked in the atomics of LinkCut, whose Phase only
 * moves from 0 to 1 to 2.
 */
#include "tools/lossy_link/lossy_link.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lossy_link
{
namespace
{
constexpr unsigned kBeaconPort = 40608;
// A held datagram goes out behind the next one, or after this long.
constexpr int kHoldMs = 20;
} // namespace

bool RunTool(const std::string& Command)
{
    return std::system((Command + " >/dev/null 2>&1").c_str()) == 0;
}

bool EnterNetworkNamespace(const std::string& Name)
{
    const int Fd = open(("/var/run/netns/" + Name).c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return false;
    // setns moves only the calling thread, so call this before other threads start. Membership
    // does not depend on the descriptor, which can be closed at once.
    const bool Entered = setns(Fd, CLONE_NEWNET) == 0;
    close(Fd);
    return Entered;
}

std::vector<std::string> LinkNamespaces(const std::string& Tag)
{
    std::vector<std::string> Spaces;
    for (const char* Role : {"link", "a", "b", "c"})
        Spaces.push_back("halvorn-" + std::string(Role) + "-" + Tag);
    return Spaces;
}

bool MakeLink(const std::vector<std::string>& Spaces, int Hosts, bool Relayed)
{
    const std::string& Link = Spaces[0];
    // The chain stops at the first command that fails and leaves what is already made in place;
    // RemoveLink can take down such a partial link, as it ignores names that do not exist.
    bool Made = RunTool("ip netns add " + Link) &&
                (Relayed || (RunTool("ip -n " + Link + " link add br0 type bridge") &&
                             RunTool("ip -n " + Link + " link set br0 up")));
    for (int Host = 1; Made && Host <= Hosts && Host < int(Spaces.size()); ++Host)
    {
        const std::string& Space = Spaces[size_t(Host)];
        const std::string Port = "p" + std::to_string(Host);
        Made =
            RunTool("ip netns add " + Space) &&
            RunTool("ip link add veth0 netns " + Space + " type veth peer name " + Port + " netns " + Link) &&
            RunTool("ip -n " + Link + " link set " + Port +
                    (Relayed ? " promisc on up" : " master br0 up")) &&
            RunTool("ip -n " + Space + " addr add 10.200.0." + std::to_string(Host) + "/24 dev veth0") &&
            RunTool("ip -n " + Space + " link set veth0 up") && RunTool("ip -n " + Space + " link set lo up");
    }
    return Made;
}

void RemoveLink(const std::vector<std::string>& Spaces)
{
    for (const std::string& Space : Spaces)
        RunTool("ip netns del " + Space);
}

// A sender's interface leaves the checksum to the hardware, and the relay's
// copy reaches none.
void FixTransportChecksum(unsigned char* Frame, size_t Size)
{
    if (Size < 14 + 20 || Frame[12] != 0x08 || Frame[13] != 0x00) return;
    const size_t Ip = 14, Header = size_t(Frame[Ip] & 0x0F) * 4;
    // The length comes from the IP header, not from Size, because a short frame is padded to
    // Ethernet's minimum and the padding must stay out of the sum.
    const size_t Total = size_t(Frame[Ip + 2] << 8 | Frame[Ip + 3]);
    const uint8_t Protocol = Frame[Ip + 9];
    if (Total < Header || Ip + Total > Size) return;
    const size_t Offset = Protocol == 17 ? 6 : Protocol == 6 ? 16 : 0;
    const size_t Length = Total - Header;
    if (!Offset || Length < Offset + 2) return;
    uint8_t* Segment = Frame + Ip + Header;
    // The field lies within the summed bytes and must count as zero.
    Segment[Offset] = Segment[Offset + 1] = 0;
    uint32_t Sum = Protocol + uint32_t(Length);
    for (size_t I = 0; I < 8; I += 2)
        Sum += uint32_t(Frame[Ip + 12 + I] << 8 | Frame[Ip + 13 + I]);
    for (size_t I = 0; I + 1 < Length; I += 2)
        Sum += uint32_t(Segment[I] << 8 | Segment[I + 1]);
    if (Length & 1) Sum += uint32_t(Segment[Length - 1] << 8);
    // Carries are added back until none is left, as one round can make a new one: 0x2FFFE gives
    // 0x10000, then 1.
    while (Sum >> 16)
        Sum = (Sum & 0xFFFF) + (Sum >> 16);
    uint16_t Check = uint16_t(~Sum);
    // A zero in UDP's field means that no checksum was sent, so a computed zero goes out as
    // 0xFFFF, its equal in this arithmetic.
    if (Protocol == 17 && Check == 0) Check = 0xFFFF;
    Segment[Offset] = uint8_t(Check >> 8);
    Segment[Offset + 1] = uint8_t(Check);
}

namespace
{
// Whether the frame is one of the game's datagrams (UDP over IPv4 to the ad
// hoc ports after the beacon port).
bool IsGameDatagram(const uint8_t* Frame, size_t Size)
{
    if (Size < 14 + 20 + 8 || Frame[12] != 0x08 || Frame[13] != 0x00 || Frame[14 + 9] != 17) return false;
    // Ethernet, IPv4 (ihl words), UDP: the destination port.
    const size_t Udp = 14 + size_t(Frame[14] & 0x0F) * 4;
    // IP options can push the UDP header past the length checked above; port 0 then makes the
    // answer false.
    const unsigned Port = Size >= Udp + 4 ? unsigned(Frame[Udp + 2] << 8 | Frame[Udp + 3]) : 0;
    return Port > kBeaconPort && Port <= kBeaconPort + 255;
}

// Whether Cut holds the left end's link now: it ends once its clock has
// moved its time on.
bool Cutting(LinkCut* Cut)
{
    if (!Cut || Cut->Phase.load() != 1) return false;
    const uint64_t Now = Cut->Clock->load();
    // With BeganUs 5000000 and Microseconds 2000000 the link is still cut at 6999999 and open
    // again at 7000000.
    if (Now - Cut->BeganUs.load() < Cut->Microseconds) return true;
    // The end is noticed only when a frame to or from the left end asks, so EndedUs can be later
    // than the time due. It is stored before Phase, so a reader that sees 2 finds it set.
    Cut->EndedUs.store(Now);
    Cut->Phase.store(2);
    return false;
}
} // namespace

[[noreturn]] void RelayForever(const char* Left, const char* Right, unsigned Loss, unsigned Duplicate,
                               unsigned Reorder, const char* Third, LinkCut* Cut)
{
    int Sockets[3] = {-1, -1, -1};
    const char* Names[3] = {Left, Right, Third};
    const int Ends = Third ? 3 : 2;
    for (int Side = 0; Side < Ends; ++Side)
    {
        Sockets[Side] = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
        sockaddr_ll Address{};
        Address.sll_family = AF_PACKET;
        Address.sll_protocol = htons(ETH_P_ALL);
        Address.sll_ifindex = int(if_nametoindex(Names[Side]));
        // Index 0 means that no such interface exists; binding to it would listen on every
        // interface.
        if (Sockets[Side] < 0 || Address.sll_ifindex == 0 ||
            bind(Sockets[Side], reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0)
            _exit(124);
    }
    unsigned Seed = 1;
    std::vector<uint8_t> Held[2];
    static uint8_t Frame[65536];
    if (Ends < 3) Cut = nullptr;
    // Sends to an end, but to the left one while its link is cut.
    const auto SendTo = [&](int Side, const uint8_t* Bytes, size_t Size)
    {
        if (Side == 0 && Cutting(Cut))
            Cut->Dropped.fetch_add(1);
        else
            send(Sockets[Side], Bytes, Size, 0);
    };
    for (;;)
    {
        pollfd Wait[3] = {{Sockets[0], POLLIN, 0}, {Sockets[1], POLLIN, 0}, {Sockets[2], POLLIN, 0}};
        const bool Holding = !Held[0].empty() || !Held[1].empty();
        if (poll(Wait, nfds_t(Ends), Holding ? kHoldMs : -1) <= 0)
        {
            for (int Side = 0; Side < 2; ++Side)
                if (!Held[Side].empty())
                {
                    SendTo(1 - Side, Held[Side].data(), Held[Side].size());
                    Held[Side].clear();
                }
            continue;
        }
        for (int Side = 0; Side < Ends; ++Side)
        {
            if (!(Wait[Side].revents & POLLIN)) continue;
            sockaddr_ll From{};
            socklen_t FromSize = sizeof(From);
            const ssize_t Got = recvfrom(Sockets[Side], Frame, sizeof(Frame), 0,
                                         reinterpret_cast<sockaddr*>(&From), &FromSize);
            // A packet socket also sees frames going out of its interface; only those that came in
            // from the host are to be relayed.
            if (Got <= 0 || From.sll_pkttype == PACKET_OUTGOING) continue;
            FixTransportChecksum(Frame, size_t(Got));
            const bool GameDatagram = IsGameDatagram(Frame, size_t(Got));
            // The third end hears everything and is heard by both, untouched;
            // its first game datagram begins the cut.
            if (Side == 2)
            {
                if (Cut && GameDatagram && Cut->Phase.load() == 0)
                {
                    Cut->BeganUs.store(Cut->Clock->load());
                    Cut->Phase.store(1);
                }
                // The cut may have begun just above, so the datagram that starts it can already be
                // withheld from the left end and counted in Dropped.
                SendTo(0, Frame, size_t(Got));
                send(Sockets[1], Frame, size_t(Got), 0);
                continue;
            }
            // Nothing leaves the left end while its link is cut.
            if (Side == 0 && Cutting(Cut))
            {
                Cut->Dropped.fetch_add(1);
                continue;
            }
            if (Ends == 3) send(Sockets[2], Frame, size_t(Got), 0);
            const int Out = 1 - Side;
            if (!GameDatagram)
            {
                SendTo(Out, Frame, size_t(Got));
                continue;
            }
            // One roll from 0 to 99 is cut into bands. With Loss 10, Reorder 5 and Duplicate 5,
            // and nothing held, 0 to 9 is lost, 10 to 14 held, 15 to 19 sent twice and the rest
            // sent once. Other frames never get here, so they do not shift the random sequence.
            const unsigned Roll = unsigned(rand_r(&Seed)) % 100;
            if (Roll < Loss) continue;
            if (Roll < Loss + Reorder && Held[Side].empty())
            {
                Held[Side].assign(Frame, Frame + Got);
                continue;
            }
            SendTo(Out, Frame, size_t(Got));
            if (Roll < Loss + Reorder + Duplicate) SendTo(Out, Frame, size_t(Got));
            // The held datagram goes out only after a later one from the same side was really
            // sent, which is what swaps their order; if that one is lost, it waits on for another
            // or for the poll to time out.
            if (!Held[Side].empty())
            {
                SendTo(Out, Held[Side].data(), Held[Side].size());
                Held[Side].clear();
            }
        }
    }
}
} // namespace lossy_link
