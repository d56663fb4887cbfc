/*
 * Opens files by engine name on the device in force and, on the disc, through a table of its files
 * sorted by path hash. ResolveFileName waits for the disc and probes candidate names with
 * rkioOpenFile, which upper-cases and roots a name before OpenRaw swaps it for a sector address on
 * a table hit. rkioWaitForDisc feeds that lookup by activating the disc and rebuilding the table.
 * The device kind, the current table and the memory and sort hooks are globals that these steps
 * share.
 */
#include "core/io/file_io.h"

#include "core/memory/allocator.h"
#include "core/base/launcher_services.h"
#include "core/base/trace.h"

#include "platform/host/files/psp_io.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/files/psp_umd.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

s32 GRkioDeviceKind = RKIO_DEVICE_UMD;
FRkioTable* GRkioTable = nullptr;
s32 GRkioDiscActivated = 0;
s32 GRkioTraceOpens = 0;

static void* LibcAlloc(u32 Size)
{
    return std::malloc(Size);
}
static void LibcFree(void* Ptr)
{
    std::free(Ptr);
}
static void* EngineAlloc(u32 Size)
{
    return GAllocator->Malloc(Size, "rkioOpen");
}
static void EngineFree(void* Ptr)
{
    GAllocator->Free(Ptr);
}

static FRkioAllocHook GRkioAlloc = LibcAlloc;
static FRkioFreeHook GRkioFree = LibcFree;
static FRkioSortHook GRkioSort = rkioSortDirectoryTable;

// Runs the callbacks pending on this thread, then sleeps 1000 microseconds so that the polling in
// rkioWaitForDisc leaves the processor to other threads.
static void DefaultProcessKernelCallbacks()
{
    sceKernelCheckCallback();
    sceKernelDelayThread(1000);
}
FProcessKernelCallbacksHook GProcessKernelCallbacks = DefaultProcessKernelCallbacks;

s32 rkioGetDeviceKind()
{
    return GRkioDeviceKind;
}

const char* rkioGetDeviceName()
{
    switch (GRkioDeviceKind)
    {
    case RKIO_DEVICE_HOST:
        return "HOST";
    case RKIO_DEVICE_UMD:
        return "UMD";
    case RKIO_DEVICE_MEMORY_STICK:
        return "MEMORY STICK";
    case RKIO_DEVICE_NET:
        return "NET";
    default:
        return "INVALID DEVICE";
    }
}

// A null hook restores the C heap for that half alone. A table must be freed under the hooks that
// allocated it, because rkioFreeDirectoryTable uses the free hook in force at that moment.
void rkioSetMemoryHooks(FRkioAllocHook Alloc, FRkioFreeHook Free)
{
    GRkioAlloc = Alloc ? Alloc : LibcAlloc;
    GRkioFree = Free ? Free : LibcFree;
}

void rkioSetSortHook(FRkioSortHook Sort)
{
    GRkioSort = Sort ? Sort : rkioSortDirectoryTable;
}

void rkioInstallDiscHooks()
{
    rkioSetMemoryHooks(EngineAlloc, EngineFree);
    rkioSetSortHook(nullptr);
}

void rkioWaitForDisc()
{
    if (GRkioDeviceKind != RKIO_DEVICE_UMD) return;
    sceKernelPowerLock(0);
    while (!sceUmdCheckMedium())
    {
        sceUmdWaitDriveStat(PSP_UMD_PRESENT);
        GProcessKernelCallbacks();
    }
    // Both conditions are needed: the first call has no table yet even if the drive is ready, and
    // a drive that is no longer ready may come back with other contents.
    if (!(GRkioDiscActivated && (sceUmdGetDriveStat() & PSP_UMD_READY)))
    {
        sceUmdActivate(1, "disc0:");
        sceUmdWaitDriveStat(PSP_UMD_READY);
        char Folder[64];
        std::snprintf(Folder, sizeof(Folder), "%s/PSP_GAME/USRDIR/SYSTEM", "disc0:");
        sceIoChdir(Folder);
        rkioInstallDiscHooks();
        rkioFreeDirectoryTable(nullptr);
        rkioBuildDirectoryTable("/", nullptr, true);
        GRkioDiscActivated = 1;
    }
    sceKernelPowerUnlock(0);
}

