/*
 * Serves file requests as archives over the console's file calls. FFileManagerRedirect decides
 * whether a name gets a reader from its inner manager or the shared link-list reader;
 * FFileManagerPSP resolves the name and picks the reader or writer for the device kind. The
 * readers copy out of one block and fetch another when the position leaves it. The disc reader
 * keeps its handle and waits out a missing disc, while the host reader reopens the file for each
 * block and may share a cache. The writer gathers bytes and writes them on a full buffer, a seek
 * or closing.
 */
#include "core/io/file_manager_psp.h"

#include "core/io/block_file.h"
#include "core/io/file_io.h"
#include "core/base/launcher_services.h"
#include "core/io/link_list.h"
#include "core/text/output_device.h"
#include "core/base/trace.h"

#include "platform/host/files/psp_io.h"
#include "platform/host/kernel/psp_kernel.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// Cuts the name to 255 characters plus the terminator and turns null into an empty string.
static void CopyName(char (&Out)[256], const char* Name)
{
    std::snprintf(Out, sizeof(Out), "%s", Name ? Name : "");
}

static bool IsLinkListName(const char* Name)
{
    return std::strstr(Name, ".lin") || std::strstr(Name, ".mln");
}

static bool IsWordChar(char C)
{
    return std::isalnum(static_cast<unsigned char>(C)) != 0;
}

