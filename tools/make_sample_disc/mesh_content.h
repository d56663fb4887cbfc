// The sample disc's meshes: the package "HvMeshes" (System/HvMeshes.u) with
// the network map's three turning pieces as static meshes, the character
// "Figure" as a skeletal mesh with its animation set "FigureAnims" (its
// default animation: sequences "Idle", "Walk", "Run", "Jump" and "Land") and their
// textures, built from data/meshes by tools/mesh_build; the script
// properties and event that let maps carry and play them; and the actors
// that show them.
//
// An actor shows the character by its Mesh (HvMeshes.Figure) and DrawType
// 2 (a mesh), with DrawScale and DrawScale3D of 1; the mesh links its
// animation set to every instance, so PlayAnim and LoopAnim with "Idle",
// "Walk" or "Run" play them. An actor without its own PostBeginPlay loops
// "Idle" from the start of play (the engine's script part of the actor).
// Costs: built once when the disc is written; the maps import the meshes.
#pragma once

#include "core/base/core_types.h"
#include "core/containers/array.h"

#include <string>

class AActor;
class UClass;
class UObject;
class FMapPackageBuilder;
struct FVector;

inline constexpr const char* kSampleDiscMeshPackage = "HvMeshes";
inline constexpr const char* kSampleDiscCharacterMesh = "Figure";
// The soldier's figure: the character's shape, skeleton and animations in a
// uniform of its own (its materials, by the character's, in kSoldierColours),
// so that a player tells it from his own pawn at a glance.
inline constexpr const char* kSampleDiscSoldierMesh = "Soldier";
struct FSoldierColour
{
    const char* Material; // the character's material
    const char* Name;     // the soldier's
    u8 Colors[2][3];
};
inline constexpr FSoldierColour kSoldierColours[] = {
    {"FigureCloth", "SoldierCloth", {{185, 45, 35}, {140, 30, 25}}},
    {"FigureSkin", "SoldierSkin", {{225, 180, 150}, {205, 160, 130}}},
    {"FigureDark", "SoldierDark", {{85, 95, 45}, {60, 70, 30}}},
};
// The actor's list-flag bit the scene draws it by (bit 13).
inline constexpr u32 kDrawnListFlag = 0x2000;
inline constexpr const char* kSampleDiscPieceMeshes[] = {"SpinnerCross", "SpinnerRing", "SpinnerTower"};
// The projectile's look: a small static mesh.
inline constexpr const char* kSampleDiscShotMesh = "ShotBolt";
// A shot's impact: a small static mesh of bright bars.
inline constexpr const char* kSampleDiscSparkMesh = "ShotSpark";
// The block (64 units a side, ahead of its origin along X and above it)
// that stops shots at a wall, never drawn.
inline constexpr const char* kSampleDiscShotStopMesh = "ShotStop";
// The aim overlay's pictures (white, their shapes in alpha): the ring drawn
// around the aim mark and the mark itself, from data/textures/.
inline constexpr const char* kSampleDiscAimRing = "AimRing";
inline constexpr const char* kSampleDiscAimMarker = "AimMarker";
// The locked target's health gauge: picture N is a ring's arc of N sevenths,
// clockwise from the top (data/textures/aim_health_N.png); the overlay draws
// the arc of the health left in its colour and, mirrored, the rest in grey.
inline constexpr const char* kSampleDiscAimHealth[] = {"AimHealth0", "AimHealth1", "AimHealth2",
                                                       "AimHealth3", "AimHealth4", "AimHealth5",
                                                       "AimHealth6", "AimHealth7"};

// Builds the mesh package from the descriptions (once a run; later calls
// find it in memory) and writes it into Bytes; false with the reason.
bool WriteSampleMeshPackage(TArray<u8>& Bytes, std::string& Error);

