/*
 * Pins down the byte layout of the engine's serialised records. Most tests save a record into a
 * byte array, check its size or single bytes, and load it back into a fresh object; layouts of
 * older versions are laid out by hand with FGolden and read with a reader set to that version.
 * Comparing the reader's position with the number of bytes shows that a load consumed exactly its
 * record. Sizes are written as sums in stream order, so a changed sum points at the field that
 * moved. Byte swapping and suppressed output are global switches, which have to be back at 0 when
 * a test ends.
 */
#include "engine/actor/resource_records.h"
#include "engine/actor/tests/support/record_archives.h"

#include "core/tests/support/fatal_check.h"
#include "core/tests/support/memory_file_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Builds golden byte strings field by field.
struct FGolden
{
    // The methods append to this array and return the object, so a record is written as one chain
    // in stream order.
    TArray<u8> Bytes;
    FGolden& U8(u8 V) { return Bytes.AddItem(V), *this; }
    // Low byte first: 0x1234 becomes 34 12. W4 builds on this with the low half first, so
    // 0xDEADBEEF becomes EF BE AD DE.
    FGolden& W2(u16 V) { return U8(u8(V)).U8(u8(V >> 8)); }
    FGolden& W4(u32 V) { return W2(u16(V)).W2(u16(V >> 16)); }
    FGolden& F(float V)
    {
        // Copies the float's bits instead of converting its value; memcpy does so without breaking
        // the aliasing rules.
        u32 W;
        std::memcpy(&W, &V, 4);
        return W4(W);
    }
    FGolden& Vec(float X, float Y, float Z) { return F(X).F(Y).F(Z); }
    FGolden& Zeros(s32 N)
    {
        for (s32 i = 0; i < N; i++)
            U8(0);
        return *this;
    }
};

// No object lives at this address. It is put into reference tables and compared, and must not be
// dereferenced.
UObject* const FakeObject = reinterpret_cast<UObject*>(uintptr_t(0x1000));

FString Text(const char* S)
{
    return FString(S);
}
} // namespace

// The allocator belongs to the fixture, so it is still there when the arrays local to a test body
// are destroyed.
class EngineSerialisation : public testing::Test
{
protected:
    ScopedCLibraryAllocator Allocator;
};

TEST_F(EngineSerialisation, ColourStreamSwapsRedAndBlueWhilePaletteKeepsMemoryOrder)
{
    TArray<FColor> Colors;
    Colors.AddItem(FColor{10, 20, 30, 40});
    TArray<u8> Stream;
    FRecordWriter Writer(Stream);
    SerializeStreamColors(Writer, Colors);
    TArray<u8> Palette = SaveRecord(Colors);
    ASSERT_EQ(Stream.Num(), 5);
    // After the count byte the stream holds 30 20 10 40, which is blue, green, red, alpha. The
    // palette holds 10 20 30 40, as in memory. The two forms have the same size, so mixing them up
    // would show as wrong colours and not as a load error.
    EXPECT_EQ(std::memcmp(Stream.GetData(), "\x01\x1e\x14\x0a\x28", 5), 0);
    EXPECT_EQ(std::memcmp(Palette.GetData(), "\x01\x0a\x14\x1e\x28", 5), 0);

    TArray<FColor> Loaded;
    FRecordReader Reader(Stream);
    // Loading has to swap back: the first stored colour byte is 30 and must end up in B.
    SerializeStreamColors(Reader, Loaded);
    ASSERT_EQ(Loaded.Num(), 1);
    EXPECT_EQ(Loaded[0].R, 10);
    EXPECT_EQ(Loaded[0].B, 30);
}

TEST_F(EngineSerialisation, VectorArrayTakesTwelveBytesPerElementAndRoundTrips)
{
    TArray<FVector> Vectors;
    Vectors.AddItem(FVector{1.0f, 2.0f, 3.0f, 99.0f});
    Vectors.AddItem(FVector{-4.0f, 5.5f, 6.0f, 99.0f});
    TArray<u8> Bytes = SaveRecord(Vectors);
    EXPECT_EQ(sizeof(FVector), 16u);
    // One count byte and 12 bytes per vector give 25. The fourth word, 99 here, is not stored, so
    // the 16-byte elements cannot be copied to the stream as one block.
    EXPECT_EQ(Bytes.Num(), 1 + 2 * 12);
    TArray<FVector> Loaded;
    ASSERT_TRUE(LoadRecord(Bytes, Loaded));
    ASSERT_EQ(Loaded.Num(), 2);
    EXPECT_EQ(Loaded[1].X, -4.0f);
    EXPECT_EQ(Loaded[1].Y, 5.5f);
    EXPECT_EQ(Loaded[1].Z, 6.0f);
}

TEST_F(EngineSerialisation, ReloadingAnArrayReleasesOldElementsAndZeroCountFreesIt)
{
    TArray<FString> Strings;
    Strings.AddItem(Text("one"));
    Strings.AddItem(Text("two"));
    TArray<u8> Bytes = SaveRecord(Strings);
    TArray<FString> Loaded;
    // An element that is there before the load: it has to be replaced, not kept in front of the
    // two loaded ones.
    Loaded.AddItem(Text("stale"));
    ASSERT_TRUE(LoadRecord(Bytes, Loaded));
    ASSERT_EQ(Loaded.Num(), 2);
    EXPECT_STREQ(*Loaded[1], "two");
    // The capacity equals the count, so a load reserves no slack.
    EXPECT_EQ(Loaded.Max(), 2);

    TArray<u8> Empty = MakeBytes({0});
    ASSERT_TRUE(LoadRecord(Empty, Loaded));
    EXPECT_EQ(Loaded.Num(), 0);
    EXPECT_EQ(Loaded.Max(), 0);
}

