/*
 * Refills two memory pools from an archive in small pieces, driven by a state machine. Start
 * allocates the pools and enters Recovering; repeated calls of Step then read the vertex and index
 * part, patch the lists, read the texture part, patch again and return to Idle. Stop abandons a
 * recovery, and the next Start begins it anew. Start and Step share the write cursor, the
 * remaining byte count and Phase. The archive name and file manager must be set before the first
 * recovering Step.
 */
#include "platform/psp/launcher/streaming_loader.h"

#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "core/io/archive.h"
#include "core/io/file_manager.h"
#include "core/memory/memory_stack.h"
#include "core/text/output_device.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/render/offline_display_list.h"

#include <algorithm>
#include <cstring>

StreamingLoader* StreamingLoader::ms_Instance = nullptr;

namespace
{
void SetSoundExternalLoading(s32 Loading)
{
    if (GSoundExternalLoading) GSoundExternalLoading(Loading);
}

// Waits for the GE and runs the launcher's own short list through it.
void RunLauncherList()
{
    // The first wait keeps the new list from starting while the GE is still busy. The last one
    // ensures that the list memory is free again when the next step reuses it.
    sceGuSync(0, 0);
    if (!PSPDisplayListManager::m_kickList) return;
    sceGuStart(GU_DIRECT, PSPDisplayListManager::m_kickList, PSPDisplayListManager::kKickListBytes);
    sceGuFinish();
    sceGuSync(0, 0);
}
} // namespace

StreamingLoader* StreamingLoader::GetInstance()
{
    if (!ms_Instance) ms_Instance = new StreamingLoader;
    return ms_Instance;
}

// The object is not deleted, because the heap it lives in is about to be rebuilt. GStreamingLoader
// is cleared only if it points to this instance, so another installed control stays in place.
void StreamingLoader::Forget()
{
    if (GStreamingLoader == ms_Instance) GStreamingLoader = nullptr;
    ms_Instance = nullptr;
}

void StreamingLoader::SetArchiveName(const char* Name)
{
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand.
    // Names longer than 255 characters are cut, and null becomes an empty name.
    std::strncpy(ArchiveName, Name ? Name : "", sizeof(ArchiveName) - 1);
    ArchiveName[sizeof(ArchiveName) - 1] = 0;
}

void StreamingLoader::Enable()
{
    Enabled = 1;
    GStreamingLoader = this;
}

void StreamingLoader::Start()
{
    if (!Enabled) return;
    // Idle and Recovering are rejected, since starting from them would allocate the pools a second
    // time.
    const s32 S = m_internalState;
    if (S != SLS_Stopped && S != SLS_DelayRecovering && S != SLS_StoppedHalted && S != SLS_Started)
        appFailedCheck("(m_internalState == Stopped) || (m_internalState == DelayRecovering) || "
                       "(m_internalState == StoppedHalted) || (m_internalState == Started)");
    // On the first start after creation the pools still hold what was loaded, so there is nothing
    // to read back, and the power lock is released at once.
    if (S == SLS_Started)
    {
        m_internalState = SLS_Idle;
        sceKernelPowerUnlock(0);
        return;
    }
    GUseLinkList = 1;
    PSPDisplayListManager::Reinit();
    PSPRenderOfflineDisplayList* Lists = PSPRenderOfflineDisplayList::GetSingleton();
    if (!Lists)
    {
        sceKernelPowerUnlock(0);
        return;
    }
    // The pools go where the load put them: the texture pool first, from the
    // bottom of the arena, then the vertex/index pool.
    SecondPart = static_cast<u8*>(qelVolatileAllocAligned(Lists->TextureSize, 64, 0));
    Lists->TextureBase = SecondPart;
    // Both marks go to the end of the pool, as if it had already been filled: Step writes the
    // bytes back through its own cursor and does not move these.
    Lists->m_writingTexture = Lists->m_maximumTexture = SecondPart + Lists->TextureSize;
    // The vertex and index part is read first although its pool is allocated second. The
    // allocation order fixes the addresses, while the reading order follows the archive.
    m_amountOfDataToBeRead = s32(Lists->IndexAndVertexSize);
    FirstPart = static_cast<u8*>(qelVolatileAllocAligned(Lists->IndexAndVertexSize, 64, 0));
    m_writingPointerInMemory = FirstPart;
    Lists->IndexAndVertexBase = FirstPart;
    Lists->m_writingIndexAndVertex = Lists->m_writingIndexAndVertexMaximum =
        FirstPart + Lists->IndexAndVertexSize;
    Phase = 0;
    m_internalState = SLS_Recovering;
    // The engine's cache lived in the memory given back; one never set up
    // has nothing to set up again.
    if (GCache.Initialized) GCache.InitInVolatileMemory();
    // The power lock stays taken until the recovery ends.
}