// Word appears in Text with no letter or digit right before or after it.
static bool ContainsWord(const char* Text, const char* Word, bool IgnoreCase)
{
    size_t Length = std::strlen(Word);
    for (const char* P = Text; *P; P++)
    {
        bool Match = IgnoreCase ? strncasecmp(P, Word, Length) == 0 : std::strncmp(P, Word, Length) == 0;
        // P[Length] is read only after a match, so it is at most the terminator. "Maps/Common.lin"
        // contains the word "Common", "Maps/CommonHall.lin" does not.
        if (Match && (P == Text || !IsWordChar(P[-1])) && !IsWordChar(P[Length])) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// FFileManagerPSP.

static bool IsFolder(const char* Path)
{
    SceIoStat Stat;
    return sceIoGetstat(Path, &Stat) >= 0 && (Stat.st_mode & FIO_S_IFMT) == FIO_S_IFDIR;
}

s32 FFileManagerPSP::MakeDirectory(const char* Path, bool Tree)
{
    (void)Tree; // only the last folder of the path is made
    if (!Path || !*Path) return 0;
    // sceIoMkdir fails on a folder that already exists; the second test makes that case a success.
    return sceIoMkdir(Path, 0777) >= 0 || IsFolder(Path);
}

FArchive* FFileManagerPSP::CreateFileReader(const char* Name, u32 ReadFlags, FOutputDevice* Error)
{
    char Resolved[256];
    ResolveFileName(Name, Resolved, true, sizeof(Resolved));
    if (!Resolved[0]) return nullptr;

    FArchive* Reader = nullptr;
    switch (rkioGetDeviceKind())
    {
    case RKIO_DEVICE_UMD:
    {
        FUmdFileReader* Umd = new FUmdFileReader(Error, Resolved);
        // ResolveFileName has just opened this file, so a failure here is taken as the disc having
        // gone: the loop waits and tries again until the file opens.
        while (!Umd->Open())
            rkioWaitForDisc();
        Reader = Umd;
        break;
    }
    case RKIO_DEVICE_NET:
    {
        FMemoryFileReader* Memory = new FMemoryFileReader(Error, Resolved);
        if (!Memory->Open())
        {
            delete Memory;
            return nullptr;
        }
        Reader = Memory;
        break;
    }
    case RKIO_DEVICE_HOST:
    case RKIO_DEVICE_MEMORY_STICK:
    {
        FSceIoFileReader* Host =
            new FSceIoFileReader(Error, Resolved, rkioGetDeviceKind() == RKIO_DEVICE_MEMORY_STICK);
        if (!Host->Open())
        {
            delete Host;
            return nullptr;
        }
        Reader = Host;
        break;
    }
    default:
        return nullptr;
    }
    if (IsLinkListName(Name) && !(ReadFlags & FILEREAD_Raw)) return new FLinkChunkReader(Reader, Error);
    return Reader;
}

FArchive* FFileManagerPSP::CreateFileWriter(const char* Name, u32 WriteFlags, FOutputDevice* Error)
{
    // Checked before the open below, whose PSP_O_TRUNC would already have emptied an existing
    // file.
    if ((WriteFlags & FILEWRITE_NoReplaceExisting) && FileSize(Name) >= 0) return nullptr;
    char Resolved[256];
    // A new file fails the probe, so its name must not be cleared.
    ResolveFileName(Name, Resolved, false, sizeof(Resolved));

    FArchive* Writer = nullptr;
    switch (rkioGetDeviceKind())
    {
    case RKIO_DEVICE_HOST:
    {
        s32 Flags =
            PSP_O_WRONLY | PSP_O_CREAT | ((WriteFlags & FILEWRITE_Append) ? PSP_O_APPEND : PSP_O_TRUNC);
        s32 Handle = rkioOpenFile(Resolved, Flags, 0x2092);
        if (Handle < 0) return nullptr;
        Writer = new FSceIoFileWriter(Handle, Error);
        break;
    }
    case RKIO_DEVICE_MEMORY_STICK:
        Writer = FMemFileManagerPSP::Get().CreateFileWriter(Resolved[0] ? Resolved : Name, 0, GSilentDevice);
        break;
    default:
        return nullptr;
    }
    if (Writer && IsLinkListName(Name)) return new FLinkChunkWriter(Writer, Error);
    return Writer;
}

// ---------------------------------------------------------------------------
// FFileManagerRedirect.

FFileManagerRedirect::FFileManagerRedirect(FFileManager* InInner, const char* InMapLinkList,
                                           const char* InSubstitute)
    : Inner(InInner)
{
    CopyName(MapLinkList, InMapLinkList);
    CopyName(Substitute, InSubstitute);
}

// Gives the request a reader of its own where one is allowed and found, else the shared
// GLinkListReader, which may be null. Asking for the map link list also changes state for later
// requests: it starts the recorder or replaces the shared reader.
FArchive* FFileManagerRedirect::CreateFileReader(const char* Name, u32 ReadFlags, FOutputDevice* Error)
{
    const bool IsMapLinkList = strcasecmp(Name, MapLinkList) == 0;
    const char* Requested = (GUseLinkList && IsMapLinkList && Substitute[0]) ? Substitute : Name;

    bool OwnReader = true;
    if (GUseLinkList)
    {
        // With link lists in use, only names holding one of these extensions reach the inner
        // manager; the others, such as "a.bin", come from the shared reader.
        static const char* const OwnExtensions[] = {".lin", ".ini", ".int", ".fra", ".deu",
                                                    ".ita", ".esp", ".fna", ".pyf", ".pyb"};
        OwnReader = std::any_of(std::begin(OwnExtensions), std::end(OwnExtensions),
                                [Name](const char* Ext) { return std::strstr(Name, Ext) != nullptr; });
    }
    FArchive* Reader = nullptr;
    if (OwnReader) Reader = Inner->CreateFileReader(Requested, ReadFlags, Error);
    // Localisation files are never in a link list, so one without a reader
    // (missing, or of another extension) is not served from it.
    if (!Reader && GUseLinkList && ContainsWord(Name, "localization", true)) return nullptr;

    if (IsMapLinkList)
    {
        if (GMakeLinkList)
        {
            // While GMakeLinkList is set, the host readers copy what they deliver into this
            // recorder, in the order in which it is read.
            GLinkListRecorder = Inner->CreateFileWriter(Substitute, FILEWRITE_NoFail, Error);
        }
        else if (GUseLinkList)
        {
            GLinkListReader = Reader;
            if (ContainsWord(Name, "Common", false)) GCommonLinkListReader = Reader;
        }
    }
    return Reader ? Reader : GLinkListReader;
}

// ---------------------------------------------------------------------------
// Disc reader.

FUmdFileReader::FUmdFileReader(FOutputDevice* InError, const char* InName) : ErrorDevice(InError)
{
    Loading = 1;
    Persistent = 1;
    CopyName(FileName, InName);
}

FUmdFileReader::~FUmdFileReader()
{
    Close();
}

bool FUmdFileReader::Open()
{
    Handle = rkioOpenFile(FileName, PSP_O_RDONLY, 0);
    if (Handle < 0) return false;
    BufferSize = 65536;
    if (!Buffer) Buffer = new u8[BufferSize];
    if (!Buffer) appFailedCheck("Buffer!=NULL");
    // Measuring the size moves the file position, so it is fetched first and put back afterwards.
    u32 Current = 0;
    sceIoIoctl(Handle, kSceIoctlUmdGetPosition, nullptr, 0, &Current, 4);
    sceIoLseek(Handle, 0, PSP_SEEK_SET);
    FileSize = static_cast<s32>(sceIoLseek(Handle, 0, PSP_SEEK_END));
    sceIoLseek(Handle, Current, PSP_SEEK_SET);
    BlockStart = 0;
    BlockLength = 0;
    return true;
}

// Loads the block around Position. Blocks start at multiples of 65536: position 70000 of a
// 100000-byte file gives start 65536 and length 34464. False means that the position is outside
// the file, the reader is closed or the file ended early.
bool FUmdFileReader::ReadBlock()
{
    if (Position < 0 || Position >= FileSize || !Buffer) return false;
    BlockStart = Position / BufferSize * BufferSize;
    BlockLength = std::min(BufferSize, FileSize - BlockStart);
    rkioWaitForDisc();
    bool Reported = false;
    // Only a negative result repeats, for as long as it lasts, so a read without a disc blocks
    // instead of failing.
    for (;;)
    {
        // Each block is read from its own offset, so a backward seek reads
        // the right bytes.
        s32 Result = static_cast<s32>(sceIoLseek(Handle, BlockStart, PSP_SEEK_SET));
        if (Result >= 0) Result = sceIoRead(Handle, Buffer, static_cast<SceSize>(BlockLength));
        if (Result == BlockLength) return true;
        if (Result >= 0)
        {
            // The file is shorter than measured: nothing more to read.
            BlockLength = 0;
            return false;
        }
        if (Result == kSceErrorBadFileDescriptor)
        {
            // The handle is negative if an earlier reopen failed, and then there is nothing to
            // close.
            if (Handle >= 0) sceIoClose(Handle);
            Handle = rkioOpenFile(FileName, PSP_O_RDONLY, 0);
            DebugPrint("\n\n\nOMG OMG WTF : reopened file [%s] ret=%X\n\n\n", FileName,
                       static_cast<u32>(Handle));
        }
        else if (!Reported)
        {
            DebugPrint("\n\n\nWTF WTF WTF : cant read opened file on DVD [%s]\n\n\n", FileName);
            Reported = true;
        }
        rkioWaitForDisc();
        sceKernelDelayThread(10000);
    }
}

// Copies block by block: 20 bytes at position 65530 take 6 from the first block and 14 from the
// next. When a block cannot be read, the rest of Data is zeroed, Error is set and Position still
// moves by the full Length.
void FUmdFileReader::Serialize(void* Data, s32 Length)
{
    u8* Out = static_cast<u8*>(Data);
    while (Length > 0)
    {
        if (Position < BlockStart || Position >= BlockStart + BlockLength)
        {
            if (!ReadBlock())
            {
                Error = 1;
                std::memset(Out, 0, static_cast<size_t>(Length));
                Position += Length;
                return;
            }
        }
        s32 Count = std::min(Length, BlockStart + BlockLength - Position);
        std::memcpy(Out, Buffer + (Position - BlockStart), static_cast<size_t>(Count));
        Out += Count;
        Position += Count;
        Length -= Count;
    }
}

bool FUmdFileReader::Close()
{
    // The destructor closes again, so whatever is released here is also reset.
    delete[] Buffer;
    Buffer = nullptr;
    BlockLength = 0;
    if (Handle >= 0) sceIoClose(Handle);
    Handle = -1;
    return !Error;
}

// ---------------------------------------------------------------------------
// Host reader and its shared block cache.

namespace
{
// One cached block with the file name and size that identify its source. A null Buffer marks a
// free slot, and the cache owns the buffers.
struct FHostBlock
{
    s32 Start = -1;
    s32 Length = -1;
    u8* Buffer = nullptr;
    s32 FileSize = 0;
    char FileName[256] = {};
};
// Slots run from the latest used to the oldest. Full of 65536-byte blocks, they hold 8388608
// bytes.
constexpr s32 kHostCacheEntries = 128;
FHostBlock GHostCache[kHostCacheEntries];
// Counts the frees of the cache's blocks (a flush, an eviction): a reader
// whose block came from the cache at the current count still holds it.
u32 GHostCacheFrees = 0;
} // namespace

void FlushHostBlockCache()
{
    // The new count tells readers that a block pointer they took from the cache is dead, so it
    // must change whenever a cached buffer is freed.
    GHostCacheFrees++;
    for (FHostBlock& Entry : GHostCache)
    {
        delete[] Entry.Buffer;
        Entry = FHostBlock();
    }
}

// Reads Length bytes at Start of the named file into Out; false when the
// file does not open.
static bool ReadHostRange(const char* Name, s32 Start, s32 Length, u8* Out)
{
    s32 Handle = rkioOpenFile(Name, PSP_O_RDONLY, 0x2124);
    if (Handle < 0) return false;
    sceIoLseek(Handle, Start, PSP_SEEK_SET);
    s32 Read = sceIoRead(Handle, Out, static_cast<SceSize>(Length));
    sceIoClose(Handle);
    // Bytes that did not arrive are zeroed: 60 read of 100 leaves the last 40 zero. A negative
    // error counts as 0, which keeps the offset from pointing before Out.
    if (Read < Length)
        std::memset(Out + std::max(Read, 0), 0, static_cast<size_t>(Length - std::max(Read, 0)));
    return true;
}

// OwnBuffer is fixed here, so a later change of GUseLinkList cannot alter who frees Buffer.
FSceIoFileReader::FSceIoFileReader(FOutputDevice* InError, const char* InName, bool MemoryStick)
    : BufferSize(MemoryStick || GUseLinkList ? 65536 : 16384), ErrorDevice(InError),
      OwnBuffer(GUseLinkList != 0)
{
    Loading = 1;
    Persistent = 1;
    CopyName(FileName, InName);
}

FSceIoFileReader::~FSceIoFileReader()
{
    Release();
}

bool FSceIoFileReader::Open()
{
    // Opened only to prove that the file exists and to measure it; ReadHostRange opens it anew for
    // each block.
    s32 Handle = rkioOpenFile(FileName, PSP_O_RDONLY, 0x2124);
    if (Handle < 0) return false;
    FileSize = static_cast<s32>(sceIoLseek(Handle, 0, PSP_SEEK_END));
    sceIoClose(Handle);
    // A reader on the shared cache empties it for all files, so blocks cached earlier under the
    // same name and size are not served again.
    if (OwnBuffer)
        Buffer = new u8[BufferSize];
    else
        FlushHostBlockCache();
    BlockStart = 0;
    BlockLength = 0;
    return true;
}

bool FSceIoFileReader::FetchBlock()
{
    if (Position < 0 || Position >= FileSize) return false;
    if (OwnBuffer)
    {
        BlockStart = Position / BufferSize * BufferSize;
        BlockLength = std::min(BufferSize, FileSize - BlockStart);
        check(ReadHostRange(FileName, BlockStart, BlockLength, Buffer));
        return true;
    }
    // The cache is shared by all files: an entry serves this reader only for
    // the same file, size and range.
    for (s32 i = 0; i < kHostCacheEntries; i++)
    {
        FHostBlock& Entry = GHostCache[i];
        if (Entry.Buffer && Entry.FileSize == FileSize && Position >= Entry.Start &&
            Position < Entry.Start + Entry.Length && std::strcmp(Entry.FileName, FileName) == 0)
        {
            // Copied out first because the shift overwrites slot i. A hit on the third of A, B, C
            // leaves C, A, B.
            FHostBlock Hit = Entry;
            for (s32 j = i; j > 0; j--)
                GHostCache[j] = GHostCache[j - 1];
            GHostCache[0] = Hit;
            break;
        }
        if (i == kHostCacheEntries - 1)
        {
            if (GHostCache[kHostCacheEntries - 1].Buffer) GHostCacheFrees++;
            delete[] GHostCache[kHostCacheEntries - 1].Buffer;
            for (s32 j = kHostCacheEntries - 1; j > 0; j--)
                GHostCache[j] = GHostCache[j - 1];
            // After the shift slot 0 still repeats slot 1, buffer pointer included. Each field is
            // set anew so that no two slots own one buffer.
            FHostBlock& Fresh = GHostCache[0];
            Fresh.Start = Position / BufferSize * BufferSize;
            Fresh.Length = std::min(BufferSize, FileSize - Fresh.Start);
            Fresh.Buffer = new u8[Fresh.Length];
            Fresh.FileSize = FileSize;
            CopyName(Fresh.FileName, FileName);
            check(ReadHostRange(FileName, Fresh.Start, Fresh.Length, Fresh.Buffer));
        }
    }
    Buffer = GHostCache[0].Buffer;
    BlockStart = GHostCache[0].Start;
    BlockLength = GHostCache[0].Length;
    // Taken after any eviction above, so this reader's own eviction does not make its fresh block
    // look dropped.
    CacheFrees = GHostCacheFrees;
    return true;
}

void FSceIoFileReader::Serialize(void* Data, s32 Length)
{
    u8* Out = static_cast<u8*>(Data);
    u8* const Delivered = Out;
    while (Length > 0)
    {
        // The shared cache may have dropped this reader's block since (another
        // reader's open empties it), and another file's block may sit at the
        // freed address: a block of the cache is held only while the cache
        // has freed nothing since it was taken, else it is searched for again.
        const bool Held = (OwnBuffer || CacheFrees == GHostCacheFrees) && Buffer && Position >= BlockStart &&
                          Position < BlockStart + BlockLength;
        if (!Held && !FetchBlock())
        {
            Error = 1;
            std::memset(Out, 0, static_cast<size_t>(Length));
            Position += Length;
            Length = 0;
            break;
        }
        s32 Count = std::min(Length, BlockStart + BlockLength - Position);
        std::memcpy(Out, Buffer + (Position - BlockStart), static_cast<size_t>(Count));
        Out += Count;
        Position += Count;
        Length -= Count;
    }
    // Out was not moved over a zeroed tail, so only bytes copied from blocks are recorded. The
    // extensions left out are among those that FFileManagerRedirect opens as files of their own.
    if (GMakeLinkList && GLinkListRecorder && !std::strstr(FileName, ".ini") &&
        !std::strstr(FileName, ".int") && !std::strstr(FileName, ".fna") && !std::strstr(FileName, ".pyf") &&
        !std::strstr(FileName, ".pyb"))
        GLinkListRecorder->Serialize(Delivered, static_cast<s32>(Out - Delivered));
}

void FSceIoFileReader::Seek(s32 InPosition)
{
    // A reader with its own buffer ignores seeks and reads on in sequence. For the others only
    // Position moves, and a position outside the file shows up as an error in the next Serialize.
    if (!OwnBuffer) Position = InPosition;
}

void FSceIoFileReader::Release()
{
    if (OwnBuffer)
        delete[] Buffer;
    else
        FlushHostBlockCache();
    Buffer = nullptr;
    BlockLength = 0;
}

bool FSceIoFileReader::Close()
{
    Release();
    return !Error;
}

// ---------------------------------------------------------------------------
// Host writer.

FSceIoFileWriter::FSceIoFileWriter(s32 InHandle, FOutputDevice* InError)
    : Handle(InHandle), ErrorDevice(InError)
{
    Saving = 1;
    Persistent = 1;
}

FSceIoFileWriter::~FSceIoFileWriter()
{
    Close();
}

// Empties the buffer whether or not the write succeeded; a failure stays in Error, and Close
// reports it.
void FSceIoFileWriter::WriteOut()
{
    if (Buffered > 0 && Handle >= 0)
    {
        s32 Written = sceIoWrite(Handle, Buffer, static_cast<SceSize>(Buffered));
        if (Written != Buffered) Error = 1; // a short write is a failed write
    }
    Buffered = 0;
}

void FSceIoFileWriter::Serialize(void* Data, s32 Length)
{
    if (GSerializeSuppressed || Length <= 0) return;
    if (rkioGetDeviceKind() == RKIO_DEVICE_HOST)
    {
        const u8* In = static_cast<const u8*>(Data);
        s32 Left = Length;
        while (Left > 0)
        {
            s32 Count = std::min(Left, static_cast<s32>(sizeof(Buffer)) - Buffered);
            std::memcpy(Buffer + Buffered, In, static_cast<size_t>(Count));
            Buffered += Count;
            In += Count;
            Left -= Count;
            // A full buffer is written at once, so each turn starts with room and Count is above
            // zero.
            if (Buffered == static_cast<s32>(sizeof(Buffer))) WriteOut();
        }
    }
    // Position advances on each device kind, though bytes are stored only for the host.
    Position += Length;
}

void FSceIoFileWriter::Seek(s32 InPosition)
{
    if (InPosition == Position) return;
    // The buffered bytes belong at the old position, so they go out before the file pointer moves.
    WriteOut();
    if (Handle >= 0) sceIoLseek(Handle, InPosition, PSP_SEEK_SET);
    Position = InPosition;
}

// False tells FFileManager::Copy to delete its destination. A second call, from the destructor,
// finds no bytes and no handle left.
bool FSceIoFileWriter::Close()
{
    WriteOut();
    if (Handle >= 0) sceIoClose(Handle);
    Handle = -1;
    return !Error;
}