TEST_F(EngineSerialisation, LazyArrayWritesItsEndBeforeTheDataAndReloads)
{
    TLazyArray<s32> Lazy;
    for (s32 i = 0; i < 3; i++)
        Lazy.Array.AddItem(100 + i);
    TArray<u8> Bytes;
    FRecordWriter Writer(Bytes);
    // The same value goes before and after the array. Reading it back behind the array shows that
    // the stream was left at the right place.
    s32 Lead = 7;
    Writer << Lead << Lazy << Lead;
    // 4 lead bytes, the 4-byte skip, a 1-byte count, 12 data bytes.
    ASSERT_EQ(Bytes.Num(), 4 + 4 + 1 + 12 + 4);
    s32 Skip;
    std::memcpy(&Skip, Bytes.GetData() + 4, 4);
    // The skip is an absolute position, not a length: 4 lead bytes, 4 for the skip itself, 1 for
    // the count and 12 of data end at 21.
    EXPECT_EQ(Skip, 21);

    TLazyArray<s32> Loaded;
    FRecordReader Reader(Bytes);
    s32 Before = 0, After = 0;
    Reader << Before << Loaded << After;
    EXPECT_EQ(After, 7) << "the stream continues after the array";
    ASSERT_EQ(Loaded.Array.Num(), 3);
    // 8 is where the count byte lies, after the lead and the skip. The sign tells the state:
    // negative while the data is in memory, positive once it is unloaded and can be fetched from
    // there.
    EXPECT_EQ(Loaded.SavedPosition, -8) << "in memory: the saved position is negative";
    ASSERT_EQ(Reader.Seeks.Num(), 3);
    EXPECT_EQ(Reader.Seeks[0], 8);
    EXPECT_EQ(Reader.Seeks[1], 8) << "Load seeks back to where it started";
    EXPECT_EQ(Reader.Seeks[2], 21);

    Loaded.Unload();
    EXPECT_EQ(Loaded.Array.Num(), 0);
    EXPECT_EQ(Loaded.SavedPosition, 8);
    // Load reads through the archive the array was attached to, so Reader and Bytes must still
    // exist at this point.
    Loaded.Load();
    ASSERT_EQ(Loaded.Array.Num(), 3);
    EXPECT_EQ(Loaded.Array[2], 102);
    // The reader was at the end, 25, before Load. It went to 8, read up to 21 and was put back, so
    // a reload does not disturb other reading from the same archive.
    EXPECT_EQ(Reader.Tell(), Bytes.Num());
}

// An archive that lists the lazy arrays attached to it, as a package's
// linker does, and clears each one it still lists when it lets them go.
class FListingReader : public FRecordReader
{
public:
    using FRecordReader::FRecordReader;
    void AttachLazyArray(FLazyArrayRecord* Record) override
    {
        // Adds to the list and then passes the call on, so the base class still does its own part.
        Attached.AddItem(Record);
        FRecordReader::AttachLazyArray(Record);
    }
    void DetachLazyArray(FLazyArrayRecord* Record) override
    {
        Attached.RemoveItem(Record);
        FRecordReader::DetachLazyArray(Record);
    }
    TArray<FLazyArrayRecord*> Attached;
};

// A lazy array freed before its archive (a texture's levels emptied once
// their texels are in the texture pool) leaves the archive's list: the
// archive's end would otherwise write into memory someone else owns. A copy
// holds the data and is attached at the same place; each leaves on its own.
TEST_F(EngineSerialisation, LazyArrayLeavesItsArchiveWhenDestroyed)
{
    TLazyArray<s32> Lazy;
    Lazy.Array.AddItem(5);
    TArray<u8> Bytes;
    FRecordWriter Writer(Bytes);
    Writer << Lazy;
    // Declared outside the inner block so that it outlives both the array and its copy, which
    // detach from it when they are destroyed.
    FListingReader Reader(Bytes);
    {
        TArray<TLazyArray<s32>> Levels;
        Levels.AddZeroed(1);
        // The zeroed slot is constructed in place, so that the element destroyed by Levels.Empty()
        // below is a real object.
        new (&Levels[0]) TLazyArray<s32>();
        Reader << Levels[0];
        ASSERT_EQ(Reader.Attached.Num(), 1);
        ASSERT_EQ(Levels[0].Array.Num(), 1);
        // Copying attaches the copy as well, so the reader now lists two records with the same
        // saved position.
        TLazyArray<s32> Copy = Levels[0];
        EXPECT_EQ(Copy.SavedArchive, Levels[0].SavedArchive);
        EXPECT_EQ(Copy.SavedPosition, Levels[0].SavedPosition);
        EXPECT_EQ(Copy.Array.Num(), 1);
        EXPECT_EQ(Reader.Attached.Num(), 2);
        // Destroys the original and takes one record off the list. The copy remains until the
        // block ends, which brings the list to 0.
        Levels.Empty();
        EXPECT_EQ(Reader.Attached.Num(), 1) << "the destroyed array left its archive";
    }
    EXPECT_EQ(Reader.Attached.Num(), 0);
}

TEST_F(EngineSerialisation, MapLoadedWithMorePairsThanSlotsFindsEveryKey)
{
    FGolden G;
    // A count below 64 fits into a single packed byte. The keys run in steps of 3 up to 117, which
    // still fits a u8.
    G.U8(40);
    for (u8 Key = 0; Key < 40; Key++)
        G.U8(Key * 3).U8(Key);
    TMap<u8, u8> Map;
    ASSERT_TRUE(LoadRecord(G.Bytes, Map));
    // Loading does not grow the table to fit: 40 pairs share 8 slots, five to a slot on average,
    // so Find depends on the chains being linked correctly.
    EXPECT_EQ(Map.HashCount, 8);
    for (u8 Key = 0; Key < 40; Key++)
    {
        const u8* Value = Map.Find(u8(Key * 3));
        ASSERT_NE(Value, nullptr) << int(Key);
        EXPECT_EQ(*Value, Key);
    }
}

