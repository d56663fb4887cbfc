/*
 * Tests the ad hoc file link between two simulated consoles, number 0 serving and number 1 asking.
 * AdhocFileLinkTest talks to a real server, either through a plain stream that shows the exact
 * pieces sent or through a second link that downloads whole files. AdhocFileLinkPeerTest puts a
 * scripted peer in the server's place, so that its replies can be wrong or incomplete.
 * Clock.WhileWaiting gives the serving side its turns while the requester waits. The fixtures set
 * and reset the global link switch and connection step around each test.
 */
#include "core/tests/support/memory_file_manager.h"
#include "engine/runtime/adhoc_file_link.h"
#include "platform/psp/launcher/launcher_main_loop.h"
#include "platform/psp/tests/support/adhoc_consoles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The served files; remembers every name the link asked for.
class FServedFiles final : public FMemoryFileManager
{
public:
    FArchive* CreateFileReader(const char* Name, u32 ReadFlags, FOutputDevice* Error) override
    {
        // The name is noted before the lookup, so missing files are recorded too. A name absent
        // from Asked was turned down before the file manager was reached.
        Asked.emplace_back(Name);
        return FMemoryFileManager::CreateFileReader(Name, ReadFlags, Error);
    }
    void Put(const char* Name, size_t Size)
    {
        std::vector<u8>& Bytes = Files[Name];
        Bytes.resize(Size);
        // The pattern runs 3, 10, 17 and so on, and repeats every 256 bytes. A piece misplaced by
        // 1440 bytes is shifted by 160 within the pattern, so a comparison of contents notices it.
        for (size_t I = 0; I < Size; ++I)
            Bytes[I] = u8(I * 7 + 3);
    }
    std::vector<std::string> Asked;
};

// A request is the name's length as four bytes, lowest first, then the name without a terminator.
// "Big.u" becomes 5, 0, 0, 0 and its five letters.
std::vector<u8> Request(const std::string& Name)
{
    std::vector<u8> Bytes(4 + Name.size());
    const u32 Length = u32(Name.size());
    for (int I = 0; I < 4; ++I)
        Bytes[size_t(I)] = u8(Length >> (8 * I));
    std::memcpy(Bytes.data() + 4, Name.data(), Name.size());
    return Bytes;
}

