// Display-list recording: GE state switches written into the frame's
// 409,600-byte list with the inline budget check before each write (the list
// is finished and started again when the budget runs out), against the same
// writes with no budget check, restarting the bare list by its own size.
#include "core/base/launcher_services.h"
#include "platform/host/host_memory.h"
#include "platform/host/psp_gu.h"
#include "platform/psp/display_list_manager.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_RecordWithBudget(benchmark::State& State)
{
    qelVolatileRelease();
    GUseLinkList = 1;
    PSPDisplayListManager::Init();
    PSPDisplayListManager::Start();
    for (auto _ : State)
    {
        PSPDisplayListManager::ReserveCommandBytes(16);
        sceGuEnable(GU_BLEND);
    }
    PSPDisplayListManager::Finish();
    State.SetItemsProcessed(State.iterations());
    GUseLinkList = 0;
    qelVolatileRelease();
}

void BM_RecordWithoutBudget(benchmark::State& State)
{
    constexpr uint32_t kBytes = PSPDisplayListManager::kListBytes;
    qelVolatileRelease();
    void* List = qelVolatileAllocAligned(kBytes, 64, 0);
    sceGuInit();
    sceGuStart(GU_SEND, List, kBytes);
    for (auto _ : State)
    {
        if (sceGuCheckList() >= PSPDisplayListManager::kBytesLimit) [[unlikely]]
        {
            sceGuFinish();
            sceGuStart(GU_SEND, List, kBytes);
        }
        sceGuEnable(GU_BLEND);
    }
    sceGuFinish();
    State.SetItemsProcessed(State.iterations());
    qelVolatileRelease();
}
} // namespace

BENCHMARK(BM_RecordWithBudget);
BENCHMARK(BM_RecordWithoutBudget);

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
