/*
 * Keeps the list of sound banks and works through queued requests to load and unload them, singly
 * or in sets that share banks by counting references. A request changes the record's status and
 * joins a queue; SND_fn_vUpdateBanks then steps the loader or unloader for the request at the
 * head, so one bank is worked on at a time. Set requests are summed per bank into lPending, turned
 * into bank requests and followed through the handles in each reference until
 * SND_fn_vUpdateBankSets finds them finished. The Sync functions run the same updates in a bounded
 * loop. SND_fn_bInitBankLayer has to come first, since a request reaching the head without the two
 * machines is dropped undone.
 */
#include "sound/zuna/data/snd_banks.h"

#include "sound/zuna/base/snd_list.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/resources/snd_resources.h"
#include "sound/zuna/voices/snd_voice_manager.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
struct BankRequest
{
    s32 lOperation; // 0 load, 1 unload
    SND_tdstBankRecord* pBank;
    // Two loads of the same bank compare equal, so a search finds the earlier of them and cannot
    // tell which one is running. CancelBankRequests relies on this.
    bool operator==(const BankRequest& Other) const
    {
        return lOperation == Other.lOperation && pBank == Other.pBank;
    }
};

struct BankSetRequest
{
    s32 lOperation;
    SND_tdstBankSet* pSet;
    bool operator==(const BankSetRequest& Other) const
    {
        return lOperation == Other.lOperation && pSet == Other.pSet;
    }
};

// Owns the records. FindBank adds them and they stay after their bank is unloaded, until
// SND_fn_bUnloadBankLayer frees them, so a record pointer can serve as a handle in the meantime.
SndList<SND_tdstBankRecord*> GBankList;
// The head is the request being worked on; it stays queued until its machine has reported the end.
SndList<BankRequest> GBankRequestQueue;
// Requests gather here until ProcessBankSetQueue applies them as one batch.
SndList<BankSetRequest> GBankSetRequestQueue;
// Sets with a load or unload still to be followed; ProcessBankSetQueue enters each one once,
// however many requests it had.
SndList<SND_tdstBankSet*> GActiveBankSets;
SND_tdstBankSet* GBankSetTable = nullptr;
u32 GBankSetCount = 0;
// 1 when banks are handled singly, 2 when a set table is installed; set requests are processed
// only in mode 2.
s32 GBankManagementMode = 1;
u32 GBankLayerInitialised = 0;
CBankLoader* GBankLoader = nullptr;
CBankUnloader* GBankUnloader = nullptr;

const char kBankSetLoadError[] = "Error while loading a bank of a BankSet.";
const char kBankSetUnloadError[] = "Error while unloading a bank of a BankSet.";

// The created resources lie in slots of one size, that of SND_tdstAnyResource and not of the
// 84-byte file record, so an index can be applied directly.
SND_tdstAnyResource* ResidentObjects(const SND_tdstBankRecord* pBank)
{
    return reinterpret_cast<SND_tdstAnyResource*>(pBank->pResources);
}

void ReportBankWarning(const char* szText)
{
    SND_fn_vReportError(8, szText, 0);
}

// With bCreate a missing record is added with status unloaded, so null then means that memory ran
// out; without it, null means an unknown name and nothing is reported.
SND_tdstBankRecord* FindBank(const char* szName, bool bCreate)
{
    for (auto* N = GBankList.Head(); N; N = N->pNext)
        if (SND_fn_lStriCmp(N->Value->szName, szName) == 0) return N->Value;
    if (!bCreate) return nullptr;
    SND_tdstBankRecord* pBank = SND_fn_pAllocFor<SND_tdstBankRecord>();
    if (pBank)
    {
        // Zeroing also starts lReferences, lPending and ulResident at 0, which the set counting
        // and the lookups by id depend on.
        std::memset(static_cast<void*>(pBank), 0, sizeof *pBank);
        pBank->lStatus = SND_E_BankUnloaded;
        SND_fn_vCopyString(pBank->szName, szName, SND_C_ulBankNameSize);
        // A record that is not in the list could not be found or freed later, so it goes again at
        // once.
        if (!GBankList.PushBack(pBank))
        {
            SND_fn_vFreeFor(pBank);
            pBank = nullptr;
        }
    }
    if (!pBank) SND_fn_vReportError(10, "Problem while Allocating memory.", 3);
    return pBank;
}

SND_tdstBankSet* FindBankSet(const char* szName)
{
    for (u32 i = 0; i < GBankSetCount; ++i)
        if (SND_fn_lStriCmp(GBankSetTable[i].szName, szName) == 0) return &GBankSetTable[i];
    return nullptr;
}

// Idle here means that the bank's contents are not meant to stay: it is also true while an unload
// is still queued or running, so the machines may not be finished with the bank.
bool IsBankIdle(const SND_tdstBankRecord* pBank)
{
    return pBank->lStatus == SND_E_BankUnloaded || pBank->lStatus == SND_E_BankUnloading ||
           pBank->lStatus == SND_E_BankUnloadRequested;
}

