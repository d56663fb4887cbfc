// List semantics: CALL and RET (nested), JUMP with BASE and OFFSETADDR,
// stall addresses and their updates, lists queued behind a stalled one,
// SIGNAL with its END, FINISH and END; commands that are not carried out
// are counted, and every command without a case of its own is a register
// or one of those.
#include "platform/host/ge/tests/ge_fixture.h"

namespace
{
using namespace ge_test;
using namespace host::ge;

// A raw list writer: command words at Cursor.
struct Words
{
    uint32_t* Cursor;
    void operator()(uint8_t Op, uint32_t Argument) { *Cursor++ = Word(Op, Argument); }
    // BASE and the command for a full GE address.
    void Address(uint8_t Op, const void* To)
    {
        const uint32_t Ge = host::GeAddress(To);
        (*this)(BASE, (Ge >> 8) & 0x0F0000);
        (*this)(Op, Ge & 0xFFFFFF);
    }
};

class GeLists : public GeBench
{
protected:
    // Frame buffer and screen state, then one red sprite per Draw call.
    void Prologue(Words& W)
    {
        W(FPF, GU_PSM_8888);
        W(FBP, kFrameOffset);
        W(FBW, kStride);
        W(TME, 0);
        W(ABE, 0);
    }
    // A sprite from (X, 0) to (X + 4, 4) in Color, vertices in scratch memory.
    void Draw(Words& W, int16_t X, uint32_t Color)
    {
        auto* V = Scratch<ColorVertex>(2 * sizeof(ColorVertex));
        V[0] = {Color, X, 0, 0, 0};
        V[1] = {Color, int16_t(X + 4), 4, 0, 0};
        W(VTYPE, kColorVertexType);
        W.Address(VADDR, V);
        W(PRIM, uint32_t(GU_SPRITES) << 16 | 2);
    }
    bool Drawn(int16_t X) const { return Rgb(X + 1, 1) != 0; }
};

TEST_F(GeLists, CallAndReturnNestAndJumpSkips)
{
    uint32_t* Main = Scratch<uint32_t>(4096);
    uint32_t* Outer = Scratch<uint32_t>(4096);
    uint32_t* Inner = Scratch<uint32_t>(4096);
    Words I{Inner};
    Draw(I, 20, Rgba(0, 0, 255));
    I(RET, 0);
    Words O{Outer};
    Draw(O, 10, Rgba(0, 255, 0));
    O.Address(CALL, Inner);
    Draw(O, 30, Rgba(0, 255, 0)); // after the inner return
    O(RET, 0);
    Words M{Main};
    Prologue(M);
    M.Address(CALL, Outer);
    Draw(M, 40, Rgba(255, 0, 0));
    uint32_t* Skip = M.Cursor;
    M(NOP, 0); // BASE and JUMP over the next draw, written below
    M(NOP, 0);
    Draw(M, 50, Rgba(255, 0, 0));
    Words Patch{Skip};
    Patch.Address(JUMP, M.Cursor);
    Draw(M, 60, Rgba(255, 0, 0));
    M(FINISH, 0);
    M(END, 0);
    EXPECT_GT(sceGeListEnQueue(Main, nullptr, 0, nullptr), 0);
    EXPECT_EQ(sceGeDrawSync(0), PSP_GE_LIST_DONE);
    EXPECT_TRUE(Drawn(10));
    EXPECT_EQ(Rgb(21, 1), Rgba(0, 0, 255) & 0xFFFFFF);
    EXPECT_TRUE(Drawn(30));
    EXPECT_TRUE(Drawn(40));
    EXPECT_FALSE(Drawn(50));
    EXPECT_TRUE(Drawn(60));
}

TEST_F(GeLists, OffsetAddressMovesJumpTargets)
{
    uint32_t* Main = Scratch<uint32_t>(1024);
    uint32_t* Far = Scratch<uint32_t>(1024);
    Words F{Far};
    // The offset applies to vertex addresses too: back to none first.
    F(OFFSETADDR, 0);
    Draw(F, 10, Rgba(255, 0, 0));
    F(END, 0);
    Words M{Main};
    Prologue(M);
    // The offset holds Far's address but its low 8 bits; the jump names those.
    const uint32_t Ge = host::GeAddress(Far);
    M(OFFSETADDR, Ge >> 8);
    M(BASE, 0);
    M(JUMP, Ge & 0xFF);
    M(END, 0);
    sceGeListEnQueue(Main, nullptr, 0, nullptr);
    EXPECT_TRUE(Drawn(10));
}

TEST_F(GeLists, AListRunsUpToItsStallAddressAndOnWhenItMoves)
{
    uint32_t* Main = Scratch<uint32_t>(4096);
    Words M{Main};
    Prologue(M);
    Draw(M, 0, Rgba(255, 0, 0));
    uint32_t* AfterFirst = M.Cursor;
    Draw(M, 10, Rgba(255, 0, 0));
    M(END, 0);
    const int32_t Id = sceGeListEnQueue(Main, AfterFirst, 0, nullptr);
    ASSERT_GT(Id, 0);
    EXPECT_TRUE(Drawn(0));
    EXPECT_FALSE(Drawn(10));
    EXPECT_EQ(sceGeListSync(Id, 1), PSP_GE_LIST_STALLING);

    // A second list waits behind the stalled one.
    uint32_t* Second = Scratch<uint32_t>(1024);
    Words S{Second};
    Draw(S, 20, Rgba(255, 0, 0));
    S(END, 0);
    const int32_t Behind = sceGeListEnQueue(Second, nullptr, 0, nullptr);
    EXPECT_FALSE(Drawn(20));
    EXPECT_EQ(sceGeListSync(Behind, 1), PSP_GE_LIST_QUEUED);

    EXPECT_EQ(sceGeListUpdateStallAddr(Id, nullptr), 0);
    EXPECT_TRUE(Drawn(10));
    EXPECT_TRUE(Drawn(20));
    EXPECT_EQ(sceGeListSync(Id, 0), PSP_GE_LIST_DONE);
    EXPECT_EQ(sceGeListSync(Behind, 0), PSP_GE_LIST_DONE);
}

TEST_F(GeLists, ADirectListDrawsAsTheLibraryClosesIt)
{
    sceGuStart(GU_DIRECT, List, kListBytes);
    sceGuDrawBuffer(GU_PSM_8888, kFrameOffset, kStride);
    Rect(0, 0, 4, 4, Rgba(255, 0, 0));
    EXPECT_FALSE(Drawn(0)) << "the direct list stalls where it was opened";
    sceGuFinish();
    EXPECT_TRUE(Drawn(0));
}

TEST_F(GeLists, ASignalTakesItsEndAlongAndFinishThenEndCloses)
{
    uint32_t* Main = Scratch<uint32_t>(1024);
    Words M{Main};
    Prologue(M);
    M(SIGNAL, 0x020000); // continue
    M(END, 0);
    Draw(M, 0, Rgba(255, 0, 0));
    M(FINISH, 0);
    M(END, 0);
    Draw(M, 10, Rgba(255, 0, 0)); // after the list's end
    sceGeListEnQueue(Main, nullptr, 0, nullptr);
    EXPECT_TRUE(Drawn(0));
    EXPECT_FALSE(Drawn(10));
}

TEST_F(GeLists, CommandsNotCarriedOutAreCounted)
{
    uint32_t* Main = Scratch<uint32_t>(1024);
    Words M{Main};
    M(0x06, 0); // a Bezier patch
    M(0x06, 0);
    M(0xF7, 0); // no such command
    M(END, 0);
    testing::internal::CaptureStderr();
    sceGeListEnQueue(Main, nullptr, 0, nullptr);
    const std::string Said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(UnimplementedCount(0x06), 2u);
    EXPECT_EQ(UnimplementedCount(0xF7), 1u);
    EXPECT_EQ(Counters().Unimplemented, 3u);
    // Named once each.
    EXPECT_EQ(Said.find("0x06"), Said.rfind("0x06"));
    EXPECT_NE(Said.find("0xF7"), std::string::npos);
}

// Every command number as the executor takes it, one row per high nibble:
// C a command with a case of its own, S a register it keeps silently, . a
// command it does not carry out (noted once). IsStateRegister (ge_executor.cpp)
// tells S from .; the table was taken from its earlier form, in ranges of
// numbers, and holds any rewrite of it to the same answers.
constexpr const char* kCommandKinds[16] = {
    "CCC.CCCCCCCCC.CC", // 0x00
    "C.SCCSSSSSSSSSSS", // 0x10
    "SSSSSSSSS.CCSSSS", // 0x20
    "SSSS..SSS.CCCCCC", // 0x30
    "CCSSSSSSSSSSSS..", // 0x40
    "SS.SSSSSS..SSSSS", // 0x50
    "SSSSSSSSSSSSSSSS", // 0x60
    "SSSSSSSSSSSSSSSS", // 0x70
    "SSSSSSSSSSSSSSSS", // 0x80
    "SSSSSSSSSSSSSSSS", // 0x90
    "SSSSSSSSSSSSSSSS", // 0xA0
    "SSSSSSSSSSSSSSSS", // 0xB0
    "SSSSCSSSSSSCCSSS", // 0xC0
    "S.SSSSSSSSSSSSSS", // 0xD0
    "SSSSSSSSSSCSS.S.", // 0xE0
    "................", // 0xF0
};

TEST_F(GeLists, EveryCommandWithoutACaseIsARegisterOrNotedAsNotCarriedOut)
{
    uint32_t* Main = Scratch<uint32_t>(260 * 4);
    Words M{Main};
    for (uint32_t Op = 0; Op < 256; ++Op)
        if (kCommandKinds[Op >> 4][Op & 15] != 'C') M(uint8_t(Op), 0);
    M(END, 0);
    testing::internal::CaptureStderr();
    sceGeListEnQueue(Main, nullptr, 0, nullptr);
    testing::internal::GetCapturedStderr();
    uint64_t NotCarriedOut = 0;
    for (uint32_t Op = 0; Op < 256; ++Op)
    {
        const char Kind = kCommandKinds[Op >> 4][Op & 15];
        if (Kind == 'C') continue;
        EXPECT_EQ(UnimplementedCount(uint8_t(Op)), Kind == '.' ? 1u : 0u) << CommandName(uint8_t(Op));
        NotCarriedOut += Kind == '.';
    }
    EXPECT_EQ(NotCarriedOut, 31u);
    EXPECT_EQ(Counters().Unimplemented, NotCarriedOut);
}

TEST_F(GeBench, EachDrawSeesTheStateAsItIsNow)
{
    // Draws keep what they decode from the state while it stays the same:
    // a palette loaded again from rewritten memory, a register changed and
    // set back, and a state sent again unchanged must each draw as the state
    // now says; a use noted as not carried out is counted at every draw.
    auto* Texels = Scratch(16 * 16);
    std::memset(Texels, 1, 16 * 16);
    auto* Palette = Scratch<uint32_t>(256 * 4);
    auto Sprite = [](int16_t X)
    {
        auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(2 * sizeof(TexturedVertex)));
        V[0] = {0, 0, 0xFFFFFFFF, X, 0, 0, 0};
        V[1] = {8, 8, 0xFFFFFFFF, int16_t(X + 8), 8, 0, 0};
        sceGuDrawArray(GU_SPRITES, kTexturedVertexType, 2, nullptr, V);
    };
    auto Texture = [&](int32_t MipLevels)
    {
        sceGuEnable(GU_TEXTURE_2D);
        sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
        sceGuTexFilter(GU_NEAREST, GU_NEAREST);
        sceGuClutMode(GU_PSM_8888, 0, 0xFF, 0);
        sceGuClutLoad(32, Palette);
        sceGuTexMode(GU_PSM_T8, MipLevels, 0, 0);
        sceGuTexImage(0, 16, 16, 16, Texels);
    };
    Palette[1] = Rgba(255, 0, 0);
    Begin();
    Texture(0);
    Sprite(0);
    End();
    // The next list loads the palette again and draws, nothing else.
    Palette[1] = Rgba(0, 0, 255);
    sceGuStart(GU_DIRECT, List, kListBytes);
    sceGuClutLoad(32, Palette);
    Sprite(16);
    End();
    Begin();
    Texture(0);
    Sprite(32);
    sceGuScissor(0, 0, 40, 272);
    Sprite(40);
    sceGuScissor(0, 0, 480, 272);
    Sprite(56);
    End();
    EXPECT_EQ(Rgb(4, 4), Rgba(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(Rgb(20, 4), Rgba(0, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(Rgb(36, 4), Rgba(0, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(Rgb(44, 4), 0u);
    EXPECT_EQ(Rgb(60, 4), Rgba(0, 0, 255) & 0xFFFFFF);
    testing::internal::CaptureStderr();
    const uint64_t Before = host::ge::UnimplementedCount(host::ge::TMODE);
    Begin();
    Texture(1);
    Sprite(72);
    Sprite(88);
    End();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(host::ge::UnimplementedCount(host::ge::TMODE), Before + 2);
    EXPECT_EQ(Rgb(92, 4), Rgba(0, 0, 255) & 0xFFFFFF);
}

TEST(GeAddressDeathTest, AnAddressOutsideConsoleMemoryIsFatal)
{
    static int HostHeap[4];
    EXPECT_DEATH(host::GeAddress(HostHeap), "not in console memory");
    EXPECT_EQ(host::GeAddress(nullptr), 0u);
}
} // namespace
