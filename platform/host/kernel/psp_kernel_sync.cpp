// Semaphores, mutexes and event flags.
#include "platform/host/kernel/psp_kernel_objects.h"
#include "platform/host/kernel/host_memory.h"

using namespace host::kernel;

namespace
{
// Count stays between 0 and Maximum: creation checks both, a signal past Maximum is refused, and
// units are taken only when enough are there.
struct SemaObject : Object
{
    SemaObject() : Object(Kind::Semaphore) {}
    int32_t Count = 0;
    int32_t Maximum = 0;
};

// Owner 0 means free, which works because real ids are positive. Count is how many holds the owner
// still has to unlock; the two change together under the kernel lock.
struct MutexObject : Object
{
    MutexObject() : Object(Kind::Mutex) {}
    uint32_t Attributes = 0;
    SceUID Owner = 0;
    int32_t Count = 0;
    bool Recursive() const { return (Attributes & PSP_MUTEX_ATTR_ALLOW_RECURSIVE) != 0; }
};

struct EventFlagObject : Object
{
    EventFlagObject() : Object(Kind::EventFlag) {}
    uint32_t Attributes = 0;
    uint32_t Pattern = 0;
    // Threads now inside sceKernelWaitEventFlag, counted so that a second one can be refused.
    int32_t Waiters = 0;
};

// Rejects unknown bits and the two clear modes together, since they ask for different clearing.
// 0x11 (any bit, then clear all) passes; 0x30 and 0x02 fail.
bool EventModeValid(SceUInt Mode)
{
    return (Mode & ~SceUInt(PSP_EVENT_WAITOR | PSP_EVENT_WAITCLEARALL | PSP_EVENT_WAITCLEAR)) == 0 &&
           (Mode & (PSP_EVENT_WAITCLEARALL | PSP_EVENT_WAITCLEAR)) !=
               (PSP_EVENT_WAITCLEARALL | PSP_EVENT_WAITCLEAR);
}

// PSP_EVENT_WAITAND is 0, so it can only be seen as the absence of PSP_EVENT_WAITOR. With Pattern
// 0x5 and Bits 0x6 the common part is 0x4: enough for OR, not for AND.
bool EventMatches(uint32_t Pattern, SceUInt Bits, SceUInt Mode)
{
    return (Mode & PSP_EVENT_WAITOR) ? (Pattern & Bits) != 0 : (Pattern & Bits) == Bits;
}

// Here Bits names what goes away, the opposite of sceKernelClearEventFlag: Pattern 0x7 with Bits
// 0x2 becomes 0x5, or 0 with PSP_EVENT_WAITCLEARALL. Neither flag leaves the pattern alone. The
// caller holds the lock.
void EventClear(EventFlagObject& F, SceUInt Bits, SceUInt Mode)
{
    if (Mode & PSP_EVENT_WAITCLEARALL)
        F.Pattern = 0;
    else if (Mode & PSP_EVENT_WAITCLEAR)
        F.Pattern &= ~Bits;
}

int32_t WaitSema(SceUID Sema, int32_t Count, SceUInt* Timeout)
{
    std::unique_lock<std::mutex> Held(Lock());
    // The shared pointer keeps the object alive through the wait, even when another thread deletes
    // the semaphore and its id is forgotten.
    auto S = FindAs<SemaObject>(Sema, Kind::Semaphore);
    if (!S) return kSceErrorUnknownSema;
    // More than Maximum could never become available, so such a wait is refused rather than left
    // to block.
    if (Count <= 0 || Count > S->Maximum) return kSceErrorIllegalCount;
    int32_t Result = Wait(
        Held, *S, [&] { return S->Count >= Count; }, Timeout);
    // Relies on Wait coming back with Held locked, so no other thread can take the units between
    // the test and this subtraction. A failed wait takes nothing.
    if (Result == 0) S->Count -= Count;
    return Result;
}
} // namespace

SceUID sceKernelCreateSema(const char* Name, SceUInt, int32_t InitialCount, int32_t MaximumCount, void*)
{
    host::SystemAllocationScope HostScope;
    if (InitialCount < 0 || MaximumCount <= 0 || InitialCount > MaximumCount) return kSceErrorIllegalCount;
    auto S = std::make_shared<SemaObject>();
    S->Count = InitialCount;
    S->Maximum = MaximumCount;
    std::lock_guard<std::mutex> Held(Lock());
    return Add(S, Name);
}

int32_t sceKernelDeleteSema(SceUID Sema)
{
    host::SystemAllocationScope HostScope;
    return DeleteOfKind(Sema, Kind::Semaphore, kSceErrorUnknownSema);
}

