#include "platform/host/kernel/host_clock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <climits>
#include <dirent.h>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace host
{
bool IsNotedFollower(int Tid);
// The time a noted follower waits for on the clock (0: it waits for nothing
// on the clock: it works, or waits for something else).
uint64_t NotedFollowerDue(int Tid);
// The nearest time the noted followers wait for (UINT64_MAX: none waits).
uint64_t NearestFollowerDue();
// Notes for the idle clock that the calling thread, a follower, waits on the
// clock until Due, for as long as it lives.
class FFollowing
{
public:
    explicit FFollowing(uint64_t Due);
    ~FFollowing();
    FFollowing(const FFollowing&) = delete;
    FFollowing& operator=(const FFollowing&) = delete;

private:
    std::atomic<uint64_t>* Slot = nullptr;
};

uint64_t MachineMicroseconds()
{
    timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<uint64_t>(T.tv_sec) * 1000000u + static_cast<uint64_t>(T.tv_nsec) / 1000u;
}

uint64_t NoteBootTime(uint64_t MachineNow)
{
    if (const char* Noted = std::getenv(kBootTimeVariable); Noted && *Noted)
    {
        char* End = nullptr;
        const unsigned long long Time = std::strtoull(Noted, &End, 10);
        if (*End == 0 && Time <= MachineNow) return Time;
    }
    char Text[32];
    std::snprintf(Text, sizeof(Text), "%llu", static_cast<unsigned long long>(MachineNow));
    setenv(kBootTimeVariable, Text, 1);
    return MachineNow;
}

bool ClockSource::WaitForDescriptors(pollfd* Fds, size_t Count, uint64_t Microseconds, uint64_t Step)
{
    if (Count > 0 && poll(Fds, nfds_t(Count), 0) > 0) return true;
    if (IsClockFollower())
        Follow(std::min(Microseconds, Step));
    else
        Delay(std::min(Microseconds, Step));
    return false;
}

bool ClockSource::WaitForSignal(std::condition_variable&, std::unique_lock<std::mutex>& Held,
                                uint64_t Microseconds, uint64_t Step, const std::function<bool()>& Done)
{
    Held.unlock();
    std::this_thread::yield();
    Held.lock();
    if (Done()) return true;
    Held.unlock();
    if (IsClockFollower())
        Follow(std::min(Microseconds, Step));
    else
        Delay(std::min(Microseconds, Step));
    Held.lock();
    return Done();
}

namespace
{
// The machine's monotonic clock, its sleeps and its calendar.
class MachineClock final : public ClockSource
{
public:
    uint64_t NowMicroseconds() override { return MachineMicroseconds(); }
    void Delay(uint64_t Microseconds) override
    {
        timespec T{static_cast<time_t>(Microseconds / 1000000u),
                   static_cast<long>(Microseconds % 1000000u) * 1000};
        while (nanosleep(&T, &T) != 0)
        {
        }
    }
    bool WaitForDescriptors(pollfd* Fds, size_t Count, uint64_t Microseconds, uint64_t) override
    {
        if (Count == 0)
        {
            Delay(Microseconds);
            return false;
        }
        timespec T{static_cast<time_t>(Microseconds / 1000000u),
                   static_cast<long>(Microseconds % 1000000u) * 1000};
        // An interrupted wait answers "not ready": the caller looks again.
        return ppoll(Fds, nfds_t(Count), &T, nullptr) > 0;
    }
    bool WaitForSignal(std::condition_variable& Signal, std::unique_lock<std::mutex>& Held,
                       uint64_t Microseconds, uint64_t, const std::function<bool()>& Done) override
    {
        // The condition variable times out on the steady clock, which is this
        // clock's monotonic one. A wait of days is cut short (callers wait
        // again) rather than overflow the deadline.
        constexpr uint64_t kLongestWait = uint64_t(1) << 40;
        return Signal.wait_for(Held, std::chrono::microseconds(std::min(Microseconds, kLongestWait)), Done);
    }
    int64_t WallSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }
    int32_t TimeZoneMinutes() override
    {
        std::time_t Now = std::time(nullptr);
        std::tm Local;
        localtime_r(&Now, &Local);
        return static_cast<int32_t>(Local.tm_gmtoff / 60);
    }
};

MachineClock GMachineClock;

// The programs' clock: the machine's since the console's boot, noted once
// per program. The engine reads its millisecond time through a float, which
// the machine's own uptime would make coarse (8 ms steps after 19 hours).
ClockSource& RealClock()
{
    static BootRelativeClock Real(GMachineClock, NoteBootTime(MachineMicroseconds()));
    return Real;
}
// Noted as the program starts, before its threads do, even when nothing
// reads the clock that early.
[[maybe_unused]] ClockSource& GBootNotedAtStart = RealClock();

// A clock a test installed, or null for the real one.
std::atomic<ClockSource*> GClock{nullptr};
} // namespace

