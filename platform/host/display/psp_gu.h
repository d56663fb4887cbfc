// The console's graphics library: writes real GE command words into display
// lists in console memory (see ge/ge_commands.h for the words). One list is open
// at a time; a write that does not fit in the list is dropped and counted
// (host::GuDroppedWords), and the last 8 bytes of every list are kept for the
// words that close it, so a closed list always ends.
//
// Lists are opened in one of three modes: direct (queued on the GE at once,
// run as far as written when closed), call (closed with RET, for CALL from
// other lists) and send (closed with FINISH and END, queued later with
// sceGuSendList).
#pragma once

#include <string>
#include <vector>

#include "platform/host/kernel/psp_types.h"

// List modes.
constexpr int32_t GU_DIRECT = 0;
constexpr int32_t GU_CALL = 1;
constexpr int32_t GU_SEND = 2;
// Where sceGuSendList queues a list.
constexpr int32_t GU_TAIL = 0;
constexpr int32_t GU_HEAD = 1;

// GE states, by number.
constexpr int32_t GU_ALPHA_TEST = 0;
constexpr int32_t GU_DEPTH_TEST = 1;
constexpr int32_t GU_SCISSOR_TEST = 2;
constexpr int32_t GU_STENCIL_TEST = 3;
constexpr int32_t GU_BLEND = 4;
constexpr int32_t GU_CULL_FACE = 5;
constexpr int32_t GU_DITHER = 6;
constexpr int32_t GU_FOG = 7;
constexpr int32_t GU_CLIP_PLANES = 8;
constexpr int32_t GU_TEXTURE_2D = 9;
constexpr int32_t GU_LIGHTING = 10;
constexpr int32_t GU_LIGHT0 = 11;
constexpr int32_t GU_LIGHT1 = 12;
constexpr int32_t GU_LIGHT2 = 13;
constexpr int32_t GU_LIGHT3 = 14;
constexpr int32_t GU_LINE_SMOOTH = 15;
constexpr int32_t GU_PATCH_CULL_FACE = 16;
constexpr int32_t GU_COLOR_TEST = 17;
constexpr int32_t GU_COLOR_LOGIC_OP = 18;
constexpr int32_t GU_FACE_NORMAL_REVERSE = 19;
constexpr int32_t GU_PATCH_FACE = 20;
constexpr int32_t GU_FRAGMENT_2X = 21;
constexpr int32_t kGuStateCount = 22;

// Pixel formats of frame buffers and textures.
constexpr int32_t GU_PSM_5650 = 0;
constexpr int32_t GU_PSM_5551 = 1;
constexpr int32_t GU_PSM_4444 = 2;
constexpr int32_t GU_PSM_8888 = 3;
constexpr int32_t GU_PSM_T4 = 4;
constexpr int32_t GU_PSM_T8 = 5;
constexpr int32_t GU_PSM_T16 = 6;
constexpr int32_t GU_PSM_T32 = 7;

// Primitive types.
constexpr int32_t GU_POINTS = 0;
constexpr int32_t GU_LINES = 1;
constexpr int32_t GU_LINE_STRIP = 2;
constexpr int32_t GU_TRIANGLES = 3;
constexpr int32_t GU_TRIANGLE_STRIP = 4;
constexpr int32_t GU_TRIANGLE_FAN = 5;
constexpr int32_t GU_SPRITES = 6;

// Vertex-type bits.
constexpr uint32_t GU_TEXTURE_8BIT = 1;
constexpr uint32_t GU_TEXTURE_16BIT = 2;
constexpr uint32_t GU_TEXTURE_32BITF = 3;
constexpr uint32_t GU_COLOR_8888 = 7 << 2;
constexpr uint32_t GU_NORMAL_8BIT = 1 << 5;
constexpr uint32_t GU_NORMAL_32BITF = 3 << 5;
constexpr uint32_t GU_VERTEX_8BIT = 1 << 7;
constexpr uint32_t GU_VERTEX_16BIT = 2 << 7;
constexpr uint32_t GU_VERTEX_32BITF = 3 << 7;
constexpr uint32_t GU_INDEX_16BIT = 2 << 11;
constexpr uint32_t GU_TRANSFORM_2D = 1 << 23;

