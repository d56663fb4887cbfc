// The program entry's start-up steps that stand on their own: the log dump,
// the network session of a start-up pass and its image, the network start
// role, the maps that start the ad hoc manager, and the development-only
// network file system with its bounded join.
#include "platform/psp/launcher/launcher_startup.h"

#include "core/base/launcher_services.h"
#include "core/io/archive.h"
#include "core/io/block_file.h"
#include "core/tests/support/object_fixture.h"
#include "engine/actor/resource_records.h"
#include "engine/runtime/adhoc_file_link.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/net_session.h"
#include "engine/runtime/tests/support/adhoc_switchboard.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/test_support/test_support.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/net/adhoc_network.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A lambda without captures cannot reach the object that installs it, so the hook finds the
// current collector through this pointer.
std::vector<std::string>* GStartupDebugLines = nullptr;

// Collects the debug output for the life of a scope.
class ScopedDebugLines
{
public:
    // The pointer is set before the hook, so the first line printed already has a place to go. Two
    // of these scopes must not overlap: the second would take over the pointer, and the end of
    // either one removes the hook for both.
    ScopedDebugLines()
    {
        GStartupDebugLines = &Lines;
        GDebugPrintHook = [](const char* Text) { GStartupDebugLines->push_back(Text); };
    }
    ~ScopedDebugLines() { GDebugPrintHook = nullptr; }
    // Joins the pieces with nothing between them, so a comparison of the whole text does not
    // depend on how many print calls produced it.
    std::string All() const
    {
        std::string Text;
        for (const std::string& Line : Lines)
            Text += Line;
        return Text;
    }
    std::vector<std::string> Lines;
};

// The first dump runs with no log in the file root and must print exactly one line. Its collector
// sits in an inner scope, so it is gone before the second one is installed.
TEST(LauncherLog, TheLogIsPrintedBetweenBannersOrTheErrorIsReported)
{
    host::ScopedFileRoot Files;
    {
        ScopedDebugLines Debug;
        DumpLogFile();
        ASSERT_EQ(Debug.Lines.size(), 1u);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix check. The text after the bracket is left open.
        EXPECT_EQ(Debug.Lines[0].rfind("LOG: cannot open memory stick for reading or log file missing [", 0),
                  0u);
    }
    // Two whole pieces and a short one.
    const std::string Log = std::string(2048, 'a') + std::string(2048, 'b') + "end";
    // The log is 2048 + 2048 + 3 = 4099 bytes. Each piece has its own letters, so a piece lost,
    // repeated or swapped in the copy shows up in the comparison.
    Files.Put("ms0/log.txt", Log);
    ScopedDebugLines Debug;
    DumpLogFile();
    const std::string Row(76, '#');
    // The log has no newline at its end; the one before the closing banner belongs to the dump.
    EXPECT_EQ(Debug.All(), "\n\n\n\n" + Row + "\n###### Logs read from memory stick\n" + Row + "\n" + Log +
                               "\n" + Row + "\n" + Row + "\n\n\n\n\n");
}

TEST(LauncherArguments, ExactArgumentsFromTheSecondOn)
{
    char* Args[] = {const_cast<char*>("-log"), const_cast<char*>("Map.vnt"), const_cast<char*>("-logx"),
                    const_cast<char*>("-usecrc")};
    // With a count of 3 the search covers indexes 1 and 2. "-log" stands only at index 0, and
    // "-logx" at index 2 merely begins with it, so neither may match.
    EXPECT_FALSE(HasExactArgument(3, Args, "-log")) << "the program name does not count";
    // A count of 4 brings index 3, the last argument, into range.
    EXPECT_TRUE(HasExactArgument(4, Args, "-usecrc"));
}

class NetworkSession : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        // The image and the group name are globals that outlive a test, so each test starts with
        // both cleared.
        std::memset(CommunicationStructurePtr->NetworkGameImage, 0, kNetworkGameImageSize);
        GNetworkGroupName[0] = 0;
        // A network device's destruction ends the manager.
        SavedNetwork = GNetwork;
        GNetwork = &Network;
    }
    void TearDown() override
    {
        GNetworkStartMode = 0;
        GNetworkGroupName[0] = 0;
        delete GNetSession;
        GNetSession = nullptr;
        // The base teardown runs while GNetwork still points at the switchboard network, so a
        // device destroyed in it ends that one and not the saved manager.
        ObjectSystemTest::TearDown();
        GNetwork = SavedNetwork;
    }
    // Must stay declared before Network, which takes it in its initialiser: members are built in
    // this order and destroyed in reverse.
    FAdhocSwitchboard Board;
    FSwitchboardNetwork Network{Board, 1};
    FAdhocNetwork* SavedNetwork = nullptr;
};