// ---------------------------------------------------------------------------
// Opening.

// "DATAPSP" at the start of a word, ignoring case.
static bool ContainsDataPsp(const char* Name)
{
    for (const char* P = Name; *P; P++)
    {
        // Only the start of the word is checked: "/DATAPSP/A" and "DATAPSP2" match, "MYDATAPSP"
        // does not.
        if (strncasecmp(P, "DATAPSP", 7) == 0 &&
            (P == Name || !std::isalnum(static_cast<unsigned char>(P[-1]))))
            return true;
    }
    return false;
}

// Opens Path by its sector address when the table has one, else by the path itself. The lookup
// compares the exact spelling, so Path must be rooted and written as in the table.
static s32 OpenRaw(const char* Path, s32 Flags, s32 Mode, bool Async)
{
    // The longest address, with two eight-digit hex numbers, takes 39 characters plus the
    // terminator.
    char Raw[64];
    const char* Opened = Path;
    FRkioEntry* Entry = rkioGetRawDiscPath(Path, Raw);
    if (Entry && Entry->FirstSector != 0) Opened = Raw;
    s32 Result = Async ? sceIoOpenAsync(Opened, Flags, Mode) : sceIoOpen(Opened, Flags, Mode);
    if (Result <= 0)
        appTrace(4,
                 Async ? "function call failed : sceIoOpenAsync( %s, %d, %d ) = %X"
                       : "function call failed : sceIoOpen( %s, %d, %d ) = %X",
                 Opened, Flags, Mode, static_cast<u32>(Result));
    return Result;
}

s32 rkioOpenRaw(const char* Path, s32 Flags, s32 Mode)
{
    return OpenRaw(Path, Flags, Mode, false);
}

s32 rkioOpenRawAsync(const char* Path, s32 Flags, s32 Mode)
{
    return OpenRaw(Path, Flags, Mode, true);
}

static s32 OpenRemapped(const char* Name, s32 Flags, s32 Mode, bool Async)
{
    char Buffer[1024];
    std::snprintf(Buffer, sizeof(Buffer), "%s", Name);
    // A colon at index 5 marks a five-character device name, and such a name skips both the
    // remapping and the table. The prefix keeps its case: "host0:/sys/a.txt" opens as
    // "host0:/SYS/A.TXT".
    if (std::strlen(Buffer) > 5 && Buffer[5] == ':')
    {
        for (char* P = Buffer + 5; *P; P++)
            *P = static_cast<char>(std::toupper(static_cast<unsigned char>(*P)));
        s32 Result = Async ? sceIoOpenAsync(Buffer, Flags, Mode) : sceIoOpen(Buffer, Flags, Mode);
        if (Result <= 0)
            appTrace(4,
                     Async ? "function call failed : sceIoOpenAsync( %s, %d, %d ) = %X"
                           : "function call failed : sceIoOpen( %s, %d, %d ) = %X",
                     Buffer, Flags, Mode, static_cast<u32>(Result));
        return Result;
    }
    for (char* P = Buffer; *P; P++)
        *P = static_cast<char>(std::toupper(static_cast<unsigned char>(*P)));
    bool Rooted = Buffer[0] == '/';
    bool DataPsp = ContainsDataPsp(Buffer);
    char Remapped[1024];
    // Names go under /SYSTEM unless they hold the DATAPSP word: "maps/a.bin" and "/maps/a.bin"
    // both become "/SYSTEM/MAPS/A.BIN", while "datapsp/b.bin" becomes "/DATAPSP/B.BIN". Each
    // result starts with a slash, as the table's paths do.
    if (!Rooted && !DataPsp)
        std::snprintf(Remapped, sizeof(Remapped), "/SYSTEM/%s", Buffer);
    else if (Rooted && !DataPsp)
        std::snprintf(Remapped, sizeof(Remapped), "/SYSTEM%s", Buffer);
    else if (!Rooted && DataPsp)
        std::snprintf(Remapped, sizeof(Remapped), "/%s", Buffer);
    else
        std::snprintf(Remapped, sizeof(Remapped), "%s", Buffer);
    return OpenRaw(Remapped, Flags, Mode, Async);
}

