// The glow palette: index hand-out, premultiplied entries, its stored record.
#include "platform/psp/render/render_palette.h"

#include "core/io/archive.h"
#include "core/tests/support/heap_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The stored records live in byte arrays on the engine heap.
using RenderPaletteRecords = EngineHeapTest;

// Count is written independently of the number of words, so a test can build a record that claims
// more entries than it holds.
TArray<u8> Record(u32 Count, std::initializer_list<u32> Words)
{
    TArray<u8> Bytes;
    FArrayWriter Writer(Bytes);
    Writer << Count;
    for (u32 W : Words)
        Writer << W;
    return Bytes;
}

TEST(RenderPalette, HandsOutIndicesFromTheTopUntilFull)
{
    PSPRenderPalette* P = PSPRenderPalette::GetInstance();
    EXPECT_EQ(P, PSPRenderPalette::GetInstance());
    // The instance is shared by the whole process, so colours from earlier users must be cleared
    // before the indices can be predicted.
    P->Reset();
    EXPECT_EQ(P->AddColor(1, 2, 3, 255), 255);
    EXPECT_EQ(P->AddColor(1, 2, 3, 255), 254) << "the same colour gets a second index";
    // Together with the two colours above, this uses up indices 255 down to 1, which is 255
    // colours.
    for (s32 Expected = 253; Expected >= 1; --Expected)
        ASSERT_EQ(P->AddColor(0, 0, 0, 0), Expected);
    EXPECT_EQ(P->FreeIndex, 0);
    u32 Before[256];
    std::memcpy(Before, P->Entries, sizeof(Before));
    // A full palette answers 0 and changes no entry. Index 0 is never handed out, so callers can
    // tell this result from a real index.
    EXPECT_EQ(P->AddColor(9, 9, 9, 9), 0) << "the 256th colour";
    EXPECT_EQ(std::memcmp(Before, P->Entries, sizeof(Before)), 0);
    EXPECT_EQ(P->FreeIndex, 0);
    EXPECT_EQ(P->Entries[0], 0u);
}

TEST(RenderPalette, EntriesArePremultipliedInTheGeColourOrder)
{
    PSPRenderPalette P;
    P.Reset();
    struct Case
    {
        // Arguments run blue, green, red, alpha, while an entry holds red in its lowest byte. Blue
        // 255 at alpha 51 is scaled to 51, or 0x33, giving 0x33330000.
        u8 B, G, R, A;
        u32 Entry;
    } Cases[] = {
        {0, 0, 255, 128, 0x80000080}, {255, 255, 255, 255, 0xFFFFFFFF}, {10, 20, 30, 0, 0},
        {255, 0, 0, 51, 0x33330000},  {0, 200, 0, 255, 0xFF00C800},
    };
    for (const Case& C : Cases)
    {
        s32 Index = P.AddColor(C.B, C.G, C.R, C.A);
        EXPECT_EQ(P.GetEntry(Index), C.Entry)
            << int(C.B) << " " << int(C.G) << " " << int(C.R) << " " << int(C.A);
    }
    struct Slot
    {
        s32 Index;
        // Indices 1 to 255 can be written, even those AddColor has not reached: five colours took
        // 255 to 251, yet slot 1 keeps its value. Writes outside that range are ignored and reads
        // there give 0.
        bool Kept;
    } Slots[] = {{-1, false}, {0, false}, {1, true}, {255, true}, {256, false}};
    for (const Slot& S : Slots)
    {
        P.SetEntry(S.Index, 0x12345678);
        EXPECT_EQ(P.GetEntry(S.Index), S.Kept ? 0x12345678u : 0u) << S.Index;
    }
    EXPECT_EQ(P.Entries[0], 0u);
}

TEST_F(RenderPaletteRecords, SaveAndLoadRestoreIndicesAndFreeIndex)
{
    PSPRenderPalette P;
    P.Reset();
    P.AddColor(0, 0, 255, 128);
    P.AddColor(1, 2, 3, 255);
    P.AddColor(4, 5, 6, 255);
    TArray<u8> Bytes;
    FArrayWriter Writer(Bytes);
    P.Save(Writer);
    // One 32-bit count, then a word for each used entry. The count's low byte comes first.
    EXPECT_EQ(Bytes.Num(), 4 + 3 * 4);
    EXPECT_EQ(Bytes.GetData()[0], 3);

    PSPRenderPalette Q;
    Q.Reset();
    Q.AddColor(7, 7, 7, 7); // gone after the load
    FArrayReader Reader(Bytes);
    Q.Load(Reader);
    EXPECT_FALSE(Reader.GetError());
    // Three entries occupy 255, 254 and 253, so the next free index is 255 - 3 = 252.
    EXPECT_EQ(Q.FreeIndex, 252);
    EXPECT_EQ(std::memcmp(P.Entries, Q.Entries, sizeof(P.Entries)), 0);
    EXPECT_EQ(Q.AddColor(0, 0, 0, 0), 252);
}

TEST_F(RenderPaletteRecords, ARecordOfMoreThan255EntriesIsRefused)
{
    struct Case
    {
        u32 Count;
        // Accepted concerns the count alone. 0xFFFFFFFF would be -1 if read as signed, so it also
        // guards the comparison with the limit.
        bool Accepted;
    } Cases[] = {{0, true}, {255, true}, {256, false}, {0x7FFFFFFF, false}, {0xFFFFFFFF, false}};
    for (const Case& C : Cases)
    {
        TArray<u8> Bytes = Record(C.Count, {0xAABBCCDD, 0x11223344});
        FArrayReader Reader(Bytes);
        PSPRenderPalette P;
        P.Reset();
        P.AddColor(1, 1, 1, 255);
        P.Load(Reader);
        // Each record holds two words. A count of 255 is accepted but runs out of data, so the
        // reader reports an error while the free index still becomes 0.
        EXPECT_EQ(Reader.GetError(), !C.Accepted || C.Count > 2) << C.Count;
        EXPECT_EQ(P.FreeIndex, C.Accepted ? 255 - s32(C.Count) : 255) << C.Count;
        EXPECT_EQ(P.Entries[0], 0u);
        // The first stored word belongs to index 255. For a refused or empty record the colour
        // added before the load is gone as well.
        EXPECT_EQ(P.GetEntry(255), C.Accepted && C.Count ? 0xAABBCCDDu : 0u) << C.Count;
    }
}
} // namespace