// The count decodes to 40 + 15 * 64 = 1000. Even at one byte per element, four bytes cannot hold
// that, so the load must stop before it reserves memory; the null data pointers prove it did. The
// cases cover word, byte and short elements as well as elements that own memory.
TEST_F(EngineSerialisation, CountsPastTheRemainingBytesSetErrorAndAllocateNothing)
{
    // A packed count of 1000 (0x40 | 0x28, then 0x0f) with four bytes behind it.
    TArray<u8> Bytes = MakeBytes({0x68, 0x0f, 1, 2, 3, 4});
    {
        TArray<s32> Words;
        EXPECT_FALSE(LoadRecord(Bytes, Words));
        EXPECT_EQ(Words.GetData(), nullptr);
    }
    {
        TArray<u8> Raw;
        EXPECT_FALSE(LoadRecord(Bytes, Raw));
        EXPECT_EQ(Raw.GetData(), nullptr);
    }
    {
        SArray<u16> Shorts;
        EXPECT_FALSE(LoadRecord(Bytes, Shorts));
        EXPECT_EQ(Shorts.GetData(), nullptr);
    }
    {
        TArray<FString> Strings;
        EXPECT_FALSE(LoadRecord(Bytes, Strings));
        EXPECT_EQ(Strings.GetData(), nullptr);
    }
    {
        // Negative count.
        TArray<u8> Negative = MakeBytes({0x81});
        // 0x81 is the sign bit 0x80 with a magnitude of 1, so the count reads as -1.
        TArray<s32> Words;
        EXPECT_FALSE(LoadRecord(Negative, Words));
        EXPECT_EQ(Words.Num(), 0);
    }
}

TEST_F(EngineSerialisation, CellGridRefusesARowColumnProductBeyondTheBytes)
{
    // 65536 x 65536 cells with nothing behind them: the product must not wrap.
    FGolden G;
    // 65536 * 65536 is 2^32, which is 0 in 32 bits. A check on the wrapped product would take the
    // grid for an empty one and let it through.
    G.W4(65536).W4(65536).U8(0).U8(0);
    FSkeletalCellGrid Grid;
    EXPECT_FALSE(LoadRecord(G.Bytes, Grid));
    EXPECT_EQ(Grid.Cells, nullptr);

    FSkeletalCellGrid Small;
    Small.Text = Text("grid");
    Small.AllocateCells(2, 3);
    Small.Cells[1][2].Values[0] = 77;
    Small.Cells[1][2].Rotation = FQuat{0.0f, 0.0f, 0.0f, 1.0f};
    TArray<u8> Bytes = SaveRecord(Small);
    // Two 4-byte dimensions, one byte, the text with its length byte, four letters and terminator,
    // then six cells of 28 bytes, 16 of which are the quaternion.
    EXPECT_EQ(Bytes.Num(), 8 + 1 + 6 + 6 * 28);
    FSkeletalCellGrid Loaded;
    ASSERT_TRUE(LoadRecord(Bytes, Loaded));
    ASSERT_EQ(Loaded.Rows, 2);
    ASSERT_EQ(Loaded.Columns, 3);
    EXPECT_EQ(Loaded.Cells[1][2].Values[0], 77u);
    EXPECT_EQ(Loaded.Cells[1][2].Rotation.W, 1.0f);
}

TEST_F(EngineSerialisation, TriangleSizesFollowTheSecondaryVersion)
{
    FStaticMeshTriangle Triangle = {};
    Triangle.Vertices[2].V = 0.25f;
    Triangle.Bytes[11] = 9;
    Triangle.R = 5;
    // Three vertices of 32 bytes make 96, the normal 12, two words 8 and an empty material
    // reference 1: 117 up to version 18. Version 19 adds a 4-byte word for 121, and version 20
    // adds the 12 bytes for 133.
    struct Case
    {
        s32 Version;
        s32 Size;
    } Cases[] = {{35, 96 + 12 + 12 + 8 + 4 + 1},
                 {20, 133},
                 {19, 96 + 12 + 8 + 4 + 1},
                 {18, 96 + 12 + 8 + 1},
                 {12, 117}};
    for (const Case& C : Cases)
    {
        TArray<u8> Bytes = SaveRecord(Triangle, C.Version);
        EXPECT_EQ(Bytes.Num(), C.Size) << C.Version;
    }

    // A hand-built version-18 triangle: no bytes, no R.
    FGolden G;
    for (s32 i = 0; i < 3; i++)
        G.Vec(float(i), 0, 0).Vec(0, 0, 1).F(0.5f).F(float(i));
    G.Vec(0, 1, 0).U8(1).W4(11).W4(22);
    FStaticMeshTriangle Loaded = {};
    // Set beforehand to show that loading an old record leaves the field as it was; a caller who
    // needs a default has to set it before the load.
    Loaded.R = 0xABCD;
    FRecordReader Reader(G.Bytes, 18);
    // The stored reference 1 names the first entry of this table, while 0 stands for no object.
    Reader.Table.Objects.push_back(FakeObject);
    Reader << Loaded;
    EXPECT_FALSE(Reader.Error);
    EXPECT_EQ(Reader.Tell(), G.Bytes.Num());
    EXPECT_EQ(Loaded.Vertices[2].Position.X, 2.0f);
    EXPECT_EQ(Loaded.Vertices[2].V, 2.0f);
    EXPECT_EQ(Loaded.Normal.Y, 1.0f);
    EXPECT_EQ(Loaded.Material, FakeObject);
    EXPECT_EQ(Loaded.Q, 22u);
    EXPECT_EQ(Loaded.R, 0xABCDu) << "not in a version-18 record";

    // Version 19 adds R after Q.
    G.W4(33);
    FStaticMeshTriangle Nineteen = {};
    EXPECT_TRUE(LoadRecord(G.Bytes, Nineteen, 19));
    EXPECT_EQ(Nineteen.R, 33u);
}

