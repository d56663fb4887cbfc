#include "tools/relaunch_image/relaunch_image.h"

#include "engine/runtime/net_session.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/psp/base/communication_structure.h"

#include <cstring>
#include <fstream>

namespace relaunch_image
{
namespace
{
void PutWord(std::vector<uint8_t>& Out, int32_t Value)
{
    for (int i = 0; i < 4; i++)
        Out.push_back(uint8_t(uint32_t(Value) >> (8 * i)));
}

// A text as the engine's archives store it: its length with the terminator
// as a packed index (one byte below 64), then the characters and the
// terminator; an empty text is the length 0 alone.
void PutText(std::vector<uint8_t>& Out, const std::string& Text)
{
    const std::string Kept = Text.substr(0, NET_NAME_MAX);
    if (Kept.empty())
    {
        Out.push_back(0);
        return;
    }
    Out.push_back(uint8_t(Kept.size() + 1));
    Out.insert(Out.end(), Kept.begin(), Kept.end());
    Out.push_back(0);
}

void PutPeer(std::vector<uint8_t>& Out, const Peer& From, bool Local)
{
    Out.insert(Out.end(), From.Address, From.Address + 6);
    PutText(Out, From.Name);
    Out.push_back(From.Master ? 1 : 0);
    Out.push_back(Local ? 1 : 0);
    PutWord(Out, 8); // the player parameter of a peer the lobby reset
}
} // namespace

std::vector<uint8_t> SessionImage(const Match& Game)
{
    std::vector<uint8_t> Out;
    PutWord(Out, 2);
    PutText(Out, Game.GameName);
    PutWord(Out, Game.SessionValue);
    // mapNumber, then victCond to maxShield.
    const int32_t Settings[NET_GAME_SETTINGS] = {
        Game.MapNumber,    Game.VictoryCondition, Game.CreditLimit, Game.KillLimit, Game.TimeLimit,
        Game.SpawnedGoods, Game.Protection,       Game.RespawnTime, Game.MaxEnergy, Game.MaxShield};
    for (int32_t Setting : Settings)
        PutWord(Out, Setting);
    PutPeer(Out, Game.Local, true);
    PutPeer(Out, Game.Remote, false);
    return Out;
}

std::vector<uint8_t> VideoMemory(const Match& Game)
{
    CommunicationStructure Record;
    std::memset(&Record, 0, sizeof(Record));
    Record.Magic = kCommunicationStructureMagic;
    Record.Size = kCommunicationStructureSize;
    std::strncpy(Record.CommandLine, Game.CommandLine.c_str(), kCommandLineSize - 1);
    Record.CommandLineLength = u32(std::strlen(Record.CommandLine));
    WriteProfileDefaults(Record.UserConfig);
    WriteProfileDefaults(Record.Profile);
    const std::vector<uint8_t> Session = SessionImage(Game);
    std::memcpy(Record.NetworkGameImage, Session.data(), Session.size());
    Record.NextExecutable = 1;
    // The multiplayer program relaunched itself.
    Record.Restarted = 1;

    std::vector<uint8_t> Video(host::kVideoMemorySize, 0);
    std::memcpy(Video.data() + kCommunicationStructureVramOffset, &Record, sizeof(Record));
    return Video;
}

bool WriteVideoMemoryFile(const std::string& Path, const Match& Game)
{
    const std::vector<uint8_t> Video = VideoMemory(Game);
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Video.data()), std::streamsize(Video.size()));
    return bool(Out);
}
} // namespace relaunch_image
