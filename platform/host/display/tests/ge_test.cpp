// The GE list layer: command words in list memory, the decoder that walks
// them as the GE does, the GE queue and the address conversions.
#include "platform/host/ge/ge_commands.h"
#include "platform/host/ge/ge_recorder.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"

#include <gtest/gtest.h>

namespace
{
using namespace host::ge;

constexpr uint32_t kListBytes = 4096;

// A list buffer in main memory, used through its uncached view as the
// render code does.
uint32_t* ListMemory()
{
    // Static, so the memory is carved once and shared by the tests. It holds two lists, the second
    // starting kListBytes / 4 words after the first.
    static void* Memory = host::CarveUserMemory(2 * kListBytes, 64, "GE test lists");
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(Memory) | host::kUncachedBit);
}

class GeList : public testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the state that outlives a test: the library's dropped-word count, which a test
        // below compares with exact numbers, and the GE's queue.
        sceGuInit();
        host::ResetGe();
        List = ListMemory();
    }
    DecodedList Decode() const { return DecodeList(host::GeAddress(List)); }
    uint32_t* List = nullptr;
};

TEST(GeAddresses, ConsoleAddressesConvertToTwentyEightBitsAndBack)
{
    // The uncached view differs from the cached one by a single address bit, so 0x48000000 and
    // 0x08000000 must give the same GE address. The way back returns the cached view.
    struct Case
    {
        uintptr_t Host;
        uint32_t Ge;
    } Cases[] = {
        {0x08000000, 0x08000000}, {0x48000000, 0x08000000}, {0x09FFFFFC, 0x09FFFFFC},
        {0x04000000, 0x04000000}, {0x44044000, 0x04044000}, {0x041FFFFF, 0x041FFFFF},
    };
    for (const Case& C : Cases)
    {
        EXPECT_EQ(host::GeAddress(reinterpret_cast<void*>(C.Host)), C.Ge) << std::hex << C.Host;
        if (C.Ge)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(host::GeToHost(C.Ge)), C.Host & ~host::kUncachedBit);
        }
    }
    // The first addresses past main memory and past the 2 MiB of video memory.
    EXPECT_EQ(host::GeToHost(0x0A000000), nullptr);
    EXPECT_EQ(host::GeToHost(0x04200000), nullptr);
    EXPECT_EQ(sceGeEdramGetAddr(), reinterpret_cast<void*>(host::kVideoMemoryBase));
    EXPECT_EQ(sceGeEdramGetSize(), 2u * 1024 * 1024);
}

TEST_F(GeList, StatesFrameBuffersAndTexturesAreRealCommandWords)
{
    sceGuStart(GU_SEND, List, kListBytes);
    sceGuEnable(GU_DEPTH_TEST);
    EXPECT_EQ(sceGuCheckList(), 4) << "one state, one word";
    // The command sits in the top byte and its argument in the low 24 bits: 0x23 is ZTE, 1 is on.
    EXPECT_EQ(List[0], 0x23000001u);
    sceGuDisable(GU_TEXTURE_2D);
    sceGuDrawBuffer(GU_PSM_8888, 0x44000, 512);
    // A 28-bit address does not fit in one argument. For GE address 0x04044000, TBP0 takes the low
    // 24 bits, 0x044000, and TBW0 carries 0x04 above the buffer width 512, giving 0x040200. TSIZE0
    // holds powers of two: 512 is 2^9 and 256 is 2^8.
    sceGuTexImage(0, 512, 256, 512, reinterpret_cast<void*>(0x44044000));
    sceGuEnable(GU_FRAGMENT_2X);
    EXPECT_EQ(sceGuFinish(), 4 * 12);

    DecodedList D = Decode();
    ASSERT_TRUE(D.Complete);
    std::vector<std::pair<uint8_t, uint32_t>> Got;
    for (const Decoded& C : D.Commands)
        Got.push_back({C.Op, C.Argument});
    const std::vector<std::pair<uint8_t, uint32_t>> Want = {
        {ZTE, 1},    {TME, 0},         {FPF, 3},         {FBP, 0x44000},
        {FBW, 512},  {TBP0, 0x044000}, {TBW0, 0x040200}, {TSIZE0, 9 | 8 << 8},
        {TFLUSH, 0}, {TFUNC, 1 << 16}, {FINISH, 0},      {END, 0}};
    EXPECT_EQ(Got, Want);
    // The frame-buffer pointer is an offset into video memory: 0x44000 is the draw buffer.
    EXPECT_EQ(host::VideoMemoryAt(D.Commands[3].Argument),
              static_cast<uint8_t*>(sceGeEdramGetAddr()) + 0x44000);
    EXPECT_EQ(CommandName(ZTE), "ZTE");
    // A float has to fit in a 24-bit argument, so low mantissa bits are lost. -136 is -1.0625 x
    // 2^7, needs few of them and comes back unchanged.
    EXPECT_EQ(ArgumentFloat(FloatArgument(-136.0f)), -136.0f);
}

