// The console's render back end as the engine reaches it, beyond the render
// interface: one object that the render device's layer implements and
// installs in GRenderBackend. Its parts come and go with what stands behind
// them: the drawing parts live while the device's render interface exists,
// the load-time parts (glow palette, offline display lists, texture set-up)
// while the offline display lists exist. The engine asks for the parts it
// needs through RenderBackendFor and leaves its work undone (or fails its
// check) when they are not there: tools and tests run without a back end.
//
// Costs: one virtual call per operation; the drawing parts each write one
// or a few budgeted GE commands into the frame's display list.
#pragma once

#include "core/containers/array.h"
#include "core/math/matrix.h"

class FLevelRenderView;
class UObject;
class UStaticMesh;
class UTexture;
struct FActorRenderRecord;
struct FLightNode;

// A mesh's or a mesh instance's display-list record (a static mesh holds its
// own in m_displayList): word 0 the offset of the mesh's recorded list, words
// 1 and 2 the static-mesh build's, word 3 whether the whole-mesh list may be
// used (a mesh; the static-mesh drawing chooses its path by it) or the
// instance's own list offset.
struct PSPMeshDisplayList
{
    u32 ListOffset = 0;
    u32 BuildWords[2] = {0, 0};
    u32 m_MeshDisplayList = 0;
};
static_assert(sizeof(PSPMeshDisplayList) == 16);

// A mesh section's recorded list: its offset in the offline block and the
// address word of its converted index block (0 when the offsets were loaded
// rather than built).
struct PSPSectionDisplayList
{
    u32 ListOffset = 0;
    u32 IndexBlock = 0;
};
static_assert(sizeof(PSPSectionDisplayList) == 8);

// The parts of the back end, as bits of FRenderBackend::Parts.
enum ERenderBackendPart : u32
{
    RBP_TransformState = 1u << 0,
    RBP_EffectDraw = 1u << 1,
    RBP_SkinnedDraw = 1u << 2,
    RBP_StaticMeshDraw = 1u << 3,
    RBP_FrameClear = 1u << 4,
    RBP_Palette = 1u << 5,
    RBP_OfflineLists = 1u << 6,
    RBP_TextureSetUp = 1u << 7,
};

class FRenderBackend
{
public:
    virtual ~FRenderBackend() = default;
    // The ERenderBackendPart bits of the parts that work now; the engine
    // calls no operation of a part that is not among them.
    virtual u32 Parts() = 0;

    // Transform state: matrices, the depth override and the texture and GE
    // state switches the emitter and overlay passes need.
    virtual void SetTransform(s32 Slot, const FMatrix& Matrix) = 0;
    virtual void EnableDepthOverride() = 0;
    virtual void DisableDepthOverride() = 0;
    // One GE texture-filter command in the frame's list: nearest filtering for
    // minification and magnification, or linear for both.
    virtual void SetTextureFilter(s32 Nearest) = 0;
    // Texture offset (0, 0) and scale (1, 1) in the frame's list; with no
    // list open, the display-list manager's fatal check.
    virtual void ResetTextureTransform() = 0;
    // Whether GE state State is on; switching it is one budgeted command.
    virtual s32 GetGeState(s32 State) = 0;
    virtual void SwitchGeState(s32 State, s32 On) = 0;
    // The GE's colour doubling switched on or off in the frame's list.
    virtual void SetColorDoubling(s32 bEnabled) = 0;

    // Effect drawing (particles and ribbon trails). The stencil test passes
    // always, with Reference and Mask; four bytes of the frame's list (a full
    // list is finished and a new one started first; no open list is the
    // display-list manager's fatal check).
    virtual void SetStencilAlways(s32 Reference, s32 Mask) = 0;
    // Count triangles of VertexType vertices, drawn in place (not copied).
    virtual void DrawTriangles(const void* Vertices, s32 Count, u32 VertexType) = 0;

    // Skinned drawing's set-up of the frame's list. Whether the list is open.
    virtual bool IsDrawingStarted() = 0;
    // Queue GE command words; a list too full for them is finished and a new
    // one started first.
    virtual void QueueCommand(u32 Word) = 0;
    virtual void QueueCommands4(const u32 (&Words)[4]) = 0;
    // The render-state cache's blend mode and flag bits, as a material sets
    // them (flags to set, then flags to clear).
    virtual void SetRenderState(u8 BlendMode, u32 SetFlags, u32 ClearFlags) = 0;

    // Static-mesh drawing (the actor drawing, the level frame and the
    // static-mesh group): one static-mesh actor from its render record, with
    // its light nodes.
    virtual void DrawStaticMeshActor(FActorRenderRecord* Record, FLevelRenderView* View, FLightNode* Lights,
                                     UStaticMesh* Mesh) = 0;

    // The single-player build's black frame: the frame cleared to black
    // inside the display list, its space reserved first.
    virtual void ClearFrameToBlack() = 0;

    // The glow colour palette. Entries are handed out from 255 downward; 0
    // when the palette is full.
    virtual s32 AddColor(u8 B, u8 G, u8 R, u8 A) = 0;

    // Offline display lists. Frees a static-mesh instance's recorded data
    // (count and capacity 0).
    virtual void ReleaseInstanceData(FArray& Data) = 0;
    // A static mesh just loaded: its link-list registration, its registration
    // as rain, or its build with the vertex compression scale (the inverse of
    // its position scale). Rain meshes are never converted or recorded (the
    // mesh's finishing step skips them too), so their registration does
    // nothing and they keep their engine vertex and index data.
    virtual void RegisterLinkListMesh(UStaticMesh* Mesh) = 0;
    virtual void RegisterRainMesh(UStaticMesh* Mesh) { (void)Mesh; }
    virtual void BuildStaticMesh(UStaticMesh* Mesh, float InverseScale, bool bCompress) = 0;
    // The finishing step after the mesh's load (its triangle rebuild).
    virtual void FinishStaticMesh(UStaticMesh* Mesh) = 0;
    // The map load prepares every actor's static mesh and static-mesh
    // instance (either may be null) for drawing. Stand-in: does nothing until
    // the console's static-mesh drawing records the instance's own list here.
    virtual void RegisterActorMesh(UStaticMesh* Mesh, UObject* Instance) { (void)Mesh, (void)Instance; }

    // Texture set-up: records a texture's set-up commands into the prepared
    // render data at load time and answers the new 4-byte record that holds
    // their position.
    virtual u32* RecordTexture(UTexture* Texture) = 0;
};

// The installed back end, or null (tools, tests without one).
extern FRenderBackend* GRenderBackend;

// The back end when every part in Needed works now, else null.
inline FRenderBackend* RenderBackendFor(u32 Needed)
{
    return GRenderBackend && (GRenderBackend->Parts() & Needed) == Needed ? GRenderBackend : nullptr;
}

// GE state numbers the effect drawing switches through the transform state.
constexpr s32 kGeStencilTest = 3;
constexpr s32 kGeLighting = 10;
