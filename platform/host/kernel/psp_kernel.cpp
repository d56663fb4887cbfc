// Kernel object table, waits, threads, callbacks, time, power, modules and exit.
#include "platform/host/kernel/psp_kernel_objects.h"

#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <link.h>
#include <map>
#include <pthread.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace host::kernel
{
namespace
{
std::mutex GKernelLock;
// Ordered by id, so scans are repeatable. Built on first use: static objects
// of other libraries create and delete kernel objects before main and at exit.
// Never destroyed: the program's threads (the sound thread, say) may still
// wait on their semaphores while exit runs the static destructors.
std::map<SceUID, std::shared_ptr<Object>>& Objects()
{
    static auto* Table = new std::map<SceUID, std::shared_ptr<Object>>;
    return *Table;
}
SceUID GNextId = 0x100;
thread_local SceUID GCurrentThread = 0;
// Whether the calling thread was started by the kernel (a program's thread),
// not a host thread the kernel adopted.
thread_local bool GKernelThread = false;

// Host threads need more stack than the console's figures (64-bit frames, the
// thread's own descriptor at the top of its stack).
constexpr size_t kSmallestHostStack = 256 * 1024;
// The C library puts a thread's static thread-local storage at the top of the
// stack it is given too. The smallest stack leaves room for a little of it;
// more (a sanitizer's runtime keeps most of a megabyte per thread) is added,
// or the host refuses to start the thread.
constexpr size_t kThreadStorageRoom = 16 * 1024;

// The static thread-local storage of the program and the libraries it
// loaded at start: each module's block at its alignment.
size_t StaticThreadStorageBytes()
{
    static const size_t Bytes = []
    {
        size_t Total = 0;
        dl_iterate_phdr(
            [](dl_phdr_info* Info, size_t, void* Data)
            {
                for (int i = 0; i < Info->dlpi_phnum; ++i)
                {
                    const ElfW(Phdr)& Header = Info->dlpi_phdr[i];
                    if (Header.p_type != PT_TLS) continue;
                    const size_t Align = Header.p_align > 1 ? Header.p_align : 1;
                    *static_cast<size_t*>(Data) += (Header.p_memsz + Align - 1) / Align * Align;
                }
                return 0;
            },
            &Total);
        return Total;
    }();
    return Bytes;
}

// A console thread's host stack: the console's figure, at least the smallest
// host stack, and the static thread-local storage beyond the room kept for it.
size_t HostStackBytes(int32_t StackSize)
{
    const size_t Storage = StaticThreadStorageBytes();
    size_t Bytes = std::max<size_t>(static_cast<size_t>(StackSize), kSmallestHostStack);
    if (Storage > kThreadStorageRoom) Bytes += Storage;
    return (Bytes + 0xFFFF) & ~size_t(0xFFFF);
}

constexpr int32_t kAdoptedPriority = 0x20;
std::multimap<size_t, void*> GFreeStacks;

struct ThreadObject : Object
{
    ThreadObject() : Object(Kind::Thread) {}
    SceKernelThreadEntry Entry = nullptr;
    int32_t Priority = 0;
    uint32_t Attributes = 0;
    size_t StackBytes = 0;
    void* Stack = nullptr;
    bool Adopted = false;
    bool Running = false;
    bool Joinable = false;
    pthread_t Host{};
    int32_t ExitStatus = 0;
    SceSize ArgumentSize = 0;
    void* ArgumentCopy = nullptr;
    // The thread's part in moving the clock, here so that a waiter for its
    // end reaches it from the moment it is started.
    host::ClockRole ClockRole;
};

struct CallbackObject : Object
{
    CallbackObject() : Object(Kind::Callback) {}
    SceKernelCallbackFunction Function = nullptr;
    void* Common = nullptr;
    SceUID Owner = 0;
    int32_t Count = 0;
    int32_t Argument = 0;
};

struct ModuleObject : Object
{
    ModuleObject() : Object(Kind::Module) {}
    bool Started = false;
};

struct ThreadExit
{
    int32_t Status;
};

SceUID GExitCallback = 0;
// Readable (an eventfd's count) from a quit request until the exit callback runs.
int GExitRequestEvent = -1;
std::atomic<int32_t> GPowerLocks{0};
std::atomic<uint32_t> GDcacheWritebacks{0};
bool GVolatileHeld = false;
bool GVolatileRefused = false;
// Set by a test: thread starts fail as on a host out of threads.
bool GThreadStartsRefused = false;
std::vector<std::string> GKnownModules = {"SC_SASCORE.PRX", "AUDIOCODEC.PRX"};
std::mutex GExitHookLock;
std::function<void()> GExitHook;
// Signalled (under the kernel lock) whenever a callback is notified.
std::condition_variable GCallbackNotified;

void* ThreadMain(void* Argument)
{
    auto* T = static_cast<ThreadObject*>(Argument);
    GCurrentThread = T->Id;
    GKernelThread = true;
    host::SetThreadClockRole(&T->ClockRole);
    int32_t Status;
    try
    {
        Status = T->Entry(T->ArgumentSize, T->ArgumentCopy);
    }
    catch (const ThreadExit& Exit)
    {
        Status = Exit.Status;
    }
    std::lock_guard<std::mutex> Held(GKernelLock);
    T->ExitStatus = Status;
    T->Running = false;
    T->Changed.notify_all();
    return nullptr;
}

// Waits for the host thread of an ended kernel thread. Caller holds the lock;
// the thread has already left every code path that takes it.
void Join(ThreadObject& T)
{
    if (T.Joinable)
    {
        pthread_join(T.Host, nullptr);
        T.Joinable = false;
    }
}

void* TakeStack(size_t Bytes)
{
    auto Found = GFreeStacks.lower_bound(Bytes);
    if (Found != GFreeStacks.end() && Found->first == Bytes)
    {
        void* Stack = Found->second;
        GFreeStacks.erase(Found);
        return Stack;
    }
    return CarveUserMemory(Bytes, 4096, "thread stack");
}

std::string FileName(const char* Path)
{
    const char* Name = Path;
    for (const char* At = Path; *At; ++At)
        if (*At == '/' || *At == '\\' || *At == ':') Name = At + 1;
    return Name;
}
} // namespace

std::mutex& Lock()
{
    return GKernelLock;
}

SceUID Add(std::shared_ptr<Object> Item, const char* Name)
{
    Item->Id = GNextId++;
    Item->Name = Name ? Name : "";
    Objects()[Item->Id] = Item;
    return Item->Id;
}

std::shared_ptr<Object> Find(SceUID Id, Kind K)
{
    auto Found = Objects().find(Id);
    if (Found == Objects().end() || Found->second->ObjectKind != K) return nullptr;
    return Found->second;
}

void Remove(SceUID Id)
{
    auto Found = Objects().find(Id);
    if (Found == Objects().end()) return;
    Found->second->Deleted = true;
    Found->second->Changed.notify_all();
    Objects().erase(Found);
}

int32_t DeleteOfKind(SceUID Id, Kind K, int32_t UnknownError)
{
    std::lock_guard<std::mutex> Held(Lock());
    if (!Find(Id, K)) return UnknownError;
    Remove(Id);
    return 0;
}

SceUID CurrentThread()
{
    if (GCurrentThread == 0)
    {
        auto T = std::make_shared<ThreadObject>();
        T->Adopted = true;
        T->Running = true;
        T->Priority = kAdoptedPriority;
        GCurrentThread = Add(T, "host thread");
    }
    return GCurrentThread;
}

int32_t Wait(std::unique_lock<std::mutex>& Held, Object& Item, const std::function<bool()>& Ready,
             SceUInt* Timeout)
{
    if (Item.Deleted) return kSceErrorWaitDeleted;
    if (Ready()) return 0;
    if (!Timeout)
    {
        Item.Changed.wait(Held, [&] { return Item.Deleted || Ready(); });
        return Item.Deleted ? kSceErrorWaitDeleted : 0;
    }
    ClockSource& C = Clock();
    const uint64_t Limit = *Timeout;
    const uint64_t Start = C.NowMicroseconds();
    const std::function<bool()> Woken = [&] { return Item.Deleted || Ready(); };
    for (;;)
    {
        if (Item.Deleted) return kSceErrorWaitDeleted;
        uint64_t Elapsed = C.NowMicroseconds() - Start;
        if (Ready())
        {
            *Timeout = static_cast<SceUInt>(Elapsed < Limit ? Limit - Elapsed : 0);
            return 0;
        }
        if (Elapsed >= Limit)
        {
            *Timeout = 0;
            return kSceErrorWaitTimeout;
        }
        // Blocks until the object changes or the time is up. Nothing moves a
        // test's clock by itself: there the other threads get one turn, then
        // the deadline passes.
        C.WaitForSignal(Item.Changed, Held, Limit - Elapsed, Limit - Elapsed, Woken);
    }
}

std::shared_ptr<CallbackObject> FindCallback(SceUID Id)
{
    return FindAs<CallbackObject>(Id, Kind::Callback);
}

std::shared_ptr<ThreadObject> FindThread(SceUID Id)
{
    return FindAs<ThreadObject>(Id, Kind::Thread);
}

// The quit request was seen: its descriptor waits for the next one.
void DrainExitRequest()
{
    uint64_t Count;
    if (GExitRequestEvent < 0) return;
    [[maybe_unused]] const ssize_t Read = read(GExitRequestEvent, &Count, sizeof(Count));
}

// Runs the calling thread's notified callbacks, each at most once.
int32_t RunCallbacks()
{
    std::vector<SceUID> Due;
    {
        std::lock_guard<std::mutex> Held(GKernelLock);
        SceUID Me = CurrentThread();
        for (auto& [Id, Item] : Objects())
            if (Item->ObjectKind == Kind::Callback)
            {
                auto* C = static_cast<CallbackObject*>(Item.get());
                if (C->Owner == Me && C->Count > 0) Due.push_back(Id);
            }
    }
    int32_t Ran = 0;
    for (SceUID Id : Due)
    {
        std::shared_ptr<CallbackObject> C;
        int32_t Count, Argument;
        {
            std::lock_guard<std::mutex> Held(GKernelLock);
            C = FindCallback(Id);
            if (!C || C->Count == 0) continue;
            Count = C->Count;
            Argument = C->Argument;
            C->Count = 0;
            if (Id == GExitCallback) DrainExitRequest();
        }
        // The function runs without the lock: it may call the kernel itself.
        int32_t Result = C->Function ? C->Function(Count, Argument, C->Common) : 0;
        Ran = 1;
        if (Result != 0)
        {
            std::lock_guard<std::mutex> Held(GKernelLock);
            Remove(Id);
        }
    }
    return Ran;
}
} // namespace host::kernel

