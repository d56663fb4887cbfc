// Recorded display lists: allocation and list bounds, fixups, the ".dsl"
// archive written and loaded back (with broken files refused), and texture
// preparation and set-up recording.
#include "core/base/launcher_services.h"
#include "core/io/archive.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/tests/support/object_fixture.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/render/render_palette.h"
#include "platform/psp/render/render_backend.h"
#include "platform/psp/tests/support/offline_lists_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace host::ge;
using Lists = PSPRenderOfflineDisplayList;

namespace
{
// The name given to the list code and also the key under which the tests find or plant the file in
// Files.
constexpr const char* kFile = "Map.dsl";

// Adds an in-memory file store to the base fixture, whose L is the singleton being recorded. A
// load or a destroy replaces that singleton, so tests that do either set L anew or to null instead
// of leaving it on the old object.
class OfflineLists : public OfflineListsTest
{
protected:
    void SetUp() override
    {
        OfflineListsTest::SetUp();
        Lists::SetFileManager(&Files);
        Lists::SetFileName(kFile);
    }
    void TearDown() override
    {
        // Files is a member of this fixture and dies with it, so the list code must let go of the
        // pointer first.
        Lists::SetFileManager(nullptr);
        OfflineListsTest::TearDown();
    }
    template <class T> T* Make()
    {
        // Count gives each object of a test its own name, O0, O1 and so on, within one shared
        // package.
        return new (UObject::FindOrCreatePackage(nullptr, FName::FromText("OfflineTests", 1)),
                    FName::FromText(("O" + std::to_string(Count++)).c_str(), 1)) T;
    }
    // Makes a texture with a single mip level. Bytes is independent of the size and format, so a
    // test can supply too little data. The fill starts 1, 8, 15, and later checks for untouched
    // data look for that leading 1.
    UTexture* MakeTexture(u8 Format, s32 Width, s32 Height, s32 Bytes)
    {
        UTexture* Texture = Make<UTexture>();
        Texture->KindFlags = MK_Texture | MK_Bitmap;
        Texture->Format = Format;
        Texture->USize = Width;
        Texture->VSize = Height;
        FMipLevel& Mip = Texture->Mips[Texture->Mips.Add()];
        Mip.USize = Width;
        Mip.VSize = Height;
        for (s32 I = 0; I < Bytes; ++I)
            Mip.DataArray.Array.AddItem(u8(I * 7 + 1));
        return Texture;
    }
    // Lists are named by their byte offset in the block, and this gives the raw words there.
    // Offset has to be a multiple of 4.
    u32* At(u32 Offset) const { return reinterpret_cast<u32*>(Lists::GetSingleton()->Block() + Offset); }
    std::vector<Decoded> Decode(u32 Offset) const
    {
        return DecodeList(host::GeAddress(Lists::GetSingleton()->Block() + Offset)).Commands;
    }
    // A list holding one non-indexed draw of Vertices.
    u32 RecordDrawList(const void* Indices, const void* Vertices)
    {
        // The offset is taken at the start and returned after the list is closed, since it is what
        // RecordCall and the mesh sections refer to.
        const u32 Offset = L->BeginList();
        L->RecordDraw(GU_TRIANGLES, 0x11F, 3, Indices, Vertices);
        L->EndList();
        return Offset;
    }

