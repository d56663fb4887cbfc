/*
 * Checks that mesh animation data survives saving and loading, and that sampling, baking and
 * lookups give the right values. The fixture builds an animation in memory, and the storage tests
 * push it through a package file or through a memory archive marked persistent, then compare what
 * comes back. The secondary version picks the layout: 12 has float keys, 13 has 16-bit keys
 * without key blocks, 34 has both 16-bit keys and key blocks. The link-list globals redirect part
 * of that traffic, so they must be set before Serialize runs and cleared afterwards. The sampling
 * tests skip archives and work on a bare FAnimSequenceData.
 */
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/tests/support/mesh_animation_builder.h"

#include "core/base/launcher_services.h"
#include "core/io/link_list.h"
#include "core/tests/support/fatal_check.h"
#include "tools/package_writer/tests/package_test_fixture.h"

#include <cmath>
#include <cstdio>

namespace
{

// The low 16 bits hold 69 and the high 16 bits the secondary version, so this is 13 * 65536 + 69 =
// 852037. The memory archives below take the secondary version alone.
constexpr u32 Version13 = 69 | (13u << 16);
constexpr u32 Version34 = 69 | (34u << 16);

// Link-list switches and the shared link-list archive, restored after each test.
class MeshAnimationTest : public PackageTest
{
protected:
    void SetUp() override
    {
        PackageTest::SetUp();
        if (!g_bNoFName)
        {
            // A fatal failure here skips the test body, though TearDown still runs.
            ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Engine")), {}, "Engine.u"));
        }
    }
    void TearDown() override
    {
        // Tests point GLinkListArchive at archives on their own stack, and a failed ASSERT leaves
        // a test before it lowers its switches. Clearing everything here keeps one test from
        // steering the next one's Serialize calls.
        GMakeLinkList = 0;
        GUseLinkList = 0;
        GLinkListArchive = nullptr;
        GArchiveBulkFlag = 0;
        PackageTest::TearDown();
    }

    // The object is created in Scratch because WriteAndLoad saves that package.
    UMeshAnimation* NewAnim(const char* Name)
    {
        return static_cast<UMeshAnimation*>(UObject::CreateObject(
            UMeshAnimation::StaticClass(), Scratch, N(Name), OF_Public, nullptr, GErrorDevice, 0));
    }

    // Two bones, two sequences (the first with groups and notifies), raw tracks
    // on both records and a key block on the first.
    UMeshAnimation* BuildAnim(const char* Name)
    {
        UMeshAnimation* Anim = NewAnim(Name);
        AddAnimBones(Anim, 2);
        FMeshAnimSequence& Walk = Anim->Sequences[Anim->Sequences.Add()];
        Walk.Name = N("Walk");
        Walk.Groups.AddItem(N("Moving"));
        Walk.StartFrame = 5;
        Walk.NumFrames = 30;
        Walk.Rate = 24.0f;
        Walk.SequenceFlag = 3;
        FMeshAnimNotify& Step = Walk.Notifies[Walk.Notifies.Add()];
        Step.Time = 0.25f;
        Step.FunctionName = N("Footstep");
        Step.ObjectName = N("Weapon");
        // Adding an element can move the array's storage, so the Walk reference must not be used
        // from here on. The same holds for WalkData once IdleData is added.
        FMeshAnimSequence& Idle = Anim->Sequences[Anim->Sequences.Add()];
        // Rate is left unset on purpose: the package test expects the default of 30 to come back
        // for this sequence.
        Idle.Name = N("Idle");
        Idle.NumFrames = 1;

        FAnimSequenceData& WalkData = Anim->SequenceData[Anim->SequenceData.Add()];
        WalkData.RootOffset = {1.0f, 2.0f, 3.0f, 0.0f};
        WalkData.FrameCount = 30.0f;
        WalkData.DataInfo1 = 7;
        WalkData.DataInfo2 = 8;
        WalkData.TrackInfo.AddItem(-4);
        // The arguments are rotation keys, position keys and key times. Rotations are 16-bit with
        // 32767 standing for 1.0, so {0, 0, 0, 32767} is the identity. The lists differ in length,
        // which shows that each one is stored with its own count.
        WalkData.Tracks.AddItem(MakeTrack({{0, 0, 0, 32767}, {0, 32767, 0, 0}}, {{1, 2, 3}}, {0, 15}));
        WalkData.Tracks.AddItem(MakeTrack({{1, 2, 3, 4}}, {{0, 0, 0}, {4, 4, 4}}, {0, 10}));
        // No position keys here, so an empty key array goes through the round trip too.
        WalkData.ExtraTrack = MakeTrack({{5, 6, 7, 8}}, {}, {2});
        // The block is built for two tracks to match the two bones. Loading refuses a block whose
        // tracks do not fit the bones, so a change to one number needs a change to the other.
        SetKeyBlock(WalkData, SimpleKeyBlock(2));
        FAnimSequenceData& IdleData = Anim->SequenceData[Anim->SequenceData.Add()];
        // This record has neither tracks nor a key block, so a load must keep "no block" apart
        // from the block of its neighbour.
        IdleData.FrameCount = 1.0f;
        return Anim;
    }

    // Saves Scratch under a file name of its own and then loads the object through that file's
    // package name, which yields a second object to compare with the first. Returns null when the
    // write fails.
    UMeshAnimation* WriteAndLoad(UMeshAnimation* Anim, u32 FileVersion, const char* File)
    {
        FPackageWriteOptions Options;
        Options.FileVersion = FileVersion;
        if (!Write(Scratch, {Anim}, File, Options)) return nullptr;
        char Path[64];
        // Drops the last two characters of the file name, so "Anim34.u" (8 characters, 6 kept) and
        // an object called Walker give "Anim34.Walker". File must therefore end in ".u", and the
        // whole path must fit in 64 bytes or snprintf cuts it short.
        std::snprintf(Path, sizeof(Path), "%.*s.%s", s32(std::strlen(File) - 2), File, Anim->GetName());
        return static_cast<UMeshAnimation*>(
            UObject::LoadObject(UMeshAnimation::StaticClass(), nullptr, Path, nullptr, LOAD_ReportMissing));
    }