// Queued requests of the operation for the bank leave the queue (only the
// first for a bank in status 7), and the set references holding the bank as
// that operation's handle let go of it.
void CancelBankRequests(s32 lOperation, SND_tdstBankRecord* pBank)
{
    const BankRequest Wanted = {lOperation, pBank};
    // In this status the queue can hold two equal loads: the cancelled one still winding down at
    // the head and the new one behind it. One must remain, or nothing would step the loader to its
    // end.
    const bool bFirstOnly = lOperation == 0 && pBank->lStatus == SND_E_BankReloadRequested;
    while (auto* N = GBankRequestQueue.Find(Wanted))
    {
        GBankRequestQueue.Erase(N);
        if (bFirstOnly) break;
    }
    // References store a bank as an address word, so the record is converted once and compared in
    // that form.
    const u32 ulWord = appPointerToWord(pBank);
    for (u32 i = 0; i < GBankSetCount; ++i)
    {
        SND_tdstBankReference* pReferences = SND_fn_pSetReferences(&GBankSetTable[i]);
        for (u32 k = 0; pReferences && k < GBankSetTable[i].ulReferenceCount; ++k)
        {
            u32& ulHandle = lOperation == 0 ? pReferences[k].ulLoadHandle : pReferences[k].ulUnloadHandle;
            if (ulHandle == ulWord) ulHandle = 0;
        }
    }
}

// On failure the callers return before they change the bank's status, so the record still matches
// the queue.
bool QueueBankRequest(s32 lOperation, SND_tdstBankRecord* pBank)
{
    if (GBankRequestQueue.PushBack({lOperation, pBank})) return true;
    SND_fn_vReportError(10, "Problem while Allocating memory.", 3);
    return false;
}

// The load step of the request at the queue's head: true when finished.
bool LoadStep(SND_tdstBankRecord* pBank)
{
    if (!GBankLoader) return true;
    // Reading a failed or done status also sets the loader idle, so it can be read once only and
    // must be acted on here. As the status is read before stepping, a load takes at least two
    // calls: one starts it, a later one sees the end.
    switch (GBankLoader->eGetStatus())
    {
    case SND_E_LoaderIdle:
        GBankLoader->vStart(pBank);
        pBank->lStatus = SND_E_BankLoading;
        GBankLoader->vStep();
        return false;
    case SND_E_LoaderWorking:
        GBankLoader->vStep();
        return false;
    case SND_E_LoaderFailed:
        // A failure also ends a load given up by SND_fn_pUnloadBank, which left the status at
        // unloading: the bank is then simply unloaded. If a new load was asked for meanwhile, its
        // request is still queued behind this one, so the status falls back to load requested.
        if (pBank->lStatus == SND_E_BankLoading)
            pBank->lStatus = SND_E_BankLoadFailed;
        else if (pBank->lStatus == SND_E_BankUnloading)
            pBank->lStatus = SND_E_BankUnloaded;
        else if (pBank->lStatus == SND_E_BankReloadRequested)
            pBank->lStatus = SND_E_BankLoadRequested;
        return true;
    case SND_E_LoaderDone:
        pBank->lStatus = SND_E_BankLoaded;
        // Set before the sounds are resolved, because the lookups by id skip a bank that is not
        // resident.
        pBank->ulResident = 1;
        SND_fn_vResolveRegisteredSounds();
        return true;
    default:
        return true;
    }
}

bool UnloadStep(SND_tdstBankRecord* pBank)
{
    if (!GBankUnloader) return true;
    switch (GBankUnloader->eGetStatus())
    {
    case SND_E_UnloaderIdle:
        GBankUnloader->vStart(pBank);
        pBank->lStatus = SND_E_BankUnloading;
        GBankUnloader->vStep();
        return false;
    case SND_E_UnloaderWorking:
        GBankUnloader->vStep();
        return false;
    case SND_E_UnloaderDone:
        // A load asked for during the unload waits further back in the queue. The status becomes
        // load requested, and SND_fn_vUpdateBanks reaches that load once this request is erased.
        if (pBank->lStatus == SND_E_BankUnloading)
            pBank->lStatus = SND_E_BankUnloaded;
        else if (pBank->lStatus == SND_E_BankReloadRequested)
            pBank->lStatus = SND_E_BankLoadRequested;
        // Cleared before the sounds are resolved again, so that the lookups by id no longer return
        // anything from this bank.
        pBank->ulResident = 0;
        SND_fn_vResolveRegisteredSounds();
        return true;
    default:
        return true;
    }
}