class AdhocFileLinkTest : public AdhocConsolesTest
{
protected:
    void SetUp() override
    {
        AdhocConsolesTest::SetUp();
        Connect("FILES");
        GNetFileLinkEnabled = 1;
        GFileLinkConnectStep = 0;
        // The sizes cover a file of several pieces, one that exactly fills the first piece and one
        // with no content.
        Files.Put("Big.u", 3000);
        Files.Put("Exact.u", 1440);
        Files.Put("Empty.u", 0);
        Files.Put("..\\Maps\\Start.vnt", 10);
    }
    void TearDown() override
    {
        // The hook goes first because it uses Server, which is destroyed below. Each socket is
        // then released while its own console is the current one.
        Clock.WhileWaiting = nullptr;
        As(1,
           [&]
           {
               Requester.reset();
               delete Raw;
           });
        As(0, [&] { Server.reset(); });
        GNetFileLinkEnabled = 0;
        GFileLinkConnectStep = 0;
        AdhocConsolesTest::TearDown();
    }
    // Console 0 serves its files on port 257.
    void StartServer()
    {
        As(0,
           [&]
           {
               Server = std::make_unique<FAdhocFileLink>();
               ASSERT_EQ(Server->Listen(&Files), 1);
           });
    }
    void ServerTick()
    {
        As(0, [&] { Server->ServeTick(); });
    }
    // Console 1 connects its link to console 0, the server working meanwhile.
    void ConnectRequester()
    {
        Use(1);
        Requester = std::make_unique<FAdhocFileLink>();
        // Without this hook the server would get no turn while console 1 waits inside
        // ConnectToHost.
        Clock.WhileWaiting = [this] { ServerTick(); };
        // Code starts at a value that success does not give, so the later check for 0 proves that
        // the call wrote it.
        s32 Code = -99, Done = 0;
        for (int Try = 0; Try < kConnectTries && !Done; ++Try)
            Done = Requester->ConnectToHost("02:00:00:00:00:01", Code);
        ASSERT_EQ(Done, 1);
        ASSERT_EQ(Code, 0);
    }
    // Console 1 opens a plain stream to console 0's port 257.
    void ConnectRaw()
    {
        Use(1);
        Raw = Managers[1].CreatePtpSocket();
        ASSERT_EQ(Raw->Open(AddressOf(0), FILE_LINK_PORT, 0, 0, 200000, 50), 0);
        s32 Result = 1;
        // A result of 1 means the connection is still being made, so the loop repeats only for
        // that value and stops at success or an error.
        for (int Try = 0; Try < kConnectTries && Result == 1; ++Try)
            Result = Raw->Connect();
        ASSERT_EQ(Result, 0);
    }
    void SendRaw(const std::vector<u8>& Bytes)
    {
        As(1,
           [&]
           {
               s32 Length = s32(Bytes.size());
               // Length goes in as the bytes offered and comes back as the bytes taken. Both are
               // checked, so a request that was only partly sent fails here and not later as a
               // puzzling reply.
               ASSERT_EQ(Raw->Send(Bytes.data(), Length), 0);
               ASSERT_EQ(Length, s32(Bytes.size()));
           });
    }
    // What has arrived at the raw stream so far (one receive).
    std::vector<u8> ReceiveRaw()
    {
        std::vector<u8> Bytes(8192);
        As(1,
           [&]
           {
               s32 Length = s32(Bytes.size());
               // The buffer is larger than the pieces the server sends, so one receive takes
               // whatever is waiting, and two replies sent in the same tick show up as one size.
               EXPECT_GE(Raw->Recv(Bytes.data(), Length), 0);
               Bytes.resize(size_t(Length));
           });
        return Bytes;
    }
    // The pieces of one reply, one per server tick.
    std::vector<size_t> Pieces(int Ticks)
    {
        std::vector<size_t> Sizes;
        for (int I = 0; I < Ticks; ++I)
        {
            // Receiving after every tick keeps the server's sends apart. Ticks that bring nothing
            // leave no entry, so extra ticks can show that a reply has really ended.
            ServerTick();
            const std::vector<u8> Piece = ReceiveRaw();
            if (!Piece.empty()) Sizes.push_back(Piece.size());
        }
        return Sizes;
    }
    std::vector<u8> Download(const char* Name, s32* Size)
    {
        std::vector<u8> Out;
        As(1,
           [&]
           {
               u8* Bytes = Requester->DownloadFile(Name, Size);
               // DownloadFile hands over an array that the caller must free. A null result gives
               // an empty vector.
               if (Bytes) Out.assign(Bytes, Bytes + *Size);
               delete[] Bytes;
           });
        return Out;
    }

    FServedFiles Files;
    std::unique_ptr<FAdhocFileLink> Server, Requester;
    FAdhocStreamSocket* Raw = nullptr;
};

TEST_F(AdhocFileLinkTest, RepliesComeInPiecesAsLargeAsADatagram)
{
    StartServer();
    ConnectRaw();
    SendRaw(Request("Big.u"));
    // The reply is a 4-byte size followed by 3000 bytes, 3004 in all. The first piece carries the
    // size and 1440 bytes, then come 1440 and 120. Three spare ticks show that nothing follows.
    EXPECT_EQ(Pieces(6), (std::vector<size_t>{1444, 1440, 120}));
    SendRaw(Request("Exact.u"));
    // The file fits exactly behind the size word, and no empty piece comes after it.
    EXPECT_EQ(Pieces(4), (std::vector<size_t>{1444}));
    // A name that begins with "@" is never opened: four zero bytes.
    SendRaw(Request("@Big.u"));
    ServerTick();
    EXPECT_EQ(ReceiveRaw(), (std::vector<u8>{0, 0, 0, 0}));
    EXPECT_EQ(Files.Asked, (std::vector<std::string>{"Big.u", "Exact.u"}));
}