s32 rkioOpenFile(const char* Name, s32 Flags, s32 Mode)
{
    return OpenRemapped(Name, Flags, Mode, false);
}

s32 rkioOpenFileAsync(const char* Name, s32 Flags, s32 Mode)
{
    return OpenRemapped(Name, Flags, Mode, true);
}

// ---------------------------------------------------------------------------
// The directory table.

u32 rkioHashPath(const char* Path)
{
    // Jenkins's lookup2 over the path's bytes.
    const u8* K = reinterpret_cast<const u8*>(Path);
    u32 Length = static_cast<u32>(std::strlen(Path));
    u32 A = 0x9E3779B9u, B = 0x9E3779B9u, C = 0x04C11DB7u;
#define RKIO_MIX(a, b, c)                                                                                    \
    {                                                                                                        \
        a -= b;                                                                                              \
        a -= c;                                                                                              \
        a ^= (c >> 13);                                                                                      \
        b -= c;                                                                                              \
        b -= a;                                                                                              \
        b ^= (a << 8);                                                                                       \
        c -= a;                                                                                              \
        c -= b;                                                                                              \
        c ^= (b >> 13);                                                                                      \
        a -= b;                                                                                              \
        a -= c;                                                                                              \
        a ^= (c >> 12);                                                                                      \
        b -= c;                                                                                              \
        b -= a;                                                                                              \
        b ^= (a << 16);                                                                                      \
        c -= a;                                                                                              \
        c -= b;                                                                                              \
        c ^= (b >> 5);                                                                                       \
        a -= b;                                                                                              \
        a -= c;                                                                                              \
        a ^= (c >> 3);                                                                                       \
        b -= c;                                                                                              \
        b -= a;                                                                                              \
        b ^= (a << 10);                                                                                      \
        c -= a;                                                                                              \
        c -= b;                                                                                              \
        c ^= (b >> 15);                                                                                      \
    }
    u32 Len = Length;
    // Twelve bytes a round, put together low byte first, so the hash depends neither on the
    // alignment of Path nor on the machine's byte order.
    while (Len >= 12)
    {
        A += K[0] + (u32(K[1]) << 8) + (u32(K[2]) << 16) + (u32(K[3]) << 24);
        B += K[4] + (u32(K[5]) << 8) + (u32(K[6]) << 16) + (u32(K[7]) << 24);
        C += K[8] + (u32(K[9]) << 8) + (u32(K[10]) << 16) + (u32(K[11]) << 24);
        RKIO_MIX(A, B, C);
        K += 12;
        Len -= 12;
    }
    C += Length;
    // K now points at the zero to eleven bytes left, and the cases fall through to gather them: a
    // 14-byte path leaves two, so case 2 adds K[1] and case 1 adds K[0]. With none left no case
    // runs, but the last mix still does.
    switch (Len)
    {
    case 11:
        C += u32(K[10]) << 24;
        [[fallthrough]];
    case 10:
        C += u32(K[9]) << 16;
        [[fallthrough]];
    case 9:
        C += u32(K[8]) << 8;
        [[fallthrough]];
    case 8:
        B += u32(K[7]) << 24;
        [[fallthrough]];
    case 7:
        B += u32(K[6]) << 16;
        [[fallthrough]];
    case 6:
        B += u32(K[5]) << 8;
        [[fallthrough]];
    case 5:
        B += K[4];
        [[fallthrough]];
    case 4:
        A += u32(K[3]) << 24;
        [[fallthrough]];
    case 3:
        A += u32(K[2]) << 16;
        [[fallthrough]];
    case 2:
        A += u32(K[1]) << 8;
        [[fallthrough]];
    case 1:
        A += K[0];
    }
    RKIO_MIX(A, B, C);
#undef RKIO_MIX
    return C;
}

