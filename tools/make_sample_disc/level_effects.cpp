#include "tools/make_sample_disc/level_effects.h"

#include "engine/gameplay/info.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/particle_emitter.h"
#include "engine/render/tex_modifier.h"
#include "engine/render/texture.h"
#include "tools/make_sample_disc/art_fields.h"
#include "tools/make_sample_disc/level_art.h"
#include "tools/make_sample_disc/script_packages.h"
#include "tools/map_package/map_package_builder.h"
#include "tools/room_model/room_model.h"

#include <algorithm>
#include <string>

using namespace art_fields;

const char* const kSampleDiscSparksName = "Sparks0";
const char* const kSampleDiscDecalName = "FloorDecal0";

const FSparkSettings kSampleDiscSparks = {
    48,              // particles
    30.0f,           // a second
    1.1f,    1.5f,   // lifetime
    170.0f,  230.0f, // up
    45.0f,           // across
    -320.0f,         // gravity
    0.6f,            // fade-out start
    320.0f,  96.0f,  // from the first room's floor centre
};

namespace
{
// The sparks: camera-facing sprites, added to the frame (colour mode 3),
// each 9 to 13 units across its half size.
constexpr u8 kSparkColorMode = 3;
constexpr u8 kSparkFacing = 0;
constexpr float kSparkSizeMin = 9.0f;
constexpr float kSparkSizeMax = 13.0f;
constexpr u32 kSparkFlags = PEF_FadeOut | PEF_AlwaysUpdate | PEF_UniformSize;
// The sparks start a little above the floor.
constexpr float kSparkHeight = 8.0f;
// The cylinder the sparks stay in, about the emitter.
constexpr float kSparksRadius = 64.0f;
constexpr float kSparksHalfHeight = 96.0f;
// The list flags the level ticks and draws an actor by.
constexpr u32 kTickedAndDrawn = LF_FlaggedTick | LF_PoolDormant;

// The decal: the floor mark's picture cast straight down, 2.5 times its
// texel size, from a little above the second room's floor.
constexpr float kDecalScale = 2.5f;
constexpr float kDecalHeight = 32.0f;
constexpr s32 kDecalReach = 96;
constexpr float kDecalOffsetX = -280.0f; // from the second room's floor centre
constexpr s32 kPitchDown = -16384;
constexpr u8 kClampTexture = 1;

// The second room's fog: blue-grey, from near the eye to past the far wall.
// The fog takes a colour's first byte as its blue (the GE's order swapped).
constexpr FColor kFogColour = {100, 80, 70, 255};
constexpr float kFogNear = 96.0f;
constexpr float kFogFar = 1500.0f;
constexpr u32 kZoneDistanceFog = 0x4; // AZoneInfo::ZoneFlags

// The shine: added over the wall (blend mode 4, source times its alpha plus
// the frame), depth tested, no depth writes, coordinates from the normal seen
// from the camera.
constexpr u8 kShineBlend = 4;
constexpr u8 kShineEnvKind = 0;
constexpr u8 kKeepSource = UTexModifier::kKeepSource;

// Floats Name0 .. Name(Count - 1) over the floats at Offset.
void DeclareFloats(UClass* Class, const std::string& Name, s32 Offset, s32 Count)
{
    for (s32 i = 0; i < Count; i++)
        DeclareArtField<UFloatProperty>(ArtOwner(Class, Offset + 4 * i), (Name + std::to_string(i)).c_str(),
                                        Offset + 4 * i, 4);
}
template <class C, class M> void DeclareFloatBlock(UClass* Class, const char* Name, M C::*Member)
{
    static_assert(sizeof(M) % 4 == 0);
    DeclareFloats(Class, Name, ArtOffset(Member), s32(sizeof(M) / 4));
}

void DeclareEmitterFields()
{
    // var array<ParticleEmitter> ParticleSystems.
    UArrayProperty* Systems =
        DeclareArtField<UArrayProperty>(AEmitter::StaticClass(), "ParticleSystems",
                                        ArtOffset(&AEmitter::ParticleSystems), s32(sizeof(FArray)));
    if (!Systems->Inner)
    {
        UObjectProperty* System = static_cast<UObjectProperty*>(
            UObject::CreateObject(UObjectProperty::StaticClass(), Systems, ArtName("ParticleSystem"),
                                  OF_Public, nullptr, GErrorDevice, 0));
        System->ArrayDim = 1;
        System->ElementSize = u16(sizeof(UParticleEmitter*));
        System->PropertyClass = UParticleEmitter::StaticClass();
        Systems->Inner = System;
    }
    UClass* E = UParticleEmitter::StaticClass();
    DeclareArtMember(E, "MaxParticles", &UParticleEmitter::ConfiguredMaxParticles);
    DeclareFloatBlock(E, "LifetimeRange", &UParticleEmitter::LifetimeRange);
    DeclareFloatBlock(E, "StartVelocityRange", &UParticleEmitter::StartVelocityRange);
    DeclareFloats(E, "Acceleration", ArtOffset(&UParticleEmitter::Acceleration), 3);
    DeclareFloatBlock(E, "StartSizeRange", &UParticleEmitter::StartSizeRange);
    DeclareFloatBlock(E, "ColorScaleRange", &UParticleEmitter::ColorScaleRange);
    DeclareFloatBlock(E, "BoxRange", &UParticleEmitter::BoxRange);
    DeclareFloats(E, "StartOffset", ArtOffset(&UParticleEmitter::StartOffset), 3);
    DeclareArtMember(E, "LocationFromEmitter", &UParticleEmitter::LocationFromEmitter);
    DeclareArtMember(E, "VelocityFromEmitter", &UParticleEmitter::VelocityFromEmitter);
    DeclareArtMember(E, "OtherEmitter", &UParticleEmitter::OtherEmitterC);
    DeclareArtMember(E, "InitialParticlesPerSecond", &UParticleEmitter::InitialParticlesPerSecond);
    DeclareArtMember(E, "ParticlesPerSecond", &UParticleEmitter::ParticlesPerSecond);
    DeclareArtMember(E, "EmitterFlags", &UParticleEmitter::EmitterFlags);
    DeclareArtMember(E, "Material", &UParticleEmitter::Material);
    DeclareArtMember(E, "ColorMode", &UParticleEmitter::ColorMode);
    DeclareArtMember(E, "RenderStyle", &UParticleEmitter::RenderStyle);
    DeclareArtMember(E, "FadeOutStart", &UParticleEmitter::FadeOutStart);
    DeclareFloatBlock(E, "FadeOutColor", &UParticleEmitter::FadeOutColor);
    DeclareArtMember(USpriteEmitter::StaticClass(), "FacingMode", &USpriteEmitter::FacingMode);
}

// The particle material the emitter actor makes when it starts is drawn by
// the material applicators as a blended bitmap: the kind word of its class's
// defaults says so.
void SetParticleMaterialKind()
{
    appObjectField(UParticleMaterial::StaticClass()->GetDefaultObject(), &UMaterial::KindFlags) =
        MK_BlendedBitmap;
}

void DeclareProjectorFields()
{
    UClass* P = AProjector::StaticClass();
    DeclareArtMember(P, "ProjTexture", &AProjector::ProjectedMaterial);
    DeclareArtMember(P, "FOV", &AProjector::ProjectionAngle);
    DeclareArtMember(P, "MaxTraceDistance", &AProjector::MaxDistance);
    DeclareArtMember(P, "ProjectFlags", &AProjector::ProjectFlags);
}

void DeclareMaterialFields()
{
    DeclareArtMember(UShader::StaticClass(), "Layer3", &UShader::Layer3);
    DeclareArtMember(UModifier::StaticClass(), "Material", &UModifier::Material);
    UClass* Blend = UFinalBlend::StaticClass();
    DeclareArtMember(Blend, "FrameBufferBlending", &UFinalBlend::BlendMode);
    DeclareArtMember(Blend, "ZTest", &UFinalBlend::DepthTest);
    DeclareArtMember(Blend, "FinalFlags", &UFinalBlend::FinalFlags);
    DeclareArtMember(Blend, "AlphaRef", &UFinalBlend::AlphaRef);
    // A final blend made while the game runs (the aim overlay's) is a
    // modifier over its material, as those the maps carry: its class's
    // defaults say so.
    appObjectField(Blend->GetDefaultObject(), &UMaterial::KindFlags) |= MK_Modifier | MK_FinalBlend;
    UClass* Modifier = UTexModifier::StaticClass();
    DeclareArtMember(Modifier, "TexCoordSource", &UTexModifier::TexCoordSource);
    DeclareArtMember(Modifier, "TexCoordMode", &UTexModifier::TexCoordMode);
    DeclareArtMember(UTexEnvMap::StaticClass(), "EnvMapKind", &UTexEnvMap::EnvMapKind);
    DeclareArtMember(AZoneInfo::StaticClass(), "FogColor", &AZoneInfo::FogColor);
}

// event PostBeginPlay() { AttachProjector(); }: the projection is cast when
// the map begins play (the model's node entries are not saved with it).
bool DefineProjectorAttach(std::string& Error)
{
    UClass* P = AProjector::StaticClass();
    for (UField* F = P->Children; F; F = F->Next)
        if (F->GetFName() == ArtName("PostBeginPlay")) return true;
    return DefinePlainScriptEvent(P, "PostBeginPlay", "Native 901 EndFunctionParms Return Nothing", Error);
}

UTexture* AlphaTexture(UObject* Package, const char* Name, const char* File, std::string& Error)
{
    UTexture* Texture = MakeLevelTexture(Package, Name, File, false, Error);
    if (Texture) Texture->TextureFlags |= TF_Alpha;
    return Texture;
}

template <class T> T* NewEffectObject(UObject* Package, const std::string& Name)
{
    return NewArtObject<T>(Package, Name);
}

bool AddSparks(FMapPackageBuilder& Builder, const FRoomBox& Room, std::string& Error)
{
    UTexture* Spark = AlphaTexture(Builder.Package, "SparkTexture", "spark.png", Error);
    if (!Spark) return false;
    const FSparkSettings& S = kSampleDiscSparks;
    const FVector At = {0.5f * (Room.Min.X + Room.Max.X) + S.FloorOffsetX,
                        0.5f * (Room.Min.Y + Room.Max.Y) + S.FloorOffsetY, Room.Min.Z + kSparkHeight, 0.0f};
    AEmitter* Actor =
        static_cast<AEmitter*>(Builder.AddActor(AEmitter::StaticClass(), kSampleDiscSparksName, At));
    Actor->DrawType = DT_Emitter;
    Actor->DrawScale = 1.0f;
    Actor->DrawScale3D = {1.0f, 1.0f, 1.0f, 0.0f};
    Actor->ListFlags |= kTickedAndDrawn;
    // Its cylinder covers the fountain, for the scene's leaves and culling
    // (it collides with nothing).
    Actor->CollisionRadius = kSparksRadius;
    Actor->CollisionHeight = kSparksHalfHeight;

    USpriteEmitter* E = NewEffectObject<USpriteEmitter>(Builder.Package, "SparksEmitter0");
    E->ConfiguredMaxParticles = S.MaxParticles;
    E->LifetimeRange = {S.LifetimeMin, S.LifetimeMax};
    E->StartVelocityRange = {
        {-S.SpeedAcross, S.SpeedAcross}, {-S.SpeedAcross, S.SpeedAcross}, {S.SpeedUpMin, S.SpeedUpMax}};
    E->Acceleration = {0.0f, 0.0f, S.Gravity, 0.0f};
    E->StartSizeRange = {
        {kSparkSizeMin, kSparkSizeMax}, {kSparkSizeMin, kSparkSizeMax}, {kSparkSizeMin, kSparkSizeMax}};
    E->ColorScaleRange = {{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}};
    E->LocationFromEmitter = E->VelocityFromEmitter = E->OtherEmitterC = -1;
    E->InitialParticlesPerSecond = E->ParticlesPerSecond = S.Rate;
    E->EmitterFlags = kSparkFlags;
    E->Material = Spark;
    E->ColorMode = kSparkColorMode;
    E->FadeOutStart = S.FadeOutStart;
    for (float& Weight : E->FadeOutColor)
        Weight = 1.0f;
    E->FacingMode = kSparkFacing;
    Actor->ParticleSystems.AddItem(E);
    return true;
}

// A projector casting Mark straight down from At, Scale times its texel
// size (its clear border covers the frustum's sides past the picture).
void ProjectDown(FMapPackageBuilder& Builder, const char* Name, UTexture* Mark, const FVector& At,
                 float Scale)
{
    // The frustum's sides reach past the picture (a square turned a quarter
    // of a right angle round it): clamped, its clear border covers the rest.
    Mark->UWrapMode = Mark->VWrapMode = kClampTexture;
    AProjector* Projector = static_cast<AProjector*>(Builder.AddActor(AProjector::StaticClass(), Name, At));
    Projector->Rotation = {kPitchDown, 0, 0};
    Projector->DrawScale = Scale;
    Projector->DrawScale3D = {1.0f, 1.0f, 1.0f, 0.0f};
    Projector->ProjectedMaterial = Mark;
    Projector->ProjectionAngle = 0.0f;
    Projector->MaxDistance = kDecalReach;
    Projector->ProjectFlags = PROJ_OnLevel | PROJ_ClipToPlanes;
}

bool AddDecal(FMapPackageBuilder& Builder, const FRoomBox& Room, std::string& Error)
{
    UTexture* Mark = AlphaTexture(Builder.Package, "FloorMarkTexture", "decal.png", Error);
    if (!Mark) return false;
    const FVector At = {0.5f * (Room.Min.X + Room.Max.X) + kDecalOffsetX, 0.5f * (Room.Min.Y + Room.Max.Y),
                        Room.Min.Z + kDecalHeight, 0.0f};
    ProjectDown(Builder, kSampleDiscDecalName, Mark, At, kDecalScale);
    return true;
}
} // namespace

