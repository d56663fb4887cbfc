// The ad hoc network's datagram sockets over UDP and stream sockets over TCP,
// on 127.0.0.1 (psp_net_adhoc.h). Every host socket is non-blocking; the
// console's blocking calls wait on the host clock.
#include "platform/host/net/psp_net_adhoc_station.h"
#include "platform/host/kernel/psp_kernel.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace host
{
namespace
{
// Size of the header that opens both a datagram and a stream: six bytes of station address, then
// two of console port. PutHeader writes it and ParseAdhocDatagram reads it back, so the layout
// must change on both sides together.
constexpr size_t kHeaderBytes = 8;
// The largest datagram a UDP socket on the loopback carries, less the header.
constexpr int32_t kMaxDatagram = 65507 - int32_t(kHeaderBytes);
// FreePort hands out console ports from here up to 0xFFFF. These are numbers the program sees,
// unrelated to the host ports OpenBound binds.
constexpr uint16_t kFirstFreePort = 0x8000;
// The least receive buffer a datagram socket asks the system for.
constexpr uint32_t kMinReceiveBuffer = 256 * 1024;

// The destination address that sceNetAdhocPdpSend takes as "the whole group".
const uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Ip and Port come in host byte order and are swapped here, so callers must not pass values
// already in network order.
sockaddr_in HostAddress(uint32_t Ip, uint16_t Port)
{
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(Port);
    Address.sin_addr.s_addr = htonl(Ip);
    return Address;
}

// A non-blocking socket bound to this station's address: a free loopback
// port, or on a local network the first free port after the beacon port (so
// a firewall opens one known range); -1 on failure.
int OpenBound(int Type)
{
    const int Fd = socket(AF_INET, Type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Fd < 0) return -1;
    // Without Lan both bounds are 0, so the loop runs once and binds port 0, which lets the system
    // pick a free port. With Lan and a beacon port of 5000 it tries 5001 to 5255, 255 ports in
    // all.
    const AdhocNetwork& Network = AdhocNetworkConfig();
    const uint32_t First = Network.Lan ? uint32_t(Network.BeaconPort) + 1 : 0;
    const uint32_t Last = Network.Lan ? First + 254 : 0;
    // A failed bind leaves the socket unbound and usable, so the same descriptor is tried on the
    // next port. The counter is wider than a port so that the range is added up without wrapping.
    for (uint32_t Port = First; Port <= Last; ++Port)
    {
        sockaddr_in Address = HostAddress(Network.LocalIp, uint16_t(Port));
        if (bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0) return Fd;
    }
    // No port could be bound: the descriptor is given back here, since the caller gets only -1 and
    // could not close it.
    close(Fd);
    return -1;
}

// Writes exactly kHeaderBytes, so Out must have room for eight. The port goes low byte first
// whatever the processor's order: 0x8001 is stored as 01 80.
void PutHeader(uint8_t* Out, const uint8_t Address[6], uint16_t Port)
{
    std::memcpy(Out, Address, 6);
    Out[6] = uint8_t(Port);
    Out[7] = uint8_t(Port >> 8);
}

// Translates a console port to the host port behind it, from the pairs a station's record carries.
// 0 means the station has no such port, and callers test for it before they send or connect.
uint16_t HostPortOf(const std::vector<std::pair<uint16_t, uint16_t>>& Ports, uint16_t Port)
{
    for (const auto& [AdhocPort, HostPort] : Ports)
        if (AdhocPort == Port) return HostPort;
    return 0;
}

// Datagram and stream ports are separate spaces, so the same number may be in use once in each.
bool PortTaken(AdhocStation& Station, uint16_t Port, bool Stream)
{
    if (Stream)
    {
        // An accepted connection carries its listener's port, so it is skipped. Otherwise a
        // connection that outlives its listener would keep the port from being listened on again.
        for (const auto& [Id, Socket] : Station.Ptp)
            if (Socket.Port == Port && !Socket.Accepted) return true;
        return false;
    }
    for (const auto& [Id, Socket] : Station.Pdp)
        if (Socket.Port == Port) return true;
    return false;
}

// Looks only in the current station's table, and returns null for an unknown id. The pointer goes
// into the table itself, so it must not be used after the entry is erased.
AdhocPdpEntry* FindPdp(int32_t Id)
{
    auto& Sockets = CurrentStation().Pdp;
    auto It = Sockets.find(Id);
    return It == Sockets.end() ? nullptr : &It->second;
}

// The stream counterpart of FindPdp, with the same limits on the pointer. Ids of both kinds come
// from the one NextId counter, so a datagram socket's id is not found here.
AdhocPtpEntry* FindPtp(int32_t Id)
{
    auto& Sockets = CurrentStation().Ptp;
    auto It = Sockets.find(Id);
    return It == Sockets.end() ? nullptr : &It->second;
}

// Folds the station's pending failure into one value, 0 for none, so callers can test and return
// it in a single if. They ask after checking their arguments, so a bad id or length is reported
// first.
int32_t SocketFailure()
{
    // Left unset on purpose: it is read only when TakeSocketFailure returns true.
    int32_t Code;
    return CurrentStation().TakeSocketFailure(&Code) ? Code : 0;
}

// True when a packet that says it comes from the station Address, and
// arrived from From, is that station's: a known station, at its announced
// address (and, for a datagram, from one of its datagram ports), and in this
// station's group (a station in no group takes nothing). ArrivedUs, the
// system's receive stamp of a datagram (0 unknown), lets in one that came
// before the station's leaving beacon.
bool FromKnownPeer(AdhocStation& Station, const uint8_t Address[6], const sockaddr_in& From, bool Datagram,
                   uint64_t ArrivedUs = 0)
{
    AdhocStationRecord Peer;
    // Peer.Ipv4 is in host order, so the address from the socket is swapped before comparing. A
    // header with a known station's address that arrives from another machine's IP is refused
    // here.
    if (!Station.Lookup(Address, &Peer, ArrivedUs) || ntohl(From.sin_addr.s_addr) != Peer.Ipv4) return false;
    // Streams skip this test because ConnectStep does not bind its socket: the system picks the
    // source port, and no record announces it.
    if (Datagram && !std::any_of(Peer.Datagram.begin(), Peer.Datagram.end(),
                                 [&](const auto& Ports) { return Ports.second == ntohs(From.sin_port); }))
        return false;
    // The empty test comes first because two stations in no group would otherwise compare equal
    // and accept each other.
    return !Station.Group.empty() && Peer.Group == Station.Group;
}

// One step of a connection being made: 0 connected, WouldBlock while in
// progress, or the failure.
int32_t ConnectStep(AdhocStation& Station, AdhocPtpEntry& Socket)
{
    ClockSource& Source = Clock();
    // The retransmission window opens at the first attempt and is kept in the entry, so repeated
    // non-blocking calls share one window instead of starting a new one each time.
    if (!Socket.ConnectStarted)
    {
        Socket.ConnectStarted = true;
        Socket.ConnectStartUs = Source.NowMicroseconds();
    }
    // The product is taken in 64 bits so that it cannot wrap. An Interval of 200000 and a Count of
    // 10 give 2000000 microseconds, or two seconds. If either is 0 the time is up at once, and an
    // attempt that would have to wait times out on its first step.
    const bool OutOfTime = Source.NowMicroseconds() - Socket.ConnectStartUs >=
                           uint64_t(Socket.Interval) * uint64_t(Socket.Count);
    if (Socket.State == AdhocPtpEntry::Opened)
    {
        AdhocStationRecord Peer;
        // The peer's record is looked up again on each step, as its listener may appear at any
        // time. An unknown station and a known one not listening on that port both give 0.
        const uint16_t HostPort =
            Station.Lookup(Socket.Peer, &Peer) ? HostPortOf(Peer.Listen, Socket.PeerPort) : uint16_t(0);
        if (!HostPort)
        {
            // Nobody listens there yet: the console keeps retransmitting.
            if (!OutOfTime) return kSceNetErrorAdhocWouldBlock;
            Socket.State = AdhocPtpEntry::Closed;
            return kSceNetErrorAdhocTimeout;
        }
        Socket.Fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // The state stays Opened here, so a later call may try again, unlike the failures below
        // that close the entry.
        if (Socket.Fd < 0) return kSceNetErrorAdhocSocketIdNotAvailable;
        const int One = 1;
        // Small writes go out at once instead of being held back to be joined with later ones. The
        // accepting side sets the same in AcceptStep.
        setsockopt(Socket.Fd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof(One));
        sockaddr_in Address = HostAddress(Peer.Ipv4, HostPort);
        // Both an immediate success and EINPROGRESS move on to Connecting, where the poll below
        // settles the outcome.
        if (connect(Socket.Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 &&
            errno != EINPROGRESS)
        {
            close(Socket.Fd);
            // Cleared because sceNetAdhocPtpClose closes any descriptor that is not negative, and
            // this number may by then belong to another file.
            Socket.Fd = -1;
            Socket.State = AdhocPtpEntry::Closed;
            return kSceNetErrorAdhocConnectionRefused;
        }
        Socket.State = AdhocPtpEntry::Connecting;
    }
    if (Socket.State == AdhocPtpEntry::Connecting)
    {
        // The zero timeout makes this a mere look. Waiting is left to Blocking, so this step never
        // holds up a non-blocking call.
        pollfd Wait{Socket.Fd, POLLOUT, 0};
        if (poll(&Wait, 1, 0) == 0)
        {
            if (!OutOfTime) return kSceNetErrorAdhocWouldBlock;
            // The descriptor stays in the entry and is closed by sceNetAdhocPtpClose or
            // CloseSockets, so the program must still close the id after a timeout.
            Socket.State = AdhocPtpEntry::Closed;
            return kSceNetErrorAdhocTimeout;
        }
        int Error = 0;
        socklen_t Size = sizeof(Error);
        // A socket also turns writable when its connection fails, so the poll alone does not prove
        // success. SO_ERROR tells the two apart.
        getsockopt(Socket.Fd, SOL_SOCKET, SO_ERROR, &Error, &Size);
        uint8_t Hello[kHeaderBytes];
        // The accepting side sees only a system-chosen source port, so the first eight bytes tell
        // it which station and console port is calling. They must go before any of the program's
        // data, which is why Connected is set only after they are sent.
        PutHeader(Hello, Station.Address, Socket.Port);
        if (Error != 0 || send(Socket.Fd, Hello, sizeof(Hello), MSG_NOSIGNAL) != ssize_t(sizeof(Hello)))
        {
            Socket.State = AdhocPtpEntry::Closed;
            return kSceNetErrorAdhocConnectionRefused;
        }
        Socket.State = AdhocPtpEntry::Connected;
    }
    // An entry already connected answers 0 again, so calling connect twice does no harm. A closed
    // one ends up here with NotConnected.
    if (Socket.State == AdhocPtpEntry::Connected) return 0;
    return kSceNetErrorAdhocNotConnected;
}

// Takes waiting connections and reads their hellos; the id of the first
// complete one, or WouldBlock.
int32_t AcceptStep(AdhocStation& Station, AdhocPtpEntry& Listener, uint8_t* Peer, uint16_t* Port)
{
    // Empties the system's queue first, so that a caller slow with its hello does not hold up
    // those behind it. Each connection then waits in Pending, which lasts from one accept call to
    // the next.
    for (;;)
    {
        sockaddr_in From{};
        socklen_t FromSize = sizeof(From);
        const int Fd =
            accept4(Listener.Fd, reinterpret_cast<sockaddr*>(&From), &FromSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (Fd < 0) break;
        Listener.Pending.push_back({Fd, {}, 0, From});
    }
    for (size_t I = 0; I < Listener.Pending.size(); ++I)
    {
        AdhocPtpEntry::Incoming& In = Listener.Pending[I];
        // Asks only for the bytes of the hello still missing, so data the peer sent right behind
        // it stays in the socket for sceNetAdhocPtpRecv. With 3 bytes in hand it asks for 5.
        const ssize_t Got = recv(In.Fd, In.Hello + In.Have, kHeaderBytes - size_t(In.Have), 0);
        if (Got > 0) In.Have += int(Got);
        if (Got == 0 || (Got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        {
            // Gone before it said who it is.
            close(In.Fd);
            Listener.Pending.erase(Listener.Pending.begin() + ptrdiff_t(I--));
            continue;
        }
        // The hello is still incomplete: the entry keeps what it has, and a later step goes on
        // from there.
        if (In.Have < int(kHeaderBytes)) continue;
        AdhocDatagramHeader Hello;
        ParseAdhocDatagram(In.Hello, kHeaderBytes, &Hello);
        // False for the datagram test, as a stream's source port is not announced. The hello's
        // address must still match the IP the connection came from.
        if (!FromKnownPeer(Station, Hello.Address, In.From, false))
        {
            CountAdhocDropped();
            close(In.Fd);
            Listener.Pending.erase(Listener.Pending.begin() + ptrdiff_t(I--));
            continue;
        }
        AdhocPtpEntry Connection;
        Connection.State = AdhocPtpEntry::Connected;
        Connection.Accepted = true;
        Connection.Fd = In.Fd;
        Connection.Port = Listener.Port;
        std::memcpy(Connection.Peer, Hello.Address, 6);
        Connection.PeerPort = Hello.Port;
        const int One = 1;
        setsockopt(In.Fd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof(One));
        // The descriptor now belongs to Connection, so the entry goes without being closed. In
        // refers to the erased element and must not be used past this line.
        Listener.Pending.erase(Listener.Pending.begin() + ptrdiff_t(I));
        const int32_t Id = Station.NextId++;
        if (Peer) std::memcpy(Peer, Hello.Address, 6);
        if (Port) *Port = Hello.Port;
        Station.Ptp[Id] = Connection;
        // One connection per call: others whose hellos are complete stay in Pending for the next
        // accept.
        return Id;
    }
    return kSceNetErrorAdhocWouldBlock;
}

// The checks a transfer on a connected stream starts with: 0 with its host
// socket, or the failure.
int32_t StartTransfer(int32_t Id, const void* Data, const int32_t* Length, int* Fd)
{
    // The id is checked first, then the arguments, then the state, and the station's failure last.
    // Fd is written only on success.
    AdhocPtpEntry* Socket = FindPtp(Id);
    if (!Socket) return kSceNetErrorAdhocInvalidSocketId;
    if (!Length || *Length < 0 || (*Length > 0 && !Data)) return kSceNetErrorAdhocInvalidArgument;
    if (Socket->State != AdhocPtpEntry::Connected) return kSceNetErrorAdhocNotConnected;
    if (const int32_t Code = SocketFailure()) return Code;
    *Fd = Socket->Fd;
    return 0;
}

// Runs Step until it stops answering WouldBlock: once when NonBlocking or
// Timeout is 0, else on the host clock for up to Timeout microseconds (then
// Expired), blocked between tries until one of the descriptors Descriptors
// names is ready.
template <typename F, typename D>
int32_t Blocking(uint32_t Timeout, int32_t NonBlocking, int32_t Expired, F Step, D Descriptors)
{
    // The first try comes before any waiting, so a call that can finish at once never sleeps. A
    // non-blocking caller gets WouldBlock itself, while one whose time ran out gets Expired.
    int32_t Result = Step();
    if (NonBlocking || Timeout == 0 || Result != kSceNetErrorAdhocWouldBlock) return Result;
    const bool Done = WaitOnHostClock(
        Timeout,
        [&]
        {
            Result = Step();
            return Result != kSceNetErrorAdhocWouldBlock;
        },
        Descriptors);
    return Done ? Result : Expired;
}

// The descriptor callable of a wait on one socket for Events.
auto OneDescriptor(int Fd, short Events)
{
    // Fd and Events are captured by value because the callable outlives this function's arguments.
    // It adds the descriptor to watch and returns the wait's step in microseconds.
    return [Fd, Events](std::vector<pollfd>& Fds)
    {
        Fds.push_back({Fd, Events, 0});
        return kAdhocWaitStepUs;
    };
}
} // namespace

int32_t WaitForAdhocDatagrams(const int32_t* Ids, int32_t Count, uint32_t TimeoutUs, uint32_t StepUs)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    constexpr int32_t kMostSockets = 8;
    // Two places beyond the sockets, for the station's event signal and the exit request.
    pollfd Fds[kMostSockets + 2];
    size_t Watched = 0;
    // Null Ids watches no sockets, unknown ids are passed over, and ids after the eighth are not
    // looked at.
    for (int32_t I = 0; Ids && I < std::min(Count, kMostSockets); ++I)
        if (const AdhocPdpEntry* Socket = FindPdp(Ids[I])) Fds[Watched++] = {Socket->Fd, POLLIN, 0};
    if (Station.EventSignal >= 0) Fds[Watched++] = {Station.EventSignal, POLLIN, 0};
    // A quit is served here: a frame barrier whose peer is late does not
    // hold it up.
    const int Quit = ExitRequestDescriptor();
    if (Quit >= 0) Fds[Watched++] = {Quit, POLLIN, 0};
    // A 0 here means nothing became ready. The function can also return 0 after waking, when only
    // the event signal or an exit request was ready, so callers cannot take 0 to mean that the
    // full time has passed.
    if (!Clock().WaitForDescriptors(Fds, Watched, TimeoutUs, StepUs)) return 0;
    int32_t Ready = 0;
    for (size_t I = 0; I < Watched; ++I)
    {
        if (!(Fds[I].revents & POLLIN)) continue;
        if (Fds[I].fd == Quit)
        {
            ServeExitRequest();
            continue;
        }
        if (Fds[I].fd != Station.EventSignal)
        {
            ++Ready;
            continue;
        }
        // Seen: the next wait blocks again until another event.
        uint64_t Events;
        [[maybe_unused]] const ssize_t Read = read(Station.EventSignal, &Events, sizeof(Events));
    }
    return Ready;
}

// Asks the system which port it bound, needed because OpenBound may have bound port 0. A negative
// descriptor or a failed query gives 0, the same "no port" value HostPortOf uses.
uint16_t AdhocHostPort(int Fd)
{
    sockaddr_in Address{};
    socklen_t Size = sizeof(Address);
    if (Fd < 0 || getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Size) != 0) return 0;
    return ntohs(Address.sin_port);
}

void AdhocStation::CloseSockets()
{
    for (auto& [Id, Socket] : Pdp)
        close(Socket.Fd);
    for (auto& [Id, Socket] : Ptp)
    {
        if (Socket.Fd >= 0) close(Socket.Fd);
        // Callers whose hello was never completed have no id of their own, so their descriptors
        // can be closed only through the listener.
        for (auto& In : Socket.Pending)
            close(In.Fd);
    }
    Pdp.clear();
    Ptp.clear();
    // Comes after both tables are cleared, so what is published no longer offers the closed ports.
    Publish();
}

uint16_t AdhocStation::FreePort()
{
    // The counter is 32 bits wide because a 16-bit one would wrap from 0xFFFF to 0 and never end
    // the loop. Only stream ports are searched, and 0 means all are taken.
    for (uint32_t Port = kFirstFreePort; Port <= 0xFFFF; ++Port)
        if (!PortTaken(*this, uint16_t(Port), true)) return uint16_t(Port);
    return 0;
}
} // namespace host

using namespace host;

// ---------------------------------------------------------------------------
// Datagram sockets.

int32_t sceNetAdhocPdpCreate(const uint8_t* Address, uint16_t Port, uint32_t BufferSize, int32_t)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    if (!Station.AdhocReady) return kSceNetErrorAdhocNotInitialized;
    // A program may open sockets only under its own station's address.
    if (!Address || std::memcmp(Address, Station.Address, 6) != 0) return kSceNetErrorAdhocInvalidAddress;
    if (Port == 0) return kSceNetErrorAdhocInvalidPort;
    if (PortTaken(Station, Port, false)) return kSceNetErrorAdhocPortInUse;
    const int Fd = OpenBound(SOCK_DGRAM);
    if (Fd < 0) return kSceNetErrorAdhocSocketIdNotAvailable;
    // The console's buffer holds its datagrams' bytes; the system charges a
    // socket several times a small datagram's size, and a program here
    // shares its processor, so a burst (a flooding member of the group)
    // would overrun a buffer of the console's size between two reads and
    // push out the peer's datagrams: at least kMinReceiveBuffer.
    const int Buffer = int(std::clamp<uint32_t>(BufferSize, kMinReceiveBuffer, 1u << 20));
    setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &Buffer, sizeof(Buffer));
    // Receive stamps: what a station sent before its leaving beacon still
    // counts when it is read after (FromKnownPeer).
    const int One = 1;
    setsockopt(Fd, SOL_SOCKET, SO_TIMESTAMP, &One, sizeof(One));
    const int32_t Id = Station.NextId++;
    Station.Pdp[Id] = {Fd, Port};
    // Peers find the host port behind a console port in the published record, so until this runs
    // they have nowhere to send.
    Station.Publish();
    return Id;
}

