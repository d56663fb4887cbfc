// Level effects: what the disc's rooms show besides their geometry and
// lights. The first room has a fountain of sparks (an emitter actor with one
// sprite emitter, its texture from data/textures) and walls that shine (a
// shader whose third layer is an environment stage, drawn by the render
// device as a second pass); the second room has a decal on its floor (a
// projector casting a texture straight down, attached when the map begins
// play) and distance fog.
//
// As with the level art, the map keeps these actors' and objects' fields only
// as script properties: DeclareLevelEffectsScript adds them, and the
// projector's PostBeginPlay event, before Engine.u is written;
// LevelEffectsScriptClasses names the classes written with their native
// layout.
// Costs: built once at disc-making time.
#pragma once

#include "core/base/core_types.h"

#include <cstddef>
#include <string>
#include <vector>

class FMapPackageBuilder;
class UClass;
class UMaterial;
class UModel;
class UObject;
class UTexture;
struct FRoomLayout;

// The sparks' emitter actor and the decal's projector, as the map names them.
extern const char* const kSampleDiscSparksName;
extern const char* const kSampleDiscDecalName;

// The sparks' settings, which the disc's tests check the particles against.
struct FSparkSettings
{
    s32 MaxParticles;
    float Rate;                       // particles a second
    float LifetimeMin, LifetimeMax;   // seconds
    float SpeedUpMin, SpeedUpMax;     // start velocity along Z
    float SpeedAcross;                // start velocity along X and Y, either way
    float Gravity;                    // acceleration along Z
    float FadeOutStart;               // age at which a spark starts to fade
    float FloorOffsetX, FloorOffsetY; // from the first room's floor centre
};
extern const FSparkSettings kSampleDiscSparks;

// The script properties and the projector's attach event (idempotent);
// false with Error set when the event's code cannot be assembled.
bool DeclareLevelEffectsScript(std::string& Error);
// The engine classes that carry them, for Engine.u.
std::vector<UClass*> LevelEffectsScriptClasses();

// The first room's shining wall material: a shader over Wall whose third
// layer adds an environment picture, through a final blend and an
// environment-map modifier. Null (with Error set) when its picture cannot
// be read.
UMaterial* MakeShinyWallMaterial(UObject* Package, UTexture* Wall, std::string& Error);

// The sparks in the first room, the decal and the fog in the second; false
// with Error set when a picture cannot be read.
bool AddLevelEffects(FMapPackageBuilder& Builder, const FRoomLayout& Layout, UModel& Model,
                     std::string& Error);

// A rectangle of floor, in world units: the floor's height and its extent.
struct FFloorRect
{
    float MinX, MinY, MaxX, MaxY, FloorZ;
};
// A mark the player sees on each rectangle's floor (a green ring cast down
// by a projector named CheckPointMark<i>); false with Error set when its
// picture cannot be read.
bool AddCheckPointMarks(FMapPackageBuilder& Builder, const FFloorRect* Rects, size_t Count,
                        std::string& Error);