using namespace host::kernel;

SceUID sceKernelCreateThread(const char* Name, SceKernelThreadEntry Entry, int32_t Priority,
                             int32_t StackSize, SceUInt Attributes, void*)
{
    host::SystemAllocationScope HostScope;
    if (!Entry) return kSceErrorIllegalEntry;
    if (Priority < 1 || Priority > 126) return kSceErrorIllegalPriority;
    if (StackSize < 512) return kSceErrorIllegalStackSize;
    auto T = std::make_shared<ThreadObject>();
    T->Entry = Entry;
    T->Priority = Priority;
    T->Attributes = Attributes;
    T->StackBytes = HostStackBytes(StackSize);
    std::lock_guard<std::mutex> Held(Lock());
    return Add(T, Name);
}

int32_t sceKernelStartThread(SceUID Thread, SceSize ArgumentSize, void* Arguments)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    auto T = FindThread(Thread);
    if (!T) return kSceErrorUnknownThread;
    if (T->Running || T->Adopted) return kSceErrorNotDormant;
    if (ArgumentSize > T->StackBytes / 2) return kSceErrorIllegalStackSize;
    Join(*T);
    if (!T->Stack) T->Stack = TakeStack(T->StackBytes);
    // The arguments go to the top of the stack; the thread runs below them.
    uintptr_t Top = reinterpret_cast<uintptr_t>(T->Stack) + T->StackBytes;
    uintptr_t Copy = (Top - ArgumentSize) & ~uintptr_t(15);
    if (Arguments && ArgumentSize) std::memcpy(reinterpret_cast<void*>(Copy), Arguments, ArgumentSize);
    T->ArgumentSize = ArgumentSize;
    T->ArgumentCopy = Arguments ? reinterpret_cast<void*>(Copy) : nullptr;

    pthread_attr_t Attr;
    pthread_attr_init(&Attr);
    pthread_attr_setstack(&Attr, T->Stack, Copy - reinterpret_cast<uintptr_t>(T->Stack));
    T->Running = true;
    int Error = GThreadStartsRefused ? EAGAIN : pthread_create(&T->Host, &Attr, ThreadMain, T.get());
    pthread_attr_destroy(&Attr);
    if (Error != 0)
    {
        T->Running = false;
        // The program goes on without the thread (the sound engine without
        // its mixer, say), so the player learns which one is missing.
        std::fprintf(stderr, "kernel: thread \"%s\" cannot start (%s); the game goes on without it\n",
                     T->Name.c_str(), std::strerror(Error));
        return kSceErrorIllegalStackSize;
    }
    T->Joinable = true;
    // The thread's name, cut to what the machine keeps, shows in its tools
    // (and lets a benchmark tell the threads' processor times apart).
    char HostName[16] = {};
    std::strncpy(HostName, T->Name.c_str(), sizeof(HostName) - 1);
    pthread_setname_np(T->Host, HostName);
    return 0;
}

