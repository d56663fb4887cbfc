// Test support: an in-process ad hoc network. A switchboard carries the
// datagrams of any number of simulated consoles, each known by its 6-byte
// address: one queue per address and port, broadcast to every other console
// listening on the port, an 8192-byte receive buffer per socket, and
// injected loss (deterministic), delay (on the
// host clock, so a manual clock drives it) and send errors. Each console gets
// a network manager double that answers what the test sets and records what
// the engine asked. A console scope swaps the globals the network code reads
// (GNetSession, GNetwork, GNetworkDevice) so two consoles share one process.
#pragma once

#include "engine/runtime/adhoc_network.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/net_session.h"
#include "platform/host/kernel/host_clock.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

class FAdhocSwitchboard
{
public:
    struct FDatagram
    {
        FNetAddress From;
        std::vector<u8> Bytes;
        uint64_t DueUs;
    };

    static constexpr size_t ReceiveBufferBytes = 8192; // per socket; a full buffer drops
    u32 LossPerMille = 0;                              // datagrams dropped per thousand sent
    uint64_t DelayUs = 0;                              // time a datagram spends on the air
    s32 SendResult = 0;                                // a negative value fails every send (nothing leaves)
    u32 Seed = 12345;
    u64 Sent = 0, Lost = 0;

    static u64 Key(const FNetAddress& Address, s32 Port)
    {
        u64 K = 0;
        std::memcpy(&K, Address.Bytes, 6);
        return (K << 16) | u16(Port);
    }
    static bool IsBroadcast(const FNetAddress& Address)
    {
        for (u8 B : Address.Bytes)
            if (B != 0xFF) return false;
        return true;
    }

    void Open(const FNetAddress& Address, s32 Port) { Queues[Key(Address, Port)]; }
    void Close(const FNetAddress& Address, s32 Port) { Queues.erase(Key(Address, Port)); }

    s32 Send(const FNetAddress& From, const FNetAddress& To, s32 Port, const void* Data, s32 Length)
    {
        if (SendResult < 0) return SendResult;
        const u8* Bytes = static_cast<const u8*>(Data);
        for (auto& [K, Queue] : Queues)
        {
            if ((K & 0xFFFF) != u16(Port)) continue;
            const bool Self = (K >> 16) == (Key(From, 0) >> 16);
            if (IsBroadcast(To) ? Self : K != Key(To, Port)) continue;
            Sent++;
            if (Drop() || Queued(Queue) + size_t(Length) > ReceiveBufferBytes)
            {
                Lost++;
                continue;
            }
            Queue.push_back(
                {From, std::vector<u8>(Bytes, Bytes + Length), host::Clock().NowMicroseconds() + DelayUs});
        }
        return 0;
    }

    // The first datagram due at this address and port; false when none.
    bool Take(const FNetAddress& Address, s32 Port, FDatagram& Out)
    {
        auto It = Queues.find(Key(Address, Port));
        if (It == Queues.end() || It->second.empty()) return false;
        if (It->second.front().DueUs > host::Clock().NowMicroseconds()) return false;
        Out = std::move(It->second.front());
        It->second.pop_front();
        return true;
    }

    // Puts raw bytes in a queue as if From had sent them (no loss or delay).
    void Inject(const FNetAddress& From, const FNetAddress& To, s32 Port, const std::vector<u8>& Bytes)
    {
        Queues[Key(To, Port)].push_back({From, Bytes, 0});
    }
    // A datagram is due at this address and port.
    bool Due(const FNetAddress& Address, s32 Port)
    {
        auto It = Queues.find(Key(Address, Port));
        return It != Queues.end() && !It->second.empty() &&
               It->second.front().DueUs <= host::Clock().NowMicroseconds();
    }
    size_t Pending(const FNetAddress& Address, s32 Port)
    {
        auto It = Queues.find(Key(Address, Port));
        return It == Queues.end() ? 0 : It->second.size();
    }

private:
    static size_t Queued(const std::deque<FDatagram>& Queue)
    {
        size_t Bytes = 0;
        for (const FDatagram& D : Queue)
            Bytes += D.Bytes.size();
        return Bytes;
    }
    bool Drop()
    {
        if (!LossPerMille) return false;
        Seed = Seed * 1103515245u + 12345u;
        return (Seed >> 16) % 1000 < LossPerMille;
    }
    std::map<u64, std::deque<FDatagram>> Queues;
};

class FSwitchboardSocket : public FAdhocDatagramSocket
{
public:
    FSwitchboardSocket(FAdhocSwitchboard& InBoard, const FNetAddress& InOwner)
        : Board(InBoard), Owner(InOwner)
    {
    }
    ~FSwitchboardSocket() override { Close(); }
    s32 Create(s32 InPort) override
    {
        Port = InPort;
        Board.Open(Owner, Port);
        return 0;
    }
    s32 Recv(void* Buffer, s32& Length, FNetAddress* Sender) override
    {
        FAdhocSwitchboard::FDatagram D;
        if (Port < 0 || !Board.Take(Owner, Port, D))
        {
            Length = 0;
            return 0;
        }
        // Like the console: a datagram longer than the buffer is cut.
        Length = std::min<s32>(Length, s32(D.Bytes.size()));
        // An empty datagram has no bytes (and may have no storage) to copy.
        if (Length > 0) std::memcpy(Buffer, D.Bytes.data(), size_t(Length));
        if (Sender) *Sender = D.From;
        return 0;
    }
    s32 Send(const FNetAddress& Destination, s32 ToPort, const void* Data, s32 Length) override
    {
        Sends++;
        return Board.Send(Owner, Destination, ToPort, Data, Length);
    }
    void Close() override
    {
        if (Port >= 0) Board.Close(Owner, Port);
        Port = -1;
    }

