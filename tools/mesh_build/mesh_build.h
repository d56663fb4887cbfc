// Mesh builder: turns a plain description of simple shapes into the engine's
// mesh assets for the sample disc. A static mesh is made of boxes and
// upright prisms; a skeletal mesh of boxes that each move rigidly with one
// bone of a skeleton, with an animation set of keyframed bone turns and
// moves. It is no modelling tool: only what the disc's pieces and its
// character need.
//
// The description is text, one item a line ('#' starts a comment; a name
// with spaces is written in double quotes). A file may hold several meshes;
// each starts with its kind line and owns the lines after it:
//   static_mesh <name>
//   skeletal_mesh <name>
//   material <name> <r> <g> <b> <r> <g> <b>    a 16 x 16 texture checked in the two colours
//   box <material> <min x> <min y> <min z> <max x> <max y> <max z>      (static)
//   prism <material> <sides> <radius> <min z> <max z>                   (static, around Z)
//   origin <x> <y> <z>                          (skeletal) the point at the actor's location
//   collision <radius> <half height>            (skeletal) the actor's cylinder
//   bone <name> <parent or -> <x> <y> <z>       (skeletal) place relative to the parent
//   part <bone> <material> <min x> ... <max z>  (skeletal) a box on the bone
//   sequence <name> <frames> <rate>             (skeletal) frames a second
//   key <sequence> <bone> <frame> <x> <y> <z> [<dx> <dy> <dz>]
// A turn is about the bone's X, Y and Z axes in degrees (X first), in its
// parent's frame; a move is added to the bone's place. Between keys a bone's turn is blended along
// the shortest arc and its move linearly; past the last key it blends back
// to the first (the sequences loop), and a bone without keys keeps its
// reference pose.
//
// What is built: a static mesh's render vertices and triangle lists (a
// section per material, each face with its own normal and texture
// coordinates), its bounds and its collision as the raw node list the mesh
// turns into its tree at load (a root, a node per shape, a leaf per
// triangle). A skeletal mesh's skeleton, its skin points (four a box face,
// one influence each), wedges, faces and sections per material, bound
// points with a capsule per limb and a sphere for the head, and an
// animation set of compressed key blocks (one key per frame, keyed
// rotations and float positions) linked as its default animation.
// Costs: everything is built once at disc-making time.
#pragma once

#include "core/base/core_types.h"
#include "core/math/engine_math.h"

#include <string>
#include <vector>

class UObject;
class UMaterial;
class UStaticMesh;
class USkeletalMesh;
class UMeshAnimation;
class UTexture;

struct FMeshSourceMaterial
{
    std::string Name;
    u8 Colors[2][3];
};

struct FMeshSourceShape
{
    bool bPrism = false;
    s32 Material = 0; // index in the mesh's materials
    s32 Bone = -1;    // skeletal parts
    FVector Min = {};
    FVector Max = {};
    s32 Sides = 0; // prisms: around Z, radius in Max.X, heights in Min.Z .. Max.Z
};

struct FMeshSourceBone
{
    std::string Name;
    s32 Parent = -1; // -1 for the root (bone 0)
    FVector Offset = {};
};

struct FMeshSourceKey
{
    float Frame = 0.0f;
    FVector Turn = {}; // about X, Y and Z in degrees
    FVector Move = {};
};

struct FMeshSourceSequence
{
    std::string Name;
    s32 Frames = 0;
    float Rate = 0.0f;
    std::vector<std::vector<FMeshSourceKey>> Keys; // by bone, by frame
};

struct FMeshSource
{
    std::string Name;
    bool bSkeletal = false;
    std::vector<FMeshSourceMaterial> Materials;
    std::vector<FMeshSourceShape> Shapes;
    std::vector<FMeshSourceBone> Bones;
    std::vector<FMeshSourceSequence> Sequences;
    FVector Origin = {};
    float CollisionRadius = 0.0f;
    float CollisionHeight = 0.0f;
};

// Parses a description; false with the line and the reason in Error when a
// line is malformed, a number is not finite or out of range, a name is
// unknown or repeated, or a mesh lacks what it needs (a static mesh a shape,
// a skeletal mesh a bone, a part and a sequence).
bool ParseMeshSources(const std::string& Text, std::vector<FMeshSource>& Meshes, std::string& Error);
// Reads and parses the description file at Path.
bool ReadMeshSources(const std::string& Path, std::vector<FMeshSource>& Meshes, std::string& Error);

// The mesh's pose of one bone at a whole frame of a sequence as the
// skeleton keeps it: its turn as a quaternion (the inverse of the turn the
// keys give, as the skeleton stores turns, except for the root, whose turn
// is kept as it is) and its place relative to the parent (the reference
// place plus the move).
void SampleSourceBone(const FMeshSource& Mesh, const FMeshSourceSequence& Sequence, s32 Bone, s32 Frame,
                      FQuat& OutRotation, FVector& OutPosition);

// A material's texture in Outer (true colour, 16 x 16, the two colours in
// 4-texel checks, blue, green, red, alpha), named after the material.
UTexture* BuildMeshTexture(const FMeshSourceMaterial& Material, UObject* Outer);

// The assets in Outer, named after the mesh (the animation set "<name>Anims");
// Materials are the mesh's materials in order.
UStaticMesh* BuildStaticMesh(const FMeshSource& Mesh, const std::vector<UMaterial*>& Materials,
                             UObject* Outer);
USkeletalMesh* BuildSkeletalMesh(const FMeshSource& Mesh, const std::vector<UMaterial*>& Materials,
                                 UObject* Outer);
UMeshAnimation* BuildMeshAnimation(const FMeshSource& Mesh, UObject* Outer);

// The key block of one sequence as BuildMeshAnimation stores it.
std::vector<u8> BuildSequenceKeyBlock(const FMeshSource& Mesh, const FMeshSourceSequence& Sequence);