TEST_F(EngineSerialisation, StaticMeshNodeCarriesABoxOnlyWithIndices)
{
    FStaticCollisionNode Leaf = {};
    u16 Shorts[4] = {1, 2, 3, 4};
    std::memcpy(Leaf.Values, Shorts, 8);
    // Without children the record is the zero count followed by the 8 bytes of Values. The count
    // is what tells a reader which of the two forms comes next.
    EXPECT_EQ(SaveRecord(Leaf).Num(), 1 + 8);

    FStaticCollisionNode Inner = {};
    for (u16 i = 0; i < 3; i++)
        Inner.Children.AddItem(i);
    Inner.Bounds.Max = FVector{1, 2, 3, 0};
    Inner.Bounds.IsValid = 1;
    TArray<u8> Bytes = SaveRecord(Inner);
    // The count, three 2-byte indices, a box of two 12-byte vectors, and its validity byte. Values
    // is not part of this form.
    EXPECT_EQ(Bytes.Num(), 1 + 6 + 24 + 1);
    FStaticCollisionNode Loaded = {};
    ASSERT_TRUE(LoadRecord(Bytes, Loaded));
    EXPECT_EQ(Loaded.Children.Num(), 3);
    EXPECT_EQ(Loaded.Bounds.Max.Z, 3.0f);
    EXPECT_EQ(Loaded.Bounds.IsValid, 1);
}

TEST_F(EngineSerialisation, BspSurfaceDropsStringAndWordInOldVersions)
{
    // Material, flags, four indices, [version part], two indices, actor, plane.
    auto Build = [](bool WithString, bool WithWord, bool WithValue)
    {
        FGolden G;
        G.U8(0).W4(0x10000081).U8(1).U8(2).U8(3).U8(4);
        // The string's length, 3, includes the terminating zero.
        if (WithString) G.U8(3).U8('a').U8('b').U8(0);
        if (WithValue) G.W2(0x1234);
        if (WithWord) G.W4(0xDEADBEEF);
        G.U8(5).U8(6).U8(0).Vec(0, 0, 1).F(8.0f);
        return G.Bytes;
    };
    struct Case
    {
        s32 Version;
        bool String, Word, Value;
        s16 Expected;
    } Cases[] = {{19, false, false, false, 0},
                 {21, true, false, false, 0},
                 {24, true, true, false, 0},
                 {33, false, false, true, 0x1234}};
    for (const Case& C : Cases)
    {
        TArray<u8> Bytes = Build(C.String, C.Word, C.Value);
        FModelSurface Surface = {};
        // Set beforehand so that a version without the field is seen to reset it to 0 rather than
        // leave it alone.
        Surface.SurfaceValue = 99;
        FRecordReader Reader(Bytes, C.Version);
        Reader << Surface;
        EXPECT_FALSE(Reader.Error) << C.Version;
        // The old string and word have no place in the loaded surface but must still be read past;
        // otherwise the indices and the plane behind them would be taken from the wrong bytes.
        EXPECT_EQ(Reader.Tell(), Bytes.Num()) << C.Version;
        EXPECT_EQ(Surface.SurfaceValue, C.Expected) << C.Version;
        // The stored flags are 0x10000081. Loading drops the high bit and keeps 0x81.
        EXPECT_EQ(Surface.SurfaceFlags, 0x81u) << C.Version;
        EXPECT_EQ(Surface.SecondaryIndex, 5) << C.Version;
        EXPECT_EQ(Surface.Plane.W, 8.0f) << C.Version;
        // Saving at the same version gives the same bytes back, the string empty.
        if (!C.String)
        {
            // The bit dropped by the load is put back, as the saved bytes could not match the
            // original ones without it.
            Surface.SurfaceFlags = 0x10000081;
            TArray<u8> Saved = SaveRecord(Surface, C.Version);
            if (C.Word) std::memcpy(Saved.GetData() + 10, "\xef\xbe\xad\xde", 4);
            EXPECT_EQ(Saved.Num(), Bytes.Num());
            EXPECT_EQ(std::memcmp(Saved.GetData(), Bytes.GetData(), size_t(Bytes.Num())), 0) << C.Version;
        }
    }
}

TEST_F(EngineSerialisation, TransactingArchivesSkipSurfaceAndIndexPairArrays)
{
    TArray<FModelSurface> Surfaces;
    Surfaces.Add();
    TArray<FModelVertexRef> Refs;
    Refs.AddItem(FModelVertexRef{1, 2});
    TArray<s32> Hulls;
    Hulls.AddItem(4);

    TArray<u8> Bytes;
    FRecordWriter Writer(Bytes);
    Writer.Transacting = 1;
    SerializeModelSurfaces(Writer, Surfaces);
    SerializeModelVertexRefs(Writer, Refs);
    Writer << Hulls;
    // What is left is the index array: one count byte and a 4-byte value. The surfaces and vertex
    // references left no bytes, not even an empty count.
    EXPECT_EQ(Bytes.Num(), 1 + 4);

    TArray<FModelVertexRef> Untouched;
    Untouched.AddItem(FModelVertexRef{7, 8});
    FRecordReader Reader(Bytes);
    Reader.Transacting = 1;
    // The read side skips in the same way: the array keeps its element and the reader does not
    // move. Both sides have to agree on this, or the data behind would shift.
    SerializeModelVertexRefs(Reader, Untouched);
    EXPECT_EQ(Untouched.Num(), 1);
    EXPECT_EQ(Reader.Tell(), 0);

    TArray<u8> Plain;
    FRecordWriter PlainWriter(Plain);
    SerializeModelVertexRefs(PlainWriter, Refs);
    // The same array through an ordinary archive: a count and two one-byte packed indices.
    EXPECT_EQ(Plain.Num(), 3);
}

