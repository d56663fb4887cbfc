// The one clock behind every delay and every time read of the host layer.
// Programs use the real monotonic clock, counted from the console's boot;
// tests install a manual clock so that retries, time-outs and frame pacing
// run instantly and the same way every time. No test sleeps.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct pollfd;

namespace host
{
class ClockSource
{
public:
    virtual ~ClockSource() = default;
    // Microseconds since an arbitrary start.
    virtual uint64_t NowMicroseconds() = 0;
    // Waits the given microseconds (a manual clock just advances).
    virtual void Delay(uint64_t Microseconds) = 0;
    // Waits the given microseconds on a thread that keeps pace with the
    // program's time without driving it (the audio worker). The real clock
    // sleeps; a manual clock waits until others have advanced it that far,
    // so a worker's sleeps never move the time a program's frames see.
    virtual void Follow(uint64_t Microseconds) { Delay(Microseconds); }
    // Ends the followers' waits at once: what a follower waits for changed
    // other than by the clock (an output stopped, someone waits for its end),
    // so it looks again.
    virtual void WakeFollowers() {}
    // Waits until one of the Count descriptors is ready (as poll() sees them;
    // their revents are set) or Microseconds have passed: true when one is
    // ready. The machine's clock blocks in the system until then (with no
    // descriptors it sleeps the whole time). A clock that only moves when
    // someone waits on it (tests) looks once and, when nothing is ready,
    // delays by at most Step (a follower follows it): callers wait again until
    // their own deadline.
    virtual bool WaitForDescriptors(pollfd* Fds, size_t Count, uint64_t Microseconds, uint64_t Step);
    // Waits on Signal (Held locked) until Done holds or Microseconds have
    // passed: Done's last answer. The machine's clock blocks in the system
    // for exactly that time, waking when Signal is notified. A clock that
    // only moves when someone waits on it gives the other threads one turn,
    // looks once more and, when Done does not hold, delays by at most Step (a
    // follower follows it): callers wait again until their own deadline.
    virtual bool WaitForSignal(std::condition_variable& Signal, std::unique_lock<std::mutex>& Held,
                               uint64_t Microseconds, uint64_t Step, const std::function<bool()>& Done);
    // Wall-clock seconds since 1970 and the local time-zone offset in minutes.
    virtual int64_t WallSeconds() = 0;
    virtual int32_t TimeZoneMinutes() = 0;
};

// The real clock counts from the console's boot: the first program of a run
// notes that time (the machine's monotonic microseconds, decimal) in this
// environment variable as it starts, and the programs it relaunches inherit
// it. A run of two consoles starts each without it.
constexpr const char* kBootTimeVariable = "HALVORN_BOOT_TIME";
// The machine's monotonic clock in microseconds.
uint64_t MachineMicroseconds();
// The boot time the environment notes, when it is a number not later than
// MachineNow (a later one was noted before the machine's own boot); else
// MachineNow, then noted in the environment.
uint64_t NoteBootTime(uint64_t MachineNow);
// The latest manual clock start: 2^53 microseconds (285 years), where a
// double still counts every microsecond and no wait's deadline wraps.
constexpr uint64_t kLatestClockStart = uint64_t(1) << 53;
// Reads a manual clock's start (HALVORN_CLOCK_START): a whole number of
// microseconds up to kLatestClockStart; false (Why set) for anything else.
bool ParseClockStart(const char* Text, uint64_t* Start, std::string* Why);

// Another clock counted from its time Boot (the programs' real clock is the
// machine's since the console's boot); delays and the calendar are the other
// clock's.
class BootRelativeClock final : public ClockSource
{
public:
    BootRelativeClock(ClockSource& InMachine, uint64_t InBoot) : Machine(InMachine), Boot(InBoot) {}
    uint64_t NowMicroseconds() override { return Machine.NowMicroseconds() - Boot; }
    void Delay(uint64_t Microseconds) override { Machine.Delay(Microseconds); }
    void Follow(uint64_t Microseconds) override { Machine.Follow(Microseconds); }
    void WakeFollowers() override { Machine.WakeFollowers(); }
    bool WaitForDescriptors(pollfd* Fds, size_t Count, uint64_t Microseconds, uint64_t Step) override
    {
        return Machine.WaitForDescriptors(Fds, Count, Microseconds, Step);
    }
    bool WaitForSignal(std::condition_variable& Signal, std::unique_lock<std::mutex>& Held,
                       uint64_t Microseconds, uint64_t Step, const std::function<bool()>& Done) override
    {
        return Machine.WaitForSignal(Signal, Held, Microseconds, Step, Done);
    }
    int64_t WallSeconds() override { return Machine.WallSeconds(); }
    int32_t TimeZoneMinutes() override { return Machine.TimeZoneMinutes(); }

private:
    ClockSource& Machine;
    const uint64_t Boot;
};

// A clock that only moves when told to, or when someone delays on it.
class ManualClock : public ClockSource
{
public:
    explicit ManualClock(uint64_t StartMicroseconds = 0, int64_t StartWallSeconds = 1700000000)
        : Own(StartMicroseconds), Now(Own), WallStart(StartWallSeconds)
    {
    }
    uint64_t NowMicroseconds() override { return Now.load(); }
    void Delay(uint64_t Microseconds) override { Advance(Microseconds); }
    // Waits until the clock has moved Microseconds on, the followers are
    // woken, or a short while of real time has passed (a program that stopped
    // driving the clock, at its end, must not hang its workers); either way
    // it does not move it.
    void Follow(uint64_t Microseconds) override;
    void WakeFollowers() override;
    // A follower's waits look at their descriptors or their signal each time
    // the clock moves (or the followers are woken), and end once the clock
    // has moved the step on; they never move the clock.
    bool WaitForDescriptors(pollfd* Fds, size_t Count, uint64_t Microseconds, uint64_t Step) override;
    bool WaitForSignal(std::condition_variable& Signal, std::unique_lock<std::mutex>& Held,
                       uint64_t Microseconds, uint64_t Step, const std::function<bool()>& Done) override;
    int64_t WallSeconds() override { return WallStart + static_cast<int64_t>(Now.load() / 1000000); }
    int32_t TimeZoneMinutes() override { return 0; }
    // Moves the clock on: the time it moved to.
    uint64_t Advance(uint64_t Microseconds);

