// The engine package's native class table: every native class of the
// package, built and linked once at start-up (through
// GRegisterEngineClasses) so that a package or map naming one of them finds
// it before any code has used it.
#include "engine/runtime/engine_classes.h"

#include "engine/actor/actor.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/mover.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/mesh/lod_mesh.h"
#include "engine/mesh/mesh.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/canvas.h"
#include "engine/render/font.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/particle_emitter.h"
#include "engine/render/polys.h"
#include "engine/render/projector_render_info.h"
#include "engine/render/render_interface.h"
#include "engine/render/render_resource.h"
#include "engine/render/tex_modifier.h"
#include "engine/render/texture.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/input.h"
#include "engine/runtime/viewport.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

namespace
{
// Holds the address of each class's static StaticClass getter, not a class object, so the table
// itself builds nothing: RegisterEngineClasses has to walk it first. The entries are plain
// function addresses, fixed before any code runs, so the table can be read at any point of
// start-up. An abstract class such as UEngine belongs here too, since a getter yields the class
// and makes no instance of it. A new native class needs its header included above and one line
// here; left out, it is neither built by the start-up walk nor counted. The array's size follows
// from its entries, so no separate number has to be kept in step.
UClass* (*const GEngineClasses[])() = {
    &AActor::StaticClass,
    &UAudioSubsystem::StaticClass,
    &USound::StaticClass,
    &ULodMesh::StaticClass,
    &USortedPathList::StaticClass,
    &UMesh::StaticClass,
    &UMeshInstance::StaticClass,
    &ULodMeshInstance::StaticClass,
    &UAnimation::StaticClass,
    &UMeshAnimation::StaticClass,
    &UAnimInfo::StaticClass,
    &USkeletalMesh::StaticClass,
    &USkeletalMeshInstance::StaticClass,
    &UStaticMesh::StaticClass,
    &UStaticMeshInstance::StaticClass,
    &UTerrainSector::StaticClass,
    &ATerrainInfo::StaticClass,
    &UTerrainPrimitive::StaticClass,
    &UCanvas::StaticClass,
    &UFont::StaticClass,
    &UMaterial::StaticClass,
    &URenderedMaterial::StaticClass,
    &UBitmapMaterial::StaticClass,
    &UProxyBitmapMaterial::StaticClass,
    &UTexCoordMaterial::StaticClass,
    &UBicolorMaterial::StaticClass,
    &UParticleMaterial::StaticClass,
    &UConstantMaterial::StaticClass,
    &UFadeColor::StaticClass,
    &UShader::StaticClass,
    &UModifier::StaticClass,
    &UEGlow::StaticClass,
    &UFinalBlend::StaticClass,
    &UColorModifier::StaticClass,
    &UCombiner::StaticClass,
    &UPrimitive::StaticClass,
    &UConvexVolume::StaticClass,
    &UModel::StaticClass,
    &UParticleEmitter::StaticClass,
    &USpriteEmitter::StaticClass,
    &USparkEmitter::StaticClass,
    &UPolys::StaticClass,
    &UProjectorRenderInfo::StaticClass,
    &UProjectorPrimitive::StaticClass,
    &URenderDevice::StaticClass,
    &URenderResource::StaticClass,
    &UVertexStreamBase::StaticClass,
    &UVertexBuffer::StaticClass,
    &UVertexStreamVECTOR::StaticClass,
    &UVertexStreamCOLOR::StaticClass,
    &UVertexStreamUV::StaticClass,
    &UVertexStreamPosNormTex::StaticClass,
    &USkinVertexBuffer::StaticClass,
    &UIndexBuffer::StaticClass,
    &UTexModifier::StaticClass,
    &UTexMatrix::StaticClass,
    &UTexEnvMap::StaticClass,
    &UTexOscillator::StaticClass,
    &UTexRotator::StaticClass,
    &UTexScaler::StaticClass,
    &UTexPanner::StaticClass,
    &UPalette::StaticClass,
    &UTexture::StaticClass,
    &UCubemap::StaticClass,
    &UVolumeTexture::StaticClass,
    &USaveGameDevice::StaticClass,
    &UNetworkDevice::StaticClass,
    &UEngine::StaticClass,
    &UGameEngine::StaticClass,
    &UGlobalTempObjects::StaticClass,
    &UServerCommandlet::StaticClass,
    &AInfo::StaticClass,
    &UZoneInfoLink::StaticClass,
    &AZoneInfo::StaticClass,
    &ASkyZoneInfo::StaticClass,
    &ALevelInfo::StaticClass,
    &AGameInfo::StaticClass,
    &UInput::StaticClass,
    &UInput2::StaticClass,
    &UInteractions::StaticClass,
    &UInteractionMaster::StaticClass,
    &UInteraction::StaticClass,
    &UBaseGUIController::StaticClass,
    &UConsole::StaticClass,
    &UReachSpec::StaticClass,
    &ULevelSummary::StaticClass,
    &UESpawnableLight::StaticClass,
    &UPlayerInput::StaticClass,
    &UCheatManager::StaticClass,
    &UEModifier::StaticClass,
    &UTarsisEnums::StaticClass,
    &AMover::StaticClass,
    &ASimpleHUD::StaticClass,
    &AHUD::StaticClass,
    &ANavigationPoint::StaticClass,
    &APlayerStart::StaticClass,
    &ATeleporter::StaticClass,
    &ACheckPointStart::StaticClass,
    &APathNode::StaticClass,
    &AProjectile::StaticClass,
    &ANote::StaticClass,
    &AResetAttachedActorsDelayed::StaticClass,
    &AResetAttachedActors::StaticClass,
    &AGroupAI::StaticClass,
    &ATargetable::StaticClass,
    &APawn::StaticClass,
    &AScout::StaticClass,
    &ASceneManager::StaticClass,
    &UMatObject::StaticClass,
    &UMatAction::StaticClass,
    &UActionPause::StaticClass,
    &UActionMoveCamera::StaticClass,
    &UMatSubAction::StaticClass,
    &USubActionCameraShake::StaticClass,
    &USubActionPatternCue::StaticClass,
    &USubActionSceneSpeed::StaticClass,
    &USubActionGameSpeed::StaticClass,
    &USubActionOrientation::StaticClass,
    &USubActionFOV::StaticClass,
    &USubActionTrigger::StaticClass,
    &USubActionFade::StaticClass,
    &AStaticMeshActor::StaticClass,
    &ACollisionMeshActor::StaticClass,
    &AColCancelStickyCamMeshActor::StaticClass,
    &AStaticMeshGroup::StaticClass,
    &AKeypoint::StaticClass,
    &ALookTarget::StaticClass,
    &AInterpolationPoint::StaticClass,
    &APolyMarker::StaticClass,
    &AClipMarker::StaticClass,
    &AProjector::StaticClass,
    &UPlayer::StaticClass,
    &UClient::StaticClass,
    &UViewport::StaticClass,
    &AEmitter::StaticClass,
    &AEPathNodeGroup::StaticClass,
    &ALight::StaticClass,
    &AMainActorShadowLight::StaticClass,
    &AAntiPortalActor::StaticClass,
    &ABrush::StaticClass,
    &AVolume::StaticClass,
    &APhysicsVolume::StaticClass,
    &ADefaultPhysicsVolume::StaticClass,
    &ATriggers::StaticClass,
    &ALineOfSightTrigger::StaticClass,
    &ATrigger::StaticClass,
    &ADamageType::StaticClass,
    &UIFactory::StaticClass,
    &UEListNode::StaticClass,
    &UESList::StaticClass,
    &UEPatrolInfo::StaticClass,
    &UEAIEvent::StaticClass,
    &UTargetInfoNode::StaticClass,
    &UTargetInfoManager::StaticClass,
    &URibbonTrailManager::StaticClass,
    &URadialBlurManager::StaticClass,
    &AController::StaticClass,
    &APlayerController::StaticClass,
    &ACamera::StaticClass,
    &AAIController::StaticClass,
    &ULevelBase::StaticClass,
    &ULevel::StaticClass,
};
} // namespace