// Step 1 of processing the set queue: false when a bank record could not be
// made (processing stops there).
bool ApplyBankSetRequests()
{
    for (auto* N = GBankSetRequestQueue.Head(); N;)
    {
        // Taken first, because a refused request is erased inside the loop.
        auto* pNext = N->pNext;
        SND_tdstBankSet* pSet = N->Value.pSet;
        bool bAccepted = false;
        if (N->Value.lOperation == 0)
        {
            // The status changes as soon as a request is accepted, so a second load of the same
            // set in one batch is refused here and does not count its banks twice.
            if (pSet->lStatus == SND_E_SetLoading || pSet->lStatus == SND_E_SetLoaded)
                ReportBankWarning("Warning: BankSet already loaded or is being loaded.");
            else if (pSet->lStatus == 3 || pSet->lStatus == SND_E_SetUnloading ||
                     pSet->lStatus == SND_E_SetUnloaded)
            {
                pSet->lStatus = SND_E_SetLoading;
                bAccepted = true;
            }
        }
        else if (N->Value.lOperation == 1)
        {
            // A load and an unload of one set in the same batch are both accepted; their +1 and -1
            // cancel out and its banks are left alone.
            if (pSet->lStatus == SND_E_SetLoading || pSet->lStatus == SND_E_SetLoaded || pSet->lStatus == 3)
            {
                pSet->lStatus = SND_E_SetUnloading;
                bAccepted = true;
            }
            else if (pSet->lStatus == SND_E_SetUnloading || pSet->lStatus == SND_E_SetUnloaded)
                ReportBankWarning("BankSet not loaded.");
        }
        if (!bAccepted)
        {
            GBankSetRequestQueue.Erase(N);
            N = pNext;
            continue;
        }
        SND_tdstBankReference* pReferences = SND_fn_pSetReferences(pSet);
        for (u32 k = 0; pReferences && k < pSet->ulReferenceCount; ++k)
        {
            SND_tdstBankRecord* pBank = FindBank(pReferences[k].szName, true);
            if (!pBank)
            {
                ReportBankWarning(kBankSetLoadError);
                return false;
            }
            // Only the sum over the whole batch matters. If one set is loaded and another unloaded
            // and both name this bank, lPending ends at 0 and the bank neither leaves memory nor
            // is read again.
            pBank->lPending += N->Value.lOperation == 0 ? 1 : -1;
        }
        N = pNext;
    }
    return true;
}

// Works in two passes: the first adds up what the whole batch wants of each bank, the second
// settles each bank once and leaves a handle in the reference that caused the operation.
void ProcessBankSetQueue()
{
    if (GBankManagementMode != 2 || GBankSetRequestQueue.IsEmpty()) return;
    if (!ApplyBankSetRequests()) return;
    while (!GBankSetRequestQueue.IsEmpty())
    {
        SND_tdstBankSet* pSet = GBankSetRequestQueue.PopFront().pSet;
        SND_tdstBankReference* pReferences = SND_fn_pSetReferences(pSet);
        for (u32 k = 0; pReferences && k < pSet->ulReferenceCount; ++k)
        {
            SND_tdstBankReference& Reference = pReferences[k];
            SND_tdstBankRecord* pBank = FindBank(Reference.szName, false);
            if (!pBank) continue;
            // The first reference to reach a bank settles its whole sum and resets it to 0; later
            // references to the same bank find 0, issue nothing and get no handle.
            s32 lPending = pBank->lPending;
            const s32 lReferences = pBank->lReferences;
            if (lPending < 0)
            {
                // The count must not fall below zero. With 1 reference and -3 pending, lPending
                // becomes -1, the sum is 0 and the bank is unloaded; with 2 references and -1
                // pending, one is left and the bank stays.
                if (lReferences < -lPending) lPending = -lReferences;
                if (lReferences + lPending == 0)
                {
                    // The opposite handle is dropped so that the set does not wait for an
                    // operation that this one replaces.
                    Reference.ulLoadHandle = 0;
                    Reference.ulUnloadHandle = appPointerToWord(SND_fn_pUnloadBank(Reference.szName));
                    if (!Reference.ulUnloadHandle) ReportBankWarning(kBankSetUnloadError);
                }
            }
            else if (lPending > 0 && lReferences < lPending)
            {
                Reference.ulUnloadHandle = 0;
                Reference.ulLoadHandle = appPointerToWord(SND_fn_pLoadBank(Reference.szName, 0));
                if (!Reference.ulLoadHandle) ReportBankWarning(kBankSetLoadError);
            }
            pBank->lReferences = lReferences + lPending;
            pBank->lPending = 0;
        }
        // A set may already be followed from an earlier request; a second entry would step it
        // twice per update.
        if (!GActiveBankSets.Find(pSet) && !GActiveBankSets.PushBack(pSet))
            SND_fn_vReportError(10, "Problem while Allocating memory.", 3);
    }
}

// The set load step: true when finished (loaded).
bool BankSetLoadStep(SND_tdstBankSet* pSet)
{
    SND_tdstBankReference* pReferences = SND_fn_pSetReferences(pSet);
    bool bFailed = false;
    for (u32 k = 0; pReferences && k < pSet->ulReferenceCount && !bFailed; ++k)
    {
        SND_tdstBankReference& Reference = pReferences[k];
        // No handle means that this bank was already loaded, is followed by another reference, or
        // was ticked off in an earlier call.
        if (!Reference.ulLoadHandle) continue;
        switch (SND_fn_eGetBankLoadStatus(appWordToPointer<SND_tdstBankRecord>(Reference.ulLoadHandle)))
        {
        case 3:
            // Clearing the handle marks the bank as finished, so the next call goes straight to
            // the first one still loading.
            Reference.ulLoadHandle = 0;
            break;
        case 2:
            return false;
        default:
            Reference.ulLoadHandle = 0;
            bFailed = true;
            break;
        }
    }
    if (!bFailed)
    {
        pSet->lStatus = SND_E_SetLoaded;
        return true;
    }
    // The banks this set alone held go; the set unloads in later updates.
    pSet->lStatus = SND_E_SetUnloading;
    // Every reference gives back its count, including that of the bank that failed. At 1 this set
    // was the last user and the bank is unloaded; at 2 or more another set still holds it and only
    // the count drops. Returning false keeps the set in the active list, where BankSetUnloadStep
    // takes over.
    for (u32 k = 0; pReferences && k < pSet->ulReferenceCount; ++k)
    {
        SND_tdstBankRecord* pBank = FindBank(pReferences[k].szName, false);
        if (!pBank || pBank->lReferences == 0) continue;
        if (pBank->lReferences == 1)
        {
            pReferences[k].ulUnloadHandle = appPointerToWord(SND_fn_pUnloadBank(pReferences[k].szName));
            if (!pReferences[k].ulUnloadHandle) ReportBankWarning(kBankSetUnloadError);
        }
        --pBank->lReferences;
    }
    return false;
}

