// Seeds of the offline display-list archive: a small set recorded and
// written by the recorder itself (a texture set-up with its palette, a draw
// from the pool and one from the video window, a call), and an empty set.
#include "core/base/launcher_services.h"
#include "core/tests/support/memory_file_manager.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/render/render_palette.h"

#include <cstring>
#include <vector>

void PutSeed(const char* Target, const char* Name, const std::vector<u8>& Bytes);

namespace
{
std::vector<u8> Record(bool Empty)
{
    FMemoryFileManager Files;
    FFuzzCore Core;
    PSPRenderPaletteInstance = nullptr; // it lived on the previous heap
    PSPRenderOfflineDisplayList* Lists = PSPRenderOfflineDisplayList::CreateForRecording();
    PSPRenderOfflineDisplayList::SetFileManager(&Files);
    PSPRenderOfflineDisplayList::SetFileName("Seed.dsl");
    if (!Empty)
    {
        u8* Texels = Lists->AllocTexture(64);
        std::memset(Texels, 0x5A, 64);
        u8* Palette = Lists->AllocTexture(64);
        std::memset(Palette, 0xC3, 64);
        u8* Indices = Lists->AllocIndexAndVertex(6);
        u8* Vertices = Lists->AllocIndexAndVertex(48);
        u8* VramVertices = Lists->AllocVertexBuffer(48);
        std::memset(Vertices, 1, 48);
        std::memset(VramVertices, 2, 48);
        std::memcpy(Indices, "\0\0\1\0\2\0", 6);
        const u32 Section = Lists->BeginList();
        Lists->RecordTexture(8, 8, 16, u32(Texels - Lists->TextureBase));
        Lists->RecordClut(2, Palette);
        Lists->RecordDraw(GU_TRIANGLES, 0x11F, 3, Indices, Vertices);
        Lists->RecordDraw(GU_TRIANGLES, 0x11F, 3, nullptr, VramVertices);
        Lists->EndList();
        Lists->BeginList();
        Lists->RecordCall(Section);
        Lists->EndList();
        Lists->Finalize();
    }
    Lists->WriteArchive(0xFFFFFFFF);
    PSPRenderOfflineDisplayList::DestroySingleton();
    PSPRenderOfflineDisplayList::SetFileManager(nullptr);
    return Files.Files["Seed.dsl"];
}
} // namespace

void WriteOfflineDisplayListSeeds()
{
    PutSeed("offline_display_list", "recorded", Record(false));
    PutSeed("offline_display_list", "empty", Record(true));
}