TEST_F(GeList, LightsPaletteAndDepthOffsetWords)
{
    sceGuStart(GU_SEND, List, kListBytes);
    const float Vector[3] = {1.0f, -2.0f, 0.5f};
    sceGuLight(2, GU_SPOTLIGHT, GU_AMBIENT_AND_DIFFUSE, Vector);
    sceGuLightSpot(3, Vector, 3.5f, 0.25f);
    sceGuClutLoad(32, reinterpret_cast<void*>(0x48001000));
    sceGuDepthRange(65535, 0);
    sceGuDepthOffset(15);
    sceGuDepthRange(1000, 0);
    sceGuFinish();

    DecodedList D = Decode();
    ASSERT_TRUE(D.Complete);
    EXPECT_EQ(D.All(LTYPE0 + 2)[0].Argument, uint32_t(GU_SPOTLIGHT) << 8);
    // Vector registers run three to a light: 7 is 3 x 2 + 1, the Y of light 2, and 11 below is 3 x
    // 3 + 2, the Z of light 3.
    EXPECT_EQ(ArgumentFloat(D.All(LX0 + 7)[0].Argument), -2.0f);
    EXPECT_EQ(ArgumentFloat(D.All(LDX0 + 11)[0].Argument), 0.5f);
    EXPECT_EQ(ArgumentFloat(D.All(LKS0 + 3)[0].Argument), 3.5f);
    EXPECT_EQ(ArgumentFloat(D.All(LKO0 + 3)[0].Argument), 0.25f);
    // The palette's GE address 0x08001000 is split like a texture's: the low 24 bits here, the top
    // byte in bits 16 and up of CBW.
    EXPECT_EQ(D.All(CBP)[0].Argument, 0x001000u);
    EXPECT_EQ(D.All(CBW)[0].Argument, 0x080000u);
    EXPECT_EQ(D.All(CLOAD)[0].Argument, 32u);
    // The offset moves every depth range sent after it.
    const std::vector<Decoded> Pos = D.All(ZPOS);
    // The middle ZPOS comes from sceGuDepthOffset, which sends the current range again. The last
    // one is the centre of 1000 and 0, which is 500, plus the offset of 15.
    ASSERT_EQ(Pos.size(), 3u);
    EXPECT_EQ(ArgumentFloat(Pos[1].Argument) - ArgumentFloat(Pos[0].Argument), 15.0f);
    EXPECT_EQ(ArgumentFloat(Pos[2].Argument), 500.0f + 15.0f);
}