ClockSource& Clock()
{
    ClockSource* Installed = GClock.load(std::memory_order_acquire);
    return Installed ? *Installed : RealClock();
}

void SetClock(ClockSource* Source)
{
    GClock.store(Source, std::memory_order_release);
}

uint64_t ManualClock::Advance(uint64_t Microseconds)
{
    const uint64_t To = Now.fetch_add(Microseconds) + Microseconds;
    // Taken so that a follower between its check and its wait sees the move.
    std::lock_guard<std::mutex> Held(FollowLock);
    Moved.notify_all();
    for (std::condition_variable* Signal : FollowedSignals)
        Signal->notify_all();
    return To;
}

void ManualClock::WakeFollowers()
{
    std::lock_guard<std::mutex> Held(FollowLock);
    Wakes.fetch_add(1);
    Moved.notify_all();
    for (std::condition_variable* Signal : FollowedSignals)
        Signal->notify_all();
}

void ManualClock::Follow(uint64_t Microseconds)
{
    const uint64_t Due = Now.load() + Microseconds;
    const FFollowing Following(Due);
    std::unique_lock<std::mutex> Held(FollowLock);
    const uint64_t Seen = Wakes.load();
    Moved.wait_for(Held, std::chrono::microseconds(kFollowRealMicroseconds),
                   [&] { return Now.load() >= Due || Wakes.load() != Seen; });
}

bool ManualClock::WaitForDescriptors(pollfd* Fds, size_t Count, uint64_t Microseconds, uint64_t Step)
{
    if (!IsClockFollower()) return ClockSource::WaitForDescriptors(Fds, Count, Microseconds, Step);
    if (Count > 0 && poll(Fds, nfds_t(Count), 0) > 0) return true;
    Follow(std::min(Microseconds, Step));
    return Count > 0 && poll(Fds, nfds_t(Count), 0) > 0;
}

bool ManualClock::WaitForSignal(std::condition_variable& Signal, std::unique_lock<std::mutex>& Held,
                                uint64_t Microseconds, uint64_t Step, const std::function<bool()>& Done)
{
    if (!IsClockFollower()) return ClockSource::WaitForSignal(Signal, Held, Microseconds, Step, Done);
    const uint64_t Due = Now.load() + std::min(Microseconds, Step);
    const FFollowing Following(Due);
    const uint64_t Seen = FollowSignal(Signal);
    // A move notifies Signal without its lock: one that falls between the
    // check and the wait is seen after the real-time bound.
    Signal.wait_for(Held, std::chrono::microseconds(kFollowRealMicroseconds),
                    [&] { return Done() || Now.load() >= Due || Wakes.load() != Seen; });
    UnfollowSignal(Signal);
    return Done();
}

uint64_t ManualClock::FollowSignal(std::condition_variable& Signal)
{
    std::lock_guard<std::mutex> Following(FollowLock);
    FollowedSignals.push_back(&Signal);
    return Wakes.load();
}

void ManualClock::UnfollowSignal(std::condition_variable& Signal)
{
    std::lock_guard<std::mutex> Following(FollowLock);
    FollowedSignals.erase(std::find(FollowedSignals.begin(), FollowedSignals.end(), &Signal));
}