    // A persistent memory archive of the given secondary version.
    struct FPersistentWriter : FObjectWriter
    {
        FPersistentWriter(TArray<u8>& Bytes, s32 InSecondaryVersion) : FObjectWriter(Bytes)
        {
            // Without this flag UMeshAnimation writes its bones and sequences but no key data.
            // Both fields steer the layout, so they are set before anything is serialized.
            Persistent = 1;
            SecondaryVersion = InSecondaryVersion;
        }
    };
    struct FPersistentReader : FObjectReader
    {
        // The version is given by hand, so it has to match the one the bytes were written with;
        // otherwise the fields are read at the wrong places.
        FPersistentReader(TArray<u8>& Bytes, s32 InSecondaryVersion) : FObjectReader(Bytes)
        {
            Persistent = 1;
            SecondaryVersion = InSecondaryVersion;
        }
    };
};

// The counts are asserted first so that the loops can index both tracks by one length. A failed
// ASSERT leaves this helper only, and the calling test carries on.
void ExpectTrack(const FAnimTrack& T, const FAnimTrack& Expected)
{
    ASSERT_EQ(T.RotKeys.Num(), Expected.RotKeys.Num());
    ASSERT_EQ(T.PosKeys.Num(), Expected.PosKeys.Num());
    ASSERT_EQ(T.KeyTimes.Num(), Expected.KeyTimes.Num());
    for (s32 i = 0; i < T.RotKeys.Num(); i++)
    {
        EXPECT_EQ(T.RotKeys[i].X, Expected.RotKeys[i].X);
        EXPECT_EQ(T.RotKeys[i].W, Expected.RotKeys[i].W);
    }
    for (s32 i = 0; i < T.PosKeys.Num(); i++)
        EXPECT_EQ(T.PosKeys[i], Expected.PosKeys[i]);
    for (s32 i = 0; i < T.KeyTimes.Num(); i++)
        EXPECT_EQ(T.KeyTimes[i], Expected.KeyTimes[i]);
}

TEST_F(MeshAnimationTest, FreshObjectsAndRecords)
{
    UMeshAnimation* Anim = NewAnim("Fresh");
    ASSERT_NE(Anim, nullptr);
    // 3000 is also the number that saving stamps on an animation, whatever it held before.
    EXPECT_EQ(Anim->AnimVersion, 3000);
    EXPECT_EQ(Anim->AnimSetting1, 1);
    EXPECT_EQ(Anim->AnimSetting2, 0);
    EXPECT_EQ(Anim->CompressionSettings, nullptr);
    EXPECT_EQ(UMeshAnimation::StaticClass()->ClassFlags & 0x40, 0x40);
    EXPECT_EQ(UMeshAnimation::StaticClass()->ClassConfigName, FName::FromText("System", 0));

    // A sequence built on its own starts at 30 frames per second and no frames, the default that
    // BuildAnim's Idle relies on.
    FMeshAnimSequence Sequence;
    EXPECT_EQ(Sequence.Rate, 30.0f);
    EXPECT_EQ(Sequence.NumFrames, 0);

    // The settings start out null and are made on demand. The second call below must keep the same
    // object, or pointers taken after the first call would no longer match.
    Anim->EnsureCompressionSettings();
    FAnimCompressionSettings* Settings = Anim->CompressionSettings;
    ASSERT_NE(Settings, nullptr);
    EXPECT_EQ(Settings->Value11, 1.0f);
    EXPECT_EQ(Settings->Values[0], 0u);
    EXPECT_EQ(Settings->Values12[1], 0u);
    Anim->EnsureCompressionSettings();
    EXPECT_EQ(Anim->CompressionSettings, Settings) << "made once";
}

// A package of either generation brings back bones, sequences and raw key
// data; only the newer one carries the key blocks.
TEST_F(MeshAnimationTest, PackagesOfVersions34And13LoadBack)
{
    struct FCase
    {
        u32 Version;
        const char* File;
        bool bKeyBlocks;
    } Cases[] = {{Version34, "Anim34.u", true}, {Version13, "Anim13.u", false}};
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.File);
        UMeshAnimation* Anim = BuildAnim("Walker");
        // 17 is neither the default nor the saved value. Finding 3000 on both objects afterwards
        // shows that saving changes the source object as well as what goes into the file.
        Anim->AnimVersion = 17;
        UMeshAnimation* Loaded = WriteAndLoad(Anim, Case.Version, Case.File);
        ASSERT_NE(Loaded, nullptr);
        // If the load handed back the object already in memory, every comparison below would pass
        // without reading the file.
        ASSERT_NE(Loaded, Anim);
        EXPECT_EQ(Anim->AnimVersion, 3000) << "saving stamps the current version";
        EXPECT_EQ(Loaded->AnimVersion, 3000);

        ASSERT_EQ(Loaded->AnimBones.Num(), 2);
        EXPECT_EQ(Loaded->AnimBones[1].Name, N("Bone1"));
        EXPECT_EQ(Loaded->AnimBones[1].BoneInfo2, 10u);

        ASSERT_EQ(Loaded->Sequences.Num(), 2);
        const FMeshAnimSequence& Walk = Loaded->Sequences[0];
        EXPECT_EQ(Walk.Name, N("Walk"));
        ASSERT_EQ(Walk.Groups.Num(), 1);
        EXPECT_EQ(Walk.Groups[0], N("Moving"));
        EXPECT_EQ(Walk.StartFrame, 5);
        EXPECT_EQ(Walk.NumFrames, 30);
        EXPECT_EQ(Walk.Rate, 24.0f);
        EXPECT_EQ(Walk.SequenceFlag, 3);
        ASSERT_EQ(Walk.Notifies.Num(), 1);
        EXPECT_EQ(Walk.Notifies[0].Time, 0.25f);
        EXPECT_EQ(Walk.Notifies[0].FunctionName, N("Footstep"));
        EXPECT_EQ(Walk.Notifies[0].ObjectName, N("Weapon"));
        // Idle never set a rate, so this is the default carried through the file.
        EXPECT_EQ(Loaded->Sequences[1].Rate, 30.0f);