    FMemoryFileManager Files;
    int Count = 0;
};

TEST_F(OfflineLists, TheBackEndOffersTheListPartsOnlyWhileTheListsExist)
{
    // Reached with no render device: the launcher makes the lists before it.
    EXPECT_EQ(RenderBackendFor(RBP_OfflineLists | RBP_TextureSetUp | RBP_Palette), &GPSPRenderBackend);
    EXPECT_EQ(RenderBackendFor(RBP_TransformState), nullptr) << "no render interface, no drawing";
    EXPECT_EQ(RenderBackendFor(RBP_Palette)->AddColor(1, 2, 3, 4), 255) << "the console's palette";
    Lists::DestroySingleton();
    EXPECT_EQ(RenderBackendFor(RBP_OfflineLists), nullptr);
    EXPECT_EQ(RenderBackendFor(RBP_TextureSetUp), nullptr);
    EXPECT_EQ(RenderBackendFor(RBP_Palette), nullptr);
    // L still points at the singleton destroyed above, so a new one is made for the teardown to
    // work with.
    L = Lists::CreateForRecording();
}

TEST_F(OfflineLists, PoolsAndTheVideoWindowHandOutAlignedSpace)
{
    EXPECT_EQ(RenderBackendFor(RBP_OfflineLists | RBP_TextureSetUp), &GPSPRenderBackend);
    EXPECT_EQ(GPSPOfflineBlockBase, L->Block());
    EXPECT_NE(RenderBackendFor(RBP_Palette), nullptr);

    u8* First = L->AllocIndexAndVertex(6);
    EXPECT_NE(reinterpret_cast<uintptr_t>(First) & 0x40000000, 0u) << "the pool's uncached view";
    // Sizes are rounded up: 6 bytes take 8, so the next block starts at First + 8. The texture
    // pool rounds more coarsely, and 20 bytes take 32.
    EXPECT_EQ(L->AllocIndexAndVertex(4), First + 8);
    EXPECT_EQ(L->AllocTexture(20), L->TextureBase + Lists::kTextureStart);
    EXPECT_EQ(L->AllocTexture(4), L->TextureBase + Lists::kTextureStart + 32);

    u8* Vram = L->AllocVertexBuffer(100);
    EXPECT_EQ(Vram, static_cast<u8*>(sceGeEdramGetAddr()) + Lists::kVramWindowOffset);
    // What no longer fits the window comes from the pool, kept as a pool offset.
    u8* Pooled = L->AllocVertexBuffer(Lists::kVramWindowBytes);
    EXPECT_EQ(Pooled, First + 12);
    RecordDrawList(nullptr, Pooled);
    RecordDrawList(nullptr, Vram);
    ASSERT_EQ(L->VertexFixups.Num(), 2);
    // The sign tells the two kinds apart: zero or more is an offset into the pool, a negative
    // value is the negated absolute address in video memory.
    EXPECT_EQ(L->VertexFixups[0].VertexReference, 12);
    EXPECT_EQ(L->VertexFixups[1].VertexReference, -s32(u32(uintptr_t(Vram))));

    ScopedThrowingHalt Halt;
    // Asking for a whole pool must fail, because earlier requests have already used part of it.
    EXPECT_THROW(L->AllocIndexAndVertex(Lists::kIndexAndVertexBytes), FFatalCheckFailed);
    EXPECT_THROW(L->AllocTexture(Lists::kTextureBytes), FFatalCheckFailed);
}

TEST_F(OfflineLists, EndListRoundsToSixtyFourAndKeepsMoreThan100000BytesFree)
{
    // 17 words and the closing RET: 72 bytes, 8 past a boundary.
    const u32 Offset = L->BeginList();
    EXPECT_EQ(Offset, Lists::kListStart);
    for (int I = 0; I < 17; ++I)
        sceGuSendCommandi(NOP, 0);
    L->EndList();
    EXPECT_EQ(L->ListBytes(), Lists::kListStart + 128);

    // A list that leaves exactly 100,000 bytes is refused; one more byte of
    // room passes.
    ScopedThrowingHalt Halt;
    // Leaves 100,128 bytes. Each short list below is a NOP and a RET, 8 bytes counted as 64, so
    // the first leaves 100,064 and passes, and the second leaves exactly 100,000 and is refused.
    L->m_writingPointerForDisplayList = L->Block() + Lists::QEL_SIZE_OF_STATIC_DISPLAYLIST - 100000 - 128;
    L->BeginList();
    sceGuSendCommandi(NOP, 0);
    L->EndList();
    EXPECT_EQ(Lists::QEL_SIZE_OF_STATIC_DISPLAYLIST - L->ListBytes(), 100064u);
    L->BeginList();
    sceGuSendCommandi(NOP, 0);
    EXPECT_THROW(L->EndList(), FFatalCheckFailed);
}

TEST_F(OfflineLists, FixupsPatchAddressesAndPlaceholders)
{
    u8* Indices = L->AllocIndexAndVertex(16);
    u8* Vertices = L->AllocIndexAndVertex(64);
    const u32 NoIndices = RecordDrawList(nullptr, Vertices);
    const u32 Indexed = RecordDrawList(Indices, Vertices);
    // The set-up list is laid out by size: the texture part fills 16 bytes, the colour table part
    // 12, and the call starts at byte 28. The offsets in the checks below depend on this order.
    const u32 Setup = L->BeginList();
    L->RecordTexture(64, 32, 64, 0x40);
    L->RecordClut(32, L->TextureBase + 0x80);
    L->RecordCall(NoIndices);
    L->EndList();
    // Until this call the address words are not final. Finalize goes through the recorded fixups
    // and writes the real addresses into the lists.
    L->Finalize();

    // Index reference -1: BASE 0 and IADDR 0.
    EXPECT_EQ(L->VertexFixups[0].IndexReference, -1);
    EXPECT_EQ(At(NoIndices + 4)[0], 0x10000000u);
    EXPECT_EQ(At(NoIndices + 4)[1], 0x02000000u);
    const u32 V = host::GeAddress(Vertices);
    // An address is split over two commands: BASE takes bits 24 to 27, moved down to bit 16, and
    // VADDR the low 24 bits. For example, 0x09123456 becomes 0x10090000 and 0x01123456.
    EXPECT_EQ(At(NoIndices + 4)[2], 0x10000000u | ((V >> 24) << 16));
    EXPECT_EQ(At(NoIndices + 4)[3], 0x01000000u | (V & 0xFFFFFF));
    EXPECT_EQ(At(Indexed + 4)[1], 0x02000000u | (host::GeAddress(Indices) & 0xFFFFFF));

    const u32 T = host::GeAddress(L->TextureBase + 0x40);
    const u32 P = host::GeAddress(L->TextureBase + 0x80);
    EXPECT_EQ(At(Setup)[0], 0xA0000000u | (T & 0xFFFFFF));
    // TBW0 shares its word between the upper address bits and the buffer width, so patching the
    // address must leave the 64 in place.
    EXPECT_EQ(At(Setup)[1], 0xA8000000u | ((T >> 24) << 16) | 64);
    // The size is held as powers of two, height above width: 32 is 2^5 and 64 is 2^6.
    EXPECT_EQ(At(Setup)[2], Word(TSIZE0, 5 << 8 | 6));
    EXPECT_EQ(At(Setup + 16)[0], 0xB0000000u | (P & 0xFFFFFF));
    EXPECT_EQ(At(Setup + 16)[1], 0xB1000000u | ((P >> 24) << 16));
    EXPECT_EQ(At(Setup + 16)[2], Word(CLOAD, 32));
    const u32 Target = host::GeAddress(L->Block() + NoIndices);
    EXPECT_EQ(At(Setup + 28)[0], 0x10000000u | ((Target >> 24) << 16));
    EXPECT_EQ(At(Setup + 28)[1], 0x0A000000u | (Target & 0xFFFFFF));

    // Puts one fixed address in place of the real texture and palette addresses. The width of 64
    // beside the upper address bits survives this too.
    L->WritePlaceholderFixups();
    EXPECT_EQ(At(Setup)[0], 0xA0EB8100u);
    EXPECT_EQ(At(Setup)[1], 0xA8090000u | 64);
    EXPECT_EQ(At(Setup + 16)[0], 0xB0EB8100u);
    EXPECT_EQ(At(Setup + 16)[1], 0xB1090000u);
}

// A decoded list with each address replaced by the first bytes it points
// at, so lists over different memory compare equal when they mean the same.
struct FMeaning
{
    uint8_t Op;
    uint32_t Argument;
    std::vector<u8> Bytes;
    // Compares all three fields, so two commands are equal when opcode, remaining argument and the
    // bytes pointed at agree.
    bool operator==(const FMeaning&) const = default;
};
std::vector<FMeaning> Meaning(const std::vector<Decoded>& Commands)
{
    std::vector<FMeaning> Out;
    uint32_t Base = 0;
    for (size_t I = 0; I < Commands.size(); ++I)
    {
        const Decoded& C = Commands[I];
        FMeaning M{C.Op, C.Argument, {}};
        uint32_t Address = 0;
        if (C.Op == BASE) Base = C.Argument;
        // BASE holds for the commands after it, so the last one seen supplies the upper bits: a
        // base of 0x090000 turns argument 0x123456 into 0x09123456.
        if (C.Op == VADDR || C.Op == IADDR) Address = ((Base & 0x0F0000) << 8) | C.Argument;
        // Texture and palette addresses have their upper bits in the command after them, TBW0 or
        // CBW, so this looks one command ahead.
        if ((C.Op == TBP0 || C.Op == CBP) && I + 1 < Commands.size())
            Address = ((Commands[I + 1].Argument & 0x0F0000) << 8) | C.Argument;
        // These arguments depend on where memory was allocated and would differ after a load. A
        // CALL keeps only its opcode, as its target is not followed here; the called list is
        // compared on its own.
        if (C.Op == BASE || C.Op == VADDR || C.Op == IADDR || C.Op == TBP0 || C.Op == CBP || C.Op == CBW ||
            C.Op == CALL)
            M.Argument = 0;
        // Drops the upper address bits but keeps the buffer width, which has to be the same after
        // the load.
        if (C.Op == TBW0) M.Argument &= 0xFFFF;
        // A draw without indices has address 0 and therefore no bytes to compare.
        if (Address)
        {
            const u8* At = static_cast<const u8*>(host::GeToHost(Address));
            if (At) M.Bytes.assign(At, At + 16);
        }
        Out.push_back(M);
    }
    return Out;
}

TEST_F(OfflineLists, ArchiveRoundTripReproducesTheLists)
{
    // A texture set-up, a section list drawing from the pool and the video
    // window, and a mesh list calling the section.
    UTexture* Texture = MakeTexture(0, 16, 8, 128);
    Texture->Palette = Make<UPalette>();
    Texture->Palette->Colors.AddZeroed(256);
    Texture->Palette->Colors[3] = FColor{1, 2, 3, 4};
    u32* SetupRecord = L->RecordTextureSetup(Texture);
    u8* Vertices = L->AllocIndexAndVertex(48);
    u8* Indices = L->AllocIndexAndVertex(6);
    u8* VramVertices = L->AllocVertexBuffer(48);
    for (int I = 0; I < 48; ++I)
    {
        // The pool and the video window get different patterns, so a vertex address resolved to
        // the wrong memory shows up as different bytes.
        Vertices[I] = u8(I);
        VramVertices[I] = u8(100 + I);
    }
    // Three little-endian 16-bit indices: 0, 1 and 2.
    std::memcpy(Indices, "\0\0\1\0\2\0", 6);
    const u32 Section = L->BeginList();
    L->RecordDraw(GU_TRIANGLES, 0x11F, 3, Indices, Vertices);
    L->RecordDraw(GU_TRIANGLES, 0x11F, 3, nullptr, VramVertices);
    L->EndList();
    PSPMeshDisplayList Mesh;
    // 1 asks for a whole-mesh list. RecordStaticMesh sets the word to 0 when the mesh may not have
    // one, which is why it is checked again after the call.
    Mesh.m_MeshDisplayList = 1;
    const FPSPRecordSection Sections[] = {{Texture, Section}};
    L->RecordStaticMesh(&Mesh, 0, Sections, 1);
    EXPECT_EQ(Mesh.m_MeshDisplayList, 1u);
    PSPRenderPalette::GetInstance()->AddColor(10, 20, 30, 255);
    L->ReportUsage();
    L->Finalize();

    // Offsets count from the start of the block, so they still name the same lists after the block
    // is loaded at another address.
    const std::vector<u32> Offsets = {*SetupRecord, Section, Mesh.ListOffset};
    std::vector<std::vector<FMeaning>> Recorded;
    // The meanings are taken before the archive is written, while the lists still hold the real
    // addresses from Finalize.
    for (u32 Offset : Offsets)
        Recorded.push_back(Meaning(Decode(Offset)));
    ASSERT_TRUE(L->WriteArchive(6 * 1048576));
    ASSERT_TRUE(Files.Exists(kFile));
    const u32 Palette0 = PSPRenderPalette::GetInstance()->GetEntry(255);

    // The video window is reloaded from the file too.
    std::memset(VramVertices, 0, 48);
    PSPRenderPalette::GetInstance()->Reset();
    ASSERT_TRUE(Lists::GenerateSingletonFromArchive());
    Lists* Loaded = Lists::GetSingleton();
    EXPECT_EQ(Loaded->LoadedFromFile, 1);
    EXPECT_EQ(GPSPOfflineBlockBase, Loaded->Block());
    EXPECT_EQ(Loaded->CallFixups.Num(), 0) << "applied and dropped";
    for (size_t I = 0; I < Offsets.size(); ++I)
    {
        const std::vector<FMeaning> Now = Meaning(Decode(Offsets[I]));
        // Stops the test on a length mismatch, because the loop below indexes both lists by the
        // same count.
        ASSERT_EQ(Now.size(), Recorded[I].size()) << "list " << I;
        for (size_t C = 0; C < Now.size(); ++C)
            EXPECT_EQ(Now[C], Recorded[I][C])
                << "list " << I << " command " << C << " " << CommandName(Now[C].Op);
    }
    EXPECT_EQ(PSPRenderPalette::GetInstance()->GetEntry(255), Palette0);
    L = nullptr;
}

// The file's fields, written in order; tests break one at a time.
struct FDslFile
{
    // These default sizes set the bounds the broken cases step over: 64 pool bytes, 128 texture
    // bytes, a 32-byte video image and a block of 32 words, or 128 bytes.
    std::vector<u8> Pool = std::vector<u8>(64, 1);
    std::vector<u8> Textures = std::vector<u8>(128, 2);
    std::vector<FPSPTextureFixup> TextureFixups;
    std::vector<FPSPClutFixup> ClutFixups;
    std::vector<FPSPVertexFixup> VertexFixups;
    u32 VramSize = 32;
    std::vector<u32> Block = std::vector<u32>(32, Word(NOP, 0));
    std::vector<FPSPCallFixup> CallFixups;
    // Bytes cut off the end of the finished file, while the sizes written inside it stay as they
    // were. It must not exceed the file's length.
    s32 Truncate = 0;

