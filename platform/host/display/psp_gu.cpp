/*
 * Turns drawing calls into GE command words, written one after another into a list that the caller
 * supplies, and keeps in GGu the settings that later words must be built from. Between sceGuStart
 * and sceGuFinish the calls append words; the GE runs them once the list is sent, called from
 * another list or, in direct mode, finished. Calls made with no list open still update GGu, but
 * their words are only counted as dropped. Frame-buffer swaps also go to the display registers,
 * and debug texts wait in two queues of their own. GGu has no lock, so calls must come from one
 * thread at a time.
 */
#include "platform/host/display/psp_gu.h"

#include "platform/host/kernel/host_memory.h"

#include "platform/host/ge/ge_commands.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/display/psp_ge.h"

#include <bit>

using namespace host::ge;

namespace
{
// The list being written. A null Start means that none is open; otherwise Cursor stays between
// Start and Limit until the closing words go in.
struct OpenList
{
    uint32_t* Start = nullptr;
    uint32_t* Cursor = nullptr;
    uint32_t* Limit = nullptr; // end less the room for the closing words
    int32_t Mode = GU_SEND;
    // Set only in GU_DIRECT, where the list enters the GE queue before it is written.
    int32_t QueueId = 0;
};

struct Context
{
    OpenList List;
    // Bit n holds on/off state n. sceGuGetStatus answers from here, as the GE's own registers are
    // not read back.
    uint32_t States = 0;
    uint32_t Dropped = 0;
    // Function, component and the doubling state share one GE word, so each is remembered to
    // rebuild the word when another changes.
    int32_t TextureFunction = GU_TFX_MODULATE;
    int32_t TextureComponent = GU_TCC_RGB;
    // Corners are inclusive, hence the 479 and 271 for the full screen.
    int32_t ScissorX0 = 0, ScissorY0 = 0, ScissorX1 = kDisplayWidth - 1, ScissorY1 = kDisplayHeight - 1;
    // What the display showed when it was turned off.
    void* ShownTop = nullptr;
    int32_t ShownWidth = 0, ShownFormat = 0;
    // The draw and display buffers that sceGuSwapBuffers exchanges.
    uint32_t DrawOffset = 0, DrawFormat = GU_PSM_8888, DisplayOffset = 0;
    int32_t DrawWidth = 512;
    uint32_t ClearColor = 0, ClearDepth = 0, ClearStencil = 0;
    int32_t DepthNear = 0, DepthFar = 0xFFFF;
    uint32_t DepthOffset = 0;
    int32_t TexMapMode = GU_TEXTURE_COORDS, TexProjectionSource = GU_POSITION;
};

Context GGu;

// A word that finds no open list or no room before Limit is counted and lost, so an overfull list
// is cut short but never overruns its buffer.
void Emit(uint8_t Op, uint32_t Argument)
{
    OpenList& L = GGu.List;
    if (L.Cursor && L.Cursor < L.Limit)
        *L.Cursor++ = Word(Op, Argument);
    else
        ++GGu.Dropped;
}

// The closing words go into the room kept for them.
void EmitClosing(uint8_t Op)
{
    *GGu.List.Cursor++ = Word(Op, 0);
}

// An argument holds 24 bits and a GE address 28, so BASE goes first with the top four bits in bits
// 16 to 19. Address 0x08801234 gives BASE 0x080000, then Op with 0x801234. This takes two words,
// which sceGuGetMemory counts on.
void EmitAddress(uint8_t Op, const void* Address)
{
    const uint32_t Ge = host::GeAddress(Address);
    Emit(BASE, (Ge >> 8) & 0x0F0000);
    Emit(Op, Ge & 0xFFFFFF);
}

void EmitTextureFunction()
{
    const uint32_t Doubling = (GGu.States >> GU_FRAGMENT_2X) & 1;
    Emit(TFUNC, uint32_t(GGu.TextureFunction) | uint32_t(GGu.TextureComponent) << 8 | Doubling << 16);
}

// Scissoring has no switch of its own here: off means a rectangle of the whole screen, from 0,0 to
// 479,271.
void EmitScissor(bool On)
{
    if (On)
    {
        Emit(SCISSOR1, uint32_t(GGu.ScissorX0) | uint32_t(GGu.ScissorY0) << 10);
        Emit(SCISSOR2, uint32_t(GGu.ScissorX1) | uint32_t(GGu.ScissorY1) << 10);
    }
    else
    {
        Emit(SCISSOR1, 0);
        Emit(SCISSOR2, uint32_t(kDisplayWidth - 1) | uint32_t(kDisplayHeight - 1) << 10);
    }
}

// The command of each plain on/off state; 0 for those written otherwise.
constexpr uint8_t kStateCommands[kGuStateCount] = {
    ATE,  ZTE,      0,        STE,      ABE, BCE, DTE, FGE, CPE,   TME,   LTE,
    LTE0, LTE0 + 1, LTE0 + 2, LTE0 + 3, AAE, PCE, CTE, LOE, RNORM, PFACE, 0,
};

void SetState(int32_t State, bool On)
{
    // Besides naming no state, a number outside the range would shift past the mask and read past
    // the command table.
    if (State < 0 || State >= kGuStateCount) return;
    if (On)
        GGu.States |= 1u << State;
    else
        GGu.States &= ~(1u << State);
    // The bit in States is already changed here, and must be: EmitTextureFunction reads the
    // doubling state from it.
    if (State == GU_SCISSOR_TEST)
        EmitScissor(On);
    else if (State == GU_FRAGMENT_2X)
        EmitTextureFunction();
    else
        Emit(kStateCommands[State], On ? 1 : 0);
}
} // namespace

