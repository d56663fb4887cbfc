// The graphics engine's (GE) command words and a decoder for display lists.
// A command is one 32-bit word: the command number in the top 8 bits, a
// 24-bit argument below. Addresses in commands are 28-bit GE addresses: the
// low 24 bits in the command, bits 24-27 in a preceding BASE command (bits
// 16-19 of its argument). Frame-buffer and depth-buffer pointers are offsets
// into video memory instead.
//
// The decoder walks a list as the GE executes it: it follows JUMP and CALL
// (up to 32 nested calls) and RET, and stops after END. Tests use it to check
// what the render code wrote; it costs nothing unless called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::ge
{
enum Command : uint8_t
{
    NOP = 0x00,
    VADDR = 0x01,  // vertex address (low 24 bits)
    IADDR = 0x02,  // index address (low 24 bits)
    PRIM = 0x04,   // primitive: type << 16 | vertex count
    BBOX = 0x05,   // bounding-box test
    BEZIER = 0x06, // Bezier patch
    SPLINE = 0x07, // spline patch
    JUMP = 0x08,
    BJUMP = 0x09, // jump on the bounding-box test
    CALL = 0x0A,
    RET = 0x0B,
    END = 0x0C,
    SIGNAL = 0x0E,
    FINISH = 0x0F,
    BASE = 0x10, // address bits 24-27 in argument bits 16-19
    VTYPE = 0x12,
    OFFSETADDR = 0x13, // added to JUMP and CALL targets, argument << 8
    LTE = 0x17,        // lighting
    LTE0 = 0x18,       // lights 0 to 3: 0x18 .. 0x1B
    CPE = 0x1C,        // clip planes
    BCE = 0x1D,        // back-face culling
    TME = 0x1E,        // texturing
    FGE = 0x1F,        // fog
    DTE = 0x20,        // dithering
    ABE = 0x21,        // alpha blending
    ATE = 0x22,        // alpha test
    ZTE = 0x23,        // depth test
    STE = 0x24,        // stencil test
    AAE = 0x25,        // line anti-aliasing
    PCE = 0x26,        // patch culling
    CTE = 0x27,        // colour test
    LOE = 0x28,        // logical operation
    BOFS = 0x2A,       // bone matrix register: its first word (register x 12)
    BONE = 0x2B,       // bone matrix data: 12 words per register
    PFACE = 0x38,      // patch face
    XSCALE = 0x42,
    YSCALE = 0x43,
    ZSCALE = 0x44,
    XPOS = 0x45,
    YPOS = 0x46,
    ZPOS = 0x47,
    OFFSETX = 0x4C, // screen offset, 12.4 fixed point
    OFFSETY = 0x4D,
    RNORM = 0x51,  // reverse normals
    SHADE = 0x50,  // shading model
    CMAT = 0x53,   // vertex colour drives these material components
    EMC = 0x54,    // material emissive colour
    AMC = 0x55,    // material ambient colour (RGB)
    DMC = 0x56,    // material diffuse colour
    SMC = 0x57,    // material specular colour
    AMA = 0x58,    // material ambient alpha
    ALC = 0x5C,    // ambient light colour
    ALA = 0x5D,    // ambient light alpha
    FFACE = 0x9B,  // front faces of the culling: 0 counter-clockwise, 1 clockwise
    WORLDN = 0x3A, // model matrix: start, then 12 data words
    WORLDD = 0x3B,
    VIEWN = 0x3C, // view matrix: start, then 12 data words
    VIEWD = 0x3D,
    PROJN = 0x3E, // projection matrix: start, then 16 data words
    PROJD = 0x3F,
    FBP = 0x9C,  // frame-buffer offset in video memory
    FBW = 0x9D,  // frame-buffer width (bits 0-15)
    TBP0 = 0xA0, // texture address, level 0
    TBW0 = 0xA8, // texture buffer width, address bits 24-27 in bits 16-19
    TSIZE0 = 0xB8,
    ZBP = 0x9E, // depth-buffer offset in video memory
    ZBW = 0x9F, // depth-buffer width
    TMODE = 0xC2,
    TPSM = 0xC3,
    CMODE = 0xC5, // palette format | shift << 2 | mask << 8 | start << 16
    TFLT = 0xC6,  // minification | magnification << 8
    TBIAS = 0xC8, // level mode | bias (4.4 fixed point) << 16
    TFUNC = 0xC9, // function | component << 8 | colour doubling << 16
    TWRAP = 0xC7,
    TEC = 0xCA, // texture environment colour
    TFLUSH = 0xCB,
    TSYNC = 0xCC, // texture sync
    TSLOPE = 0xD0,
    FPF = 0xD2,   // frame-buffer pixel format
    CLEAR = 0xD3, // clear mode: 1 | buffer mask << 8; 0 ends it
    SCISSOR1 = 0xD4,
    SCISSOR2 = 0xD5,
    MINZ = 0xD6,
    MAXZ = 0xD7,
    ATST = 0xDB,  // alpha test: function | reference << 8 | mask << 16
    STST = 0xDC,  // stencil test: function | reference << 8 | mask << 16
    SOP = 0xDD,   // stencil: fail | depth fail << 8 | pass << 16
    ZTST = 0xDE,  // depth test function
    ALPHA = 0xDF, // blend: source | destination << 4 | equation << 8
    SFIX = 0xE0,
    DFIX = 0xE1,
    DTH0 = 0xE2,   // dither matrix rows 0..3: 0xE2 .. 0xE5
    ZMSK = 0xE7,   // 1: depth writes off
    USCALE = 0x48, // texture scale u and v (floats)
    VSCALE = 0x49,
    UOFFSET = 0x4A, // texture offset u and v (floats)
    VOFFSET = 0x4B,
    LTYPE0 = 0x5F, // lights 0 to 3: components | type << 8
    LX0 = 0x63,    // light positions: x, y, z per light from here
    LDX0 = 0x6F,   // light directions: x, y, z per light from here
    LKA0 = 0x7B,   // attenuation: constant, linear, quadratic per light
    LKS0 = 0x87,   // spot exponents, one per light
    LKO0 = 0x8B,   // spot cut-offs, one per light
    LAC0 = 0x8F,   // light colours: ambient, diffuse, specular per light
    LDC0 = 0x90,
    LSC0 = 0x91,
    CBP = 0xB0,     // palette address (low 24 bits)
    CBW = 0xB1,     // palette address bits 24-27 in bits 16-19
    CLOAD = 0xC4,   // loads the palette: blocks of 32 bytes
    FOG1 = 0xCD,    // fog end
    FOG2 = 0xCE,    // fog scale
    FCOL = 0xCF,    // fog colour
    ORIGIN = 0x14,  // the offset becomes the command's own address
    REGION1 = 0x15, // drawing region's top left
    REGION2 = 0x16, // drawing region's bottom right: x | y << 10
    TGENN = 0x40,   // texture matrix: start, then 12 data words
    TGEND = 0x41,
    SPOW = 0x5B,    // specular power (float)
    LMODE = 0x5E,   // 1: the specular colour added apart, after texturing
    TRXSBP = 0xB2,  // block transfer: source address (low 24 bits)
    TRXSBW = 0xB3,  // source width, address bits 24-27 in bits 16-19
    TRXDBP = 0xB4,  // destination address (low 24 bits)
    TRXDBW = 0xB5,  // destination width, address bits 24-27 in bits 16-19
    TMAP = 0xC0,    // texture mapping: mode | projection source << 8
    TENV = 0xC1,    // environment map: the lights for u | for v << 8
    CTST = 0xD8,    // colour test function
    CREF = 0xD9,    // colour test reference
    CMSK = 0xDA,    // colour test mask
    LOP = 0xE6,     // logical operation
    PMSKC = 0xE8,   // colour write mask: bits set are kept
    PMSKA = 0xE9,   // alpha (stencil) write mask: bits set are kept
    TRXKICK = 0xEA, // starts the block transfer
    TRXSPOS = 0xEB, // source position: x | y << 10
    TRXDPOS = 0xEC, // destination position: x | y << 10
    TRXSIZE = 0xEE, // size less one: width | height << 10
};

constexpr uint32_t Word(uint8_t Op, uint32_t Argument)
{
    return (uint32_t(Op) << 24) | (Argument & 0xFFFFFF);
}

// The 24-bit argument form of a float: its top 24 bits.
uint32_t FloatArgument(float Value);
float ArgumentFloat(uint32_t Argument);

struct Decoded
{
    uint32_t Address; // GE address of the word
    uint8_t Op;
    uint32_t Argument;
};

// Walks the list at GeAddress as the GE would, up to Limit commands, and
// stops before the word at StopAt (0: none; the write position of an open
// list, or a stall address). The result ends with the END command, unless
// the walk stopped early, left console memory, ran into a RET without a CALL
// or past Limit (Complete is false then).
struct DecodedList
{
    std::vector<Decoded> Commands;
    bool Complete = false;
    bool Stopped = false; // reached StopAt
    // The commands with that number, in order.
    std::vector<Decoded> All(uint8_t Op) const;
    // How many commands have that number.
    size_t Count(uint8_t Op) const;
};
DecodedList DecodeList(uint32_t GeAddress, uint32_t StopAt = 0, size_t Limit = 1u << 20);
// The same walk without keeping the commands: how it ended.
enum class WalkEnd
{
    Ended,   // at END
    Stopped, // at StopAt
    Broken,  // anything else
};
WalkEnd RunList(uint32_t GeAddress, uint32_t StopAt = 0, size_t Limit = 1u << 20);

// The mnemonic of a command ("TME", "PRIM"; "?xx" for numbers not named here).
std::string CommandName(uint8_t Op);
} // namespace host::ge
