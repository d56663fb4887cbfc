// The multiplayer rules: the session's setting indices through their choice
// lists into the settings object, the loot spawner, both controllers and
// their pawns, and the remote peer's name and parameter to the remote
// player's controller.
#include "game/game_rules.h"
#include "game/interactions.h"
#include "game/player/tests/support/kvt_player_fixture.h"

#include "core/tests/support/build_matrix.h"
#include "engine/runtime/net_session.h"
#include "engine/runtime/state_hash.h"
#include "engine/runtime/tests/support/adhoc_switchboard.h"
#include "engine/runtime/viewport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

class ATestKVTGameInfo : public TNeutralActorSlots<AKVTGameInfo>
{
    DECLARE_CLASS(ATestKVTGameInfo, AKVTGameInfo, 0, Core)
public:
    ATestKVTGameInfo() {}
};

// CallEvent notes the raised event in Log and runs nothing, so a test can check that
// InitLootManager was raised exactly once.
class AEventKVTLootSpawner : public TNeutralActorSlots<AKVTLootSpawnManager>
{
    DECLARE_CLASS(AEventKVTLootSpawner, AKVTLootSpawnManager, 0, Core)
public:
    AEventKVTLootSpawner() {}
    void CallEvent(UFunction* Function, void* Parms) override { Log.Note(Function, Parms); }
    FRaisedEventLog Log;
};

class ATestMatchPlayerInfo : public TNeutralActorSlots<AEPlayerInfo>
{
    DECLARE_CLASS(ATestMatchPlayerInfo, AEPlayerInfo, 0, Core)
public:
    ATestMatchPlayerInfo() {}
};

// Gives a controller a Player object whose PlayerFlags the tests set and read. Its Serialize drops
// whatever it is given.
class UMatchTestPlayer : public UPlayer
{
    DECLARE_CLASS(UMatchTestPlayer, UPlayer, 0, Core)
public:
    UMatchTestPlayer() {}
    void Serialize(const char*, FName) override {}
};

namespace
{

// Builds a two-player match: a session with two peers, two controllers that each have a pawn, a
// player info and a viewer, plus a loot spawner and a settings object. A test sets indices on
// Session, calls Apply and then reads the values where the rules put them.
class MultiplayerRules : public KVTPlayerTest
{
protected:
    void SetUp() override
    {
        KVTPlayerTest::SetUp();
        Session.Reset();
        // Game is still null at this point, so this call clears only the session's indices.
        ClearSettings();
        Session.AddPeer();
        Session.AddPeer();
        Game = World->AddActor<ATestKVTGameInfo>("KVTGame");
        World->Info->Game = Game;
        Game->LevelInfo = World->Info;
        Player2 = AddEventActor<AEventKVTPlayerController>("KVTPlayer2", {"SetEnergyBankMaximum"});
        Vessa2 = World->AddActor<ATestKVTVessa>("KPVessa2");
        Player2->Vessa = Vessa2;
        Game->PlayerController1 = Player;
        Game->PlayerController2 = Player2;
        Loot = AddEventActor<AEventKVTLootSpawner>("KVTLoot", {"InitLootManager"});
        Game->LootSpawnManager = Loot;
        Game->MPSettings = static_cast<UKVTMPGameSettings*>(UObject::CreateObject(
            UKVTMPGameSettings::StaticClass(), Pkg, N("KVTMatch"), 0, nullptr, GErrorDevice, 0));
        s32 i = 0;
        for (AKVTPlayerController* Controller :
             {static_cast<AKVTPlayerController*>(Player), static_cast<AKVTPlayerController*>(Player2)})
        {
            // The tag is 0 for Player and 1 for Player2, which names them "Local0" and "Local1".
            // The remote peer test tells by these names which controller was renamed.
            const std::string Tag = std::to_string(i++);
            Controller->PlayerInfo = World->AddActor<ATestMatchPlayerInfo>(("KVTInfo" + Tag).c_str());
            Controller->PlayerInfo->PlayerName = ("Local" + Tag).c_str();
            Controller->Player = static_cast<UPlayer*>(
                UObject::CreateObject(UMatchTestPlayer::StaticClass(), Pkg, N(("KVTViewer" + Tag).c_str()), 0,
                                      nullptr, GErrorDevice, 0));
            Controller->EnergyBankMaximum = 100;
        }
        // The two pawns start with different shields so that the source of a scaled value shows:
        // half of the first pawn's 80 is 40, while half of the second's own 60 would be 30.
        Vessa->ShieldMaximum = 80;
        Vessa2->ShieldMaximum = 60;
        // Entry 0 belongs to the local peer and entry 1 to the remote one. The tests change only
        // entry 1 and look for it at the remote player's controller.
        Names.AddItem(FString("Local0"));
        Names.AddItem(FString("Remote"));
        Parameters.AddItem(8);
        Parameters.AddItem(9);
    }
    // Every setting index 0 (the session's reset keeps them).
    void ClearSettings()
    {
        for (const char* Key : {"victCond", "creditLimit", "killLimit", "timeLimit", "spawnedGoods",
                                "protection", "respawnTime", "maxEnergy", "maxShield"})
            Session.SetGameSetting(Key, 0);
        // This also drops KVTMP_RulesApplied. While that flag is set a further hand-over does not
        // apply the rules again, so a test that applies several settings in a row must come
        // through here before each one.
        if (Game) Game->MPFlags = 0; // a new map start
    }
    void Apply()
    {
        // The scope object lives until Apply returns, so SetNetworkPlayers runs while this session
        // is the one handed to it.
        FNetConsoleScope Scope(&Session, nullptr, nullptr);
        Game->SetNetworkPlayers(Names, Parameters);
    }
    // Returns the first parameter word of each SetEnergyBankMaximum event, in the order raised. An
    // empty list means no event, and a second entry would show that the energy was scaled twice.
    std::vector<u32> EnergyEvents(AEventKVTPlayerController* Controller) const
    {
        std::vector<u32> Out;
        for (const FRaisedEvent& E : Controller->Log.Events)
            if (E.Name == "SetEnergyBankMaximum") Out.push_back(E.Words[0]);
        return Out;
    }