// The engine package's script additions the meshes need, in their own
// block: the actor's drawing and collision fields (draw type, meshes,
// scales, collision size and flags), its level info (a map's actors get
// their events through it) and its mesh instance (unsaved: a reference the
// collector sees), as script properties, so maps keep them, each declared
// once (a field some other block declared already is kept); and the actor's
// PostBeginPlay that loops "Idle". False with the reason.
bool DeclareSampleMeshScript(std::string& Error);

// The character worn by a pawn: the speeds (world units a second, along the
// floor) from which it walks and runs rather than idles and walks, and the
// blend times into its moving loops, its jump and its landing. The mesh has
// "Jump" (played once, held while falling) and "Land" (played to its end).
inline constexpr float kCharacterWalkSpeed = 20.0f;
inline constexpr float kCharacterRunSpeed = 300.0f;
inline constexpr float kCharacterMoveTween = 0.2f;
inline constexpr float kCharacterJumpTween = 0.1f;
inline constexpr float kCharacterLandTween = 0.05f;

// The pawn class's defaults wear the character: drawn as a mesh (draw type
// 2), scaled so its feet meet the floor under a cylinder of CollisionHeight
// (the mesh itself comes with DefineCharacterAnimation's Tick).
// Builds the meshes first when they are not yet. False with the reason.
bool WearSampleDiscCharacter(UObject* PawnDefaults, float CollisionHeight, std::string& Error);

// The pawn class's script events that load the character's mesh at its
// first tick (by DynamicLoadObject) and animate it by
// its speed, jumps and landings (engine animation natives: GetAnimParams,
// LoopAnim, PlayAnim, IsAnimating): Tick and Landed; and the probe bits to
// hear them. False with the reason.
bool DefineCharacterAnimation(UClass* PawnClass, std::string& Error);
// The landing's statement: PlayAnim('Land', 1.0, LandTween) as a listing, for
// a Landed event that does more.
std::string LandingAnimationListing();

// Shows Actor as the character: its skeletal mesh at scale 1, its
// collision height that of the mesh's origin over its feet. False when the
// mesh package has no character.
bool WearSampleDiscCharacter(AActor* Actor);
// The same with the soldier's figure.
bool WearSampleDiscSoldier(AActor* Actor);

// The projectile class's defaults show a shot: a static mesh at scale 1,
// unlit. The mesh (HvMeshes.ShotBolt) is given to each shot as it is
// fired, by name: a class default would load it with the script packages,
// before the render device can record its display lists, and once a map is
// loaded, loading by name finds only what is in memory, so every map that
// is played carries it (AddSampleDiscShotLook).
void WearSampleDiscShot(UObject* ProjectileDefaults);
// Information actors at At (drawn as nothing) that hold the shot's and its
// impact's meshes and the aim overlay's pictures (which the player's
// controller takes by name), so that they load (and are recorded for
// drawing) with the map.
void AddSampleDiscShotLook(FMapPackageBuilder& Builder, const FVector& At);
// The impact effect class's defaults show a burst, unlit; its mesh
// (HvMeshes.ShotSpark) is given by name when the effect starts, as the
// shot's is.
void WearSampleDiscSpark(UObject* EffectDefaults);
// An actor that stops shots: the shot-stop block, its origin At (in the
// open, at the foot of a wall's face), turned by Yaw to face out through the
// wall, scaled to Size (depth into the wall, width along it, height), drawn
// as nothing, in the shots' trace group (CollisionFlags TraceGroup) and
// showing their impacts.
void AddSampleDiscShotStop(FMapPackageBuilder& Builder, const char* Name, const FVector& At, s32 Yaw,
                           const FVector& Size, u32 TraceGroup);

// Piece Index (0 to 2) of the network map shows its static mesh and
// collides with actors through it.
void ShowSampleDiscPiece(AActor* Piece, s32 Index);

// The character, standing on the floor (height Floor) in front of the
// player start at Start and facing it, in the builder's level.
AActor* AddSampleDiscCharacter(FMapPackageBuilder& Builder, const FVector& Start, float Floor);