bool AddCheckPointMarks(FMapPackageBuilder& Builder, const FFloorRect* Rects, size_t Count,
                        std::string& Error)
{
    UTexture* Mark = AlphaTexture(Builder.Package, "CheckPointMarkTexture", "checkpoint.png", Error);
    if (!Mark) return false;
    for (size_t i = 0; i < Count; i++)
    {
        const FFloorRect& R = Rects[i];
        const std::string Name = "CheckPointMark" + std::to_string(i);
        // As wide as the rectangle's narrower side (the picture is 64 texels).
        const float Scale = std::min(R.MaxX - R.MinX, R.MaxY - R.MinY) / 64.0f;
        ProjectDown(Builder, Name.c_str(), Mark,
                    {0.5f * (R.MinX + R.MaxX), 0.5f * (R.MinY + R.MaxY), R.FloorZ + kDecalHeight, 0.0f},
                    Scale);
    }
    return true;
}

bool DeclareLevelEffectsScript(std::string& Error)
{
    DeclareEmitterFields();
    SetParticleMaterialKind();
    DeclareProjectorFields();
    DeclareMaterialFields();
    return DefineProjectorAttach(Error);
}

std::vector<UClass*> LevelEffectsScriptClasses()
{
    return {AEmitter::StaticClass(),          UParticleEmitter::StaticClass(), USpriteEmitter::StaticClass(),
            UParticleMaterial::StaticClass(), AProjector::StaticClass(),       UModifier::StaticClass(),
            UFinalBlend::StaticClass(),       UTexModifier::StaticClass(),     UTexEnvMap::StaticClass()};
}

