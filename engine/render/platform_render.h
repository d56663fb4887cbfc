// What the engine asks of the console's render back end beyond the render
// interface: the transform state (matrices, the depth override and the
// texture and GE state switches the emitter pass needs), the glow
// colour palette and the offline display-list manager. The console layer
// installs its singletons in these pointers at start-up; the offline
// display lists install the palette, display-list and texture set-up hosts
// together when they are created for recording or loaded.
#pragma once

#include "core/containers/array.h"
#include "core/math/matrix.h"

class FLevelRenderView;
class UObject;
class UStaticMesh;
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

class FTransformStateHost
{
public:
    virtual ~FTransformStateHost() = default;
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
};

class FRenderPaletteHost
{
public:
    virtual ~FRenderPaletteHost() = default;
    // Entries are handed out from 255 downward; 0 when the palette is full.
    virtual s32 AddColor(u8 B, u8 G, u8 R, u8 A) = 0;
};

class FOfflineDisplayListHost
{
public:
    virtual ~FOfflineDisplayListHost() = default;
    // Frees a static-mesh instance's recorded data (count and capacity 0).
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
};

// Records a texture's set-up commands into the prepared render data at load
// time and answers the new 4-byte record that holds their position.
class UTexture;
class FTextureSetUpHost
{
public:
    virtual ~FTextureSetUpHost() = default;
    virtual u32* RecordTexture(UTexture* Texture) = 0;
};

// The console's static-mesh actor draw as engine code reaches it (the actor
// drawing, the level frame and the static-mesh group cannot include the
// console layer). The render device installs it while its render interface
// exists; a draw while none is installed (no render device) is a fatal check.
class FStaticMeshDrawHost
{
public:
    virtual ~FStaticMeshDrawHost() = default;
    // One static-mesh actor from its render record, with its light nodes.
    virtual void DrawStaticMeshActor(FActorRenderRecord* Record, FLevelRenderView* View, FLightNode* Lights,
                                     UStaticMesh* Mesh) = 0;
};

extern FTransformStateHost* GTransformState;
extern FRenderPaletteHost* GRenderPalette;
extern FOfflineDisplayListHost* GOfflineDisplayLists;
extern FTextureSetUpHost* GTextureSetUp;
extern FStaticMeshDrawHost* GStaticMeshDrawHost;