namespace
{
// The real time a waiting thread sleeps before it looks again whether it can
// move the clock: short after a move, longer while nothing moves.
constexpr uint64_t kFirstLookMicroseconds = 50;
constexpr uint64_t kLongestLookMicroseconds = 2000;
} // namespace

IdleClock::IdleClock(uint64_t StartMicroseconds) : ManualClock(StartMicroseconds) {}

IdleClock::IdleClock(CoupledTime& InShared, int InSide)
    : ManualClock(InShared.Now[InSide], 1700000000), Shared(&InShared), Side(InSide)
{
}

bool IdleClock::OthersAsleep()
{
    DIR* Folder = opendir("/proc/self/task");
    if (!Folder) return true;
    bool Asleep = true;
    while (dirent* Entry = readdir(Folder))
    {
        if (!std::isdigit(static_cast<unsigned char>(Entry->d_name[0]))) continue;
        const int Tid = std::atoi(Entry->d_name);
        if (std::any_of(Waiters.begin(), Waiters.end(), [&](const Waiter& W) { return W.Tid == Tid; }))
            continue;
        // A follower keeps pace with the time without driving it: while it
        // waits on the clock, the time moves no further than its wait's end
        // (NearestFollowerDue); while it works, the time waits for it like
        // for any other thread (the audio output has then its next block
        // ready before the time comes to play it).
        if (IsNotedFollower(Tid) && NotedFollowerDue(Tid) != 0) continue;
        char Path[64];
        std::snprintf(Path, sizeof(Path), "/proc/self/task/%d/stat", Tid);
        const int Fd = open(Path, O_RDONLY | O_CLOEXEC);
        if (Fd < 0) continue; // ended meanwhile
        char Text[512];
        const ssize_t Got = read(Fd, Text, sizeof(Text) - 1);
        close(Fd);
        if (Got <= 0) continue;
        Text[Got] = 0;
        // The state follows the name, which is in parentheses and may hold
        // any character.
        const char* Closing = std::strrchr(Text, ')');
        if (!Closing || Closing[1] != ' ') continue;
        if (Closing[2] == 'R' || Closing[2] == 'D')
        {
            Asleep = false;
            break;
        }
    }
    closedir(Folder);
    return Asleep;
}

uint64_t IdleClock::NearestEnd() const
{
    uint64_t To = UINT64_MAX;
    for (const Waiter& W : Waiters)
        To = std::min(To, W.Due);
    // A side that stopped (its program is ending) waits for the other no more.
    if (Shared && Shared->Running[Side].load() && Shared->Running[1 - Side].load())
        To = std::min(To, Shared->Now[1 - Side].load() + kLead);
    return To;
}

uint64_t IdleClock::MoveTarget(bool Stuck)
{
    uint64_t To = NearestEnd();
    if (To == UINT64_MAX) return 0;
    // A follower's wait bounds the move but never makes one.
    To = std::min(To, NearestFollowerDue());
    if (To <= NowMicroseconds() || Entering.load() > 0) return 0;
    // A thread that starts to wait while the states are read blocks on the
    // lock this thread holds, which reads as asleep: it is looked for again.
    if (!Stuck && (!OthersAsleep() || Entering.load() > 0)) return 0;
    return To;
}

void IdleClock::MoveTo(uint64_t Target)
{
    const uint64_t Now = NowMicroseconds();
    const uint64_t To = std::min({Target, NearestEnd(), NearestFollowerDue()});
    if (To <= Now || Entering.load() > 0) return;
    Advance(To - Now);
    Moved.notify_all();
}