int32_t sceKernelExitThread(int32_t Status)
{
    host::SystemAllocationScope HostScope;
    {
        std::lock_guard<std::mutex> Held(Lock());
        auto T = FindThread(CurrentThread());
        if (!T || T->Adopted) return kSceErrorUnknownThread;
    }
    throw ThreadExit{Status};
}

int32_t sceKernelWaitThreadEnd(SceUID Thread, SceUInt* Timeout)
{
    host::SystemAllocationScope HostScope;
    std::unique_lock<std::mutex> Held(Lock());
    auto T = FindThread(Thread);
    if (!T) return kSceErrorUnknownThread;
    if (T->Id == CurrentThread()) return kSceErrorNotDormant;
    // A follower drives the clock while it is waited for: the waiter moves
    // it no more.
    T->ClockRole.StartLeading();
    int32_t Result = Wait(
        Held, *T, [&] { return !T->Running; }, Timeout);
    T->ClockRole.StopLeading();
    return Result != 0 ? Result : T->ExitStatus;
}

int32_t sceKernelDeleteThread(SceUID Thread)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    auto T = FindThread(Thread);
    if (!T) return kSceErrorUnknownThread;
    if (T->Running) return kSceErrorNotDormant;
    Join(*T);
    if (T->Stack) GFreeStacks.emplace(T->StackBytes, T->Stack);
    T->Stack = nullptr;
    // Its callbacks go with it.
    std::vector<SceUID> Owned;
    for (auto& [Id, Item] : Objects())
        if (Item->ObjectKind == Kind::Callback && static_cast<CallbackObject*>(Item.get())->Owner == Thread)
            Owned.push_back(Id);
    for (SceUID Id : Owned)
        Remove(Id);
    Remove(Thread);
    return 0;
}