    // The real time a follower waits at most for the clock to move.
    static constexpr uint64_t kFollowRealMicroseconds = 20000;

protected:
    // A clock whose time is kept in Time (memory another process shares).
    ManualClock(std::atomic<uint64_t>& Time, int64_t StartWallSeconds)
        : Now(Time), WallStart(StartWallSeconds)
    {
    }
    // Signal is notified by every move (and wake) until it is unfollowed;
    // gives the count of wakes so far.
    uint64_t FollowSignal(std::condition_variable& Signal);
    void UnfollowSignal(std::condition_variable& Signal);

private:
    std::atomic<uint64_t> Own{0};
    // Threads delay on it at the same time (a kernel wait timing out beside a
    // frame-pacing delay), so no step may be lost.
    std::atomic<uint64_t>& Now;
    int64_t WallStart;
    std::mutex FollowLock;
    std::condition_variable Moved;
    // Bumped by WakeFollowers.
    std::atomic<uint64_t> Wakes{0};
    // The signals followers wait on in WaitForSignal: a move notifies them.
    std::vector<std::condition_variable*> FollowedSignals;
};

// The times of two programs (or processes) whose manual clocks are coupled,
// in memory they share (a mapped file, or an anonymous shared mapping made
// before a fork). Plain words only, so every process maps it alike.
struct CoupledTime
{
    std::atomic<uint64_t> Now[2];
    // Whether each side still runs: a side that stopped holds nobody back.
    std::atomic<uint32_t> Running[2];
};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);

// A manual clock that moves only when every thread of its process waits:
// a thread's delay or timed wait ends when the clock reaches its end, and the
// clock jumps to the nearest end among the waiting threads once no other
// thread of the process runs (as the system's scheduler sees them). A program
// alone on it runs as fast as the processor allows, and the time it sees does
// not depend on how fast the machine runs it: a thread that polls in a delay
// loop while another computes does not move the time. Followers follow it as
// they follow a manual clock: their waits never move it, but it waits for
// their work like for any other thread's and moves no further than the end of
// a follower's wait, so that the audio output is always given its next block
// before its time comes to be played (the sound a test hears does not depend
// on how busy the machine is). Coupled
// (Shared, Side), its time is one side of a pair and moves at most kLead
// past the other side's while that runs.
class IdleClock final : public ManualClock
{
public:
    // Less than a frame of 50 ms: a side that waits for the other's message
    // while the other computes sees little of its time pass meanwhile.
    static constexpr uint64_t kLead = 20000;
    // The real time after which a clock that a waiting thread found others
    // running at each of its looks (a thread of the process never stops
    // running) moves anyway. Long, as a loaded machine may keep a thread that
    // is about to wait off the processor for a while.
    static constexpr uint64_t kStuckRealMicroseconds = 1000000;

