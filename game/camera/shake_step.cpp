// The scripted-sequence step that shakes the player camera for as long as
// it runs, and the pickup's distance cull.
#include "game/camera/player_cam.h"
#include "game/interactions.h"
#include "game/player/player_controller.h"

#include "engine/gameplay/scene_manager.h"
#include "engine/render/render_view.h"

namespace
{

// Pickups farther than 3000 units from the view are skipped.
constexpr float kPickupCullDistanceSquared = 9000000.0f;

// The camera of the scene's viewer: the affected actor when it is the
// game's player controller and its camera the game's; else null.
AKVTPlayerCam* SceneViewerCamera(ASceneManager* Scene)
{
    if (!Scene) return nullptr;
    const AKVTPlayerController* Viewer = AKVTPlayerController::CastObject(Scene->AffectedActor);
    return Viewer ? AKVTPlayerCam::CastObject(Viewer->PlayerCamera) : nullptr;
}

} // namespace

s32 AKVTPickup::IsOutOfGroupRange(FLevelRenderView* View)
{
    return SkipWhenFarFromView(this, View, kPickupCullDistanceSquared);
}

s32 UKVTSubActionCameraShake::Update(float Fraction, ASceneManager* Scene)
{
    if (!UMatSubAction::Update(Fraction, Scene)) return 0;
    if (Status != SASTATUS_Running && Status != SASTATUS_Ending)
    {
        ShakeFlags &= ~KVTSHAKESTEP_Started;
        return 1;
    }
    if (!(ShakeFlags & KVTSHAKESTEP_Started))
    {
        ShakeFlags |= KVTSHAKESTEP_Started;
        // The base's first float is the shake's duration; the shake loops
        // until the step ends.
        if (AKVTPlayerCam* Cam = SceneViewerCamera(Scene)) Cam->StartShake(1, Delay, Intensity);
    }
    if (Status == SASTATUS_Ending)
    {
        if (ShakeFlags & KVTSHAKESTEP_Started)
            if (AKVTPlayerCam* Cam = SceneViewerCamera(Scene)) Cam->StopShake();
        ShakeFlags &= ~KVTSHAKESTEP_Started;
    }
    return 0;
}

FString UKVTSubActionCameraShake::GetDebugString()
{
    return UMatSubAction::GetDebugString() + FString::Printf("Intensity : %f\n", double(Intensity));
}

FString UKVTSubActionCameraShake::GetParamLabel(s32 Index)
{
    return FString(Index == 0 ? "Intensity: " : "");
}

FString UKVTSubActionCameraShake::GetParamValue(s32 Index)
{
    return Index == 0 ? FString::Printf("%f", double(Intensity)) : FString("");
}
