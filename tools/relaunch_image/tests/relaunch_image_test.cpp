// The relaunch fixture: its session record is the one the lobby's session
// save writes (byte for byte), and the video memory holds a valid
// communication structure that the relaunched launcher reads back.
#include "tools/relaunch_image/relaunch_image.h"

#include "core/tests/support/object_fixture.h"
#include "engine/actor/resource_records.h"
#include "engine/runtime/net_session.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/psp/base/communication_structure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Both tests start from the same sample match, so the record checked on its own is also the one
// looked for inside the video memory.
class RelaunchImage : public ObjectSystemTest
{
protected:
    // Each rule value also differs from its default in Match, so a rule that is never copied shows
    // up as surely as two neighbours written in the wrong order.
    static relaunch_image::Match SampleMatch()
    {
        relaunch_image::Match Game;
        Game.CommandLine = "LvM01A_Voidhold.vnt -net";
        Game.GameName = "g123456";
        Game.SessionValue = 4711;
        Game.MapNumber = 0;
        // Every rule apart from its neighbours.
        Game.VictoryCondition = 1;
        Game.CreditLimit = 4;
        Game.KillLimit = 3;
        Game.TimeLimit = 2;
        Game.SpawnedGoods = 0;
        Game.Protection = 1;
        Game.RespawnTime = 0;
        Game.MaxEnergy = 3;
        Game.MaxShield = 2;
        // This console is the joining side here: the local peer is not the master and the remote
        // one is, so the two flags cannot be mixed up unnoticed.
        Game.Local = {{2, 0, 0, 0, 0, 2}, "Joiner", false};
        // A name past the session's limit is cut as the session cuts it.
        Game.Remote = {{2, 0, 0, 0, 0, 1}, std::string(40, 'M'), true};
        return Game;
    }
};

TEST_F(RelaunchImage, TheSessionRecordIsTheLobbysOwn)
{
    const relaunch_image::Match Game = SampleMatch();
    FNetSession Session{};
    for (FNetPeer& Peer : Session.Peers)
        Peer.Reset();
    Session.Reset();
    Session.SetGameName(Game.GameName.c_str());
    Session.SessionValue = Game.SessionValue;
    Session.mapNumber = Game.MapNumber;
    Session.victCond = Game.VictoryCondition;
    Session.creditLimit = Game.CreditLimit;
    Session.killLimit = Game.KillLimit;
    Session.timeLimit = Game.TimeLimit;
    Session.spawnedGoods = Game.SpawnedGoods;
    Session.protection = Game.Protection;
    Session.respawnTime = Game.RespawnTime;
    Session.maxEnergy = Game.MaxEnergy;
    Session.maxShield = Game.MaxShield;
    // The list holds pointers into Game, not copies, which is what lets the address comparison
    // below tell the local peer. Local is added first because the record keeps the order of the
    // peers.
    for (const relaunch_image::Peer* From : {&Game.Local, &Game.Remote})
    {
        FNetPeer* Peer = Session.AddPeer();
        std::memcpy(Peer->Address.Bytes, From->Address, 6);
        Peer->SetName(From->Name.c_str());
        Peer->SetMaster(From->Master);
        Peer->SetLocal(From == &Game.Local);
    }
    u8 Record[NET_GAME_RECORD_MAX];
    const s32 Length = WriteNetworkGameRecord(Session, Record);
    // Only the Length bytes written are compared, as the rest of the buffer is uninitialised.
    // Comparing vectors also checks that both records have the same length.
    EXPECT_EQ(relaunch_image::SessionImage(Game), std::vector<uint8_t>(Record, Record + Length));
}

TEST_F(RelaunchImage, TheVideoMemoryHoldsAValidRecordForTheMultiplayerProgram)
{
    const relaunch_image::Match Game = SampleMatch();
    const std::vector<uint8_t> Video = relaunch_image::VideoMemory(Game);
    // A wrong size ends the test here, before the copy below reads at a fixed offset.
    ASSERT_EQ(Video.size(), host::kVideoMemorySize);
    CommunicationStructure Record;
    std::memcpy(&Record, Video.data() + kCommunicationStructureVramOffset, sizeof(Record));
    EXPECT_EQ(Record.Magic, kCommunicationStructureMagic);
    EXPECT_EQ(Record.Size, kCommunicationStructureSize);
    EXPECT_STREQ(Record.CommandLine, "LvM01A_Voidhold.vnt -net");
    // The stored length leaves out the terminating zero: 24 for this command line.
    EXPECT_EQ(Record.CommandLineLength, std::strlen("LvM01A_Voidhold.vnt -net"));
    EXPECT_EQ(Record.NextExecutable, 1u);
    EXPECT_EQ(Record.Restarted, 1u);
    FUserConfig Defaults;
    WriteProfileDefaults(Defaults);
    EXPECT_EQ(std::memcmp(&Record.UserConfig, &Defaults, sizeof(Defaults)), 0);
    const std::vector<uint8_t> Session = relaunch_image::SessionImage(Game);
    // Only the record's own bytes are compared; what follows them in the image is not checked.
    EXPECT_EQ(std::memcmp(Record.NetworkGameImage, Session.data(), Session.size()), 0);
}
} // namespace