int32_t sceNetAdhocPdpSend(int32_t Id, const uint8_t* Destination, uint16_t Port, const void* Data,
                           int32_t Length, uint32_t, int32_t)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    AdhocPdpEntry* Socket = FindPdp(Id);
    if (!Socket) return kSceNetErrorAdhocInvalidSocketId;
    if (!Destination) return kSceNetErrorAdhocInvalidAddress;
    // Length 0 is allowed and sends the bare header. The upper limit leaves room for that header,
    // so the packet as a whole never exceeds 65507 bytes.
    if (Length < 0 || Length > kMaxDatagram || (Length > 0 && !Data))
        return kSceNetErrorAdhocInvalidDataLength;
    if (const int32_t Code = SocketFailure()) return Code;

    std::vector<uint8_t> Packet(kHeaderBytes + size_t(Length));
    PutHeader(Packet.data(), Station.Address, Socket->Port);
    if (Length > 0) std::memcpy(Packet.data() + kHeaderBytes, Data, size_t(Length));
    // Sends from this socket's own descriptor, since the receiver's FromKnownPeer checks that the
    // source port is one of this station's datagram ports. A peer without the port is skipped
    // silently.
    auto SendTo = [&](const AdhocStationRecord& Peer)
    {
        const uint16_t HostPort = HostPortOf(Peer.Datagram, Port);
        if (!HostPort) return;
        sockaddr_in Address = HostAddress(Peer.Ipv4, HostPort);
        // A full receive buffer drops the datagram, as the air would.
        sendto(Socket->Fd, Packet.data(), Packet.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&Address),
               sizeof(Address));
    };
    // A broadcast becomes one datagram for each station in the same group. A station in no group
    // sends nothing and still gets 0.
    if (std::memcmp(Destination, kBroadcast, 6) == 0)
    {
        for (const AdhocStationRecord& Peer : Station.Others())
            if (!Station.Group.empty() && Peer.Group == Station.Group) SendTo(Peer);
        return 0;
    }
    AdhocStationRecord Peer;
    // An unknown destination is not an error: as with a radio, the sender does not learn that
    // nobody heard. The group is not checked here but by the receiver.
    if (Station.Lookup(Destination, &Peer)) SendTo(Peer);
    return 0;
}

