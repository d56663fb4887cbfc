// The ribbon-trail manager's bone look-up, vertex fill and palette native,
// and the radial blur's fade and its natives.
#include "core/base/trace.h"
#include "core/memory/allocator.h"
#include "engine/actor/actor.h"
#include "engine/actor/actor_natives.h"
#include "engine/gameplay/info.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/render/platform_render.h"
#include "engine/world/ai_support.h"
#include "engine/world/level.h"

#include <cstdint>
#include <cstring>

// FillTrailVertices writes from the first vertex on each call, so one trail's vertices last only
// until the next fill.
FTrailVertexBuffer TrailVertexBuffer;

namespace
{
constexpr uintptr_t kTrailBufferAlignment = 64;
void* GTrailBufferBlock = nullptr; // what the allocator handed out, below the aligned vertices

// Makes room for Count vertices; false when the allocation fails.
bool ReserveTrailVertices(s32 Count)
{
    if (Count <= TrailVertexBuffer.Capacity) return true;
    // The 63 spare bytes leave room to round the start up to a 64-byte boundary wherever the block
    // lands.
    void* Block = GAllocator->Malloc(u32(Count) * sizeof(FTrailVertex) + kTrailBufferAlignment - 1,
                                     "TrailVertexBuffer");
    if (!Block) return false;
    // The old block goes only once the new one is in hand, so a failed allocation leaves the
    // buffer usable at its former size. Old vertices are not copied, as the caller rewrites them.
    if (GTrailBufferBlock) GAllocator->Free(GTrailBufferBlock);
    GTrailBufferBlock = Block;
    // A block at 0x1010 gives 0x104F after the addition and 0x1040 after the mask. Free needs the
    // unrounded address, which is why GTrailBufferBlock is kept apart.
    const uintptr_t Aligned =
        (reinterpret_cast<uintptr_t>(Block) + kTrailBufferAlignment - 1) & ~(kTrailBufferAlignment - 1);
    TrailVertexBuffer.Vertices = reinterpret_cast<FTrailVertex*>(Aligned);
    TrailVertexBuffer.Capacity = Count;
    return true;
}

// Trails keep raw actor pointers: the purge clears those of actors it is
// about to free.
void ClearTrailActors(ULevel* Level)
{
    ALevelInfo* Info = ALevelInfo::CastObject(Level->LevelInfoActor());
    URibbonTrailManager* Manager = Info ? Info->RibbonTrailManager : nullptr;
    if (!Manager) return;
    // Only the actor pointer is cleared; the row stays in TrailRows.
    for (FRibbonTrail& Trail : Manager->TrailRows)
        if (Trail.Actor && IsDeleted(Trail.Actor)) Trail.Actor = nullptr;
}
// The comma expression gives the constant a value, so the hook is registered during static
// initialisation.
const bool GTrailPurgeHookRegistered = (RegisterPurgeClearHook(ClearTrailActors), true);
} // namespace

s32 URibbonTrailManager::GetBoneIndex(AActor* Actor, FName Bone)
{
    // A null actor and an actor without a skeletal instance both give -1.
    USkeletalMeshInstance* Instance = Actor ? Actor->GetSkeletalInstance() : nullptr;
    return Instance ? Instance->FindBoneIndex(Bone) : -1;
}

// Turns one trail's ring into vertex pairs, walking back from the slot before Head, and returns
// the vertex count. Row must be a valid index, since it is not tested here. Zero means an empty
// trail or no memory.
s32 URibbonTrailManager::FillTrailVertices(s32 Row)
{
    const FRibbonTrail& Trail = TrailRows[Row];
    // The buffer holds the whole ring, so a point count past the ring (which
    // the update never makes) cannot write past it either.
    const s32 Pairs = Trail.PointCount < Trail.Capacity ? Trail.PointCount : Trail.Capacity;
    const s32 Count = 2 * Pairs;
    // Room is reserved for the full ring, not the current points, so a trail that gains points
    // does not reallocate.
    if (Count <= 0 || !ReserveTrailVertices(2 * Trail.Capacity)) return 0;
    // Colour bytes 0x11, 0x22, 0x33, 0x44 in index order pack to 0x44112233.
    const u32 Color = u32(Trail.Color[2]) | (u32(Trail.Color[1]) << 8) | (u32(Trail.Color[0]) << 16) |
                      (u32(Trail.Color[3]) << 24);
    s32 j = Trail.Head;
    FTrailVertex* Out = TrailVertexBuffer.Vertices;
    for (s32 i = 0; i < Count; i += 2)
    {
        // With Head 0 and Capacity 8 the walk starts at slot 7, then 6.
        if (--j < 0) j = Trail.Capacity - 1;
        // Count is at least 2 here, so the divisor is never zero. Three pairs get V 1.0, 0.6 and
        // 0.2.
        const float V = 1.0f - float(i) / float(Count - 1);
        Out[i] = {Trail.Points[2 * j], Color, 0.0f, V, 0};
        Out[i + 1] = {Trail.Points[2 * j + 1], Color, 1.0f, V, 0};
    }
    return Count;
}