// Only a bank still unloading holds the set back; finished ones lose their handle, so they are not
// asked again.
bool BankSetUnloadStep(SND_tdstBankSet* pSet)
{
    SND_tdstBankReference* pReferences = SND_fn_pSetReferences(pSet);
    for (u32 k = 0; pReferences && k < pSet->ulReferenceCount; ++k)
    {
        SND_tdstBankReference& Reference = pReferences[k];
        if (!Reference.ulUnloadHandle) continue;
        const s32 lStatus =
            SND_fn_eGetBankUnloadStatus(appWordToPointer<SND_tdstBankRecord>(Reference.ulUnloadHandle));
        if (lStatus == 2)
            Reference.ulUnloadHandle = 0;
        else if (lStatus == 1)
            return false;
    }
    pSet->lStatus = SND_E_SetUnloaded;
    return true;
}

// Mode 0 applies the queue at once, including requests left there earlier with mode 1. Mode 1 only
// queues, so that several sets can be changed as one batch by a later mode 0 request or by
// SND_fn_vReloadLocalisedBanks. A returned set means that the request was queued, not that it was
// accepted.
SND_tdstBankSet* RequestBankSet(const char* szName, s32 lMode, s32 lOperation)
{
    SND_tdstApiBracket Bracket;
    SND_tdstBankSet* pSet = FindBankSet(szName);
    if (!pSet)
    {
        SND_fn_vReportError(8, "BankSet not found.", 3);
        return nullptr;
    }
    if (lMode != 0 && lMode != 1) return nullptr;
    if (!GBankSetRequestQueue.PushBack({lOperation, pSet}))
    {
        SND_fn_vReportError(10, "Problem while Allocating memory.", 3);
        return nullptr;
    }
    if (lMode == 0) ProcessBankSetQueue();
    return pSet;
}

// The set table's requests and active sets point into the table: they go
// with it.
void FreeBankSetTable()
{
    GBankSetRequestQueue.Clear();
    GActiveBankSets.Clear();
    SND_fn_vFree(GBankSetTable);
    GBankSetTable = nullptr;
    GBankSetCount = 0;
}

// A held bank is let go by the machine working on it before its record goes.
void ReleaseFromMachines(SND_tdstBankRecord* pBank)
{
    if (GBankLoader && GBankLoader->pGetDescriptor() == pBank)
    {
        GBankLoader->vCancel();
        // The read that ends the loop also sets the machine idle, so it is ready for another bank.
        while (GBankLoader->eGetStatus() == SND_E_LoaderWorking)
            GBankLoader->vStep();
    }
    if (GBankUnloader && GBankUnloader->pGetDescriptor() == pBank)
        while (GBankUnloader->eGetStatus() == SND_E_UnloaderWorking)
            GBankUnloader->vStep();
}
} // namespace

// ===========================================================================
// Banks

SND_tdstBankRecord* SND_fn_pLoadBank(const char* szName, u32 ulKeepCopy)
{
    SND_tdstApiBracket Bracket;
    SND_tdstBankRecord* pBank = FindBank(szName, true);
    // FindBank creates unknown names here, so this is reached only when no record could be
    // allocated.
    if (!pBank)
    {
        SND_fn_vReportError(8, "Bank not found.", 3);
        return nullptr;
    }
    pBank->ulKeepCopy = ulKeepCopy;
    switch (pBank->lStatus)
    {
    case SND_E_BankUnloaded:
    case SND_E_BankLoadFailed:
        if (!QueueBankRequest(0, pBank)) return nullptr;
        pBank->lStatus = SND_E_BankLoadRequested;
        return pBank;
    case SND_E_BankUnloadRequested:
        // The unload has not started, as its first step would have changed the status, so the
        // contents are still there and no file needs reading.
        CancelBankRequests(1, pBank);
        pBank->lStatus = SND_E_BankLoaded;
        return pBank;
    case SND_E_BankUnloading:
        // Work already under way cannot be taken back. The load queues behind it and starts when
        // the step function has turned reload requested into load requested.
        if (!QueueBankRequest(0, pBank)) return nullptr;
        pBank->lStatus = SND_E_BankReloadRequested;
        return pBank;
    default:
        ReportBankWarning("Warning: Bank is already loaded or is being loaded.");
        return nullptr;
    }
}

