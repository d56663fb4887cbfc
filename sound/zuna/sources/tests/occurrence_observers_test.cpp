// Occurrence observers: collect moves pending occurrences into batches, one
// per subject, dispatch hands them to the subjects' observers and frees them,
// and deleting the subjects deletes their observers. Keys and observers are
// compared by address, so the tests order them by address themselves.
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/sources/snd_occurrence_observers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using MarkerSubject = CMultipleDataSubject<_SND_tdstWaveMarkerOccurence>;
using MarkerBatch = ZunaVector<_SND_tdstWaveMarkerOccurence>;

// What the callbacks saw: {callback, batch, the batch's names}.
struct Seen
{
    int Callback;
    const void* Batch;
    std::vector<std::string> Names;
};
std::vector<Seen> GSeen;

template <int N> void Record(MarkerBatch* pBatch)
{
    Seen S{N, pBatch, {}};
    for (const auto* p = pBatch->Begin(); p != pBatch->End(); ++p)
        S.Names.push_back(p->pName ? p->pName : "");
    GSeen.push_back(S);
}

// An observer that, when deleted, notes whether its callback entry had
// already left its subject's callback map.
int GDeleted = 0;
int GErasedFirst = 0;
class WatchedObserver : public MarkerSubject::Observer
{
public:
    WatchedObserver(MarkerSubject* pOwner, MarkerSubject::tdfnCallback pfn) : Observer(pfn), pSubject(pOwner)
    {
    }
    ~WatchedObserver() override
    {
        ++GDeleted;
        GErasedFirst += pSubject->m_Callbacks.Find(pfnCallback) == pSubject->m_Callbacks.End();
    }
    MarkerSubject* pSubject;
};

// A payload that counts its live copies.
int GLive = 0;
struct ObserverCounted
{
    ObserverCounted() { ++GLive; }
    ObserverCounted(const ObserverCounted&) { ++GLive; }
    ~ObserverCounted() { --GLive; }
};

class Observers : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        GSeen.clear();
        GDeleted = GErasedFirst = 0;
        pRegistry = new SND_tdstSubjectRegistry<_SND_tdstWaveMarkerOccurence>;
    }
    void TearDown() override
    {
        SND_fn_vDeleteSubjects(pRegistry, 1);
        // Its storage lives in this test's heap.
        std::vector<Seen>().swap(GSeen);
        SoundTest::TearDown();
    }
    MarkerSubject* Subject(void* pKey)
    {
        auto* pSubject = new MarkerSubject;
        pRegistry->InsertUnique({pKey, pSubject});
        return pSubject;
    }
    static void Watch(MarkerSubject* pSubject, MarkerSubject::tdfnCallback pfn)
    {
        auto* pObserver = new WatchedObserver(pSubject, pfn);
        pSubject->m_Callbacks.InsertUnique({pfn, pObserver});
        pSubject->m_Observers.InsertUnique(pObserver);
    }
    static void Push(MarkerSubject* pSubject, const char* szName, s32 lValue = 0)
    {
        pSubject->m_Pending.PushBack(_SND_tdstWaveMarkerOccurence(lValue, szName));
    }

    SND_tdstSubjectRegistry<_SND_tdstWaveMarkerOccurence>* pRegistry = nullptr;
    int Keys[2] = {};
};

TEST_F(Observers, NothingPendingMakesNoBatchMap)
{
    EXPECT_EQ(SND_fn_pCollectOccurrences<_SND_tdstWaveMarkerOccurence>(nullptr), nullptr);
    MarkerSubject* pSubject = Subject(&Keys[0]);
    Watch(pSubject, Record<1>);
    EXPECT_EQ(SND_fn_pCollectOccurrences(pRegistry), nullptr);
    SND_fn_vDispatchOccurrences(pRegistry,
                                static_cast<SND_tdstBatchMap<_SND_tdstWaveMarkerOccurence>*>(nullptr));
    EXPECT_TRUE(GSeen.empty());
}

