#include "platform/psp/movie/subtitle_manager.h"

#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/files/psp_io.h"

#include <algorithm>
#include <bit>

namespace
{
s32 ReadS16(const u8* P)
{
    return s16(u16(P[0] | P[1] << 8));
}

struct FTexturedVertex
{
    u16 U, V;
    s16 X, Y, Z;
};
} // namespace

SubtitleManagerPreRendered::~SubtitleManagerPreRendered()
{
    Unload();
}

u32 SubtitleManagerPreRendered::PaletteEntry(s32 Index)
{
    if (Index <= 0) return 0;
    const u32 Grey = u32(Index) * 0x10;
    return 0xF0000000u | Grey << 16 | Grey << 8 | Grey;
}

s32 SubtitleManagerPreRendered::Count() const
{
    return ReadS16(m_data + 4);
}

s32 SubtitleManagerPreRendered::Height() const
{
    return ReadS16(m_data + 6);
}

s32 SubtitleManagerPreRendered::Rows() const
{
    return ReadS16(m_data + 8);
}

s32 SubtitleManagerPreRendered::FirstFrame(s32 Index) const
{
    return ReadS16(m_data + 10 + 4 * Index);
}

s32 SubtitleManagerPreRendered::EndFrame(s32 Index) const
{
    return ReadS16(m_data + 12 + 4 * Index);
}

bool SubtitleManagerPreRendered::Initialize(const char* FileName)
{
    m_data = nullptr;
    m_bitmaps = nullptr;
    m_current = 0;
    m_hidden = 1;
    m_printed = -1;

    MovieStreamFile File;
    File.Device = m_device;
    appStrncpy(File.FileName, FileName, kMoviePathSize);
    appStrupr(File.FileName);
    if (strFileOpen(&File, PSP_O_RDONLY) < 0)
    {
        DebugPrint("SubtitleManagerPreRendered::Initialize() : Cannot open file : %s\n", File.FileName);
        return false;
    }
    static u8 Piece[kPieceBytes];
    s32 Result = strFileRead(&File, Piece, kPieceBytes);
    // The header must be there to size the buffer.
    if (Result < s32(kHeaderBytes))
    {
        strFileClose(&File);
        return false;
    }
    const s32 Count = ReadS16(Piece + 4);
    const s32 Height = ReadS16(Piece + 6);
    const s32 Rows = ReadS16(Piece + 8);
    // Sized from where the bitmaps start (a fixed 1040 bytes fell short of it
    // from 254 subtitles on), the count and rows checked so the size is
    // neither negative nor beyond what can be allocated, and no bitmap shown
    // taller than it is stored.
    const u64 Size = u64(BitmapStart(Count)) + u64(Count) * u64(Rows) * (kBitmapWidth / 2);
    if (Count < 0 || Rows < 0 || Height < 0 || Height > Rows || Size > kLargestBuffer)
    {
        DebugPrint("SubtitleManagerPreRendered::Initialize() : Bad header (%d, %d, %d) : %s\n", Count, Height,
                   Rows, File.FileName);
        strFileClose(&File);
        return false;
    }
    m_bufferSize = u32(Size);
    u8* Buffer = static_cast<u8*>(m_allocator->Allocate(m_bufferSize, 64));
    const s32 bufsize = s32(m_bufferSize);
    s32 iFileSize = 0;
    for (s32 res = Result; res > 0;)
    {
        DebugPrint("%X - %d\n", u32(iFileSize), res);
        check(iFileSize + res <= bufsize);
        appMemcpy(Buffer + iFileSize, Piece, res);
        iFileSize += res;
        res = strFileRead(&File, Piece, kPieceBytes);
        check(res >= 0);
    }
    m_data = Buffer;
    m_bitmaps = Buffer + BitmapStart(Count);
    strFileClose(&File);
    return true;
}

bool SubtitleManagerPreRendered::Update(s32 Frame)
{
    if (!m_data) return true;
    const s32 Total = Count();
    const s32 I = m_current;
    if (I < Total && Frame >= FirstFrame(I)) m_hidden = 0;
    if (I < Total && Frame >= EndFrame(I))
    {
        m_hidden = 1;
        if (I + 1 < Total) m_current = I + 1;
    }
    if (m_printed != m_current && m_current < Total)
    {
        DebugPrint("offset=%d\n", u32(m_bitmaps - m_data));
        DebugPrint("Current subtitle [%d]: frameBegin=%d line=%d\n", m_current, FirstFrame(m_current),
                   Rows());
        m_printed = m_current;
    }
    return true;
}

void SubtitleManagerPreRendered::Draw()
{
    // The index stays below the file's count, so the bitmap lies in the buffer.
    if (!m_data || m_hidden || m_current >= Count()) return;
    const s32 H = Height();

    // The darkened band: destination x 0x60/0xFF, nothing of the source.
    m_band[0] = {0, s16(272.0f - 1.5f * float(H)), 0};
    m_band[1] = {480, 272, 0};
    auto* Band = static_cast<FBandVertex*>(sceGuGetMemory(sizeof(m_band)));
    if (!Band) return;
    Band[0] = m_band[0];
    Band[1] = m_band[1];
    sceGuDisable(GU_TEXTURE_2D);
    sceGuEnable(GU_BLEND);
    sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0, 0x606060);
    sceGuDrawArray(GU_SPRITES, GU_VERTEX_16BIT | GU_TRANSFORM_2D, 2, nullptr, Band);

    // The bitmap through the 16-entry grey palette, added to the picture.
    auto* Palette = static_cast<u32*>(sceGuGetMemory(16 * sizeof(u32)));
    auto* Sprite = static_cast<FTexturedVertex*>(sceGuGetMemory(2 * sizeof(FTexturedVertex)));
    if (!Palette || !Sprite) return;
    for (s32 K = 0; K < 16; ++K)
        Palette[K] = PaletteEntry(K);
    const u8* Bitmap = m_bitmaps + u32(m_current) * u32(Rows()) * 4 * kBitmapWidth / 8;
    const s32 TextureHeight = s32(std::min<u32>(std::bit_ceil(u32(std::max(Rows(), 1))), 512));
    sceGuEnable(GU_TEXTURE_2D);
    sceGuClutMode(GU_PSM_8888, 0, 15, 0);
    sceGuClutLoad(2, Palette);
    sceGuTexMode(GU_PSM_T4, 0, 0, 0);
    sceGuTexImage(0, s32(kBitmapWidth), TextureHeight, s32(kBitmapWidth), Bitmap);
    sceGuTexFunc(GU_TFX_REPLACE, GU_TCC_RGBA);
    sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF);
    const s16 Top = s16(272.0f - 1.25f * float(H));
    Sprite[0] = {0, 0, 0, Top, 0};
    Sprite[1] = {480, u16(H), 480, s16(Top + H), 0};
    sceGuDrawArray(GU_SPRITES, GU_TEXTURE_16BIT | GU_VERTEX_16BIT | GU_TRANSFORM_2D, 2, nullptr, Sprite);

    sceGuClutMode(GU_PSM_8888, 0, 255, 0);
    sceGuColor(0xFFFFFFFF);
}

void SubtitleManagerPreRendered::Unload()
{
    if (!m_data) return;
    m_allocator->Free(m_data);
    m_data = nullptr;
    m_bitmaps = nullptr;
}