TEST_F(EngineSerialisation, BspNodeRoundTripsAndKeepsLowFlagBits)
{
    FModelNode Node = {};
    Node.Plane = FPlane{0, 0, 1, 16};
    Node.TouchedZones = 0x8000000000000001ull;
    // The highest and lowest bits are set, so losing either half of the 64-bit value would show.
    Node.Flags = 0xE5;
    Node.BackChild = -1;
    Node.FrontChild = 70;
    Node.PolygonSphere = FSphere{1, 2, 3, 4};
    Node.VertexCount = 4;
    Node.BackLeaf = 11;
    Node.FrontLeaf = 12;
    Node.StreamVertexIndex = 13;
    Node.StreamIndex = 14;
    Node.ProjectorStamp = 5;
    TArray<u8> Bytes = SaveRecord(Node);
    // 16 + 8 + 1 + 7 one-byte indices (70 takes two) + 16 + 16 + 3 + 16.
    EXPECT_EQ(Bytes.Num(), 16 + 8 + 1 + 8 + 16 + 16 + 3 + 16);
    FModelNode Loaded = {};
    Loaded.ProjectorStamp = 3;
    ASSERT_TRUE(LoadRecord(Bytes, Loaded));
    // 0xE5 comes back as 0x05: the top three bits do not survive a save and load.
    EXPECT_EQ(Loaded.Flags, 0x05);
    EXPECT_EQ(Loaded.TouchedZones, Node.TouchedZones);
    EXPECT_EQ(Loaded.BackChild, -1);
    EXPECT_EQ(Loaded.FrontChild, 70);
    EXPECT_EQ(Loaded.PolygonSphere.W, 4.0f);
    EXPECT_EQ(Loaded.StreamVertexIndex, 13);
    EXPECT_EQ(Loaded.StreamIndex, 14);
    // The stamp was 5 in the saved node and 3 in the target. Ending at 0 shows that it is neither
    // stored nor left over, but reset by the load.
    EXPECT_EQ(Loaded.ProjectorStamp, 0);

    // Only archives that neither load nor save visit the span array.
    FArchive Base;
    FByteCountArchive Without(Base), With(Base);
    Without << Node;
    // The one difference between the two counts is this added entry, so a larger count means the
    // array was visited.
    Node.Projectors.Add();
    With << Node;
    EXPECT_GT(With.Count, Without.Count);
}

TEST_F(EngineSerialisation, PolygonRoundTripsAndRefusesMoreThanSixteenCorners)
{
    FPolygon Polygon = {};
    Polygon.NumVertices = 3;
    Polygon.Vertices[2] = FVector{7, 8, 9, 0};
    Polygon.PolyFlags = 0x10000004;
    Polygon.Material = FakeObject;
    Polygon.Link = 2;
    Polygon.SurfaceValue = 6;
    TArray<u8> Bytes;
    FRecordWriter Writer(Bytes);
    Writer.Table.Objects.push_back(FakeObject);
    Writer << Polygon;
    // count, four vectors, three corners, flags, value, two references, name, link, -1.
    EXPECT_EQ(Bytes.Num(), 1 + 48 + 36 + 4 + 2 + 2 + 4 + 1 + 1);
    FPolygon Loaded = {};
    FRecordReader Reader(Bytes);
    Reader.Table.Objects.push_back(FakeObject);
    Reader << Loaded;
    EXPECT_FALSE(Reader.Error);
    EXPECT_EQ(Loaded.NumVertices, 3);
    EXPECT_EQ(Loaded.Vertices[2].Z, 9.0f);
    EXPECT_EQ(Loaded.PolyFlags, 4u);
    EXPECT_EQ(Loaded.Material, FakeObject);
    EXPECT_EQ(Loaded.Link, 2);
    EXPECT_EQ(Loaded.SurfaceValue, 6);

    TArray<u8> TooMany = MakeBytes({17});
    // Supplies enough data for a 17-corner polygon: 204 bytes of corners and 62 of other fields
    // are 266, and 268 are there. The refusal therefore comes from the corner limit and not from a
    // short stream.
    TooMany.AddZeroed(17 * 12 + 64);
    FPolygon Refused = {};
    EXPECT_FALSE(LoadRecord(TooMany, Refused));
    // The count must not stay at 17, because code that loops over it would run past the sixteen
    // corners.
    EXPECT_EQ(Refused.NumVertices, 0);
}

TEST_F(EngineSerialisation, OldAnimTrackConvertsFloatKeysAndTimes)
{
    FGolden G;
    G.W4(0xFFFFFFFF);                          // discarded word
    G.U8(1).F(1.0f).F(-0.5f).F(0.0f).F(0.25f); // one float quaternion
    G.U8(1).Vec(1, 2, 3);                      // one position
    G.U8(1).F(2.995f);                         // one time
    FAnimTrack Track;
    // A key from before the load, which has to be gone afterwards.
    Track.RotKeys.AddItem(FPackedQuat{1, 1, 1, 1});
    FRecordReader Reader(G.Bytes, 12);
    Reader << Track;
    EXPECT_FALSE(Reader.Error);
    EXPECT_EQ(Reader.Tell(), G.Bytes.Num());
    ASSERT_EQ(Track.RotKeys.Num(), 1);
    EXPECT_EQ(Track.RotKeys[0].X, 32767);
    // Quaternion parts are scaled by 32767 and cut towards zero: -0.5 gives -16383.5 and so
    // -16383, and 0.25 gives 8191.75 and so 8191.
    EXPECT_EQ(Track.RotKeys[0].Y, -16383);
    EXPECT_EQ(Track.RotKeys[0].W, 8191);
    ASSERT_EQ(Track.PosKeys.Num(), 1);
    EXPECT_EQ(Track.PosKeys[0].Z, 3.0f);
    ASSERT_EQ(Track.KeyTimes.Num(), 1);
    // Times are not simply cut as the rotation keys are; 2.995 would then become 2.
    EXPECT_EQ(Track.KeyTimes[0], 3);

    // The current layout round-trips: 8 bytes per key, 12 per position, 2 per time.
    TArray<u8> Bytes = SaveRecord(Track);
    EXPECT_EQ(Bytes.Num(), 1 + 8 + 1 + 12 + 1 + 2);
    FAnimTrack Loaded;
    ASSERT_TRUE(LoadRecord(Bytes, Loaded));
    EXPECT_EQ(Loaded.RotKeys[0].Y, -16383);
    EXPECT_EQ(Loaded.KeyTimes[0], 3);
}