TEST_F(GeList, InlineMemoryAndCalledListsAreFollowedByTheDecoder)
{
    // The called list takes the second half of the memory and is closed before the other one
    // opens, because one list can be open at a time.
    uint32_t* Called = List + kListBytes / 4;
    sceGuStart(GU_CALL, Called, kListBytes);
    sceGuEnable(GU_BLEND);
    sceGuFinish();

    sceGuStart(GU_SEND, List, kListBytes);
    auto* Vertices = static_cast<uint32_t*>(sceGuGetMemory(10));
    ASSERT_NE(Vertices, nullptr);
    // BASE and JUMP take the first two words. The 10 bytes asked for take up three words, since
    // the next command must start on a word boundary.
    EXPECT_EQ(Vertices, List + 2);
    for (int I = 0; I < 3; ++I)
        Vertices[I] = 0x0C000000; // would read as END if the walk did not jump over them
    sceGuDrawArray(GU_SPRITES, GU_VERTEX_16BIT | GU_TRANSFORM_2D, 2, nullptr, Vertices);
    sceGuCallList(Called);
    sceGuFinish();

    DecodedList D = Decode();
    ASSERT_TRUE(D.Complete);
    std::vector<uint8_t> Ops;
    for (const Decoded& C : D.Commands)
        Ops.push_back(C.Op);
    // ABE and RET stand between CALL and FINISH because the walk enters the called list and
    // returns. With no indices there is one BASE and VADDR pair and no IADDR.
    EXPECT_EQ(
        Ops, (std::vector<uint8_t>{BASE, JUMP, VTYPE, BASE, VADDR, PRIM, BASE, CALL, ABE, RET, FINISH, END}));
    EXPECT_EQ(D.All(VADDR)[0].Argument, host::GeAddress(Vertices) & 0xFFFFFF);
    EXPECT_EQ(D.All(PRIM)[0].Argument, uint32_t(GU_SPRITES) << 16 | 2);
}

TEST_F(GeList, AFullListDropsWritesButStillEnds)
{
    sceGuStart(GU_SEND, List, 32); // six words of room, two kept for the end
    for (int I = 0; I < 8; ++I)
        sceGuEnable(GU_DITHER);
    EXPECT_EQ(sceGuGetMemory(4), nullptr);
    // Two of the eight states found no room, and the refused memory request counts as one more.
    EXPECT_EQ(host::GuDroppedWords(), 3u);
    // Six states of four bytes plus the eight bytes kept for FINISH and END.
    EXPECT_EQ(sceGuFinish(), 32);
    DecodedList D = Decode();
    EXPECT_TRUE(D.Complete);
    EXPECT_EQ(D.Count(DTE), 6u);
    sceGuEnable(GU_DITHER); // no list open
    EXPECT_EQ(host::GuDroppedWords(), 4u);
}

TEST_F(GeList, TheGeRunsQueuedListsAndTheRecorderSeesThem)
{
    host::GeRecorder Recorder;
    uint32_t* Sent = List + kListBytes / 4;
    sceGuStart(GU_SEND, Sent, kListBytes);
    sceGuEnable(GU_FOG);
    sceGuFinish();

    // A direct list is queued when opened and runs when closed.
    sceGuStart(GU_DIRECT, List, 256);
    // Mode 1 asks without waiting. The GE has run the direct list as far as it is written and
    // stalls there for more.
    EXPECT_EQ(sceGeDrawSync(1), PSP_GE_LIST_STALLING);
    // Sent was closed first but joins the queue behind the direct list, which has been in it since
    // sceGuStart. The recorder therefore sees List before Sent.
    EXPECT_GT(sceGuSendList(GU_TAIL, Sent), 0);
    sceGuFinish();
    EXPECT_EQ(sceGuSync(0, 0), PSP_GE_LIST_DONE);

    ASSERT_EQ(Recorder.Lists.size(), 2u);
    EXPECT_EQ(Recorder.Lists[0].Address, host::GeAddress(List));
    EXPECT_EQ(Recorder.Lists[1].Address, host::GeAddress(Sent));
    EXPECT_EQ(Recorder.DecodeQueued(1).Count(FGE), 1u);
    // The sceGeDrawSync query above and the wait in sceGuSync both count.
    EXPECT_EQ(Recorder.Syncs, 2u);

    EXPECT_EQ(sceGeListEnQueue(reinterpret_cast<void*>(0x00400000), nullptr, 0, nullptr),
              kSceErrorInvalidPointer);
    EXPECT_EQ(sceGeListSync(0x7FFFFFFF, 1), kSceErrorGeUnknownList);
}
} // namespace
