/*
 * Runs a callable on a short-lived thread whose stack is carved from user memory on the first call
 * and kept for later ones.
 */
#include "platform/host/test_support.h"

#include "platform/host/host_memory.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>

namespace host
{
namespace
{
std::mutex GStackLock;
void* GStack = nullptr;

void* ThreadEntry(void* Arg)
{
    (*static_cast<const std::function<void()>*>(Arg))();
    return nullptr;
}
} // namespace

void RunOnMainMemoryStack(const std::function<void()>& Body)
{
    // Held until after the join, so no two threads share the stack; a Body that calls this
    // function again would wait forever.
    std::lock_guard<std::mutex> Lock(GStackLock);
    if (!GStack)
        GStack = CarveUserMemory(kTestStackSize, 4096, "test stack");
    pthread_attr_t Attr;
    pthread_attr_init(&Attr);
    pthread_attr_setstack(&Attr, GStack, kTestStackSize);
    pthread_t Thread;
    if (pthread_create(&Thread, &Attr, ThreadEntry, const_cast<std::function<void()>*>(&Body)) != 0)
    {
        std::fprintf(stderr, "cannot start a thread on a main-memory stack\n");
        std::abort();
    }
    pthread_join(Thread, nullptr);
    pthread_attr_destroy(&Attr);
}
} // namespace host