// Also abandons an open list without closing words and sets the dropped count back to 0. Debug
// texts are kept.
void sceGuInit()
{
    GGu = Context{};
}

void sceGuTerm()
{
    GGu.List = OpenList{};
}

// Size is in bytes, and two words are held back for closing: 16 bytes, the least accepted, leave
// two for commands. A list still open is forgotten unclosed. When the new one is refused no list
// is open, and the following commands are dropped.
void sceGuStart(int32_t Mode, void* List, uint32_t Size)
{
    OpenList& L = GGu.List;
    L = OpenList{};
    if (!List || Size < 16 || host::GeAddress(List) == 0) return;
    L.Start = L.Cursor = static_cast<uint32_t*>(List);
    L.Limit = L.Start + (Size / 4 - 2);
    L.Mode = Mode;
    // The stall address equals the start, so the list takes its place in the queue but runs
    // nothing until sceGuFinish lifts the stall. Lists queued meanwhile wait behind it.
    if (Mode == GU_DIRECT) L.QueueId = sceGeListEnQueue(List, List, 0, nullptr);
}

// Returns the list's length in bytes, closing words included, or 0 when none is open. A GU_CALL
// list ends with RET so that the GE goes back to the calling list.
int32_t sceGuFinish()
{
    OpenList& L = GGu.List;
    if (!L.Start) return 0;
    if (L.Mode == GU_CALL)
        EmitClosing(RET);
    else
    {
        EmitClosing(FINISH);
        EmitClosing(END);
    }
    const int32_t Bytes = static_cast<int32_t>((L.Cursor - L.Start) * 4);
    // Must follow the closing words: with the stall gone, the GE may run the list to its end
    // inside this call.
    if (L.Mode == GU_DIRECT && L.QueueId > 0) sceGeListUpdateStallAddr(L.QueueId, nullptr);
    L = OpenList{};
    return Bytes;
}

int32_t sceGuCheckList()
{
    return GGu.List.Start ? static_cast<int32_t>((GGu.List.Cursor - GGu.List.Start) * 4) : 0;
}

// Without a stall address the list runs before this returns, unless a stalled list is ahead of it.
// It must therefore be finished first.
int32_t sceGuSendList(int32_t Mode, const void* List)
{
    return Mode == GU_HEAD ? sceGeListEnQueueHead(List, nullptr, 0, nullptr)
                           : sceGeListEnQueue(List, nullptr, 0, nullptr);
}

int32_t sceGuSync(int32_t Mode, int32_t)
{
    return sceGeDrawSync(Mode);
}

void sceGuCallList(const void* List)
{
    EmitAddress(CALL, List);
}

// Reserves a block inside the list itself, so it lives as long as the list's memory. The GE jumps
// over it. Size is rounded up to whole words: 24 bytes take 6, plus 2 for the jump. Without that
// room it returns null and counts one drop, however large the block.
void* sceGuGetMemory(uint32_t Size)
{
    OpenList& L = GGu.List;
    const uint32_t Words = (Size + 3) / 4;
    if (!L.Cursor || uint32_t(L.Limit - L.Cursor) < Words + 2)
    {
        ++GGu.Dropped;
        return nullptr;
    }
    // Taken before EmitAddress moves the cursor; the two words skipped are its BASE and JUMP.
    uint32_t* Memory = L.Cursor + 2;
    EmitAddress(JUMP, Memory + Words);
    L.Cursor = Memory + Words;
    return Memory;
}