        ASSERT_EQ(Loaded->SequenceData.Num(), 2);
        const FAnimSequenceData& Data = Loaded->SequenceData[0];
        const FAnimSequenceData& Original = Anim->SequenceData[0];
        EXPECT_EQ(Data.RootOffset, Original.RootOffset);
        EXPECT_EQ(Data.FrameCount, 30.0f);
        EXPECT_EQ(Data.DataInfo1, 7u);
        EXPECT_EQ(Data.DataInfo2, 8u);
        ASSERT_EQ(Data.TrackInfo.Num(), 1);
        EXPECT_EQ(Data.TrackInfo[0], -4);
        ASSERT_EQ(Data.Tracks.Num(), 2);
        ExpectTrack(Data.Tracks[0], Original.Tracks[0]);
        ExpectTrack(Data.Tracks[1], Original.Tracks[1]);
        ExpectTrack(Data.ExtraTrack, Original.ExtraTrack);

        // The source has a block in both passes. The older layout has no place for it, so the
        // loaded record must end up with a null pointer and a size of 0 together.
        if (Case.bKeyBlocks)
        {
            ASSERT_EQ(Data.KeyBlockSize, Original.KeyBlockSize);
            ASSERT_NE(Data.KeyBlock, nullptr);
            EXPECT_EQ(std::memcmp(Data.KeyBlock, Original.KeyBlock, size_t(Data.KeyBlockSize)), 0);
        }
        else
        {
            EXPECT_EQ(Data.KeyBlock, nullptr);
            EXPECT_EQ(Data.KeyBlockSize, 0);
        }
        EXPECT_EQ(Loaded->SequenceData[1].KeyBlock, nullptr);
        EXPECT_TRUE(Errors.Messages.empty());
        // The next pass builds another Walker in the same package, so this one is removed first.
        UObject::DeleteObject(Anim, 3);
    }
}

// Version-12 key data holds float quaternions and float times.
TEST_F(MeshAnimationTest, Version12KeysConvertToSixteenBits)
{
    UMeshAnimation* Source = NewAnim("Old");
    AddAnimBones(Source, 1);
    // One sequence to go with the one record written below.
    Source->Sequences.Add();
    TArray<u8> Bytes;
    {
        FPersistentWriter Writer(Bytes, 12);
        // The qualified call bypasses the virtual Serialize and writes the base part alone. The
        // rest follows by hand in the order the loader expects: version, bones, record count, old
        // records, then sequences.
        Source->UObject::Serialize(Writer);
        Writer << Source->AnimVersion << Source->AnimBones;
        FPackedIndex Count{1};
        Writer << Count;
        FOldAnimTrack Track;
        Track.Rot = {{0.5f, -0.5f, 0.0f, 1.0f}};
        Track.Pos = {{1.0f, 2.0f, 3.0f}};
        // The time lies just under a whole frame. Plain truncation would make it 2, while the test
        // expects 3, so the conversion has to round.
        Track.Times = {2.996f};
        WriteOldSequenceData(Writer, 10.0f, {Track});
        Writer << Source->Sequences;
    }
    UMeshAnimation* Loaded = NewAnim("Loaded");
    FPersistentReader Reader(Bytes, 12);
    Loaded->Serialize(Reader);
    EXPECT_FALSE(Reader.Error);
    ASSERT_EQ(Loaded->SequenceData.Num(), 1);
    const FAnimSequenceData& Data = Loaded->SequenceData[0];
    EXPECT_EQ(Data.FrameCount, 10.0f);
    ASSERT_EQ(Data.Tracks.Num(), 1);
    const FAnimTrack& T = Data.Tracks[0];
    ASSERT_EQ(T.RotKeys.Num(), 1);
    // 0.5 * 32767 = 16383.5 is cut to 16383, and -0.5 becomes -16383 rather than -16384, so the
    // fraction is dropped toward zero. 1.0 maps to 32767 exactly.
    EXPECT_EQ(T.RotKeys[0].X, 16383);
    EXPECT_EQ(T.RotKeys[0].Y, -16383);
    EXPECT_EQ(T.RotKeys[0].W, 32767);
    ASSERT_EQ(T.KeyTimes.Num(), 1);
    EXPECT_EQ(T.KeyTimes[0], 3);
    EXPECT_EQ(T.PosKeys[0].Z, 3.0f);
    EXPECT_EQ(Data.KeyBlock, nullptr) << "an old package holds no key blocks";
    // Ending exactly at the last byte shows that each old field was read at its written size; a
    // wrong width would leave the reader short of the end or past it.
    EXPECT_EQ(Reader.Tell(), Bytes.Num());
}

// Notes the bulk flag while the key data passes through.
struct FBulkWatchingReader : FObjectReader
{
    // 34 is a starting value; the recording test overwrites SecondaryVersion before it serializes.
    explicit FBulkWatchingReader(TArray<u8>& Bytes) : FObjectReader(Bytes)
    {
        Persistent = 1;
        SecondaryVersion = 34;
    }
    void Serialize(void* Data, s32 Length) override
    {
        // Counts the reads made while the global flag is raised, then passes the call on
        // unchanged. The flag is down again after a load, so it has to be observed from inside a
        // read.
        BulkReads += GArchiveBulkFlag != 0;
        FObjectReader::Serialize(Data, Length);
    }
    s32 BulkReads = 0;
};