TEST_F(Observers, TwoSubjectsGiveOneBatchMapAndTheLowerKeyIsNotifiedFirst)
{
    // The array's elements are in ascending address order; the subjects are
    // registered the other way round.
    MarkerSubject* pHigh = Subject(&Keys[1]);
    MarkerSubject* pLow = Subject(&Keys[0]);
    Watch(pHigh, Record<2>);
    Watch(pLow, Record<1>);
    Push(pHigh, "high");
    Push(pLow, "low1");
    Push(pLow, "low2");
    const u32 ulLowCapacity = pLow->m_Pending.Capacity();
    auto* pBatches = SND_fn_pCollectOccurrences(pRegistry);
    ASSERT_NE(pBatches, nullptr);
    EXPECT_EQ(pBatches->Count(), 2u);
    MarkerBatch* pLowBatch = pBatches->Find(&Keys[0])->Second;
    EXPECT_EQ(pLowBatch->Size(), 2u);
    EXPECT_EQ(pLowBatch->Capacity(), ulLowCapacity);
    // The pending vectors are empty and hold no storage; names are copies.
    for (MarkerSubject* pSubject : {pLow, pHigh})
    {
        EXPECT_EQ(pSubject->m_Pending.Size(), 0u);
        EXPECT_EQ(pSubject->m_Pending.Capacity(), 0u);
        EXPECT_EQ(pSubject->m_Pending.Begin(), nullptr);
    }
    // Appended after the collect: waits for the next update.
    Push(pLow, "later");
    SND_fn_vDispatchOccurrences(pRegistry, pBatches);
    ASSERT_EQ(GSeen.size(), 2u);
    EXPECT_EQ(GSeen[0].Callback, 1);
    EXPECT_EQ(GSeen[0].Names, (std::vector<std::string>{"low1", "low2"}));
    EXPECT_EQ(GSeen[1].Callback, 2);
    EXPECT_EQ(GSeen[1].Names, (std::vector<std::string>{"high"}));
    GSeen.clear();
    SND_fn_vDispatchOccurrences(pRegistry, SND_fn_pCollectOccurrences(pRegistry));
    ASSERT_EQ(GSeen.size(), 1u);
    EXPECT_EQ(GSeen[0].Names, (std::vector<std::string>{"later"}));
}

TEST_F(Observers, EveryObserverGetsTheSameBatchInAscendingAddress)
{
    MarkerSubject* pSubject = Subject(&Keys[0]);
    Watch(pSubject, Record<1>);
    Watch(pSubject, Record<2>);
    Watch(pSubject, Record<3>);
    // The expected order: the observers sorted by address.
    std::vector<std::pair<const void*, int>> ByAddress;
    for (auto It = pSubject->m_Callbacks.Begin(); !(It == pSubject->m_Callbacks.End()); ++It)
        ByAddress.push_back({It->Second, It->First == Record<1> ? 1 : It->First == Record<2> ? 2 : 3});
    std::sort(ByAddress.begin(), ByAddress.end());
    Push(pSubject, "m");
    SND_fn_vDispatchOccurrences(pRegistry, SND_fn_pCollectOccurrences(pRegistry));
    ASSERT_EQ(GSeen.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(GSeen[i].Callback, ByAddress[i].second);
        EXPECT_EQ(GSeen[i].Batch, GSeen[0].Batch);
    }
}

TEST_F(Observers, DeletingSubjectsErasesEachCallbackEntryThenDeletesItsObserver)
{
    MarkerSubject* pFirst = Subject(&Keys[0]);
    MarkerSubject* pSecond = Subject(&Keys[1]);
    Watch(pFirst, Record<1>);
    Watch(pFirst, Record<2>);
    Watch(pSecond, Record<3>);
    Push(pSecond, "undelivered");
    SND_fn_vDeleteSubjects(pRegistry, 0);
    EXPECT_EQ(GDeleted, 3);
    EXPECT_EQ(GErasedFirst, 3);
    EXPECT_EQ(pRegistry->Count(), 0u);
}

TEST_F(Observers, ABatchWhoseSubjectLeftBeforeDispatchIsFreed)
{
    auto* pCounted = new SND_tdstSubjectRegistry<ObserverCounted>;
    int Key = 0;
    auto* pSubject = new CMultipleDataSubject<ObserverCounted>;
    pCounted->InsertUnique({&Key, pSubject});
    pSubject->m_Pending.PushBack(ObserverCounted());
    pSubject->m_Pending.PushBack(ObserverCounted());
    auto* pBatches = SND_fn_pCollectOccurrences(pCounted);
    EXPECT_EQ(GLive, 2);
    // Unregistered between collect and dispatch.
    pCounted->Erase(&Key);
    delete pSubject;
    SND_fn_vDispatchOccurrences(pCounted, pBatches);
    EXPECT_EQ(GLive, 0);
    SND_fn_vDeleteSubjects(pCounted, 1);
}
} // namespace