    bool Due() const { return Port >= 0 && Board.Due(Owner, Port); }

    s32 Sends = 0;

private:
    FAdhocSwitchboard& Board;
    FNetAddress Owner;
    s32 Port = -1;
};

// The manager double of one console.
class FSwitchboardNetwork : public FAdhocNetwork
{
public:
    FSwitchboardNetwork(FAdhocSwitchboard& InBoard, u8 LastAddressByte) : Board(InBoard)
    {
        Local = {{0x00, 0x02, 0x5B, 0x00, 0x00, LastAddressByte}};
        std::memset(Broadcast.Bytes, 0xFF, 6);
    }

    void Term() override { Terms++; }
    void Tick() override { Ticks++; }
    // The switchboard carries datagrams only; streams run over the host
    // layer's loopback transport (platform/psp tests).
    FAdhocStreamSocket* CreatePtpSocket() override { return nullptr; }
    FAdhocDatagramSocket* CreatePdpSocket() override
    {
        auto* Socket = new FSwitchboardSocket(Board, Local);
        return Socket;
    }
    void GetGroupList(TArray<FString>& Names) override
    {
        Names.Empty();
        for (const std::string& Name : Groups)
            if (Name.empty() || Name[0] != 'g') Names.AddItem(FString(Name.c_str()));
    }
    s32 CreateNetwork(const char* Name) override
    {
        Created.emplace_back(Name);
        return CreateAnswer;
    }
    s32 JoinNetwork(const char* Name) override
    {
        Joined.emplace_back(Name);
        return JoinAnswer;
    }
    s32 ScanNetwork() override
    {
        Scans++;
        return 1;
    }
    s32 GetSharingStatus() override { return SharingStatus; }
    s32 ConsumeConnected() override
    {
        if (!Connected) return 0;
        Connected = false;
        return 1;
    }
    s32 IsWlanSwitchOn() override { return WlanOn; }
    void QuitNetwork() override { Quits++; }
    s32 GetMaxDatagramSize() override { return 1444; }
    const FNetAddress& GetLocalAddress() override { return Local; }
    const FNetAddress& GetBroadcastAddress() override { return Broadcast; }
    s32 GetErrorWord() override { return ErrorWord; }
    // Nothing due: the clock moves one step (the datagrams' delays run on it).
    void WaitForDatagrams(FAdhocDatagramSocket* const* Sockets, s32 Count, u32 TimeoutUs) override
    {
        Waits++;
        for (s32 i = 0; i < Count; i++)
            if (Sockets[i] && static_cast<FSwitchboardSocket*>(Sockets[i])->Due()) return;
        host::Clock().Delay(std::min(TimeoutUs, NET_WAIT_STEP_US));
    }

    FAdhocSwitchboard& Board;
    FNetAddress Local;
    FNetAddress Broadcast;
    s32 ErrorWord = 0;
    s32 WlanOn = 1;
    bool Connected = false; // ConsumeConnected answers 1 once when set
    s32 CreateAnswer = 1, JoinAnswer = 1, SharingStatus = -1;
    std::vector<std::string> Groups; // what the last scan found
    std::vector<std::string> Created, Joined;
    s32 Terms = 0, Ticks = 0, Scans = 0, Quits = 0, Waits = 0;
};

// Makes the network globals those of one console for the life of a scope.
class FNetConsoleScope
{
public:
    FNetConsoleScope(FNetSession* Session, FAdhocNetwork* Network, UNetworkDevice* Device)
        : SavedSession(GNetSession), SavedNetwork(GNetwork), SavedDevice(GNetworkDevice)
    {
        GNetSession = Session;
        GNetwork = Network;
        GNetworkDevice = Device;
    }
    ~FNetConsoleScope()
    {
        GNetSession = SavedSession;
        GNetwork = SavedNetwork;
        GNetworkDevice = SavedDevice;
    }

private:
    FNetSession* SavedSession;
    FAdhocNetwork* SavedNetwork;
    UNetworkDevice* SavedDevice;
};

// Gives a lockstep object its two channels on a console of the switchboard
// without reading the ini limits (they keep their defaults).
inline void OpenSwitchboardChannels(FLockstepSync& Sync, FAdhocNetwork& Network)
{
    Sync.ControlChannel = Network.CreatePdpSocket();
    Sync.DataChannel = Network.CreatePdpSocket();
    Sync.ControlChannel->Create(NET_CONTROL_PORT);
    Sync.DataChannel->Create(NET_DATA_PORT);
}

// A session as the launcher leaves it: both peer records reset, no peers,
// no map, an identity text.
inline void ResetTestSession(FNetSession& Session, const char* Identity = "HALVORNNETWORKIDENTITY2026")
{
    for (FNetPeer& Peer : Session.Peers)
        Peer.Reset();
    Session.GameName.Empty();
    Session.Reset();
    Session.IdentityText = Identity;
}