    FNetSession Session{};
    ATestKVTGameInfo* Game = nullptr;
    AEventKVTPlayerController* Player2 = nullptr;
    ATestKVTVessa* Vessa2 = nullptr;
    AEventKVTLootSpawner* Loot = nullptr;
    TArray<FString> Names;
    TArray<s32> Parameters;
};

TEST_F(MultiplayerRules, AllFirstChoicesGiveTheBaseLimitsAndHalveEnergyAndShield)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    Apply();
    UKVTMPGameSettings* S = Game->MPSettings;
    EXPECT_EQ(S->VictoryCondition, 0);
    // Index 0 is a choice like the others and need not mean zero: it gives a credit limit of 200
    // and 3 goods, but a kill limit and a time limit of 0.
    EXPECT_EQ(S->CreditLimit, 200);
    EXPECT_EQ(S->KillLimit, 0);
    EXPECT_EQ(S->TimeLimitMinutes, 0);
    EXPECT_EQ(Game->TimeLimitSeconds, 0.0f);
    EXPECT_EQ(Loot->GoodsCount, 3);
    EXPECT_EQ(Loot->Log.Names(), std::vector<std::string>{"InitLootManager"});
    // Both pawns must end at 40, half of the first pawn's 80, although the second started at 60.
    for (ATestKVTVessa* Pawn : {Vessa, Vessa2})
    {
        EXPECT_EQ(Pawn->Protection, 0.0f);
        // Half the first player's shield, as shield, maximum health and health.
        EXPECT_EQ(Pawn->ShieldMaximum, 40);
        EXPECT_EQ(Pawn->HealthMax, 40);
        EXPECT_EQ(Pawn->Health, 40);
    }
    for (AEventKVTPlayerController* Controller : {Player, Player2})
    {
        EXPECT_EQ(Controller->RespawnTime, 0);
        // Half of 100. The event carries the new maximum and is raised once for each controller.
        EXPECT_EQ(Controller->EnergyBankMaximum, 50);
        EXPECT_EQ(EnergyEvents(Controller), std::vector<u32>{50});
    }
    EXPECT_EQ(Game->MPFlags, KVTMP_RulesApplied);

    // The start-up's second hand-over scales nothing again and raises no
    // event, but still gives the remote peer's name.
    Session.SetGameSetting("killLimit", 2);
    Names[1] = "Again";
    Apply();
    EXPECT_EQ(S->KillLimit, 0);
    EXPECT_EQ(Loot->Log.Names(), std::vector<std::string>{"InitLootManager"});
    EXPECT_EQ(Vessa2->ShieldMaximum, 40);
    EXPECT_EQ(Vessa2->Health, 40);
    for (AEventKVTPlayerController* Controller : {Player, Player2})
    {
        EXPECT_EQ(Controller->EnergyBankMaximum, 50);
        EXPECT_EQ(EnergyEvents(Controller), std::vector<u32>{50});
    }
    // Player's info lacks flag 0x4, so Player is the remote player's controller and receives entry
    // 1 of Names.
    EXPECT_STREQ(*Player->PlayerInfo->PlayerName, "Again");
}

