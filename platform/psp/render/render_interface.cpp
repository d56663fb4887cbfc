/*
 * Runs the render interface's life, its frame bracket and the state it holds between draws. The
 * constructor prepares the material records and applicators, Init resets the members, and PSPInit
 * starts the display-list manager and sends the GE its base state. BeginFrame then opens a list
 * and EndFrame closes it; the methods here that write GE commands reserve their bytes first and
 * need an open list. The remaining setters store values or forward to the transform and
 * render-state members.
 */
#include "platform/psp/render/render_interface.h"

#include "core/core_startup.h"

#include "core/base/address_word.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/memory/allocator.h"
#include "engine/runtime/devices.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/psp/base/host_pipe.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/render/render_ge_helpers.h"
#include "platform/psp/render/render_materials.h"

using namespace psp_render;

FPSPRenderInterface* GPSPRenderInterface = nullptr;
// Made on the heap a soft restart rebuilds; the next pass's start makes it again.
static const bool GRenderInterfaceForgotten =
    (appForgetAtRestart([] { GPSPRenderInterface = nullptr; }), true);

s32 GPSPLightingEnabled = 1;
// Static, and Init leaves it alone, so a rebuilt interface does not repeat BeginFrame's first
// clear.
s32 FPSPRenderInterface::GFirstFrameDone = 0;
s32 FPSPRenderInterface::GTextureFunctionLost = 0;
u8 GSilhouetteFogColor[4] = {0, 0, 0, 255};
float GStaticMeshZeroVector[3] = {0.0f, 0.0f, 0.0f};

namespace
{
constexpr s32 kClearBytes = 416;
constexpr s32 kStartupClearBytes = 56;
constexpr s32 kGlobalColorBytes = 16;
constexpr u32 kMaxClearDepth = 0xFFFF;

// Sends each clear as a list of its own, then opens a fresh one, so the caller has an open list
// before and after.
void ClearStartup(s32 Flags)
{
    Reserve(kStartupClearBytes);
    sceGuClearColor(0);
    sceGuClearStencil(0);
    sceGuClearDepth(0);
    sceGuClear(Flags);
    PSPDisplayListManager::Finish();
    PSPDisplayListManager::Start();
}
} // namespace

FPSPRenderInterface::FPSPRenderInterface(UPSPRenderDevice* InDevice) : Device(InDevice)
{
    for (PSPMaterialRecord& Record : ScratchRecords)
        Record.Init();
    // Init copies entries of Applicators into its table, so they are installed here, before it
    // runs.
    InstallMaterialApplicators(*this);
    RenderState.Init();
    RenderState.Invalidate();
}

FPSPRenderInterface::~FPSPRenderInterface()
{
    ReleaseMaterialApplicators(*this);
    // Frees what FlushCaches has not already released; the map itself dies with the object.
    for (auto& Pair : CacheMap.Pairs)
        GAllocator->Free(Pair.Value);
}

s32 FPSPRenderInterface::Init()
{
    FrameCount = 0;
    m_displayList = 0;
    NumActiveLights = 0;
    StateDepth = 0;
    Viewport = nullptr;
    FogEnabled = 0;
    FogPending = 0;
    for (PSPMaterialApplicator*& Entry : ApplicatorTable)
        Entry = nullptr;
    // The standard applicator in 0 and 2, the glow mask in 7, the silhouette
    // in 17; the other entries stay empty (6 and 12 are only modes that the
    // actor and sprite drawing test for).
    ApplicatorTable[0] = ApplicatorTable[2] = Applicators[0];
    ApplicatorTable[7] = Applicators[1];
    ApplicatorTable[17] = Applicators[2];
    CurrentApplicatorIndex = 0;
    CurrentApplicator = ApplicatorTable[0];
    MaterialApplied = 0;
    return 1;
}

