// The console kernel's services over host threads: threads with names and
// priorities (their stacks in main memory, so locals fit in 32-bit words),
// semaphores, mutexes, event flags, callbacks delivered only when their
// thread checks for them, delays and the system time on the host clock,
// the power lock, module load and start, and game exit through a hook.
//
// Every object has a positive id from one id space. Waits with a time-out
// measure it on the host clock: with a manual clock, a wait that is not
// satisfied at once moves the clock to its deadline and times out, so no test
// sleeps. Priorities are kept and reported but the host schedules threads its
// own way. Each call takes one process-wide lock; thread creation carves a
// stack from user memory the first time a stack of that size is needed and
// reuses it after the thread is deleted.
#pragma once

#include "platform/host/kernel/psp_types.h"

#include <functional>
#include <string>

typedef int32_t (*SceKernelThreadEntry)(SceSize ArgumentSize, void* Arguments);
// Receives the number of notifications since the last delivery, the last
// notification's argument and the callback's common pointer; a non-zero
// result deletes the callback.
typedef int32_t (*SceKernelCallbackFunction)(int32_t Count, int32_t Argument, void* Common);

// Thread attributes (kept, not acted on).
constexpr uint32_t PSP_THREAD_ATTR_VFPU = 0x00004000;
constexpr uint32_t PSP_THREAD_ATTR_USER = 0x80000000;

// Semaphore, mutex and event-flag attributes.
constexpr uint32_t PSP_SEMA_ATTR_PRIORITY = 0x100;
constexpr uint32_t PSP_MUTEX_ATTR_ALLOW_RECURSIVE = 0x200;
constexpr uint32_t PSP_EVENT_WAITMULTIPLE = 0x200;

// Event-flag wait modes.
constexpr uint32_t PSP_EVENT_WAITAND = 0x00;
constexpr uint32_t PSP_EVENT_WAITOR = 0x01;
constexpr uint32_t PSP_EVENT_WAITCLEARALL = 0x10;
constexpr uint32_t PSP_EVENT_WAITCLEAR = 0x20;

extern "C"
{
    SceUID sceKernelCreateThread(const char* Name, SceKernelThreadEntry Entry, int32_t Priority,
                                 int32_t StackSize, SceUInt Attributes, void* Options);
    // Copies ArgumentSize bytes of Arguments to the top of the thread's stack and
    // starts it there; the thread receives the copy.
    int32_t sceKernelStartThread(SceUID Thread, SceSize ArgumentSize, void* Arguments);
    // Ends the calling thread (one made by sceKernelCreateThread) with Status.
    int32_t sceKernelExitThread(int32_t Status);
    // The thread's exit status once it has ended; Timeout (microseconds, may be
    // null) receives the time left.
    int32_t sceKernelWaitThreadEnd(SceUID Thread, SceUInt* Timeout);
    // Only a thread that is not running may be deleted.
    int32_t sceKernelDeleteThread(SceUID Thread);
    // Threads not made by the kernel (the program's first thread, test threads)
    // get an id on their first call.
    SceUID sceKernelGetThreadId();
    int32_t sceKernelGetThreadCurrentPriority();
    // Thread 0 is the calling thread. The priority is recorded and reported.
    int32_t sceKernelChangeThreadPriority(SceUID Thread, int32_t Priority);
    // Lets the other ready threads of that priority run first (0: the caller's).
    int32_t sceKernelRotateThreadReadyQueue(int32_t Priority);

    SceUID sceKernelCreateSema(const char* Name, SceUInt Attributes, int32_t InitialCount,
                               int32_t MaximumCount, void* Options);
    int32_t sceKernelDeleteSema(SceUID Sema);
    int32_t sceKernelSignalSema(SceUID Sema, int32_t Count);
    int32_t sceKernelWaitSema(SceUID Sema, int32_t Count, SceUInt* Timeout);
    int32_t sceKernelWaitSemaCB(SceUID Sema, int32_t Count, SceUInt* Timeout);
    // kSceErrorSemaZero when the count is too low.
    int32_t sceKernelPollSema(SceUID Sema, int32_t Count);

    // InitialCount 0 makes a free mutex; above 0 the creator holds it that many times.
    SceUID sceKernelCreateMutex(const char* Name, SceUInt Attributes, int32_t InitialCount, void* Options);
    int32_t sceKernelDeleteMutex(SceUID Mutex);
    int32_t sceKernelLockMutex(SceUID Mutex, int32_t Count, SceUInt* Timeout);
    int32_t sceKernelTryLockMutex(SceUID Mutex, int32_t Count);
    int32_t sceKernelUnlockMutex(SceUID Mutex, int32_t Count);

    SceUID sceKernelCreateEventFlag(const char* Name, SceUInt Attributes, SceUInt InitialPattern,
                                    void* Options);
    int32_t sceKernelDeleteEventFlag(SceUID Flag);
    int32_t sceKernelSetEventFlag(SceUID Flag, SceUInt Bits);
    // Keeps only the bits set in Bits (the pattern is ANDed with Bits).
    int32_t sceKernelClearEventFlag(SceUID Flag, SceUInt Bits);
    // Waits until all (PSP_EVENT_WAITAND) or any (PSP_EVENT_WAITOR) of Bits are
    // set; Result receives the pattern before any PSP_EVENT_WAITCLEAR* clearing.
    int32_t sceKernelWaitEventFlag(SceUID Flag, SceUInt Bits, SceUInt Mode, SceUInt* Result,
                                   SceUInt* Timeout);
    // kSceErrorEventFlagCondition when the condition does not hold now.
    int32_t sceKernelPollEventFlag(SceUID Flag, SceUInt Bits, SceUInt Mode, SceUInt* Result);

    // The callback belongs to the calling thread and runs only on it.
    SceUID sceKernelCreateCallback(const char* Name, SceKernelCallbackFunction Function, void* Common);
    int32_t sceKernelDeleteCallback(SceUID Callback);
    int32_t sceKernelNotifyCallback(SceUID Callback, int32_t Argument);
    // Runs the calling thread's notified callbacks; 1 when any ran, else 0.
    int32_t sceKernelCheckCallback();
    // The callback that a request to quit the game notifies (host::RequestExit).
    int32_t sceKernelRegisterExitCallback(SceUID Callback);

    int32_t sceKernelDelayThread(SceUInt Microseconds);
    // The same, running the calling thread's notified callbacks first.
    int32_t sceKernelDelayThreadCB(SceUInt Microseconds);
    SceInt64 sceKernelGetSystemTimeWide();
    uint32_t sceKernelGetSystemTimeLow();

    // The processor's data cache: the host has none, so a write-back only
    // counts (host::DcacheWritebacks).
    void sceKernelDcacheWritebackAll();
    void sceKernelDcacheWritebackRange(const void* Address, uint32_t Size);

    // The volatile memory (4 MB of main memory at host::kVolatileMemoryBase),
    // which a game may hold while the system does not need it. One holder at
    // a time: a second lock fails with kSceErrorVolatileMemoryLocked.
    int32_t sceKernelVolatileMemLock(int32_t Type, void** Base, int32_t* Size);
    int32_t sceKernelVolatileMemTryLock(int32_t Type, void** Base, int32_t* Size);
    // kSceErrorVolatileMemoryNotLocked when it is not held.
    int32_t sceKernelVolatileMemUnlock(int32_t Type);

    // Holds off suspend; the locks are counted.
    int32_t sceKernelPowerLock(int32_t Type);
    int32_t sceKernelPowerUnlock(int32_t Type);

    // A known module (by its file name, ignoring case and folders) loads with a
    // positive id; any other fails with kSceErrorNoSuchFile.
    SceUID sceKernelLoadModule(const char* Path, int32_t Flags, void* Options);
    int32_t sceKernelStartModule(SceUID Module, SceSize ArgumentSize, void* Arguments, int32_t* Status,
                                 void* Options);
    int32_t sceKernelStopModule(SceUID Module, SceSize ArgumentSize, void* Arguments, int32_t* Status,
                                void* Options);
    int32_t sceKernelUnloadModule(SceUID Module);

    // Ends the program through the exit hook; by default at once
    // (host::EndProgramNow(0)): no exit handlers or destructors.
    void sceKernelExitGame();
}