// Recording link lists: while a package loads, the record count and frame
// counts (and, for an old package, the key blocks) go to the link-list
// archive, and the raw key data is read as a bulk block.
TEST_F(MeshAnimationTest, RecordingLinkListsWritesFrameCountsAndOldKeyBlocks)
{
    UMeshAnimation* Anim = BuildAnim("Rec");
    for (s32 SecondaryVersion : {34, 13})
    {
        SCOPED_TRACE(SecondaryVersion);
        TArray<u8> Bytes;
        {
            // Both link-list switches are down while this stream is written, so it contains the
            // raw key data that the recording load then reads as a bulk block.
            FPersistentWriter Writer(Bytes, SecondaryVersion);
            Anim->Serialize(Writer);
        }
        TArray<u8> ListBytes;
        FArrayWriter List(ListBytes);
        // The archive and the switch must both be in place before Serialize, because the loader
        // writes to the list while it reads the package.
        GLinkListArchive = &List;
        GMakeLinkList = 1;
        UMeshAnimation* Loaded = NewAnim("RecLoaded");
        FBulkWatchingReader Reader(Bytes);
        Reader.SecondaryVersion = SecondaryVersion;
        Loaded->Serialize(Reader);
        // Lowered before the next pass, whose writer needs an ordinary stream again.
        GMakeLinkList = 0;
        EXPECT_FALSE(Reader.Error);
        EXPECT_GT(Reader.BulkReads, 0);
        EXPECT_EQ(GArchiveBulkFlag, 0u);
        ASSERT_EQ(Loaded->SequenceData.Num(), 2);

        FArrayReader Recorded(ListBytes);
        FPackedIndex Count;
        float Frames[2] = {};
        // The list starts with a packed record count followed by one float per record, 30 and 1
        // from BuildAnim. The frame counts all come before the first block size.
        Recorded << Count << Frames[0] << Frames[1];
        EXPECT_EQ(Count.Value, 2);
        EXPECT_EQ(Frames[0], 30.0f);
        EXPECT_EQ(Frames[1], 1.0f);
        if (SecondaryVersion == 13)
        {
            // Starting from -1 proves that the zeros below were read from the list and are not
            // left over.
            s32 Sizes[2] = {-1, -1};
            Recorded << Sizes[0] << Sizes[1];
            EXPECT_EQ(Sizes[0], 0) << "an old package brings no block to record";
            EXPECT_EQ(Sizes[1], 0);
        }
        // Nothing else may be in the list. For version 34 it ends after the frame counts, since
        // the key blocks are in the package itself.
        EXPECT_EQ(Recorded.Tell(), ListBytes.Num());
        UObject::DeleteObject(Loaded, 3);
    }
}

// Replaying link lists: the package stream lacks the raw key data; the record
// count and frame counts come from the link-list archive, and so do the key
// blocks of an old package.
TEST_F(MeshAnimationTest, ReplayingLinkListsReadsFrameCountsAndOldKeyBlocks)
{
    UMeshAnimation* Anim = BuildAnim("Play");
    // The same bytes BuildAnim stores on its first record, so one size check serves both versions:
    // for 34 the block comes from the package, for 13 from the list.
    const std::vector<u8> Block = SimpleKeyBlock(2);
    for (s32 SecondaryVersion : {34, 13})
    {
        SCOPED_TRACE(SecondaryVersion);
        TArray<u8> Bytes;
        // The switch is already up during the write, which leaves the raw key data out, and must
        // still be up for the read so that both agree on the layout. Writing needs no list
        // archive: on the first pass GLinkListArchive is still null here.
        GUseLinkList = 1;
        {
            FPersistentWriter Writer(Bytes, SecondaryVersion);
            Anim->Serialize(Writer);
        }
        TArray<u8> ListBytes;
        {
            FArrayWriter List(ListBytes);
            FPackedIndex Count{2};
            // These differ from the 30 and 1 held by the source animation, so the checks below can
            // tell that the counts came from the list.
            float Frames[2] = {12.0f, 3.0f};
            List << Count << Frames[0] << Frames[1];
            if (SecondaryVersion == 13)
            {
                // The list holds one size per record, each followed by that many bytes. The second
                // record has a size of 0 and no bytes, which must load as a null block.
                s32 Size = s32(Block.size()), None = 0;
                List << Size;
                List.Serialize(const_cast<u8*>(Block.data()), Size);
                List << None;
            }
        }
        FArrayReader List(ListBytes);
        GLinkListArchive = &List;
        UMeshAnimation* Loaded = NewAnim("PlayLoaded");
        FPersistentReader Reader(Bytes, SecondaryVersion);
        Loaded->Serialize(Reader);
        GUseLinkList = 0;
        EXPECT_FALSE(Reader.Error);
        EXPECT_FALSE(List.Error);
        // Both streams have to end exactly at their last byte, which shows that each field was
        // taken from one source and none was skipped.
        EXPECT_EQ(Reader.Tell(), Bytes.Num());
        EXPECT_EQ(List.Tell(), ListBytes.Num());
        ASSERT_EQ(Loaded->Sequences.Num(), 2);
        ASSERT_EQ(Loaded->SequenceData.Num(), 2);
        EXPECT_EQ(Loaded->SequenceData[0].FrameCount, 12.0f);
        EXPECT_EQ(Loaded->SequenceData[1].FrameCount, 3.0f);
        EXPECT_EQ(Loaded->SequenceData[0].Tracks.Num(), 0) << "raw key data stays out of link-list loads";
        const FAnimSequenceData& First = Loaded->SequenceData[0];
        ASSERT_NE(First.KeyBlock, nullptr);
        EXPECT_EQ(First.KeyBlockSize, s32(Block.size()));
        EXPECT_EQ(Loaded->SequenceData[1].KeyBlock, nullptr);
        UObject::DeleteObject(Loaded, 3);
    }
}

