// The kernel's object table and its one lock, shared by the kernel calls of
// psp_kernel.h. Internal to the host layer.
#pragma once

#include "platform/host/kernel/psp_kernel.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace host::kernel
{
enum class Kind
{
    Thread,
    Semaphore,
    Mutex,
    EventFlag,
    Callback,
    Module,
};

struct Object
{
    explicit Object(Kind K) : ObjectKind(K) {}
    virtual ~Object() = default;
    Kind ObjectKind;
    SceUID Id = 0;
    std::string Name;
    bool Deleted = false;
    // Signalled whenever the object's state changes (under the kernel lock).
    std::condition_variable Changed;
};

std::mutex& Lock();
// Enters the object under a new id. Caller holds the lock.
SceUID Add(std::shared_ptr<Object> Item, const char* Name);
// The object of that id and kind, or null. Caller holds the lock.
std::shared_ptr<Object> Find(SceUID Id, Kind K);
template <class T> std::shared_ptr<T> FindAs(SceUID Id, Kind K)
{
    return std::static_pointer_cast<T>(Find(Id, K));
}
// Marks the object deleted, wakes its waiters and forgets the id. Caller holds the lock.
void Remove(SceUID Id);
// The delete call of a kind: takes the lock, removes the object of that id
// and kind and answers 0, or UnknownError when there is none.
int32_t DeleteOfKind(SceUID Id, Kind K, int32_t UnknownError);
// The calling thread's id (adopting a thread the kernel did not make). Caller holds the lock.
SceUID CurrentThread();

// Waits on Item until Ready holds: 0, kSceErrorWaitDeleted or kSceErrorWaitTimeout.
// Timeout (microseconds, null for none) receives the time left.
int32_t Wait(std::unique_lock<std::mutex>& Held, Object& Item, const std::function<bool()>& Ready,
             SceUInt* Timeout);
} // namespace host::kernel
