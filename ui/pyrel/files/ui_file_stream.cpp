/*
 * Wraps a file object and tracks the read position against the size taken in Open. Read needs a
 * non-null File; BytesLeft returns kUnknownSize while the size is negative, as after a failed
 * open.
 */
#include "ui/pyrel/files/ui_file_stream.h"

namespace pyrel
{
bool FileStream::Open()
{
    OpenResult = (Path && File) ? File->Open(*Path) : 0;
    Position = 0;
    Size = OpenResult ? File->GetSize() : -1;
    return OpenResult != 0;
}

void FileStream::Close()
{
    if (File) File->Close();
    OpenResult = 0;
}

s32 FileStream::Read(void* Buffer, u32 Count)
{
    const s32 Delivered = File->Read(Buffer, Count);
    if (Delivered > 0) Position += u32(Delivered);
    return Delivered;
}

u32 FileStream::BytesLeft() const
{
    if (Size < 0) return kUnknownSize;
    return Position < u32(Size) ? u32(Size) - Position : 0;
}
} // namespace pyrel
