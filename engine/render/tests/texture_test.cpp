// Textures: frame animation on the tick clock, texel storage by format, the
// stored layout with its deferred mips and packed flag fields, preparation
// after loading with link-list replay, bitmap resolution and the three
// render interface kinds.
#include "engine/render/texture.h"
#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/render/tests/support/memory_link_list.h"
#include "engine/render/tests/support/texture_fixture.h"

#include "core/tests/support/fatal_check.h"

#include <gtest/gtest.h>

namespace
{
// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class Textures : public TextureTest
{
};

// A chain of Count frames after the first, the last one ending the chain.
std::vector<UTexture*> FrameChain(TextureTest& Test, s32 Count)
{
    std::vector<UTexture*> Frames;
    // Runs up to and including Count, so a Count of 4 makes five textures at positions 0 to 4.
    for (s32 i = 0; i <= Count; i++)
        Frames.push_back(Test.MakeTexture());
    for (s32 i = 0; i < Count; i++)
        Frames[i]->NextFrameTexture = Frames[i + 1];
    return Frames;
}

// How many frames the first texture's current frame is along its chain.
s32 FramePosition(const std::vector<UTexture*>& Frames)
{
    // Before the first tick there may be no current frame, which counts as position 0.
    UTexture* Current = Frames[0]->CurrentFrameTexture ? Frames[0]->CurrentFrameTexture : Frames[0];
    for (size_t i = 0; i < Frames.size(); i++)
        if (Frames[i] == Current) return s32(i);
    // A current frame from outside the chain gives -1, which matches none of the expected
    // positions.
    return -1;
}

// The maximum rate sets the shortest time between frames, 1 / 10 = 0.1 s, and the minimum rate the
// most time that can be carried over, 1 / 2 = 0.5 s. Accumulator holds the time not yet used, so
// each step here builds on the one before.
TEST_F(Textures, FrameRatesBoundWhenTheAnimationAdvances)
{
    std::vector<UTexture*> Frames = FrameChain(*this, 4);
    UTexture* T = Frames[0];
    T->MaxFrameRate = 10.0f;
    T->MinFrameRate = 2.0f;
    // 0.05 s is under 0.1 s, so the time is only saved up.
    T->TickAnimation(0.05f);
    EXPECT_EQ(FramePosition(Frames), 0);
    T->TickAnimation(0.05f); // 0.1 is not below the 0.1 s minimum
    EXPECT_EQ(FramePosition(Frames), 1);
    EXPECT_EQ(T->Accumulator, 0.0f);

    T->TickAnimation(3.0f); // one frame; what is left is capped at the 0.5 s maximum
    EXPECT_EQ(FramePosition(Frames), 2);
    EXPECT_EQ(T->Accumulator, 0.5f);

    T->MaxFrameRate = 0.0f; // one frame a tick, whatever the time
    // A tick of 0 s and one of 100 s both move a single frame, from position 2 to 3 and then to 4.
    T->TickAnimation(0.0f);
    T->TickAnimation(100.0f);
    EXPECT_EQ(FramePosition(Frames), 4);
    T->TickAnimation(0.0f); // past the last frame: back to the first
    EXPECT_EQ(FramePosition(Frames), 0);
}

// The chain has seven textures so that the furthest position reached, 5, comes without a return to
// the first.
TEST_F(Textures, CatchUpFramesRunOnceBeforeTheRateLogic)
{
    for (float MaxRate : {10.0f, 0.0f})
    {
        std::vector<UTexture*> Frames = FrameChain(*this, 6);
        UTexture* T = Frames[0];
        T->MaxFrameRate = MaxRate;
        T->MinFrameRate = 2.0f;
        T->CatchUpCount = 3;
        T->TickAnimation(0.01f);
        // At rate 10 the 0.01 s is under 0.1 s, so only the 3 catch-up frames count; at rate 0 the
        // same tick adds one more, 3 + 1 = 4.
        EXPECT_EQ(FramePosition(Frames), MaxRate == 0.0f ? 4 : 3) << MaxRate;
        T->TickAnimation(0.01f);
        EXPECT_EQ(FramePosition(Frames), MaxRate == 0.0f ? 5 : 3) << MaxRate;
        // The number done has reached CatchUpCount, which is why the second tick did not run them
        // again.
        EXPECT_EQ(T->CatchUpDone, 3);
    }
}

TEST_F(Textures, GetTicksOncePerNewTime)
{
    std::vector<UTexture*> Frames = FrameChain(*this, 3);
    UTexture* T = Frames[0];
    T->LastUpdateTime = 0;
    T->TextureFlags = TF_Ticking;
    EXPECT_EQ(T->Get(0x10000, nullptr), Frames[1]);
    // The time is the same as in the call before, so a texture asked for twice at one time
    // advances once.
    EXPECT_EQ(T->Get(0x10000, nullptr), Frames[1]);
    EXPECT_EQ(T->TextureFlags & TF_Changed, u32(TF_Changed));
    EXPECT_EQ(T->LastUpdateTime, 0x10000u);

    // The unsigned difference survives the clock's wrap: 2 s across it.
    T->MaxFrameRate = 1.0f;
    T->MinFrameRate = 1.0f;
    // 0x10000 - 0xFFFF0000 is 0x20000 in 32 unsigned bits, where 0x10000 is one second. At one
    // frame a second, the step uses 1 s and leaves 1 s, just at the cap, in Accumulator.
    T->LastUpdateTime = 0xFFFF0000u;
    T->Get(0x10000, nullptr);
    EXPECT_EQ(FramePosition(Frames), 2);
    EXPECT_EQ(T->Accumulator, 1.0f);

    // Without a next frame a texture never ticks and stands for itself.
    UTexture* Still = MakeTexture();
    // A tick would overwrite this 5 with 99, so finding it unchanged shows that none took place.
    Still->LastUpdateTime = 5;
    EXPECT_EQ(Still->Get(99, nullptr), Still);
    EXPECT_EQ(Still->CurrentFrameTexture, Still);
    EXPECT_EQ(Still->LastUpdateTime, 5u);
    EXPECT_EQ(Still->IsAnimated(), 0);
    EXPECT_EQ(T->IsAnimated(), 1);
}

TEST_F(Textures, InitMakesOneZeroedMipSizedByFormat)
{
    struct FCase
    {
        u8 Format;
        s32 Bytes;
    };
    // 256 x 128 is 32768 texels, so the sizes mean 4 bytes a texel for format 5, 3 for 11, 2 for
    // 10 and 16, 1 for 14, 0 and 7, and half a byte for 12 and 13.
    const FCase Cases[] = {{5, 131072}, {10, 65536}, {16, 65536}, {11, 98304}, {12, 16384},
                           {13, 16384}, {14, 32768}, {0, 32768},  {7, 32768}};
    for (const FCase& Case : Cases)
    {
        UTexture* T = MakeTexture();
        T->Format = Case.Format;
        T->Init(256, 128);
        ASSERT_EQ(T->Mips.Num(), 1);
        EXPECT_EQ(T->Mips[0].DataArray.Array.Num(), Case.Bytes) << s32(Case.Format);
        EXPECT_EQ(T->Mips[0].USize, 256);
        // 2 to the power 7 is the height, 128.
        EXPECT_EQ(T->Mips[0].VLog2, 7);
        EXPECT_EQ(T->ULimit, 256);
        EXPECT_EQ(T->VLimit, 128);
    }
    // Sizes that are no power of two keep their own size; the mip rounds down.
    UTexture* Odd = MakeTexture();
    Odd->Format = 5;
    Odd->Init(100, 3);
    EXPECT_EQ(Odd->USize, 100);
    // 100 goes down to 64 and 3 to 2, the nearest powers of two below them.
    EXPECT_EQ(Odd->Mips[0].USize, 64);
    EXPECT_EQ(Odd->Mips[0].VSize, 2);
    EXPECT_EQ(Odd->Mips[0].DataArray.Array.Num(), 64 * 2 * 4);
    // Odd texel counts: half a byte a texel rounds down, the rounded formats up to 16.
    EXPECT_EQ(UTexture::TexelBytes(12, 3, 3), 4);
    EXPECT_EQ(UTexture::TexelBytes(13, 3, 3), 16);
    EXPECT_EQ(UTexture::TexelBytes(14, 17, 1), 32);

    // A marked texel tells the two bits apart: 0x1 leaves the texels alone, 0x2 zeroes them.
    Odd->Mips[0].DataArray.Array[5] = 9;
    Odd->Clear(0x1);
    EXPECT_EQ(Odd->Mips[0].DataArray.Array[5], 9);
    Odd->Clear(0x2);
    EXPECT_EQ(Odd->Mips[0].DataArray.Array[5], 0);
}

TEST_F(Textures, LoadThenSaveKeepsMipsAndPackedFields)
{
    UTexture* Source = MakeTexture();
    AddMip(Source, 8, 4, 10);
    AddMip(Source, 4, 2, 20);
    // The three values fill bits 12 to 16, 17 to 20 and 21 to 23, so they touch without
    // overlapping. Each has its first and last bit set, so a field cut short or shifted by one
    // would not compare equal.
    Source->TextureFlags = (0x15u << 12) | (0x9u << 17) | (0x5u << 21) | TF_Masked;
    TArray<u8> Bytes = Save(Source);

    UTexture* Loaded = MakeTexture();
    FLazyReader Reader(Bytes);
    // The stream does not carry this flag, as the older package below shows by leaving only
    // TF_Alpha. It is set by hand so that the whole flag word can be compared.
    Loaded->TextureFlags = TF_Masked;
    Loaded->Serialize(Reader);
    EXPECT_FALSE(Reader.GetError());
    ASSERT_EQ(Loaded->Mips.Num(), 2);
    EXPECT_EQ(Loaded->Mips[1].USize, 4);
    EXPECT_EQ(Loaded->Mips[1].DataArray.Array[0], 20);
    EXPECT_EQ(Loaded->TextureFlags, Source->TextureFlags);
    EXPECT_EQ(AsVector(Save(Loaded)), AsVector(Bytes));

    // An older package carries no packed fields: they are cleared.
    TArray<u8> Old = Save(Source, 31);
    // The packed fields take three bytes, present at version 35 and absent at 31.
    EXPECT_EQ(Old.Num(), Bytes.Num() - 3);
    FLazyReader OldReader(Old);
    // Has to be the version the bytes were saved with, since it decides whether the three bytes
    // are read.
    OldReader.SecondaryVersion = 31;
    Loaded->TextureFlags = TF_PackedFields | TF_Alpha;
    Loaded->Serialize(OldReader);
    EXPECT_EQ(Loaded->TextureFlags, u32(TF_Alpha));
}

TEST_F(Textures, MipsBelowTheClientsFirstMipStayInTheFile)
{
    UTexture* Source = MakeTexture();
    AddMip(Source, 8, 8, 1);
    AddMip(Source, 4, 4, 2);
    AddMip(Source, 2, 2, 3);
    TArray<u8> Bytes = Save(Source);
    Client->TextureFirstMip[3] = 5; // capped at the last mip
    Client->TextureFirstMip[4] = 1; // another group's value is not read
    UTexture* Loaded = MakeTexture();
    Loaded->DetailGroup = 3;
    // Has to outlive the Load call further down: the deferred arrays are attached to this reader
    // and remember their position in it.
    FLazyReader Reader(Bytes);
    Loaded->Serialize(Reader);
    ASSERT_EQ(Loaded->Mips.Num(), 3);
    EXPECT_EQ(Loaded->Mips[0].DataArray.Array.Num(), 0);
    EXPECT_EQ(Loaded->Mips[1].DataArray.Array.Num(), 0);
    // The 5 is cut to 2, the index of the last of three levels, so the 2 x 2 level is still loaded
    // with its 4 bytes.
    EXPECT_EQ(Loaded->Mips[2].DataArray.Array.Num(), 4);
    EXPECT_EQ(Loaded->GetRenderInterface()->GetFirstMip(), 2);
    // Asked for, a deferred level reads its bytes from where the file holds them.
    Loaded->Mips[0].DataArray.Load();
    ASSERT_EQ(Loaded->Mips[0].DataArray.Array.Num(), 64);
    EXPECT_EQ(Loaded->Mips[0].DataArray.Array[63], 1);
}

TEST_F(Textures, TheClientsSkipPerDetailGroup)
{
    struct FCase
    {
        s32 Levels;
        s32 Skip;
        bool WithClient;
        s32 LeftInFile; // levels whose bytes stay in the file
    };
    // In order: two of five levels deferred, a single level loaded despite a skip of 2, no skip,
    // and no client, where nothing is deferred.
    const FCase Cases[] = {{5, 2, true, 2}, {1, 2, true, 0}, {5, 0, true, 0}, {5, 2, false, 0}};
    for (const FCase& C : Cases)
    {
        UTexture* Source = MakeTexture();
        for (s32 Level = 0; Level < C.Levels; Level++)
            AddMip(Source, 16 >> Level, 16 >> Level, u8(Level + 1));
        TArray<u8> Bytes = Save(Source);
        Client->TextureFirstMip[7] = C.Skip;
        if (!C.WithClient) GClient = nullptr;
        UTexture* Loaded = MakeTexture();
        Loaded->DetailGroup = 7;
        FLazyReader Reader(Bytes);
        Loaded->Serialize(Reader);
        // Put back before the first ASSERT that could leave the test: TearDown deletes Client only
        // while GClient points to it, and the next pass relies on it too.
        GClient = Client;
        ASSERT_EQ(Loaded->Mips.Num(), C.Levels);
        for (s32 Level = 0; Level < C.Levels; Level++)
            EXPECT_EQ(Loaded->Mips[Level].DataArray.Array.Num() == 0, Level < C.LeftInFile)
                << C.Levels << " levels, skip " << C.Skip << ", level " << Level;
    }
}

TEST_F(Textures, StoredMipCountBeyondTheFileIsRefused)
{
    UTexture* Source = MakeTexture();
    // Version 31 has no packed fields, so nothing is stored after the mip count.
    TArray<u8> Bytes = Save(Source, 31);
    // The empty mip count is the last byte; claim 40 levels.
    ASSERT_EQ(Bytes.Last(), 0);
    Bytes.Last() = 40;
    // Leaves room for 39 levels of the smallest stored size where 40 are claimed, one too few. The
    // load has to report an error and leave no levels behind.
    Bytes.AddZeroed(39 * FMipLevel::kArchiveMinBytes);
    UTexture* Loaded = MakeTexture();
    FLazyReader Reader(Bytes);
    Reader.SecondaryVersion = 31;
    Loaded->Serialize(Reader);
    EXPECT_TRUE(Reader.GetError());
    EXPECT_EQ(Loaded->Mips.Num(), 0);
}

TEST_F(Textures, RunTimeTexelsAndDroppedData)
{
    UTexture* Source = MakeTexture();
    AddMip(Source, 4, 2, 7);
    Source->TextureFlags = TF_RuntimeTexels;
    TArray<u8> Bytes = Save(Source);
    // The 4 x 2 texels of value 7 are replaced by 8 zero bytes, so run-time texels do not outlive
    // a save.
    EXPECT_EQ(Source->Mips[0].DataArray.Array.Num(), 8); // rebuilt empty after saving
    EXPECT_EQ(Source->Mips[0].DataArray.Array[0], 0);

    UPalette* Palette = MakePalette(3);
    UTexture* Dropped = MakeTexture();
    Dropped->Palette = Palette;
    Dropped->TextureFlags = TF_DataDropped;
    FLazyReader Reader(Bytes);
    Dropped->Serialize(Reader);
    // The bytes hold one mip, yet none is left after the load, and the palette loses its 3 colours
    // as well.
    EXPECT_EQ(Dropped->Mips.Num(), 0);
    EXPECT_EQ(Palette->Colors.Num(), 0);
}

TEST_F(Textures, PaletteStoresColoursInMemoryOrder)
{
    UPalette* Palette = MakePalette(2);
    Palette->Colors[0] = FColor{1, 2, 3, 4};
    Palette->m_palleteHandle = 77;
    TArray<u8> Bytes = Save(Palette);
    // The count 2, then the first colour's four bytes. The last 9 bytes of the file are this count
    // and two colours of 4 bytes; the second colour is zero and is not compared.
    const u8 Tail[] = {2, 1, 2, 3, 4};
    ASSERT_GE(Bytes.Num(), 9);
    EXPECT_EQ(std::memcmp(Bytes.GetData() + Bytes.Num() - 9, Tail, 5), 0);
    // Saving resets the handle, so the 77 set above is gone.
    EXPECT_EQ(Palette->m_palleteHandle, 0u);
    UPalette* Loaded = MakePalette(0);
    FLazyReader Reader(Bytes);
    Loaded->Serialize(Reader);
    ASSERT_EQ(Loaded->Colors.Num(), 2);
    EXPECT_EQ(Loaded->Colors[0], (FColor{1, 2, 3, 4}));
}

TEST_F(Textures, LoadClampsLimitsAndPreparesOrReplaysHandles)
{
    FMemoryLinkList LinkList;
    // Recording has to start before the first FinishLoad, which writes the handles. The texture
    // with a palette writes two values, its own and the palette's; the plain one writes one.
    LinkList.Record();
    UTexture* T = MakeTexture();
    T->USize = 256;
    T->VSize = 64;
    T->ULimit = -5;
    T->VLimit = 300;
    T->Palette = MakePalette(1);
    T->Palette->m_palleteHandle = 0xABCD;
    T->Accumulator = 3.0f;
    GameClock.Set(2.0f);
    T->FinishLoad();
    EXPECT_EQ(T->ULimit, 0);
    EXPECT_EQ(T->VLimit, 64);
    ASSERT_NE(T->PSPHandle, nullptr);
    EXPECT_EQ(*T->PSPHandle, 0x1000u);
    EXPECT_EQ(Prepared.Recorded, std::vector<UTexture*>{T});
    EXPECT_EQ(T->Accumulator, 0.0f);
    // 2 s at 65536 units a second.
    EXPECT_EQ(T->LastUpdateTime, 0x20000u);

    UTexture* Plain = MakeTexture();
    Plain->FinishLoad();

    // Replay: the handles come back in load order; nothing is prepared.
    LinkList.Replay();
    // New objects of the same shape in the same order: one with a palette, then one without. Only
    // that order ties a recorded value to its texture.
    UTexture* Again = MakeTexture();
    Again->Palette = MakePalette(1);
    Again->FinishLoad();
    UTexture* PlainAgain = MakeTexture();
    PlainAgain->FinishLoad();
    ASSERT_NE(Again->PSPHandle, nullptr);
    EXPECT_EQ(*Again->PSPHandle, 0x1000u);
    EXPECT_EQ(Again->Palette->m_palleteHandle, 0xABCDu);
    EXPECT_EQ(*PlainAgain->PSPHandle, 0x1001u);
    // Still the two textures prepared while recording.
    EXPECT_EQ(Prepared.Recorded.size(), 2u);

    // A texture whose data is not kept only marks its hook reached.
    UTexture* NotKept = MakeTexture();
    NotKept->TextureFlags = TF_DataNotKept;
    NotKept->ULimit = -5;
    NotKept->FinishLoad();
    // The limit keeps its -5, where a texture that keeps its data would have it raised to 0.
    EXPECT_EQ(NotKept->ULimit, -5);
    EXPECT_EQ(NotKept->PSPHandle, nullptr);
    EXPECT_NE(NotKept->ObjectFlags & OF_FinishLoadReached, 0u);
}

TEST_F(Textures, ReplayOfAnotherLoadOrderFailsLoudly)
{
    FMemoryLinkList LinkList;
    LinkList.Record();
    UTexture* WithPalette = MakeTexture();
    WithPalette->Palette = MakePalette(1);
    // Records two values; the plain texture on the next line adds a third.
    WithPalette->FinishLoad();
    MakeTexture()->FinishLoad();
    // The replay loads the plain texture with a palette first: it reads one value too many.
    LinkList.Replay();
    UTexture* Other = MakeTexture();
    Other->Palette = MakePalette(1);
    // Uses up two of the three values without failing. The next texture needs two and finds only
    // one.
    Other->FinishLoad();
    // From here a fatal check throws, which EXPECT_THROW can catch.
    ScopedThrowingHalt Halt;
    UTexture* Next = MakeTexture();
    Next->Palette = MakePalette(1);
    EXPECT_THROW(Next->FinishLoad(), FFatalCheckFailed);
}

TEST_F(Textures, TextureRuleSetsAlphaTestAndAlwaysWritesTwoSided)
{
    struct FCase
    {
        u32 Flags;
        s32 PresetTest;
        s32 Test;
        u8 Ref;
    };
    // Alpha wins over masked, giving reference 0 and not 127. A test that is already on, or no
    // flag at all, leaves the caller's reference of 9.
    const FCase Cases[] = {{TF_Masked, 0, 1, 127},
                           {TF_Alpha, 0, 1, 0},
                           {TF_Masked | TF_Alpha, 0, 1, 0},
                           {TF_Masked, 1, 1, 9},
                           {0, 0, 0, 9}};
    for (const FCase& Case : Cases)
    {
        UTexture* T = MakeTexture();
        T->TextureFlags = Case.Flags;
        // TwoSided starts at 1 and AlphaRef at 9 so that a write and a missing write can both be
        // seen.
        s32 Glow = 0, Unlit = 0, TwoSided = 1, AlphaTest = Case.PresetTest, AlphaBlend = 0;
        u8 AlphaRef = 9;
        EXPECT_EQ(T->ResolveBitmap(Glow, Unlit, TwoSided, AlphaTest, AlphaRef, AlphaBlend), T);
        EXPECT_EQ(AlphaTest, Case.Test) << Case.Flags;
        EXPECT_EQ(AlphaRef, Case.Ref) << Case.Flags;
        EXPECT_EQ(TwoSided, 0);
        EXPECT_EQ(T->NeedsBlending(), (Case.Flags & TF_Alpha) ? 1 : 0);
    }
}

TEST_F(Textures, RenderInterfacesOfTheThreeKinds)
{
    UTexture* T = MakeTexture();
    T->USize = 64;
    T->VSize = 32;
    T->Format = 7;
    T->UWrapMode = 1;
    T->VWrapMode = 2;
    AddMip(T, 64, 32, 0);
    AddMip(T, 32, 16, 0);
    FTextureRenderInterface* I = T->GetRenderInterface();
    EXPECT_EQ(I->GetRenderResource(), I);
    EXPECT_EQ(I->GetTextureInterface(), I);
    EXPECT_EQ(I->GetCubemapInterface(), nullptr);
    EXPECT_EQ(I->GetOtherInterface(), nullptr);
    EXPECT_EQ((std::vector<s32>{I->GetWidth(), I->GetHeight(), I->GetFirstMip(), I->GetNumMips(),
                                I->GetFormat(), I->GetUClamp(), I->GetVClamp()}),
              (std::vector<s32>{64, 32, 0, 2, 7, 1, 2}));
    EXPECT_EQ(I->GetTextureInterface()->GetTexture(), T);

    UCubemap* Cube = MakeObject<UCubemap>();
    // Without faces the cube map answers with fixed values: 4 x 4, one mip, format 5.
    FTextureRenderInterface* C = Cube->GetRenderInterface();
    EXPECT_EQ(C->GetCubemapInterface(), C);
    EXPECT_EQ(C->GetTextureInterface(), nullptr);
    EXPECT_EQ((std::vector<s32>{C->GetWidth(), C->GetHeight(), C->GetFirstMip(), C->GetNumMips(),
                                C->GetFormat(), C->GetUClamp(), C->GetVClamp()}),
              (std::vector<s32>{4, 4, 0, 1, 5, 0, 0}));
    EXPECT_EQ(C->GetCubemapInterface()->GetFace(3), nullptr);
    std::vector<UTexture*> Frames = FrameChain(*this, 1);
    Frames[0]->MaxFrameRate = 0.0f;
    Frames[0]->LastUpdateTime = 0;
    Frames[1]->USize = 16;
    Cube->Faces[0] = Frames[0];
    // The face is brought to the cube's time. 0x8000 against the face's 0 is new time, and a
    // maximum rate of 0 moves one frame at each new time, so asking for face 0 steps to Frames[1].
    Cube->LastUpdateTime = 0x8000;
    EXPECT_EQ(C->GetCubemapInterface()->GetFace(0), Frames[1]->GetRenderInterface()); // the face's frame now
    // The width comes from the face itself, not from its current frame, whose width was set to 16
    // to tell the two apart.
    EXPECT_EQ(C->GetWidth(), Frames[0]->USize);

    UVolumeTexture* Volume = MakeObject<UVolumeTexture>();
    Volume->USize = 8;
    Volume->VolumeDepth = 4;
    AddMip(Volume, 8, 8, 5);
    FVolumeInterface* V = static_cast<FVolumeInterface*>(Volume->GetRenderInterface());
    // A volume does not offer itself as a plain texture, though GetTexture still returns it.
    EXPECT_EQ(V->GetTextureInterface(), nullptr);
    EXPECT_EQ(V->GetWidth(), 8);
    EXPECT_EQ(V->GetNumMips(), 1);
    EXPECT_EQ(V->GetVolumeDepth(), 4);
    EXPECT_EQ(V->GetTexelData()[0], 5);
    EXPECT_EQ(V->GetVolumeInterface(), V);
    EXPECT_EQ(V->GetTexture(), Volume);
}
} // namespace