int32_t sceNetAdhocPdpRecv(int32_t Id, uint8_t* Sender, uint16_t* Port, void* Data, int32_t* Length,
                           uint32_t Timeout, int32_t NonBlocking)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    AdhocPdpEntry* Socket = FindPdp(Id);
    if (!Socket) return kSceNetErrorAdhocInvalidSocketId;
    if (!Length || *Length < 0 || (*Length > 0 && !Data)) return kSceNetErrorAdhocInvalidArgument;
    if (const int32_t Code = SocketFailure()) return Code;
    const int Fd = Socket->Fd;
    return Blocking(
        Timeout, NonBlocking, kSceNetErrorAdhocTimeout,
        [&]() -> int32_t
        {
            for (;;)
            {
                uint8_t Head[kHeaderBytes];
                AdhocStampedDatagram Datagram(Head, sizeof(Head));
                // MSG_PEEK leaves the datagram queued and MSG_TRUNC returns its full size although
                // only the header is copied. The sender and the size can thus be judged before
                // anything is consumed.
                const ssize_t Size = Datagram.Read(Fd, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
                if (Size < 0) return kSceNetErrorAdhocWouldBlock;
                AdhocDatagramHeader Header;
                if (!ParseAdhocDatagram(Head, size_t(Size), &Header) ||
                    !FromKnownPeer(Station, Header.Address, Datagram.From, true, Datagram.ArrivedUs()))
                {
                    // Not a known peer's: dropped.
                    CountAdhocDropped();
                    // Reading eight bytes removes the whole datagram, as UDP discards what does
                    // not fit. Without this the next peek would see the same one forever.
                    recv(Fd, Head, sizeof(Head), MSG_DONTWAIT);
                    continue;
                }
                const int32_t Payload = int32_t(Size) - int32_t(kHeaderBytes);
                // The datagram stays queued, so the caller can come back with a larger buffer.
                // With 108 bytes waiting and *Length at 64, *Length becomes 100 and the call
                // fails.
                if (Payload > *Length)
                {
                    *Length = Payload;
                    return kSceNetErrorAdhocBufferTooSmall;
                }
                std::vector<uint8_t> Packet(static_cast<size_t>(Size));
                // Now the datagram is really taken. It goes through a temporary because the header
                // comes first and must not land in the caller's buffer.
                recv(Fd, Packet.data(), Packet.size(), MSG_DONTWAIT);
                if (Payload > 0) std::memcpy(Data, Packet.data() + kHeaderBytes, size_t(Payload));
                *Length = Payload;
                if (Sender) std::memcpy(Sender, Header.Address, 6);
                if (Port) *Port = Header.Port;
                return 0;
            }
        },
        OneDescriptor(Fd, POLLIN));
}