TEST_F(MeshAnimationTest, LinkListModeWithoutTheLinkListArchiveIsAFatalCheck)
{
    UMeshAnimation* Anim = BuildAnim("NoList");
    TArray<u8> Bytes;
    {
        FPersistentWriter Writer(Bytes, 34);
        Anim->Serialize(Writer);
    }
    // Raised after the write, so the stream is an ordinary one and the absent list archive is what
    // stops the load.
    GUseLinkList = 1;
    FPersistentReader Reader(Bytes, 34);
    // Turns the fatal check into an exception that EXPECT_THROW can catch, so it must be alive
    // while Serialize runs. The switch stays up at the end of the test and is lowered by TearDown.
    ScopedThrowingHalt Halt;
    EXPECT_THROW(Anim->Serialize(Reader), FFatalCheckFailed);
}

// A key block is refused (dropped, the archive's Error set) when its size is
// negative or runs past the stream, or when its tracks do not fit the bones.
TEST_F(MeshAnimationTest, BadKeyBlocksAreRefusedAtLoad)
{
    const std::vector<u8> TwoTracks = SimpleKeyBlock(2);
    std::vector<u8> BadStep = EncodeKeyBlock({0.5f}, {}, {FTestKeyTrack{}, FTestKeyTrack{}});
    {
        FTestKeyTrack Stepped;
        Stepped.Flags = KEYTRACK_PosStepped | KEYTRACK_RotStepped;
        Stepped.PosTimes = {1};
        Stepped.PosSteps = {{0x01, 0x00, 0x00}}; // entry 1 of a one-entry table
        // The table has one entry, so 0 is its sole valid index and the step byte 1 points just
        // past it. Two tracks are encoded to match the two bones, which leaves the step as the
        // reason for the refusal.
        BadStep = EncodeKeyBlock({0.5f}, {}, {Stepped, Stepped});
    }
    struct FCase
    {
        const char* What;
        s32 Bones;
        // Because -1 is taken as a marker, the negative-size case uses -5.
        s32 StoredSize; // -1: the block's own
        std::vector<u8> Block;
        bool bAccepted;
    } Cases[] = {
        {"well formed", 2, -1, TwoTracks, true},
        {"one bone more than tracks", 3, -1, TwoTracks, false},
        {"step byte past its table", 2, -1, BadStep, false},
        {"negative size", 2, -5, {}, false},
        {"size past the stream", 2, 1 << 20, TwoTracks, false},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.What);
        UMeshAnimation* Anim = NewAnim("Blocks");
        AddAnimBones(Anim, Case.Bones);
        Anim->SequenceData.Add();
        TArray<u8> Bytes;
        {
            FPersistentWriter Writer(Bytes, 34);
            Anim->Serialize(Writer);
            // The lone record has no key block, so the stream ends with a four-byte size. Cutting
            // it off lets the case put its own size and bytes in that place, while everything
            // before them stays valid.
            Bytes.Remove(Bytes.Num() - 4, 4); // the empty block's size
            FArrayWriter Tail(Bytes);
            // Moves the writer to the end so that the new size follows the kept bytes instead of
            // overwriting them.
            Tail.Seek(Bytes.Num());
            s32 Size = Case.StoredSize == -1 ? s32(Case.Block.size()) : Case.StoredSize;
            Tail << Size;
            if (!Case.Block.empty())
                Tail.Serialize(const_cast<u8*>(Case.Block.data()), s32(Case.Block.size()));
        }
        FPersistentReader Reader(Bytes, 34);
        Anim->Serialize(Reader);
        // The object that wrote the stream also reads it back, so a count of 1 shows that loading
        // replaces the records instead of adding to them.
        ASSERT_EQ(Anim->SequenceData.Num(), 1);
        const FAnimSequenceData& Data = Anim->SequenceData[0];
        // A refusal has three signs that must agree: the archive's error is set, the pointer is
        // null and the size is 0. A size left behind without a block would mislead later readers
        // of the record.
        EXPECT_EQ(Reader.Error == 0, Case.bAccepted);
        EXPECT_EQ(Data.KeyBlock != nullptr, Case.bAccepted);
        EXPECT_EQ(Data.KeyBlockSize, Case.bAccepted ? s32(Case.Block.size()) : 0);
        UObject::DeleteObject(Anim, 3);
    }
}

// Raw sampling: a key time returns its key; between keys the blend is
// linear in time; after the last key it runs toward the first key at
// FrameCount, on the shorter arc.
TEST_F(MeshAnimationTest, RawSamplingBetweenKeysAndAcrossTheLoopSeam)
{
    FAnimSequenceData Data;
    Data.FrameCount = 20.0f;
    // Keys at 0, 4 and 10 with 20 frames give the segments 0-4, 4-10 and the seam 10-20. The
    // rotations are the identity, a half turn about Z, and the identity again with its sign
    // reversed.
    Data.Tracks.AddItem(MakeTrack({{0, 0, 0, 32767}, {0, 0, 32767, 0}, {0, 0, 0, -32767}},
                                  {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {0, 4, 10}));
    struct FCase
    {
        float Time;
        float Alpha;
        FQuat Rotation;
        FVector Position;
    };
    // The sine and cosine of 45 degrees, about 0.7071, which are the components halfway between
    // two quaternions at right angles, such as W = 1 and Z = 1.
    const float H = std::sqrt(0.5f);
    const FCase Cases[] = {
        {0.0f, 0.0f, {0, 0, 0, 1}, {0, 0, 0, 0}},
        {4.0f, 0.0f, {0, 0, 1, 0}, {10, 0, 0, 0}},
        {2.0f, 0.5f, {0, 0, H, H}, {5, 0, 0, 0}},
        {7.0f, 0.5f, {0, 0, H, -H}, {10, 5, 0, 0}},
        {10.0f, 0.0f, {0, 0, 0, -1}, {10, 10, 0, 0}},
        // From the last key (W = -1) toward the first (W = +1, flipped to -1).
        {15.0f, 0.5f, {0, 0, 0, -1}, {5, 5, 0, 0}},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Time);
        FQuat Q;
        FVector P;
        // The return value is the blend fraction within the segment: time 7 gives (7 - 4) / (10 -
        // 4) = 0.5, and time 15 gives (15 - 10) / (20 - 10) = 0.5 on the seam. A time that lies on
        // a key gives 0.
        EXPECT_NEAR(Data.SampleTrack(0, Q, P, nullptr, 0, Case.Time), Case.Alpha, 1e-6f);
        EXPECT_NEAR(Q.X, Case.Rotation.X, 1e-4f);
        EXPECT_NEAR(Q.Z, Case.Rotation.Z, 1e-4f);
        EXPECT_NEAR(Q.W, Case.Rotation.W, 1e-4f);
        EXPECT_NEAR(P.X, Case.Position.X, 1e-5f);
        EXPECT_NEAR(P.Y, Case.Position.Y, 1e-5f);
    }
}

