/*
 * Builds FileSize, Copy and Move out of the virtual reader, writer and delete calls, so that a
 * concrete manager need not supply them. Move is Copy followed by Delete, while FileSize and Copy
 * delete the archives they open. Both global manager pointers start at the null manager, so calls
 * through them work from the outset.
 */
#include "core/io/file_manager.h"

#include "core/io/archive.h"
#include "core/text/output_device.h"

FFileManagerNull GFileManagerNull;
FFileManager* GFileManagerMain = &GFileManagerNull;
FFileManager* GFileManagerAlt = &GFileManagerNull;
s32 GSerializeSuppressed = 0;

s32 FFileManager::FileSize(const char* Name)
{
    FArchive* Reader = CreateFileReader(Name, 0, GSilentDevice);
    if (!Reader) return -1;
    s32 Size = Reader->TotalSize();
    delete Reader;
    return Size;
}

bool FFileManager::Copy(const char* Dest, const char* Src, bool Replace, bool EvenReadOnly, bool Attributes,
                        FCopyProgress* Progress)
{
    (void)Attributes;
    if (Progress) Progress->Poll(0.0f);
    FArchive* Source = CreateFileReader(Src, 0, GSilentDevice);
    if (!Source) return false;
    s32 Size = Source->TotalSize();
    u32 WriteFlags = (Replace ? 0u : u32(FILEWRITE_NoReplaceExisting)) |
                     (EvenReadOnly ? u32(FILEWRITE_EvenIfReadOnly) : 0u);
    FArchive* Destination = CreateFileWriter(Dest, WriteFlags, GSilentDevice);
    if (!Destination)
    {
        delete Source;
        return false;
    }
    u8 Buffer[4096];
    // A 10000-byte file goes in pieces of 4096, 4096 and 1808 bytes; an empty one skips the loop.
    for (s32 Total = 0; Total < Size;)
    {
        s32 Count = Size - Total < 4096 ? Size - Total : 4096;
        Source->Serialize(Buffer, Count);
        if (Source->Error) break;
        Destination->Serialize(Buffer, Count);
        if (Destination->Error) break;
        if (Progress) Progress->Poll(static_cast<float>(Total) / static_cast<float>(Size));
        Total += Count;
    }
    bool Result;
    // Closed before the result is decided, because buffered bytes may fail to be written only now.
    bool Closed = Destination->Close();
    delete Destination;
    if (!Closed)
    {
        Delete(Dest, false, false);
        Result = false;
    }
    else
    {
        // A copy cut short by a read error is a failure, not a success.
        Result = Source->Close();
    }
    delete Source;
    if (Progress) Progress->Poll(1.0f);
    return Result;
}

bool FFileManager::Move(const char* Dest, const char* Src, bool Replace, bool EvenReadOnly, bool Attributes)
{
    // The source is deleted only after a successful copy, so a failure leaves it in place.
    if (!Copy(Dest, Src, Replace, EvenReadOnly, Attributes, nullptr)) return false;
    Delete(Src, true, true);
    return true;
}