namespace host
{
// Replaces what sceKernelExitGame does (null restores the default, which
// ends the process at once with status 0). A hook that returns lets the
// caller go on.
void SetExitGameHook(std::function<void()> Hook);
// What must be done before the program ends (the desk's display thread and
// sound card stopped, its last PNG frame and WAV file complete, the state
// log's closing line): Finish runs as the program ends (EndProgram,
// EndProgramNow), the last registered first. At most kMostProgramEndSteps:
// one more is a fault of the program, which stops on it with a message.
constexpr int kMostProgramEndSteps = 8;
void AtProgramEnd(void (*Finish)());
// The one way out of a program, its own end (main's return) and every
// immediate one alike: the AtProgramEnd steps run (so no host thread runs
// on), the C streams are flushed, and the process leaves with Status.
// EndProgram is the program's own end: it leaves through exit, whose handlers
// and static destructors (a driver's, the sanitizers' leak check) then run
// with the desk's threads stopped. EndProgramNow ends it at once, as the
// console's exit does: through _Exit, no exit handlers or destructors, the
// engine's other threads stopping where they are. A second caller meanwhile
// waits for the first's end (ending the process itself after two seconds,
// should a step never return); a step that calls either ends the process on
// the spot.
[[noreturn]] void EndProgram(int Status);
[[noreturn]] void EndProgramNow(int Status);
// The status of a program halted on a fault (HaltProgram, and Core's failed
// checks and fatal errors).
constexpr int kHaltStatus = 3;
// Ends the program on a fault of its own or of the host's set-up: the
// message (printf's format) goes to standard error, then the program ends as
// EndProgramNow does, with kHaltStatus, so its files are complete on this end
// too. No core dump: the message names what failed.
[[noreturn]] void HaltProgram(const char* Format, ...) __attribute__((format(printf, 1, 2)));
// Notifies the registered exit callback, as the console's quit request does; false without one.
bool RequestExit();
// A descriptor that is readable from a quit request (RequestExit) until the
// exit callback has run, or -1 before an exit callback is registered: a wait
// on descriptors that must not hold a quit up watches it too.
int ExitRequestDescriptor();
// Runs the exit callback when it is notified and belongs to the calling
// thread (the quit served inside a wait); true when it ran (and returned).
bool ServeExitRequest();
// Makes another module name known (the audio runtime modules are known from the start).
void AddKnownModule(const std::string& FileName);
int32_t PowerLockCount();
// Makes every thread start fail (or succeed again) as on a host that cannot
// start one more thread.
void RefuseThreadStarts(bool Refuse);
// Makes the kernel refuse (or grant again) every volatile-memory lock.
void RefuseVolatileMemory(bool Refuse);
bool VolatileMemoryLocked();
// A thread's recorded priority, or kSceErrorUnknownThread.
int32_t ThreadPriority(SceUID Thread);
uint32_t DcacheWritebacks();
// The name a kernel object was created with (empty for an unknown id).
std::string KernelObjectName(SceUID Id);
// Blocks the calling thread until one of its callbacks has been notified
// (at once when one is), then runs them as sceKernelCheckCallback does: 1.
// A thread that owns no callback has nothing to wait for: -1 at once.
int32_t WaitForCallbackNotification();
} // namespace host
