/*
 * Records meshes, materials and textures as callable GE lists in one static block, and saves that
 * block with its data pools to an archive or loads it back. Recording leaves placeholder words
 * wherever an address belongs and notes a fixup holding their block offset. Finalize or Load later
 * patches those words for the memory the data ended up in. A recording instance works in heap
 * blocks, while a loading one takes its two pools from volatile memory. Install publishes the
 * current instance, and BeginList and EndList must pair up because EndList moves the write
 * position.
 */
#include "platform/psp/render/offline_display_list.h"

#include "core/base/address_word.h"
#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "core/core_startup.h"
#include "core/io/archive.h"
#include "core/io/file_manager.h"
#include "core/memory/allocator.h"
#include "core/text/output_device.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/render/render_materials.h"
#include "platform/psp/render/render_palette.h"
#include "platform/psp/render/render_state.h"
#include "platform/psp/render/render_ge_helpers.h"

#include <cstring>

using namespace host::ge;

PSPRenderOfflineDisplayList* PSPRenderOfflineDisplayList::ms_RenderDisplayListManager = nullptr;

namespace
{
FFileManager* GOfflineFileManager = nullptr;
char GOfflineFileName[256] = {};
// The manager is the launcher's, made on the heap a soft restart rebuilds.
const bool GOfflineFileManagerForgotten = (appForgetAtRestart([] { GOfflineFileManager = nullptr; }), true);

constexpr u32 kUncached = 0x40000000;
// How many consecutive command words each kind of fixup rewrites. The Record methods must leave
// that many words, and CheckLoadedFixups uses the counts to keep a patch inside the block.
constexpr s32 kCallWords = 2;
constexpr s32 kVertexWords = 4;
constexpr s32 kTextureWords = 2;
constexpr s32 kClutWords = 2;
constexpr u8 kGlowAlphaReference = 8;
using psp_render::kMaskedAlphaReference;

// A 28-bit GE address (uncached bit cleared) of a pointer.
u32 GeWord(const void* Pointer)
{
    return appPointerToWord(Pointer) & ~kUncached;
}

// A GE command carries 24 operand bits, so address bits 24 to 27 travel separately in bits 16 to
// 19. Address 0x09800000 gives 0x90000.
u32 AddressBits(u32 Address)
{
    return ((Address >> 24) & 0xF) << 16;
}

// Alignment must be a power of two; RoundUp(100, 64) is 128.
u32 RoundUp(u32 Value, u32 Alignment)
{
    return (Value + Alignment - 1) & ~(Alignment - 1);
}

// Rounds down: 256 gives 8 and 100 gives 6, while zero and negative values give 0. Stopping at 30
// keeps the shift within a signed 32-bit value.
s32 Log2(s32 Value)
{
    s32 Log = 0;
    while (Log < 30 && (s32(1) << (Log + 1)) <= Value)
        ++Log;
    return Log;
}

void* FromVolatile(u32 Bytes)
{
    return Bytes ? qelVolatileAllocAligned(Bytes, 64, 0) : nullptr;
}

// A failed load: the message on the debug output and as the failed check.
[[noreturn]] void RefuseFile(const char* Message)
{
    DebugPrint("ERROR: offline display lists: %s\n", Message);
    appFailedCheck(Message);
}

// A 32-bit size read from the file, refused above Limit or past the file's end.
u32 ReadSize(FArchive& Ar, u32 Limit, const char* Message)
{
    u32 Size = 0;
    Ar << Size;
    const s32 Left = Ar.RemainingBytes();
    // A negative RemainingBytes skips the comparison with the file's end; the limit still applies.
    if (Ar.Error || Size > Limit || (Left >= 0 && Size > u32(Left))) RefuseFile(Message);
    return Size;
}

// A fixup table: a packed count, then Count records of Words 32-bit values.
template <class T> void ReadFixups(FArchive& Ar, TArray<T>& Table, const char* Message)
{
    static_assert(sizeof(T) % 4 == 0);
    FPackedIndex Count;
    Ar << Count;
    const s32 Left = Ar.RemainingBytes();
    // The product is taken in 64 bits, since a large count times the record size could wrap and
    // slip under the bytes left.
    if (Ar.Error || Count.Value < 0 || (Left >= 0 && s64(Count.Value) * s64(sizeof(T)) > Left))
        RefuseFile(Message);
    Table.Empty(Count.Value);
    Table.AddZeroed(Count.Value);
    for (T& Entry : Table)
        for (u32 W = 0; W < sizeof(T) / 4; ++W)
            Ar << reinterpret_cast<u32*>(&Entry)[W];
    if (Ar.Error) RefuseFile(Message);
}

// Writes the layout ReadFixups expects, a packed count and then each record word by word, so the
// two must change together.
template <class T> void WriteFixups(FArchive& Ar, TArray<T>& Table)
{
    FPackedIndex Count{Table.Num()};
    Ar << Count;
    for (T& Entry : Table)
        for (u32 W = 0; W < sizeof(T) / 4; ++W)
            Ar << reinterpret_cast<u32*>(&Entry)[W];
}

template <class T> void Shrink(TArray<T>& Table)
{
    if (Table.Max() == Table.Num()) return;
    // FArray's Max field is named explicitly because TArray has a Max() method. Lowering it first
    // makes Realloc give up the spare capacity.
    Table.FArray::Max = Table.Num();
    Table.Realloc(sizeof(T));
}
} // namespace

// Construction.