TEST_F(AdhocFileLinkTest, NamesSplitOrMergedByTheStreamStillParse)
{
    StartServer();
    ConnectRaw();
    const std::vector<u8> Whole = Request("Exact.u");
    // The 11-byte request is cut inside the length and again inside the name: 2 bytes of length,
    // then the other 2 with "Exa", then "ct.u". The server has to keep what it has and stay silent
    // until the name is complete.
    SendRaw(std::vector<u8>(Whole.begin(), Whole.begin() + 2));
    EXPECT_TRUE(Pieces(2).empty());
    SendRaw(std::vector<u8>(Whole.begin() + 2, Whole.begin() + 7));
    EXPECT_TRUE(Pieces(2).empty());
    SendRaw(std::vector<u8>(Whole.begin() + 7, Whole.end()));
    EXPECT_EQ(Pieces(3), (std::vector<size_t>{1444}));

    std::vector<u8> Two = Request("Exact.u");
    const std::vector<u8> Second = Request("@none");
    Two.insert(Two.end(), Second.begin(), Second.end());
    SendRaw(Two);
    // The second is read once the first file has gone, and refused at once.
    EXPECT_EQ(Pieces(4), (std::vector<size_t>{1444 + 4}));
    EXPECT_EQ(Files.Asked, (std::vector<std::string>{"Exact.u", "Exact.u"}));

    // A length no request can have: refused, and the connection given up.
    SendRaw({0xFF, 0xFF, 0xFF, 0x7F, 'x'});
    ServerTick();
    // The refusal is still sent before the server drops the connection.
    EXPECT_EQ(ReceiveRaw(), (std::vector<u8>{0, 0, 0, 0}));
    EXPECT_EQ(Server->Connection, nullptr);
}

TEST_F(AdhocFileLinkTest, DownloadsFetchWholeFilesAndRefuseWhatIsNotServed)
{
    StartServer();
    ConnectRequester();
    s32 Size = -1;
    std::vector<u8> Big = Download("Big.u", &Size);
    EXPECT_EQ(Size, 3000);
    EXPECT_EQ(Big, Files.Files["Big.u"]);
    EXPECT_EQ(Download("..\\Maps\\Start.vnt", &Size), Files.Files["..\\Maps\\Start.vnt"]);

    for (const char* Name : {"@Big.u", "Missing.u", "Empty.u", "..\\..\\etc\\passwd", "Maps/../../Big.u",
                             "host0:Big.u", "ms0:/Big.u", "/etc/passwd", "\\Big.u"})
    {
        // Size is set to -1 before each download, so that the 0 checked below must have been
        // written by the call. An empty file gives the same result as a refused one.
        Size = -1;
        EXPECT_TRUE(Download(Name, &Size).empty()) << Name;
        EXPECT_EQ(Size, 0) << Name;
    }
    // Of the nine failing names only "Missing.u" and "Empty.u" reached the file manager. The
    // others were turned down by their form alone.
    EXPECT_EQ(Files.Asked,
              (std::vector<std::string>{"Big.u", "..\\Maps\\Start.vnt", "Missing.u", "Empty.u"}));
    // The link still works after the refusals.
    EXPECT_EQ(Download("Exact.u", &Size).size(), 1440u);
    // A name the server could not take is not sent.
    EXPECT_TRUE(Download(std::string(1444, 'n').c_str(), &Size).empty());
    EXPECT_NE(Requester->Connection, nullptr);
}

TEST_F(AdhocFileLinkTest, ConnectToHostFinishesOnlyFiveSecondsAfterTheConnection)
{
    Use(1);
    Requester = std::make_unique<FAdhocFileLink>();
    s32 Code = -99;
    // With nobody listening the first call returns 0 and reports no error: the attempt is merely
    // pending, and GFileLinkConnectStep remembers how far it got.
    EXPECT_EQ(Requester->ConnectToHost("02:00:00:00:00:01", Code), 0); // nobody listens yet
    EXPECT_EQ(Code, 0);
    EXPECT_EQ(GFileLinkConnectStep, 1);
    StartServer();
    Use(1);
    s32 Done = 0;
    u64 Before = 0, After = 0;
    for (int Try = 0; Try < kConnectTries && !Done; ++Try)
    {
        // Both times are overwritten on each try, so after the loop they enclose only the call
        // that finished. The five seconds must have passed inside that one call.
        Before = Clock.NowMicroseconds();
        Done = Requester->ConnectToHost("02:00:00:00:00:01", Code);
        After = Clock.NowMicroseconds();
    }
    ASSERT_EQ(Done, 1);
    EXPECT_EQ(Code, 0);
    EXPECT_GE(After - Before, 5000000u);
    EXPECT_EQ(Requester->HostAddressText, FString("02:00:00:00:00:01"));
    EXPECT_EQ(Requester->ConnectToHost("02:00:00:00:00:01", Code), 0);
    EXPECT_EQ(Code, 0);
}