// One setting's index at a time; indices outside a list are clamped to it.
TEST_F(MultiplayerRules, EachSettingSelectsItsChoiceAndOutOfRangeIndicesClamp)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    struct FCase
    {
        const char* Key;
        s32 Index;
        s32 UKVTMPGameSettings::*Field; // or null: the check below
        s32 Expected;
    };
    // An index below the list takes the first choice and one above it the last: victCond -3 gives
    // 0, and creditLimit 9 gives 1000 where index 3 gives 800.
    const FCase Cases[] = {
        {"victCond", 1, &UKVTMPGameSettings::VictoryCondition, 1},
        {"victCond", -3, &UKVTMPGameSettings::VictoryCondition, 0},
        {"creditLimit", 3, &UKVTMPGameSettings::CreditLimit, 800},
        {"creditLimit", 9, &UKVTMPGameSettings::CreditLimit, 1000},
        {"killLimit", 4, &UKVTMPGameSettings::KillLimit, 10},
        {"timeLimit", 2, &UKVTMPGameSettings::TimeLimitMinutes, 10},
        {"timeLimit", 9, &UKVTMPGameSettings::TimeLimitMinutes, 10},
    };
    for (const FCase& C : Cases)
    {
        // Sets the previous case's index back to 0 and clears the applied flag. Without it each
        // case after the first would find the rules already applied and read old values.
        ClearSettings();
        Session.SetGameSetting(C.Key, C.Index);
        Apply();
        EXPECT_EQ(Game->MPSettings->*C.Field, C.Expected) << C.Key << " " << C.Index;
    }
    // The last case left a limit of 10 minutes, and 10 x 60 = 600 seconds.
    EXPECT_EQ(Game->TimeLimitSeconds, 600.0f);

    // These three settings end up outside the settings object, in the loot spawner, both pawns and
    // both controllers, so the table of fields above cannot cover them.
    ClearSettings();
    Session.SetGameSetting("spawnedGoods", 9);
    Session.SetGameSetting("protection", 2);
    Session.SetGameSetting("respawnTime", 1);
    Apply();
    EXPECT_EQ(Loot->GoodsCount, 10);
    EXPECT_EQ(Vessa->Protection, 5.0f);
    EXPECT_EQ(Vessa2->Protection, 5.0f);
    EXPECT_EQ(Player->RespawnTime, 1);
    EXPECT_EQ(Player2->RespawnTime, 1);
}

TEST_F(MultiplayerRules, EnergyAndShieldScaleTheFirstPlayersValuesRoundingDown)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    // The base values are odd so that the rounding shows: 75 x 0.5 = 37.5 gives 37, 75 x 1.5 =
    // 112.5 gives 112, and 81 x 0.5 = 40.5 gives 40. Index 1 leaves the values as they are. Index
    // 7 is clamped to the last choice, which doubles them to 150 and 162.
    struct FCase
    {
        s32 EnergyIndex, ShieldIndex;
        s32 Energy, Shield;
    };
    // The first player's 75 energy and 81 shield; the second's are replaced.
    for (const FCase& C :
         {FCase{0, 0, 37, 40}, FCase{1, 1, 75, 81}, FCase{2, 3, 112, 162}, FCase{7, 7, 150, 162}})
    {
        ClearSettings();
        Session.SetGameSetting("maxEnergy", C.EnergyIndex);
        Session.SetGameSetting("maxShield", C.ShieldIndex);
        // Apply writes the scaled values over these fields, so they are set again for each case;
        // otherwise a case would scale the result of the one before. The second player's 10s must
        // not influence the result.
        Player->EnergyBankMaximum = 75;
        Player2->EnergyBankMaximum = 10;
        Vessa->ShieldMaximum = 81;
        Vessa2->ShieldMaximum = 10;
        // Cleared so that the check below sees just the one event of this case.
        Player->Log.Events.clear();
        Player2->Log.Events.clear();
        Apply();
        for (AEventKVTPlayerController* Controller : {Player, Player2})
        {
            EXPECT_EQ(Controller->EnergyBankMaximum, C.Energy) << C.EnergyIndex;
            EXPECT_EQ(EnergyEvents(Controller), std::vector<u32>{u32(C.Energy)}) << C.EnergyIndex;
        }
        for (ATestKVTVessa* Pawn : {Vessa, Vessa2})
        {
            EXPECT_EQ(Pawn->ShieldMaximum, C.Shield) << C.ShieldIndex;
            EXPECT_EQ(Pawn->Health, C.Shield) << C.ShieldIndex;
        }
    }
}