PSPRenderOfflineDisplayList::PSPRenderOfflineDisplayList(bool ForRecording)
{
    LoadedFromFile = ForRecording ? 0 : 1;
    // A loading instance takes no memory here; Load sizes its pools from the file.
    if (!ForRecording) return;
    HeapBlock = MallocAligned(64, QEL_SIZE_OF_STATIC_DISPLAYLIST);
    HeapPool = MallocAligned(64, kIndexAndVertexBytes);
    HeapTextures = MallocAligned(64, kTextureBytes);
    check(HeapBlock && HeapPool && HeapTextures);
    m_offlineDisplayList = static_cast<u8*>(HeapBlock);
    m_writingPointerForDisplayList = m_offlineDisplayList + kListStart;
    // The pool is addressed through its uncached view. RecordDraw relies on that bit to tell pool
    // vertices from those elsewhere.
    IndexAndVertexBase = reinterpret_cast<u8*>(reinterpret_cast<uintptr_t>(HeapPool) | kUncached);
    m_writingIndexAndVertex = IndexAndVertexBase;
    m_writingIndexAndVertexMaximum = IndexAndVertexBase + kIndexAndVertexBytes;
    TextureBase = static_cast<u8*>(HeapTextures);
    m_writingTexture = TextureBase + kTextureStart;
    m_maximumTexture = TextureBase + kTextureBytes;
    u8* Edram = static_cast<u8*>(sceGeEdramGetAddr());
    VramWritePointer = Edram + kVramWindowOffset;
    VramEnd = Edram + kVramWindowEnd;
}

// Frees the addresses MallocAligned returned, not the uncached view in IndexAndVertexBase. Pools
// that Load took from volatile memory are not released here.
PSPRenderOfflineDisplayList::~PSPRenderOfflineDisplayList()
{
    GAllocator->Free(HeapBlock);
    GAllocator->Free(HeapPool);
    GAllocator->Free(HeapTextures);
}

// Keeps the block base in step with the singleton. Load sets the base again, because its block
// does not exist yet when the instance is installed.
void PSPRenderOfflineDisplayList::Install(PSPRenderOfflineDisplayList* Lists)
{
    ms_RenderDisplayListManager = Lists;
    GPSPOfflineBlockBase = Lists ? Lists->m_offlineDisplayList : nullptr;
}

PSPRenderOfflineDisplayList* PSPRenderOfflineDisplayList::CreateForRecording()
{
    // The old instance goes first, so its heap blocks are free before the new ones are requested.
    DestroySingleton();
    Install(new PSPRenderOfflineDisplayList(true));
    return ms_RenderDisplayListManager;
}

void PSPRenderOfflineDisplayList::DestroySingleton()
{
    PSPRenderOfflineDisplayList* Old = ms_RenderDisplayListManager;
    // Both globals are cleared before the delete, so neither points at the instance while it is
    // being destroyed.
    Install(nullptr);
    delete Old;
}

void PSPRenderOfflineDisplayList::SetFileManager(FFileManager* Manager)
{
    GOfflineFileManager = Manager;
}

void PSPRenderOfflineDisplayList::SetFileName(const char* Name)
{
    // strncpy adds no terminator when the name fills the buffer, so the last byte is set by hand.
    // Names are cut at 255 characters, and null clears the name.
    std::strncpy(GOfflineFileName, Name ? Name : "", sizeof(GOfflineFileName) - 1);
    GOfflineFileName[sizeof(GOfflineFileName) - 1] = 0;
}

const char* PSPRenderOfflineDisplayList::GetFileName()
{
    return GOfflineFileName;
}

bool PSPRenderOfflineDisplayList::GenerateSingletonFromArchive()
{
    DestroySingleton();
    Install(new PSPRenderOfflineDisplayList(false));
    // An unopened file was read without a check: refused instead.
    FArchive* Reader = GOfflineFileManager
                           ? GOfflineFileManager->CreateFileReader(GOfflineFileName, 0, GSilentDevice)
                           : nullptr;
    if (!Reader) RefuseFile("the display-list file cannot be opened");
    const bool Loaded = ms_RenderDisplayListManager->Load(*Reader);
    Reader->Close();
    delete Reader;
    return Loaded;
}

// Loading.