void sceGuSendCommandi(int32_t Command, uint32_t Argument)
{
    Emit(static_cast<uint8_t>(Command), Argument);
}

void sceGuEnable(int32_t State)
{
    SetState(State, true);
}

void sceGuDisable(int32_t State)
{
    SetState(State, false);
}

int32_t sceGuGetStatus(int32_t State)
{
    return State >= 0 && State < kGuStateCount ? (GGu.States >> State) & 1 : 0;
}

void sceGuTexWrap(int32_t U, int32_t V)
{
    Emit(TWRAP, uint32_t(U & 1) | uint32_t(V & 1) << 8);
}

void sceGuTexMode(int32_t Format, int32_t MaxMipmaps, int32_t Unused, int32_t Swizzle)
{
    Emit(TPSM, uint32_t(Format));
    Emit(TMODE, uint32_t(MaxMipmaps) << 16 | uint32_t(Unused) << 8 | uint32_t(Swizzle & 1));
}

// The top address bits travel in the buffer-width word instead of BASE. Sides are sent as powers
// of two, 256 x 128 as 8 and 7, so both must be exact powers of two.
void sceGuTexImage(int32_t Mipmap, int32_t Width, int32_t Height, int32_t BufferWidth, const void* Address)
{
    const uint32_t Ge = host::GeAddress(Address);
    const uint32_t Level = uint32_t(Mipmap) & 7;
    Emit(uint8_t(TBP0 + Level), Ge & 0xFFFFFF);
    Emit(uint8_t(TBW0 + Level), ((Ge >> 8) & 0x0F0000) | uint32_t(BufferWidth));
    Emit(uint8_t(TSIZE0 + Level),
         uint32_t(std::countr_zero(uint32_t(Width))) | uint32_t(std::countr_zero(uint32_t(Height))) << 8);
    Emit(TFLUSH, 0);
}

void sceGuTexFunc(int32_t Function, int32_t Component)
{
    GGu.TextureFunction = Function;
    GGu.TextureComponent = Component;
    EmitTextureFunction();
}

// One colour for all three material parts; its alpha byte goes to the ambient part only.
void sceGuColor(uint32_t Color)
{
    Emit(AMC, Color & 0xFFFFFF);
    Emit(AMA, Color >> 24);
    Emit(DMC, Color & 0xFFFFFF);
    Emit(SMC, Color & 0xFFFFFF);
}

void sceGuAmbientColor(uint32_t Color)
{
    Emit(AMC, Color & 0xFFFFFF);
    Emit(AMA, Color >> 24);
}

// The values are kept as well as sent, because sceGuSwapBuffers needs the offset, format and width
// again.
void sceGuDrawBuffer(int32_t Format, uint32_t Offset, int32_t Width)
{
    GGu.DrawOffset = Offset;
    GGu.DrawFormat = uint32_t(Format);
    GGu.DrawWidth = Width;
    Emit(FPF, uint32_t(Format));
    Emit(FBP, Offset & 0xFFFFFF);
    Emit(FBW, ((Offset >> 8) & 0x0F0000) | uint32_t(Width));
}

void sceGuViewport(int32_t CentreX, int32_t CentreY, int32_t Width, int32_t Height)
{
    Emit(XSCALE, FloatArgument(float(Width >> 1)));
    // Negative because screen rows count downwards while Y in clip space points up: a height of
    // 272 gives -136.
    Emit(YSCALE, FloatArgument(float(-(Height >> 1))));
    Emit(XPOS, FloatArgument(float(CentreX)));
    Emit(YPOS, FloatArgument(float(CentreY)));
}

void sceGuOffset(uint32_t X, uint32_t Y)
{
    // The GE takes the offset in sixteenths of a pixel: 1808 is sent as 28928.
    Emit(OFFSETX, X << 4);
    Emit(OFFSETY, Y << 4);
}

