// Engine vertex streams drawn immediately: their vertices (16-byte vectors,
// optional components, packed texture coordinates and normals) are converted
// into a GE float layout written straight into the frame's display list, with
// the indices beside them. One pass over the vertices per draw, no allocation.
#include "core/base/trace.h"
#include "engine/render/render_resource.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/psp/render/render_ge_helpers.h"
#include "platform/psp/render/render_interface.h"

#include <cstring>

using namespace psp_render;

namespace
{
constexpr u32 SCEGU_TEXTURE_FLOAT = GU_TEXTURE_32BITF;
constexpr u32 SCEGU_COLOR_PF8888 = GU_COLOR_8888;
constexpr u32 SCEGU_VERTEX_FLOAT = GU_VERTEX_32BITF;
constexpr s32 kMaxComponents = 16;
// Texture coordinates take 8 bytes, colour 4 and position 12, which makes 24; DrawConvertedStreams
// must write exactly this much per vertex.
constexpr s32 kStreamsVertexBytes = 24;
// Packed coordinates are unsigned fixed point with 12 fraction bits: 4096 becomes 1.0, 6144
// becomes 1.5, and 65535 just under 16.
constexpr float kPackedTexScale = 1.0f / 4096.0f;

// Where each component sits in one vertex of a stream; -1 when absent.
struct FStreamLayout
{
    s32 Position = -1;
    s32 Normal = -1;
    s32 Color = -1;
    s32 TexCoord = -1;
    // These two flags mean something only while the matching offset is not -1.
    bool PackedNormal = false;
    bool PackedTexCoord = false;
};

// Walks a stream's components. TexFunction is the texture set drawn (the
// other one is skipped); packed coordinates are accepted only when allowed.
bool ReadLayout(FVertexStreamInterface& Stream, s32 TexFunction, bool AllowPackedTexCoord,
                FStreamLayout& Layout)
{
    FVertexComponent Comps[kMaxComponents];
    const s32 Count = Stream.GetComponents(Comps);
    // Offset is a running sum, so the components must come in the order they lie in memory.
    // Position, packed normal and float texture coordinates give offsets 0, 16 and 20.
    s32 Offset = 0;
    for (s32 c = 0; c < Count && c < kMaxComponents; ++c)
    {
        switch (Comps[c].Function)
        {
        case FVF_Position:
            check(Comps[c].Type == CT_Float3);
            if (Comps[c].Type != CT_Float3) return false;
            Layout.Position = Offset;
            // A position is declared as three floats but takes a 16-byte vector in the stream. The
            // drawing code copies the first 12 bytes and steps over the last four by the stride.
            Offset += 16;
            break;
        case FVF_Normal:
            if (Comps[c].Type != CT_Float3 && Comps[c].Type != CT_PackedNormal)
            {
                check(0);
                return false;
            }
            Layout.Normal = Offset;
            Layout.PackedNormal = Comps[c].Type == CT_PackedNormal;
            // An unpacked normal is a 16-byte vector like the position; a packed one is four
            // signed bytes.
            Offset += Layout.PackedNormal ? 4 : 16;
            break;
        case FVF_Diffuse:
            check(Comps[c].Type == CT_Color);
            if (Comps[c].Type != CT_Color) return false;
            Layout.Color = Offset;
            Offset += 4;
            break;
        case FVF_TexCoord0:
        case FVF_TexCoord1:
            if (Comps[c].Function != TexFunction)
            {
                Offset += 8;
                break;
            }
            if (!AllowPackedTexCoord) check(Comps[c].Type == CT_Float2);
            if (Comps[c].Type != CT_Float2 && !(AllowPackedTexCoord && Comps[c].Type == CT_PackedTexCoord))
            {
                if (AllowPackedTexCoord) check(0);
                return false;
            }
            Layout.TexCoord = Offset;
            Layout.PackedTexCoord = Comps[c].Type == CT_PackedTexCoord;
            Offset += Layout.PackedTexCoord ? 4 : 8;
            break;
        default:
            break; // specular and the rest take no room here
        }
    }
    return true;
}

// The GE primitive and vertex count for Count engine primitives.
bool GEPrimitive(s32 PrimitiveType, s32 Count, s32& Primitive, s32& Vertices)
{
    // Lists multiply the primitive count, while strips and fans share vertices: 10 triangles need
    // 30 vertices as a list but 12 as a strip or fan. A line or a sprite is given by two vertices.
    // An unknown type returns false with both outputs untouched.
    switch (PrimitiveType)
    {
    case 0:
        Primitive = GU_TRIANGLES, Vertices = 3 * Count;
        return true;
    case 1:
        Primitive = GU_TRIANGLE_STRIP, Vertices = Count + 2;
        return true;
    case 2:
        Primitive = GU_TRIANGLE_FAN, Vertices = Count + 2;
        return true;
    case 4:
        Primitive = GU_LINES, Vertices = 2 * Count;
        return true;
    case 6:
        Primitive = GU_SPRITES, Vertices = 2 * Count;
        return true;
    default:
        check(0);
        return false;
    }
}

// Vertex data set directly takes precedence over the stream's own memory. The stream is still
// needed then, as its components and stride describe that data.
const u8* StreamData(FVertexStreamInterface& Stream, s32 VertexDataSet, const void* VertexData)
{
    if (VertexDataSet) return static_cast<const u8*>(VertexData);
    void* Data = nullptr;
    Stream.GetVertexPointer(&Data, 0);
    return static_cast<const u8*>(Data);
}

// Count is in 4-byte words, not necessarily floats: a colour goes through here as one word with
// its bits unchanged. The result is the next write position, so calls chain in the order of the
// output layout.
u8* PutFloats(u8* Out, const u8* Source, s32 Count)
{
    std::memcpy(Out, Source, size_t(Count) * 4);
    return Out + Count * 4;
}

u8* PutFloat(u8* Out, float Value)
{
    std::memcpy(Out, &Value, 4);
    return Out + 4;
}
} // namespace

