// Frame buffers to RGBA, and PNG files through libpng.
#include "platform/host/display/frame_image.h"

#include "platform/host/display/psp_display.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace host
{
namespace
{
// Fills the three new low bits from the top of V, so both ends of the range are kept: 0 gives 0
// and 31 gives 248 | 7 = 255. V must fit in 5 bits.
uint8_t Widen5(uint32_t V)
{
    return static_cast<uint8_t>((V << 3) | (V >> 2));
}
uint8_t Widen6(uint32_t V)
{
    return static_cast<uint8_t>((V << 2) | (V >> 4));
}
// Equals V * 17, so 0xA becomes 0xAA and 0xF becomes 0xFF.
uint8_t Widen4(uint32_t V)
{
    return static_cast<uint8_t>((V << 4) | V);
}

void SetError(std::string* Error, const std::string& Text)
{
    if (Error) *Error = Text;
}

// unique_ptr skips the deleter for a null pointer, so a failed fopen does not reach fclose.
struct FileCloser
{
    void operator()(FILE* File) const { std::fclose(File); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;
} // namespace

// Neither the size nor the pointer is checked: the caller must supply (Height - 1) * BufferWidth +
// Width readable pixels.
RgbaImage FrameToRgba(const void* Pixels, int32_t BufferWidth, int32_t PixelFormat, int32_t Width,
                      int32_t Height)
{
    RgbaImage Image;
    Image.Width = Width;
    Image.Height = Height;
    Image.Pixels.resize(static_cast<size_t>(Width) * Height * 4);
    const bool Wide = PixelFormat == PSP_DISPLAY_PIXEL_FORMAT_8888;
    for (int32_t Y = 0; Y < Height; ++Y)
    {
        // Output rows are packed while Index steps by BufferWidth, which skips the padding at the
        // end of a source row. With Width 480 and BufferWidth 512, row 1 starts at output byte
        // 1920 but at source pixel 512.
        uint8_t* Out = &Image.Pixels[static_cast<size_t>(Y) * Width * 4];
        for (int32_t X = 0; X < Width; ++X, Out += 4)
        {
            const size_t Index = static_cast<size_t>(Y) * BufferWidth + X;
            if (Wide)
            {
                // memcpy reads the pixel without asking for an aligned address.
                uint32_t P;
                std::memcpy(&P, static_cast<const uint8_t*>(Pixels) + Index * 4, 4);
                Out[0] = P & 0xFF;
                Out[1] = (P >> 8) & 0xFF;
                Out[2] = (P >> 16) & 0xFF;
                Out[3] = P >> 24;
                continue;
            }
            uint16_t P;
            std::memcpy(&P, static_cast<const uint8_t*>(Pixels) + Index * 2, 2);
            // Red sits in the lowest bits: in 565, 0x001F gives 255, 0, 0 and 0xF800 gives 0, 0,
            // 255.
            switch (PixelFormat)
            {
            case PSP_DISPLAY_PIXEL_FORMAT_565:
                Out[0] = Widen5(P & 0x1F);
                Out[1] = Widen6((P >> 5) & 0x3F);
                Out[2] = Widen5(P >> 11);
                Out[3] = 255;
                break;
            case PSP_DISPLAY_PIXEL_FORMAT_5551:
                Out[0] = Widen5(P & 0x1F);
                Out[1] = Widen5((P >> 5) & 0x1F);
                Out[2] = Widen5((P >> 10) & 0x1F);
                Out[3] = (P & 0x8000) ? 255 : 0;
                break;
            // Any format value not matched above is also read as 4444.
            default: // 4444
                Out[0] = Widen4(P & 0xF);
                Out[1] = Widen4((P >> 4) & 0xF);
                Out[2] = Widen4((P >> 8) & 0xF);
                Out[3] = Widen4(P >> 12);
                break;
            }
        }
    }
    return Image;
}

bool WritePng(const std::string& Path, const RgbaImage& Image, std::string* Error)
{
    // Checked before the file is opened, since "wb" would empty an existing file. The size match
    // also keeps the row pointers below inside Pixels.
    if (Image.Width <= 0 || Image.Height <= 0 ||
        Image.Pixels.size() != static_cast<size_t>(Image.Width) * Image.Height * 4)
    {
        SetError(Error, "not an RGBA image");
        return false;
    }
    FileHandle File(std::fopen(Path.c_str(), "wb"));
    if (!File)
    {
        SetError(Error, "cannot create " + Path);
        return false;
    }
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = Png ? png_create_info_struct(Png) : nullptr;
    // A null Info covers the failure of either create call; the destroy call accepts a null Png.
    if (!Info)
    {
        png_destroy_write_struct(&Png, nullptr);
        SetError(Error, "out of memory");
        return false;
    }
    // With no error handlers given, libpng reports a failure in the calls below by jumping back
    // here with a non-zero value. Png, Info and File are set before this point and not changed
    // after it, so they are still valid for the cleanup.
    if (setjmp(png_jmpbuf(Png)))
    {
        png_destroy_write_struct(&Png, &Info);
        SetError(Error, "cannot write " + Path);
        return false;
    }
    png_init_io(Png, File.get());
    png_set_IHDR(Png, Info, Image.Width, Image.Height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(Png, Info);
    for (int32_t Y = 0; Y < Image.Height; ++Y)
        png_write_row(Png, const_cast<png_bytep>(&Image.Pixels[static_cast<size_t>(Y) * Image.Width * 4]));
    png_write_end(Png, nullptr);
    png_destroy_write_struct(&Png, &Info);
    // Written bytes may still sit in the stdio buffer, so a full disk can show up as late as this
    // flush. FileCloser drops the result of fclose, so the check has to come first.
    if (std::fflush(File.get()) != 0 || std::ferror(File.get()))
    {
        SetError(Error, "cannot write " + Path);
        return false;
    }
    return true;
}

bool ReadPng(const std::string& Path, RgbaImage& Image, std::string* Error)
{
    png_image Png;
    std::memset(&Png, 0, sizeof(Png));
    // libpng wants a zeroed structure with its version set before the read begins.
    Png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&Png, Path.c_str()))
    {
        SetError(Error, Path + ": " + Png.message);
        return false;
    }
    // Asks for conversion to 8-bit RGBA. PNG_IMAGE_SIZE depends on this field, so it must be set
    // before the buffer is sized.
    Png.format = PNG_FORMAT_RGBA;
    // A PNG may announce any size: refuse one past what a frame test needs.
    if (Png.width == 0 || Png.height == 0 || Png.width > 8192 || Png.height > 8192)
    {
        // The begun read holds libpng state that must be released when the finishing call is not
        // reached.
        png_image_free(&Png);
        SetError(Error, Path + ": image size out of range");
        return false;
    }
    // 8192 by 8192 still passes, so Pixels can grow to 268435456 bytes. Image is overwritten from
    // here on, even if decoding then fails.
    Image.Width = static_cast<int32_t>(Png.width);
    Image.Height = static_cast<int32_t>(Png.height);
    Image.Pixels.assign(PNG_IMAGE_SIZE(Png), 0);
    // A row stride of 0 means tightly packed rows, which is the layout RgbaImage uses.
    if (!png_image_finish_read(&Png, nullptr, Image.Pixels.data(), 0, nullptr))
    {
        SetError(Error, Path + ": " + Png.message);
        png_image_free(&Png);
        return false;
    }
    return true;
}
} // namespace host