// Turns a size into the inclusive last pixel: X 10 with Width 100 ends at 109. While the test is
// off the rectangle is only stored, and enabling the test sends it.
void sceGuScissor(int32_t X, int32_t Y, int32_t Width, int32_t Height)
{
    GGu.ScissorX0 = X;
    GGu.ScissorY0 = Y;
    GGu.ScissorX1 = X + Width - 1;
    GGu.ScissorY1 = Y + Height - 1;
    if (GGu.States & (1u << GU_SCISSOR_TEST)) EmitScissor(true);
}

// A zero type or null pointer sends no word, so the GE keeps the value of an earlier draw. PRIM
// comes last because it starts the drawing with the registers as they stand. Count is cut to 16
// bits.
void sceGuDrawArray(int32_t Primitive, uint32_t VertexType, int32_t Count, const void* Indices,
                    const void* Vertices)
{
    if (VertexType) Emit(VTYPE, VertexType);
    if (Indices) EmitAddress(IADDR, Indices);
    if (Vertices) EmitAddress(VADDR, Vertices);
    Emit(PRIM, uint32_t(Primitive & 7) << 16 | (uint32_t(Count) & 0xFFFF));
}

int32_t sceGuDisplay(int32_t On)
{
    if (!On)
    {
        // Asks for the next frame's buffer, not the shown one, so a buffer set just before turning
        // off is the one that comes back.
        sceDisplayGetFrameBuf(&GGu.ShownTop, &GGu.ShownWidth, &GGu.ShownFormat, PSP_DISPLAY_SETBUF_NEXTFRAME);
        return sceDisplaySetFrameBuf(nullptr, 0, 0, PSP_DISPLAY_SETBUF_NEXTFRAME);
    }
    return sceDisplaySetFrameBuf(GGu.ShownTop, GGu.ShownWidth, GGu.ShownFormat, PSP_DISPLAY_SETBUF_NEXTFRAME);
}

// Matrix is four rows of four floats. Projection sends all 16; the others send 12, leaving out the
// fourth of each row. The first word sets the write position to 0, and the command after it takes
// the values in turn.
void sceGuSetMatrix(int32_t Type, const float* Matrix)
{
    static constexpr uint8_t kStart[4] = {PROJN, VIEWN, WORLDN, TGENN};
    if (Type < GU_PROJECTION || Type > GU_TEXTURE) return;
    const uint8_t Start = kStart[Type];
    const int32_t Columns = Type == GU_PROJECTION ? 4 : 3;
    Emit(Start, 0);
    for (int32_t Row = 0; Row < 4; ++Row)
        for (int32_t Column = 0; Column < Columns; ++Column)
            Emit(uint8_t(Start + 1), FloatArgument(Matrix[Row * 4 + Column]));
}

void sceGuBoneMatrix(uint32_t Index, const float* Matrix)
{
    // Each bone fills 12 places, so bone 2 starts at 24.
    Emit(BOFS, Index * 12);
    for (int32_t Row = 0; Row < 4; ++Row)
        for (int32_t Column = 0; Column < 3; ++Column)
            Emit(BONE, FloatArgument(Matrix[Row * 4 + Column]));
}

// Near may exceed Far, which reverses depth; the limits are sorted for that. Near 65535 and Far 0
// give a middle of 32767, a scale of -32768 and limits 0 and 65535.
void sceGuDepthRange(int32_t Near, int32_t Far)
{
    GGu.DepthNear = Near;
    GGu.DepthFar = Far;
    const float Middle = float((Near + Far) >> 1);
    Emit(ZSCALE, FloatArgument(Middle - float(Near)));
    Emit(ZPOS, FloatArgument(Middle + float(GGu.DepthOffset)));
    Emit(MINZ, uint32_t(Near < Far ? Near : Far) & 0xFFFF);
    Emit(MAXZ, uint32_t(Near < Far ? Far : Near) & 0xFFFF);
}

// The offset is part of the ZPOS word, so the whole range is sent again with the remembered
// limits.
void sceGuDepthOffset(uint32_t Offset)
{
    GGu.DepthOffset = Offset;
    sceGuDepthRange(GGu.DepthNear, GGu.DepthFar);
}

// Each light has three consecutive commands for its vector: Y of light 2 is LX0 + 7. Index wraps
// to 0 to 3.
void sceGuLight(int32_t Index, int32_t Type, int32_t Components, const float* Vector)
{
    const uint8_t Light = uint8_t(Index & 3);
    Emit(uint8_t(LTYPE0 + Light), uint32_t(Components & 3) | uint32_t(Type & 3) << 8);
    for (uint8_t Axis = 0; Axis < 3; ++Axis)
        Emit(uint8_t(LX0 + Light * 3 + Axis), FloatArgument(Vector[Axis]));
}