TEST_F(NetworkSession, CreateAndJoinPresetBothPeers)
{
    struct Case
    {
        s8 Mode;
        const char* Names[2];
        u8 Master[2];
    };
    // The local peer is at index 0 in both modes; only the names and the master flag change sides.
    // Mode 1 makes the local peer the master, mode 2 the remote one.
    const Case Cases[] = {{1, {"Master", "Slave"}, {1, 0}}, {2, {"Slave", "Master"}, {0, 1}}};
    for (const Case& C : Cases)
    {
        GNetworkStartMode = C.Mode;
        std::strcpy(GNetworkGroupName, "Grp");
        SetUpNetworkSession();
        FNetSession& Session = *GNetSession;
        EXPECT_STREQ(Session.IdentityText, "fake");
        EXPECT_EQ(Session.bPresetPeers, 1);
        EXPECT_EQ(Session.mapNumber, 0);
        EXPECT_EQ(Session.SessionValue, 0);
        EXPECT_STREQ(*Session.GameName, "Grp");
        ASSERT_EQ(Session.PeerCount, 2);
        for (s32 Index = 0; Index < 2; ++Index)
        {
            EXPECT_STREQ(*Session.Peers[Index].PlayerName, C.Names[Index]);
            EXPECT_EQ(Session.Peers[Index].bMaster, C.Master[Index]);
            EXPECT_EQ(Session.Peers[Index].bLocal, Index == 0 ? 1 : 0);
            EXPECT_EQ(Session.Peers[Index].PlayerParam, 8);
        }
    }
    // Run straight after mode 2, so this also shows that the two preset peers do not carry over
    // into a pass without a network start.
    GNetworkStartMode = 0;
    SetUpNetworkSession();
    EXPECT_EQ(GNetSession->PeerCount, 0);
    EXPECT_EQ(GNetSession->bPresetPeers, 0);
}

// Start mode 3 reads the image the other program wrote; an empty image gives
// no peers, and an image that counts more peers than a session holds is
// refused.
TEST_F(NetworkSession, TheRelaunchImageIsReadBackAndCheckedReadingIt)
{
    FNetSession Written{};
    for (FNetPeer& Peer : Written.Peers)
        Peer.Reset();
    Written.Reset();
    Written.AddPeer()->SetName("Left");
    Written.AddPeer()->SetName("Right");
    Written.SetGameName("Group");
    Written.SessionValue = 4711;
    Written.victCond = 3;
    // The image is made by the real writer, so the checks below cover writer and reader as a pair.
    WriteNetworkGameRecord(Written, CommunicationStructurePtr->NetworkGameImage);

    GNetworkStartMode = 3;
    SetUpNetworkSession();
    FNetSession& Session = *GNetSession;
    EXPECT_EQ(Session.bPresetPeers, 0);
    ASSERT_EQ(Session.PeerCount, 2);
    EXPECT_STREQ(*Session.Peers[1].PlayerName, "Right");
    EXPECT_STREQ(*Session.GameName, "Group");
    EXPECT_EQ(Session.SessionValue, 4711);
    EXPECT_EQ(Session.victCond, 3);

    // The start mode is still 3 here, so the empty session comes from the zeroed image and not
    // from the mode.
    std::memset(CommunicationStructurePtr->NetworkGameImage, 0, kNetworkGameImageSize);
    SetUpNetworkSession();
    EXPECT_EQ(GNetSession->PeerCount, 0);

    const s32 TooMany = 5;
    // Only the first four bytes, the peer count, are overwritten; the rest stays zero from the
    // clearing above.
    std::memcpy(CommunicationStructurePtr->NetworkGameImage, &TooMany, 4);
    SetUpNetworkSession();
    EXPECT_EQ(GNetSession->PeerCount, 0);
    EXPECT_EQ(GNetSession->GetRemotePeer(3), nullptr);
}

// Counts the calls of CancelSessionStart in SessionStarts, which lets the test tell a role that
// was merely set from one that also made this call.
class ARoleRecordingDevice : public UNetworkDevice
{
    DECLARE_CLASS(ARoleRecordingDevice, UNetworkDevice, 0, Core)
public:
    ARoleRecordingDevice() {}
    s32 CancelSessionStart() override
    {
        ++SessionStarts;
        return 1;
    }
    s32 SessionStarts = 0;
};

TEST_F(NetworkSession, TheStartModeGivesTheDevicesRole)
{
    UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("RoleTests", 1));
    auto* Engine = new (Package, FName::FromText("RoleEngine", 1)) UFakeEngine;
    SetNetworkStartRole(Engine, 1); // no device: nothing happens
    struct Case
    {
        s8 Mode;
        s32 Role;
        s32 Starts;
    };
    // Mode 0 sets role 0 without the call; modes 1, 2 and 3 give roles 2, 3 and 1 with one call
    // each. Modes 4 and -1 are out of range and must leave the device alone.
    const Case Cases[] = {{0, 0, 0}, {1, 2, 1}, {2, 3, 1}, {3, 1, 1}, {4, 77, 0}, {-1, 77, 0}};
    s32 Made = 0;
    for (const Case& C : Cases)
    {
        // Each case gets a new device under its own name, so its call count starts at zero.
        const std::string Name = "RoleDevice" + std::to_string(Made++);
        auto* Device = new (Package, FName::FromText(Name.c_str(), 1)) ARoleRecordingDevice;
        // 77 is none of the expected roles, so finding it afterwards proves that the role was not
        // written.
        Device->NetMode = 77;
        Engine->NetworkDevice = Device;
        SetNetworkStartRole(Engine, C.Mode);
        EXPECT_EQ(Device->NetMode, C.Role) << int(C.Mode);
        EXPECT_EQ(Device->SessionStarts, C.Starts) << int(C.Mode);
    }
    Engine->NetworkDevice = nullptr;
}

