// The blocking lock of the containers: one kernel semaphore (count 1, maximum
// 1) with the owning thread and a recursion count, so that its holder may
// re-enter. The sound unit keeps one instance from start-up to exit; taking
// and releasing it are the containers' business.
#pragma once

#include "core/base/core_types.h"

struct NexoLockRecord
{
    s32 Semaphore;      // kernel semaphore id; negative when creation failed
    s32 OwnerThread;    // -1 when free
    s32 RecursionCount; // 0 when free
};
static_assert(sizeof(NexoLockRecord) == 12);

class NexoBlockingLock
{
public:
    NexoBlockingLock();
    ~NexoBlockingLock();
    NexoBlockingLock(const NexoBlockingLock&) = delete;
    NexoBlockingLock& operator=(const NexoBlockingLock&) = delete;

    const NexoLockRecord* Record() const { return pRecord; }

private:
    NexoLockRecord* pRecord; // points at stRecord
    NexoLockRecord stRecord;
};

extern NexoBlockingLock GNexoBlockingLock;