void FPSPRenderInterface::PSPInit()
{
    PSPDisplayListManager::Init();
    PSPDisplayListManager::Start();

    SwitchState(GU_STENCIL_TEST, true);
    Reserve(4);
    // A pixel that fails the depth test keeps its stencil byte and one that passes takes the
    // reference; DrawGlow later reads that byte as the glow index.
    sceGuStencilOp(GU_REPLACE, GU_KEEP, GU_REPLACE);

    Reserve(12);
    sceGuDrawBuffer(GU_PSM_8888, PSPDisplayListManager::kDrawBufferOffset,
                    PSPDisplayListManager::kBufferWidth);
    Reserve(8);
    sceGuDepthBuffer(PSPDisplayListManager::kDepthBufferOffset, PSPDisplayListManager::kBufferWidth);
    sceGuDispBuffer(kScreenWidth, kScreenHeight, PSPDisplayListManager::kDrawBufferOffset,
                    PSPDisplayListManager::kBufferWidth);

    Reserve(4);
    sceGuShadeModel(GU_SMOOTH);
    Reserve(8);
    sceGuAmbient(0xFFFFFFFF);
    Reserve(8);
    sceGuMaterial(GU_AMBIENT, 0xFF000000);
    Reserve(4);
    sceGuMaterial(GU_DIFFUSE, 0xFFFFFFFF);
    Reserve(4);
    sceGuColorMaterial(GU_AMBIENT);

    SwitchState(GU_FRAGMENT_2X, true);
    SwitchState(GU_CLIP_PLANES, true);
    Reserve(8);
    // The offset is 2048 - 240 = 1808 across and 2048 - 136 = 1912 down, so the GE-space centre
    // 2048 lands on pixel (240, 136).
    sceGuOffset(kGuardCentre - kScreenWidth / 2, kGuardCentre - kScreenHeight / 2);
    Reserve(16);
    sceGuViewport(kGuardCentre, kGuardCentre, kScreenWidth, kScreenHeight);
    // Inverted: larger values are nearer.
    Reserve(16);
    sceGuDepthRange(65535, 0);

    SwitchState(GU_ALPHA_TEST, true);
    Reserve(4);
    sceGuAlphaFunc(GU_ALWAYS, 0, 0xFF);
    static const s32 Dither[16] = {-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2};
    Reserve(16);
    sceGuSetDither(Dither);
    SwitchState(GU_DITHER, false);

    SwitchState(GU_TEXTURE_2D, true);
    Reserve(4);
    sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
    Reserve(8);
    sceGuScissor(0, 0, kScreenWidth, kScreenHeight);
    SwitchState(GU_SCISSOR_TEST, true);
    Reserve(4);
    sceGuTexLevelMode(GU_TEXTURE_SLOPE, -6.0f);
    Reserve(4);
    sceGuTexSlope(0.3f);
    Reserve(4);
    sceGuTexFilter(GU_LINEAR, GU_LINEAR);
    Reserve(4);
    // Unshifted and masked to 8 bits: DrawGlow and the grey ramps of DrawScreenEffect return to
    // this setting after changing it.
    sceGuClutMode(GU_PSM_8888, 0, 255, 0);

    const PSPMatrix Identity = PSPMatrix::Identity();
    for (s32 Type : {GU_VIEW, GU_MODEL, GU_PROJECTION})
    {
        Reserve(kMatrixBytes);
        sceGuSetMatrix(Type, &Identity.M[0][0]);
    }

    if (!GUseMemoryImage)
    {
        ClearStartup(GU_COLOR_BUFFER_BIT | GU_STENCIL_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
        ClearStartup(GU_COLOR_BUFFER_BIT);
    }

    sceGuDisplay(1);
    PSPDisplayListManager::Finish();
    PSPDisplayListManager::Start();
    PSPDisplayListManager::Finish();
    // Blocks until the display reports a frame buffer, sleeping until the next vertical blank
    // between tries.
    for (;;)
    {
        void* Top = nullptr;
        s32 Width = 0, Format = 0;
        sceDisplayGetFrameBuf(&Top, &Width, &Format, PSP_DISPLAY_SETBUF_IMMEDIATE);
        if (Top) break;
        sceDisplayWaitVblankStart();
    }
    // The GE reads main memory, not the processor's cache, so data written so far is pushed out to
    // it.
    sceKernelDcacheWritebackAll();
}

void FPSPRenderInterface::BeginFrame(UViewport* InViewport)
{
    if (GNetworkDevice) GNetworkDevice->TickNetwork();
    PSPDisplayListManager::Start();
    Time = appClockSeconds();
    DeltaTime = Time - LastTime;
    // LastTime takes the real clock, not the clamped step, so a long pause yields one frame of
    // kMaxDeltaTime and is not carried into the next.
    if (DeltaTime > kMaxDeltaTime) DeltaTime = kMaxDeltaTime;
    LastTime = Time;
    Viewport = InViewport;
    if (!GFirstFrameDone)
    {
        GFirstFrameDone = 1;
        ClearBuffers(1, 0, 1, 0);
    }
    // A re-initialised library modulates by the texel's colour alone: the
    // UI's glyphs and every texture with alpha would draw as solid blocks.
    if (GTextureFunctionLost)
    {
        GTextureFunctionLost = 0;
        Reserve(4);
        sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
    }
}

void FPSPRenderInterface::EndFrame()
{
    ++FrameCount;
    PSPDisplayListManager::Finish();
}

void FPSPRenderInterface::Term()
{
    PSPDisplayListManager::Term();
}

void FPSPRenderInterface::FlushCaches()
{
    for (auto& Pair : CacheMap.Pairs)
        GAllocator->Free(Pair.Value);
    // Without this the next flush or the destructor would free the same blocks again.
    CacheMap.Empty();
}

void FPSPRenderInterface::ClearBuffers(s32 ClearColor, u32 Color, s32 ClearDepth, u32 Depth)
{
    s32 Flags = GU_FAST_CLEAR_BIT;
    if (ClearColor)
    {
        // sceGuClearColor and sceGuClearDepth only set values that sceGuClear uses, so the
        // reservation comes just before the call that writes commands.
        sceGuClearColor(Color);
        Flags |= GU_COLOR_BUFFER_BIT;
    }
    if (ClearDepth)
    {
        // A larger depth is clamped, not cut to its low 16 bits: 0x12345 becomes 0xFFFF, not
        // 0x2345.
        sceGuClearDepth(Depth < kMaxClearDepth ? Depth : kMaxClearDepth);
        Flags |= GU_DEPTH_BUFFER_BIT;
    }
    Reserve(kClearBytes);
    sceGuClear(Flags);
}

// The float and the last two arguments are ignored: depth goes to 0, the far end of the inverted
// range.
void FPSPRenderInterface::Clear(s32 ClearColor, FColor Color, s32 ClearDepth, float, s32, u32)
{
    // Without the depth flag (as the camera views call it) nothing is cleared.
    if (ClearDepth) ClearBuffers(ClearColor, Color.DWord(), 1, 0);
}

void FPSPRenderInterface::PushState()
{
    // Tested before the write, so the index stays at or below kMaxSavedStates - 1. Only the
    // transform is saved, not the render state.
    if (StateDepth > kMaxSavedStates - 1) check(0);
    StateStack[StateDepth++] = Transform;
}

void FPSPRenderInterface::PopState()
{
    // Needs a matching PushState. The copy restores the members alone; Reapply brings the restored
    // transform back into force.
    Transform = StateStack[--StateDepth];
    Transform.Reapply();
}

void FPSPRenderInterface::SetGlobalColor(u32 PackedColor)
{
    // The level frame's flat-frame flag is read here too: a flat frame hands its
    // flat colour to slot 83, which does nothing on this console, so the four
    // colours sent are the same with the flag set or clear.
    Reserve(kGlobalColorBytes);
    // The colour goes in as emission, with ambient and specular black; its alpha is dropped, so
    // 0x80123456 becomes 0xFF123456.
    sceGuSendCommandi(host::ge::EMC, (PackedColor & 0xFFFFFF) | 0xFF000000);
    sceGuSendCommandi(host::ge::DMC, 0xFFFFFF);
    sceGuSendCommandi(host::ge::AMC, 0);
    sceGuSendCommandi(host::ge::SMC, 0);
}

void FPSPRenderInterface::SetLighting(s32 Enabled, u32 Parameter, s32 InStageOneTexture)
{
    LightingEnabled = Enabled;
    LightingParam = Parameter;
    StageOneTexture = InStageOneTexture;
}

void FPSPRenderInterface::SetTransform(s32 TransformType, const FMatrix& Matrix)
{
    Transform.SetTransform(TransformType, Matrix);
}

void FPSPRenderInterface::GetTransform(s32 TransformType, FMatrix& Matrix)
{
    Transform.GetTransform(TransformType, Matrix);
}

void FPSPRenderInterface::EnableDepthOverride()
{
    Transform.EnableDepthOverride();
}

void FPSPRenderInterface::DisableDepthOverride()
{
    Transform.DisableDepthOverride();
}

// Call after changing GE state behind the cache, as DrawScreenFlash does with its direct blend and
// depth commands.
void FPSPRenderInterface::InvalidateState()
{
    RenderState.Invalidate();
}

void FPSPRenderInterface::DrawRectangles(s32, const void*)
{
    check(0);
}

void FPSPRenderInterface::NotifyHostTool(u32 ZoneWord)
{
    NotifyDialerZone(appWordToPointer<AZoneInfo>(ZoneWord));
}