// The root track: time running backwards sets the relock request; across the
// seam the root keeps its last rotation and travels on by the loop's offset.
TEST_F(MeshAnimationTest, RootTrackWrapSetsTheRelockRequest)
{
    FAnimSequenceData Data;
    Data.FrameCount = 10.0f;
    Data.Tracks.AddItem(MakeTrack({{0, 0, 0, 32767}, {0, 32767, 0, 0}}, {{0, 0, 0}, {4, 0, 0}}, {0, 6}));
    USkeletalMeshInstance* Root = static_cast<USkeletalMeshInstance*>(UObject::CreateObject(
        USkeletalMeshInstance::StaticClass(), Scratch, N("Root"), 0, nullptr, GErrorDevice, 0));
    ASSERT_NE(Root, nullptr);
    // References into the instance, so each check sees what the latest SampleTrack call stored
    // there.
    float& LastTime = Root->LastRootSampleTime;
    s32& bRelock = Root->bRootRelockPending;
    FQuat Q;
    FVector P;

    Data.SampleTrack(0, Q, P, Root, 1, 5.0f);
    EXPECT_EQ(LastTime, 5.0f);
    EXPECT_EQ(bRelock, 0);
    // 2 is earlier than the 5 stored by the call before, which the sampler takes as a restart of
    // the loop.
    Data.SampleTrack(0, Q, P, Root, 1, 2.0f);
    EXPECT_EQ(LastTime, 2.0f);
    EXPECT_EQ(bRelock, 1) << "time ran backwards";
    EXPECT_NEAR(Q.Y, 1.0f, 1e-5f) << "both keys become the last rotation key";
    // The loop offset is the last position minus the first, 4 - 0 = 4, so the next key moves from
    // 4 to 8. At time 2 the fraction is 2 / 6, which gives about 2.667.
    EXPECT_NEAR(P.X, 0.0f + (8.0f - 0.0f) * (2.0f / 6.0f), 1e-5f)
        << "the next key is moved by the loop offset";

    // Lowered by hand so that the next check shows a forward step, from 2 to 8, leaves it down.
    bRelock = 0;
    Data.SampleTrack(0, Q, P, Root, 1, 8.0f); // the seam segment, 6 to 10
    EXPECT_EQ(bRelock, 0);
    EXPECT_NEAR(Q.Y, 1.0f, 1e-5f);
    EXPECT_NEAR(P.X, 4.0f, 1e-5f) << "the first key moved on by the loop offset is the last one";

    // Not a root track: the seam blends back to the first key, and the
    // instance state is left alone.
    Data.SampleTrack(0, Q, P, Root, 0, 8.0f);
    // The fraction is (8 - 6) / (10 - 6) = 0.5, so X goes halfway from 4 back to 0. The rotation
    // is compared by size because a quaternion and its negative are the same rotation.
    EXPECT_NEAR(P.X, 2.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(Q.Y), std::sqrt(0.5f), 1e-5f);
    // Going from 8 to 1 would count as backwards for a root track. With the root argument at 0,
    // neither the stored time nor the request may change, even though an instance is passed.
    Data.SampleTrack(0, Q, P, Root, 0, 1.0f);
    EXPECT_EQ(LastTime, 8.0f);
    EXPECT_EQ(bRelock, 0);
}

// Stored key arrays of different lengths are sampled within their bounds.
TEST_F(MeshAnimationTest, KeyArraysOfDifferentLengthsStayInBounds)
{
    FAnimSequenceData Data;
    Data.FrameCount = 8.0f;
    // Four key times go with two positions and one rotation. Time 5 lies between the third and
    // fourth key times, past the end of both other arrays, so each must fall back to its own last
    // key.
    Data.Tracks.AddItem(MakeTrack({{0, 0, 0, 32767}}, {{1, 0, 0}, {2, 0, 0}}, {0, 2, 4, 6}));
    FQuat Q;
    FVector P;
    Data.SampleTrack(0, Q, P, nullptr, 0, 5.0f);
    EXPECT_NEAR(Q.W, 1.0f, 1e-6f);
    EXPECT_EQ(P.X, 2.0f) << "past its end the position array holds its last key";
    // The lookups by time need the same limit, since they also find a key by its time and then
    // index a shorter array.
    EXPECT_EQ(Data.GetRotationKeyAtTime(0, 5.0f).W, 32767);
    EXPECT_EQ(Data.GetPositionKeyAtTime(0, 5.0f).X, 2.0f);
}

