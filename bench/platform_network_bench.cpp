// Ad hoc network benchmarks, over the host layer's loopback transport.
//
// File link: one console downloads a 1 MB file from another in the same
// process; the serving console ticks whenever the downloading one waits. The
// counter "pieces_per_tick" is the file's pieces over the serving ticks it
// took; the same bytes sent in the same 1444-byte pieces over a bare stream
// socket of the host layer (no link) are the baseline in the same run, and
// "vs_bare_stream" is the ratio of the times.
//
// Datagram round trip between two programs: this program starts itself again
// as an echo peer (its own station, found through a shared registry folder)
// and times a 64-byte datagram there and back, against a bare UDP round trip
// to the same peer process in the same run ("vs_udp").
#include "engine/runtime/adhoc_file_link.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/net/psp_net_adhoc.h"
#include "platform/host/test_support/test_support.h"
#include "platform/psp/net/adhoc_network.h"
#include "bench/engine_heap_setup.h"
#include "core/tests/support/memory_file_manager.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
// Both programs bind this port, each on its own station, and the benchmark also sends to it.
constexpr uint16_t kEchoPort = 0x1111;
constexpr int kEchoIdleSeconds = 20; // the peer ends when nobody talks for this long
constexpr int32_t kFileBytes = 1 << 20;

// A manual clock whose waits let the other console work.
class FBenchClock final : public host::ClockSource
{
public:
    // Time moves only through Delay, so timeouts in the network code count requested waits and not
    // real time. The benchmarks measure with the steady clock instead.
    uint64_t NowMicroseconds() override { return Now; }
    void Delay(uint64_t Microseconds) override
    {
        Now += Microseconds;
        if (!WhileWaiting || Busy) return;
        // The callback may itself wait. Busy turns such a nested Delay into a plain time step, so
        // the serving console is not entered again from within its own tick.
        Busy = true;
        WhileWaiting();
        Busy = false;
    }
    int64_t WallSeconds() override { return 0; }
    int32_t TimeZoneMinutes() override { return 0; }
    std::function<void()> WhileWaiting;

private:
    uint64_t Now = 0;
    bool Busy = false;
};

// Two consoles in one process and on one thread. The current station and GNetwork are shared, so
// Use has to be called before acting for a console, and whoever switches away has to switch back.
struct FTwoConsoles
{
    FTwoConsoles()
    {
        host::SetClock(&Time);
        for (int I = 0; I < 2; ++I)
        {
            Use(I);
            Managers[I].Init();
        }
        // Console 0 creates the network before console 1 looks for it by name. Console 1 is the
        // current one when the constructor ends.
        Use(0);
        Managers[0].CreateNetwork("BENCH");
        Managers[0].ConsumeConnected();
        Use(1);
        Managers[1].JoinNetwork("BENCH");
        Managers[1].ConsumeConnected();
    }
    ~FTwoConsoles()
    {
        // The callback refers to locals of the benchmark, which are gone by the time this
        // destructor runs, so a wait inside Term must not reach it.
        Time.WhileWaiting = nullptr;
        for (int I = 0; I < 2; ++I)
        {
            Use(I);
            Managers[I].Term();
        }
        GNetwork = nullptr;
        host::SetClock(nullptr);
    }
    void Use(int I)
    {
        // Stations count from 1: console 0 is station 1, which matches the address ending in 01
        // that the downloading side connects to.
        Registry.Use(uint8_t(I + 1));
        GNetwork = &Managers[I];
    }
    // Members are destroyed in reverse order, so the managers go first, while the clock and the
    // registry still exist.
    FBenchClock Time;
    host::ScopedAdhocRegistry Registry;
    AdhocNetworkManager Managers[2];
};