TEST_F(MultiplayerRules, TheRemotePeersNameAndParameterGoToTheRemoteController)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    // Without flag 0x4 the first controller is the remote player's.
    Player->Player->PlayerFlags = 0x10;
    Apply();
    EXPECT_STREQ(*Player->PlayerInfo->PlayerName, "Remote");
    EXPECT_EQ(Player->PlayerInfo->PlayerParameter, 9);
    // Parameter 9 has bit 0 set, so both invert bits are added, and the unrelated bit stays: 0x10
    // | 0x3 = 0x13.
    EXPECT_EQ(Player->Player->PlayerFlags, 0x13u);
    EXPECT_STREQ(*Player2->PlayerInfo->PlayerName, "Local1");

    // With it the second one is; bit 0 clear clears both invert bits. A name
    // longer than a session name is cut there.
    Player->PlayerInfo->PlayerInfoFlags = 0x4;
    // The first hand-over renamed this player to "Remote"; the local name is put back so that a
    // wrong second renaming would show.
    Player->PlayerInfo->PlayerName = "Local0";
    Player2->Player->PlayerFlags = 0x3;
    // Forty letters reach the cut only while NET_NAME_MAX is below 40.
    const std::string Long(40, 'n');
    Names[1] = Long.c_str();
    // 8 has bit 0 clear, so the flags set to 0x3 above must end at 0.
    Parameters[1] = 8;
    // The rules were already applied by the first call and ClearSettings is not used here, yet the
    // name and the parameter are still handed over.
    Apply();
    EXPECT_STREQ(*Player->PlayerInfo->PlayerName, "Local0");
    EXPECT_EQ(*Player2->PlayerInfo->PlayerName, Long.substr(0, NET_NAME_MAX));
    EXPECT_EQ(Player2->PlayerInfo->PlayerParameter, 8);
    EXPECT_EQ(Player2->Player->PlayerFlags, 0u);

    // A missing second entry gives the empty name.
    Names.Remove(1);
    Apply();
    EXPECT_STREQ(*Player2->PlayerInfo->PlayerName, "");
}

TEST_F(MultiplayerRules, MissingTargetsAreSkipped)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    Game->MPSettings = nullptr;
    Game->LootSpawnManager = nullptr;
    Game->PlayerController2 = nullptr;
    Player->Vessa = nullptr;
    Session.SetGameSetting("timeLimit", 1);
    Apply();
    // Index 1 is 5 minutes, and 5 x 60 = 300. The seconds are set on the game info even without a
    // settings object to hold the minutes.
    EXPECT_EQ(Game->TimeLimitSeconds, 300.0f);
    EXPECT_EQ(Player->EnergyBankMaximum, 50);
    // The shield is scaled from the first player's pawn. With that pawn missing there is no base
    // value, so the second pawn keeps its 60.
    EXPECT_EQ(Vessa2->ShieldMaximum, 60);
    EXPECT_EQ(Game->MPFlags, KVTMP_RulesApplied);
}

// The lockstep state hash sees the match: the game info's time left and
// flag word, and each player's credits and kills (a match that ended, or a
// kill counted, on one console only shows in the next frame's hash).
TEST_F(MultiplayerRules, TheMatchStateIsPartOfTheLockstepHash)
{
    // LevelStateHash is given only the level, so both actors must really stand in its actor list
    // before a changed hash can say anything about their fields.
    ASSERT_GE(Game->LevelIndex, 0);
    ASSERT_EQ(World->Level->Actors[Game->LevelIndex], Game);
    ASSERT_GE(Player2->LevelIndex, 0);
    ASSERT_EQ(World->Level->Actors[Player2->LevelIndex], Player2);
    const std::pair<const char*, void (*)(ATestKVTGameInfo&, AKVTPlayerController&)> Cases[] = {
        {"time left", [](ATestKVTGameInfo& G, AKVTPlayerController&) { G.TimeLimitSeconds -= 0.05f; }},
        {"flag word", [](ATestKVTGameInfo& G, AKVTPlayerController&) { G.MPFlags |= 0x4; }},
        {"kills", [](ATestKVTGameInfo&, AKVTPlayerController& P) { P.ScoreKills += 1; }},
        {"credits", [](ATestKVTGameInfo&, AKVTPlayerController& P) { P.ScoreCredits += 10; }},
    };
    Game->TimeLimitSeconds = 300.0f;
    for (const auto& [What, Change] : Cases)
    {
        const u32 Before = LevelStateHash(World->Level);
        // Hashing twice without a change must agree, or the difference expected below would prove
        // nothing.
        EXPECT_EQ(LevelStateHash(World->Level), Before) << What;
        // The changes add up from case to case, which is harmless because Before is taken anew
        // each time.
        Change(*Game, *Player2);
        EXPECT_NE(LevelStateHash(World->Level), Before) << What;
    }
}

TEST_F(MultiplayerRules, TheSinglePlayerBuildAppliesNothing)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Apply();
    EXPECT_EQ(Game->MPFlags, 0u);
    // The spawner keeps its initial 0; the first choice of the multiplayer rules would have given
    // 3.
    EXPECT_EQ(Loot->GoodsCount, 0);
    EXPECT_EQ(Player->EnergyBankMaximum, 100);
}

} // namespace
