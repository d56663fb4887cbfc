// Side-by-side timing of project code and a peer doing the same work (another
// interpreter, zlib, another allocator) in the same process: the two sides
// run alternately, so a busy machine slows both alike, and each is timed by
// the processor time of the process. Prints min and median of each side and
// the ratios project / peer (below 1: the project is faster).
//
// Rounds: 9 by default, HALVORN_BENCH_ROUNDS overrides (0: no comparisons). The summary goes to
// standard output with the console format and to standard error otherwise,
// so --benchmark_format=json output stays well formed.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace bench
{
inline double ProcessSeconds()
{
    timespec T;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// 0 leaves the comparisons out (to profile the benchmarks alone).
inline int ComparisonRounds()
{
    const char* Text = std::getenv("HALVORN_BENCH_ROUNDS");
    const int Rounds = Text && *Text ? std::atoi(Text) : 9;
    return Rounds >= 0 ? Rounds : 9;
}

// Where summaries go: standard output unless a non-console format was asked.
inline FILE*& SummaryStream()
{
    static FILE* Stream = stdout;
    return Stream;
}
// Reads --benchmark_format before Google Benchmark consumes the arguments.
inline void ChooseSummaryStream(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0 &&
            std::strcmp(argv[i] + 19, "console") != 0)
            SummaryStream() = stderr;
}

inline double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const size_t N = Values.size();
    return N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

inline void PrintComparison(const std::string& Title, const char* PeerName,
                            const std::vector<double>& Project, const std::vector<double>& Peer)
{
    const double ProjectMin = *std::min_element(Project.begin(), Project.end());
    const double PeerMin = *std::min_element(Peer.begin(), Peer.end());
    std::fprintf(SummaryStream(),
                 "%s: project min %.3f ms median %.3f ms; %s min %.3f ms median %.3f ms; "
                 "ratio project/%s min %.2f median %.2f (%zu interleaved rounds)\n",
                 Title.c_str(), ProjectMin * 1e3, Median(Project) * 1e3, PeerName, PeerMin * 1e3,
                 Median(Peer) * 1e3, PeerName, ProjectMin / PeerMin, Median(Project) / Median(Peer),
                 Project.size());
}

// One peer of a comparison: its name and one run of its side.
struct FPeer
{
    const char* Name;
    std::function<bool()> Run;
};

// Runs Project and every peer in turn, Rounds times (after one untimed
// warm-up of each), and prints one summary per peer. Each side returns false
// when its result is wrong: the comparison then stops with a message instead
// of printing figures.
inline bool CompareInterleaved(const std::string& Title, const std::function<bool()>& Project,
                               const std::vector<FPeer>& Peers)
{
    const int Rounds = ComparisonRounds();
    if (Rounds == 0) return true;
    bool Ok = Project();
    for (const FPeer& Peer : Peers)
        Ok = Peer.Run() && Ok;
    std::vector<double> ProjectTimes;
    std::vector<std::vector<double>> PeerTimes(Peers.size());
    for (int i = 0; i < Rounds && Ok; i++)
    {
        double Start = ProcessSeconds();
        Ok = Project();
        ProjectTimes.push_back(ProcessSeconds() - Start);
        for (size_t p = 0; p < Peers.size(); p++)
        {
            Start = ProcessSeconds();
            Ok = Peers[p].Run() && Ok;
            PeerTimes[p].push_back(ProcessSeconds() - Start);
        }
    }
    if (!Ok)
    {
        std::fprintf(SummaryStream(), "%s: a side gave a wrong result, no figures\n", Title.c_str());
        return false;
    }
    for (size_t p = 0; p < Peers.size(); p++)
        PrintComparison(Title, Peers[p].Name, ProjectTimes, PeerTimes[p]);
    return true;
}
} // namespace bench