// Floats of an old track that no 16-bit value holds still convert to one:
// not a number gives 0, values past the int range saturate first.
TEST_F(EngineSerialisation, OldAnimTrackFloatsOutsideTheRangeConvertDefined)
{
    FGolden G;
    G.W4(0);
    // Converting a NaN or a float beyond the int range straight to an integer is undefined in C++,
    // so these inputs need handling before the cast.
    G.U8(1).F(std::nanf("")).F(1e12f).F(-1e12f).F(2.0f);
    G.U8(0);
    G.U8(2).F(std::nanf("")).F(-3e9f);
    FAnimTrack Track;
    FRecordReader Reader(G.Bytes, 12);
    Reader << Track;
    EXPECT_FALSE(Reader.Error);
    ASSERT_EQ(Track.RotKeys.Num(), 1);
    EXPECT_EQ(Track.RotKeys[0].X, 0);
    // The value first saturates to the int limit and then keeps its low 16 bits, so a huge
    // positive input ends as -1 and a huge negative one as 0. Likewise 2.0 scales to 65534 and is
    // stored as -2: there is no clamping to the 16-bit range.
    EXPECT_EQ(Track.RotKeys[0].Y, s16(0x7FFFFFFF));
    EXPECT_EQ(Track.RotKeys[0].Z, s16(0x80000000u));
    EXPECT_EQ(Track.RotKeys[0].W, s16(65534));
    ASSERT_EQ(Track.KeyTimes.Num(), 2);
    EXPECT_EQ(Track.KeyTimes[0], 0);
    EXPECT_EQ(Track.KeyTimes[1], u16(0x80000000u));
}

TEST_F(EngineSerialisation, LodSectionInAPersistentArchiveIsItsHeaderOnly)
{
    FLodSection Section;
    Section.Values[3] = 9;
    Section.Stream.Vertices.Add(2);
    Section.Indices.Indices.AddItem(1);
    TArray<u8> Bytes;
    FRecordWriter Writer(Bytes);
    Writer.Persistent = 1;
    Writer << Section;
    EXPECT_EQ(Bytes.Num(), 18);
    // Outside a persistent archive the header is followed by the vertices, a count and two of 32
    // bytes plus a word, and by the indices, a count and one of 2 bytes plus a word.
    EXPECT_EQ(SaveRecord(Section).Num(), 18 + 1 + 64 + 4 + 1 + 2 + 4);
}

TEST_F(EngineSerialisation, MutedFileWriterDropsTheLodVertexAndIndexData)
{
    FLodModel Model;
    Model.Value = 0x11223344;
    Model.Indices.Indices.AddItem(5);
    Model.Sections.Add();
    Model.Sections[0].MaterialIndex = 3;
    Model.Sections[0].Stream.Vertices.Add(1);

    TArray<u8> FileBytes;
    FMutedFileWriterDouble File(FileBytes);
    File << Model;
    // The writer suppresses output through a global while it handles the bulk data. If that were
    // not back at 0, later saves would lose data too.
    EXPECT_EQ(GSerializeSuppressed, 0);
    // The value, then (the level index stream dropped) the section count and header.
    EXPECT_EQ(FileBytes.Num(), 4 + 1 + 18);

    TArray<u8> MemoryBytes = SaveRecord(Model);
    // The same model with nothing dropped: the value, the level's one index, the section count,
    // the 18-byte header, then one vertex and an empty index list, each with its trailing word.
    EXPECT_EQ(MemoryBytes.Num(), 4 + (1 + 2 + 4) + 1 + 18 + (1 + 32 + 4 + 1 + 4));
    FLodModel Loaded;
    ASSERT_TRUE(LoadRecord(MemoryBytes, Loaded));
    ASSERT_EQ(Loaded.Indices.Indices.Num(), 1);
    EXPECT_EQ(Loaded.Indices.Indices[0], 5);
    ASSERT_EQ(Loaded.Sections.Num(), 1);
    EXPECT_EQ(Loaded.Sections[0].Stream.Vertices.Num(), 1);
    EXPECT_EQ(Loaded.Sections[0].MaterialIndex, 3);
}

TEST_F(EngineSerialisation, JointStoresSecondWordTwiceAndNeverTheThird)
{
    FGolden G;
    G.F(0).F(0).F(0).F(1).Vec(1, 2, 3).F(10).F(20).F(21).F(40);
    FMeshJoint Joint = {};
    // Set beforehand to show that a load does not touch this field. The stream holds 20 and then
    // 21 for XSize, so the later word is the one that stays.
    Joint.YSize = 77.0f;
    ASSERT_TRUE(LoadRecord(G.Bytes, Joint));
    EXPECT_EQ(Joint.Length, 10.0f);
    EXPECT_EQ(Joint.XSize, 21.0f) << "the second copy wins";
    EXPECT_EQ(Joint.YSize, 77.0f);
    EXPECT_EQ(Joint.ZSize, 40.0f);
    TArray<u8> Saved = SaveRecord(Joint);
    FGolden Expected;
    Expected.F(0).F(0).F(0).F(1).Vec(1, 2, 3).F(10).F(21).F(21).F(40);
    ASSERT_EQ(Saved.Num(), Expected.Bytes.Num());
    EXPECT_EQ(std::memcmp(Saved.GetData(), Expected.Bytes.GetData(), size_t(Saved.Num())), 0);

    FMeshBone Bone = {};
    Bone.ParentIndex = 1;
    Bone.NumChildren = 2;
    TArray<u8> BoneBytes = SaveRecord(Bone);
    // A 4-byte name, 4 more bytes, the 44-byte joint and two 4-byte links. The links therefore
    // start at offset 52.
    ASSERT_EQ(BoneBytes.Num(), 4 + 4 + 44 + 8);
    EXPECT_EQ(BoneBytes[52], 2) << "the child count before the parent";
    EXPECT_EQ(BoneBytes[56], 1);
}