bool PSPRenderOfflineDisplayList::Load(FArchive& Ar)
{
    // The reads below are the file format and follow WriteArchive step by step: vertex pool,
    // texture pool, three fixup tables, video memory, block, call fixups, palette.
    check(Ar.IsLoading());
    sceKernelDcacheWritebackAll();
    if (!GUseVolatileMemory)
    {
        DebugPrint("ERROR: can't use volatile memory\n");
        check(0);
    }
    // Every size is checked against what its memory holds and what the file
    // has left before anything is allocated or copied.
    IndexAndVertexSize = ReadSize(Ar, kIndexAndVertexBytes, "vertex/index size");
    IndexAndVertexBase = static_cast<u8*>(FromVolatile(IndexAndVertexSize));
    Ar.Serialize(IndexAndVertexBase, s32(IndexAndVertexSize));
    // With the write position at the maximum the pool counts as full, so AllocIndexAndVertex
    // refuses further requests after a load.
    m_writingIndexAndVertex = m_writingIndexAndVertexMaximum = IndexAndVertexBase + IndexAndVertexSize;

    TextureSize = ReadSize(Ar, kTextureBytes, "texture size");
    TextureBase = static_cast<u8*>(FromVolatile(TextureSize));
    Ar.Serialize(TextureBase, s32(TextureSize));
    m_writingTexture = m_maximumTexture = TextureBase + TextureSize;

    ReadFixups(Ar, TextureFixups, "texture fixups");
    ReadFixups(Ar, ClutFixups, "palette fixups");
    ReadFixups(Ar, VertexFixups, "vertex fixups");

    // The window is 0xF0000 bytes below the communication structure's end of
    // video memory: a larger image would overwrite what lies past it.
    const u32 VramSize = ReadSize(Ar, kVramWindowBytes, "video-memory size");
    u8* Edram = static_cast<u8*>(sceGeEdramGetAddr());
    Ar.Serialize(Edram + kVramWindowOffset, s32(VramSize));
    // Marks the end of the loaded image. CheckLoadedFixups takes it as the upper bound for
    // absolute vertex addresses, and AllocVertexBuffer can still use the space behind it.
    VramWritePointer = Edram + kVramWindowOffset + VramSize;
    VramEnd = Edram + kVramWindowEnd;

    BlockSize = ReadSize(Ar, QEL_SIZE_OF_STATIC_DISPLAYLIST, "display-list block size");
    GAllocator->Free(HeapBlock);
    HeapBlock = BlockSize ? MallocAligned(64, BlockSize) : nullptr;
    m_offlineDisplayList = static_cast<u8*>(HeapBlock);
    // Lists recorded after a load are appended behind the loaded ones.
    m_writingPointerForDisplayList = m_offlineDisplayList + BlockSize;
    GPSPOfflineBlockBase = m_offlineDisplayList;
    Ar.Serialize(m_offlineDisplayList, s32(BlockSize));

    ReadFixups(Ar, CallFixups, "call fixups");
    if (Ar.Error) RefuseFile("the file ends early");
    // All tables are checked before the first patch, since the Apply methods write to the block at
    // these offsets without testing them.
    if (!CheckLoadedFixups()) RefuseFile("a fixup lies outside its block or pool");

    ApplyCallFixups();
    // Loaded call fixups are dropped once applied. NoteAppliedFixups must run after this, so that
    // it notes 0 calls and a call recorded later is patched from index 0.
    CallFixups.Empty();
    ApplyVertexFixups();
    ApplyTextureFixups();
    NoteAppliedFixups();

    PSPRenderPalette::GetInstance()->Load(Ar);
    if (Ar.Error) RefuseFile("glow palette");
    // The pools and the block were filled through the CPU cache, and the GE reads memory directly.
    sceKernelDcacheWritebackAll();
    return true;
}

// Needs the pool sizes, the block size and VramWritePointer from Load. Offsets are summed in 64
// bits: 0xFFFFFFFC plus 8 would wrap to 4 in 32 bits and pass as inside the block.
bool PSPRenderOfflineDisplayList::CheckLoadedFixups()
{
    // A fixup patches Words words at its block offset and points into a pool.
    const auto InBlock = [this](u32 Offset, s32 Words)
    { return Offset % 4 == 0 && u64(Offset) + u64(Words) * 4 <= BlockSize; };
    for (const FPSPCallFixup& F : CallFixups)
        if (!InBlock(F.BlockOffset, kCallWords) || F.TargetOffset % 4 != 0 || F.TargetOffset >= BlockSize)
            return false;
    const u32 WindowStart = GeWord(static_cast<u8*>(sceGeEdramGetAddr()) + kVramWindowOffset);
    const u32 WindowEnd = GeWord(VramWritePointer);
    for (const FPSPVertexFixup& F : VertexFixups)
    {
        if (!InBlock(F.BlockOffset, kVertexWords)) return false;
        // A negative index reference means a draw without indices, so only references from 0 up
        // are compared with the pool size.
        if (F.IndexReference >= 0 && u32(F.IndexReference) >= IndexAndVertexSize) return false;
        if (F.VertexReference >= 0 && u32(F.VertexReference) >= IndexAndVertexSize) return false;
        // An absolute vertex address must lie in the loaded video-memory image.
        const u32 Absolute = u32(-s64(F.VertexReference)) & ~kUncached;
        if (F.VertexReference < 0 && (Absolute < WindowStart || Absolute >= WindowEnd)) return false;
    }
    // The buffer width shares its command word with the address bits that start at bit 16, so a
    // width above 0xFFFF would change the address.
    for (const FPSPTextureFixup& F : TextureFixups)
        if (!InBlock(F.BlockOffset, kTextureWords) || F.TextureOffset >= TextureSize ||
            F.BufferWidth > 0xFFFF)
            return false;
    for (const FPSPClutFixup& F : ClutFixups)
        if (!InBlock(F.BlockOffset, kClutWords) || F.PaletteOffset >= TextureSize) return false;
    return true;
}

// Fixups.

void PSPRenderOfflineDisplayList::ApplyCallFixups(s32 From)
{
    sceKernelDcacheWritebackAll();
    for (s32 i = From; i < CallFixups.Num(); i++)
    {
        const FPSPCallFixup& F = CallFixups[i];
        u32* Words = reinterpret_cast<u32*>(m_offlineDisplayList + F.BlockOffset);
        const u32 Address = GeWord(m_offlineDisplayList + F.TargetOffset);
        // BASE supplies the upper address bits to the command behind it, so it has to come first.
        // For a target at 0x08A12340 it carries 0x80000 and CALL the low 24 bits.
        Words[0] = Word(BASE, AddressBits(Address));
        Words[1] = Word(CALL, Address);
    }
}