void BM_FileLinkDownload(benchmark::State& State)
{
    FTwoConsoles Consoles;
    GNetFileLinkEnabled = 1;
    // This global outlives a call of the benchmark function, so each call puts the connection back
    // to its first step.
    GFileLinkConnectStep = 0;
    FMemoryFileManager Files;
    Files.Files["Big.u"] = std::vector<u8>(size_t(kFileBytes), 0x5A);
    Consoles.Use(0);
    FAdhocFileLink Server;
    Server.Listen(&Files);
    int64_t Ticks = 0;
    // Runs inside a wait of console 1, so it has to leave console 1 current again before the
    // download code resumes.
    auto Serve = [&]
    {
        Consoles.Use(0);
        Server.ServeTick();
        ++Ticks;
        Consoles.Use(1);
    };
    Consoles.Use(1);
    FAdhocFileLink Requester;
    // Set before connecting: with a single thread, the server gets its turns only from the waits
    // of the requester.
    Consoles.Time.WhileWaiting = Serve;
    s32 Code = 0;
    while (!Requester.ConnectToHost("02:00:00:00:00:01", Code))
    {
    }

    // The baseline: a bare stream between the two consoles.
    FAdhocStreamSocket* Sender = nullptr;
    FAdhocStreamSocket* Receiver = Consoles.Managers[1].CreatePtpSocket();
    Consoles.Use(0);
    FAdhocStreamSocket* Listener = Consoles.Managers[0].CreatePtpSocket();
    Listener->Listen(300, 1);
    Consoles.Use(1);
    Receiver->Open(Consoles.Managers[0].GetLocalAddress(), 300, 0, 0, 200000, 50);
    // Connect answers 1 while the connection is pending; any other answer ends the loop.
    while (Receiver->Connect() == 1)
    {
    }
    Consoles.Use(0);
    while (!(Sender = Listener->Accept()))
    {
    }
    Consoles.Use(1);

    double LinkSeconds = 0, BareSeconds = 0;
    int64_t Pieces = 0;
    std::vector<u8> Piece(1444, 0x5A), Sink(8192);
    for (auto _ : State)
    {
        const auto Start = Clock::now();
        s32 Size = 0;
        u8* Got = Requester.DownloadFile("Big.u", &Size);
        benchmark::DoNotOptimize(Got);
        delete[] Got;
        const auto Middle = Clock::now();
        // The server gets no ticks while the bare stream is timed, so its work neither slows the
        // baseline nor counts in Ticks.
        Consoles.Time.WhileWaiting = nullptr;
        for (int32_t Sent = 0; Sent < kFileBytes + 4; Sent += 1440)
        {
            Consoles.Use(0);
            s32 Length = s32(Piece.size());
            Sender->Send(Piece.data(), Length);
            Consoles.Use(1);
            s32 Room = s32(Sink.size());
            Receiver->Recv(Sink.data(), Room);
        }
        Consoles.Time.WhileWaiting = Serve;
        const auto End = Clock::now();
        LinkSeconds += std::chrono::duration<double>(Middle - Start).count();
        BareSeconds += std::chrono::duration<double>(End - Middle).count();
        // Rounds up to whole pieces: 1,048,580 bytes in pieces of 1444 give 727.
        Pieces += (kFileBytes + 4 + 1443) / 1444;
        if (Size != kFileBytes) State.SkipWithError("download failed");
    }
    State.SetBytesProcessed(State.iterations() * kFileBytes);
    State.counters["pieces_per_tick"] = double(Pieces) / double(Ticks ? Ticks : 1);
    State.counters["vs_bare_stream"] = BareSeconds > 0 ? LinkSeconds / BareSeconds : 0;
    // From here a wait must not run Serve, which would make console 1 current while the sockets of
    // console 0 are being deleted.
    Consoles.Time.WhileWaiting = nullptr;
    delete Receiver;
    Consoles.Use(0);
    delete Sender;
    delete Listener;
    GNetFileLinkEnabled = 0;
}
BENCHMARK(BM_FileLinkDownload)->Unit(benchmark::kMillisecond);

// --- The echo peer (another program) -----------------------------------

std::string GPeerFolder;
pid_t GPeer = -1;
// Stays 0 until the peer has reported its port; the round-trip benchmark takes 0 as having no
// peer.
uint16_t GPeerUdpPort = 0;

// The body of the second program: one loop polls both transports without blocking, so neither
// delays the other, and sends each datagram back to its sender. The idle limit ends the process
// even if the parent never stops it.
int RunEchoPeer(const char* Folder)
{
    host::SetAdhocRegistry(Folder);
    sceNetAdhocInit();
    uint8_t Own[6];
    sceNetGetLocalEtherAddr(Own);
    const int32_t Pdp = sceNetAdhocPdpCreate(Own, kEchoPort, 8192, 0);
    const int Udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(Udp, reinterpret_cast<sockaddr*>(&Address), sizeof(Address));
    // The socket was bound to port 0, so the system chose a free port; getsockname reads back
    // which one.
    socklen_t Size = sizeof(Address);
    getsockname(Udp, reinterpret_cast<sockaddr*>(&Address), &Size);
    // The temporary stream closes at the end of this statement, so the port is in the file before
    // the echo loop starts.
    std::ofstream(std::string(Folder) + "/udp-port") << ntohs(Address.sin_port) << "\n";
    auto LastTalk = Clock::now();
    char Buffer[2048];
    while (Pdp > 0 && Clock::now() - LastTalk < std::chrono::seconds(kEchoIdleSeconds))
    {
        uint8_t From[6];
        uint16_t Port = 0;
        // Length goes in as the buffer's capacity and comes back as the datagram's size, so it is
        // set again on each pass.
        int32_t Length = sizeof(Buffer);
        if (sceNetAdhocPdpRecv(Pdp, From, &Port, Buffer, &Length, 0, 1) == 0)
        {
            sceNetAdhocPdpSend(Pdp, From, Port, Buffer, Length, 0, 1);
            LastTalk = Clock::now();
        }
        sockaddr_in Peer{};
        socklen_t PeerSize = sizeof(Peer);
        const ssize_t Got = recvfrom(Udp, Buffer, sizeof(Buffer), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&Peer), &PeerSize);
        if (Got > 0)
        {
            sendto(Udp, Buffer, size_t(Got), 0, reinterpret_cast<sockaddr*>(&Peer), PeerSize);
            LastTalk = Clock::now();
        }
    }
    return 0;
}