// Folder must end in a slash, since names are appended to it directly. A folder that does not open
// counts as empty, and FillEntries treats it the same way.
s32 rkioCountFiles(const char* Folder, bool Recursive)
{
    SceUID Dir = sceIoDopen(Folder);
    if (Dir < 0) return 0;
    s32 Count = 0;
    SceIoDirent Entry;
    std::memset(&Entry, 0, sizeof(Entry));
    while (sceIoDread(Dir, &Entry) > 0)
    {
        // Type bits of 0x1000 are taken as a folder. Its "." and ".." entries are left out, or the
        // recursion would walk in circles.
        if ((Entry.d_stat.st_mode & 0xF000) == 0x1000)
        {
            if (Recursive && std::strcmp(Entry.d_name, ".") != 0 && std::strcmp(Entry.d_name, "..") != 0)
            {
                char Sub[1024];
                std::snprintf(Sub, sizeof(Sub), "%s%s/", Folder, Entry.d_name);
                Count += rkioCountFiles(Sub, Recursive);
            }
        }
        else
        {
            Count++;
        }
    }
    sceIoDclose(Dir);
    return Count;
}

// Fills entries from Folder on; Next is the first free entry. Stops at Limit.
static void FillEntries(const char* Folder, bool Recursive, FRkioTable* Table, s32& Next, s32 Limit)
{
    // This walk must filter entries exactly as rkioCountFiles does, because that count sizes a new
    // table.
    SceUID Dir = sceIoDopen(Folder);
    if (Dir < 0) return;
    SceIoDirent Entry;
    std::memset(&Entry, 0, sizeof(Entry));
    while (sceIoDread(Dir, &Entry) > 0)
    {
        char Path[1024];
        if ((Entry.d_stat.st_mode & 0xF000) == 0x1000)
        {
            if (Recursive && std::strcmp(Entry.d_name, ".") != 0 && std::strcmp(Entry.d_name, "..") != 0)
            {
                std::snprintf(Path, sizeof(Path), "%s%s/", Folder, Entry.d_name);
                FillEntries(Path, Recursive, Table, Next, Limit);
            }
            continue;
        }
        if (Next >= Limit) continue; // the disc changed between counting and listing
        std::snprintf(Path, sizeof(Path), "%s%s", Folder, Entry.d_name);
        u32 Length = static_cast<u32>(std::strlen(Path)) + 1;
        char* Copy = static_cast<char*>(GRkioAlloc(Length));
        // A failed allocation drops this one file before Next moves, so the filled entries stay
        // contiguous and each has a path.
        if (!Copy) continue;
        std::memcpy(Copy, Path, Length);
        FRkioEntry& Out = Table->Entries[Next++];
        Out.Hash = rkioHashPath(Path);
        Out.Path = Copy;
        Out.FirstSector = Entry.d_stat.st_private[0];
        Out.Size = static_cast<u32>(Entry.d_stat.st_size);
    }
    sceIoDclose(Dir);
}