void PSPRenderOfflineDisplayList::ApplyVertexFixups(s32 From)
{
    sceKernelDcacheWritebackAll();
    for (s32 i = From; i < VertexFixups.Num(); i++)
    {
        const FPSPVertexFixup& F = VertexFixups[i];
        u32* Words = reinterpret_cast<u32*>(m_offlineDisplayList + F.BlockOffset);
        // A draw without indices still owns four words; its index pair is filled with address 0.
        if (F.IndexReference < 0)
        {
            Words[0] = Word(BASE, 0);
            Words[1] = Word(IADDR, 0);
        }
        else
        {
            const u32 Address = GeWord(IndexAndVertexBase + F.IndexReference);
            Words[0] = Word(BASE, AddressBits(Address));
            Words[1] = Word(IADDR, Address);
        }
        // Undoes the encoding of RecordDraw: from 0 up the value is a pool offset, below 0 it is a
        // negated address. Negating in 64 bits also copes with the smallest 32-bit value.
        const u32 Vertices = F.VertexReference >= 0 ? GeWord(IndexAndVertexBase + F.VertexReference)
                                                    : u32(-s64(F.VertexReference)) & ~kUncached;
        Words[2] = Word(BASE, AddressBits(Vertices));
        Words[3] = Word(VADDR, Vertices);
    }
}

// Textures and palettes live in the same pool but in separate tables, hence two starting indices.
void PSPRenderOfflineDisplayList::ApplyTextureFixups(s32 FromTexture, s32 FromClut)
{
    sceKernelDcacheWritebackAll();
    for (s32 i = FromTexture; i < TextureFixups.Num(); i++)
    {
        const FPSPTextureFixup& F = TextureFixups[i];
        u32* Words = reinterpret_cast<u32*>(m_offlineDisplayList + F.BlockOffset);
        const u32 Address = GeWord(TextureBase + F.TextureOffset);
        Words[0] = Word(TBP0, Address);
        // Width and upper address bits share one word: width 256 at address 0x09800000 gives
        // 0x90100.
        Words[1] = Word(TBW0, AddressBits(Address) | F.BufferWidth);
    }
    for (s32 i = FromClut; i < ClutFixups.Num(); i++)
    {
        const FPSPClutFixup& F = ClutFixups[i];
        u32* Words = reinterpret_cast<u32*>(m_offlineDisplayList + F.BlockOffset);
        const u32 Address = GeWord(TextureBase + F.PaletteOffset);
        Words[0] = Word(CBP, Address);
        Words[1] = Word(CBW, AddressBits(Address));
    }
}

// Points texture and palette words at one fixed address, so they no longer depend on where
// TextureBase lies. Calls and vertices stay as they are, and ApplyTextureFixups restores the real
// addresses.
void PSPRenderOfflineDisplayList::WritePlaceholderFixups()
{
    for (const FPSPTextureFixup& F : TextureFixups)
    {
        u32* Words = reinterpret_cast<u32*>(m_offlineDisplayList + F.BlockOffset);
        Words[0] = Word(TBP0, kPlaceholderAddress);
        Words[1] = Word(TBW0, AddressBits(kPlaceholderAddress) | F.BufferWidth);
    }
    for (const FPSPClutFixup& F : ClutFixups)
    {
        u32* Words = reinterpret_cast<u32*>(m_offlineDisplayList + F.BlockOffset);
        Words[0] = Word(CBP, kPlaceholderAddress);
        Words[1] = Word(CBW, AddressBits(kPlaceholderAddress));
    }
}

// Ends the bulk recording: tables are trimmed, then patched in full. From here on EndList patches
// each further list itself, because NoteAppliedFixups sets bFixupsApplied.
void PSPRenderOfflineDisplayList::Finalize()
{
    Shrink(CallFixups);
    ApplyCallFixups();
    Shrink(VertexFixups);
    ApplyVertexFixups();
    Shrink(TextureFixups);
    ApplyTextureFixups();
    NoteAppliedFixups();
}

void PSPRenderOfflineDisplayList::NoteAppliedFixups()
{
    bFixupsApplied = true;
    // Each count is also the index of the first entry not yet patched in that table.
    AppliedFixups[0] = CallFixups.Num();
    AppliedFixups[1] = VertexFixups.Num();
    AppliedFixups[2] = TextureFixups.Num();
    AppliedFixups[3] = ClutFixups.Num();
}

// Works because new fixups are appended. With 10 calls applied and 12 in the table, only entries
// 10 and 11 are patched.
void PSPRenderOfflineDisplayList::ApplyNewFixups()
{
    ApplyCallFixups(AppliedFixups[0]);
    ApplyVertexFixups(AppliedFixups[1]);
    ApplyTextureFixups(AppliedFixups[2], AppliedFixups[3]);
    NoteAppliedFixups();
}

// Sizes and the archive.

u32 PSPRenderOfflineDisplayList::ListBytes() const
{
    // Measured from the start of the block, so it includes the space before the first list and the
    // padding EndList adds.
    return u32(m_writingPointerForDisplayList - m_offlineDisplayList);
}

u32 PSPRenderOfflineDisplayList::IndexAndVertexUsed() const
{
    return u32(m_writingIndexAndVertex - IndexAndVertexBase);
}

u32 PSPRenderOfflineDisplayList::TextureUsed() const
{
    return u32(m_writingTexture - TextureBase);
}