bool StartPeer(const char* Self)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char Template[] = "/tmp/halvorn-adhoc-bench-XXXXXX";
    if (!mkdtemp(Template)) return false;
    GPeerFolder = Template;
    GPeer = fork();
    if (GPeer == 0)
    {
        execl(Self, Self, "--adhoc-echo-peer", Template, static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without running the exit handlers or flushing
        // the output buffers copied from the parent.
        _exit(1);
    }
    // The peer writes its UDP port once its sockets are open.
    for (int Try = 0; Try < 5000 && !GPeerUdpPort; ++Try)
    {
        std::ifstream In(GPeerFolder + "/udp-port");
        In >> GPeerUdpPort;
        if (!GPeerUdpPort) usleep(1000);
    }
    return GPeerUdpPort != 0;
}

void StopPeer()
{
    if (GPeer > 0)
    {
        kill(GPeer, SIGTERM);
        // Waiting reaps the child and makes sure it has ended before its registry folder is
        // removed.
        waitpid(GPeer, nullptr, 0);
    }
    std::error_code Ignored;
    std::filesystem::remove_all(GPeerFolder, Ignored);
}

void BM_PdpRoundTripBetweenPrograms(benchmark::State& State)
{
    if (!GPeerUdpPort)
    {
        State.SkipWithError("no echo peer");
        return;
    }
    host::SetAdhocRegistry(GPeerFolder);
    uint8_t Own[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x42};
    host::AdhocStation* Station = host::CreateAdhocStation(Own);
    host::SelectAdhocStation(Station);
    sceNetAdhocInit();
    const int32_t Pdp = sceNetAdhocPdpCreate(Own, kEchoPort, 8192, 0);
    const uint32_t Peer = uint32_t(GPeer);
    // The peer's station address is 02:48 followed by its process id, high byte first: id 4660
    // (0x1234) gives 02:48:00:00:12:34. execl keeps the process id, so the value from fork still
    // holds.
    const uint8_t PeerAddress[6] = {
        0x02, 0x48, uint8_t(Peer >> 24), uint8_t(Peer >> 16), uint8_t(Peer >> 8), uint8_t(Peer)};
    const int Udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(GPeerUdpPort);
    To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    char Payload[64] = {}, Back[2048];
    double PdpSeconds = 0, UdpSeconds = 0;
    for (auto _ : State)
    {
        const auto Start = Clock::now();
        sceNetAdhocPdpSend(Pdp, PeerAddress, kEchoPort, Payload, sizeof(Payload), 0, 1);
        int32_t Length = sizeof(Back);
        uint8_t From[6];
        uint16_t Port;
        // A failed receive may have changed Length, so the full capacity is restored before the
        // next try. Like the UDP wait below, this polls without sleeping, so both figures include
        // the same kind of waiting.
        while (sceNetAdhocPdpRecv(Pdp, From, &Port, Back, &Length, 0, 1) != 0)
            Length = sizeof(Back);
        const auto Middle = Clock::now();
        sendto(Udp, Payload, sizeof(Payload), 0, reinterpret_cast<sockaddr*>(&To), sizeof(To));
        while (recv(Udp, Back, sizeof(Back), MSG_DONTWAIT) <= 0)
        {
        }
        const auto End = Clock::now();
        PdpSeconds += std::chrono::duration<double>(Middle - Start).count();
        UdpSeconds += std::chrono::duration<double>(End - Middle).count();
    }
    State.counters["pdp_us"] = PdpSeconds * 1e6 / double(State.iterations());
    State.counters["udp_us"] = UdpSeconds * 1e6 / double(State.iterations());
    State.counters["vs_udp"] = UdpSeconds > 0 ? PdpSeconds / UdpSeconds : 0;
    close(Udp);
    host::SelectAdhocStation(nullptr);
    host::DestroyAdhocStation(Station);
    host::SetAdhocRegistry("");
}
BENCHMARK(BM_PdpRoundTripBetweenPrograms)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Tested before anything else; otherwise the echo peer would start a peer of its own, and so
    // on without end.
    if (argc == 3 && std::strcmp(argv[1], "--adhoc-echo-peer") == 0) return RunEchoPeer(argv[2]);
    const bool Peer = StartPeer("/proc/self/exe");
    const int Result = bench::RunOnEngineHeap(argc, argv, "BenchNetwork");
    // StartPeer also returns false when a running child did not report in time, so the process id
    // is checked too and that child is still stopped.
    if (Peer || GPeer > 0) StopPeer();
    return Result;
}