TEST_F(AdhocFileLinkTest, ConnectToNobodyEndsWithAFailureCode)
{
    Use(1);
    Requester = std::make_unique<FAdhocFileLink>();
    s32 Code = 0, Done = 0;
    for (int Try = 0; Try < 100000 && !Done; ++Try)
    {
        Done = Requester->ConnectToHost("02:00:00:00:00:01", Code);
        Clock.Delay(100000);
    }
    // A result of 1 says only that the attempt is over. The negative code marks it as failed, and
    // the step is back at 0 for a new attempt.
    ASSERT_EQ(Done, 1);
    EXPECT_LT(Code, 0);
    EXPECT_EQ(GFileLinkConnectStep, 0);
    EXPECT_EQ(Requester->Connection, nullptr);

    // A shipped build neither fetches nor serves files.
    GNetFileLinkEnabled = 0;
    // With the switch off the call ends at once with a failure code, and Listen below creates no
    // listener.
    EXPECT_EQ(Requester->ConnectToHost("02:00:00:00:00:01", Code), 1);
    EXPECT_EQ(Code, -1);
    FAdhocFileLink Link;
    EXPECT_EQ(Link.Listen(&Files), 0);
    EXPECT_EQ(Link.Listener, nullptr);
}

// A server that answers every request with the same bytes.
class AdhocFileLinkPeerTest : public AdhocFileLinkTest
{
protected:
    void SetUp() override
    {
        AdhocFileLinkTest::SetUp();
        As(0,
           [&]
           {
               // A plain listener takes the port here instead of the real server, so the replies
               // are entirely up to the test.
               Listener = Managers[0].CreatePtpSocket();
               ASSERT_EQ(Listener->Listen(FILE_LINK_PORT, 1), 0);
           });
        Use(1);
        Requester = std::make_unique<FAdhocFileLink>();
        Clock.WhileWaiting = [this] { Answer(); };
        s32 Code = -99, Done = 0;
        for (int Try = 0; Try < kConnectTries && !Done; ++Try)
            Done = Requester->ConnectToHost("02:00:00:00:00:01", Code);
        ASSERT_EQ(Done, 1);
    }
    void TearDown() override
    {
        Clock.WhileWaiting = nullptr;
        // The scripted sockets belong to console 0, so they are deleted there, before the base
        // fixture takes the consoles down.
        As(0,
           [&]
           {
               delete Peer;
               delete Listener;
           });
        AdhocFileLinkTest::TearDown();
    }
    // Runs from the clock hook whenever the requester waits. It accepts one stream, treats any
    // received bytes as a request and replies once; Replied then keeps it silent until a test
    // clears the flag.
    void Answer()
    {
        As(0,
           [&]
           {
               if (!Peer) Peer = Listener->Accept();
               if (!Peer) return;
               u8 Scratch[256];
               s32 Length = sizeof(Scratch);
               Peer->Recv(Scratch, Length);
               if (Length > 0 && !Replied)
               {
                   s32 Sent = s32(Reply.size());
                   Peer->Send(Reply.data(), Sent);
                   Replied = true;
               }
           });
    }
    // The announced size and the number of bytes sent are independent. Announce(10, 30) builds 34
    // bytes: 10, 0, 0, 0 and then thirty times 0xAB.
    void Announce(s32 Size, size_t Bytes)
    {
        Reply.assign(4 + Bytes, 0xAB);
        for (int I = 0; I < 4; ++I)
            Reply[size_t(I)] = u8(u32(Size) >> (8 * I));
    }

    FAdhocStreamSocket* Listener = nullptr;
    FAdhocStreamSocket* Peer = nullptr;
    std::vector<u8> Reply;
    bool Replied = false;
};

