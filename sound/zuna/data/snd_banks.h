// Banks and bank sets: in the BANK load mode a project's events and
// resources come in banks, loaded and unloaded by name at run time, one at a
// time, by the bank loader and unloader (snd_bank_loader.h). Requests wait in
// a first-in first-out queue that the updates (or the blocking variants) work
// off; a bank record, made on the first request for its name, lives until the
// layer shuts down and carries its status. Bank sets, listed in the project
// descriptor, are named groups of banks loaded and unloaded together; a bank
// that several sets hold is reference-counted. Look-ups among the resident
// banks: events by a binary search of each bank's sorted event table,
// resources by a linear walk.
//
// Everything runs on the caller's thread between the API hooks (which nest).
// Blocking calls poll the streaming file cache each round and give up, false,
// after SND_C_ulBankSyncRounds rounds.
#pragma once

#include "sound/zuna/base/interface.h"
#include "sound/zuna/data/snd_bank_loader.h"

constexpr u32 SND_C_ulBankNameSize = 33;
constexpr u32 SND_C_ulBankSyncRounds = 200000;

// Bank statuses.
enum : s32
{
    SND_E_BankLoadRequested = 1,
    SND_E_BankLoading = 2,
    SND_E_BankLoaded = 3,
    SND_E_BankLoadFailed = 4,
    SND_E_BankUnloadRequested = 5,
    SND_E_BankUnloading = 6,
    SND_E_BankReloadRequested = 7, // load requested while unloading
    SND_E_BankUnloaded = 8,
};

// Bank-set statuses.
enum : s32
{
    SND_E_SetLoading = 1,
    SND_E_SetLoaded = 2,
    SND_E_SetUnloading = 4,
    SND_E_SetUnloaded = 5,
};

// A bank reference of a set: the bank's name and the records that its load
// and unload calls answered (address words, 0 for none).
struct SND_tdstBankReference
{
    char szName[36];
    u32 ulLoadHandle;
    u32 ulUnloadHandle;
};
static_assert(sizeof(SND_tdstBankReference) == 44);

// A bank set as the layer keeps it (the project's 48-byte record, its status
// in place of the unread word, its references' address word and count).
struct SND_tdstBankSet
{
    char szName[36];
    s32 lStatus;
    u32 ulReferences;
    u32 ulReferenceCount;
};
static_assert(sizeof(SND_tdstBankSet) == 48);

inline SND_tdstBankReference* SND_fn_pSetReferences(const SND_tdstBankSet* pSet)
{
    return appWordToPointer<SND_tdstBankReference>(pSet->ulReferences);
}

// Banks.
SND_tdstBankRecord* SND_fn_pLoadBank(const char* szName, u32 ulKeepCopy);
SND_tdstBankRecord* SND_fn_pUnloadBank(const char* szName);
// 0 invalid, 1 failed, 2 in progress, 3 loaded.
s32 SND_fn_eGetBankLoadStatus(const SND_tdstBankRecord* pBank);
// 0 invalid, 1 in progress, 2 done.
s32 SND_fn_eGetBankUnloadStatus(const SND_tdstBankRecord* pBank);
void SND_fn_vUpdateBanks();
bool SND_fn_bLoadBankSync(const char* szName, u32 ulKeepCopy);
bool SND_fn_bUnloadBankSync(const char* szName);

// Bank sets: mode 0 queues and processes the set queue, 1 only queues.
SND_tdstBankSet* SND_fn_pLoadBankSet(const char* szName, s32 lMode);
SND_tdstBankSet* SND_fn_pUnloadBankSet(const char* szName, s32 lMode);
s32 SND_fn_eGetBankSetLoadStatus(const SND_tdstBankSet* pSet);
s32 SND_fn_eGetBankSetUnloadStatus(const SND_tdstBankSet* pSet);
void SND_fn_vUpdateBankSets();
bool SND_fn_bLoadBankSetSync(const char* szName);
bool SND_fn_bUnloadBankSetSync(const char* szName);

// For the project layer.
bool SND_fn_bInitBankLayer();
bool SND_fn_bUnloadBankLayer();
void SND_fn_vSetBankSets(void* pTable, u32 ulCount);
void SND_fn_vClearBankSets();
void* SND_fn_pGetBankResource(u32 ulIndex);
void* SND_fn_pGetBankEvent(u32 ulIndex);
void SND_fn_vResolveBankEventByEditorId(SND_tdstEvent** ppEvent, u32 ulEditorId);
_SND_tdstResource* SND_fn_pResolveBankResourceById(u32 ulId);
void SND_fn_vReloadLocalisedBanks();

// Inspection (tests and diagnostics): the bank of a name (null when never
// requested), the queued bank requests, the bank management mode (1 banks
// one by one, 2 bank sets), the loader and unloader.
SND_tdstBankRecord* SND_fn_pFindBank(const char* szName);
s32 SND_fn_lQueuedBankRequests();
s32 SND_fn_lGetBankManagementMode();
CBankLoader* SND_fn_pGetBankLoader();
CBankUnloader* SND_fn_pGetBankUnloader();