int32_t sceNetAdhocPdpDelete(int32_t Id, int32_t)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    AdhocPdpEntry* Socket = FindPdp(Id);
    if (!Socket) return kSceNetErrorAdhocInvalidSocketId;
    // Closed before the erase, because Socket points into the entry being removed.
    close(Socket->Fd);
    Station.Pdp.erase(Id);
    Station.Publish();
    return 0;
}

// ---------------------------------------------------------------------------
// Stream sockets.

int32_t sceNetAdhocPtpOpen(const uint8_t* Address, uint16_t Port, const uint8_t* Destination,
                           uint16_t DestinationPort, uint32_t, uint32_t Interval, int32_t Count, int32_t)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    if (!Station.AdhocReady) return kSceNetErrorAdhocNotInitialized;
    if (!Address || std::memcmp(Address, Station.Address, 6) != 0 || !Destination)
        return kSceNetErrorAdhocInvalidAddress;
    if (DestinationPort == 0) return kSceNetErrorAdhocInvalidPort;
    // ConnectStep casts Count to an unsigned 64-bit value, where a negative one would turn into an
    // almost endless window.
    if (Count < 0) return kSceNetErrorAdhocInvalidArgument;
    if (Port == 0) Port = Station.FreePort();
    // A 0 left here means FreePort found nothing, which is reported like a port already taken.
    if (Port == 0 || PortTaken(Station, Port, true)) return kSceNetErrorAdhocPortInUse;
    AdhocPtpEntry Socket;
    Socket.Port = Port;
    std::memcpy(Socket.Peer, Destination, 6);
    Socket.PeerPort = DestinationPort;
    Socket.Interval = Interval;
    Socket.Count = Count;
    const int32_t Id = Station.NextId++;
    // No host socket is made yet: ConnectStep creates it once the peer's listener is known.
    // Nothing is published either, as peers look up only listeners and datagram ports.
    Station.Ptp[Id] = Socket;
    return Id;
}