// Component is a mask, so one call can set several parts of the light to the same colour.
void sceGuLightColor(int32_t Index, int32_t Component, uint32_t Color)
{
    const uint8_t Base = uint8_t(LAC0 + (Index & 3) * 3);
    if (Component & GU_AMBIENT) Emit(Base, Color & 0xFFFFFF);
    if (Component & GU_DIFFUSE) Emit(uint8_t(Base + 1), Color & 0xFFFFFF);
    if (Component & GU_SPECULAR) Emit(uint8_t(Base + 2), Color & 0xFFFFFF);
}

void sceGuLightAtt(int32_t Index, float Constant, float Linear, float Quadratic)
{
    const uint8_t Base = uint8_t(LKA0 + (Index & 3) * 3);
    Emit(Base, FloatArgument(Constant));
    Emit(uint8_t(Base + 1), FloatArgument(Linear));
    Emit(uint8_t(Base + 2), FloatArgument(Quadratic));
}

void sceGuLightSpot(int32_t Index, const float* Direction, float Exponent, float Cutoff)
{
    const uint8_t Light = uint8_t(Index & 3);
    for (uint8_t Axis = 0; Axis < 3; ++Axis)
        Emit(uint8_t(LDX0 + Light * 3 + Axis), FloatArgument(Direction[Axis]));
    Emit(uint8_t(LKS0 + Light), FloatArgument(Exponent));
    Emit(uint8_t(LKO0 + Light), FloatArgument(Cutoff));
}

void sceGuTexOffset(float U, float V)
{
    Emit(UOFFSET, FloatArgument(U));
    Emit(VOFFSET, FloatArgument(V));
}

// Mode and projection source share the TMAP word; this and sceGuTexProjMapMode each resend the
// other's remembered value.
void sceGuTexMapMode(int32_t Mode, uint32_t ULight, uint32_t VLight)
{
    GGu.TexMapMode = Mode & 3;
    Emit(TMAP, uint32_t(GGu.TexMapMode) | uint32_t(GGu.TexProjectionSource) << 8);
    Emit(TENV, (ULight & 3) | (VLight & 3) << 8);
}

void sceGuTexProjMapMode(int32_t Source)
{
    GGu.TexProjectionSource = Source & 3;
    Emit(TMAP, uint32_t(GGu.TexMapMode) | uint32_t(GGu.TexProjectionSource) << 8);
}

void sceGuTexScale(float U, float V)
{
    Emit(USCALE, FloatArgument(U));
    Emit(VSCALE, FloatArgument(V));
}

// The address words must precede CLOAD, which starts the load from them.
void sceGuClutLoad(int32_t Blocks, const void* Address)
{
    const uint32_t Ge = host::GeAddress(Address);
    Emit(CBP, Ge & 0xFFFFFF);
    Emit(CBW, (Ge >> 8) & 0x0F0000);
    Emit(CLOAD, uint32_t(Blocks) & 0x3F);
}

void sceGuDepthBuffer(uint32_t Offset, int32_t Width)
{
    Emit(ZBP, Offset & 0xFFFFFF);
    Emit(ZBW, ((Offset >> 8) & 0x0F0000) | uint32_t(Width));
}

void sceGuDispBuffer(int32_t, int32_t, uint32_t Offset, int32_t BufferWidth)
{
    // Display on shows this buffer again.
    GGu.DisplayOffset = Offset;
    // Offset counts from the start of video memory, while the display wants a host address.
    GGu.ShownTop = static_cast<uint8_t*>(sceGeEdramGetAddr()) + Offset;
    GGu.ShownWidth = BufferWidth;
    GGu.ShownFormat = PSP_DISPLAY_PIXEL_FORMAT_8888;
    sceDisplaySetFrameBuf(GGu.ShownTop, GGu.ShownWidth, GGu.ShownFormat, PSP_DISPLAY_SETBUF_NEXTFRAME);
}

