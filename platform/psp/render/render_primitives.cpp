// Primitive submission: vertex and index sources, engine primitives, recorded
// lists, skinned sections and the draw batch's vertices.
#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "engine/render/material.h"
#include "engine/render/render_resource.h"
#include "engine/render/texture.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/render_ge_helpers.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/render/skin_converter.h"

#include <algorithm>
#include <cstring>

using namespace psp_render;

// Base address that CallDisplayList adds a list's byte offset to.
u8* GPSPOfflineBlockBase = nullptr;
// Non-zero makes DrawBatch hand the GE the caller's own vertices instead of a copy in the list.
s32 GPSPBatchVerticesInPlace = 0;

namespace
{
constexpr s32 kMaxDepthOffset = 15;
// DrawBatch sizes its copy with this, so it has to equal the stride of kBatchVertexType.
constexpr s32 kBatchVertexBytes = 24;
} // namespace

// Only the top is limited: a bias of 40 is sent as 15, a bias of 3 as 3.
void FPSPRenderInterface::SetZBias(s32 Bias)
{
    Reserve(16);
    sceGuDepthOffset(static_cast<u32>(std::min(Bias, kMaxDepthOffset)));
}

void FPSPRenderInterface::SetVertexStreams(void** Streams, s32 Count)
{
    // Only one source word is kept (VertexData and IndexData follow it): more
    // would overwrite them, so such a binding is refused.
    if (Count > 1)
    {
        DebugPrint("SetVertexStreams: %d streams refused\n", Count);
        return;
    }
    VertexStreamCount = Count;
    for (s32 Index = 0; Index < Count; ++Index)
        VertexSources[Index] = Streams[Index];
    // The streams are only recorded here. VertexData keeps its old value, whereas SetVertexStream
    // fetches the pointer at once.
    VertexDataSet = 0;
}

void FPSPRenderInterface::SetVertexStream(void* Stream)
{
    VertexStreamCount = 1;
    VertexSources[0] = Stream;
    VertexDataSet = 1;
    void* Data = nullptr;
    // The address is fetched once, at binding, so a stream whose data moves has to be bound again.
    static_cast<FVertexStreamInterface*>(Stream)->GetVertexPointer(&Data, 0);
    VertexData = Data;
}

// Only the address is kept, so the indices must stay alive until the draws that use them.
// IndexIsStream tells this source from a stream object, and IndexData is left as it was.
void FPSPRenderInterface::SetIndexData(const void* Data, s32 InBaseIndex)
{
    IndexSource = Data;
    BaseIndex = InBaseIndex;
    IndexIsStream = 0;
}

void FPSPRenderInterface::SetIndexStream(void* Stream, s32 InBaseIndex)
{
    IndexSource = Stream;
    BaseIndex = InBaseIndex;
    IndexIsStream = 1;
    void* Data = nullptr;
    // No stream: the next draws take their vertices in order.
    if (Stream) static_cast<FIndexStreamInterface*>(Stream)->GetIndexPointer(&Data);
    IndexData = Data;
}

// Records the source without asking it for its data; the matching address comes separately through
// SetVertexFormat, which stores VertexData.
void FPSPRenderInterface::SetVertexData(void* Stream)
{
    VertexSources[0] = Stream;
    VertexStreamCount = 1;
    VertexDataSet = 1;
}

void FPSPRenderInterface::SetVertexFormat(const void* Data)
{
    VertexData = Data;
}

// Sends pending material state first, then chooses the path by IndexSource: with one set the draw
// is indexed, with null the vertices are taken in order. The last two arguments are ignored.
void FPSPRenderInterface::DrawPrimitive(s32 PrimitiveType, s32 First, s32 Count, s32, s32)
{
    // A refused draw sends nothing, not even the state it would have used.
    if (GlowMaskRefuses()) return;
    RenderState.RequestedStage = 0;
    RenderState.Apply();
    PrepareDraw();
    const s32 textureLayerUsed = 0;
    if (IndexSource)
    {
        check(textureLayerUsed == 0);
        DrawConvertedIndexed(PrimitiveType, First, Count);
    }
    else
        DrawConvertedStreams(PrimitiveType, First, Count, textureLayerUsed);
}

// Replays the recorded list under the current material state, so SetMaterial has to come first.
// DrawWithGlowStencil calls it once for the base pass, and DrawShinePass again for the shine
// layer.
void FPSPRenderInterface::CallDisplayList()
{
    if (GlowMaskRefuses()) return;
    if (FogPending && FogEnabled)
    {
        // DrawShinePass leaves the fog black and sets FogPending; the real colour goes back here,
        // before the next list. The last argument is the inverse of the fog's length: 300 to 2500
        // gives 1 / 2200.
        SendFog(FogColor, FogEnd, 1.0f / (FogEnd - FogStart));
        FogPending = 0;
    }
    check(m_displayList);
    if (!m_displayList) return;
    RenderState.RequestedStage = 0;
    RenderState.Apply();
    Reserve(8);
    // m_displayList is a byte offset into the offline block, not a pointer, and 0 stands for no
    // list.
    sceGuCallList(GPSPOfflineBlockBase + m_displayList);
}

