// The local player's profile as the save-game device reaches it: the
// framework installs its look-up, which finds the active viewport's
// framework controller with its player information (none without either);
// the values go to and from the player information's mirror fields (the
// campaign counters in the two values the controller's setters write); the
// unlock bits go into the first own word of the second command object.
#include "framework/tests/support/framework_world.h"

#include "core/tests/support/object_fixture.h"
#include "engine/world/tests/support/test_player.h"
#include "framework/player/player_info.h"
#include "framework/player/player_profile.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

class AProfileTestPlayerInfo : public TNeutralActorSlots<AEPlayerInfo>
{
    DECLARE_CLASS(AProfileTestPlayerInfo, AEPlayerInfo, 0, Core)
public:
    AProfileTestPlayerInfo() {}
};

// A client whose active viewport the test chooses.
class UProfileTestClient : public UTestClient
{
    DECLARE_CLASS(UProfileTestClient, UTestClient, 0, Core)
public:
    UProfileTestClient() {}
    UViewport* GetActiveViewport() override { return Active; }
    // Null means no active viewport; SetUp points it at the test viewport.
    UViewport* Active = nullptr;
};

// A command object whose first own word is the unlock word.
class UProfileTestCommands : public UObject
{
    DECLARE_CLASS(UProfileTestCommands, UObject, 0, Core)
public:
    UProfileTestCommands() {}
    u32 UnlockWord = 0;
};

// Owns only the world. The other pointers refer to objects created in Pkg or in the world, and the
// fixture never deletes them itself.
class PlayerProfileTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText("ProfileTests", 2));
        World = std::make_unique<FFrameworkWorld>(Pkg, "PP");
        Info = World->AddActor<AProfileTestPlayerInfo>("Info");
        World->Player->PlayerInfo = Info;
        Client = new (Pkg, FName::FromText("Client", 2)) UProfileTestClient;
        Viewport = new (Pkg, FName::FromText("Viewport", 2)) UTestViewport;
        // The viewport leads to the controller through Actor, and the controller to Info through
        // PlayerInfo; the look-up needs both steps.
        Viewport->Actor = World->Player;
        Client->Active = Viewport;
        World->Engine->Client = Client;
    }
    void TearDown() override
    {
        // The engine lets go of the test client first, so nothing that runs while the world goes
        // down can reach it through the engine. The world then goes before the base fixture, the
        // reverse of SetUp.
        World->Engine->Client = nullptr;
        World.reset();
        ObjectSystemTest::TearDown();
    }

    UObject* Pkg = nullptr;
    std::unique_ptr<FFrameworkWorld> World;
    AProfileTestPlayerInfo* Info = nullptr;
    UProfileTestClient* Client = nullptr;
    UTestViewport* Viewport = nullptr;
};

TEST_F(PlayerProfileTest, TheDeviceFindsTheActiveViewportsControllerWithItsPlayerInformation)
{
    EXPECT_EQ(GFindPlayerProfile, &FindLocalPlayerProfile) << "the framework installs the look-up";
    FPlayerProfileAccess* Found = FindLocalPlayerProfile();
    ASSERT_NE(Found, nullptr);
    // The look-up returns the access interface; the cast down relies on the object behind it being
    // an FPlayerInfoProfile.
    EXPECT_EQ(static_cast<FPlayerInfoProfile*>(Found)->Controller, World->Player);

    // Each link is put back before the next one is cut, so every null result has a single cause.
    // The last cut, the client, can stay because TearDown clears it anyway.
    World->Player->PlayerInfo = nullptr;
    EXPECT_EQ(FindLocalPlayerProfile(), nullptr) << "no player information";
    World->Player->PlayerInfo = Info;
    Viewport->Actor = nullptr;
    EXPECT_EQ(FindLocalPlayerProfile(), nullptr) << "no controller";
    Viewport->Actor = World->Player;
    Client->Active = nullptr;
    EXPECT_EQ(FindLocalPlayerProfile(), nullptr) << "no active viewport";
    Client->Active = Viewport;
    World->Engine->Client = nullptr;
    EXPECT_EQ(FindLocalPlayerProfile(), nullptr) << "no client";
}

