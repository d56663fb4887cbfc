/*
 * Thin dispatch layer that lets the engine reach the console's drawing code through one back-end
 * object. Drawing calls go to the global render interface or add GE commands to the frame's list,
 * while load-time calls go to the offline-list singleton or the palette. Code that writes GE words
 * itself reserves their bytes with the display list manager first. Callers are expected to consult
 * Parts before using a group, because most forwarders dereference their target without a test.
 */
#include "platform/psp/render/render_backend.h"

#include "core/base/trace.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/black_frame.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/render/render_palette.h"

FPSPRenderBackend GPSPRenderBackend;

namespace
{
constexpr u32 kDrawingParts =
    RBP_TransformState | RBP_EffectDraw | RBP_SkinnedDraw | RBP_StaticMeshDraw | RBP_FrameClear;
constexpr u32 kOfflineListParts = RBP_Palette | RBP_OfflineLists | RBP_TextureSetUp;

// A GE command word: the operation in the top byte, its argument below.
void Send(u32 Word)
{
    // For example, 0x12345678 is sent as command 0x12 with argument 0x345678.
    sceGuSendCommandi(s32(Word >> 24), Word & 0xFFFFFFu);
}

PSPRenderOfflineDisplayList* Lists()
{
    // Looked up on each call rather than kept, so creating or destroying the singleton takes
    // effect at once.
    return PSPRenderOfflineDisplayList::GetSingleton();
}
} // namespace

u32 FPSPRenderBackend::Parts()
{
    // The two groups are independent: with offline lists but no render interface, only the
    // load-time bits are reported.
    return (GPSPRenderInterface ? kDrawingParts : 0u) | (Lists() ? kOfflineListParts : 0u);
}

// --- Transform state, forwarded to the render interface or written into the frame's list.

void FPSPRenderBackend::SetTransform(s32 Slot, const FMatrix& Matrix)
{
    GPSPRenderInterface->SetTransform(Slot, Matrix);
}

void FPSPRenderBackend::EnableDepthOverride()
{
    GPSPRenderInterface->EnableDepthOverride();
}

void FPSPRenderBackend::DisableDepthOverride()
{
    GPSPRenderInterface->DisableDepthOverride();
}

void FPSPRenderBackend::SetTextureFilter(s32 Nearest)
{
    // One mode serves both minification and magnification.
    const s32 Mode = Nearest ? GU_NEAREST : GU_LINEAR;
    PSPDisplayListManager::ReserveCommandBytes(4);
    sceGuTexFilter(Mode, Mode);
}

void FPSPRenderBackend::ResetTextureTransform()
{
    // Eight bytes are two GE words, one each for U and V; the scale below needs the same.
    PSPDisplayListManager::ReserveCommandBytes(8);
    sceGuTexOffset(0.0f, 0.0f);
    PSPDisplayListManager::ReserveCommandBytes(8);
    sceGuTexScale(1.0f, 1.0f);
}

s32 FPSPRenderBackend::GetGeState(s32 State)
{
    return sceGuGetStatus(State);
}

void FPSPRenderBackend::SwitchGeState(s32 State, s32 On)
{
    PSPDisplayListManager::SwitchState(State, On != 0);
}

void FPSPRenderBackend::SetColorDoubling(s32 bEnabled)
{
    PSPDisplayListManager::SwitchState(GU_FRAGMENT_2X, bEnabled != 0);
}

// --- The particle and trail drawing's stencil function and in-place triangles.

void FPSPRenderBackend::SetStencilAlways(s32 Reference, s32 Mask)
{
    // The test passes for every pixel, so Reference matters only as the value a replace operation
    // stores.
    PSPDisplayListManager::ReserveCommandBytes(4);
    sceGuStencilFunc(GU_ALWAYS, Reference, Mask);
}

void FPSPRenderBackend::DrawTriangles(const void* Vertices, s32 Count, u32 VertexType)
{
    GPSPRenderInterface->DrawTriangles(Vertices, Count, VertexType);
}

// --- Skinned drawing: GE words under the list's budget, the state through the state cache.

bool FPSPRenderBackend::IsDrawingStarted()
{
    return PSPDisplayListManager::m_bDrawingStarted != 0;
}

void FPSPRenderBackend::QueueCommand(u32 Word)
{
    PSPDisplayListManager::ReserveCommandBytes(4);
    Send(Word);
}

void FPSPRenderBackend::QueueCommands4(const u32 (&Words)[4])
{
    // One reservation covers all four words (4 x 4 bytes), so none is needed between them.
    PSPDisplayListManager::ReserveCommandBytes(16);
    for (u32 Word : Words)
        Send(Word);
}

void FPSPRenderBackend::SetRenderState(u8 BlendMode, u32 SetFlags, u32 ClearFlags)
{
    if (!GPSPRenderInterface) return;
    PSPRenderState& State = GPSPRenderInterface->RenderState;
    // Edits go to a copy, leaving the cached record unchanged until SetFromMaterial receives the
    // new one.
    PSPMaterialRecord Record = State.Cached;
    Record.BlendMode = BlendMode;
    // Clearing wins where both masks name a bit: flags 1, set 6 and clear 2 give 7 and then 5.
    Record.Flags = (Record.Flags | SetFlags) & ~ClearFlags;
    State.SetFromMaterial(Record);
}

// --- Static-mesh actors, handed to the render interface.

void FPSPRenderBackend::DrawStaticMeshActor(FActorRenderRecord* Record, FLevelRenderView* View,
                                            FLightNode* Lights, UStaticMesh* Mesh)
{
    check(GPSPRenderInterface);
    if (GPSPRenderInterface) GPSPRenderInterface->DrawStaticMeshActor(Record, View, Lights, Mesh);
}

// The leading :: selects the free function; without it the method would call itself endlessly.
void FPSPRenderBackend::ClearFrameToBlack()
{
    ::ClearFrameToBlack();
}

// --- Load time: the glow palette, the offline display lists and the texture set-up.

s32 FPSPRenderBackend::AddColor(u8 B, u8 G, u8 R, u8 A)
{
    return PSPRenderPalette::GetInstance()->AddColor(B, G, R, A);
}

void FPSPRenderBackend::ReleaseInstanceData(FArray& Data)
{
    Lists()->ReleaseInstanceData(Data);
}

// The archive is read in sequence, so skipping a mesh would give later ones the wrong offsets.
void FPSPRenderBackend::RegisterLinkListMesh(UStaticMesh* Mesh)
{
    Lists()->RegisterLinkListMesh(Mesh);
}

void FPSPRenderBackend::BuildStaticMesh(UStaticMesh* Mesh, float InverseScale, bool bCompress)
{
    Lists()->BuildStaticMesh(Mesh, InverseScale, bCompress);
}

// Must follow BuildStaticMesh for the same mesh, since it ends by releasing the engine's vertices
// and indices.
void FPSPRenderBackend::FinishStaticMesh(UStaticMesh* Mesh)
{
    Lists()->FinishStaticMesh(Mesh);
}

u32* FPSPRenderBackend::RecordTexture(UTexture* Texture)
{
    return Lists()->RecordTextureSetup(Texture);
}
