// Pre-rendered movie subtitles: per movie and language a file of 4-bit grey
// bitmaps, one per subtitle line, each with the frame range in which it
// shows. The movie player names the file, has it loaded into one buffer
// from the movie allocator, tells the manager the number of the decoded
// frame before each picture, and lets it draw the current bitmap at the
// bottom of the screen on a darkened band. Update is a few compares, Draw a
// dozen GE commands; the file is read once per movie.
//
// The file (little-endian): count (signed 16-bit) at 4, the shown height at 6,
// rows per bitmap at 8, then per subtitle its first frame and its end frame
// (from which it is hidden), 16-bit signed each, from 10 on; the bitmaps
// (rows x 512 pixels, two a byte) start at the table's end rounded up to the
// next 64 bytes, a whole 64 further when it already ends on a boundary.
#pragma once

#include "core/base/core_types.h"
#include "platform/psp/movie/movie_files.h"

class SubtitleManager
{
public:
    explicit SubtitleManager(FMovieAllocator* InAllocator) : m_allocator(InAllocator) {}
    virtual ~SubtitleManager() = default;
    virtual void SetDevice(s32 Device) { m_device = Device; }
    virtual bool IsAvailable() { return true; }
    virtual bool IsReady() { return true; }
    // The decoded frame's number, before its picture is shown.
    virtual bool Update(s32) { return true; }
    virtual bool Initialize(const char*) { return true; }
    virtual void Unload() {}
    // Into the open display list, over the movie's picture.
    virtual void Draw() {}

    FMovieAllocator* m_allocator;
    s32 m_device = kMovieDeviceHost;
};

class SubtitleManagerPreRendered : public SubtitleManager
{
public:
    static constexpr s32 kBitsPerPixel = 4;
    static constexpr u32 kPieceBytes = 16 * 1024;
    static constexpr u32 kHeaderBytes = 10;
    static constexpr u32 kBitmapWidth = 512;
    // The largest buffer a file may ask for: the whole volatile memory.
    static constexpr u64 kLargestBuffer = 4 * 1024 * 1024;

    using SubtitleManager::SubtitleManager;
    ~SubtitleManagerPreRendered() override;
    bool Update(s32 Frame) override;
    // Loads the file (name upper-cased). False when it cannot be opened or
    // read, or when its header is not one this manager can show.
    bool Initialize(const char* FileName) override;
    void Unload() override;
    void Draw() override;

    // Where the bitmaps start for Count subtitles.
    static u32 BitmapStart(s32 Count) { return u32((Count * 4 + 10) / 64) * 64 + 64; }
    // The 16 palette entries: 0 transparent, k grey 0x10 * k at alpha 0xF0.
    static u32 PaletteEntry(s32 Index);

    s32 Count() const;
    s32 Height() const;
    s32 Rows() const;
    s32 FirstFrame(s32 Index) const;
    s32 EndFrame(s32 Index) const;

    s32 m_bitsPerPixel = kBitsPerPixel;
    u8* m_data = nullptr;
    u32 m_bufferSize = 0;
    s32 m_current = 0;
    u8* m_bitmaps = nullptr;
    struct FBandVertex
    {
        s16 X, Y, Z;
    };
    FBandVertex m_band[2] = {};
    u8 m_hidden = 1;
    s32 m_printed = -1; // the index last printed on the debug output
};
