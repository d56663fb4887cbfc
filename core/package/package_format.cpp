// Package file records: summary, name, import and export entries.
#include "core/package/package_format.h"

namespace
{
// Bytes a loading archive still holds, or a large number when it cannot say.
s64 BytesLeft(FArchive& Ar)
{
    // With no known size, a stamp length passes for every non-negative count, while a generation
    // count above 268435455 still fails because it is tested at eight bytes each.
    const s32 Left = Ar.RemainingBytes();
    return Left < 0 ? s64(0x7FFFFFFF) : s64(Left);
}
} // namespace

bool FPackageSummary::FitsFile(s32 FileSize) const
{
    // Three exports at offset 64 need at least 36 bytes, so a FileSize of 100 passes and 99 fails.
    // The product is taken in 64 bits so that a huge count cannot wrap round to a small size.
    auto Fits = [FileSize](s32 Count, s32 Offset, s32 MinSize)
    {
        if (Count < 0) return false;
        // An empty table passes whatever its offset says, as no entry will be read there.
        if (Count == 0) return true;
        return Offset >= 0 && Offset <= FileSize && s64(Count) * MinSize <= s64(FileSize) - Offset;
    };
    return Fits(NameCount, NameOffset, NAMEENTRY_MinSize) &&
           Fits(ImportCount, ImportOffset, IMPORTENTRY_MinSize) &&
           Fits(ExportCount, ExportOffset, EXPORTENTRY_MinSize);
}

FArchive& operator<<(FArchive& Ar, FPackageSummary& S)
{
    Ar << S.Tag << S.FileVersion << S.PackageFlags << S.NameCount << S.NameOffset << S.ExportCount
       << S.ExportOffset << S.ImportCount << S.ImportOffset;
    if (Ar.Error) return Ar;

    // The stamp lies between the map fields and the guid, so loading has to step past all of it
    // before the guid can be read.
    if (S.GetSecondaryVersion() >= PACKAGE_SecondaryWithSaverStamp)
    {
        u32 Marker = SAVERSTAMP_Marker;
        Ar << Marker;
        if (Ar.IsLoading())
        {
            s32 Count = 0;
            SerializePackedIndex(Ar, Count);
            if (Ar.Error || Count < 0 || Count > BytesLeft(Ar))
            {
                Ar.Error = 1;
                return Ar;
            }
            u8 Discard[64];
            // Reads the stamp away in pieces of the buffer's size: a Count of 150 goes as 64, 64
            // and 22 bytes.
            for (s32 Left = Count; Left > 0 && !Ar.Error; Left -= s32(sizeof(Discard)))
                Ar.Serialize(Discard, Left < s32(sizeof(Discard)) ? Left : s32(sizeof(Discard)));
        }
        else
        {
            u8 Stamp[4] = {'H', 'L', 'V', 'N'};
            s32 Count = 4;
            SerializePackedIndex(Ar, Count);
            Ar.Serialize(Stamp, Count);
        }
    }

    if (S.GetPackageVersion() >= PACKAGE_VersionWithGenerations)
    {
        Ar << S.Guid;
        u32 Count = u32(S.Generations.Num());
        Ar << Count;
        if (Ar.IsLoading())
        {
            // Tests the count before the loop below adds that many entries; a stored generation
            // takes eight bytes.
            if (Ar.Error || s64(Count) * 8 > BytesLeft(Ar))
            {
                Ar.Error = 1;
                return Ar;
            }
            S.Generations.Empty(s32(Count));
            // The entries are added blank first, so that the one loop below can fill them when
            // loading and write them when saving.
            for (u32 i = 0; i < Count; i++)
                S.Generations.AddItem(FPackageGeneration());
        }
        for (FPackageGeneration& G : S.Generations)
            Ar << G.ExportCount << G.NameCount;
        return Ar;
    }

    // Older packages keep a list of guids elsewhere in the file; the last
    // one is the package's guid, and the package has a single generation.
    u32 HeritageCount = 1;
    u32 HeritageOffset = 0;
    if (Ar.IsLoading())
    {
        Ar << HeritageCount << HeritageOffset;
        if (Ar.Error) return Ar;
        // The guid list lies elsewhere in the file, so the position is kept and restored; the
        // caller goes on just behind the heritage words.
        const s32 Resume = Ar.Tell();
        if (HeritageCount)
        {
            // Only a reader that knows the bytes left knows the file's size.
            const s32 Total = Ar.RemainingBytes() < 0 ? -1 : Ar.TotalSize();
            // With a Total of 200 and an offset of 168, two guids fit and three do not. The offset
            // is tested first, so the subtraction never goes below zero.
            if (Total >= 0 &&
                (s64(HeritageOffset) > Total || s64(HeritageCount) * 16 > s64(Total) - HeritageOffset))
            {
                Ar.Error = 1;
                return Ar;
            }
            Ar.Seek(s32(HeritageOffset));
            // Each guid overwrites the one before, which leaves the last in S.Guid. A
            // HeritageCount of 0 skips the loop and leaves S.Guid as it was.
            for (u32 i = 0; i < HeritageCount && !Ar.Error; i++)
                Ar << S.Guid;
            Ar.Seek(Resume);
        }
        S.Generations.Empty(1);
        FPackageGeneration One;
        One.ExportCount = S.ExportCount;
        One.NameCount = S.NameCount;
        S.Generations.AddItem(One);
    }
    else
    {
        // Without a stamp the nine summary words end at byte 36, so the offset stored is 44, where
        // the guid follows.
        HeritageOffset = u32(Ar.Tell() + 8); // just behind the two heritage words
        Ar << HeritageCount << HeritageOffset << S.Guid;
    }
    return Ar;
}

FArchive& operator<<(FArchive& Ar, FNameMapEntry& Entry)
{
    return Ar << Entry.Text << Entry.Flags;
}

FArchive& operator<<(FArchive& Ar, FImportEntry& E)
{
    Ar << E.ClassPackage << E.ClassName << E.OuterIndex << E.ObjectName;
    if (Ar.IsLoading())
    {
        E.Object = nullptr;
        E.SourceIndex = -1;
    }
    return Ar;
}

FArchive& operator<<(FArchive& Ar, FExportEntry& E)
{
    SerializePackedIndex(Ar, E.ClassIndex);
    SerializePackedIndex(Ar, E.SuperIndex);
    Ar << E.OuterIndex << E.ObjectName << E.ObjectFlags;
    SerializePackedIndex(Ar, E.SerialSize);
    // The size has to be moved before this test, because its value decides whether an offset
    // follows in the file. Loading clears the offset otherwise, so that a reused entry keeps no
    // old one.
    if (E.SerialSize)
        SerializePackedIndex(Ar, E.SerialOffset);
    else if (Ar.IsLoading())
        E.SerialOffset = 0;
    if (Ar.IsLoading())
    {
        E.Object = nullptr;
        E.HashNext = -1;
    }
    return Ar;
}