// With a null Table, counts the files and allocates to fit. For a caller's table, Count is the
// capacity on entry and the number of files on return. If the table or its entries cannot be
// allocated, the result is null and the current table stays as it was.
FRkioTable* rkioBuildDirectoryTable(const char* Root, FRkioTable* Table, bool Recursive)
{
    if (!Table)
    {
        Table = static_cast<FRkioTable*>(GRkioAlloc(sizeof(FRkioTable)));
        if (!Table) return nullptr;
        s32 Count = rkioCountFiles(Root, Recursive);
        // One spare zeroed entry follows the files, as rkioFindFile can probe it: three files take
        // four entries.
        u32 Bytes = static_cast<u32>(Count + 1) * static_cast<u32>(sizeof(FRkioEntry));
        Table->Entries = static_cast<FRkioEntry*>(GRkioAlloc(Bytes));
        if (!Table->Entries)
        {
            GRkioFree(Table);
            return nullptr;
        }
        std::memset(Table->Entries, 0, Bytes);
        Table->Count = Count;
    }
    GRkioTable = Table;
    s32 Filled = 0;
    FillEntries(Root, Recursive, Table, Filled, Table->Count);
    Table->Count = Filled; // unfilled entries stay zero after the last
    // The sort waits for the final Count, since it and the binary search both work over that
    // number of entries.
    GRkioSort(Table);
    return Table;
}

// Compares each position with all later ones and swaps smaller hashes forward: 5, 3, 4 becomes 3,
// 5, 4 and then 3, 4, 5. Whole entries move, so a path stays with its hash, and the spare entry is
// not touched.
void rkioSortDirectoryTable(FRkioTable* Table)
{
    for (s32 i = 0; i < Table->Count - 1; i++)
        for (s32 j = i + 1; j < Table->Count; j++)
            if (Table->Entries[j].Hash < Table->Entries[i].Hash)
            {
                FRkioEntry Swap = Table->Entries[i];
                Table->Entries[i] = Table->Entries[j];
                Table->Entries[j] = Swap;
            }
}

// Searches by hash and confirms with the full path, since different paths can share a hash. The
// result points into the table and is valid only as long as the table is.
FRkioEntry* rkioFindFile(const char* Path)
{
    if (!GRkioTable || GRkioTable->Count <= 0) return nullptr;
    u32 Hash = rkioHashPath(Path);
    // High starts at Count, not Count - 1, so a probe can land on the spare entry; the test of
    // Path keeps its null pointer away from strcmp.
    s32 Low = 0, High = GRkioTable->Count;
    while (Low <= High)
    {
        s32 Middle = (Low + High) / 2;
        FRkioEntry& Entry = GRkioTable->Entries[Middle];
        if (Entry.Hash == Hash && Entry.Path && std::strcmp(Entry.Path, Path) == 0) return &Entry;
        if (Hash < Entry.Hash)
            High = Middle - 1;
        else
            Low = Middle + 1;
    }
    return nullptr;
}

// Out is written only when the file is found: sector 0x1a0 and size 2048 give
// "disc0:/sce_lbn0x1a0_size0x800". An entry without a sector is returned too, so the caller checks
// FirstSector before using Out.
FRkioEntry* rkioGetRawDiscPath(const char* Path, char* Out)
{
    FRkioEntry* Entry = rkioFindFile(Path);
    if (Entry) std::snprintf(Out, 64, "disc0:/sce_lbn0x%x_size0x%x", Entry->FirstSector, Entry->Size);
    return Entry;
}

void rkioFreeDirectoryTable(FRkioTable* Table)
{
    // Null stands for the current table. The global is cleared before any memory is freed, so
    // rkioFindFile answers null instead of reading freed entries.
    if (!Table)
    {
        Table = GRkioTable;
        GRkioTable = nullptr;
    }
    if (!Table) return;
    if (Table == GRkioTable) GRkioTable = nullptr;
    for (s32 i = 0; i < Table->Count; i++)
        GRkioFree(Table->Entries[i].Path);
    Table->Count = -1;
    GRkioFree(Table->Entries);
    GRkioFree(Table);
}

// ---------------------------------------------------------------------------
// Name resolution.