u32 PSPRenderOfflineDisplayList::VramUsed() const
{
    // Counted from the start of the window, not from the start of video memory.
    return u32(VramWritePointer - (static_cast<u8*>(sceGeEdramGetAddr()) + kVramWindowOffset));
}

void PSPRenderOfflineDisplayList::ReportUsage() const
{
    DebugPrint("----> Offline display lists: %d  Remaining: %d <----\n", s32(ListBytes()),
               s32(QEL_SIZE_OF_STATIC_DISPLAYLIST - ListBytes()));
    DebugPrint("----> Vertex And Index Data: %d Remaining: %d  <----\n", s32(IndexAndVertexUsed()),
               s32(kIndexAndVertexBytes - IndexAndVertexUsed()));
    DebugPrint("----> Texture memory used: %d Remaining %d <----\n", s32(TextureUsed()),
               s32(kTextureBytes - TextureUsed()));
    DebugPrint("----> VRam usage: %d  Remaining %d <----\n", s32(VramUsed()),
               s32(kVramWindowBytes - VramUsed()));
}

// Megabyte figures are for the message only and round down, so 1,572,864 bytes show as 1. The
// decision uses the exact byte sum.
FPSPArchiveNeeds PSPArchiveNeeds(u32 IndexBytes, u32 TextureBytes, u32 Available)
{
    constexpr u32 kMegabyte = 1048576;
    const u32 Required = IndexBytes + TextureBytes + PSPRenderOfflineDisplayList::kArchiveReserve;
    return {Required, Available >= Required, s32(IndexBytes / kMegabyte), s32(TextureBytes / kMegabyte),
            s32(PSPRenderOfflineDisplayList::kArchiveReserve / kMegabyte)};
}

bool PSPRenderOfflineDisplayList::WriteArchive(u32 Available)
{
    // Just these two pools count towards the need, because they are what Load places in volatile
    // memory; the block goes on the heap.
    u32 IndexBytes = IndexAndVertexUsed();
    u32 TextureBytes = TextureUsed();
    const FPSPArchiveNeeds Needs = PSPArchiveNeeds(IndexBytes, TextureBytes, Available);
    // Checked before the writer exists: a refused archive no longer leaves a
    // truncated file behind.
    if (!Needs.Fits)
    {
        // With this cleared, a later Load stops at its own volatile-memory check.
        GUseVolatileMemory = 0;
        DebugPrint("ERROR: volatile memory shortage (Use = %08X, Available = %08X)\n", Needs.Required,
                   Available);
        DebugPrint("   Index data (MB)   = %i\n", Needs.IndexMB);
        DebugPrint("   Texture data (MB) = %i\n", Needs.TextureMB);
        DebugPrint("   RESERVED mem (MB) = %i\n", Needs.ReservedMB);
        check(Needs.Fits);
        return false;
    }
    FArchive* Writer = GOfflineFileManager
                           ? GOfflineFileManager->CreateFileWriter(GOfflineFileName, 0, GSilentDevice)
                           : nullptr;
    if (!Writer)
    {
        DebugPrint("ERROR: offline display lists: cannot write %s\n", GOfflineFileName);
        return false;
    }
    sceKernelDcacheWritebackAll();
    *Writer << IndexBytes;
    Writer->Serialize(IndexAndVertexBase, s32(IndexBytes));
    *Writer << TextureBytes;
    Writer->Serialize(TextureBase, s32(TextureBytes));
    // The order of the tables must match Load, as nothing in the stream says which table comes
    // next.
    WriteFixups(*Writer, TextureFixups);
    WriteFixups(*Writer, ClutFixups);
    WriteFixups(*Writer, VertexFixups);
    u32 VideoBytes = VramUsed();
    *Writer << VideoBytes;
    Writer->Serialize(static_cast<u8*>(sceGeEdramGetAddr()) + kVramWindowOffset, s32(VideoBytes));
    u32 BlockBytes = ListBytes();
    *Writer << BlockBytes;
    // Addresses patched into the block for this run do no harm in the file, because Load patches
    // the words named by the saved fixups again.
    Writer->Serialize(m_offlineDisplayList, s32(BlockBytes));
    WriteFixups(*Writer, CallFixups);
    PSPRenderPalette::GetInstance()->Save(*Writer);
    sceKernelDcacheWritebackAll();
    // The result of Close decides whether the archive counts as written.
    const bool Written = Writer->Close();
    delete Writer;
    return Written;
}

// Recording.

u32 PSPRenderOfflineDisplayList::RecordOffset() const
{
    // Gives the block offset of the next command to be written. Callers must take it before
    // sending the words the fixup is to patch.
    return host::GuWriteAddress() - host::GeAddress(m_offlineDisplayList);
}

// Opens a list that another list runs with CALL and that returns to its caller at the end. The
// returned offset identifies it, and the size passed on is what remains of the block.
u32 PSPRenderOfflineDisplayList::BeginList()
{
    const u32 Offset = ListBytes();
    sceGuStart(GU_CALL, m_writingPointerForDisplayList, QEL_SIZE_OF_STATIC_DISPLAYLIST - Offset);
    return Offset;
}