SceUID sceKernelGetThreadId()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    return CurrentThread();
}

int32_t sceKernelGetThreadCurrentPriority()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    auto T = FindThread(CurrentThread());
    return T ? T->Priority : kSceErrorUnknownThread;
}

int32_t sceKernelChangeThreadPriority(SceUID Thread, int32_t Priority)
{
    host::SystemAllocationScope HostScope;
    if (Priority < 1 || Priority > 126) return kSceErrorIllegalPriority;
    std::lock_guard<std::mutex> Held(Lock());
    auto T = FindThread(Thread == 0 ? CurrentThread() : Thread);
    if (!T) return kSceErrorUnknownThread;
    T->Priority = Priority;
    return 0;
}

int32_t sceKernelRotateThreadReadyQueue(int32_t Priority)
{
    if (Priority < 0 || Priority > 126) return kSceErrorIllegalPriority;
    // The host schedules its own way; giving up the processor is the nearest.
    std::this_thread::yield();
    return 0;
}

void sceKernelDcacheWritebackAll()
{
    ++GDcacheWritebacks;
}

void sceKernelDcacheWritebackRange(const void*, uint32_t)
{
    ++GDcacheWritebacks;
}

SceUID sceKernelCreateCallback(const char* Name, SceKernelCallbackFunction Function, void* Common)
{
    host::SystemAllocationScope HostScope;
    if (!Function) return kSceErrorIllegalEntry;
    auto C = std::make_shared<CallbackObject>();
    C->Function = Function;
    C->Common = Common;
    std::lock_guard<std::mutex> Held(Lock());
    C->Owner = CurrentThread();
    return Add(C, Name);
}

