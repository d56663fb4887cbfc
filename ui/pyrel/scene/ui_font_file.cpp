// Loading of ".pyf" font files and their TGA page images into a FontResource.
// Every length, count and size read from a file is checked before it is used
// to allocate or to read, and a short read ends the load.
#include "ui/pyrel/scene/ui_factory_registry.h"
#include "ui/pyrel/files/ui_file_stream.h"
#include "ui/pyrel/text/ui_fonts.h"
#include "ui/pyrel/base/ui_object.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace pyrel
{
namespace
{
constexpr char kFontMagic[] = "Pyrel Font";
// Ten characters and the terminating zero.
constexpr u32 kMagicSize = 11;
constexpr s16 kFirstVersion = 110;
constexpr s16 kLastVersion = 144;
// ReadPages enforces this limit, and ReadTgaPixels sizes its row buffer by it. It also keeps the
// size products within 32 bits: 1024 x 1024 x 4 is 4194304 bytes.
constexpr u16 kMaxPageSize = 1024;
constexpr u32 kPageFormatSize = 10;
// Comments and page names longer than this are not font files of ours.
constexpr u32 kMaxTextLength = 1u << 20;

// The reader's source and reads, destroyed on every exit.
struct FontReader
{
    // Reader stays null when there is no registry or no reader could be made. Callers must test it
    // before Ok or ReadText, which use it unchecked. The stream has to outlive this object.
    explicit FontReader(FileStream& Stream)
        : Reader(g_UiFactoryRegistry ? g_UiFactoryRegistry->CreateReader() : nullptr), Source(Stream)
    {
        if (Reader) Reader->Source = &Stream;
    }
    ~FontReader() { delete Reader; }
    // A copy would delete the same Reader a second time.
    FontReader(const FontReader&) = delete;
    FontReader& operator=(const FontReader&) = delete;

    // A short read ends the load: what follows it would be read as data.
    bool Ok() const { return !Reader->HasShortRead(); }
    // A length read from the file fits what is left of it.
    bool Fits(u64 Count) const
    {
        // A source that cannot tell its size passes every count; then only the short-read test
        // afterwards catches a file that is too small.
        const u32 Left = Source.BytesLeft();
        return Left == ByteSource::kUnknownSize || Count <= Left;
    }
    // Reads a text of Length bytes into a new zero-terminated buffer (null
    // when the length is out of bounds or the read falls short).
    char* ReadText(u32 Length)
    {
        // Length + 1 must not wrap: the length is bounded before the buffer is made.
        if (Length > kMaxTextLength || !Fits(Length)) return nullptr;
        // The nothrow form turns a failed allocation into null, and so into a failed load. The
        // caller releases the text with delete[], not UiFree.
        char* Text = new (std::nothrow) char[Length + 1];
        if (!Text) return nullptr;
        Reader->ReadBytes(Text, Length);
        Text[Length] = 0;
        if (Ok()) return Text;
        delete[] Text;
        return nullptr;
    }

    TypedReader* Reader;
    FileStream& Source;
};

// The comparison is exact and case-sensitive. An unknown name does not fail here; ReadTgaPages
// refuses it later, as it does DXT3.
s32 PageFormatFromName(const char* Name)
{
    if (!std::strcmp(Name, "TGA")) return FONTPAGE_Tga;
    if (!std::strcmp(Name, "TGA32")) return FONTPAGE_Tga32;
    if (!std::strcmp(Name, "DXT3")) return FONTPAGE_Dxt3;
    return FONTPAGE_Unknown;
}

bool ReadGlyphs(FontResource& Font, FontReader& In, u16 Count)
{
    // Two bytes of code, five single-byte metrics and four 4-byte floats: 2 + 5 + 16 = 23. It must
    // change together with the reads below; 224 glyphs take 5152 bytes.
    constexpr u32 kGlyphRecordSize = 23;
    if (!In.Fits(u64(Count) * kGlyphRecordSize)) return false;
    UiFree(Font.Glyphs);
    // The count stays zero until the new array exists, so a failure in between never leaves a
    // count without glyphs.
    Font.GlyphCount = 0;
    Font.Glyphs = static_cast<FontGlyph*>(UiAlloc(u32(Count) * sizeof(FontGlyph)));
    // Null is accepted for zero glyphs, where there is nothing to store.
    if (!Font.Glyphs && Count) return false;
    Font.GlyphCount = Count;
    TypedReader& R = *In.Reader;
    for (u32 I = 0; I < Count; ++I)
    {
        FontGlyph& G = Font.Glyphs[I];
        // Gives every field a defined value before the reads fill it.
        G = FontGlyph{};
        R.ReadU16(&G.Code).ReadU8(&G.Width).ReadU8(&G.Height).ReadI8(&G.XOffset).ReadI8(&G.YOffset);
        R.ReadU8(&G.Advance).ReadF32(&G.LeftU).ReadF32(&G.TopV).ReadF32(&G.RightU).ReadF32(&G.BottomV);
    }
    // One test after the loop covers all records; it relies on the reader remembering an earlier
    // short read.
    return In.Ok();
}

bool ReadCharacterMap(FontResource& Font, FontReader& In, s16 Version)
{
    // The oldest format stores no map, so a fixed one is built: code 65 gets glyph 33. It matches
    // the 224 glyphs that ParseFontFile assumes for the same versions.
    if (Version < 111)
    {
        // Glyphs 0..223 are the codes 32..255.
        for (u32 Code = 32; Code <= 255; ++Code)
            Font.Map.Set(char16_t(Code), u16(Code - 32), false);
        return true;
    }
    // One presence byte for each high byte of the code, followed by 256 glyph indices only when it
    // is nonzero. Code 0x0416 is entry 0x16 of block 4.
    for (u32 High = 0; High < 256; ++High)
    {
        s8 Present = 0;
        In.Reader->ReadI8(&Present);
        if (!In.Ok()) return false;
        if (!Present) continue;
        if (!Font.Map.MakeBlock(u8(High))) return false;
        u16* Block = Font.Map.Blocks[High];
        for (u32 Low = 0; Low < 256; ++Low)
            In.Reader->ReadU16(&Block[Low]);
        if (!In.Ok()) return false;
    }
    return true;
}

// "<face> <page>.<ext>" beside the font file.
void BuildPageFileName(FontResource& Font, u32 Page, UiPathBase& FontPath, s32 Format, UiPathBase& PagePath)
{
    // Page 0 of a face named Menu becomes "Menu 0.tga", or "Menu 0.dds" for DXT3. An unknown
    // format leaves the name ending in the dot.
    const char* Extension = Format == FONTPAGE_Tga || Format == FONTPAGE_Tga32 ? "tga"
                            : Format == FONTPAGE_Dxt3                          ? "dds"
                                                                               : "";
    char Name[kFontNameSize + 32];
    std::snprintf(Name, sizeof(Name), "%s%s", FormatScratch("%s %d.", Font.Name, s32(Page)), Extension);
    PagePath.SetRelative(FontPath, Name);
}

bool ReadPages(FontResource& Font, FontReader& In, UiPathBase& FontPath, s16 Version)
{
    TypedReader& R = *In.Reader;
    u8 Count = 1;
    // Files before version 111 store no count and have exactly one page.
    if (Version >= 111) R.ReadU8(&Count);
    if (!In.Ok() || Count == 0) return false;
    UiFree(Font.PageWidths);
    UiFree(Font.PageHeights);
    // As with the glyphs, the count is set only once both size arrays exist.
    Font.PageCount = 0;
    Font.PageWidths = static_cast<u16*>(UiAlloc(Count * sizeof(u16)));
    Font.PageHeights = static_cast<u16*>(UiAlloc(Count * sizeof(u16)));
    if (!Font.PageWidths || !Font.PageHeights) return false;
    Font.PageCount = Count;
    for (u32 I = 0; I < Count; ++I)
        Font.PageWidths[I] = Font.PageHeights[I] = 0;

    for (u32 I = 0; I < Count; ++I)
    {
        UiPathBase* PagePath = g_UiFileSystem ? g_UiFileSystem->CreatePath(UIFILE_PageImage) : nullptr;
        if (!PagePath) return false;
        // Once added, the path belongs to the font's list; only a failed add leaves it to be
        // deleted here.
        if (!Font.PagePaths.Add(PagePath))
        {
            delete PagePath;
            return false;
        }
        // From version 144 each page stores its own file name, relative to the font file. For
        // versions 130 to 143 the names are built further down, because the extension depends on a
        // format read after all pages.
        if (Version >= 144)
        {
            u32 Length = 0;
            R.ReadU32(&Length);
            if (!In.Ok()) return false;
            char* Name = In.ReadText(Length);
            if (!Name) return false;
            PagePath->SetRelative(FontPath, Name);
            delete[] Name;
        }
        R.ReadU16(&Font.PageWidths[I]).ReadU16(&Font.PageHeights[I]);
        if (!In.Ok() || Font.PageWidths[I] > kMaxPageSize || Font.PageHeights[I] > kMaxPageSize) return false;
    }

    // Replacing an existing table would lose the page buffers it points to, so a font that still
    // has one is refused.
    if (Font.PagePixels) return false;
    Font.PagePixels = static_cast<u8**>(UiAlloc(Count * sizeof(u8*)));
    if (!Font.PagePixels) return false;
    // Pages not yet read must be null, since ReadTgaPages frees each entry before filling it.
    for (u32 I = 0; I < Count; ++I)
        Font.PagePixels[I] = nullptr;

    if (Version >= 130)
    {
        // The extra byte keeps the text terminated even when the stored name fills all ten bytes.
        char FormatName[kPageFormatSize + 1] = {};
        R.ReadBytes(FormatName, kPageFormatSize);
        if (!In.Ok()) return false;
        Font.PageFormat = PageFormatFromName(FormatName);
        if (Version < 144)
            for (u32 I = 0; I < Count; ++I)
                BuildPageFileName(Font, I, FontPath, Font.PageFormat, *Font.PagePaths[I]);
        return true;
    }
    for (u32 I = 0; I < Count; ++I)
    {
        // Before version 130 the pixels follow in the font file itself, one byte each: a 256 x 128
        // page takes 32768 bytes.
        const u32 Size = u32(Font.PageWidths[I]) * Font.PageHeights[I];
        if (!In.Fits(Size)) return false;
        Font.PagePixels[I] = static_cast<u8*>(UiAlloc(Size));
        if (!Font.PagePixels[I] && Size) return false;
        R.ReadBytes(Font.PagePixels[I], Size);
        if (!In.Ok()) return false;
    }
    return true;
}

// The fields have no tags or offsets, so each must be read in file order and under the right
// version test; one wrong step shifts everything after it. OutVersion is set only on success.
bool ParseFontFile(FontResource& Font, FileStream& Stream, UiPathBase& FontPath, s16& OutVersion)
{
    FontReader In(Stream);
    if (!In.Reader) return false;
    TypedReader& R = *In.Reader;

    char Magic[kMagicSize] = {};
    R.ReadBytes(Magic, kMagicSize);
    // Forces a terminator, so the comparison stays inside the buffer whatever the file holds.
    Magic[kMagicSize - 1] = 0;
    if (!In.Ok() || std::strcmp(Magic, kFontMagic)) return false;

    s16 Version = 0;
    u16 Marker = 0;
    R.ReadI16(&Version).ReadU16(&Marker);
    if (!In.Ok() || Version < kFirstVersion || Version > kLastVersion) return false;
    // A nonzero marker needs 0xAB as its high byte, so 0xAB02 passes for every accepted version. A
    // zero marker passes only up to version 140.
    if (Marker ? (Marker >> 8) != 0xAB : Version > 140) return false;

    R.ReadBytes(Font.Name, kFontNameSize);
    // The stored name may fill all 64 bytes.
    Font.Name[kFontNameSize - 1] = 0;
    if (!In.Ok()) return false;

    if (Version >= 143)
    {
        u32 Length = 0;
        R.ReadU32(&Length);
        if (!In.Ok()) return false;
        // The comment is read only to move past it; a zero length has no text to skip.
        if (Length)
        {
            char* Comment = In.ReadText(Length);
            if (!Comment) return false;
            delete[] Comment;
        }
    }
    if (Version >= 142)
    {
        u8 ColorPages = 0;
        R.ReadU8(&ColorPages);
        // Only the value 1 turns colour pages on. ReadTgaPixels later chooses four bytes or one
        // byte per pixel by this flag.
        Font.ColorPages = ColorPages == 1;
    }
    u8 Height = 0;
    u8 Margins[4] = {};
    u32 Skipped = 0;
    R.ReadU8(&Height);
    if (Version >= 140) R.ReadU8(&Margins[0]).ReadU8(&Margins[1]).ReadU8(&Margins[2]).ReadU8(&Margins[3]);
    // The value is not used, but its four bytes must be consumed to reach the glyph data.
    R.ReadU32(&Skipped);
    if (!In.Ok()) return false;
    // The glyph metrics are given at the nominal height, so it is the font's
    // height as stored; the margins do not add to it here.
    Font.Height = Height;
    for (u32 I = 0; I < 4; ++I)
        Font.Margins[I] = Margins[I];

    u16 GlyphCount = 224;
    if (Version >= 111) R.ReadU16(&GlyphCount);
    if (!In.Ok() || !ReadGlyphs(Font, In, GlyphCount)) return false;
    if (!ReadCharacterMap(Font, In, Version)) return false;
    R.ReadF32(&Font.ValueA).ReadF32(&Font.ValueB);
    if (!In.Ok() || !ReadPages(Font, In, FontPath, Version)) return false;
    OutVersion = Version;
    return true;
}

// The fields of a TGA file header, in file order.
struct TgaHeader
{
    // The file header is 18 packed bytes, while this struct has padding after ImageType and
    // ColorMapEntrySize. It therefore has to be read field by field, not as one block.
    u8 IdLength = 0;
    u8 ColorMapType = 0;
    u8 ImageType = 0;
    u16 ColorMapFirst = 0;
    u16 ColorMapLength = 0;
    u8 ColorMapEntrySize = 0;
    u16 XOrigin = 0;
    u16 YOrigin = 0;
    u16 Width = 0;
    u16 Height = 0;
    u8 Depth = 0;
    u8 Descriptor = 0;
};

constexpr u8 kTgaRightToLeft = 0x10;
// When this descriptor bit is clear, the first row in the file is the bottom row of the image.
constexpr u8 kTgaTopDown = 0x20;

// Stores a page top row first, as RGBA for colour pages and as one byte per pixel otherwise. The
// caller must have checked the header: the row buffer relies on a width of at most 1024 and a
// depth of 8 or 32 bits.
bool ReadTgaPixels(FontResource& Font, u32 Page, TypedReader& R, const TgaHeader& Header)
{
    const u32 Width = Header.Width;
    const u32 Height = Header.Height;
    const u32 PixelSize = Font.ColorPages ? 4 : 1;
    const u32 StoredSize = Header.Depth / 8;
    u8* Pixels = static_cast<u8*>(UiAlloc(Width * Height * PixelSize));
    // Handed to the font before any row is read, so a short read leaves the buffer owned by the
    // font.
    Font.PagePixels[Page] = Pixels;
    if (!Pixels && Width * Height != 0) return false;
    u8 Row[kMaxPageSize * 4];
    for (u32 FileRow = 0; FileRow < Height; ++FileRow)
    {
        R.ReadBytes(Row, Width * StoredSize);
        if (R.HasShortRead()) return false;
        // In a bottom-up image of height 4, file row 0 goes to memory row 3 and file row 3 to
        // memory row 0.
        const u32 MemoryRow = (Header.Descriptor & kTgaTopDown) ? FileRow : Height - 1 - FileRow;
        u8* Out = Pixels + MemoryRow * Width * PixelSize;
        for (u32 X = 0; X < Width; ++X, Out += PixelSize)
        {
            // A single-byte page takes the last stored byte: the alpha of a 32-bit pixel, or the
            // only byte of an 8-bit one.
            const u8* In = Row + X * StoredSize;
            if (PixelSize == 4 && StoredSize == 4)
            {
                // TGA stores blue first, so red and blue change places: 10 20 30 40 becomes 30 20
                // 10 40.
                Out[0] = In[2];
                Out[1] = In[1];
                Out[2] = In[0];
                Out[3] = In[3];
            }
            else if (PixelSize == 4)
            {
                // An 8-bit image on a colour page becomes white, with the stored value as alpha.
                Out[0] = Out[1] = Out[2] = 255;
                Out[3] = In[0];
            }
            else
                Out[0] = In[StoredSize - 1];
        }
    }
    return true;
}

bool ReadTgaPage(FontResource& Font, u32 Page, UiFile& File)
{
    FileStream Stream(Font.PagePaths[Page], &File);
    if (!Stream.Open()) return false;
    FontReader In(Stream);
    bool Read = false;
    if (In.Reader)
    {
        TgaHeader H;
        TypedReader& R = *In.Reader;
        R.ReadU8(&H.IdLength).ReadU8(&H.ColorMapType).ReadU8(&H.ImageType).ReadU16(&H.ColorMapFirst);
        R.ReadU16(&H.ColorMapLength).ReadU8(&H.ColorMapEntrySize).ReadU16(&H.XOrigin).ReadU16(&H.YOrigin);
        R.ReadU16(&H.Width).ReadU16(&H.Height).ReadU8(&H.Depth).ReadU8(&H.Descriptor);
        // Accepts only uncompressed true-colour (2) and greyscale (3) images without an ID field
        // or colour map, since the pixels are read straight after the header. The size must equal
        // the one in the font file, which also carries over its 1024 limit.
        const bool Accepted =
            In.Ok() && H.IdLength == 0 && H.ColorMapType == 0 && (H.ImageType == 2 || H.ImageType == 3) &&
            H.ColorMapFirst == 0 && H.ColorMapLength == 0 && H.ColorMapEntrySize == 0 && H.XOrigin == 0 &&
            H.YOrigin == 0 && H.Width == Font.PageWidths[Page] && H.Height == Font.PageHeights[Page] &&
            (H.Depth == 8 || H.Depth == 32) && !(H.Descriptor & kTgaRightToLeft);
        Read = Accepted && ReadTgaPixels(Font, Page, R, H);
    }
    Stream.Close();
    return Read;
}

bool ReadTgaPages(FontResource& Font)
{
    if (Font.PageFormat != FONTPAGE_Tga && Font.PageFormat != FONTPAGE_Tga32) return false;
    // Needs the pixel table and one path per page, both prepared by ReadPages.
    if (!Font.PagePixels || Font.PagePaths.Num() < Font.PageCount) return false;
    for (u32 Page = 0; Page < Font.PageCount; ++Page)
    {
        UiFree(Font.PagePixels[Page]);
        Font.PagePixels[Page] = nullptr;
        UiFile* File = g_UiFileSystem ? g_UiFileSystem->CreateFile(UIFILE_PageImage) : nullptr;
        if (!File) return false;
        const bool Read = ReadTgaPage(Font, Page, *File);
        // The stream that used this file ended inside ReadTgaPage, so the file can go now, whether
        // or not the page was read.
        delete File;
        if (!Read) return false;
    }
    return true;
}
} // namespace

bool FontResource::LoadPageImages(UiPathBase* Path, Scene* Owner)
{
    (void)Path;
    (void)Owner;
    // The arguments are not needed, because ReadPages has already put a path for each page into
    // the font.
    return ReadTgaPages(*this);
}

bool FontResource::Load(UiPathBase* Path, const char* FontName, Scene* Owner)
{
    if (!Path || !FontName) return false;
    SetName(FontName);
    UiFile* File = g_UiFileSystem ? g_UiFileSystem->CreateFile(UIFILE_Font) : nullptr;
    if (!File) return false;
    FileStream* Stream = new FileStream(Path, File);
    if (!Stream)
    {
        delete File;
        return false;
    }
    if (!Stream->Open())
    {
        // Load owns both objects and deletes the stream first, because it was built on the file.
        delete Stream;
        delete File;
        return false;
    }
    s16 Version = 0;
    const bool Parsed = ParseFontFile(*this, *Stream, *Path, Version);
    Stream->Close();
    delete Stream;
    delete File;
    if (!Parsed) return false;
    // Older versions already got their pixels from the font file during parsing.
    if (Version >= 130 && !LoadPageImages(Path, Owner)) return false;
    if (!CreatePageTextures()) return false;
    // The pixel copies are dropped only after the textures have been made from them.
    FreePagePixels();
    return true;
}
} // namespace pyrel