// SkinnedSection must point to a TArray of FSkinBatch, since it is cast without a test. Nothing is
// drawn when PrepareDraw returns false.
void FPSPRenderInterface::DrawSkinnedPrimitive(void* SkinnedSection, const FMatrix* BoneMatrices)
{
    if (!PrepareDraw()) return;
    SwitchDrawLighting(LightingEnabled);
    RenderState.RequestedStage = 0;
    RenderState.Apply();
    if (!GPSPSkinConverter) GPSPSkinConverter = PSPSkinConverter::Create();
    PSPSkinConverter::DrawBatches(*static_cast<const TArray<FSkinBatch>*>(SkinnedSection), BoneMatrices);
}

// Loads a batch's material into RenderState for the DrawBatch that follows. The classes are
// compared exactly, so only a plain UTexture, or a UFinalBlend directly over one, is accepted; a
// subclass is refused. On 0 RenderState is untouched and still holds the previous material.
// ScratchRecords[0] is shared with ApplyStandardMaterial, so its contents do not survive either
// call.
s32 FPSPRenderInterface::SetBatchMaterialState(UMaterial* Material)
{
    PSPMaterialRecord& Record = ScratchRecords[0];
    Record.Init();
    UTexture* Texture = nullptr;
    if (Material && Material->GetClass() == UFinalBlend::StaticClass())
    {
        auto* Blend = static_cast<UFinalBlend*>(Material);
        if (!Blend->Material) return 0;
        if (Blend->Material->GetClass() != UTexture::StaticClass())
        {
            check(0);
            return 0;
        }
        Record.Flags |= PSPMaterialRecord::kFinalBlend;
        Record.BlendMode = Blend->BlendMode;
        // Sets or clears a bit, so the final blend also overrides flags that Init left on.
        const auto SetFlag = [&Record](u32 Flag, bool On)
        { Record.Flags = On ? (Record.Flags | Flag) : (Record.Flags & ~Flag); };
        SetFlag(PSPMaterialRecord::kDepthWrite, (Blend->FinalFlags & FBF_DepthWrite) != 0);
        Record.DepthTest = Blend->DepthTest;
        SetFlag(PSPMaterialRecord::kAlphaTest, (Blend->FinalFlags & FBF_AlphaTest) != 0);
        SetFlag(PSPMaterialRecord::kTwoSided, (Blend->FinalFlags & FBF_TwoSided) != 0);
        Record.AlphaRef = Blend->AlphaRef;
        Texture = static_cast<UTexture*>(Blend->Material);
    }
    else
    {
        if (!Material || Material->GetClass() != UTexture::StaticClass())
        {
            check(0);
            return 0;
        }
        Texture = static_cast<UTexture*>(Material);
    }

    if (Texture->TextureFlags & TF_Alpha)
    {
        // Alpha blending is only the default: a final blend that chose a mode, such as 4, keeps
        // it.
        if (Record.BlendMode == 0) Record.BlendMode = 2;
    }
    else if (Texture->TextureFlags & TF_Masked)
        Record.Flags |= PSPMaterialRecord::kAlphaTest;

    void* StageTexture = Texture->GetRenderInterface();
    // Apply binds a texture only when the requested stage differs from the bound one. Without this
    // reset, a new texture on stage 0 would never reach the GE.
    if (RenderState.BoundStage == 0 && RenderState.StageTexture[0] != StageTexture)
        RenderState.BoundStage = -1;
    RenderState.StageTexture[0] = StageTexture;

    Reserve(8);
    sceGuTexOffset(0.0f, 0.0f);
    // This only marks what differs from the cached state; the commands go out with the Apply in
    // DrawBatch.
    RenderState.SetFromMaterial(Record);
    return 1;
}

// Count is in primitives, not vertices. Ten triangles make 30 vertices and 720 bytes; ten sprites,
// given by two corners each, make 20 vertices and 480 bytes.
void FPSPRenderInterface::DrawBatch(const void* Vertices, s32 Triangles, s32 Count)
{
    RenderState.RequestedStage = 0;
    RenderState.Apply();
    const s32 Primitive = Triangles ? GU_TRIANGLES : GU_SPRITES;
    const s32 VertexCount = Triangles ? 3 * Count : 2 * Count;
    const s32 Bytes = kBatchVertexBytes * VertexCount;
    const void* Source = Vertices;
    if (!GPSPBatchVerticesInPlace)
    {
        // sceGuGetMemory takes its space from the display list itself, so the vertices count
        // against the list's room, with 16 bytes to spare.
        Reserve(Bytes + 16);
        void* Copy = sceGuGetMemory(static_cast<u32>(Bytes));
        if (!Copy) return; // the list has no room left; the host counts the loss
        std::memcpy(Copy, Vertices, static_cast<size_t>(Bytes));
        // The GE reads the vertices after this call returns. The copy lives as long as the list,
        // while vertices used in place must be kept unchanged by the caller until the GE is done.
        Source = Copy;
    }
    SwitchDrawLighting(LightingEnabled);
    Reserve(4);
    // A mask of 0 lets depth writes through, whatever Apply has just sent for the material.
    sceGuDepthMask(0);
    Reserve(kDrawBytes);
    sceGuDrawArray(Primitive, kBatchVertexType, VertexCount, nullptr, Source);
}

// Count is in triangles. The vertices are not copied, so they must stay in place until the GE has
// read them, and VertexType must describe their layout.
void FPSPRenderInterface::DrawTriangles(const void* Vertices, s32 Count, u32 VertexType)
{
    if (GlowMaskRefuses()) return;
    RenderState.RequestedStage = 0;
    RenderState.Apply();
    PrepareDraw();
    Reserve(kDrawBytes);
    sceGuDrawArray(GU_TRIANGLES, VertexType, 3 * Count, nullptr, Vertices);
}