// Texture wrap, function and component.
constexpr int32_t GU_REPEAT = 0;
constexpr int32_t GU_CLAMP = 1;
constexpr int32_t GU_TFX_MODULATE = 0;
constexpr int32_t GU_TFX_DECAL = 1;
constexpr int32_t GU_TFX_BLEND = 2;
constexpr int32_t GU_TFX_REPLACE = 3;
constexpr int32_t GU_TFX_ADD = 4;
constexpr int32_t GU_TCC_RGB = 0;
constexpr int32_t GU_TCC_RGBA = 1;

// Comparison functions (alpha and depth tests).
constexpr int32_t GU_NEVER = 0;
constexpr int32_t GU_ALWAYS = 1;
constexpr int32_t GU_EQUAL = 2;
constexpr int32_t GU_NOTEQUAL = 3;
constexpr int32_t GU_LESS = 4;
constexpr int32_t GU_LEQUAL = 5;
constexpr int32_t GU_GREATER = 6;
constexpr int32_t GU_GEQUAL = 7;

// Blend equations and factors (GU_FIX takes the fixed colour).
constexpr int32_t GU_ADD = 0;
constexpr int32_t GU_SUBTRACT = 1;
constexpr int32_t GU_REVERSE_SUBTRACT = 2;
constexpr int32_t GU_SRC_COLOR = 0;
constexpr int32_t GU_DST_COLOR = 0;
constexpr int32_t GU_SRC_ALPHA = 2;
constexpr int32_t GU_ONE_MINUS_SRC_ALPHA = 3;
constexpr int32_t GU_FIX = 10;

// Stencil operations.
constexpr int32_t GU_KEEP = 0;
constexpr int32_t GU_ZERO = 1;
constexpr int32_t GU_REPLACE = 2;

// Clear buffers.
constexpr int32_t GU_COLOR_BUFFER_BIT = 1;
constexpr int32_t GU_STENCIL_BUFFER_BIT = 2;
constexpr int32_t GU_DEPTH_BUFFER_BIT = 4;
constexpr int32_t GU_FAST_CLEAR_BIT = 16;

// Matrices, shading, material components, texture filters and level modes.
constexpr int32_t GU_PROJECTION = 0;
constexpr int32_t GU_VIEW = 1;
constexpr int32_t GU_MODEL = 2;
constexpr int32_t GU_TEXTURE = 3;
// Texture-coordinate generation: the vertices' own coordinates, a texture
// matrix over a projection source, or the environment (shade) mapping.
constexpr int32_t GU_TEXTURE_COORDS = 0;
constexpr int32_t GU_TEXTURE_MATRIX = 1;
constexpr int32_t GU_ENVIRONMENT_MAP = 2;
// Projection sources of the texture matrix.
constexpr int32_t GU_POSITION = 0;
constexpr int32_t GU_UV = 1;
constexpr int32_t GU_NORMALIZED_NORMAL = 2;
constexpr int32_t GU_NORMAL = 3;
constexpr int32_t GU_FLAT = 0;
constexpr int32_t GU_SMOOTH = 1;
constexpr int32_t GU_CW = 0; // front-face orders
constexpr int32_t GU_CCW = 1;
constexpr int32_t GU_AMBIENT = 1;
constexpr int32_t GU_DIFFUSE = 2;
constexpr int32_t GU_SPECULAR = 4;
constexpr int32_t GU_NEAREST = 0;
constexpr int32_t GU_LINEAR = 1;
constexpr int32_t GU_TEXTURE_AUTO = 0;
constexpr int32_t GU_TEXTURE_CONST = 1;
constexpr int32_t GU_TEXTURE_SLOPE = 2;

// Light types and the components a light lights.
constexpr int32_t GU_DIRECTIONAL = 0;
constexpr int32_t GU_POINTLIGHT = 1;
constexpr int32_t GU_SPOTLIGHT = 2;
constexpr int32_t GU_AMBIENT_AND_DIFFUSE = 0;
constexpr int32_t GU_DIFFUSE_AND_SPECULAR = 1;