u32 URibbonTrailManager::execAddPaletteColor(FScriptFrame& Stack, void* Result)
{
    u8 Local[16];
    const FColor Color = ReadStructRefAs<FColor>(Stack, Local);
    FinishParms(Stack);
    FRenderBackend* Palette = RenderBackendFor(RBP_Palette);
    check(Palette);
    // If a null palette gets past the check, the script receives index 0.
    const s32 Index = Palette ? Palette->AddColor(Color.B, Color.G, Color.R, Color.A) : 0;
    return WriteResult(Result, Index);
}
IMPLEMENT_INDEX_NATIVE(URibbonTrailManager, AddPaletteColor, 1607)

// ---------------------------------------------------------------------------
// Radial blur.

void URadialBlurManager::StartFade(float Target, float Duration, s32 bReturnOnce, s32 bOffAtEnd)
{
    // A request made during a fade is dropped whole, options included, until UpdateFade clears
    // BLUR_Fading.
    if (BlurFlags & BLUR_Fading) return;
    // Kept as the target of the way back when bReturnOnce is set.
    FadeStart = Intensity;
    FadeTarget = Target;
    FadeDuration = FadeTimeLeft = Duration;
    // Both option bits are cleared first, so an earlier fade's choices do not carry over.
    BlurFlags = (BlurFlags & ~u32(BLUR_ReturnOnce | BLUR_OffAtEnd)) | BLUR_Fading |
                (bReturnOnce ? u32(BLUR_ReturnOnce) : 0u) | (bOffAtEnd ? u32(BLUR_OffAtEnd) : 0u);
}

void URadialBlurManager::SetColor(const FColor& Color, s32 bColorMode)
{
    // The size is BlurColor's, so FColor must be at least that large.
    std::memcpy(BlurColor, &Color, sizeof(BlurColor));
    BlurFlags = (BlurFlags & ~u32(BLUR_ColorMode)) | (bColorMode ? u32(BLUR_ColorMode) : 0u);
}

void URadialBlurManager::UpdateFade()
{
    if (!(BlurFlags & BLUR_Fading)) return;
    // One step a frame: a loop here never ended on a paused frame (delta 0).
    if (FadeTimeLeft > 0.0f)
    {
        check(LevelInfo);
        const float Delta = LevelInfo ? LevelInfo->GetFrameDeltaTime() : 0.0f;
        // Remaining distance over remaining time keeps the pace even: from 0.2 to 0.8 with 2 s
        // left, a 0.5 s frame steps 0.15 to 0.35, and the next such frame steps 0.15 again.
        LastStep = (FadeTarget - Intensity) / FadeTimeLeft * Delta;
        const float Next = Intensity + LastStep;
        Intensity = Next < 0.0f ? 0.0f : (Next > 1.0f ? 1.0f : Next);
        FadeTimeLeft -= Delta;
    }
    if (FadeTimeLeft > 0.0f) return;
    // The way back reuses FadeDuration and leaves BLUR_Fading set, so later calls carry it out.
    // Clearing BLUR_ReturnOnce makes the next arrival the end.
    if (BlurFlags & BLUR_ReturnOnce)
    {
        FadeTarget = FadeStart;
        FadeTimeLeft = FadeDuration;
        BlurFlags &= ~u32(BLUR_ReturnOnce);
        return;
    }
    // Reached only after the way back, if there was one, so BLUR_OffAtEnd cannot switch the blur
    // off at the halfway point.
    BlurFlags &= ~u32(BLUR_Fading | BLUR_EffectMode);
    if (BlurFlags & BLUR_OffAtEnd) BlurFlags &= ~u32(BLUR_Active);
}

u32 URadialBlurManager::execEnable(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    Enable();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(URadialBlurManager, Enable, 1610)

u32 URadialBlurManager::execSetEffectMode(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    SetEffectMode();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(URadialBlurManager, SetEffectMode, 1611)

u32 URadialBlurManager::execStartFade(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The reads take their values from one script frame, so their order must match the script's
    // parameter order, with FinishParms after the last.
    const float Target = ReadParamOr<float>(Stack, 0.0f);
    const float Duration = ReadParamOr<float>(Stack, 0.0f);
    const s32 bReturnOnce = ReadParamOr<s32>(Stack, 0);
    const s32 bOffAtEnd = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    StartFade(Target, Duration, bReturnOnce, bOffAtEnd);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(URadialBlurManager, StartFade, 1612)

u32 URadialBlurManager::execSetColor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8 Local[16];
    const FColor Color = ReadStructRefAs<FColor>(Stack, Local);
    const s32 bColorMode = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    SetColor(Color, bColorMode);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(URadialBlurManager, SetColor, 1613)
