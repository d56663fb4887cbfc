// Test support: a network device the test scripts, over the device's
// virtual operations. Each poll answers the completion flag and failure
// code the test sets (-1 to -14, or 0); the game settings are a map; the
// lobby poll answers the player names and master flag the test sets. Every
// call is noted in order. The wireless switch is the manager double's
// (CheckWlanSwitch asks the installed network manager).
#pragma once

#include "engine/runtime/devices.h"

#include <map>
#include <string>
#include <vector>

class UScriptedNetworkDevice : public UNetworkDevice
{
    DECLARE_CLASS(UScriptedNetworkDevice, UNetworkDevice, 0, Core)
public:
    UScriptedNetworkDevice() {}

    s32 ExecNetwork(const char* Command, FOutputDevice&) override
    {
        Note(std::string("Exec ") + Command);
        return 1;
    }
    s32 HostGame(const FString& GroupName) override
    {
        Note(std::string("HostGame ") + *GroupName);
        return 1;
    }
    s32 OpenHostSession(s32& Status) override
    {
        Status = HostError;
        return HostDone;
    }
    s32 ScanGames() override
    {
        Note("ScanGames");
        return 1;
    }
    s32 GetGameList(s32& Status, TArray<FString>& Names) override
    {
        Status = ScanError;
        Names.Empty();
        for (const std::string& Name : Games)
            Names.AddItem(FString(Name.c_str()));
        return ScanDone;
    }
    s32 StartGame() override
    {
        Note("StartGame");
        return 1;
    }
    s32 TickStartGame(s32& Status) override
    {
        Status = StartError;
        return StartDone;
    }
    s32 JoinGame(const FString& GroupName) override
    {
        Note(std::string("JoinGame ") + *GroupName);
        return 1;
    }
    s32 OpenJoinSession(s32& Status) override
    {
        Status = JoinError;
        return JoinDone;
    }
    s32 SetLocalPlayer(const FString& Name, s32 Parameter) override
    {
        Note(std::string("SetLocalPlayer ") + *Name + " " + std::to_string(Parameter));
        return 1;
    }
    s32 GetGameSetting(const FString& Key, s32& Value) override
    {
        const auto Found = Settings.find(*Key);
        if (Found != Settings.end()) Value = Found->second;
        return 1;
    }
    s32 SetGameSetting(const FString& Key, s32 Value) override
    {
        Settings[*Key] = Value;
        return 1;
    }
    s32 ResetSession() override
    {
        Note("ResetSession");
        return 1;
    }
    s32 TickLobby(s32& Status, TArray<FString>& Names, TArray<s32>& Ready, s32& Master) override
    {
        LobbyPolls++;
        Status = LobbyError;
        Names.Empty();
        Ready.Empty();
        for (const std::string& Name : Players)
        {
            Names.AddItem(FString(Name.c_str()));
            Ready.AddItem(1);
        }
        Master = LobbyMaster;
        return 1;
    }

    void Note(const std::string& Call) { Calls.push_back(Call); }

    s32 HostDone = 1, HostError = 0;
    s32 ScanDone = 1, ScanError = 0;
    s32 JoinDone = 1, JoinError = 0;
    s32 StartDone = 0, StartError = 0;
    s32 LobbyError = 0, LobbyMaster = 1;
    s32 LobbyPolls = 0;
    std::vector<std::string> Games;   // the sessions a search finds
    std::vector<std::string> Players; // the lobby's names, the own first
    std::map<std::string, s32> Settings;
    std::vector<std::string> Calls;
};