// Shows the buffer just drawn from the next vertical blank on and draws into the one displayed
// before. With drawing at 0 and display at 0x88000, drawing moves to 0x88000 and 0 is shown.
// Returns the host address of the new draw buffer.
void* sceGuSwapBuffers()
{
    // Saved first, since sceGuDrawBuffer overwrites DrawOffset.
    const uint32_t Drawn = GGu.DrawOffset;
    sceGuDrawBuffer(int32_t(GGu.DrawFormat), GGu.DisplayOffset, GGu.DrawWidth);
    GGu.DisplayOffset = Drawn;
    GGu.ShownTop = static_cast<uint8_t*>(sceGeEdramGetAddr()) + Drawn;
    GGu.ShownWidth = GGu.DrawWidth;
    GGu.ShownFormat = int32_t(GGu.DrawFormat);
    sceDisplaySetFrameBuf(GGu.ShownTop, GGu.ShownWidth, GGu.ShownFormat, PSP_DISPLAY_SETBUF_NEXTFRAME);
    return static_cast<uint8_t*>(sceGeEdramGetAddr()) + GGu.DrawOffset;
}

void sceGuBlendFunc(int32_t Equation, int32_t Source, int32_t Destination, uint32_t SourceFix,
                    uint32_t DestinationFix)
{
    Emit(ALPHA, uint32_t(Source & 0xF) | uint32_t(Destination & 0xF) << 4 | uint32_t(Equation & 0xF) << 8);
    Emit(SFIX, SourceFix & 0xFFFFFF);
    Emit(DFIX, DestinationFix & 0xFFFFFF);
}

void sceGuAlphaFunc(int32_t Function, int32_t Reference, int32_t Mask)
{
    Emit(ATST, uint32_t(Function & 7) | uint32_t(Reference & 0xFF) << 8 | uint32_t(Mask & 0xFF) << 16);
}

void sceGuDepthFunc(int32_t Function)
{
    Emit(ZTST, uint32_t(Function & 7));
}

void sceGuDepthMask(int32_t Mask)
{
    Emit(ZMSK, Mask ? 1 : 0);
}

void sceGuStencilOp(int32_t Fail, int32_t DepthFail, int32_t Pass)
{
    Emit(SOP, uint32_t(Fail & 7) | uint32_t(DepthFail & 7) << 8 | uint32_t(Pass & 7) << 16);
}

void sceGuStencilFunc(int32_t Function, int32_t Reference, int32_t Mask)
{
    Emit(STST, uint32_t(Function & 7) | uint32_t(Reference & 0xFF) << 8 | uint32_t(Mask & 0xFF) << 16);
}

void sceGuShadeModel(int32_t Mode)
{
    Emit(SHADE, Mode ? 1 : 0);
}

void sceGuFrontFace(int32_t Order)
{
    // The GE's word names the clockwise order with 1.
    Emit(FFACE, Order ? 0 : 1);
}

void sceGuAmbient(uint32_t Color)
{
    Emit(ALC, Color & 0xFFFFFF);
    Emit(ALA, Color >> 24);
}

void sceGuColorMaterial(int32_t Components)
{
    Emit(CMAT, uint32_t(Components & 7));
}

void sceGuMaterial(int32_t Mode, uint32_t Color)
{
    // The ambient part also takes the colour's alpha; the other two have none.
    if (Mode & GU_AMBIENT) sceGuAmbientColor(Color);
    if (Mode & GU_DIFFUSE) Emit(DMC, Color & 0xFFFFFF);
    if (Mode & GU_SPECULAR) Emit(SMC, Color & 0xFFFFFF);
}

// Each row packs into one word, four bits a value, negatives in two's complement: -4, 0, -3, 1
// becomes 0x1D0C.
void sceGuSetDither(const int32_t* Matrix)
{
    for (int32_t Row = 0; Row < 4; ++Row)
    {
        const int32_t* R = Matrix + Row * 4;
        Emit(uint8_t(DTH0 + Row), uint32_t(R[0] & 0xF) | uint32_t(R[1] & 0xF) << 4 |
                                      uint32_t(R[2] & 0xF) << 8 | uint32_t(R[3] & 0xF) << 12);
    }
}

// Bias goes out in sixteenths as a signed byte, clamped to -128 to 127: -1.5 becomes -24, sent as
// 0xE8, and 20.0 is held at 127.
void sceGuTexLevelMode(int32_t Mode, float Bias)
{
    int32_t Offset = int32_t(Bias * 16.0f);
    Offset = Offset < -128 ? -128 : Offset > 127 ? 127 : Offset;
    Emit(TBIAS, uint32_t(Mode & 3) | (uint32_t(Offset) & 0xFF) << 16);
}