int32_t sceKernelDeleteCallback(SceUID Callback)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    if (!FindCallback(Callback)) return kSceErrorUnknownCallback;
    Remove(Callback);
    if (GExitCallback == Callback) GExitCallback = 0;
    // A thread waiting for it may have nothing left to wait for.
    GCallbackNotified.notify_all();
    return 0;
}

int32_t sceKernelNotifyCallback(SceUID Callback, int32_t Argument)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    auto C = FindCallback(Callback);
    if (!C) return kSceErrorUnknownCallback;
    ++C->Count;
    C->Argument = Argument;
    GCallbackNotified.notify_all();
    return 0;
}

int32_t sceKernelCheckCallback()
{
    host::SystemAllocationScope HostScope;
    return RunCallbacks();
}

int32_t sceKernelRegisterExitCallback(SceUID Callback)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    if (!FindCallback(Callback)) return kSceErrorUnknownCallback;
    GExitCallback = Callback;
    if (GExitRequestEvent < 0) GExitRequestEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return 0;
}

namespace host
{
bool IsKernelThread()
{
    return GKernelThread;
}
} // namespace host

int32_t sceKernelDelayThread(SceUInt Microseconds)
{
    host::SystemAllocationScope HostScope;
    host::ThreadDelay(Microseconds);
    return 0;
}

int32_t sceKernelDelayThreadCB(SceUInt Microseconds)
{
    host::SystemAllocationScope HostScope;
    RunCallbacks();
    host::ThreadDelay(Microseconds);
    return 0;
}

SceInt64 sceKernelGetSystemTimeWide()
{
    host::SystemAllocationScope HostScope;
    return static_cast<SceInt64>(host::Clock().NowMicroseconds());
}

uint32_t sceKernelGetSystemTimeLow()
{
    host::SystemAllocationScope HostScope;
    return static_cast<uint32_t>(host::Clock().NowMicroseconds());
}

int32_t sceKernelVolatileMemLock(int32_t Type, void** Base, int32_t* Size)
{
    return sceKernelVolatileMemTryLock(Type, Base, Size);
}

int32_t sceKernelVolatileMemTryLock(int32_t, void** Base, int32_t* Size)
{
    if (!Base || !Size) return kSceErrorInvalidPointer;
    std::lock_guard<std::mutex> Held(Lock());
    if (GVolatileRefused) return kSceErrorVolatileMemoryRefused;
    if (GVolatileHeld) return kSceErrorVolatileMemoryLocked;
    GVolatileHeld = true;
    *Base = reinterpret_cast<void*>(host::kVolatileMemoryBase);
    *Size = static_cast<int32_t>(host::kVolatileMemorySize);
    return 0;
}

int32_t sceKernelVolatileMemUnlock(int32_t)
{
    std::lock_guard<std::mutex> Held(Lock());
    if (!GVolatileHeld) return kSceErrorVolatileMemoryNotLocked;
    GVolatileHeld = false;
    return 0;
}