SND_tdstBankRecord* SND_fn_pUnloadBank(const char* szName)
{
    SND_tdstApiBracket Bracket;
    SND_tdstBankRecord* pBank = FindBank(szName, false);
    if (!pBank)
    {
        SND_fn_vReportError(8, "Invalid bank", 3);
        return nullptr;
    }
    switch (pBank->lStatus)
    {
    case SND_E_BankLoadRequested:
        // The load has not begun, so removing its request is all there is to undo.
        CancelBankRequests(0, pBank);
        pBank->lStatus = SND_E_BankUnloaded;
        return pBank;
    case SND_E_BankLoading:
        if (GBankLoader && GBankLoader->pGetDescriptor())
        {
            // No unload is queued: the load request stays at the head, LoadStep keeps stepping the
            // cancelled loader, and when that reports failure the status goes from unloading to
            // unloaded.
            GBankLoader->vCancel();
            pBank->lStatus = SND_E_BankUnloading;
            return pBank;
        }
        LoadStep(pBank);
        CancelBankRequests(0, pBank);
        if (!QueueBankRequest(1, pBank)) return nullptr;
        pBank->lStatus = SND_E_BankUnloadRequested;
        return pBank;
    case SND_E_BankLoaded:
        if (!QueueBankRequest(1, pBank)) return nullptr;
        pBank->lStatus = SND_E_BankUnloadRequested;
        return pBank;
    case SND_E_BankLoadFailed:
        pBank->lStatus = SND_E_BankUnloaded;
        return pBank;
    case SND_E_BankReloadRequested:
        // Takes back only the new load; the operation that was already running continues to its
        // end.
        CancelBankRequests(0, pBank);
        pBank->lStatus = SND_E_BankUnloading;
        return pBank;
    default:
        ReportBankWarning("Warning: Bank is already unloaded or is being unloaded.");
        return nullptr;
    }
}

// Gives 2 while the load is pending or running, 3 when loaded, 1 when it failed, and 0 with a
// warning in a status that belongs to unloading.
s32 SND_fn_eGetBankLoadStatus(const SND_tdstBankRecord* pBank)
{
    if (!pBank)
    {
        ReportBankWarning("Invalid sound bank handle.");
        return 0;
    }
    switch (pBank->lStatus)
    {
    case SND_E_BankLoadRequested:
    case SND_E_BankLoading:
    case SND_E_BankReloadRequested:
        return 2;
    case SND_E_BankLoaded:
        return 3;
    case SND_E_BankLoadFailed:
        return 1;
    default:
        ReportBankWarning("Invalid load status.");
        return 0;
    }
}

s32 SND_fn_eGetBankUnloadStatus(const SND_tdstBankRecord* pBank)
{
    if (!pBank)
    {
        ReportBankWarning("Invalid sound bank handle.");
        return 0;
    }
    switch (pBank->lStatus)
    {
    // Load requested counts as unloaded too: a bank unloaded and asked for again passes from
    // reload requested to this status exactly when its unload has ended.
    case SND_E_BankLoadRequested:
    case SND_E_BankUnloaded:
        return 2;
    case SND_E_BankUnloadRequested:
    case SND_E_BankUnloading:
    case SND_E_BankReloadRequested:
        return 1;
    default:
        ReportBankWarning("Invalid load status.");
        return 0;
    }
}

void SND_fn_vUpdateBanks()
{
    SND_tdstApiBracket Bracket;
    // Goes on to the next request within the same call when one finishes, and stops at the first
    // that needs more time. Strict queue order matters, because a reload relies on its unload
    // ending before its load begins.
    while (auto* pHead = GBankRequestQueue.Head())
    {
        const BankRequest Request = pHead->Value;
        bool bFinished = false;
        if (Request.lOperation == 0)
            bFinished = LoadStep(Request.pBank);
        else if (Request.lOperation == 1)
            bFinished = UnloadStep(Request.pBank);
        if (!bFinished) return;
        GBankRequestQueue.Erase(pHead);
    }
}

// The blocking loops are bounded: a read that never completes (a disc taken
// out) would otherwise hold the caller for ever. Each round polls the
// streaming cache, which moves the reads on.
bool SND_fn_bLoadBankSync(const char* szName, u32 ulKeepCopy)
{
    SND_tdstApiBracket Bracket;
    SND_tdstBankRecord* pBank = SND_fn_pLoadBank(szName, ulKeepCopy);
    if (!pBank) return false;
    s32 lStatus = 2;
    for (u32 ulRound = 0; lStatus == 2 && ulRound < SND_C_ulBankSyncRounds; ++ulRound)
    {
        SND_fn_vUpdateBanks();
        lStatus = SND_fn_eGetBankLoadStatus(pBank);
        StreamingCache_Poll();
    }
    return lStatus == 3;
}

// An already unloaded bank gives false, as SND_fn_pUnloadBank refuses it. The requests queued
// ahead are worked off first, within the same number of rounds.
bool SND_fn_bUnloadBankSync(const char* szName)
{
    SND_tdstApiBracket Bracket;
    SND_tdstBankRecord* pBank = SND_fn_pUnloadBank(szName);
    if (!pBank) return false;
    s32 lStatus = 1;
    for (u32 ulRound = 0; lStatus == 1 && ulRound < SND_C_ulBankSyncRounds; ++ulRound)
    {
        SND_fn_vUpdateBanks();
        lStatus = SND_fn_eGetBankUnloadStatus(pBank);
        // A load queued before the unload reads its file.
        if (lStatus == 1) StreamingCache_Poll();
    }
    return lStatus == 2;
}