void StreamingLoader::Stop(bool Halt)
{
    if (!Enabled) return;
    const s32 S = m_internalState;
    if (S == SLS_Stopped || S == SLS_StoppedHalted || S == SLS_Started)
        appFailedCheck("(m_internalState != Stopped) && (m_internalState != StoppedHalted) && "
                       "(m_internalState != Started)");
    // An open reader means that a recovery was under way. Its progress is thrown away, so the
    // pools stay partly filled until a later Start runs the whole sequence again.
    if (m_readingArchiveFile)
    {
        if (S != SLS_Recovering) appFailedCheck("m_internalState == Recovering");
        CloseReader();
        m_amountOfDataToBeRead = 0;
    }
    // The GE has to be finished with the recorded lists before their addresses are overwritten
    // with placeholders.
    sceGuSync(0, 0);
    if (PSPRenderOfflineDisplayList* Lists = PSPRenderOfflineDisplayList::GetSingleton())
        Lists->WritePlaceholderFixups();
    SetSoundExternalLoading(1);
    m_internalState = Halt ? SLS_StoppedHalted : SLS_Stopped;
}

// While this state lasts, Step keeps running the launcher's list but reads nothing. Start accepts
// it as it does a stopped state.
void StreamingLoader::DelayRecovering()
{
    if (m_internalState == SLS_Stopped || m_internalState == SLS_StoppedHalted)
        m_internalState = SLS_DelayRecovering;
}

void StreamingLoader::CloseReader()
{
    if (m_readingArchiveFile)
    {
        m_readingArchiveFile->Close();
        delete m_readingArchiveFile;
    }
    m_readingArchiveFile = nullptr;
    m_writingPointerInMemory = nullptr;
}

void StreamingLoader::SkipWord()
{
    u32 Skipped = 0;
    *m_readingArchiveFile << Skipped;
}

s32 StreamingLoader::Step()
{
    if (!Enabled) return 0;
    if (m_internalState == SLS_Started) appFailedCheck("m_internalState != Started");
    // This range test relies on the numeric order of the states, with Idle the lowest and Started
    // the highest.
    if (m_internalState > SLS_Started || m_internalState < SLS_Idle) appFailedCheck("0");
    if (m_internalState != SLS_Idle) RunLauncherList();
    if (m_internalState != SLS_Recovering) return m_internalState;

    // The archive is opened by the first recovering step rather than by Start, and the word in
    // front of the first part is passed over at once.
    if (!m_readingArchiveFile)
    {
        m_readingArchiveFile =
            FileManager ? FileManager->CreateFileReader(ArchiveName, 0, GSilentDevice) : nullptr;
        if (!m_readingArchiveFile) appFailedCheck("m_readingArchiveFile");
        SkipWord();
    }
    // An empty part would fail here, so both pool sizes must be above zero.
    if (m_amountOfDataToBeRead <= 0) appFailedCheck("m_amountOfDataToBeRead > 0");
    if (!m_writingPointerInMemory) appFailedCheck("m_writingPointerInMemory");
    // A part of 2500 bytes takes three steps of 1024, 1024 and 452 bytes. The first two return
    // early below; the third falls through and finishes the part within the same call.
    const s32 Count = std::min(m_amountOfDataToBeRead, kStepBytes);
    m_readingArchiveFile->Serialize(ReadBuffer, Count);
    std::memcpy(m_writingPointerInMemory, ReadBuffer, size_t(Count));
    m_writingPointerInMemory += Count;
    m_amountOfDataToBeRead -= Count;
    if (m_amountOfDataToBeRead > 0) return m_internalState;

    PSPRenderOfflineDisplayList* Lists = PSPRenderOfflineDisplayList::GetSingleton();
    check(Lists);
    if (!Lists) return m_internalState;
    if (Phase == 0)
    {
        // The first pool is complete, so its addresses can be patched now. The count, the archive
        // position and the cursor are then set for the texture part, which starts with the next
        // step.
        Lists->ApplyVertexFixups();
        m_amountOfDataToBeRead = s32(Lists->TextureSize);
        SkipWord();
        m_writingPointerInMemory = SecondPart;
        Phase = 1;
    }
    else if (Phase == 1)
    {
        // Closing the reader also clears the cursor. Only after the texture addresses are patched
        // does the state become Idle, the sound come back and the power lock held since Start get
        // released.
        CloseReader();
        Lists->ApplyTextureFixups();
        m_internalState = SLS_Idle;
        SetSoundExternalLoading(0);
        if (GSoundOutputMute) GSoundOutputMute(0);
        sceKernelPowerUnlock(0);
        GUseLinkList = 0;
    }
    else
        appFailedCheck("0");
    return m_internalState;
}