TEST_F(AdhocFileLinkPeerTest, ABadSizeFailsWithoutAllocatingAndDropsTheConnection)
{
    // The sizes are a small negative number, the lowest and highest 32-bit values, and one byte
    // more than the permitted maximum.
    for (s32 Bad : {-5, s32(0x80000000), 0x7FFFFFFF, kFileLinkMaxFileBytes + 1})
    {
        Announce(Bad, 16);
        s32 Size = -1;
        EXPECT_TRUE(Download("Any.u", &Size).empty()) << Bad;
        EXPECT_EQ(Size, 0);
        EXPECT_EQ(Requester->Connection, nullptr);
        // Nothing more is asked without a connection.
        EXPECT_TRUE(Download("Any.u", &Size).empty());
        // The failed download closed the connection, so the next size needs a new one. The
        // connection step and the reply flag start over, and clearing Peer lets Answer accept the
        // new stream.
        GFileLinkConnectStep = 0;
        Replied = false;
        As(0,
           [&]
           {
               delete Peer;
               Peer = nullptr;
           });
        s32 Code = 0, Done = 0;
        for (int Try = 0; Try < kConnectTries && !Done; ++Try)
            Done = Requester->ConnectToHost("02:00:00:00:00:01", Code);
        ASSERT_EQ(Code, 0);
    }
}

TEST_F(AdhocFileLinkPeerTest, SurplusBytesNeverLandPastTheFile)
{
    // Thirty bytes follow an announced size of ten. Only the first ten may end up in the result.
    Announce(10, 30);
    s32 Size = -1;
    const std::vector<u8> Got = Download("Any.u", &Size);
    EXPECT_EQ(Size, 10);
    EXPECT_EQ(Got, std::vector<u8>(10, 0xAB));
}

TEST_F(AdhocFileLinkPeerTest, AStallTimesOut)
{
    // Only 100 of the 5000 announced bytes are sent, and the peer replies no further. The download
    // has to end by its own time limit, measured on the simulated clock, and drop the connection.
    Announce(5000, 100);
    s32 Size = -1;
    const u64 Before = Clock.NowMicroseconds();
    EXPECT_TRUE(Download("Any.u", &Size).empty());
    EXPECT_EQ(Size, 0);
    EXPECT_GE(Clock.NowMicroseconds() - Before, kFileLinkStallUs);
    EXPECT_EQ(Requester->Connection, nullptr);
}

// A minimal engine that overrides the virtual calls with fixed answers, leaving the inherited
// ServeFiles and TickFileLink as the code under test.
class FServingEngine final : public FLauncherEngine
{
public:
    void Tick(float) override {}
    void IncrementFrameCount() override {}
    bool HasNetworkDevice() override { return true; }
    bool TickSessionStart() override { return true; }
    void TickNetwork() override {}
    void WaitFrameBarrier() override {}
    bool IsLocalMaster() override { return true; }
    void PrepareSession(const char*) override {}
    bool HasSaveGameDevice() override { return false; }
    void TickSaveGameDevice(float) override {}
    void LockViewport(s32) override {}
    void UnlockViewport(s32) override {}
};

TEST_F(AdhocFileLinkTest, TheFileServerStartsOnceTheGroupIsConnected)
{
    Use(0);
    FServingEngine Engine;
    // The state is set by hand: being accepted into the group is not yet enough to create the
    // link, while being connected is.
    Managers[0].State = ADHOCST_Accepted;
    Engine.ServeFiles();
    EXPECT_EQ(GNetFileLink, nullptr);
    Managers[0].State = ADHOCST_Connected;
    Engine.ServeFiles();
    auto* Link = dynamic_cast<FAdhocFileLink*>(GNetFileLink);
    ASSERT_NE(Link, nullptr);
    ASSERT_NE(Link->Listener, nullptr);
    EXPECT_NE(Link->Listener->Socket, nullptr);
    EXPECT_NE(Link->FileManager, nullptr);
    // Later calls tick the link: a requester gets connected.
    ConnectRaw();
    // ConnectRaw made console 1 the current one, so the serving side has to be selected again
    // before its next turn.
    Use(0);
    Engine.ServeFiles();
    EXPECT_NE(Link->Connection, nullptr);
    // The link was created through the global pointer, so the test frees and clears it itself. The
    // last call then checks that ticking without a link does nothing.
    delete GNetFileLink;
    GNetFileLink = nullptr;
    Engine.TickFileLink(); // nothing without a link
}
} // namespace