void PSPRenderOfflineDisplayList::EndList()
{
    const u32 Bytes = u32(sceGuFinish());
    // Rounding to 64 starts the next list on a cache line of its own; a list of 100 bytes moves
    // the position by 128.
    m_writingPointerForDisplayList += RoundUp(Bytes, 64);
    // A list recorded after the tables were applied is patched at once:
    // otherwise its calls, vertices, textures and palettes stay at address 0.
    if (bFixupsApplied) ApplyNewFixups();
    // More than 100,000 bytes must remain after every list, which gives the next one room before
    // the block's end.
    check(QEL_SIZE_OF_STATIC_DISPLAYLIST - (m_writingPointerForDisplayList - m_offlineDisplayList) > 100000);
}

u8* PSPRenderOfflineDisplayList::AllocIndexAndVertex(u32 amountOfMemory)
{
    // The comparison is strict, so a request that would fill the pool to the last byte is refused.
    check(amountOfMemory + m_writingIndexAndVertex < m_writingIndexAndVertexMaximum);
    u8* Result = m_writingIndexAndVertex;
    // Keeps the next allocation on a 4-byte boundary: 10 bytes advance the position by 12.
    m_writingIndexAndVertex += RoundUp(amountOfMemory, 4);
    return Result;
}

// Tries the video-memory window first and falls back to the pool when the window is too full.
// Vertices in the window are saved with the video-memory image, those in the pool with the vertex
// data.
u8* PSPRenderOfflineDisplayList::AllocVertexBuffer(u32 Bytes)
{
    if (VramWritePointer + Bytes < VramEnd)
    {
        u8* Result = VramWritePointer;
        VramWritePointer += RoundUp(Bytes, 4);
        return Result;
    }
    return AllocIndexAndVertex(Bytes);
}

u8* PSPRenderOfflineDisplayList::AllocTexture(u32 amountOfBytes)
{
    check(amountOfBytes + m_writingTexture < m_maximumTexture);
    u8* Result = m_writingTexture;
    // The GE needs texture and palette addresses on 16-byte boundaries.
    m_writingTexture += RoundUp(amountOfBytes, 16);
    return Result;
}

u8* PSPRenderOfflineDisplayList::GetClutAddress(UTexture* Texture) const
{
    // The handle is the palette's offset in the texture pool, and 0 stands for no palette.
    if (!Texture || !Texture->Palette || !Texture->Palette->m_palleteHandle) return nullptr;
    return TextureBase + Texture->Palette->m_palleteHandle;
}

void PSPRenderOfflineDisplayList::RecordDraw(s32 Primitive, u32 VertexType, s32 Count, const void* Indices,
                                             const void* Vertices)
{
    sceGuSendCommandi(VTYPE, VertexType);
    FPSPVertexFixup Fixup;
    // Taken after VTYPE is sent, so the offset names the first of the four reserved words.
    Fixup.BlockOffset = RecordOffset();
    // Pool data (the uncached view) is kept as an offset, anything else as
    // its negated address.
    const u8* V = static_cast<const u8*>(Vertices);
    Fixup.VertexReference =
        (appPointerToWord(V) & kUncached) ? s32(V - IndexAndVertexBase) : -s32(appPointerToWord(V));
    // Indices must come from the pool. Offset 0 is valid there, so -1 marks their absence.
    Fixup.IndexReference = Indices ? s32(static_cast<const u8*>(Indices) - IndexAndVertexBase) : -1;
    // These words become BASE, IADDR, BASE and VADDR. They must stand before PRIM, which starts
    // the draw with the addresses set by then.
    for (s32 W = 0; W < kVertexWords; ++W)
        sceGuSendCommandi(NOP, 0);
    // The primitive type sits in bits 16 to 18 and the count in the low 16 bits: type 3 with 300
    // vertices gives 0x3012C.
    sceGuSendCommandi(PRIM, u32(Primitive & 7) << 16 | (u32(Count) & 0xFFFF));
    VertexFixups.AddItem(Fixup);
}

void PSPRenderOfflineDisplayList::RecordTexture(s32 Width, s32 Height, s32 BufferWidth, u32 TextureOffset)
{
    // The offset is read before TBP0 is sent, so the fixup covers TBP0 and TBW0.
    TextureFixups.AddItem({RecordOffset(), u32(BufferWidth), TextureOffset});
    sceGuSendCommandi(TBP0, 0);
    sceGuSendCommandi(TBW0, u32(BufferWidth));
    // Sizes are sent as powers of two, height in the upper byte: 256 x 128 gives 0x0708.
    sceGuSendCommandi(TSIZE0, u32(Log2(Height)) << 8 | u32(Log2(Width)));
    // Drops cached texels, which would otherwise still be those of the texture bound before.
    sceGuSendCommandi(TFLUSH, 0);
}

void PSPRenderOfflineDisplayList::RecordClut(s32 Blocks, const u8* Palette)
{
    // Palette must point into the texture pool, since just its offset from TextureBase is kept.
    ClutFixups.AddItem({RecordOffset(), u32(Palette - TextureBase)});
    sceGuSendCommandi(CBP, 0);
    sceGuSendCommandi(CBW, 0);
    // Loads the palette from the address set by the two words before it. A block is 32 bytes, so
    // 256 colours of 32 bits take 32 blocks.
    sceGuSendCommandi(CLOAD, u32(Blocks) & 0x3F);
}

void PSPRenderOfflineDisplayList::RecordCall(u32 TargetOffset)
{
    CallFixups.AddItem({RecordOffset(), TargetOffset});
    sceGuSendCommandi(BASE, 0);
    sceGuSendCommandi(CALL, 0);
}

// Meshes.