// ===========================================================================
// Bank sets

SND_tdstBankSet* SND_fn_pLoadBankSet(const char* szName, s32 lMode)
{
    return RequestBankSet(szName, lMode, 0);
}

SND_tdstBankSet* SND_fn_pUnloadBankSet(const char* szName, s32 lMode)
{
    return RequestBankSet(szName, lMode, 1);
}

// A set whose load failed has moved on to unloading, so the failure shows here as 0 with a warning
// and not as a status of its own.
s32 SND_fn_eGetBankSetLoadStatus(const SND_tdstBankSet* pSet)
{
    if (!pSet)
    {
        ReportBankWarning("Invalid sound bank handle.");
        return 0;
    }
    if (pSet->lStatus == SND_E_SetLoading) return 2;
    if (pSet->lStatus == SND_E_SetLoaded) return 3;
    // The longest text is 32 characters, 36 of the name and a full stop, 70 bytes with the
    // terminator, so it fits.
    char Text[96];
    std::snprintf(Text, sizeof Text, "Invalid load status for BankSet %.36s.", pSet->szName);
    ReportBankWarning(Text);
    return 0;
}

s32 SND_fn_eGetBankSetUnloadStatus(const SND_tdstBankSet* pSet)
{
    if (!pSet)
    {
        ReportBankWarning("Invalid sound bank handle.");
        return 0;
    }
    if (pSet->lStatus == SND_E_SetUnloading) return 1;
    if (pSet->lStatus == SND_E_SetUnloaded) return 2;
    ReportBankWarning("Invalid load status.");
    return 0;
}

void SND_fn_vUpdateBankSets()
{
    SND_tdstApiBracket Bracket;
    // The banks go first, so that the sets judge the statuses reached in this very update. A
    // caller that uses sets needs no separate call for the banks.
    SND_fn_vUpdateBanks();
    for (auto* N = GActiveBankSets.Head(); N;)
    {
        auto* pNext = N->pNext;
        SND_tdstBankSet* pSet = N->Value;
        bool bFinished = false;
        if (pSet->lStatus == SND_E_SetLoading)
            bFinished = BankSetLoadStep(pSet);
        else if (pSet->lStatus == SND_E_SetUnloading)
            bFinished = BankSetUnloadStep(pSet);
        if (bFinished) GActiveBankSets.Erase(N);
        N = pNext;
    }
}

// Bounded and polling the streaming cache like the bank variants: the set's
// banks load through it.
bool SND_fn_bLoadBankSetSync(const char* szName)
{
    SND_tdstApiBracket Bracket;
    SND_tdstBankSet* pSet = SND_fn_pLoadBankSet(szName, 0);
    if (!pSet) return false;
    s32 lStatus = 2;
    for (u32 ulRound = 0; lStatus == 2 && ulRound < SND_C_ulBankSyncRounds; ++ulRound)
    {
        SND_fn_vUpdateBankSets();
        lStatus = SND_fn_eGetBankSetLoadStatus(pSet);
        StreamingCache_Poll();
    }
    return lStatus == 3;
}

bool SND_fn_bUnloadBankSetSync(const char* szName)
{
    SND_tdstApiBracket Bracket;
    SND_tdstBankSet* pSet = SND_fn_pUnloadBankSet(szName, 0);
    if (!pSet) return false;
    s32 lStatus = 1;
    for (u32 ulRound = 0; lStatus == 1 && ulRound < SND_C_ulBankSyncRounds; ++ulRound)
    {
        SND_fn_vUpdateBankSets();
        lStatus = SND_fn_eGetBankSetUnloadStatus(pSet);
        if (lStatus == 1) StreamingCache_Poll();
    }
    return lStatus == 2;
}

// ===========================================================================
// For the project layer

bool SND_fn_bInitBankLayer()
{
    SND_tdstApiBracket Bracket;
    GBankList.Clear();
    GBankRequestQueue.Clear();
    GBankLayerInitialised = 1;
    delete GBankLoader;
    delete GBankUnloader;
    GBankLoader = new (std::nothrow) CBankLoader();
    GBankUnloader = new (std::nothrow) CBankUnloader();
    // Both machines or neither: with one missing, the requests of its kind would be dropped
    // without being carried out.
    if (GBankLoader && GBankUnloader) return true;
    delete GBankLoader;
    delete GBankUnloader;
    GBankLoader = nullptr;
    GBankUnloader = nullptr;
    SND_fn_vReportError(10, "Problem while Allocating memory.", 3);
    return false;
}