// The two LvS names differ in their answer, so the third letter alone does not decide. Names too
// short to hold the deciding characters, down to the empty one, count as no.
TEST(LauncherNetwork, MapsThatStartTheAdhocManager)
{
    EXPECT_TRUE(MapStartsNetwork("LvM03A_Ketrane"));
    EXPECT_TRUE(MapStartsNetwork("LvS00A1_Menu"));
    EXPECT_FALSE(MapStartsNetwork("LvS01A_Start"));
    EXPECT_FALSE(MapStartsNetwork("Lv"));
    EXPECT_FALSE(MapStartsNetwork(""));
}

class FCountingFileLink : public FNetFileLink
{
public:
    u8* DownloadFile(const char*, s32*) override { return nullptr; }
    s32 ConnectToHost(const char* AddressText, s32& Code) override
    {
        Code = 0;
        Addresses.emplace_back(AddressText);
        // The address is recorded before the comparison, so the current call counts: with
        // FailingConnects at 3, calls one to three return 0 and the fourth returns 1.
        return s32(Addresses.size()) > FailingConnects;
    }
    s32 Listen(FFileManager*) override { return 0; }
    void ServeTick() override {}
    s32 FailingConnects = 0;
    std::vector<std::string> Addresses;
};

// The network file system is a development service: refused otherwise; its
// join and connect give up after their tries instead of hanging the start.
TEST(LauncherNetwork, TheNetworkFileSystemIsDevelopmentOnlyAndItsJoinIsBounded)
{
    host::ScopedManualClock Clock;
    GNetFileSystem = 1;
    GDataSource = DATASOURCE_NetworkFileServer;
    // GNetFileLinkEnabled has not been set yet, so the request is refused, its flag cleared and
    // the data source moved to the host.
    EXPECT_FALSE(PrepareNetworkFileSystem());
    EXPECT_EQ(GNetFileSystem, 0);
    EXPECT_EQ(GDataSource, DATASOURCE_Host);

    GNetFileLinkEnabled = 1;
    // The refusal cleared this flag, so it has to be requested again.
    GNetFileSystem = 1;
    EXPECT_TRUE(PrepareNetworkFileSystem());
    EXPECT_STREQ(GProductID, "ULUS12345");
    EXPECT_STREQ(GTitleName, "Halvorn");
    EXPECT_EQ(GParentalLevel, 9);

    FAdhocSwitchboard Board;
    FSwitchboardNetwork Network(Board, 1);
    FAdhocNetwork* SavedNetwork = GNetwork;
    GNetwork = &Network;
    std::strcpy(GNetworkGroupName, "Grp");
    std::strcpy(GNetHostAddress, "00:11:22:33:44:55");
    ScopedDebugLines Debug;
    FCountingFileLink Link;
    // The network never reports a connection here, so every join try is used up and the link is
    // not asked to connect at all.
    EXPECT_FALSE(JoinFileServer(&Link));
    EXPECT_EQ(Network.Joined.size(), size_t(kFileServerJoinTries));
    EXPECT_TRUE(Link.Addresses.empty());

    Network.Joined.clear();
    Network.Connected = true;
    // An existing connection skips the join. Three failures and one success make the four recorded
    // addresses.
    Link.FailingConnects = 3;
    EXPECT_TRUE(JoinFileServer(&Link));
    EXPECT_TRUE(Network.Joined.empty());
    EXPECT_EQ(Link.Addresses, std::vector<std::string>(4, "00:11:22:33:44:55"));
    EXPECT_EQ(Debug.Lines.back(), "--- Connected to fileserver\n");

    Network.Connected = true;
    Link.Addresses.clear();
    // More failures than the tries allow, so the call must give up. The count expected below is
    // one above the constant: a first connect, then that many more.
    Link.FailingConnects = kFileServerConnectTries + 5;
    EXPECT_FALSE(JoinFileServer(&Link));
    EXPECT_EQ(Link.Addresses.size(), size_t(kFileServerConnectTries) + 1);

    // Network is a local of this test, so the global must stop pointing at it before the test
    // returns.
    GNetwork = SavedNetwork;
    GNetFileLinkEnabled = 0;
    GNetFileSystem = 0;
    GNetworkGroupName[0] = 0;
    GDataSource = DATASOURCE_Umd;
}
} // namespace