void PSPRenderOfflineDisplayList::RecordMeshList(PSPMeshDisplayList* Record, u32 RenderFlags,
                                                 const FPSPRecordSection* Sections, s32 Count,
                                                 bool WithGlowAndBlend)
{
    sceGuEnable(GU_LIGHTING);
    // Pass 0 records the opaque sections and pass 1 the blended ones, so blended surfaces mix with
    // what lies behind them. Sections opaque, blended, opaque are called in the order 0, 2, 1.
    for (s32 Pass = 0; Pass < 2; ++Pass)
        for (s32 Index = 0; Index < Count; ++Index)
        {
            UMaterial* Material = Sections[Index].Material;
            // A section without a material counts as opaque and is called with whatever state the
            // section before it left.
            const s32 Blended = Material && Material->NeedsBlending() ? 1 : 0;
            if (Blended != Pass) continue;
            if (Material) RecordMaterial(Material);
            if (WithGlowAndBlend)
            {
                UEGlow* Glow = FindGlowModifier(Material);
                if (Glow)
                {
                    // The palette slot is stored in the modifier, so a glow shared by several
                    // sections or meshes adds its colour once.
                    if (Glow->PaletteIndex == UEGlow::kNoPaletteSlot)
                        Glow->PaletteIndex = PSPRenderPalette::GetInstance()->AddColor(
                            Glow->Color.B, Glow->Color.G, Glow->Color.R, Glow->Color.A);
                    sceGuStencilFunc(GU_ALWAYS, Glow->PaletteIndex, 0xFF);
                    // Must follow RecordMaterial, whose blend state can switch the alpha test off
                    // again.
                    sceGuEnable(GU_ALPHA_TEST);
                    sceGuAlphaFunc(GU_GREATER, kGlowAlphaReference, 0xFF);
                }
                else
                    sceGuStencilFunc(GU_ALWAYS, 0, 0xFF);
                // Overrides the blending the material has just set, so it too has to come after
                // RecordMaterial.
                if (RenderFlags & 1)
                {
                    sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
                    sceGuEnable(GU_BLEND);
                }
            }
            RecordCall(Sections[Index].ListOffset);
        }
    // Puts the stencil reference back to 0, so drawing after this list does not inherit the last
    // glow's index.
    sceGuStencilFunc(GU_ALWAYS, 0, 0xFF);
    sceGuDisable(GU_LIGHTING);
    // Closes the list its caller opened with BeginList; neither caller calls EndList itself.
    EndList();
    (void)Record;
}

void PSPRenderOfflineDisplayList::RecordStaticMesh(PSPMeshDisplayList* Record, u32 RenderFlags,
                                                   const FPSPRecordSection* Sections, s32 Count)
{
    if (!Record) appFailedCheck("staticMesh->m_displayList");
    // Flag 2 without flag 1 means no whole-mesh list, which an offset of 0 records.
    if ((RenderFlags & 2) && !(RenderFlags & 1))
    {
        Record->m_MeshDisplayList = 0;
        return;
    }
    // Set just for the recording, so that RecordBitmapState can withdraw this mesh's list when a
    // material cannot be held in it.
    CurrentMeshList = Record;
    Record->ListOffset = BeginList();
    RecordMeshList(Record, RenderFlags, Sections, Count, true);
    CurrentMeshList = nullptr;
}

void PSPRenderOfflineDisplayList::RecordMeshInstance(PSPMeshDisplayList* Record, u32 RenderFlags,
                                                     const FPSPRecordSection* Sections, s32 Count)
{
    // A missing record is skipped quietly here, whereas RecordStaticMesh treats it as a failed
    // check.
    if (!Record) return;
    if (Record->m_MeshDisplayList) appFailedCheck("meshInstance->m_displayList->m_MeshDisplayList == NULL");
    if ((RenderFlags & 2) && !(RenderFlags & 1)) return;
    CurrentMeshList = Record;
    const u32 Offset = BeginList();
    // Instances are recorded without the glow stencil values and without the forced blending.
    RecordMeshList(Record, RenderFlags, Sections, Count, false);
    Record->m_MeshDisplayList = Offset;
    CurrentMeshList = nullptr;
}

void PSPRenderOfflineDisplayList::SaveMeshListOffsets(FArchive& Ar, const PSPSectionDisplayList* Sections,
                                                      s32 Count, u32& MeshWord)
{
    for (s32 Index = 0; Index < Count; ++Index)
    {
        // Copied because the archive operator needs a variable it may write to, while the sections
        // are const.
        u32 Offset = Sections[Index].ListOffset;
        Ar << Offset;
    }
    Ar << MeshWord;
}

void PSPRenderOfflineDisplayList::LoadMeshListOffsets(FArchive& Ar, PSPSectionDisplayList* Sections,
                                                      s32 Count, u32& MeshWord)
{
    // The stream holds no count, so Count must equal the one used when saving; otherwise MeshWord
    // is read from the wrong place.
    for (s32 Index = 0; Index < Count; ++Index)
    {
        // Resets the whole entry first, because the stream restores only the offset.
        Sections[Index] = PSPSectionDisplayList{};
        Ar << Sections[Index].ListOffset;
    }
    Ar << MeshWord;
}

void PSPRenderOfflineDisplayList::ReleaseInstanceData(FArray& Data)
{
    // With both counts at 0, Realloc releases the storage whatever the element size. No element
    // destructors run, so this suits plain data.
    Data.Num = 0;
    Data.Max = 0;
    Data.Realloc(1);
}

// Textures and materials.