bool SND_fn_bUnloadBankLayer()
{
    SND_tdstApiBracket Bracket;
    if (!GBankLayerInitialised)
    {
        ReportBankWarning("ERROR: Cannot unload project, project has not been initialized yet.");
        return false;
    }
    bool bUnloaded = true;
    while (auto* pHead = GBankList.Head())
    {
        SND_tdstBankRecord* pBank = pHead->Value;
        // The unload is called before the earlier result is looked at; the other way round, one
        // failure would make && skip the unloading of all remaining banks.
        if (pBank->ulResident || !IsBankIdle(pBank))
            bUnloaded = SND_fn_bUnloadBankSync(pBank->szName) && bUnloaded;
        ReleaseFromMachines(pBank);
        SND_fn_vFree(pBank->pEvents);
        if (pBank->ulKeepCopy) SND_fn_vFree(pBank->pEventCopies);
        SND_fn_vFreeFor(pBank);
        GBankList.Erase(pHead);
    }
    // The table goes only after the banks, since cancelling a bank's requests above still walks
    // the references of every set.
    FreeBankSetTable();
    GBankRequestQueue.Clear();
    delete GBankLoader;
    delete GBankUnloader;
    GBankLoader = nullptr;
    GBankUnloader = nullptr;
    GBankLayerInitialised = 0;
    return bUnloaded;
}

// Copies the caller's table into one block, the sets first and all references behind them. Names
// and counts are taken over, while statuses and handles start fresh. The old table is freed before
// the copy, so pTable must not point into it.
void SND_fn_vSetBankSets(void* pTable, u32 ulCount)
{
    SND_tdstApiBracket Bracket;
    FreeBankSetTable();
    const auto* pSource = static_cast<const SND_tdstBankSet*>(pTable);
    // Summed in 64 bits, as counts and sizes can exceed 32; the limit is checked before the sum is
    // narrowed for the allocation.
    u64 ullBytes = u64(ulCount) * sizeof(SND_tdstBankSet);
    for (u32 i = 0; pSource && i < ulCount; ++i)
        ullBytes += u64(pSource[i].ulReferenceCount) * sizeof(SND_tdstBankReference);
    if (pSource && ullBytes > 0)
    {
        GBankSetTable =
            ullBytes <= 0xFFFFFFF0u ? static_cast<SND_tdstBankSet*>(SND_fn_pAlloc(u32(ullBytes))) : nullptr;
        if (GBankSetTable)
        {
            // Each set takes the next run of references. With 2 sets of 3 and 1 references, the
            // references begin behind set 1; set 0 gets entries 0 to 2 and set 1 gets entry 3.
            auto* pReferences = reinterpret_cast<SND_tdstBankReference*>(GBankSetTable + ulCount);
            for (u32 i = 0; i < ulCount; ++i)
            {
                SND_tdstBankSet& Set = GBankSetTable[i];
                std::memcpy(Set.szName, pSource[i].szName, sizeof Set.szName);
                Set.lStatus = SND_E_SetUnloaded;
                Set.ulReferenceCount = pSource[i].ulReferenceCount;
                Set.ulReferences = Set.ulReferenceCount ? appPointerToWord(pReferences) : 0;
                const SND_tdstBankReference* pFrom = SND_fn_pSetReferences(&pSource[i]);
                for (u32 k = 0; k < Set.ulReferenceCount; ++k)
                {
                    std::memcpy(pReferences[k].szName, pFrom[k].szName, sizeof pReferences[k].szName);
                    pReferences[k].ulLoadHandle = pReferences[k].ulUnloadHandle = 0;
                }
                pReferences += Set.ulReferenceCount;
            }
            // Set last, so a failed allocation leaves the count at 0 and the mode below at 1.
            GBankSetCount = ulCount;
        }
    }
    GBankManagementMode = GBankSetCount ? 2 : 1;
}

void SND_fn_vClearBankSets()
{
    SND_tdstApiBracket Bracket;
    FreeBankSetTable();
}

// The index belongs to the bank the loader holds, whichever that is, so this is meant for links
// within the bank being loaded and not for lookups across banks.
void* SND_fn_pGetBankResource(u32 ulIndex)
{
    const SND_tdstBankRecord* pBank = GBankLoader ? GBankLoader->pGetDescriptor() : nullptr;
    const SND_tdstBankHeader* pHeader = pBank ? SND_fn_pBankHeader(pBank) : nullptr;
    // The index comes from an event of the file: checked against the count.
    if (!pHeader || !pBank->pResources || ulIndex >= pHeader->ulResourceCount) return nullptr;
    return &ResidentObjects(pBank)[ulIndex];
}

void* SND_fn_pGetBankEvent(u32 ulIndex)
{
    const SND_tdstBankRecord* pBank = GBankLoader ? GBankLoader->pGetDescriptor() : nullptr;
    const SND_tdstBankHeader* pHeader = pBank ? SND_fn_pBankHeader(pBank) : nullptr;
    if (!pHeader || !pBank->pEvents || ulIndex >= pHeader->ulEventCount) return nullptr;
    return &pBank->pEvents[ulIndex];
}