int32_t sceKernelSignalSema(SceUID Sema, int32_t Count)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    auto S = FindAs<SemaObject>(Sema, Kind::Semaphore);
    if (!S) return kSceErrorUnknownSema;
    if (Count < 0) return kSceErrorIllegalCount;
    // Compares with the room left instead of adding first, which could overflow. With Maximum 10
    // and Count 7, a signal of 3 fits and one of 4 is refused with the count unchanged.
    if (Count > S->Maximum - S->Count) return kSceErrorSemaOverflow;
    S->Count += Count;
    // Wakes all waiters because they may want different counts; waking just one could pick a
    // thread that still has too few while another could go on.
    S->Changed.notify_all();
    return 0;
}

int32_t sceKernelWaitSema(SceUID Sema, int32_t Count, SceUInt* Timeout)
{
    host::SystemAllocationScope HostScope;
    return WaitSema(Sema, Count, Timeout);
}

int32_t sceKernelWaitSemaCB(SceUID Sema, int32_t Count, SceUInt* Timeout)
{
    host::SystemAllocationScope HostScope;
    // Must come before WaitSema takes the kernel lock: the lock is not recursive, and a callback
    // may make kernel calls of its own.
    sceKernelCheckCallback();
    return WaitSema(Sema, Count, Timeout);
}

int32_t sceKernelPollSema(SceUID Sema, int32_t Count)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    auto S = FindAs<SemaObject>(Sema, Kind::Semaphore);
    if (!S) return kSceErrorUnknownSema;
    if (Count <= 0) return kSceErrorIllegalCount;
    // There is no check against Maximum here, so a Count above it also ends as kSceErrorSemaZero.
    if (S->Count < Count) return kSceErrorSemaZero;
    S->Count -= Count;
    return 0;
}

SceUID sceKernelCreateMutex(const char* Name, SceUInt Attributes, int32_t InitialCount, void*)
{
    host::SystemAllocationScope HostScope;
    auto M = std::make_shared<MutexObject>();
    M->Attributes = Attributes;
    // Recursive() reads Attributes, so they have to be stored before this test. An InitialCount of
    // 2 or more needs the recursive attribute.
    if (InitialCount < 0 || (InitialCount > 1 && !M->Recursive())) return kSceErrorIllegalCount;
    std::lock_guard<std::mutex> Held(Lock());
    if (InitialCount > 0)
    {
        // CurrentThread needs the lock held, which is why the owner is filled in only now.
        M->Owner = CurrentThread();
        M->Count = InitialCount;
    }
    return Add(M, Name);
}

int32_t sceKernelDeleteMutex(SceUID Mutex)
{
    host::SystemAllocationScope HostScope;
    return DeleteOfKind(Mutex, Kind::Mutex, kSceErrorUnknownMutex);
}

namespace
{
// Shared by the waiting and the trying lock; Timeout null and Try false waits for ever.
int32_t LockMutex(SceUID Mutex, int32_t Count, SceUInt* Timeout, bool Try)
{
    std::unique_lock<std::mutex> Held(Lock());
    auto M = FindAs<MutexObject>(Mutex, Kind::Mutex);
    if (!M) return kSceErrorUnknownMutex;
    if (Count <= 0 || (Count > 1 && !M->Recursive())) return kSceErrorIllegalCount;
    SceUID Me = CurrentThread();
    // Tested before any waiting: a thread that waited for a mutex it holds itself would block its
    // own release. A recursive mutex just adds to the holds.
    if (M->Owner == Me)
    {
        if (!M->Recursive()) return kSceErrorMutexRecursionNotAllowed;
        M->Count += Count;
        return 0;
    }
    // After this a trying caller can only meet a free mutex, so the condition of the Wait below
    // already holds and the null Timeout does not make it block.
    if (Try && M->Owner != 0) return kSceErrorMutexLocked;
    int32_t Result = Wait(
        Held, *M, [&] { return M->Owner == 0; }, Timeout);
    if (Result == 0)
    {
        M->Owner = Me;
        M->Count = Count;
    }
    return Result;
}
} // namespace

int32_t sceKernelLockMutex(SceUID Mutex, int32_t Count, SceUInt* Timeout)
{
    host::SystemAllocationScope HostScope;
    return LockMutex(Mutex, Count, Timeout, false);
}

int32_t sceKernelTryLockMutex(SceUID Mutex, int32_t Count)
{
    host::SystemAllocationScope HostScope;
    return LockMutex(Mutex, Count, nullptr, true);
}