    std::vector<u8> Bytes() const
    {
        TArray<u8> Out;
        FArrayWriter W(Out);
        W.Saving = 1;
        // A plain 32-bit byte count followed by the raw bytes. The tables below use a packed count
        // instead, followed by the entries as they lie in memory.
        auto Blob = [&W](const void* Data, u32 Size)
        {
            W << Size;
            W.Serialize(const_cast<void*>(Data), s32(Size));
        };
        auto Table = [&W](const auto& Entries)
        {
            FPackedIndex Count{s32(Entries.size())};
            W << Count;
            // Takes a copy of each entry, because Serialize wants a pointer it may write through
            // and the tables are const here.
            for (auto Entry : Entries)
                W.Serialize(&Entry, s32(sizeof(Entry)));
        };
        Blob(Pool.data(), u32(Pool.size()));
        Blob(Textures.data(), u32(Textures.size()));
        Table(TextureFixups);
        Table(ClutFixups);
        Table(VertexFixups);
        std::vector<u8> Vram(VramSize, 3);
        // The operator serves both directions and takes a reference it could change, hence the
        // cast; when writing, the value is only read.
        W << const_cast<u32&>(VramSize);
        W.Serialize(Vram.data(), s32(Vram.size()));
        Blob(Block.data(), u32(Block.size() * 4));
        Table(CallFixups);
        u32 Used = 0;
        W << Used;
        std::vector<u8> Result(Out.GetData(), Out.GetData() + Out.Num());
        Result.resize(Result.size() - size_t(Truncate));
        return Result;
    }
};

TEST_F(OfflineLists, FileWithoutCallFixupsLoadsItsBlockUntouched)
{
    FDslFile File;
    // A CALL with a made-up target. With no call fixup naming it, the word has to come through the
    // load unchanged.
    File.Block[5] = Word(CALL, 0x123456);
    Files.Files[kFile] = File.Bytes();
    ASSERT_TRUE(Lists::GenerateSingletonFromArchive());
    Lists* Loaded = Lists::GetSingleton();
    EXPECT_EQ(Loaded->BlockSize, 128u);
    EXPECT_EQ(std::memcmp(Loaded->Block(), File.Block.data(), 128), 0);
    EXPECT_EQ(Loaded->IndexAndVertexSize, 64u);
    EXPECT_EQ(Loaded->TextureSize, 128u);
    // The image is 32 bytes of the filler 3, so offset 31 is the last byte that must have reached
    // the window.
    EXPECT_EQ(static_cast<u8*>(sceGeEdramGetAddr())[Lists::kVramWindowOffset + 31], 3);
    EXPECT_TRUE(qelVolatileContains(Loaded->IndexAndVertexBase));
    L = nullptr;
}

TEST_F(OfflineLists, BrokenFilesAreRefused)
{
    const u32 Window = u32(uintptr_t(sceGeEdramGetAddr())) + Lists::kVramWindowOffset;
    struct FCase
    {
        const char* Name;
        // A plain function pointer, so the lambdas cannot capture anything and the window's
        // address is passed in instead.
        void (*Break)(FDslFile& File, u32 Window);
    } Cases[] = {
        {"video image past the window", [](FDslFile& F, u32) { F.VramSize = Lists::kVramWindowBytes + 4; }},
        {"pool larger than its pool",
         [](FDslFile& F, u32) { F.Pool.resize(Lists::kIndexAndVertexBytes + 4); }},
        {"sizes past the file's end", [](FDslFile& F, u32) { F.Truncate = 200; }},
        {"vertex fixup past the block",
         [](FDslFile& F, u32) {
             // A vertex fixup patches four words, so one at 120 would reach byte 136 of a 128-byte
             // block.
             F.VertexFixups.push_back({120, 0, -1});
         }},
        {"vertex reference past the pool",
         [](FDslFile& F, u32) {
             // The pool holds offsets 0 to 63, so 64 is the first one outside. The index case
             // below uses the same limit.
             F.VertexFixups.push_back({0, 64, -1});
         }},
        {"index reference past the pool",
         [](FDslFile& F, u32) {
             F.VertexFixups.push_back({0, 0, 64});
         }},
        {"absolute vertices outside the window",
         [](FDslFile& F, u32 W) {
             // The image fills 32 bytes from the window's start, so W + 32 is the first address
             // past it. The sound case further down uses + 16.
             F.VertexFixups.push_back({0, -s32(W + 32), -1});
         }},
        {"texture offset past the pool",
         [](FDslFile& F, u32) {
             F.TextureFixups.push_back({0, 16, 128});
         }},
        {"palette fixup past the block",
         [](FDslFile& F, u32) {
             F.ClutFixups.push_back({128, 0});
         }},
        {"call target past the block",
         [](FDslFile& F, u32) {
             // The patched word at 0 is within the block, but the target 128 is one past its last
             // byte.
             F.CallFixups.push_back({0, 128});
         }},
        {"unaligned call fixup",
         [](FDslFile& F, u32) {
             F.CallFixups.push_back({2, 0});
         }},
    };
    {
        // The sound cases load.
        FDslFile File;
        // Uses every kind of reference within its bounds: a negated video address, index offset 0,
        // a texture offset below 128 and a call target below 128.
        File.VertexFixups.push_back({8, -s32(Window + 16), 0});
        File.TextureFixups.push_back({16, 16, 64});
        File.CallFixups.push_back({24, 64});
        Files.Files[kFile] = File.Bytes();
        EXPECT_TRUE(Lists::GenerateSingletonFromArchive());
        // A load takes its pool from the volatile arena, so the arena is released before the next
        // one, whether the load succeeded or threw.
        qelVolatileRelease();
    }
    ScopedThrowingHalt Halt;
    for (const FCase& Case : Cases)
    {
        FDslFile File;
        // Each case starts from a fresh sound file, so the refusal can only come from the one
        // field that was broken.
        Case.Break(File, Window);
        Files.Files[kFile] = File.Bytes();
        EXPECT_THROW(Lists::GenerateSingletonFromArchive(), FFatalCheckFailed) << Case.Name;
        qelVolatileRelease();
    }
    Files.Files.clear();
    EXPECT_THROW(Lists::GenerateSingletonFromArchive(), FFatalCheckFailed) << "no file";
    L = nullptr;
}

TEST_F(OfflineLists, ArchiveSizeCheckComesBeforeTheWriter)
{
    const FPSPArchiveNeeds Fits = PSPArchiveNeeds(3 * 1048576, 1572864, 6 * 1048576);
    EXPECT_TRUE(Fits.Fits);
    // The need is 3,145,728 + 1,572,864 + 1,331,200 = 6,049,792 bytes, which lies between 5 MB
    // (5,242,880) and 6 MB (6,291,456).
    const FPSPArchiveNeeds Short = PSPArchiveNeeds(3 * 1048576, 1572864, 5 * 1048576);
    EXPECT_FALSE(Short.Fits);
    EXPECT_EQ(Short.Required, 3u * 1048576 + 1572864 + 0x145000);
    EXPECT_EQ(Short.IndexMB, 3);
    // Megabytes are cut to whole numbers for the report: 1.5 MB of textures shows as 1, and so
    // does the fixed part of about 1.27 MB.
    EXPECT_EQ(Short.TextureMB, 1);
    EXPECT_EQ(Short.ReservedMB, 1);

    ScopedThrowingHalt Halt;
    EXPECT_THROW(L->WriteArchive(0x145000), FFatalCheckFailed);
    EXPECT_EQ(Files.WritersCreated, 0) << "no truncated file";
    EXPECT_EQ(GUseVolatileMemory, 0);
    // The refused write leaves this global at 0, so it is set back for the tests that follow.
    GUseVolatileMemory = 1;
}

TEST_F(OfflineLists, ByteSwappedArchiveWritesCountsMostSignificantFirst)
{
    L->AllocIndexAndVertex(4)[0] = 0xAB;
    GSwapBytes = 1;
    // The largest 32-bit size, so the space check cannot be what decides this test.
    EXPECT_TRUE(L->WriteArchive(0xFFFFFFFF));
    // The flag is global, so it is cleared right after the write.
    GSwapBytes = 0;
    const std::vector<u8>& Bytes = Files.Files[kFile];
    ASSERT_GE(Bytes.size(), 5u);
    // The file begins with the pool's byte count, 4, and then the pool itself. Unswapped, the
    // count would read 4, 0, 0, 0.
    EXPECT_EQ((std::vector<u8>{Bytes[0], Bytes[1], Bytes[2], Bytes[3], Bytes[4]}),
              (std::vector<u8>{0, 0, 0, 4, 0xAB}));
}

TEST_F(OfflineLists, TextureExtentsFollowTheFormat)
{
    const struct
    {
        s32 Format, Width, Height, BufferWidth, SentHeight;
    } Cases[] = {
        {12, 16, 64, 32, 32}, {12, 8, 4, 32, 1}, {0, 8, 8, 16, 8}, {0, 64, 8, 64, 8}, {5, 8, 8, 8, 8}};
    for (const auto& C : Cases)
    {
        const FPSPTextureExtent E = PSPTextureExtent(C.Format, C.Width, C.Height);
        EXPECT_EQ(E.BufferWidth, C.BufferWidth) << C.Format << " " << C.Width;
        EXPECT_EQ(E.Height, C.SentHeight) << C.Format << " " << C.Width;
    }
    // The flag changes the answer for format 1, from four bytes a texel to the 16-bit layout. An
    // unknown format gives -1.
    EXPECT_EQ(PSPGePixelFormat(1, false), GU_PSM_8888);
    EXPECT_EQ(PSPGePixelFormat(1, true), GU_PSM_5650);
    EXPECT_EQ(PSPGePixelFormat(9, true), -1);
}

TEST_F(OfflineLists, PreparationConvertsToGeLayouts)
{
    // Texels of one row (fewer than 8 rows are not swizzled).
    const auto Level = [](UTexture* T) { return T->Mips[0].DataArray.Array.GetData(); };
    const auto Texel16 = [&](UTexture* T, int I)
    {
        u16 V;
        std::memcpy(&V, Level(T) + 2 * I, 2);
        return V;
    };
    UTexture* Rgb = MakeTexture(4, 2, 1, 6);
    std::memcpy(Level(Rgb), "\xFF\x00\x00\x00\x00\xFF", 6); // red, then blue
    PSPPrepareTextureData(Rgb);
    EXPECT_EQ(Rgb->Format, 2);
    EXPECT_EQ(Rgb->Mips[0].DataArray.Array.Num(), 4);
    // The GE keeps red in the low five bits and blue in the top five, so full red is 0x001F and
    // full blue 0xF800. Three bytes a texel become two, and the 6 bytes shrink to 4.
    EXPECT_EQ(Texel16(Rgb, 0), 0x001F);
    EXPECT_EQ(Texel16(Rgb, 1), 0xF800);

    UTexture* Rgba7 = MakeTexture(1, 2, 1, 8);
    std::memcpy(Level(Rgba7), "\x00\x00\x7F\x7F\x00\x7F\x00\x7F", 8); // blue, green, red, alpha
    PSPPrepareTextureData(Rgba7);
    EXPECT_EQ(Texel16(Rgba7, 0), 0x001F);
    // The channels have seven bits: 0x7F of green becomes 63, and 63 << 5 is 0x07E0.
    EXPECT_EQ(Texel16(Rgba7, 1), 0x07E0);

    UTexture* Rgb16 = MakeTexture(2, 1, 1, 2);
    std::memcpy(Level(Rgb16), "\x00\xF8", 2); // red on top
    PSPPrepareTextureData(Rgb16);
    EXPECT_EQ(Texel16(Rgb16, 0), 0x001F);

    UTexture* Dxt1 = MakeTexture(3, 4, 4, 8);
    std::memcpy(Level(Dxt1), "\x11\x22\x33\x44\xAA\xBB\xCC\xDD", 8);
    PSPPrepareTextureData(Dxt1);
    EXPECT_EQ(std::memcmp(Level(Dxt1), "\xAA\xBB\xCC\xDD\x11\x22\x33\x44", 8), 0) << "whole colour word kept";

    // Eight alpha bytes, then four colour bytes and four index bytes, numbered so that each byte's
    // new place can be read off.
    const char Block[] = "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xC0\xC1\xC2\xC3\xD0\xD1\xD2\xD3";
    UTexture* Dxt3 = MakeTexture(7, 4, 4, 16);
    std::memcpy(Level(Dxt3), Block, 16);
    PSPPrepareTextureData(Dxt3);
    // The GE wants the block's parts in reverse order: indices, colours, alpha. Within a part the
    // bytes keep their order.
    EXPECT_EQ(
        std::memcmp(Level(Dxt3), "\xD0\xD1\xD2\xD3\xC0\xC1\xC2\xC3\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7", 16), 0);
    UTexture* Dxt5 = MakeTexture(8, 4, 4, 16);
    std::memcpy(Level(Dxt5), Block, 16);
    PSPPrepareTextureData(Dxt5);
    // As for DXT3, but the alpha part is turned round as well: its six index bytes come before the
    // two end values A0 and A1.
    EXPECT_EQ(
        std::memcmp(Level(Dxt5), "\xD0\xD1\xD2\xD3\xC0\xC1\xC2\xC3\xA2\xA3\xA4\xA5\xA6\xA7\xA0\xA1", 16), 0);

    UTexture* Rgba8 = MakeTexture(5, 1, 1, 4);
    std::memcpy(Level(Rgba8), "\x01\x02\x03\x04", 4);
    PSPPrepareTextureData(Rgba8);
    // Red and blue change places while green and alpha stay.
    EXPECT_EQ(std::memcmp(Level(Rgba8), "\x03\x02\x01\x04", 4), 0);

    // 8-bit indexed, 16 x 8: swizzled into 16-byte x 8-row blocks.
    UTexture* Indexed = MakeTexture(0, 32, 8, 256);
    for (int I = 0; I < 256; ++I)
        Level(Indexed)[I] = u8(I);
    PSPPrepareTextureData(Indexed);
    // A row is 32 bytes, two blocks wide, and each byte holds its old position. Byte 16 of the
    // result is therefore old byte 32, the start of row 1, and the second block at 128 starts with
    // old byte 16.
    EXPECT_EQ(Level(Indexed)[16], 32) << "row 1 of the first block";
    EXPECT_EQ(Level(Indexed)[128], 16) << "the second block";

    // Short data, unknown formats and "not prepared" textures stay as they are.
    UTexture* Short = MakeTexture(4, 4, 4, 5);
    PSPPrepareTextureData(Short);
    EXPECT_EQ(Short->Mips[0].DataArray.Array.Num(), 2) << "only the whole texel converted";
    UTexture* Odd = MakeTexture(9, 2, 2, 4);
    PSPPrepareTextureData(Odd);
    EXPECT_EQ(Level(Odd)[0], 1);
    UTexture* Kept = MakeTexture(5, 1, 1, 4);
    Kept->TextureFlags = TF_RuntimeTexels;
    PSPPrepareTextureData(Kept);
    // Format 5 would otherwise have swapped bytes 0 and 2, giving 15 here.
    EXPECT_EQ(Level(Kept)[0], 1);
}

TEST_F(OfflineLists, TextureRecordingMovesDataOnceAndRecordsEveryTime)
{
    UTexture* Texture = MakeTexture(12, 16, 64, 512);
    Texture->Palette = Make<UPalette>();
    Texture->Palette->Colors.AddZeroed(16);
    u32* First = L->RecordTextureSetup(Texture);
    // The handle is the data's offset from TextureBase, as the address check below shows. Once it
    // is set, a second recording reuses the data.
    EXPECT_NE(Texture->DataHandle, 0);
    EXPECT_EQ(Texture->Mips.Num(), 0) << "the levels live in the pool now";
    EXPECT_NE(Texture->Palette->m_palleteHandle, 0u);
    EXPECT_EQ(Texture->Palette->Colors.Num(), 0);
    const u32 Used = L->TextureUsed();
    u32* Second = L->RecordTextureSetup(Texture);
    EXPECT_EQ(L->TextureUsed(), Used) << "no data copied again";
    L->Finalize();
    for (u32* Record : {First, Second})
    {
        const std::vector<Decoded> C = Decode(*Record);
        std::vector<uint8_t> Ops;
        for (const Decoded& D : C)
            Ops.push_back(D.Op);
        EXPECT_EQ(Ops, (std::vector<uint8_t>{TBP0, TBW0, TSIZE0, TFLUSH, TPSM, TMODE, CMODE, CBP, CBW, CLOAD,
                                             RET}));
        EXPECT_EQ(C[1].Argument & 0xFFFF, 32u) << "4-bit, 16 wide: buffer width 32";
        // The width stays the texture's own 16, or 2^4, while the height is that of the packed 32
        // x 32 buffer, 2^5.
        EXPECT_EQ(C[2].Argument, 5u << 8 | 4u) << "height 32";
        EXPECT_EQ(C[4].Argument, u32(GU_PSM_T4));
        EXPECT_EQ(C[5].Argument & 1, 1u) << "swizzled";
        // The colour table is loaded in blocks of eight entries, so 16 colours take 2.
        EXPECT_EQ(C[9].Argument, 2u);
        EXPECT_EQ(host::GeToHost(((C[1].Argument & 0x0F0000) << 8) | C[0].Argument),
                  L->TextureBase + Texture->DataHandle);
    }
    // The returned record belongs to the caller.
    delete First;
    delete Second;

    // An 8-bit texture without a palette records no colour-table load.
    UTexture* Bare = MakeTexture(0, 8, 8, 64);
    u32* Record = L->RecordTextureSetup(Bare);
    L->Finalize();
    const std::vector<Decoded> C = Decode(*Record);
    EXPECT_EQ(C[1].Argument & 0xFFFF, 16u);
    for (const Decoded& D : C)
        EXPECT_NE(D.Op, CLOAD);
    delete Record;
}

TEST_F(OfflineLists, MeshListsRecordOpaqueSectionsFirstWithGlowAndBlend)
{
    UTexture* Opaque = MakeTexture(5, 8, 8, 256);
    UTexture* Blended = MakeTexture(5, 8, 8, 256);
    Blended->TextureFlags = TF_Alpha;
    UEGlow* Glow = Make<UEGlow>();
    Glow->KindFlags = MK_Modifier;
    Glow->Material = Opaque;
    Glow->Color = FColor{255, 0, 0, 255};
    Glow->PaletteIndex = UEGlow::kNoPaletteSlot;
    const u32 A = L->BeginList();
    L->EndList();
    const u32 B = L->BeginList();
    L->EndList();
    // The blended section is given first on purpose, so the calls come out in the expected order
    // only if the recording sorts them.
    const FPSPRecordSection Sections[] = {{Blended, B}, {Glow, A}};
    PSPMeshDisplayList Mesh;
    Mesh.m_MeshDisplayList = 1;
    L->RecordStaticMesh(&Mesh, 1, Sections, 2);
    EXPECT_EQ(Glow->PaletteIndex, 255) << "the glow colour took a palette slot";
    L->Finalize();
    const std::vector<Decoded> C = Decode(Mesh.ListOffset);
    std::vector<uint32_t> Calls, Stencils;
    for (const Decoded& D : C)
    {
        if (D.Op == CALL) Calls.push_back(D.Argument);
        // The stencil reference sits in bits 8 to 15 of the argument. The glow section sends its
        // palette slot, 255, and the later commands are back at 0.
        if (D.Op == STST) Stencils.push_back(D.Argument >> 8 & 0xFF);
    }
    const auto Target = [this](u32 Offset) { return host::GeAddress(L->Block() + Offset) & 0xFFFFFF; };
    EXPECT_EQ(Calls, (std::vector<uint32_t>{Target(A), Target(B)})) << "opaque first";
    EXPECT_EQ(Stencils, (std::vector<uint32_t>{255, 0, 0}));
    EXPECT_GE(C.size(), 2u);
    EXPECT_EQ(C.front().Op, LTE);

    // Render flags 2 without 1 forbid the whole-mesh list; instances record
    // into their own word once.
    PSPMeshDisplayList Forbidden;
    Forbidden.m_MeshDisplayList = 1;
    L->RecordStaticMesh(&Forbidden, 2, Sections, 2);
    EXPECT_EQ(Forbidden.m_MeshDisplayList, 0u);
    PSPMeshDisplayList Instance;
    L->RecordMeshInstance(&Instance, 0, Sections, 2);
    EXPECT_NE(Instance.m_MeshDisplayList, 0u);
    ScopedThrowingHalt Halt;
    // The instance's word was filled by the first recording, and a second one into it is a fatal
    // check.
    EXPECT_THROW(L->RecordMeshInstance(&Instance, 0, Sections, 2), FFatalCheckFailed);
    EXPECT_THROW(L->RecordStaticMesh(nullptr, 0, Sections, 2), FFatalCheckFailed);
}

TEST_F(OfflineLists, AnimatedBitmapsForbidTheWholeMeshList)
{
    UTexture* Animated = MakeTexture(5, 8, 8, 256);
    // A next frame marks the texture as animated, so the whole-mesh request of 1 below must come
    // back as 0.
    Animated->NextFrameTexture = MakeTexture(5, 8, 8, 256);
    const u32 A = L->BeginList();
    L->EndList();
    const FPSPRecordSection Sections[] = {{Animated, A}};
    PSPMeshDisplayList Mesh;
    Mesh.m_MeshDisplayList = 1;
    L->RecordStaticMesh(&Mesh, 0, Sections, 1);
    EXPECT_EQ(Mesh.m_MeshDisplayList, 0u);
    Animated->NextFrameTexture = nullptr;
}

TEST_F(OfflineLists, MeshListOffsetsRoundTrip)
{
    PSPSectionDisplayList Sections[2] = {{0x40, 7}, {0x80, 9}};
    u32 MeshWord = 0x1234;
    TArray<u8> Bytes;
    FArrayWriter W(Bytes);
    Lists::SaveMeshListOffsets(W, Sections, 2, MeshWord);
    // Three 32-bit words: one list offset for each of the two sections, then the mesh word.
    // IndexBlock is not written, so the 7 and 9 are lost and it reads 0 after loading.
    EXPECT_EQ(Bytes.Num(), 12);
    PSPSectionDisplayList Loaded[2];
    u32 LoadedWord = 0;
    FArrayReader R(Bytes);
    Lists::LoadMeshListOffsets(R, Loaded, 2, LoadedWord);
    EXPECT_EQ(Loaded[1].ListOffset, 0x80u);
    EXPECT_EQ(Loaded[1].IndexBlock, 0u);
    EXPECT_EQ(LoadedWord, 0x1234u);
}
} // namespace