// Searches the resident banks in list order; the first that has the id wins and null is stored
// when none has. Within a bank the search is binary, so its events must be sorted by rising ulId.
void SND_fn_vResolveBankEventByEditorId(SND_tdstEvent** ppEvent, u32 ulEditorId)
{
    for (auto* N = GBankList.Head(); N; N = N->pNext)
    {
        const SND_tdstBankRecord* pBank = N->Value;
        const SND_tdstBankHeader* pHeader = SND_fn_pBankHeader(pBank);
        // An empty bank must be skipped here, because ulCount - 1 would wrap round below.
        if (!pBank->ulResident || !pHeader || !pBank->pEvents || pHeader->ulEventCount == 0) continue;
        SND_tdstEvent* pEvents = pBank->pEvents;
        const u32 ulCount = pHeader->ulEventCount;
        if (ulEditorId < pEvents[0].ulId || ulEditorId > pEvents[ulCount - 1].ulId) continue;
        u32 ulLow = 0, ulHigh = ulCount - 1;
        // With ids 10, 20, 30, 40 and 25 wanted: the middle 1 holds 20, so ulLow becomes 2; the
        // middle 2 holds 30, so ulHigh becomes 2 and the loop ends. Entry 2 is not 25, and the
        // search goes on in the next bank.
        while (ulLow < ulHigh)
        {
            const u32 ulMiddle = (ulLow + ulHigh) / 2;
            if (pEvents[ulMiddle].ulId == ulEditorId)
            {
                *ppEvent = &pEvents[ulMiddle];
                return;
            }
            if (pEvents[ulMiddle].ulId < ulEditorId)
                ulLow = ulMiddle + 1;
            else
                ulHigh = ulMiddle;
        }
        if (pEvents[ulLow].ulId == ulEditorId)
        {
            *ppEvent = &pEvents[ulLow];
            return;
        }
    }
    *ppEvent = nullptr;
}

// Looks at every resource in turn, so unlike the events they need no order; the first resident
// bank with the id wins.
_SND_tdstResource* SND_fn_pResolveBankResourceById(u32 ulId)
{
    for (auto* N = GBankList.Head(); N; N = N->pNext)
    {
        const SND_tdstBankRecord* pBank = N->Value;
        const SND_tdstBankHeader* pHeader = SND_fn_pBankHeader(pBank);
        if (!pBank->ulResident || !pHeader || !pBank->pResources) continue;
        SND_tdstAnyResource* pObjects = ResidentObjects(pBank);
        for (u32 i = 0; i < pHeader->ulResourceCount; ++i)
            if (pObjects[i].stHead.ulId == ulId) return &pObjects[i].stHead;
    }
    return nullptr;
}

void SND_fn_vReloadLocalisedBanks()
{
    if (!GBankLayerInitialised) return;
    SND_tdstApiBracket Bracket;
    if (GBankManagementMode == 1)
    {
        // Lets running requests settle first, so that the statuses read below are final unless the
        // rounds run out.
        for (u32 ulRound = 0; !GBankRequestQueue.IsEmpty() && ulRound < SND_C_ulBankSyncRounds; ++ulRound)
        {
            SND_fn_vUpdateBanks();
            StreamingCache_Poll();
        }
        for (auto* N = GBankList.Head(); N; N = N->pNext)
        {
            SND_tdstBankRecord* pBank = N->Value;
            // A bank whose load failed is not idle either, so it is tried again here.
            if (!pBank->ulResident && IsBankIdle(pBank)) continue;
            SND_fn_bUnloadBankSync(pBank->szName);
            SND_fn_bLoadBankSync(pBank->szName, 0);
        }
    }
    else if (GBankManagementMode == 2)
    {
        // Applies requests left waiting with mode 1, so that their sets take part in the reload.
        ProcessBankSetQueue();
        for (u32 ulRound = 0; !GActiveBankSets.IsEmpty() && ulRound < SND_C_ulBankSyncRounds; ++ulRound)
        {
            SND_fn_vUpdateBankSets();
            StreamingCache_Poll();
        }
        u8* pReloaded = GBankSetCount ? static_cast<u8*>(SND_fn_pAlloc(GBankSetCount)) : nullptr;
        if (!pReloaded) return;
        for (u32 i = 0; i < GBankSetCount; ++i)
        {
            // Noted beforehand, because the unload changes the status that tells which sets have
            // to come back.
            pReloaded[i] = GBankSetTable[i].lStatus == SND_E_SetLoaded;
            if (pReloaded[i]) SND_fn_bUnloadBankSetSync(GBankSetTable[i].szName);
        }
        // Loading starts only after every set is unloaded. Done set by set, a bank shared by two
        // loaded sets would go from 2 references to 1 and back, stay in memory and not be read
        // again.
        for (u32 i = 0; i < GBankSetCount; ++i)
            if (pReloaded[i]) SND_fn_bLoadBankSetSync(GBankSetTable[i].szName);
        SND_fn_vFree(pReloaded);
    }
}

// ===========================================================================
// Inspection

SND_tdstBankRecord* SND_fn_pFindBank(const char* szName)
{
    return FindBank(szName, false);
}

s32 SND_fn_lQueuedBankRequests()
{
    return GBankRequestQueue.Count();
}

s32 SND_fn_lGetBankManagementMode()
{
    return GBankManagementMode;
}

// Null outside the life of the layer; the pointer is good until the layer is next initialised or
// unloaded, as both delete the loader.
CBankLoader* SND_fn_pGetBankLoader()
{
    return GBankLoader;
}

CBankUnloader* SND_fn_pGetBankUnloader()
{
    return GBankUnloader;
}