TEST_F(MeshAnimationTest, BakeReplacesKeysWithOneSamplePerFrame)
{
    FAnimSequenceData Data;
    Data.FrameCount = 4.0f;
    Data.Tracks.AddItem(MakeTrack({{0, 0, 0, 32767}, {0, 0, 32767, 0}}, {{0, 0, 0}, {8, 0, 0}}, {0, 2}));
    FAnimSequenceData Reference;
    // Baking overwrites the keys, so the expected values are sampled from a copy taken beforehand.
    Reference.Assign(Data);
    Data.BakeTrack(0);
    const FAnimTrack& T = Data.Tracks[0];
    // Four frames give keys at 0 to 3. There is none at frame 4, where the loop meets its first
    // key again.
    ASSERT_EQ(T.KeyTimes.Num(), 4);
    ASSERT_EQ(T.RotKeys.Num(), 4);
    ASSERT_EQ(T.PosKeys.Num(), 4);
    for (s32 Frame = 0; Frame < 4; Frame++)
    {
        SCOPED_TRACE(Frame);
        FQuat Q;
        FVector P;
        Reference.SampleTrack(0, Q, P, nullptr, 0, float(Frame));
        EXPECT_EQ(T.KeyTimes[Frame], Frame);
        // Baked rotations drop the fraction: on frame 1, Z is about 0.7071, and 0.7071 * 32767 =
        // 23169.8 is stored as 23169. The match is exact, so the bake has to scale and cut in this
        // same way.
        EXPECT_EQ(T.RotKeys[Frame].Z, s16(Q.Z * 32767.0f));
        EXPECT_EQ(T.RotKeys[Frame].W, s16(Q.W * 32767.0f));
        EXPECT_EQ(T.PosKeys[Frame], P);
    }
    EXPECT_EQ(T.PosKeys[1].X, 4.0f);
    // Frame 3 is halfway through the seam from 2 to 4, so X is halfway from 8 back to 0.
    EXPECT_EQ(T.PosKeys[3].X, 4.0f) << "frame 3 runs back toward the first key";
}

