#include "platform/host/display/psp_ge.h"

#include "platform/host/ge/ge_executor.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/ge/ge_recorder.h"
#include "platform/host/kernel/host_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace
{
struct QueuedList
{
    int32_t Id = 0;
    host::ge::ListContext Context;
};

std::mutex GGeLock;
// Lists not yet done, in the order the GE takes them; the first one may be
// part-way through (stalled).
std::deque<QueuedList> GQueue;
int32_t GNextListId = 1;
bool GBrokenNoted = false;

// Runs the queue until it is empty or its first list stalls.
void Drain()
{
    while (!GQueue.empty())
    {
        QueuedList& L = GQueue.front();
        const host::ge::RunEnd End = host::ge::RunListCommands(L.Context);
        if (End == host::ge::RunEnd::Stalled) return;
        if (End == host::ge::RunEnd::Broken && !GBrokenNoted)
        {
            // The console's GE would stop here; the host ends the list so
            // that a sync cannot hang.
            GBrokenNoted = true;
            std::fprintf(stderr, "host GE: list %d left console memory or its call stack at 0x%08X; ended\n",
                         L.Id, L.Context.Pc);
        }
        GQueue.pop_front();
    }
}

QueuedList* FindList(int32_t Id)
{
    for (QueuedList& L : GQueue)
        if (L.Id == Id) return &L;
    return nullptr;
}

int32_t Enqueue(const void* List, const void* Stall, bool Head)
{
    if (!List || !host::IsConsoleAddress(List)) return kSceErrorInvalidPointer;
    if (Stall && !host::IsConsoleAddress(Stall)) return kSceErrorInvalidPointer;
    const uint32_t Start = host::GeAddress(List);
    // The queue and the rasteriser's buffers are the GE's own: never on the
    // engine heap, which a restart resets under them.
    host::SystemAllocationScope HostScope;
    int32_t Id;
    {
        std::lock_guard<std::mutex> Held(GGeLock);
        Id = GNextListId++;
        QueuedList L;
        L.Id = Id;
        L.Context.Pc = Start;
        L.Context.Stall = Stall ? host::GeAddress(Stall) : 0;
        // At the head: before every list that has not started; a list that
        // is part-way through keeps the GE.
        if (Head && !GQueue.empty())
            GQueue.insert(GQueue.begin() + 1, L);
        else if (Head)
            GQueue.push_front(L);
        else
            GQueue.push_back(L);
        Drain();
    }
    if (host::GActiveGeRecorder) host::GActiveGeRecorder->NoteList(Start, Head);
    return Id;
}
} // namespace

void* sceGeEdramGetAddr()
{
    return reinterpret_cast<void*>(host::kVideoMemoryBase);
}

uint32_t sceGeEdramGetSize()
{
    return static_cast<uint32_t>(host::kVideoMemorySize);
}

int32_t sceGeListEnQueue(const void* List, const void* Stall, int32_t, void*)
{
    return Enqueue(List, Stall, false);
}

int32_t sceGeListEnQueueHead(const void* List, const void* Stall, int32_t, void*)
{
    return Enqueue(List, Stall, true);
}

int32_t sceGeListUpdateStallAddr(int32_t Id, const void* Stall)
{
    if (Stall && !host::IsConsoleAddress(Stall)) return kSceErrorInvalidPointer;
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(GGeLock);
    QueuedList* L = FindList(Id);
    if (!L) return Id > 0 && Id < GNextListId ? 0 : kSceErrorGeUnknownList;
    L->Context.Stall = Stall ? host::GeAddress(Stall) : 0;
    Drain();
    return 0;
}

int32_t sceGeListSync(int32_t Id, int32_t Mode)
{
    std::lock_guard<std::mutex> Held(GGeLock);
    if (Id <= 0 || Id >= GNextListId) return kSceErrorGeUnknownList;
    // Lists run inside the calls that queue or move them, so a list that is
    // not done waits for a stall update that only the program can make: a
    // wait (mode 0) answers at once like a peek rather than never.
    (void)Mode;
    const QueuedList* L = FindList(Id);
    if (!L) return PSP_GE_LIST_DONE;
    return L == &GQueue.front() ? PSP_GE_LIST_STALLING : PSP_GE_LIST_QUEUED;
}

int32_t sceGeDrawSync(int32_t)
{
    bool Waiting;
    {
        std::lock_guard<std::mutex> Held(GGeLock);
        Waiting = !GQueue.empty();
    }
    if (host::GActiveGeRecorder) ++host::GActiveGeRecorder->Syncs;
    return Waiting ? PSP_GE_LIST_STALLING : PSP_GE_LIST_DONE;
}

namespace host
{
uint32_t GeAddress(const void* Address)
{
    if (!Address) return 0;
    if (!IsConsoleAddress(Address))
    {
        // Every buffer the GE reads lies in console memory; an address
        // elsewhere would reach the GE as garbage.
        host::HaltProgram("host GE: %p is not in console memory; the GE cannot read it", Address);
    }
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Address) & 0x0FFFFFFF);
}

void* GeToHost(uint32_t GeAddress)
{
    void* At = reinterpret_cast<void*>(uintptr_t(GeAddress & 0x0FFFFFFF));
    return GeAddress != 0 && IsConsoleAddress(At) ? At : nullptr;
}

void* VideoMemoryAt(uint32_t Offset)
{
    return Offset < kVideoMemorySize ? reinterpret_cast<void*>(kVideoMemoryBase + Offset) : nullptr;
}

std::mutex& VideoMemoryLock()
{
    return GGeLock;
}

void ClearVideoMemory(uint32_t Bytes)
{
    std::lock_guard<std::mutex> Held(GGeLock);
    std::memset(reinterpret_cast<void*>(kVideoMemoryBase), 0,
                Bytes < kVideoMemorySize ? Bytes : kVideoMemorySize);
}

void ResetGe()
{
    std::lock_guard<std::mutex> Held(GGeLock);
    GQueue.clear();
    ge::ResetGeRegisters();
}
} // namespace host