TEST_F(EngineSerialisation, NetworkGameRecordLayout)
{
    FNetSession Session = {};
    Session.PeerCount = 2;
    Session.SessionValue = 0x0A0B0C0D;
    Session.maxShield = 300;
    Session.Peers[1].Address = FNetAddress{{1, 2, 3, 4, 5, 6}};
    Session.Peers[1].bLocal = 1;
    Session.Peers[1].PlayerParam = 8;
    u8 Out[NET_GAME_RECORD_MAX];
    s32 Length = WriteNetworkGameRecord(Session, Out);
    // The session part takes 49 bytes: the peer count 4, an empty name 1, the session value 4 and
    // 40 more. Two peers of 13 bytes each bring it to 75.
    EXPECT_EQ(Length, 75);
    EXPECT_EQ(Out[0], 2);
    EXPECT_EQ(Out[4], 0) << "empty game name";
    EXPECT_EQ(Out[5], 0x0D);
    EXPECT_EQ(Out[9 + 36], 0x2C); // maxShield 300 = 0x12C
    EXPECT_EQ(Out[49 + 13], 1);   // peer 1's address
    // Within a peer the address takes 6 bytes, the empty name 1 and one more byte comes before the
    // flag. A longer name would move these offsets, which is why the names are still empty here.
    EXPECT_EQ(Out[49 + 13 + 6 + 1 + 1], 1) << "peer 1's local flag";

    Session.GameName = FString("duel");
    Session.Peers[0].PlayerName = FString("alpha");
    TArray<u8> Bytes = SaveRecord(Session);
    // The length bytes of both names are already in the 75. "duel" adds its 4 letters and a
    // terminator, "alpha" 5 and a terminator.
    EXPECT_EQ(Bytes.Num(), 75 + 5 + 6);
    FNetSession Loaded = {};
    ASSERT_TRUE(LoadRecord(Bytes, Loaded));
    EXPECT_STREQ(*Loaded.GameName, "duel");
    EXPECT_STREQ(*Loaded.Peers[0].PlayerName, "alpha");
    EXPECT_EQ(Loaded.maxShield, 300);
    EXPECT_EQ(Loaded.Peers[1].Address, Session.Peers[1].Address);
    EXPECT_EQ(Loaded.Peers[1].PlayerParam, 8);
}

TEST_F(EngineSerialisation, NetworkGameRecordPastItsBufferIsAFatalCheck)
{
    FNetSession Session = {};
    Session.GameName = FString(std::string(600, 'x').c_str());
    u8 Out[NET_GAME_RECORD_MAX];
    // Turns the fatal check into an exception for this scope, so the test can observe it and carry
    // on. It has to exist before the call that trips the check.
    ScopedThrowingHalt Halt;
    EXPECT_THROW(WriteNetworkGameRecord(Session, Out), FFatalCheckFailed);
}

TEST_F(EngineSerialisation, SequenceAndChannelRecordsRoundTrip)
{
    FMeshAnimSequence Sequence;
    EXPECT_EQ(Sequence.Rate, 30.0f);
    Sequence.Name = FName::FromNumber(3);
    Sequence.Groups.AddItem(FName::FromNumber(4));
    Sequence.NumFrames = 12;
    Sequence.Notifies.Add();
    Sequence.Notifies[0].Time = 0.5f;
    Sequence.SequenceFlag = 1;
    TArray<u8> Bytes = SaveRecord(Sequence);
    EXPECT_EQ(Bytes.Num(), 4 + 1 + 4 + 8 + 1 + 12 + 4 + 1);
    FMeshAnimSequence Loaded;
    // An old group name that the load must replace; one group remains, with index 4.
    Loaded.Groups.AddItem(FName::FromNumber(9));
    ASSERT_TRUE(LoadRecord(Bytes, Loaded));
    EXPECT_EQ(Loaded.Groups.Num(), 1);
    EXPECT_EQ(Loaded.Groups[0].GetIndex(), 4u);
    EXPECT_EQ(Loaded.Notifies[0].Time, 0.5f);
    EXPECT_EQ(Loaded.NumFrames, 12);

    FAnimChannel Channel;
    Channel.TweenStartFrame = 5.0f;
    Channel.KeyCacheA.AddItem(1);
    EXPECT_EQ(SaveRecord(Channel).Num(), 4 * 4 + 4 * 2 + 23 * 4);

    // The radius is the last member in memory but the third word of the record, ahead of the value
    // 3. A plain copy of the struct would exchange the two; the sphere below likewise moves its
    // radius forward to offset 4.
    FBoundCapsule Capsule = {1, 2, 3, 4, 5.0f};
    TArray<u8> CapsuleBytes = SaveRecord(Capsule);
    float Radius = 0.0f;
    std::memcpy(&Radius, CapsuleBytes.GetData() + 8, 4);
    EXPECT_EQ(Radius, 5.0f) << "the radius before the part";
    EXPECT_EQ(CapsuleBytes[12], 3);
    FBoundSphere Sphere = {1, 2, 3, 4.0f};
    TArray<u8> SphereBytes = SaveRecord(Sphere);
    std::memcpy(&Radius, SphereBytes.GetData() + 4, 4);
    EXPECT_EQ(Radius, 4.0f) << "the radius second";
}