int32_t sceKernelUnlockMutex(SceUID Mutex, int32_t Count)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    auto M = FindAs<MutexObject>(Mutex, Kind::Mutex);
    if (!M) return kSceErrorUnknownMutex;
    if (Count <= 0) return kSceErrorIllegalCount;
    // A free mutex has Owner 0, which matches no thread, so unlocking it also gives
    // kSceErrorMutexNotOwned.
    if (M->Owner != CurrentThread()) return kSceErrorMutexNotOwned;
    if (Count > M->Count) return kSceErrorIllegalCount;
    M->Count -= Count;
    // Partial unlocks keep the owner: from 3 holds, unlocking 2 leaves 1 and wakes nobody;
    // unlocking the last one frees the mutex and wakes the waiters, which test Owner again under
    // the lock.
    if (M->Count == 0)
    {
        M->Owner = 0;
        M->Changed.notify_all();
    }
    return 0;
}

SceUID sceKernelCreateEventFlag(const char* Name, SceUInt Attributes, SceUInt InitialPattern, void*)
{
    host::SystemAllocationScope HostScope;
    auto F = std::make_shared<EventFlagObject>();
    F->Attributes = Attributes;
    F->Pattern = InitialPattern;
    std::lock_guard<std::mutex> Held(Lock());
    return Add(F, Name);
}

int32_t sceKernelDeleteEventFlag(SceUID Flag)
{
    host::SystemAllocationScope HostScope;
    return DeleteOfKind(Flag, Kind::EventFlag, kSceErrorUnknownEventFlag);
}

int32_t sceKernelSetEventFlag(SceUID Flag, SceUInt Bits)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    auto F = FindAs<EventFlagObject>(Flag, Kind::EventFlag);
    if (!F) return kSceErrorUnknownEventFlag;
    F->Pattern |= Bits;
    // Each waiter tests the pattern again with its own Bits and Mode. One that clears on success
    // can take the bits before another gets to look.
    F->Changed.notify_all();
    return 0;
}

int32_t sceKernelClearEventFlag(SceUID Flag, SceUInt Bits)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    auto F = FindAs<EventFlagObject>(Flag, Kind::EventFlag);
    if (!F) return kSceErrorUnknownEventFlag;
    // No waiter is woken, since removing bits cannot make an AND or OR condition come true. To
    // drop only bit 0x2, pass ~0x2: 0x7 becomes 0x5.
    F->Pattern &= Bits;
    return 0;
}

int32_t sceKernelWaitEventFlag(SceUID Flag, SceUInt Bits, SceUInt Mode, SceUInt* Result, SceUInt* Timeout)
{
    host::SystemAllocationScope HostScope;
    std::unique_lock<std::mutex> Held(Lock());
    auto F = FindAs<EventFlagObject>(Flag, Kind::EventFlag);
    if (!F) return kSceErrorUnknownEventFlag;
    if (Bits == 0) return kSceErrorEventFlagIllegalPattern;
    if (!EventModeValid(Mode)) return kSceErrorInvalidArgument;
    // Applies even when the pattern would satisfy this caller at once: without
    // PSP_EVENT_WAITMULTIPLE, one waiter at a time.
    if (F->Waiters > 0 && !(F->Attributes & PSP_EVENT_WAITMULTIPLE)) return kSceErrorEventFlagMultipleWaiters;
    ++F->Waiters;
    int32_t Status = Wait(
        Held, *F, [&] { return EventMatches(F->Pattern, Bits, Mode); }, Timeout);
    // Runs for every outcome, deletion included; F still owns the object then.
    --F->Waiters;
    // Must precede EventClear so the caller sees the bits that ended the wait. A time-out also
    // reports the current pattern; a deleted flag leaves Result untouched.
    if (Result && Status != kSceErrorWaitDeleted) *Result = F->Pattern;
    if (Status == 0) EventClear(*F, Bits, Mode);
    return Status;
}

int32_t sceKernelPollEventFlag(SceUID Flag, SceUInt Bits, SceUInt Mode, SceUInt* Result)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(Lock());
    auto F = FindAs<EventFlagObject>(Flag, Kind::EventFlag);
    if (!F) return kSceErrorUnknownEventFlag;
    if (Bits == 0) return kSceErrorEventFlagIllegalPattern;
    if (!EventModeValid(Mode)) return kSceErrorInvalidArgument;
    // Written before the test, so a caller whose condition fails still learns the pattern.
    if (Result) *Result = F->Pattern;
    if (!EventMatches(F->Pattern, Bits, Mode)) return kSceErrorEventFlagCondition;
    EventClear(*F, Bits, Mode);
    return 0;
}