int32_t sceNetAdhocPtpConnect(int32_t Id, uint32_t Timeout, int32_t NonBlocking)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    AdhocPtpEntry* Socket = FindPtp(Id);
    if (!Socket) return kSceNetErrorAdhocInvalidSocketId;
    // A listener shares the table with connections but cannot be connected.
    if (Socket->State == AdhocPtpEntry::Listening) return kSceNetErrorAdhocInvalidArgument;
    if (const int32_t Code = SocketFailure()) return Code;
    // Before the peer listens the wait is on the directory of stations,
    // which changes when the peer publishes its listener; then on the socket.
    // It watches from before the first look, so no change is missed.
    std::optional<AdhocDirectoryWatch> Watch;
    if (!NonBlocking && Timeout != 0 && Socket->State == AdhocPtpEntry::Opened) Watch.emplace();
    return Blocking(
        Timeout, NonBlocking, kSceNetErrorAdhocTimeout,
        [&]
        {
            // Cleared before the look, not after: a change that arrives during the step then
            // leaves the watch ready, and the wait tries again at once.
            if (Watch) Watch->Clear();
            return ConnectStep(Station, *Socket);
        },
        [&](std::vector<pollfd>& Fds)
        {
            // Chosen anew for each wait, since a step may have moved the entry from Opened to
            // Connecting. Without a watch descriptor the wait relies on the slow step alone.
            if (Socket->State == AdhocPtpEntry::Connecting)
            {
                Fds.push_back({Socket->Fd, POLLOUT, 0});
                return kAdhocWaitStepUs;
            }
            if (Watch && Watch->Descriptor() >= 0) Fds.push_back({Watch->Descriptor(), POLLIN, 0});
            return kAdhocSlowStepUs;
        });
}