u32* PSPRenderOfflineDisplayList::RecordTextureSetup(UTexture* Texture)
{
    // The caller receives this heap word, which holds the offset of the new list; nothing here
    // keeps or frees it.
    u32* Record = new u32(0);
    *Record = BeginList();
    RecordTextureCommands(Texture);
    EndList();
    return Record;
}

// Looks for a shader first, then a combiner, then a plain bitmap. The combiner search gets no
// record, so it is a mere test that leaves the collected state alone.
void PSPRenderOfflineDisplayList::RecordMaterial(UMaterial* Material)
{
    PSPMaterialRecord Record;
    Record.Init();
    if (UMaterial* Shader = FindMaterialThroughModifiers4(Material, &Record))
    {
        RecordShaderMaterial(static_cast<UShader*>(Shader), Record);
        return;
    }
    const bool HasCombiner = FindMaterialThroughModifiers5(Material, nullptr) != nullptr;
    if (!HasCombiner)
    {
        if (UMaterial* Bitmap = FindMaterialThroughModifiers3(Material, &Record))
        {
            RecordBitmapState(static_cast<UBitmapMaterial*>(Bitmap), Record);
            RecordBlendState(Record);
            return;
        }
        // A material in which none of the searches finds anything is passed over without
        // recording; the remaining cases are fatal.
        if (!FindMaterialThroughModifiers6(Material, nullptr)) return;
    }
    // Combiners and blended bitmaps cannot be recorded.
    appFailedCheck("0");
}

void PSPRenderOfflineDisplayList::RecordBitmapState(UBitmapMaterial* Bitmap, PSPMaterialRecord& Record)
{
    // Animated bitmaps, texture matrices and bitmaps that are no engine
    // texture change per draw: the whole-mesh list cannot hold them.
    UTexture* Texture = UTexture::CastObject(Bitmap);
    if (Bitmap->IsAnimated() || (Record.Flags & PSPMaterialRecord::kMatrixSet) || !Texture)
    {
        // Withdraws the whole-mesh list while recording goes on, so the list is still closed in
        // the usual way.
        if (CurrentMeshList) CurrentMeshList->m_MeshDisplayList = 0;
        return;
    }
    if (Texture->TextureFlags & TF_Alpha)
    {
        // The texture's alpha flag selects mode 2 only if the modifiers chose no mode. A texture
        // with both flags is treated as alpha and gets no alpha test here.
        if (Record.BlendMode == 0) Record.BlendMode = 2;
    }
    else if (Texture->TextureFlags & TF_Masked)
        Record.Flags |= PSPMaterialRecord::kAlphaTest;
    RecordTextureCommands(Texture);
    sceGuTexWrap(Bitmap->UWrapMode == 1 ? GU_CLAMP : GU_REPEAT,
                 Bitmap->VWrapMode == 1 ? GU_CLAMP : GU_REPEAT);
    sceGuTexOffset(0.0f, 0.0f);
}

void PSPRenderOfflineDisplayList::RecordBlendState(const PSPMaterialRecord& Record)
{
    u8 Mode = Record.BlendMode;
    bool DepthWrite = (Record.Flags & PSPMaterialRecord::kDepthWrite) != 0;
    bool AlphaTest = (Record.Flags & PSPMaterialRecord::kAlphaTest) != 0;
    // Mode 8 is recorded as mode 2 with the alpha test forced on, and so loses its depth writes
    // below.
    if (Mode == 8)
    {
        Mode = 2;
        AlphaTest = true;
    }
    // Surfaces drawn in these modes leave the depth buffer alone, so they do not hide what is
    // drawn behind them later.
    if (Mode == 2 || Mode == 4 || Mode == 6) DepthWrite = false;
    PSPRenderState::SendBlendMode(Mode, false);
    // The depth range is inverted: nearer is larger.
    if (DepthWrite)
    {
        // The argument is a mask, so 0 allows depth writes and 1 blocks them.
        sceGuDepthMask(0);
        sceGuEnable(GU_DEPTH_TEST);
        // Without a depth test the function becomes GU_ALWAYS and the test stays enabled, because
        // the GE writes no depth while it is off.
        sceGuDepthFunc(Record.DepthTest ? GU_GEQUAL : GU_ALWAYS);
    }
    else
    {
        sceGuDepthMask(1);
        if (Record.DepthTest)
        {
            sceGuEnable(GU_DEPTH_TEST);
            sceGuDepthFunc(GU_GEQUAL);
        }
        else
            sceGuDisable(GU_DEPTH_TEST);
    }
    if (AlphaTest)
    {
        sceGuEnable(GU_ALPHA_TEST);
        sceGuAlphaFunc(GU_GREATER, kMaskedAlphaReference, 0xFF);
    }
    else
        sceGuDisable(GU_ALPHA_TEST);
}

void PSPRenderOfflineDisplayList::RecordCombiner(UMaterial* Combiner, PSPMaterialRecord& Record)
{
    // The bitmap's own flags change only the copy. The blend state below comes from the combiner's
    // record, so a texture's alpha or mask flag does not affect it.
    PSPMaterialRecord Copy = Record;
    UMaterial* Bitmap = PSPFirstCombinerBitmap(Combiner, Copy);
    // Without a bitmap neither texture nor blend state is recorded, and the earlier state stays in
    // force.
    if (!Bitmap) return;
    RecordBitmapState(static_cast<UBitmapMaterial*>(Bitmap), Copy);
    RecordBlendState(Record);
}
