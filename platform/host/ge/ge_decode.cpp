/*
 * Follows the control flow of a GE display list without drawing anything, and turns command
 * numbers and packed floats into readable values. DecodeList and RunList share one walk: the first
 * keeps each command passed, the second only how the walk ended. The walk reads console memory
 * word by word and acts on the commands that alter the address or how it is formed; others are
 * merely recorded. Its state is local, so calls do not affect one another.
 */
#include "platform/host/ge/ge_commands.h"

#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_ge.h"

#include <cstdio>
#include <cstring>

namespace host::ge
{
// The low 8 mantissa bits are cut off, not rounded: 1.0f is 0x3F800000 and gives 0x3F8000.
uint32_t FloatArgument(float Value)
{
    uint32_t Bits;
    std::memcpy(&Bits, &Value, 4);
    return Bits >> 8;
}

// The shift pushes out anything above bit 23, so a whole command word gives the same float as its
// bare argument: 0x3F8000 becomes 0x3F800000, which is 1.0.
float ArgumentFloat(uint32_t Argument)
{
    uint32_t Bits = Argument << 8;
    float Value;
    std::memcpy(&Value, &Bits, 4);
    return Value;
}

std::vector<Decoded> DecodedList::All(uint8_t Op) const
{
    std::vector<Decoded> Found;
    for (const Decoded& D : Commands)
        if (D.Op == Op) Found.push_back(D);
    return Found;
}

// Each comparison adds 0 or 1, so this equals All(Op).size() without building the vector.
size_t DecodedList::Count(uint8_t Op) const
{
    size_t N = 0;
    for (const Decoded& D : Commands)
        N += D.Op == Op;
    return N;
}

namespace
{
// The walk of the GE over a list; records the commands when Out is given.
DecodedList Walk(uint32_t GeAddress, uint32_t StopAt, size_t Limit, bool Record)
{
    DecodedList Out;
    uint32_t Pc = GeAddress;
    uint32_t Base = 0;
    uint32_t Offset = 0;
    uint32_t Returns[32];
    size_t Depth = 0;
    for (size_t Count = 0; Count < Limit; ++Count)
    {
        // Tested before the word is read, so the word at StopAt may still be unwritten. The match
        // is exact, and jump targets carry only 28 bits, so StopAt must be given in that form to
        // match after a jump.
        if (StopAt != 0 && Pc == StopAt)
        {
            Out.Stopped = true;
            return Out;
        }
        const auto* Word = static_cast<const uint32_t*>(GeToHost(Pc));
        // Jump targets are aligned below, so only a misaligned GeAddress can fail the second test.
        if (!Word || (Pc & 3) != 0) return Out;
        const Decoded D{Pc, uint8_t(*Word >> 24), *Word & 0xFFFFFF};
        // Recorded before it is carried out, so END is in the result, and so is a CALL or RET that
        // breaks the walk.
        if (Record) Out.Commands.push_back(D);
        // Advanced before the switch, so CALL saves the address of the word after itself.
        Pc += 4;
        // With BASE 0x080000 and argument 0x123456 the target is 0x08123456, plus Offset, cut to
        // 28 bits.
        const uint32_t Target = ((((Base & 0x0F0000) << 8) | D.Argument) + Offset) & 0x0FFFFFFF;
        switch (D.Op)
        {
        case BASE:
            Base = D.Argument;
            break;
        case OFFSETADDR:
            Offset = D.Argument << 8;
            break;
        case JUMP:
            Pc = Target & ~3u;
            break;
        case CALL:
            // Returns holds 32 addresses; a 33rd nested call ends the walk with both flags false.
            if (Depth == 32) return Out;
            Returns[Depth++] = Pc;
            Pc = Target & ~3u;
            break;
        case RET:
            if (Depth == 0) return Out;
            Pc = Returns[--Depth];
            break;
        case END:
            Out.Complete = true;
            return Out;
        default:
            break;
        }
    }
    // Limit commands passed without END. This is what ends a list that jumps in a circle.
    return Out;
}
} // namespace

DecodedList DecodeList(uint32_t GeAddress, uint32_t StopAt, size_t Limit)
{
    return Walk(GeAddress, StopAt, Limit, true);
}

WalkEnd RunList(uint32_t GeAddress, uint32_t StopAt, size_t Limit)
{
    const DecodedList Result = Walk(GeAddress, StopAt, Limit, false);
    // The walk returns as soon as it sets either flag, so the two are never both true.
    return Result.Complete ? WalkEnd::Ended : Result.Stopped ? WalkEnd::Stopped : WalkEnd::Broken;
}

std::string CommandName(uint8_t Op)
{
    struct Name
    {
        uint8_t Op;
        const char* Text;
    };
    // The enum names only the first light switch and dither row, so the rest stand here by number.
    static const Name Names[] = {
        {NOP, "NOP"},
        {VADDR, "VADDR"},
        {IADDR, "IADDR"},
        {PRIM, "PRIM"},
        {JUMP, "JUMP"},
        {CALL, "CALL"},
        {RET, "RET"},
        {END, "END"},
        {SIGNAL, "SIGNAL"},
        {FINISH, "FINISH"},
        {BASE, "BASE"},
        {VTYPE, "VTYPE"},
        {OFFSETADDR, "OFFSETADDR"},
        {LTE, "LTE"},
        {0x18, "LTE0"},
        {0x19, "LTE1"},
        {0x1A, "LTE2"},
        {0x1B, "LTE3"},
        {CPE, "CPE"},
        {BCE, "BCE"},
        {TME, "TME"},
        {FGE, "FGE"},
        {DTE, "DTE"},
        {ABE, "ABE"},
        {ATE, "ATE"},
        {ZTE, "ZTE"},
        {STE, "STE"},
        {AAE, "AAE"},
        {PCE, "PCE"},
        {CTE, "CTE"},
        {LOE, "LOE"},
        {PFACE, "PFACE"},
        {XSCALE, "XSCALE"},
        {YSCALE, "YSCALE"},
        {ZSCALE, "ZSCALE"},
        {XPOS, "XPOS"},
        {YPOS, "YPOS"},
        {ZPOS, "ZPOS"},
        {OFFSETX, "OFFSETX"},
        {OFFSETY, "OFFSETY"},
        {RNORM, "RNORM"},
        {AMC, "AMC"},
        {DMC, "DMC"},
        {SMC, "SMC"},
        {AMA, "AMA"},
        {SHADE, "SHADE"},
        {FFACE, "FFACE"},
        {CMAT, "CMAT"},
        {EMC, "EMC"},
        {ALC, "ALC"},
        {ALA, "ALA"},
        {BOFS, "BOFS"},
        {BONE, "BONE"},
        {WORLDN, "WORLDN"},
        {WORLDD, "WORLDD"},
        {VIEWN, "VIEWN"},
        {VIEWD, "VIEWD"},
        {PROJN, "PROJN"},
        {PROJD, "PROJD"},
        {ZBP, "ZBP"},
        {ZBW, "ZBW"},
        {CMODE, "CMODE"},
        {TFLT, "TFLT"},
        {TBIAS, "TBIAS"},
        {TSLOPE, "TSLOPE"},
        {CLEAR, "CLEAR"},
        {MINZ, "MINZ"},
        {MAXZ, "MAXZ"},
        {ATST, "ATST"},
        {SOP, "SOP"},
        {ZTST, "ZTST"},
        {ALPHA, "ALPHA"},
        {SFIX, "SFIX"},
        {DFIX, "DFIX"},
        {ZMSK, "ZMSK"},
        {0xE3, "DTH1"},
        {0xE4, "DTH2"},
        {0xE5, "DTH3"},
        {DTH0, "DTH0"},
        {FBP, "FBP"},
        {FBW, "FBW"},
        {TBP0, "TBP0"},
        {TBW0, "TBW0"},
        {TSIZE0, "TSIZE0"},
        {TMODE, "TMODE"},
        {TPSM, "TPSM"},
        {TFUNC, "TFUNC"},
        {TWRAP, "TWRAP"},
        {TEC, "TEC"},
        {TFLUSH, "TFLUSH"},
        {FPF, "FPF"},
        {SCISSOR1, "SCISSOR1"},
        {SCISSOR2, "SCISSOR2"},
        {USCALE, "USCALE"},
        {VSCALE, "VSCALE"},
        {UOFFSET, "UOFFSET"},
        {VOFFSET, "VOFFSET"},
        {LTYPE0, "LTYPE0"},
        {LX0, "LX0"},
        {LDX0, "LDX0"},
        {LKA0, "LKA0"},
        {LKS0, "LKS0"},
        {LKO0, "LKO0"},
        {LAC0, "LAC0"},
        {LDC0, "LDC0"},
        {LSC0, "LSC0"},
        {CBP, "CBP"},
        {CBW, "CBW"},
        {CLOAD, "CLOAD"},
        {FOG1, "FOG1"},
        {FOG2, "FOG2"},
        {FCOL, "FCOL"},
    };
    for (const Name& N : Names)
        if (N.Op == Op) return N.Text;
    // Reached when the table has no entry: 0xFF gives "?ff", three characters and the terminator.
    char Text[8];
    std::snprintf(Text, sizeof(Text), "?%02x", Op);
    return Text;
}
} // namespace host::ge
