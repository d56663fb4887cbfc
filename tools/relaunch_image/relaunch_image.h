// The video memory a relaunch into the multiplayer program leaves behind: the
// communication structure at + 0x110000 with its command line, a profile
// with its defaults and the session image the lobby saves, as "NETREBOOT"
// hands them to the program it starts. Each peer of a match gets its own
// file (HALVORN_VRAM_FILE) or copy.
// Costs: one 2 MB buffer per image. The session record is written field by
// field as the lobby's session save lays it out (names cut to 32 characters).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace relaunch_image
{
struct Peer
{
    uint8_t Address[6] = {};
    std::string Name;
    bool Master = false;
};

struct Match
{
    // The next command line, as the relaunch writes it ("<map>.vnt -net ...").
    std::string CommandLine;
    std::string GameName = "g000001";
    int32_t SessionValue = 0;
    int32_t MapNumber = 0;
    // The match's rules after mapNumber, in the session's order, each an
    // index into its setting's choices; the host page's defaults.
    int32_t VictoryCondition = 0;
    int32_t CreditLimit = 1;
    int32_t KillLimit = 0;
    int32_t TimeLimit = 0;
    int32_t SpawnedGoods = 2;
    int32_t Protection = 2;
    int32_t RespawnTime = 2;
    int32_t MaxEnergy = 1;
    int32_t MaxShield = 1;
    // The session's peers as this console sees them: its own first.
    Peer Local;
    Peer Remote;
};

// The session record (the network game image's first bytes) of a match.
std::vector<uint8_t> SessionImage(const Match& Game);
// The whole video memory (2 MB) with the record in place.
std::vector<uint8_t> VideoMemory(const Match& Game);
// Writes VideoMemory(Game) to a host file; false on failure.
bool WriteVideoMemoryFile(const std::string& Path, const Match& Game);
} // namespace relaunch_image