UMaterial* MakeShinyWallMaterial(UObject* Package, UTexture* Wall, std::string& Error)
{
    UTexture* Picture = MakeLevelTexture(Package, "ShineTexture", "shine.png", false, Error);
    if (!Picture) return nullptr;
    UTexEnvMap* Env = NewEffectObject<UTexEnvMap>(Package, "WallShineEnvMap");
    Env->KindFlags = MK_Modifier | MK_TexModifier;
    Env->Material = Picture;
    Env->EnvMapKind = kShineEnvKind;
    Env->TexCoordSource = kKeepSource; // the environment kind chooses it when drawn
    UFinalBlend* Blend = NewEffectObject<UFinalBlend>(Package, "WallShineBlend");
    Blend->KindFlags = MK_Modifier | MK_FinalBlend;
    Blend->Material = Env;
    Blend->BlendMode = kShineBlend;
    Blend->DepthTest = 1;
    Blend->FinalFlags = 0;
    UShader* Shader = NewEffectObject<UShader>(Package, "ShinyWallShader");
    Shader->KindFlags = MK_Shader;
    Shader->Diffuse = Wall;
    Shader->Layer3 = Blend;
    Shader->OutputBlending = 0;
    return Shader;
}

bool AddLevelEffects(FMapPackageBuilder& Builder, const FRoomLayout& Layout, UModel& Model,
                     std::string& Error)
{
    if (Layout.Rooms.size() < 2)
    {
        Error = "the level effects need two rooms";
        return false;
    }
    if (!AddSparks(Builder, Layout.Rooms[0], Error) || !AddDecal(Builder, Layout.Rooms[1], Error))
        return false;
    // The second room's zone is fogged.
    if (Model.ZoneCount > 2)
        if (AZoneInfo* Zone = Model.Zones[2].ZoneActor)
        {
            Zone->ZoneFlags |= kZoneDistanceFog;
            Zone->FogColor = kFogColour;
            Zone->FogNear = kFogNear;
            Zone->FogFar = kFogFar;
        }
    return true;
}