int32_t sceNetAdhocPtpListen(const uint8_t* Address, uint16_t Port, uint32_t, uint32_t Interval,
                             int32_t Count, int32_t Backlog, int32_t)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    if (!Station.AdhocReady) return kSceNetErrorAdhocNotInitialized;
    if (!Address || std::memcmp(Address, Station.Address, 6) != 0) return kSceNetErrorAdhocInvalidAddress;
    if (Port == 0) return kSceNetErrorAdhocInvalidPort;
    if (PortTaken(Station, Port, true)) return kSceNetErrorAdhocPortInUse;
    const int Fd = OpenBound(SOCK_STREAM);
    // A Backlog of 0 or less becomes 1. The short-circuit keeps listen from being called on a
    // failed descriptor, and the branch below closes only a real one.
    if (Fd < 0 || listen(Fd, std::max(Backlog, 1)) != 0)
    {
        if (Fd >= 0) close(Fd);
        return kSceNetErrorAdhocSocketIdNotAvailable;
    }
    AdhocPtpEntry Socket;
    Socket.State = AdhocPtpEntry::Listening;
    Socket.Fd = Fd;
    Socket.Port = Port;
    Socket.Interval = Interval;
    Socket.Count = Count;
    const int32_t Id = Station.NextId++;
    Station.Ptp[Id] = Socket;
    // Makes the port visible to peers, whose ConnectStep keeps waiting until it finds it in the
    // Listen list. It follows listen, so a peer that sees the port can already connect.
    Station.Publish();
    return Id;
}