int32_t sceKernelPowerLock(int32_t)
{
    host::SystemAllocationScope HostScope;
    ++GPowerLocks;
    return 0;
}

int32_t sceKernelPowerUnlock(int32_t)
{
    host::SystemAllocationScope HostScope;
    // An unlock without a lock leaves the count at zero rather than owing locks.
    int32_t Count = GPowerLocks.load();
    while (Count > 0 && !GPowerLocks.compare_exchange_weak(Count, Count - 1))
    {
    }
    return 0;
}

SceUID sceKernelLoadModule(const char* Path, int32_t, void*)
{
    host::SystemAllocationScope HostScope;
    if (!Path) return kSceErrorInvalidArgument;
    std::string Name = FileName(Path);
    std::lock_guard<std::mutex> Held(Lock());
    bool Known = std::any_of(GKnownModules.begin(), GKnownModules.end(),
                             [&](const std::string& K) { return strcasecmp(K.c_str(), Name.c_str()) == 0; });
    if (!Known) return kSceErrorNoSuchFile;
    return Add(std::make_shared<ModuleObject>(), Name.c_str());
}

int32_t sceKernelStartModule(SceUID Module, SceSize, void*, int32_t* Status, void*)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    auto M = FindAs<ModuleObject>(Module, Kind::Module);
    if (!M) return kSceErrorUnknownModule;
    if (M->Started) return kSceErrorModuleAlreadyStarted;
    M->Started = true;
    if (Status) *Status = 0;
    return Module;
}

int32_t sceKernelStopModule(SceUID Module, SceSize, void*, int32_t* Status, void*)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    auto M = FindAs<ModuleObject>(Module, Kind::Module);
    if (!M) return kSceErrorUnknownModule;
    if (!M->Started) return kSceErrorModuleNotStarted;
    M->Started = false;
    if (Status) *Status = 0;
    return 0;
}

int32_t sceKernelUnloadModule(SceUID Module)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    if (!FindAs<ModuleObject>(Module, Kind::Module)) return kSceErrorUnknownModule;
    Remove(Module);
    return 0;
}

void sceKernelExitGame()
{
    host::SystemAllocationScope HostScope;
    std::function<void()> Hook;
    {
        std::lock_guard<std::mutex> Held(GExitHookLock);
        Hook = GExitHook;
    }
    if (Hook)
        Hook();
    else
        host::EndProgramNow(0);
}

namespace host
{
void SetExitGameHook(std::function<void()> Hook)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(GExitHookLock);
    GExitHook = std::move(Hook);
}

namespace
{
std::atomic<void (*)()> GProgramEndSteps[kMostProgramEndSteps];
std::atomic<int> GProgramEndStepCount{0};
std::atomic<bool> GProgramEnding{false};
thread_local bool GEndingThread = false;
} // namespace

void AtProgramEnd(void (*Finish)())
{
    const int Slot = GProgramEndStepCount.fetch_add(1);
    if (Slot < kMostProgramEndSteps)
    {
        GProgramEndSteps[Slot] = Finish;
        return;
    }
    // A step left out would leave its files incomplete at every end.
    std::fprintf(stderr, "host kernel: a program-end step beyond the %d it holds; the program stops\n",
                 kMostProgramEndSteps);
    std::fflush(stderr);
    std::abort();
}

namespace
{
[[noreturn]] void LeaveProgram(int Status, bool ThroughExit)
{
    if (GEndingThread) std::_Exit(Status);
    if (GProgramEnding.exchange(true))
    {
        // The first caller ends the process for both; should one of its
        // steps never return, this one ends it.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::_Exit(Status);
    }
    GEndingThread = true;
    // Before the steps, which may wait for a thread that waits on the clock.
    StopCoupledClockSide();
    for (int Step = std::min(GProgramEndStepCount.load(), kMostProgramEndSteps) - 1; Step >= 0; --Step)
        if (void (*Finish)() = GProgramEndSteps[Step].load()) Finish();
    std::fflush(nullptr);
    if (ThroughExit) std::exit(Status);
    std::_Exit(Status);
}
} // namespace

