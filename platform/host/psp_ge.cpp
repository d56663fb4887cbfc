#include "platform/host/psp_ge.h"

#include "platform/host/ge_commands.h"
#include "platform/host/ge_recorder.h"
#include "platform/host/host_memory.h"

#include <map>
#include <mutex>

namespace
{
struct QueuedList
{
    uint32_t Start = 0;
    uint32_t Stall = 0; // 0: none
    bool Done = false;
};

std::mutex GGeLock;
std::map<int32_t, QueuedList> GLists;
int32_t GNextListId = 1;

// Runs the list up to its stall address or its END. A list that ends is done
// and leaves the queue's accounting; one that stalls waits for an update.
void Run(QueuedList& L)
{
    // A list that runs off into the weeds stops the GE as well; the host
    // treats it as ended so that a sync cannot hang.
    L.Done = host::ge::RunList(L.Start, L.Stall, 1u << 22) != host::ge::WalkEnd::Stopped;
}

int32_t Enqueue(const void* List, const void* Stall, bool Head)
{
    const uint32_t Start = host::GeAddress(List);
    if (Start == 0) return kSceErrorInvalidPointer;
    const uint32_t StallAt = Stall ? host::GeAddress(Stall) : 0;
    if (Stall && StallAt == 0) return kSceErrorInvalidPointer;
    int32_t Id;
    {
        std::lock_guard<std::mutex> Held(GGeLock);
        Id = GNextListId++;
        QueuedList& L = GLists[Id];
        L.Start = Start;
        L.Stall = StallAt;
        Run(L);
        if (L.Done) GLists.erase(Id);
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
    std::lock_guard<std::mutex> Held(GGeLock);
    auto Found = GLists.find(Id);
    if (Found == GLists.end()) return Id > 0 && Id < GNextListId ? 0 : kSceErrorGeUnknownList;
    Found->second.Stall = Stall ? host::GeAddress(Stall) : 0;
    Run(Found->second);
    if (Found->second.Done) GLists.erase(Found);
    return 0;
}

int32_t sceGeListSync(int32_t Id, int32_t Mode)
{
    std::lock_guard<std::mutex> Held(GGeLock);
    if (Id <= 0 || Id >= GNextListId) return kSceErrorGeUnknownList;
    const bool Waiting = GLists.count(Id) != 0;
    // Nothing else moves a stalled list on, so a wait (mode 0) answers at
    // once like a peek rather than never.
    (void)Mode;
    return Waiting ? PSP_GE_LIST_STALLING : PSP_GE_LIST_DONE;
}

int32_t sceGeDrawSync(int32_t)
{
    bool Waiting;
    {
        std::lock_guard<std::mutex> Held(GGeLock);
        Waiting = !GLists.empty();
    }
    if (host::GActiveGeRecorder) ++host::GActiveGeRecorder->Syncs;
    return Waiting ? PSP_GE_LIST_STALLING : PSP_GE_LIST_DONE;
}

namespace host
{
uint32_t GeAddress(const void* Address)
{
    if (!IsConsoleAddress(Address)) return 0;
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

void ResetGe()
{
    std::lock_guard<std::mutex> Held(GGeLock);
    GLists.clear();
}
} // namespace host