static bool IsLocalisationName(const char* Name)
{
    // The match may be anywhere in the name, but only in these spellings: "Core.int" and
    // "CORE.INT" count, "Core.Int" does not.
    static const char* const Extensions[] = {".INT", ".int", ".FRA", ".fra", ".ITA", ".ita",
                                             ".DEU", ".deu", ".ESP", ".esp", ".SPA", ".spa"};
    for (const char* Ext : Extensions)
        if (std::strstr(Name, Ext)) return true;
    return false;
}

static void SlashesForward(char* Text)
{
    for (; *Text; Text++)
        if (*Text == '\\') *Text = '/';
}

void ResolveFileName(const char* Name, char* Out, bool ClearWhenMissing, s32 OutSize)
{
    const size_t Size = static_cast<size_t>(OutSize);
    if (GRkioTraceOpens) appTrace(3, "Opening file [%s:%s]", rkioGetDeviceName(), Name);

    if (GRkioDeviceKind == RKIO_DEVICE_NET)
    {
        std::snprintf(Out, Size, "%s", Name);
        return;
    }
    if (GRkioDeviceKind == RKIO_DEVICE_HOST)
    {
        // The prefix puts a colon at index 5, so rkioOpenFile leaves out the /SYSTEM remapping.
        std::snprintf(Out, Size, "host0:%s", Name);
        SlashesForward(Out);
        s32 Handle = rkioOpenFile(Out, PSP_O_RDONLY, 0x2124);
        if (Handle >= 0)
            sceIoClose(Handle);
        else if (ClearWhenMissing)
            Out[0] = 0;
        return;
    }

    rkioWaitForDisc();
    // The name is probed by opening and closing it. On success Out keeps the engine's spelling,
    // because opening it again goes through the same remapping.
    s32 Handle = rkioOpenFile(Name, PSP_O_RDONLY, 0x2124);
    if (Handle >= 0)
    {
        sceIoClose(Handle);
        std::snprintf(Out, Size, "%s", Name);
        return;
    }
    if (GRkioDeviceKind == RKIO_DEVICE_UMD)
    {
        // A leading "..\" climbs from SYSTEM to USRDIR. Name + 2 drops the dots but keeps the
        // slash, so "..\Maps\a.bin" gives "DISC0:/PSP_GAME/USRDIR/Maps/a.bin" once the slashes are
        // turned.
        if (std::strlen(Name) >= 3 && std::strncmp(Name, "..\\", 3) == 0)
            std::snprintf(Out, Size, "DISC0:/PSP_GAME/USRDIR%s", Name + 2);
        else
            std::snprintf(Out, Size, "DISC0:/PSP_GAME/USRDIR/SYSTEM/%s", Name);
        SlashesForward(Out);
    }
    else
    {
        std::snprintf(Out, Size, "%s", Name);
    }

    bool Opened = false;
    bool Reported = false;
    for (;;)
    {
        Handle = rkioOpenFile(Out, PSP_O_RDONLY, 0x2124);
        if (Handle >= 0)
        {
            sceIoClose(Handle);
            Opened = true;
            break;
        }
        // The casts turn the codes into the negative values that a failed open returns. This
        // branch leaves Reported alone, so time spent without a disc does not use up the one
        // retry.
        if (Handle == static_cast<s32>(0x80210003) || Handle == static_cast<s32>(0x80210001) ||
            (sceUmdGetDriveStat() & PSP_UMD_NOT_PRESENT))
        {
            // The disc is out or spinning up: wait for it, however long.
            rkioWaitForDisc();
            sceKernelDelayThread(10000);
            continue;
        }
        if (IsLocalisationName(Out)) break; // localisation files may be missing
        if (Reported) break;                // a ready disc does not hold the file
        sceKernelDelayThread(10000);
        DebugPrint("\n\n\nWTF WTF WTF : file missing on DVD [%s]\n\n\n", Out);
        Reported = true;
        rkioWaitForDisc();
    }
    // Without ClearWhenMissing, Out keeps the last name tried, which CreateFileWriter needs for a
    // file that does not exist yet.
    if (!Opened && ClearWhenMissing) Out[0] = 0;
}
