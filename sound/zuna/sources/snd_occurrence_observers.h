// Occurrence observers: events that game code registered callbacks for (wave
// markers a playing sound crossed, play information about resources) travel
// from the engine to those callbacks in batches. Producers append occurrences
// to a subject's pending vector under the API bracket; once per engine update
// collect moves every subject's pending occurrences into a batch map, and
// after the bracket is left dispatch hands each batch to the observers of its
// subject (so observers may call the API) and frees it. A registry maps a key
// (an address the API chooses) to its subject.
//
// Collect copies each pending vector once; dispatch costs one registry lookup
// a batch. Registries, batch maps and subjects live in sound memory.
#pragma once

#include "core/base/core_types.h"
#include "sound/zuna/base/containers.h"
#include "sound/zuna/sources/snd_marker_occurrence.h"

// Play information about a resource, copied as plain data.
struct _SND_tdstResourcePlayInfoOccurence
{
    u32 a5_ulWords[5];
};
static_assert(sizeof(_SND_tdstResourcePlayInfoOccurence) == 20);

// What a subject's observers are told: the batch, freed right after the
// notification (an observer copies what it keeps).
template <typename Batch> class CObserver : public CZunaPublicAllocator
{
public:
    virtual void Notify(Batch* pBatch) = 0; // 1
};

template <typename Payload> class CMultipleDataSubject : public CZunaPublicAllocator
{
public:
    using Batch = ZunaVector<Payload>;
    typedef void (*tdfnCallback)(Batch* pBatch);

    // The observer of one registered callback: it calls the callback with the
    // batch.
    class Observer : public CObserver<Batch>
    {
    public:
        explicit Observer(tdfnCallback pfnNewCallback) : pfnCallback(pfnNewCallback) {}
        void Notify(Batch* pBatch) override { pfnCallback(pBatch); }

        tdfnCallback pfnCallback;
    };

    CMultipleDataSubject() = default;
    CMultipleDataSubject(const CMultipleDataSubject&) = delete;
    CMultipleDataSubject& operator=(const CMultipleDataSubject&) = delete;
    // Deletes every observer (in ascending address) with its callback entry;
    // the members release the rest.
    ~CMultipleDataSubject() override
    {
        for (auto It = m_Observers.Begin(); !(It == m_Observers.End()); ++It)
        {
            // Every observer of a subject is its own Observer class.
            Observer* pObserver = static_cast<Observer*>(*It);
            m_Callbacks.Erase(pObserver->pfnCallback);
            delete pObserver;
        }
    }

    ZunaMap<tdfnCallback, Observer*> m_Callbacks;
    ZunaSet<CObserver<Batch>*> m_Observers;
    Batch m_Pending;
};

template <typename Payload> using SND_tdstSubjectRegistry = ZunaMap<void*, CMultipleDataSubject<Payload>*>;
template <typename Payload> using SND_tdstBatchMap = ZunaMap<void*, ZunaVector<Payload>*>;

// Moves the pending occurrences of every subject (ascending key) into a batch
// of its own; the batch map, or null when nothing was pending (or there is no
// registry yet).
template <typename Payload>
SND_tdstBatchMap<Payload>* SND_fn_pCollectOccurrences(SND_tdstSubjectRegistry<Payload>* pRegistry)
{
    if (!pRegistry) return nullptr;
    SND_tdstBatchMap<Payload>* pBatches = nullptr;
    for (auto It = pRegistry->Begin(); !(It == pRegistry->End()); ++It)
    {
        ZunaVector<Payload>& Pending = It->Second->m_Pending;
        if (Pending.Size() == 0) continue;
        auto* pBatch = new ZunaVector<Payload>(Pending);
        // Destroys the pending elements and leaves no storage behind.
        Pending = ZunaVector<Payload>();
        if (!pBatches) pBatches = new SND_tdstBatchMap<Payload>;
        pBatches->InsertUnique({It->First, pBatch});
    }
    return pBatches;
}

// Hands every batch (ascending key) to the observers of its subject
// (ascending observer address), then frees the batches and the map.
template <typename Payload>
void SND_fn_vDispatchOccurrences(SND_tdstSubjectRegistry<Payload>* pRegistry,
                                 SND_tdstBatchMap<Payload>* pBatches)
{
    if (!pBatches) return;
    for (auto It = pBatches->Begin(); !(It == pBatches->End()); ++It)
    {
        ZunaVector<Payload>* pBatch = It->Second;
        if (pRegistry)
        {
            auto Subject = pRegistry->Find(It->First);
            if (!(Subject == pRegistry->End()))
            {
                auto& Observers = Subject->Second->m_Observers;
                for (auto Obs = Observers.Begin(); !(Obs == Observers.End()); ++Obs)
                    (*Obs)->Notify(pBatch);
            }
        }
        // Freed whether delivered or not: the batch of a subject unregistered
        // since the collect would otherwise be lost memory.
        delete pBatch;
    }
    delete pBatches;
}

// Destroys every subject of the registry (ascending key) and the registry's
// nodes; delete flag bit 0 deletes the registry object too.
template <typename Payload>
void SND_fn_vDeleteSubjects(SND_tdstSubjectRegistry<Payload>* pRegistry, u32 ulFlags)
{
    if (!pRegistry) return;
    for (auto It = pRegistry->Begin(); !(It == pRegistry->End()); ++It)
        delete It->Second;
    pRegistry->Clear();
    if (ulFlags & 1) delete pRegistry;
}
