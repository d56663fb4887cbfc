// Test support: consoles on one switchboard for the network tests. Each
// console has its own session, manager double and (when asked) network
// device; Use() makes its globals current. The fixture installs a manual
// clock, a game ini with an "Engine.Network" section the test may fill, and
// the fake UI host that records HUD messages.
#pragma once

#include "engine/runtime/tests/support/adhoc_switchboard.h"
#include "engine/runtime/tests/support/fake_engine.h"

#include "core/tests/support/memory_file_manager.h"
#include "core/tests/support/object_fixture.h"
#include "core/text/config_cache.h"

#include <memory>

struct FTestConsole
{
    FTestConsole(FAdhocSwitchboard& Board, u8 Id) : Net(Board, Id) { ResetTestSession(Session); }
    ~FTestConsole() { delete Sync; }
    FNetConsoleScope Use() { return FNetConsoleScope(&Session, &Net, Device); }

    // A lockstep object in the given state, with this console's local peer
    // (master or not) in the session.
    FLockstepSync* StartSync(s32 State, bool bMaster)
    {
        FNetConsoleScope Scope = Use();
        if (!Session.GetLocalPeer())
        {
            FNetPeer* Local = Session.AddPeer();
            Local->SetAddress(Net.Local);
            Local->SetLocal(1);
            Local->SetMaster(bMaster);
        }
        delete Sync;
        Sync = new FLockstepSync;
        Sync->Init();
        Sync->SetState(State);
        return Sync;
    }

    FNetSession Session{};
    FSwitchboardNetwork Net;
    UNetworkDevice* Device = nullptr;
    FLockstepSync* Sync = nullptr; // owned when made by StartSync
};

class NetTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Files.SetText("Game.ini", "[Engine.Network]\n" + NetworkIni() + "\n");
        Cache.Init("Game.ini", "GameUser.ini", 0);
        SavedCache = GConfigCache;
        GConfigCache = &Cache;
        SavedImage = GNetworkGameImage;
        GNetworkGameImage = Image;
    }
    void TearDown() override
    {
        GNetworkGameImage = SavedImage;
        GConfigCache = SavedCache;
        ObjectSystemTest::TearDown();
    }
    // Lines of the "Engine.Network" section.
    virtual std::string NetworkIni() const { return ""; }

    // Control datagram of int32 words.
    static std::vector<u8> Words(std::initializer_list<s32> Values)
    {
        std::vector<u8> Bytes;
        for (s32 V : Values)
            for (s32 i = 0; i < 4; i++)
                Bytes.push_back(u8(u32(V) >> (8 * i)));
        return Bytes;
    }
    // Every datagram waiting at a console's port, oldest first.
    std::vector<FAdhocSwitchboard::FDatagram> Drain(FTestConsole& Console, s32 Port)
    {
        std::vector<FAdhocSwitchboard::FDatagram> Out;
        FAdhocSwitchboard::FDatagram D;
        while (Board.Take(Console.Net.Local, Port, D))
            Out.push_back(D);
        return Out;
    }

    host::ScopedManualClock Clock{1000000000};
    FMemoryFileManager Files;
    ScopedMainFileManager UseFiles{Files};
    FIniConfigCache Cache;
    FFakeUiHost Ui;
    u8 Image[NET_SESSION_IMAGE_SIZE] = {};
    FAdhocSwitchboard Board;
    FTestConsole A{Board, 1}, B{Board, 2}, C{Board, 3};

private:
    FConfigCache* SavedCache = nullptr;
    u8* SavedImage = nullptr;
};