    explicit IdleClock(uint64_t StartMicroseconds = 0);
    IdleClock(CoupledTime& InShared, int InSide);
    void Delay(uint64_t Microseconds) override;
    bool WaitForDescriptors(pollfd* Fds, size_t Count, uint64_t Microseconds, uint64_t Step) override;
    bool WaitForSignal(std::condition_variable& Signal, std::unique_lock<std::mutex>& Held,
                       uint64_t Microseconds, uint64_t Step, const std::function<bool()>& Done) override;

private:
    struct Waiter
    {
        int Tid;
        uint64_t Due;
    };
    // The calling thread waits until the clock reaches Due or Ready holds;
    // registered meanwhile, it moves the clock when it can. Sleep waits a
    // short real time (it may end early), Lock unlocked.
    // Unlock and Relock, when given, release the caller's own lock while
    // the clock is moved.
    void WaitUntil(uint64_t Due, const std::function<bool()>& Ready,
                   const std::function<void(uint64_t)>& Sleep, const std::function<void()>& Unlock = nullptr,
                   const std::function<void()>& Relock = nullptr);
    // The nearest end of a waiting thread (and for a coupled clock, the
    // lead's end). Lock is held, as in the next two.
    uint64_t NearestEnd() const;
    // Where the clock may move when nothing else of the process runs (or
    // Stuck): 0 when it may not.
    uint64_t MoveTarget(bool Stuck);
    // Moves the clock to Target, or to an end nearer than that.
    void MoveTo(uint64_t Target);
    bool OthersAsleep();

    std::mutex Lock;
    std::condition_variable Moved;
    std::vector<Waiter> Waiters;
    std::atomic<int> Entering{0};
    CoupledTime* Shared = nullptr;
    int Side = 0;
};

// A program's clock, chosen by the environment (tests run whole programs
// without waiting on the machine's clock): HALVORN_CLOCK unset or empty is
// the real clock; "manual" a manual clock of the program alone (it runs as
// fast as the processor allows: pacing and delays cost no time), which a
// relaunch continues (kClockStartVariable); "coupled:<side>:<file>" side 0 or
// 1 of two coupled clocks whose times live in the file (made by
// CreateCoupledTimeFile, or made here with only this side running).
constexpr const char* kClockVariable = "HALVORN_CLOCK";
constexpr const char* kClockStartVariable = "HALVORN_CLOCK_START";
// Installs the clock the environment names: false (and the real clock stays)
// when the value is not one of the above, its start is malformed or its file
// cannot be mapped, with what is wrong in *Why when given. The program's side
// of a coupled clock stops running when the program ends (below).
bool InstallClockFromEnvironment(std::string* Why = nullptr);
// The program's side of the coupled clock the environment installed stops
// running: the other program's time no longer waits for this one, and this
// one's no longer waits for the other's, so nothing of its end (a display
// thread's last vertical blank, say) waits on the test clock. Every end of a
// program runs it first (EndProgram, EndProgramNow), and exit; nothing
// without a coupled clock.
void StopCoupledClockSide();
// Before the program replaces itself (a relaunch): a manual clock of the
// program alone notes its time for the next program.
void NoteClockForExec();
// Makes the file of a coupled pair, both sides at time 0 and running: true
// when it was written.
bool CreateCoupledTimeFile(const char* Path);
// Maps an existing coupled pair's file (shared, writable): null when it
// cannot. UnmapCoupledTime undoes it.
CoupledTime* MapCoupledTimeFile(const char* Path);
void UnmapCoupledTime(CoupledTime* Time);

// A thread's part in moving the clock. A follower keeps pace with the
// program's time without driving it: its waits follow the clock (see
// ClockSource::Follow). While another thread waits for a follower to end it
// drives the clock again: the waiter is blocked, and a follower waiting for a
// clock that nobody moves would never end.
class ClockRole
{
public:
    void Follow() { Follower.store(true); }
    bool Follows() const { return Follower.load() && Leads.load() == 0; }
    // Another thread starts or stops waiting for this one to end.
    void StartLeading();
    void StopLeading() { Leads.fetch_sub(1); }

private:
    std::atomic<bool> Follower{false};
    std::atomic<int> Leads{0};
};
// The calling thread's role: the one SetThreadClockRole gave it (a kernel
// thread's lives in its kernel object, so a waiter reaches it), else its own.
ClockRole& ThreadClockRole();
void SetThreadClockRole(ClockRole* Role);

// The calling thread follows the clock from now on. The audio output marks
// the thread that feeds it.
void MarkClockFollower();
bool IsClockFollower();
// A wait of the calling thread for the time to pass (kernel delays, the audio
// output's pacing): a follower follows, others delay.
void ThreadDelay(uint64_t Microseconds);
// Whether the calling thread was started by the kernel (a program's own
// thread), not a host thread it adopted (a test's).
bool IsKernelThread();

// The clock in force: the real one unless a test installed another.
ClockSource& Clock();
// Installs Source (null restores the real clock). The caller keeps ownership.
void SetClock(ClockSource* Source);

// Installs a manual clock for the lifetime of the object (tests).
class ScopedManualClock
{
public:
    explicit ScopedManualClock(uint64_t StartMicroseconds = 0) : Manual(StartMicroseconds)
    {
        SetClock(&Manual);
    }
    ~ScopedManualClock() { SetClock(nullptr); }
    ManualClock& operator*() { return Manual; }
    ManualClock* operator->() { return &Manual; }

private:
    ManualClock Manual;
};
} // namespace host