TEST_F(PlayerProfileTest, ValuesGoToAndFromThePlayerInformation)
{
    FPlayerInfoProfile Profile(World->Player);
    FPlayerProfileValues Written{};
    // The numbers all differ, so two fields swapped on the way would fail a check.
    Written.ControllerScheme = 5;
    Written.Difficulty = 2;
    Written.AmbVol = 10;
    Written.VoiceVol = 20;
    Written.MusicVol = 30;
    Written.SfxVol = 40;
    Written.Brightness = 60;
    Written.MapCompleted = 3;
    Written.ReplayLimit = 4;
    Written.ContinueMap = 6;
    Written.TeamSynergy = 7;
    Written.Name = FString("Alice");
    Profile.Write(Written);
    EXPECT_EQ(Info->ControllerScheme, 5);
    EXPECT_EQ(Info->Difficulty, 2);
    EXPECT_EQ(Info->iAmbVol, 10);
    EXPECT_EQ(Info->iVoiceVol, 20);
    EXPECT_EQ(Info->iMusicVol, 30);
    EXPECT_EQ(Info->iSfxVol, 40);
    EXPECT_EQ(Info->BrightnessSetting, 60);
    EXPECT_EQ(Info->MapCompleted, 3);
    EXPECT_EQ(Info->PlayerInfoValueA, 4) << "MaxReplayMap's mirror";
    EXPECT_EQ(Info->PlayerInfoValueB, 6) << "ContinueMap's mirror";
    EXPECT_EQ(Info->TeamSynergy, 7);
    EXPECT_STREQ(*Info->PlayerName, "Alice");

    // Reading fills a fresh structure, so the values can only come from the player information and
    // not from Written.
    FPlayerProfileValues Read{};
    Profile.Read(Read);
    EXPECT_EQ(Read.ControllerScheme, 5);
    EXPECT_EQ(Read.Difficulty, 2);
    EXPECT_EQ(Read.AmbVol, 10);
    EXPECT_EQ(Read.VoiceVol, 20);
    EXPECT_EQ(Read.MusicVol, 30);
    EXPECT_EQ(Read.SfxVol, 40);
    EXPECT_EQ(Read.Brightness, 60);
    EXPECT_EQ(Read.MapCompleted, 3);
    EXPECT_EQ(Read.ReplayLimit, 4);
    EXPECT_EQ(Read.ContinueMap, 6);
    EXPECT_EQ(Read.TeamSynergy, 7);
    EXPECT_STREQ(*Read.Name, "Alice");
}

TEST_F(PlayerProfileTest, UnlockBitsGoIntoTheSecondCommandObject)
{
    FTestControllerAccess Access;
    FPlayerControllerAccess* Saved = GPlayerControllerAccess;
    GPlayerControllerAccess = &Access;
    FPlayerInfoProfile Profile(World->Player);
    Profile.Unlock(0x4); // no command object: nothing to write
    auto* Commands = new (Pkg, FName::FromText("Commands", 2)) UProfileTestCommands;
    // The unlock bits go to the first word after the UObject part. This makes sure UnlockWord lies
    // exactly there, since otherwise the checks below would look at a different word from the one
    // written.
    ASSERT_EQ(reinterpret_cast<u8*>(&Commands->UnlockWord) - reinterpret_cast<u8*>(Commands),
              std::ptrdiff_t(sizeof(UObject)));
    // One bit is set beforehand to show that unlocking adds bits and keeps the old ones: 0x1, 0x4
    // and 0x8 together give 0xD.
    Commands->UnlockWord = 0x1;
    Access.Objects[1] = Commands;
    Profile.Unlock(0x4);
    Profile.Unlock(0x8);
    EXPECT_EQ(Commands->UnlockWord, 0xDu);
    // Access is a local of this test, so the global has to get its earlier value back before the
    // function returns.
    GPlayerControllerAccess = Saved;
}
} // namespace