// Indexed draws read one stream, source 0. Indices and converted vertices both go into the display
// list's own memory, so the draw refers to those copies and not to the engine's buffers. Every
// early return comes before the draw command is written.
void FPSPRenderInterface::DrawConvertedIndexed(s32 PrimitiveType, s32 FirstIndex, s32 Count)
{
    auto& Stream = *static_cast<FVertexStreamInterface*>(VertexSources[0]);
    const s32 Stride = Stream.GetStride();
    const s32 Size = Stream.GetSize();
    // The stride divides the stream size below and steps the vertex loop, so zero or less must
    // stop here.
    if (Stride <= 0) return;
    if (VertexDataSet) sceKernelDcacheWritebackRange(VertexData, static_cast<u32>(Size));
    const u8* Data = StreamData(Stream, VertexDataSet, VertexData);
    // Indices count from BaseIndex: convert from there to the stream's end,
    // never past it.
    const s32 VertexCount = Size / Stride - BaseIndex;
    // With a 4800-byte stream, a stride of 48 and a BaseIndex of 20, there are 100 - 20 = 80
    // vertices to convert. A BaseIndex at or past the end leaves nothing to draw.
    if (VertexCount <= 0) return;
    // Converted vertex 0 is stream vertex BaseIndex, so the indices can be copied without adding
    // the base to them.
    const u8* Start = Data + BaseIndex * Stride;

    FStreamLayout Layout;
    if (!ReadLayout(Stream, FVF_TexCoord0, true, Layout)) return;
    s32 Primitive = 0, IndexCount = 0;
    if (!GEPrimitive(PrimitiveType, Count, Primitive, IndexCount)) return;

    // FirstIndex moves only the plain array's pointer, by two bytes an index; a stream's IndexData
    // is taken as it stands.
    const void* Indices = IndexIsStream
                              ? IndexData
                              : static_cast<const u8*>(IndexSource) + static_cast<ptrdiff_t>(FirstIndex) * 2;
    // The budget is claimed before the memory is taken, with 16 bytes beyond the data itself. The
    // vertex block below follows the same order.
    Reserve(IndexCount * 2 + 16);
    void* IndexCopy = sceGuGetMemory(static_cast<u32>(IndexCount * 2));
    if (!IndexCopy) return; // the list has no room left; the host counts the loss
    std::memcpy(IndexCopy, Indices, size_t(IndexCount) * 2);

    u32 VertexType = GU_INDEX_16BIT;
    s32 OutputBytes = 0;
    // The GE reads a vertex's parts in a fixed order: texture coordinates, colour, normal,
    // position. The loop below has to write them in that order and under the same conditions, or
    // the stride implied by VertexType no longer matches. All four together take 8 + 4 + 12 + 12 =
    // 36 bytes.
    if (Layout.TexCoord >= 0) VertexType |= GU_TEXTURE_32BITF, OutputBytes += 8;
    if (Layout.Color >= 0) VertexType |= GU_COLOR_8888, OutputBytes += 4;
    if (Layout.Normal >= 0) VertexType |= GU_NORMAL_32BITF, OutputBytes += 12;
    if (Layout.Position >= 0) VertexType |= GU_VERTEX_32BITF, OutputBytes += 12;

    Reserve(VertexCount * OutputBytes + 16);
    auto* Out = static_cast<u8*>(sceGuGetMemory(static_cast<u32>(VertexCount * OutputBytes)));
    if (!Out) return;
    u8* const Vertices = Out;
    // The end is a whole number of strides from Start, so the test for inequality meets it
    // exactly; a partial vertex at the stream's tail was already dropped by the division.
    for (const u8* Vertex = Start; Vertex != Start + VertexCount * Stride; Vertex += Stride)
    {
        if (Layout.TexCoord >= 0)
        {
            if (Layout.PackedTexCoord)
            {
                u16 Packed[2];
                std::memcpy(Packed, Vertex + Layout.TexCoord, 4);
                Out = PutFloat(Out, float(Packed[0]) * kPackedTexScale);
                Out = PutFloat(Out, float(Packed[1]) * kPackedTexScale);
            }
            else
                Out = PutFloats(Out, Vertex + Layout.TexCoord, 2);
        }
        if (Layout.Color >= 0) Out = PutFloats(Out, Vertex + Layout.Color, 1);
        if (Layout.Normal >= 0)
        {
            // Packed axes are read as signed bytes and written unscaled, so they range from -128
            // to 127; the fourth byte is not used.
            if (Layout.PackedNormal)
                for (s32 Axis = 0; Axis < 3; ++Axis)
                    Out = PutFloat(Out, float(static_cast<s8>(Vertex[Layout.Normal + Axis])));
            else
                Out = PutFloats(Out, Vertex + Layout.Normal, 3);
        }
        if (Layout.Position >= 0) Out = PutFloats(Out, Vertex + Layout.Position, 3);
    }

    SwitchDrawLighting(LightingEnabled);
    Reserve(kDrawBytes);
    // IndexCount, not VertexCount, sets how much is drawn, because VertexType includes 16-bit
    // indices.
    sceGuDrawArray(Primitive, VertexType, IndexCount, IndexCopy, Vertices);
    Slot9Value = 0;
}