// Runs through the table once from top to bottom and keeps no record of having done so, so a
// second call runs every getter again. Only classes with an entry are reached directly: USubsystem
// and UCommandlet, the bases of UEngine and UServerCommandlet, have none, so this walk does not
// ask for them by itself. Nothing is returned, and a caller gets no word on any single class.
void RegisterEngineClasses()
{
    // The getter's result is dropped on purpose, because the call is made for what StaticClass
    // does on the way to its answer. Taking the address alone would build nothing. There is no
    // null test, as each entry is the address of a real function; an empty placeholder entry would
    // break the call. The order of the calls is the order of the lines in the table.
    for (UClass* (*Get)() : GEngineClasses)
        Get();
}

// The table is private to this source file, so other code can learn its length only through this
// function. It counts entries, not classes already built, and gives the same number before and
// after RegisterEngineClasses has run. A class listed twice would count twice.
s32 EngineClassCount()
{
    // Bytes of the whole array divided by the bytes of one entry, worked out at compile time: with
    // 8-byte function pointers the 162 entries take 1296 bytes, and 1296 / 8 = 162. This holds
    // only while GEngineClasses is a true array here; through a pointer, sizeof would measure the
    // pointer instead. The cast turns the unsigned size into the engine's signed count.
    return s32(sizeof(GEngineClasses) / sizeof(GEngineClasses[0]));
}