extern "C"
{
    // Resets the library's state: no list open, every state off.
    void sceGuInit();
    void sceGuTerm();

    // Opens List (Size bytes of console memory, 4-byte aligned) in Mode.
    void sceGuStart(int32_t Mode, void* List, uint32_t Size);
    // Closes the open list; returns its size in bytes.
    int32_t sceGuFinish();
    // Bytes written into the open list so far.
    int32_t sceGuCheckList();
    // Queues a closed send-mode list on the GE (GU_TAIL or GU_HEAD).
    int32_t sceGuSendList(int32_t Mode, const void* List);
    // Mode 0 waits until the GE has run every queued list; 1 only asks.
    int32_t sceGuSync(int32_t Mode, int32_t What);
    // Calls a call-mode list: BASE and CALL.
    void sceGuCallList(const void* List);
    // Size bytes inside the open list, jumped over by the GE (BASE, JUMP,
    // then the memory); null when it does not fit.
    void* sceGuGetMemory(uint32_t Size);
    // One raw command word.
    void sceGuSendCommandi(int32_t Command, uint32_t Argument);

    // One command word per state (two for the scissor test).
    void sceGuEnable(int32_t State);
    void sceGuDisable(int32_t State);
    int32_t sceGuGetStatus(int32_t State);

    void sceGuTexWrap(int32_t U, int32_t V);
    void sceGuTexMode(int32_t Format, int32_t MaxMipmaps, int32_t Unused, int32_t Swizzle);
    // Texture level Mipmap: Width and Height powers of two, Address in console memory.
    void sceGuTexImage(int32_t Mipmap, int32_t Width, int32_t Height, int32_t BufferWidth,
                       const void* Address);
    void sceGuTexFunc(int32_t Function, int32_t Component);
    // Material ambient, diffuse and specular colour (0xAABBGGRR): four words.
    void sceGuColor(uint32_t Color);
    // Material ambient colour and alpha: two words.
    void sceGuAmbientColor(uint32_t Color);
    // Frame buffer at an offset into video memory: three words.
    void sceGuDrawBuffer(int32_t Format, uint32_t Offset, int32_t Width);
    // Viewport centre and size in the GE's 4096 x 4096 space: four words.
    void sceGuViewport(int32_t CentreX, int32_t CentreY, int32_t Width, int32_t Height);
    // Screen offset in the same space: two words.
    void sceGuOffset(uint32_t X, uint32_t Y);
    void sceGuScissor(int32_t X, int32_t Y, int32_t Width, int32_t Height);
    // VTYPE (when VertexType is not 0), BASE and IADDR for indices, BASE and
    // VADDR for vertices, PRIM.
    void sceGuDrawArray(int32_t Primitive, uint32_t VertexType, int32_t Count, const void* Indices,
                        const void* Vertices);
    // A 4 x 4 matrix, row by row (Type GU_PROJECTION, GU_VIEW, GU_MODEL or
    // GU_TEXTURE); view, model and texture send the first three columns of
    // each row only.
    void sceGuSetMatrix(int32_t Type, const float* Matrix);
    // Bone matrix register Index (0..7) from a 4 x 4 matrix, row by row: BOFS,
    // then the first three columns of each row (thirteen words).
    void sceGuBoneMatrix(uint32_t Index, const float* Matrix);
    // Depth range: ZSCALE, ZPOS, then the smaller and larger bound.
    void sceGuDepthRange(int32_t Near, int32_t Far);
    void sceGuDepthBuffer(uint32_t Offset, int32_t Width);
    // Shows Width x Height pixels at Offset in video memory (32-bit pixels).
    void sceGuDispBuffer(int32_t Width, int32_t Height, uint32_t Offset, int32_t BufferWidth);
    // Shows the buffer just drawn from the next vertical blank on and draws
    // into the one shown so far (the buffers of sceGuDrawBuffer and
    // sceGuDispBuffer change places); the new draw buffer.
    void* sceGuSwapBuffers();
    void sceGuBlendFunc(int32_t Equation, int32_t Source, int32_t Destination, uint32_t SourceFix,
                        uint32_t DestinationFix);
    void sceGuAlphaFunc(int32_t Function, int32_t Reference, int32_t Mask);
    void sceGuDepthFunc(int32_t Function);
    // 1 turns depth writes off.
    void sceGuDepthMask(int32_t Mask);
    void sceGuStencilOp(int32_t Fail, int32_t DepthFail, int32_t Pass);
    void sceGuStencilFunc(int32_t Function, int32_t Reference, int32_t Mask);
    void sceGuShadeModel(int32_t Mode);
    // Which winding faces the viewer when culling is on (GU_CW, GU_CCW): one word.
    void sceGuFrontFace(int32_t Order);
    // Ambient light colour (0xAABBGGRR).
    void sceGuAmbient(uint32_t Color);
    // Material components that follow the vertex colour.
    void sceGuColorMaterial(int32_t Components);
    // The material colour of each component in Mode (GU_AMBIENT, GU_DIFFUSE, GU_SPECULAR).
    void sceGuMaterial(int32_t Mode, uint32_t Color);
    // Light Index (0..3): its type and components, then its vector (the
    // position; the direction of a directional light): four words.
    void sceGuLight(int32_t Index, int32_t Type, int32_t Components, const float* Vector);
    // One colour of a light (GU_AMBIENT, GU_DIFFUSE or GU_SPECULAR): one word.
    void sceGuLightColor(int32_t Index, int32_t Component, uint32_t Color);
    // Constant, linear and quadratic attenuation: three words.
    void sceGuLightAtt(int32_t Index, float Constant, float Linear, float Quadratic);
    // Spot direction, exponent and cut-off (a cosine): five words.
    void sceGuLightSpot(int32_t Index, const float* Direction, float Exponent, float Cutoff);
    // Added to the depth of everything drawn from now on; sends the depth
    // range again (four words).
    void sceGuDepthOffset(uint32_t Offset);
    // Texture coordinate offset: two words.
    void sceGuTexOffset(float U, float V);
    // Texture coordinate scale: two words.
    void sceGuTexScale(float U, float V);
    // How texture coordinates are made (GU_TEXTURE_COORDS, GU_TEXTURE_MATRIX,
    // GU_ENVIRONMENT_MAP) and the lights whose vectors the environment
    // mapping takes as its U and V axes: two words.
    void sceGuTexMapMode(int32_t Mode, uint32_t ULight, uint32_t VLight);
    // The texture matrix's projection source (GU_POSITION .. GU_NORMAL),
    // kept beside the map mode: one word.
    void sceGuTexProjMapMode(int32_t Source);
    // Loads Blocks blocks of 32 bytes (eight 32-bit entries each) of the
    // palette at Address: three words.
    void sceGuClutLoad(int32_t Blocks, const void* Address);
    // Four rows of four signed 4-bit entries.
    void sceGuSetDither(const int32_t* Matrix);
    void sceGuTexLevelMode(int32_t Mode, float Bias);
    void sceGuTexSlope(float Slope);
    void sceGuTexFilter(int32_t Minification, int32_t Magnification);
    void sceGuClutMode(int32_t Format, int32_t Shift, int32_t Mask, int32_t Start);
    // The values the next sceGuClear writes.
    void sceGuClearColor(uint32_t Color);
    void sceGuClearDepth(uint32_t Depth);
    void sceGuClearStencil(uint32_t Stencil);
    // Clears the buffers in Flags (GU_*_BUFFER_BIT, GU_FAST_CLEAR_BIT) with
    // one screen-sized sprite in clear mode.
    void sceGuClear(int32_t Flags);
    // Display off (0) or back on to the frame buffer it showed.
    int32_t sceGuDisplay(int32_t On);
    // The library's debug text: Text at pixel (X, Y) in Color (0xAABBGGRR),
    // shown by the next flush (the host keeps the texts for tests to read).
    void sceGuDebugPrint(int32_t X, int32_t Y, uint32_t Color, const char* Text);
    void sceGuDebugFlush();
}

namespace host
{
// GE address of the next word of the open list (0 when none is open).
uint32_t GuWriteAddress();
// Words dropped since sceGuInit for want of room or of an open list.
uint32_t GuDroppedWords();
// One debug text as flushed: position, colour, text.
struct FGuDebugText
{
    int32_t X, Y;
    uint32_t Color;
    std::string Text;
};
// The debug texts flushed since the last call; the call empties the list.
std::vector<FGuDebugText> TakeGuDebugTexts();
} // namespace host