void sceGuTexSlope(float Slope)
{
    Emit(TSLOPE, FloatArgument(Slope));
}

void sceGuTexFilter(int32_t Minification, int32_t Magnification)
{
    Emit(TFLT, uint32_t(Minification & 7) | uint32_t(Magnification & 1) << 8);
}

void sceGuClutMode(int32_t Format, int32_t Shift, int32_t Mask, int32_t Start)
{
    Emit(CMODE, uint32_t(Format & 3) | uint32_t(Shift & 0x1F) << 2 | uint32_t(Mask & 0xFF) << 8 |
                    uint32_t(Start & 0x1F) << 16);
}

void sceGuClearColor(uint32_t Color)
{
    GGu.ClearColor = Color;
}

void sceGuClearDepth(uint32_t Depth)
{
    GGu.ClearDepth = Depth;
}

void sceGuClearStencil(uint32_t Stencil)
{
    GGu.ClearStencil = Stencil;
}

// Clears by drawing one screen-sized sprite in the GE's clear mode, with the flags choosing what
// is written. The sprite's vertex type and address stay in the GE's registers, so a later draw
// that passes 0 or null for them would use these.
void sceGuClear(int32_t Flags)
{
    // Colour, then 16-bit position; the stencil value rides in the alpha byte.
    struct FClearVertex
    {
        uint32_t Color;
        uint16_t X, Y, Z, Pad;
    };
    // The GE steps through vertices by the size their type implies, so the struct must match it;
    // Pad fills the last two bytes.
    static_assert(sizeof(FClearVertex) == 12);
    uint32_t Color = GGu.ClearColor;
    // With colour 0xFF112233 and stencil 0x80 the sprite carries 0x80112233. Without the stencil
    // flag the colour's own alpha stays.
    if (Flags & GU_STENCIL_BUFFER_BIT) Color = (Color & 0xFFFFFF) | GGu.ClearStencil << 24;
    Emit(CLEAR, uint32_t(Flags & 7) << 8 | 1);
    // The corners sit in the list because the GE may read them long after this function returns.
    auto* Corners = static_cast<FClearVertex*>(sceGuGetMemory(2 * sizeof(FClearVertex)));
    if (Corners)
    {
        const uint16_t Depth = uint16_t(GGu.ClearDepth);
        Corners[0] = {Color, 0, 0, Depth, 0};
        Corners[1] = {Color, uint16_t(kDisplayWidth), uint16_t(kDisplayHeight), Depth, 0};
        sceGuDrawArray(GU_SPRITES, GU_COLOR_8888 | GU_VERTEX_16BIT | GU_TRANSFORM_2D, 2, nullptr, Corners);
    }
    // Leaves clear mode even when the corners found no room; otherwise later draws would run in
    // it.
    Emit(CLEAR, 0);
}

namespace host
{
// Where the next command will go, as a GE address, or 0 with no list open.
uint32_t GuWriteAddress()
{
    return GGu.List.Cursor ? GeAddress(GGu.List.Cursor) : 0;
}

uint32_t GuDroppedWords()
{
    return GGu.Dropped;
}
} // namespace host

namespace
{
// Texts printed since the last flush. A flush moves them to the second queue, and only that one is
// handed out.
std::vector<host::FGuDebugText> GGuPendingTexts;
std::vector<host::FGuDebugText> GGuFlushedTexts;
} // namespace

void sceGuDebugPrint(int32_t X, int32_t Y, uint32_t Color, const char* Text)
{
    // Keeps the queue's storage off the engine heap, which a restart resets.
    host::SystemAllocationScope HostScope;
    GGuPendingTexts.push_back({X, Y, Color, Text ? Text : ""});
}

// Appends, so several flushes before a take add up in the order printed.
void sceGuDebugFlush()
{
    host::SystemAllocationScope HostScope;
    for (host::FGuDebugText& Text : GGuPendingTexts)
        GGuFlushedTexts.push_back(std::move(Text));
    GGuPendingTexts.clear();
}

std::vector<host::FGuDebugText> host::TakeGuDebugTexts()
{
    host::SystemAllocationScope HostScope;
    std::vector<host::FGuDebugText> Texts;
    // The swap leaves the queue empty, so each text is handed out once, and the caller owns the
    // result.
    Texts.swap(GGuFlushedTexts);
    return Texts;
}
