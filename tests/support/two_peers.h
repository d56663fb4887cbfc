// Test support for the end of a run of two peers (two programs, or two
// forked players of one test): waiting for both peers' processes, reading
// each peer's state log (a hash a lockstep frame, then the desync bits) and
// comparing the two logs, and comparing the files both peers wrote.
#pragma once

#include "tests/support/sample_disc_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>

// Waits until Count of the peers' processes Pids (a peer's slot may hold
// none) have ended; for each, in the order they end, Ended(Peer, Status)
// with the peer's index and its wait status.
template <class F> void WaitForPeerProcesses(const pid_t (&Pids)[2], int Count, F Ended)
{
    for (int Left = Count; Left > 0;)
    {
        int Status = -1;
        const pid_t Pid = waitpid(-1, &Status, 0);
        ASSERT_GT(Pid, 0) << "no peer left to wait for";
        for (int Peer = 0; Peer < 2; Peer++)
            if (Pids[Peer] > 0 && Pids[Peer] == Pid)
            {
                Ended(Peer, Status);
                --Left;
                break;
            }
    }
}

// A peer's state log: each lockstep frame and its hash in the order logged,
// and the desynchronisation bits its programs closed it with (each program
// of a relaunch chain closes its part; the bits of all, -1 when none did).
struct FPeerStateLog
{
    std::vector<std::pair<int, std::string>> Frames;
    long long Desync = -1;
};

inline FPeerStateLog ReadPeerStateLog(const std::filesystem::path& Path)
{
    FPeerStateLog Log;
    std::ifstream In(Path);
    std::string Word, Value;
    while (In >> Word >> Value)
        if (Word == "desync")
            Log.Desync = std::max(Log.Desync, 0LL) | std::stoll(Value);
        else
            Log.Frames.emplace_back(std::stoi(Word), Value);
    return Log;
}

// The peers logged the same frames with the same hashes, entry by entry, as
// far as both logs go (more than MoreThan entries): how far that is. The
// first entry that differs is the failure.
inline size_t ExpectPeerLogsAgreeInOrder(const FPeerStateLog (&Logs)[2], size_t MoreThan)
{
    const size_t Common = std::min(Logs[0].Frames.size(), Logs[1].Frames.size());
    EXPECT_GT(Common, MoreThan);
    for (size_t i = 0; i < Common; i++)
        if (Logs[0].Frames[i] != Logs[1].Frames[i])
        {
            ADD_FAILURE() << "the peers differ from frame " << Logs[0].Frames[i].first << " on ("
                          << Logs[0].Frames[i].second << " / " << Logs[1].Frames[i].first << " "
                          << Logs[1].Frames[i].second << ")";
            break;
        }
    return Common;
}

// Every lockstep frame both peers logged (at least AtLeast of them) has one
// hash on both, whatever else each logged: each frame that differs is a
// failure.
inline void ExpectPeerLogsAgreeOnFramesBothLogged(const FPeerStateLog (&Logs)[2], int AtLeast)
{
    std::map<int, std::string> Hashes[2];
    for (int Peer = 0; Peer < 2; Peer++)
        for (const auto& [Frame, Hash] : Logs[Peer].Frames)
            Hashes[Peer][Frame] = Hash;
    int Common = 0;
    for (const auto& [Frame, Hash] : Hashes[0])
        if (auto Other = Hashes[1].find(Frame); Other != Hashes[1].end())
        {
            ++Common;
            EXPECT_EQ(Hash, Other->second) << "lockstep frame " << Frame;
        }
    EXPECT_GE(Common, AtLeast) << "too few lockstep frames logged by both";
}

// Both peers wrote the file (not empty), the same bytes.
inline void ExpectPeersWroteAlike(const std::filesystem::path& First, const std::filesystem::path& Second,
                                  const std::string& What = "")
{
    const std::string Texts[2] = {ReadFileBytes(First), ReadFileBytes(Second)};
    EXPECT_FALSE(Texts[0].empty()) << First;
    EXPECT_EQ(Texts[0], Texts[1]) << What;
}
