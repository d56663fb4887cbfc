#include "platform/host/ge/ge_executor.h"

#include "platform/host/ge/ge_capture.h"
#include "platform/host/ge/ge_draw.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_ge.h"

#include <cstdio>
#include <cstring>

namespace host::ge
{
namespace
{
Registers GRegisters;
// The registers keep the addresses of the last lists' buffers, as the GE does.
const bool GRegistersAreHardware = (host::MarkHardwareState(&GRegisters, sizeof(GRegisters)), true);
uint64_t GGeneration = 1;
GeCounters GCounters;
// Counts, not addresses (a count of pixels may look like one).
const bool GCountersAreHardware = (host::MarkHardwareState(&GCounters, sizeof(GCounters)), true);
uint64_t GUnimplemented[256] = {};

// Registers the command enumeration (ge_commands.h) names only by the first
// of their block, or not at all.
constexpr uint8_t kLights = 4;
constexpr uint8_t kTextureLevels = 8;
constexpr uint8_t MW0 = 0x2C; // morph weights, 8 of them: the first is used
constexpr uint8_t MW7 = MW0 + 7;
constexpr uint8_t PSUB = 0x36;  // patch subdivision
constexpr uint8_t PPRIM = 0x37; // patch primitive
// The light colours go ambient, diffuse, specular per light.
constexpr uint8_t LSC3 = LSC0 + 3 * (kLights - 1);
constexpr uint8_t TBP7 = TBP0 + kTextureLevels - 1;
constexpr uint8_t TBW7 = TBW0 + kTextureLevels - 1;
constexpr uint8_t TSIZE7 = TSIZE0 + kTextureLevels - 1;

// Whether a command that reaches the default case of RunListCommands only
// sets a register (Registers::Value) that a draw, or nothing yet, reads.
// Any other command there is not carried out, and is noted once.
bool IsStateRegister(uint8_t Op)
{
    switch (Op)
    {
    case VTYPE:
    case REGION1:
    case REGION2:
    case LTE ... LOE: // every enable
    case MW0 ... MW7:
    case PSUB:
    case PPRIM:
    case PFACE:           // patch state, read by nothing drawn
    case XSCALE ... ZPOS: // the viewport
    case USCALE ... VOFFSET:
    case OFFSETX:
    case OFFSETY:
    case SHADE:
    case RNORM:
    case CMAT ... AMA: // the material
    case SPOW:
    case ALC:
    case ALA:
    case LMODE:
    case LTYPE0 ... LSC3: // per light: type, position, direction, attenuation, spot, colours
    case FFACE:
    case FBP ... ZBW: // the frame and depth buffers
    case TBP0 ... TBP7:
    case TBW0 ... TBW7:
    case CBP:
    case CBW:
    case TRXSBP ... TRXDBW:
    case TRXDBW + 1 ... TSIZE0 - 1: // two words nothing writes, kept as their neighbours are
    case TSIZE0 ... TSIZE7:
    case TMAP:
    case TENV:
    case TMODE:
    case TPSM:
    case CMODE ... TSLOPE: // palette mode, texture filter, wrap, bias, function, colour, fog
    case FPF:
    case CLEAR:
    case SCISSOR1 ... PMSKA: // scissor, depth range, the pixel tests, blending, dither, masks
    case TRXSPOS:
    case TRXDPOS:
    case TRXSIZE:
        return true;
    default:
        return false;
    }
}

void LoadClut()
{
    Registers& R = GRegisters;
    const uint32_t Address = (R.Value[CBP] & 0xFFFFFF) | (R.Value[CBW] & 0x0F0000) << 8;
    uint32_t Bytes = (R.Value[CLOAD] & 0x3F) * 32;
    if (Bytes > sizeof(R.Clut)) Bytes = sizeof(R.Clut);
    const void* From = GeToHost(Address);
    const void* Last = Bytes ? GeToHost(Address + Bytes - 1) : From;
    if (!From || !Last)
    {
        NoteUnimplementedOnce(CLOAD, "a palette outside console memory");
        return;
    }
    NoteRead(Address, Bytes);
    std::memcpy(R.Clut, From, Bytes);
}

// The block transfer: a rectangle of 16- or 32-bit pixels between two
// buffers in console memory.
void Transfer(uint32_t Argument)
{
    Registers& R = GRegisters;
    const uint32_t Bpp = (Argument & 1) ? 4 : 2;
    const uint32_t Source = (R.Value[TRXSBP] & 0xFFFFFF) | (R.Value[TRXSBW] & 0x0F0000) << 8;
    const uint32_t Dest = (R.Value[TRXDBP] & 0xFFFFFF) | (R.Value[TRXDBW] & 0x0F0000) << 8;
    const uint32_t SourceWidth = R.Value[TRXSBW] & 0xFFFF, DestWidth = R.Value[TRXDBW] & 0xFFFF;
    const uint32_t SX = R.Value[TRXSPOS] & 0x3FF, SY = (R.Value[TRXSPOS] >> 10) & 0x3FF;
    const uint32_t DX = R.Value[TRXDPOS] & 0x3FF, DY = (R.Value[TRXDPOS] >> 10) & 0x3FF;
    const uint32_t W = (R.Value[TRXSIZE] & 0x3FF) + 1, H = ((R.Value[TRXSIZE] >> 10) & 0x3FF) + 1;
    for (uint32_t Row = 0; Row < H; ++Row)
    {
        const uint32_t From = Source + ((SY + Row) * SourceWidth + SX) * Bpp;
        const uint32_t To = Dest + ((DY + Row) * DestWidth + DX) * Bpp;
        const void* F = GeToHost(From);
        void* T = GeToHost(To);
        if (!F || !T || !GeToHost(From + W * Bpp - 1) || !GeToHost(To + W * Bpp - 1))
        {
            NoteUnimplementedOnce(TRXKICK, "a transfer outside console memory");
            return;
        }
        NoteRead(From, W * Bpp);
        std::memmove(T, F, W * Bpp);
    }
    TexturesMayHaveChanged();
}

// A matrix entry loaded, the state changed only where its bits did.
void LoadFloat(float& Entry, uint32_t Argument)
{
    const float Value = ArgumentFloat(Argument);
    if (std::memcmp(&Entry, &Value, sizeof(float)) == 0) return;
    Entry = Value;
    ++GGeneration;
}

void SetPowerOnState()
{
    ++GGeneration;
    GRegisters = Registers{};
    Registers& R = GRegisters;
    // What the console's graphics library sets up before the first list.
    R.Value[USCALE] = FloatArgument(1.0f);
    R.Value[VSCALE] = FloatArgument(1.0f);
    R.Value[SCISSOR2] = 1023 | 1023 << 10;
    R.Value[MAXZ] = 0xFFFF;
    R.Value[CMODE] = 0xFF << 8;
    R.Value[ATST] = 1;
    R.Value[ZTST] = 1;
    R.Value[STST] = 1;
    R.Value[0xD8] = 1; // colour test: always
    R.Value[SHADE] = 1;
    R.Value[FBW] = 512;
    R.Value[ZBW] = 512;
    R.Value[FPF] = 3;
}

struct PowerOn
{
    PowerOn() { SetPowerOnState(); }
} GPowerOn;
} // namespace

Registers& Regs()
{
    return GRegisters;
}

uint64_t StateGeneration()
{
    return GGeneration;
}

void StateChanged()
{
    ++GGeneration;
}

float RegFloat(uint8_t Op)
{
    return ArgumentFloat(GRegisters.Value[Op]);
}

GeCounters& Counters()
{
    return GCounters;
}

uint64_t UnimplementedCount(uint8_t Op)
{
    return GUnimplemented[Op];
}

void NoteUnimplementedOnce(uint8_t Op, const char* What)
{
    ++GCounters.Unimplemented;
    if (GUnimplemented[Op]++ == 0)
        std::fprintf(stderr, "host GE: %s (0x%02X) not carried out: %s\n", CommandName(Op).c_str(), Op, What);
}

void ResetGeRegisters()
{
    SetPowerOnState();
    ForgetDecodedTextures();
    GCounters = GeCounters{};
    std::memset(GUnimplemented, 0, sizeof(GUnimplemented));
}

RunEnd RunListCommands(ListContext& C, size_t Limit)
{
    Registers& R = GRegisters;
    // The program may have written texture memory since the last list ran;
    // until this one returns, only the GE writes memory.
    TexturesMayHaveChanged();
    struct DecodedWhileRunning
    {
        bool Was = AllowDecodedTextures(true);
        ~DecodedWhileRunning() { AllowDecodedTextures(Was); }
    } Decoded;
    if (!C.Begun)
    {
        C.Begun = true;
        CaptureListBegins(C.Pc);
    }
    for (size_t N = 0; N < Limit; ++N)
    {
        if (C.Stall != 0 && C.Pc == C.Stall) return RunEnd::Stalled;
        const auto* At = static_cast<const uint32_t*>((C.Pc & 3) == 0 ? GeToHost(C.Pc) : nullptr);
        if (!At)
        {
            CaptureListEnds();
            return RunEnd::Broken;
        }
        NoteRead(C.Pc, 4);
        const uint32_t Here = C.Pc;
        const uint32_t Word = *At;
        const uint8_t Op = uint8_t(Word >> 24);
        const uint32_t Argument = Word & 0xFFFFFF;
        C.Pc += 4;
        ++GCounters.Commands;
        const uint32_t Address = ((R.Value[BASE] & 0x0F0000) << 8 | Argument) + R.Offset;
        switch (Op)
        {
        case NOP:
            break;
        case VADDR:
            R.VertexAddress = Address & 0x0FFFFFFF;
            break;
        case IADDR:
            R.IndexAddress = Address & 0x0FFFFFFF;
            break;
        case PRIM:
            ++GCounters.Primitives;
            DrawPrimitive(Argument);
            break;
        case JUMP:
            C.Pc = Address & 0x0FFFFFFC;
            break;
        case CALL:
            if (C.Depth == 32)
            {
                CaptureListEnds();
                return RunEnd::Broken;
            }
            C.ReturnPc[C.Depth] = C.Pc;
            C.ReturnOffset[C.Depth++] = R.Offset;
            C.Pc = Address & 0x0FFFFFFC;
            break;
        case RET:
            if (C.Depth == 0)
            {
                CaptureListEnds();
                return RunEnd::Broken;
            }
            --C.Depth;
            C.Pc = C.ReturnPc[C.Depth];
            R.Offset = C.ReturnOffset[C.Depth];
            break;
        case END:
            CaptureListEnds();
            return RunEnd::Ended;
        case SIGNAL:
        {
            ++C.Signals;
            const uint32_t Behaviour = Argument >> 16;
            if (Behaviour != 1 && Behaviour != 2)
                NoteUnimplementedOnce(SIGNAL, "signal behaviours other than handler and continue");
            // The END that completes a signal belongs to it.
            const auto* Next = static_cast<const uint32_t*>(GeToHost(C.Pc));
            if (Next) NoteRead(C.Pc, 4);
            if (Next && (*Next >> 24) == END && !(C.Stall != 0 && C.Pc == C.Stall)) C.Pc += 4;
            break;
        }
        case FINISH:
            C.Finished = true;
            break;
        case BASE:
            R.Value[BASE] = Argument;
            break;
        case OFFSETADDR:
            R.Offset = Argument << 8;
            break;
        case ORIGIN:
            R.Offset = Here;
            break;
        case WORLDN:
            R.WorldIndex = Argument % 12;
            break;
        case WORLDD:
            LoadFloat(R.World[R.WorldIndex], Argument);
            R.WorldIndex = (R.WorldIndex + 1) % 12;
            break;
        case VIEWN:
            R.ViewIndex = Argument % 12;
            break;
        case VIEWD:
            LoadFloat(R.View[R.ViewIndex], Argument);
            R.ViewIndex = (R.ViewIndex + 1) % 12;
            break;
        case PROJN:
            R.ProjectionIndex = Argument % 16;
            break;
        case PROJD:
            LoadFloat(R.Projection[R.ProjectionIndex], Argument);
            R.ProjectionIndex = (R.ProjectionIndex + 1) % 16;
            break;
        case TGENN:
            R.TextureIndex = Argument % 12;
            break;
        case TGEND:
            LoadFloat(R.Texture[R.TextureIndex], Argument);
            R.TextureIndex = (R.TextureIndex + 1) % 12;
            break;
        case BOFS:
            R.BoneIndex = Argument % 96;
            break;
        case BONE:
            LoadFloat(R.Bones[R.BoneIndex / 12][R.BoneIndex % 12], Argument);
            R.BoneIndex = (R.BoneIndex + 1) % 96;
            break;
        case CLOAD:
            R.Value[Op] = Argument;
            LoadClut();
            ++GGeneration;
            break;
        case TRXKICK:
            Transfer(Argument);
            break;
        case TFLUSH:
        case TSYNC:
            TexturesMayHaveChanged();
            break;
        case BBOX:
        case BJUMP:
            NoteUnimplementedOnce(Op, "bounding-box tests (the list goes on as if visible)");
            break;
        case BEZIER:
        case SPLINE:
            NoteUnimplementedOnce(Op, "curved surfaces");
            break;
        default:
            // Lists set the same state again before most draws: only a new
            // value changes it.
            if (R.Value[Op] != Argument)
            {
                R.Value[Op] = Argument;
                ++GGeneration;
            }
            if (!IsStateRegister(Op)) NoteUnimplementedOnce(Op, "unknown command");
            break;
        }
    }
    CaptureListEnds();
    return RunEnd::Broken;
}
} // namespace host::ge