// Gathers position, colour and one texture set from separate streams into a single interleaved
// vertex. Position and texture coordinates are required, while colour may be missing. Unlike the
// indexed draw, it converts just the vertices the primitives use, starting at FirstVertex.
void FPSPRenderInterface::DrawConvertedStreams(s32 PrimitiveType, s32 FirstVertex, s32 Count,
                                               s32 TextureLayer)
{
    const s32 textureLayerUsed = TextureLayer;
    check((textureLayerUsed == 0) || (textureLayerUsed == 1));
    if (textureLayerUsed != 0 && textureLayerUsed != 1) return;

    // Each source advances by its own stream's stride.
    struct FSource
    {
        const u8* Data = nullptr;
        s32 Stride = 0;
    } Position, Color, TexCoord;
    for (s32 Index = 0; Index < VertexStreamCount; ++Index)
    {
        auto& Stream = *static_cast<FVertexStreamInterface*>(VertexSources[Index]);
        const s32 Stride = Stream.GetStride();
        const u8* Data = StreamData(Stream, VertexDataSet, VertexData) + FirstVertex * Stride;
        FStreamLayout Layout;
        // Layer 1 selects the second texture set, which relies on FVF_TexCoord1 being the value
        // after FVF_TexCoord0. Packed coordinates are refused here, as the loop below copies two
        // floats.
        if (!ReadLayout(Stream, FVF_TexCoord0 + textureLayerUsed, false, Layout)) return;
        // If two streams carry the same component, the later one wins.
        if (Layout.Position >= 0) Position = {Data + Layout.Position, Stride};
        if (Layout.Color >= 0) Color = {Data + Layout.Color, Stride};
        if (Layout.TexCoord >= 0) TexCoord = {Data + Layout.TexCoord, Stride};
    }
    // The colour bit is set from the start because colour is always written, from a stream or as
    // white. The check therefore really tests for position and texture coordinates.
    u32 vertexType = SCEGU_COLOR_PF8888;
    if (Position.Data) vertexType |= SCEGU_VERTEX_FLOAT;
    if (TexCoord.Data) vertexType |= SCEGU_TEXTURE_FLOAT;
    check(vertexType == (SCEGU_TEXTURE_FLOAT | SCEGU_COLOR_PF8888 | SCEGU_VERTEX_FLOAT));
    if (!Position.Data || !TexCoord.Data) return;

    s32 Primitive = 0, VertexCount = 0;
    if (!GEPrimitive(PrimitiveType, Count, Primitive, VertexCount)) return;
    Reserve(VertexCount * kStreamsVertexBytes + 16);
    auto* Out = static_cast<u8*>(sceGuGetMemory(static_cast<u32>(VertexCount * kStreamsVertexBytes)));
    if (!Out) return;
    u8* const Vertices = Out;
    // Opaque white stands in for a missing colour, so every vertex keeps the same 24-byte layout.
    static const u32 White = 0xFFFFFFFF;
    for (s32 Vertex = 0; Vertex < VertexCount; ++Vertex)
    {
        Out = PutFloats(Out, TexCoord.Data + Vertex * TexCoord.Stride, 2);
        Out = PutFloats(
            Out, Color.Data ? Color.Data + Vertex * Color.Stride : reinterpret_cast<const u8*>(&White), 1);
        Out = PutFloats(Out, Position.Data + Vertex * Position.Stride, 3);
    }

    SwitchDrawLighting(LightingEnabled);
    Reserve(kDrawBytes);
    sceGuDrawArray(Primitive, SCEGU_TEXTURE_FLOAT | SCEGU_COLOR_PF8888 | SCEGU_VERTEX_FLOAT, VertexCount,
                   nullptr, Vertices);
    Slot9Value = 0;
}