int32_t sceNetAdhocPtpAccept(int32_t Id, uint8_t* Peer, uint16_t* Port, uint32_t Timeout, int32_t NonBlocking)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    AdhocPtpEntry* Listener = FindPtp(Id);
    if (!Listener) return kSceNetErrorAdhocInvalidSocketId;
    if (Listener->State != AdhocPtpEntry::Listening) return kSceNetErrorAdhocNotListened;
    if (const int32_t Code = SocketFailure()) return Code;
    return Blocking(
        Timeout, NonBlocking, kSceNetErrorAdhocTimeout,
        [&]
        {
            // The map may grow while accepting: find the listener again.
            AdhocPtpEntry* Current = FindPtp(Id);
            return AcceptStep(Station, *Current, Peer, Port);
        },
        [&](std::vector<pollfd>& Fds)
        {
            const AdhocPtpEntry* Current = FindPtp(Id);
            Fds.push_back({Current->Fd, POLLIN, 0});
            // Connections with an unfinished hello are watched too, as the rest of a hello makes
            // only its own socket readable, not the listener.
            for (const AdhocPtpEntry::Incoming& In : Current->Pending)
                Fds.push_back({In.Fd, POLLIN, 0});
            return kAdhocWaitStepUs;
        });
}

int32_t sceNetAdhocPtpSend(int32_t Id, const void* Data, int32_t* Length, uint32_t Timeout,
                           int32_t NonBlocking)
{
    host::SystemAllocationScope HostScope;
    int Fd = -1;
    if (const int32_t Code = StartTransfer(Id, Data, Length, &Fd)) return Code;
    return Blocking(
        Timeout, NonBlocking, kSceNetErrorAdhocTimeout,
        [&]() -> int32_t
        {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the process. *Length changes only on success, so each retry offers
            // the full amount.
            const ssize_t Sent = send(Fd, Data, size_t(*Length), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (Sent >= 0)
            {
                *Length = int32_t(Sent);
                // A partial send counts as success: if 4000 bytes are offered and 1500 fit,
                // *Length becomes 1500 and the program must send the rest itself.
                return 0;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) return kSceNetErrorAdhocWouldBlock;
            return kSceNetErrorAdhocDisconnected;
        },
        OneDescriptor(Fd, POLLOUT));
}

int32_t sceNetAdhocPtpRecv(int32_t Id, void* Data, int32_t* Length, uint32_t Timeout, int32_t NonBlocking)
{
    host::SystemAllocationScope HostScope;
    int Fd = -1;
    if (const int32_t Code = StartTransfer(Id, Data, Length, &Fd)) return Code;
    return Blocking(
        Timeout, NonBlocking, kSceNetErrorAdhocTimeout,
        [&]() -> int32_t
        {
            // A stream keeps no message boundaries, so this takes whatever has arrived, up to
            // *Length, and does not wait to fill the buffer.
            const ssize_t Got = recv(Fd, Data, size_t(*Length), MSG_DONTWAIT);
            if (Got > 0)
            {
                *Length = int32_t(Got);
                return 0;
            }
            if (Got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kSceNetErrorAdhocWouldBlock;
            return kSceNetErrorAdhocDisconnected;
        },
        OneDescriptor(Fd, POLLIN));
}

int32_t sceNetAdhocPtpFlush(int32_t Id, uint32_t Timeout, int32_t NonBlocking)
{
    host::SystemAllocationScope HostScope;
    AdhocPtpEntry* Socket = FindPtp(Id);
    if (!Socket) return kSceNetErrorAdhocInvalidSocketId;
    if (Socket->State != AdhocPtpEntry::Connected) return kSceNetErrorAdhocNotConnected;
    if (const int32_t Code = SocketFailure()) return Code;
    const int Fd = Socket->Fd;
    // The threshold back to the system's own (0) when the wait ends.
    struct FDrainedMark
    {
        int Fd;
        bool Set = false;
        ~FDrainedMark()
        {
            int Default = 0;
            if (Set) setsockopt(Fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &Default, sizeof(Default));
        }
    } Drained{Fd};
    // The result is worked out before Drained is destroyed, so the threshold is restored on every
    // way out, and only if the wait had changed it.
    return Blocking(
        Timeout, NonBlocking, kSceNetErrorAdhocTimeout,
        [&]() -> int32_t
        {
            int Unsent = 0;
            // SIOCOUTQNSD counts bytes not yet sent, leaving out those sent but not acknowledged.
            // A finished flush therefore means the data has left, not that the peer has it.
            if (ioctl(Fd, SIOCOUTQNSD, &Unsent) != 0) return kSceNetErrorAdhocDisconnected;
            return Unsent > 0 ? kSceNetErrorAdhocWouldBlock : 0;
        },
        [&](std::vector<pollfd>& Fds)
        {
            // The socket reports itself writable only once nothing is left
            // unsent while this wait lasts.
            if (!Drained.Set)
            {
                int One = 1;
                Drained.Set = setsockopt(Fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &One, sizeof(One)) == 0;
            }
            Fds.push_back({Fd, POLLOUT, 0});
            return kAdhocSlowStepUs;
        });
}

int32_t sceNetAdhocPtpClose(int32_t Id, int32_t)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    AdhocPtpEntry* Socket = FindPtp(Id);
    if (!Socket) return kSceNetErrorAdhocInvalidSocketId;
    // Remembered now, because the erase below destroys the entry Socket points to.
    const bool Listened = Socket->State == AdhocPtpEntry::Listening;
    if (Socket->Fd >= 0) close(Socket->Fd);
    // Only connections not yet accepted end with the listener. Accepted ones have their own
    // entries and stay open.
    for (auto& In : Socket->Pending)
        close(In.Fd);
    Station.Ptp.erase(Id);
    // Only listeners are published among stream sockets, so closing a plain connection changes
    // nothing that peers can see.
    if (Listened) Station.Publish();
    return 0;
}