void IdleClock::WaitUntil(uint64_t Due, const std::function<bool()>& Ready,
                          const std::function<void(uint64_t)>& Sleep, const std::function<void()>& Unlock,
                          const std::function<void()>& Relock)
{
    const int Tid = int(gettid());
    // A thread that is about to wait is not asleep while it waits for the
    // lock: nobody moves the clock before it has said until when it waits.
    Entering.fetch_add(1);
    {
        std::lock_guard<std::mutex> Held(Lock);
        Waiters.push_back({Tid, Due});
    }
    Entering.fetch_sub(1);
    uint64_t Look = kFirstLookMicroseconds;
    uint64_t Seen = NowMicroseconds();
    uint64_t SeenAt = MachineMicroseconds();
    int Looks = 0;
    for (;;)
    {
        if (NowMicroseconds() >= Due || (Ready && Ready())) break;
        // The caller's lock is not held while the others' states are read:
        // a thread that waits for it to signal this one is not asleep.
        if (Unlock) Unlock();
        uint64_t Target = 0;
        {
            std::lock_guard<std::mutex> Held(Lock);
            Target = MoveTarget(Looks >= 8 && MachineMicroseconds() - SeenAt > kStuckRealMicroseconds);
        }
        if (Relock) Relock();
        if (NowMicroseconds() >= Due || (Ready && Ready())) break;
        // What this thread waits for may have come while the others were
        // looked at (with the caller's lock free): the clock moves only
        // when it has not.
        if (Target != 0)
        {
            std::lock_guard<std::mutex> Held(Lock);
            MoveTo(Target);
        }
        if (NowMicroseconds() >= Due) break;
        Sleep(Look);
        if (const uint64_t Now = NowMicroseconds(); Now != Seen)
        {
            Seen = Now;
            SeenAt = MachineMicroseconds();
            Look = kFirstLookMicroseconds;
            Looks = 0;
        }
        else
        {
            Look = std::min(Look * 2, kLongestLookMicroseconds);
            Looks++;
        }
    }
    std::lock_guard<std::mutex> Held(Lock);
    Waiters.erase(std::find_if(Waiters.begin(), Waiters.end(),
                               [&](const Waiter& W) { return W.Tid == Tid && W.Due == Due; }));
}

void IdleClock::Delay(uint64_t Microseconds)
{
    const uint64_t Due = NowMicroseconds() + Microseconds;
    WaitUntil(Due, nullptr,
              [&](uint64_t Look)
              {
                  std::unique_lock<std::mutex> Held(Lock);
                  Moved.wait_for(Held, std::chrono::microseconds(Look),
                                 [&] { return NowMicroseconds() >= Due; });
              });
}

bool IdleClock::WaitForDescriptors(pollfd* Fds, size_t Count, uint64_t Microseconds, uint64_t Step)
{
    if (IsClockFollower()) return ManualClock::WaitForDescriptors(Fds, Count, Microseconds, Step);
    bool Ready = false;
    WaitUntil(
        NowMicroseconds() + Microseconds,
        [&] { return Ready = Count > 0 && poll(Fds, nfds_t(Count), 0) > 0; },
        [&](uint64_t Look)
        {
            timespec T{0, static_cast<long>(Look) * 1000};
            ppoll(Fds, nfds_t(Count), &T, nullptr);
        });
    return Ready;
}

bool IdleClock::WaitForSignal(std::condition_variable& Signal, std::unique_lock<std::mutex>& Held,
                              uint64_t Microseconds, uint64_t Step, const std::function<bool()>& Done)
{
    if (IsClockFollower()) return ManualClock::WaitForSignal(Signal, Held, Microseconds, Step, Done);
    FollowSignal(Signal);
    bool Ready = false;
    WaitUntil(
        NowMicroseconds() + Microseconds, [&] { return Ready = Done(); },
        [&](uint64_t Look) { Signal.wait_for(Held, std::chrono::microseconds(Look)); },
        [&] { Held.unlock(); }, [&] { Held.lock(); });
    UnfollowSignal(Signal);
    return Ready || Done();
}