TEST_F(EngineSerialisation, SwappedByteOrderReversesEightByteValuesWhole)
{
    // The three packed indices take one byte each and the 64-bit value eight, which makes 11. The
    // fourth member, 0, has no place in the record.
    FModelLeaf Leaf = {1, 2, 3, 0, 0x0102030405060708ull};
    GSwapBytes = 1;
    TArray<u8> Bytes = SaveRecord(Leaf);
    s32 Word = 0x11223344;
    TArray<u8> WordBytes = SaveRecord(Word);
    // Reset before the checks: ASSERT_EQ leaves the function when it fails, and the switch would
    // then stay on for later tests.
    GSwapBytes = 0;
    ASSERT_EQ(Bytes.Num(), 11);
    // The eight bytes come out as 01 to 08. Swapping two 4-byte halves on their own would give 05
    // 06 07 08 01 02 03 04.
    EXPECT_EQ(std::memcmp(Bytes.GetData(), "\x01\x02\x03\x01\x02\x03\x04\x05\x06\x07\x08", 11), 0);
    EXPECT_EQ(std::memcmp(WordBytes.GetData(), "\x11\x22\x33\x44", 4), 0);
}

TEST_F(EngineSerialisation, ResourceRecordsRoundTripWithTheirStoredSizes)
{
    FConvexFace Face;
    Face.Plane = FPlane{0, 1, 0, 2};
    Face.Vertices.AddItem(FVector{1, 1, 1, 0});
    TArray<FConvexFace> Faces;
    Faces.AddItem(Face);
    TArray<u8> FaceBytes = SaveRecord(Faces);
    EXPECT_EQ(FaceBytes.Num(), 1 + 16 + 1 + 12);
    TArray<FConvexFace> LoadedFaces;
    ASSERT_TRUE(LoadRecord(FaceBytes, LoadedFaces));
    EXPECT_EQ(LoadedFaces[0].Plane.W, 2.0f);
    EXPECT_EQ(LoadedFaces[0].Vertices[0].Z, 1.0f);

    FStaticMeshSection Section;
    // Three different values show the order in the record: the strip field first, the index values
    // at offset 4 and the flags at 14.
    Section.SectionFlags = 0xA;
    Section.bStrip = 0xB;
    Section.IndexValues[0] = 0xE;
    TArray<u8> SectionBytes = SaveRecord(Section);
    ASSERT_EQ(SectionBytes.Num(), 4 + 10 + 4 + 1);
    EXPECT_EQ(SectionBytes[0], 0xB);
    EXPECT_EQ(SectionBytes[4], 0xE);
    EXPECT_EQ(SectionBytes[14], 0xA);

    FModelByteRecord Block = {};
    Block.Data.AddItem(7);
    Block.Value2 = 9;
    TArray<u8> BlockBytes = SaveRecord(Block);
    EXPECT_EQ(BlockBytes.Num(), 1 + 1 + 1 + 12);
    FModelByteRecord LoadedBlock = {};
    ASSERT_TRUE(LoadRecord(BlockBytes, LoadedBlock));
    EXPECT_EQ(LoadedBlock.Data[0], 7);
    EXPECT_EQ(LoadedBlock.Value2, 9);

    FModelFrameRecord Frame = {};
    Frame.ByteB = 3;
    Frame.VectorC[2] = 1.5f;
    // 200 is above 63, so this packed index takes two bytes, the last term of the size below.
    Frame.IndexD = 200;
    TArray<u8> FrameBytes = SaveRecord(Frame);
    EXPECT_EQ(FrameBytes.Num(), 8 + 128 + 2 + 36 + 3 + 2);
    FModelFrameRecord LoadedFrame = {};
    ASSERT_TRUE(LoadRecord(FrameBytes, LoadedFrame));
    EXPECT_EQ(LoadedFrame.ByteB, 3);
    EXPECT_EQ(LoadedFrame.VectorC[2], 1.5f);
    EXPECT_EQ(LoadedFrame.IndexD, 200);

    FLodTriangle Eleven = {{1, 2, 3}, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(SaveRecord(Eleven).Num(), 6 + 32);
    FSkinVertex Skin = {};
    EXPECT_EQ(SaveRecord(Skin).Num(), 64);
    FMotionChunk Chunk;
    Chunk.Tracks.AddItem(FAnimTrack());
    TArray<u8> ChunkBytes = SaveRecord(Chunk);
    // An empty track is three one-byte counts, for rotations, positions and times, so adding it
    // costs 3 bytes beyond the list's own count.
    EXPECT_EQ(ChunkBytes.Num(), 12 + 12 + 1 + 1 + 3 + 3);
    FMotionChunk LoadedChunk;
    ASSERT_TRUE(LoadRecord(ChunkBytes, LoadedChunk));
    EXPECT_EQ(LoadedChunk.Tracks.Num(), 1);
}

TEST_F(EngineSerialisation, SixBytesGoOneAtATimeInOrder)
{
    u8 Out[6] = {1, 2, 3, 4, 5, 0xFF};
    TArray<u8> Bytes;
    {
        FRecordWriter Writer(Bytes);
        SerializeSixBytes(Writer, Out);
    }
    // The six bytes have a fixed number, so no count goes in front of them.
    ASSERT_EQ(Bytes.Num(), 6);
    for (s32 i = 0; i < 6; i++)
        EXPECT_EQ(Bytes[i], Out[i]) << i;
    u8 In[6] = {};
    FRecordReader Reader(Bytes);
    SerializeSixBytes(Reader, In);
    EXPECT_EQ(std::memcmp(In, Out, 6), 0);
    EXPECT_FALSE(Reader.Error);
}