void EndProgram(int Status)
{
    LeaveProgram(Status, true);
}

void EndProgramNow(int Status)
{
    LeaveProgram(Status, false);
}

void HaltProgram(const char* Format, ...)
{
    va_list Arguments;
    va_start(Arguments, Format);
    std::vfprintf(stderr, Format, Arguments);
    va_end(Arguments);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    LeaveProgram(kHaltStatus, false);
}

bool RequestExit()
{
    host::SystemAllocationScope HostScope;
    SceUID Callback;
    {
        std::lock_guard<std::mutex> Held(Lock());
        Callback = GExitCallback;
    }
    if (Callback == 0 || sceKernelNotifyCallback(Callback, 0) != 0) return false;
    const uint64_t One = 1;
    if (GExitRequestEvent >= 0)
    {
        [[maybe_unused]] const ssize_t Written = write(GExitRequestEvent, &One, sizeof(One));
    }
    return true;
}

int ExitRequestDescriptor()
{
    std::lock_guard<std::mutex> Held(Lock());
    return GExitCallback != 0 ? GExitRequestEvent : -1;
}

bool ServeExitRequest()
{
    host::SystemAllocationScope HostScope;
    std::shared_ptr<CallbackObject> C;
    int32_t Count, Argument;
    {
        std::lock_guard<std::mutex> Held(Lock());
        C = FindCallback(GExitCallback);
        if (!C || C->Owner != CurrentThread()) return false;
        // Seen, also when the callback already ran elsewhere (the request
        // came between its run and the descriptor's signal).
        DrainExitRequest();
        if (C->Count == 0) return false;
        Count = C->Count;
        Argument = C->Argument;
        C->Count = 0;
    }
    if (C->Function && C->Function(Count, Argument, C->Common) != 0)
    {
        std::lock_guard<std::mutex> Held(Lock());
        Remove(C->Id);
    }
    return true;
}

void AddKnownModule(const std::string& FileName)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    GKnownModules.push_back(FileName);
}

int32_t PowerLockCount()
{
    return GPowerLocks.load();
}

void RefuseThreadStarts(bool Refuse)
{
    std::lock_guard<std::mutex> Held(Lock());
    GThreadStartsRefused = Refuse;
}

void RefuseVolatileMemory(bool Refuse)
{
    std::lock_guard<std::mutex> Held(Lock());
    GVolatileRefused = Refuse;
}

bool VolatileMemoryLocked()
{
    std::lock_guard<std::mutex> Held(Lock());
    return GVolatileHeld;
}

int32_t ThreadPriority(SceUID Thread)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    auto T = FindThread(Thread);
    return T ? T->Priority : kSceErrorUnknownThread;
}

int32_t WaitForCallbackNotification()
{
    host::SystemAllocationScope HostScope;
    {
        std::unique_lock<std::mutex> Held(Lock());
        const SceUID Me = CurrentThread();
        // Owned: 1 when one of the thread's callbacks is notified, 0 when it
        // owns some but none is, -1 when it owns none.
        const auto Owned = [&]
        {
            int32_t State = -1;
            for (auto& [Id, Item] : Objects())
                if (Item->ObjectKind == Kind::Callback)
                {
                    const auto* C = static_cast<CallbackObject*>(Item.get());
                    if (C->Owner != Me) continue;
                    if (C->Count > 0) return 1;
                    State = 0;
                }
            return State;
        };
        int32_t State;
        GCallbackNotified.wait(Held, [&] { return (State = Owned()) != 0; });
        if (State < 0) return -1;
    }
    RunCallbacks();
    return 1;
}

uint32_t DcacheWritebacks()
{
    return GDcacheWritebacks.load();
}

std::string KernelObjectName(SceUID Id)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    auto Found = Objects().find(Id);
    return Found == Objects().end() ? std::string() : Found->second->Name;
}
} // namespace host