TEST_F(MeshAnimationTest, KeyAccessorsAndTrackCounts)
{
    FAnimSequenceData Data;
    Data.FrameCount = 9.0f;
    Data.Tracks.AddItem(MakeTrack({{32767, 0, 0, 0}, {0, 32767, 0, 0}, {0, 0, 32767, 0}},
                                  {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {0, 3, 6}));
    // An empty second track, used below for a key count of zero.
    Data.Tracks.AddItem(FAnimTrack());
    Data.Tracks[0].TrackQuat = {0, 0, 0, 32767};
    Data.Tracks[0].TrackByteB = 9;
    Data.Tracks[0].TrackEntriesA.AddItem(FAnimTrackEntry{{1, 2, 3}});
    EXPECT_EQ(Data.GetTrackCount(), 2);
    EXPECT_EQ(Data.GetKeyTime(0, 2), 6);
    EXPECT_EQ(Data.GetRotationKeyCount(0), 3);
    EXPECT_EQ(Data.GetKeyTimeCount(1), 0);
    // This accessor returns floats, so a stored 32767 reads as 1.0. GetRotationKeyAtTime returns
    // the stored 16-bit values instead.
    EXPECT_EQ(Data.GetRotationKey(0, 1).Y, 1.0f);
    EXPECT_EQ(Data.GetPositionKey(0, 2).X, 3.0f);
    EXPECT_EQ(Data.GetTrackQuat(0).W, 1.0f);
    EXPECT_EQ(Data.GetTrackByteB(0), 9);
    EXPECT_EQ(Data.GetEntryCountA(0), 1);
    EXPECT_EQ(Data.GetEntryA(0, 0).Values[2], 3);

    // Time and Key are separate inputs that share a row. Time picks the key at or before it, and
    // RawX is 32767 for key 0 alone, so it tells key 0 from the others. Key goes to the wrapped
    // getters, where 4 with three keys means 4 mod 3 = 1.
    struct FWrapCase
    {
        float Time;
        s32 Key;
        s16 RawX;
        float WrappedZ;
        float WrappedPos;
    } WrapCases[] = {
        {2.9f, -1, 32767, 1.0f, 3.0f}, // negative: the last key
        {3.0f, 4, 0, 0.0f, 2.0f},      // 4 mod 3
        {100.0f, 2, 0, 1.0f, 3.0f},    // past every key time: the last key
    };
    for (const FWrapCase& Case : WrapCases)
    {
        SCOPED_TRACE(Case.Key);
        EXPECT_EQ(Data.GetRotationKeyAtTime(0, Case.Time).X, Case.RawX);
        FQuat Q = {};
        FVector P = {};
        Data.GetRotationKeyWrapped(0, Case.Key, Q);
        Data.GetPositionKeyWrapped(0, Case.Key, P);
        EXPECT_EQ(Q.Z, Case.WrappedZ);
        EXPECT_EQ(P.X, Case.WrappedPos);
    }
    // The sevens are markers. With no keys there is nothing to wrap the index by, so the caller's
    // value must stay as it was, and callers have to initialise it themselves.
    FQuat Untouched = {7, 7, 7, 7};
    Data.GetRotationKeyWrapped(1, 0, Untouched);
    EXPECT_EQ(Untouched.X, 7.0f) << "a track without keys writes nothing";

    Data.TrackInfo.AddItem(5);
    SetKeyBlock(Data, SimpleKeyBlock(2));
    FAnimSequenceData Copy;
    // Assign copies the tracks and track info, but the copy starts with a null KeyBlock. Code that
    // needs the block in the copy has to set it separately.
    Copy.Assign(Data);
    EXPECT_EQ(Copy.FrameCount, 9.0f);
    EXPECT_EQ(Copy.TrackInfo.Num(), 1);
    ASSERT_EQ(Copy.GetTrackCount(), 2);
    EXPECT_EQ(Copy.GetKeyTime(0, 1), 3);
    EXPECT_EQ(Copy.KeyBlock, nullptr) << "the key block is not shared";

    // Growing from two tracks to three does not keep the old ones: track 0 has lost its three
    // keys.
    Data.SetTrackCount(3);
    ASSERT_EQ(Data.GetTrackCount(), 3);
    EXPECT_EQ(Data.GetRotationKeyCount(0), 0);
    Data.FreeKeys();
    EXPECT_EQ(Data.GetTrackCount(), 0);
    EXPECT_EQ(Data.TrackInfo.Num(), 0);
    EXPECT_NE(Data.KeyBlock, nullptr) << "freeing the keys keeps the block";
}

TEST_F(MeshAnimationTest, SequenceLookupsAndTheRecordArrayInUse)
{
    UMeshAnimation* Anim = BuildAnim("Lookups");
    EXPECT_EQ(Anim->FindSequenceIndex(N("Idle")), 1);
    EXPECT_EQ(Anim->FindSequenceIndex(N("Run")), -1);
    EXPECT_EQ(Anim->FindSequenceByName(N("Walk")), &Anim->Sequences[0]);
    EXPECT_EQ(Anim->FindSequenceByName(N("Run")), nullptr);
    // The name gives an index into Sequences, and the record with that same index is returned.
    EXPECT_EQ(Anim->FindSequenceData(N("Idle")), &Anim->SequenceData[1]);
    EXPECT_EQ(Anim->FindSequenceData(N("Run")), nullptr);
    EXPECT_EQ(Anim->GetSequenceDataCount(), 2);
    EXPECT_EQ(Anim->GetSequenceData(2), nullptr);
    EXPECT_EQ(Anim->GetSequenceData(-1), nullptr);

    // A sequence without its record finds none.
    Anim->Sequences.Add();
    Anim->Sequences.Last().Name = N("Orphan");
    EXPECT_EQ(Anim->FindSequenceData(N("Orphan")), nullptr);

    // Each alternative gets a different length, so the count alone tells which array is in use.
    // The order of the calls shows the priority: the third alternative beats the first, the first
    // beats the fourth, and the fourth beats SequenceData.
    Anim->SequenceDataAlt2.Add(5);
    EXPECT_EQ(Anim->GetSequenceDataCount(), 2) << "the second alternative is never used";
    Anim->SequenceDataAlt4.Add(4);
    EXPECT_EQ(Anim->GetSequenceDataCount(), 4);
    Anim->SequenceDataAlt1.Add(1);
    EXPECT_EQ(Anim->GetSequenceDataCount(), 1);
    Anim->SequenceDataAlt3.Add(3);
    EXPECT_EQ(Anim->GetSequenceDataCount(), 3);
    // Access by index must choose the same array as the count does, or an index below the count
    // could miss.
    EXPECT_EQ(Anim->GetSequenceData(2), &Anim->SequenceDataAlt3[2]);
}

// Non-persistent archives carry the bones and sequences only; UAnimation
// carries nothing; UAnimInfo carries its whole state in any archive.
TEST_F(MeshAnimationTest, NonPersistentArchivesAndTheStateClasses)
{
    UMeshAnimation* Anim = BuildAnim("Transient");
    TArray<u8> Bytes;
    {
        // A plain writer is not marked persistent, so the two records stay behind. The copy then
        // has sequences without matching records.
        FObjectWriter Writer(Bytes);
        Anim->Serialize(Writer);
    }
    UMeshAnimation* Copy = NewAnim("TransientCopy");
    FObjectReader Reader(Bytes);
    Copy->Serialize(Reader);
    EXPECT_FALSE(Reader.Error);
    EXPECT_EQ(Reader.Tell(), Bytes.Num());
    EXPECT_EQ(Copy->Sequences.Num(), 2);
    EXPECT_EQ(Copy->AnimBones.Num(), 2);
    EXPECT_EQ(Copy->SequenceData.Num(), 0);

    UAnimation* Bare = static_cast<UAnimation*>(
        UObject::CreateObject(UAnimation::StaticClass(), Scratch, N("Bare"), 0, nullptr, GErrorDevice, 0));
    TArray<u8> BareBytes;
    FObjectWriter BareWriter(BareBytes);
    Bare->Serialize(BareWriter);
    EXPECT_EQ(BareBytes.Num(), 0);

    UAnimInfo* Info = static_cast<UAnimInfo*>(
        UObject::CreateObject(UAnimInfo::StaticClass(), Scratch, N("Info"), 0, nullptr, GErrorDevice, 0));
    Info->LinkedAnims.AddItem(Anim);
    Info->bRootRelockPending = 1;
    Info->Channels.Add();
    Info->Channels[0].TweenRate = 44.0f;
    Info->BoneRotations.AddItem(FQuat{0, 0, 0, 1});
    Info->LockedRotation = {1, 2, 3};
    Info->AimVectors[3] = {4, 5, 6, 0};
    Info->TailValues[2] = 99;
    TArray<u8> InfoBytes;
    {
        // The writer is persistent here, and the state still goes out in full, unlike the key data
        // of UMeshAnimation, which depends on that flag.
        FPersistentWriter Writer(InfoBytes, 35);
        Info->Serialize(Writer);
    }
    UAnimInfo* InfoCopy = static_cast<UAnimInfo*>(
        UObject::CreateObject(UAnimInfo::StaticClass(), Scratch, N("InfoCopy"), 0, nullptr, GErrorDevice, 0));
    FPersistentReader InfoReader(InfoBytes, 35);
    InfoCopy->Serialize(InfoReader);
    EXPECT_FALSE(InfoReader.Error);
    EXPECT_EQ(InfoReader.Tell(), InfoBytes.Num());
    ASSERT_EQ(InfoCopy->LinkedAnims.Num(), 1);
    // The reference comes back as the same object and not as a copy, so Anim has to stay alive
    // until this check.
    EXPECT_EQ(InfoCopy->LinkedAnims[0], Anim);
    EXPECT_EQ(InfoCopy->bRootRelockPending, 1);
    ASSERT_EQ(InfoCopy->Channels.Num(), 1);
    EXPECT_EQ(InfoCopy->Channels[0].TweenRate, 44.0f);
    EXPECT_EQ(InfoCopy->BoneRotations[0].W, 1.0f);
    EXPECT_EQ(InfoCopy->LockedRotation.Roll, 3);
    EXPECT_EQ(InfoCopy->AimVectors[3].Y, 5.0f);
    EXPECT_EQ(InfoCopy->TailValues[2], 99u);
}

} // namespace