CoupledTime* MapCoupledTimeFile(const char* Path)
{
    const int Fd = open(Path, O_RDWR | O_CLOEXEC);
    if (Fd < 0) return nullptr;
    void* Memory = MAP_FAILED;
    if (lseek(Fd, 0, SEEK_END) >= off_t(sizeof(CoupledTime)))
        Memory = mmap(nullptr, sizeof(CoupledTime), PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
    close(Fd);
    return Memory == MAP_FAILED ? nullptr : static_cast<CoupledTime*>(Memory);
}

void UnmapCoupledTime(CoupledTime* Time)
{
    if (Time) munmap(Time, sizeof(CoupledTime));
}

bool CreateCoupledTimeFile(const char* Path)
{
    const int Fd = open(Path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0) return false;
    const bool Sized = ftruncate(Fd, off_t(sizeof(CoupledTime))) == 0;
    close(Fd);
    CoupledTime* Time = Sized ? MapCoupledTimeFile(Path) : nullptr;
    if (!Time) return false;
    for (int Side = 0; Side < 2; Side++)
        Time->Running[Side].store(1);
    UnmapCoupledTime(Time);
    return true;
}

namespace
{
// The clock InstallClockFromEnvironment installed, for the program's life.
ManualClock* GEnvironmentManual = nullptr;
CoupledTime* GEnvironmentCoupled = nullptr;
int GEnvironmentSide = 0;

// The last clock made from the environment (manual or coupled). It lives as
// long as the program, since threads may read it during exit; one that a new
// install replaces while it is not the clock in use (a test installing
// again) is deleted.
IdleClock* GEnvironmentClock = nullptr;

IdleClock* KeepEnvironmentClock(IdleClock* Made)
{
    if (GEnvironmentClock && &Clock() != GEnvironmentClock)
    {
        if (GEnvironmentManual == GEnvironmentClock) GEnvironmentManual = nullptr;
        delete GEnvironmentClock;
    }
    GEnvironmentClock = Made;
    return Made;
}
} // namespace

bool ParseClockStart(const char* Text, uint64_t* Start, std::string* Why)
{
    char* End = nullptr;
    errno = 0;
    const unsigned long long Value = std::strtoull(Text, &End, 10);
    if (*End != 0 || errno != 0 || !std::isdigit(static_cast<unsigned char>(Text[0])))
    {
        if (Why)
            *Why =
                std::string(kClockStartVariable) + ": a whole number of microseconds, not \"" + Text + "\"";
        return false;
    }
    // A start near the counter's end would make every deadline after it
    // wrap round, and the clock never reach it.
    if (Value > kLatestClockStart)
    {
        if (Why)
            *Why = std::string(kClockStartVariable) + ": " + Text +
                   " microseconds is past the latest start the clock takes, " +
                   std::to_string(kLatestClockStart);
        return false;
    }
    *Start = Value;
    return true;
}

bool InstallClockFromEnvironment(std::string* Why)
{
    const char* Value = std::getenv(kClockVariable);
    if (!Value || !*Value) return true;
    if (Why)
        *Why = std::string(kClockVariable) + ": \"" + Value +
               "\" is not a clock this program knows (\"manual\" or \"coupled:<0|1>:<file>\")";
    if (std::strcmp(Value, "manual") == 0)
    {
        uint64_t Start = 0;
        if (const char* Noted = std::getenv(kClockStartVariable); Noted && *Noted)
            if (!ParseClockStart(Noted, &Start, Why)) return false;
        GEnvironmentManual = KeepEnvironmentClock(new IdleClock(Start));
        SetClock(GEnvironmentManual);
        return true;
    }
    const char* Prefix = "coupled:";
    if (std::strncmp(Value, Prefix, std::strlen(Prefix)) != 0) return false;
    const char* Side = Value + std::strlen(Prefix);
    if ((Side[0] != '0' && Side[0] != '1') || Side[1] != ':' || !Side[2]) return false;
    const char* Path = Side + 2;
    if (Why)
        *Why =
            std::string(kClockVariable) + ": the coupled clock's file " + Path + " cannot be made or mapped";
    // A file nobody made: this side alone runs until the other starts.
    if (access(Path, F_OK) != 0)
    {
        const int Fd = open(Path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (Fd < 0) return false;
        const bool Sized = lseek(Fd, 0, SEEK_END) >= off_t(sizeof(CoupledTime)) ||
                           ftruncate(Fd, off_t(sizeof(CoupledTime))) == 0;
        close(Fd);
        if (!Sized) return false;
    }
    CoupledTime* Time = MapCoupledTimeFile(Path);
    if (!Time) return false;
    GEnvironmentSide = Side[0] - '0';
    GEnvironmentCoupled = Time;
    Time->Running[GEnvironmentSide].store(1);
    SetClock(KeepEnvironmentClock(new IdleClock(*Time, GEnvironmentSide)));
    static const bool AtExit = (std::atexit(&StopCoupledClockSide), true);
    (void)AtExit;
    return true;
}

void StopCoupledClockSide()
{
    if (GEnvironmentCoupled) GEnvironmentCoupled->Running[GEnvironmentSide].store(0);
}

void NoteClockForExec()
{
    if (!GEnvironmentManual || &Clock() != GEnvironmentManual) return;
    setenv(kClockStartVariable, std::to_string(GEnvironmentManual->NowMicroseconds()).c_str(), 1);
}

void ClockRole::StartLeading()
{
    Leads.fetch_add(1);
    Clock().WakeFollowers();
}

namespace
{
thread_local ClockRole GOwnClockRole;
thread_local ClockRole* GClockRole = nullptr;
} // namespace

ClockRole& ThreadClockRole()
{
    return GClockRole ? *GClockRole : GOwnClockRole;
}

void SetThreadClockRole(ClockRole* Role)
{
    GClockRole = Role;
}

namespace
{
// The system's ids of the threads marked as followers, for the idle clock,
// which does not wait for them to stop running (0: a free slot).
constexpr size_t kNotedFollowers = 64;
std::atomic<int> GFollowerTids[kNotedFollowers];
std::atomic<uint64_t> GFollowerDues[kNotedFollowers];

// Frees the thread's slot as it ends (its id may serve another thread).
struct FFollowerNote
{
    std::atomic<int>* Slot = nullptr;
    ~FFollowerNote()
    {
        if (!Slot) return;
        GFollowerDues[Slot - GFollowerTids].store(0);
        Slot->store(0);
    }
};
thread_local FFollowerNote GFollowerNote;
} // namespace

bool IsNotedFollower(int Tid)
{
    for (std::atomic<int>& Slot : GFollowerTids)
        if (Slot.load() == Tid) return true;
    return false;
}

uint64_t NotedFollowerDue(int Tid)
{
    for (size_t i = 0; i < kNotedFollowers; ++i)
        if (GFollowerTids[i].load() == Tid) return GFollowerDues[i].load();
    return 0;
}

uint64_t NearestFollowerDue()
{
    uint64_t Nearest = UINT64_MAX;
    for (size_t i = 0; i < kNotedFollowers; ++i)
        if (const uint64_t Due = GFollowerDues[i].load(); Due != 0 && GFollowerTids[i].load() != 0)
            Nearest = std::min(Nearest, Due);
    return Nearest;
}

FFollowing::FFollowing(uint64_t Due)
{
    if (!GFollowerNote.Slot) return;
    Slot = &GFollowerDues[GFollowerNote.Slot - GFollowerTids];
    Slot->store(std::max<uint64_t>(Due, 1));
}

FFollowing::~FFollowing()
{
    if (Slot) Slot->store(0);
}

void MarkClockFollower()
{
    ThreadClockRole().Follow();
    if (GFollowerNote.Slot) return;
    const int Tid = int(gettid());
    for (std::atomic<int>& Slot : GFollowerTids)
    {
        int Free = 0;
        if (Slot.compare_exchange_strong(Free, Tid))
        {
            GFollowerNote.Slot = &Slot;
            return;
        }
    }
}

bool IsClockFollower()
{
    return ThreadClockRole().Follows();
}

void ThreadDelay(uint64_t Microseconds)
{
    if (IsClockFollower())
        Clock().Follow(Microseconds);
    else
        Clock().Delay(Microseconds);
}
} // namespace host
