// Test support: static meshes built in code. The cube has its corners at
// ±Half (corner i at x = bit 0, y = bit 1, z = bit 2), twelve faces two to a
// side, and a two-level tree: the root (node 0) names nodes 1 and 2, node 1
// holds the faces of -Z, +Z and -X, node 2 those of +X, -Y and +Y. Faces of
// even sides use material 0, of odd sides material 1.
#pragma once

#include "engine/mesh/static_mesh.h"
#include "engine/world/collision/static_mesh_collision_check.h"

#include <initializer_list>

inline UMaterial* FakeMaterial(s32 i)
{
    return reinterpret_cast<UMaterial*>(uintptr_t(0x7000 + 16 * i));
}

inline FBox BoxOf(const UStaticMesh* Mesh, std::initializer_list<s32> Faces)
{
    TArray<FVector> Points;
    for (s32 f : Faces)
    {
        const FStaticCollisionTriangle& T = Mesh->CollisionTriangles.Array[f];
        for (u16 c : {T.Corner0, T.Corner1, T.Corner2})
            Points.AddItem(Mesh->CollisionVertices.Array[c]);
    }
    return FBox::FromPoints(Points.GetData(), Points.Num());
}

inline void AddNode(UStaticMesh* Mesh, std::initializer_list<u16> Children, const FBox& Bounds)
{
    FStaticCollisionBoxNode& Node = Mesh->CollisionNodes.Array[Mesh->CollisionNodes.Array.AddZeroed(1)];
    for (u16 c : Children)
        Node.Children.AddItem(c);
    Node.Bounds = Bounds;
}

inline void AddFace(UStaticMesh* Mesh, u16 A, u16 B, u16 C, u16 Material)
{
    Mesh->CollisionTriangles.Array.AddItem({A, B, C, Material});
}

inline UStaticMesh* MakeCubeMesh(UObject* Outer, const char* Name, float Half = 50.0f)
{
    UStaticMesh* Mesh = new (Outer, FName::FromText(Name, 1)) UStaticMesh;
    for (s32 i = 0; i < 8; i++)
        Mesh->CollisionVertices.Array.AddItem(
            {(i & 1) ? Half : -Half, (i & 2) ? Half : -Half, (i & 4) ? Half : -Half, 0});
    const u16 Sides[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 2, 6, 4},
                             {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}};
    for (s32 s = 0; s < 6; s++)
    {
        AddFace(Mesh, Sides[s][0], Sides[s][1], Sides[s][2], u16(s % 2));
        AddFace(Mesh, Sides[s][0], Sides[s][2], Sides[s][3], u16(s % 2));
    }
    Mesh->CollisionMaterials.Array.AddItem(FakeMaterial(0));
    Mesh->CollisionMaterials.Array.AddItem(FakeMaterial(1));
    AddNode(Mesh, {0x8001, 0x8002}, BoxOf(Mesh, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    AddNode(Mesh, {0, 1, 2, 3, 4, 5}, BoxOf(Mesh, {0, 1, 2, 3, 4, 5}));
    AddNode(Mesh, {6, 7, 8, 9, 10, 11}, BoxOf(Mesh, {6, 7, 8, 9, 10, 11}));
    Mesh->BoundingBox = Mesh->CollisionNodes.Array[0].Bounds;
    return Mesh;
}

// A mesh of the given corners and faces under one root node.
inline UStaticMesh* MakeFlatMesh(UObject* Outer, const char* Name, std::initializer_list<FVector> Corners,
                                 std::initializer_list<FStaticCollisionTriangle> Faces)
{
    UStaticMesh* Mesh = new (Outer, FName::FromText(Name, 1)) UStaticMesh;
    for (const FVector& V : Corners)
        Mesh->CollisionVertices.Array.AddItem(V);
    u16 Index = 0;
    FStaticCollisionBoxNode& Root = Mesh->CollisionNodes.Array[Mesh->CollisionNodes.Array.AddZeroed(1)];
    for (const FStaticCollisionTriangle& F : Faces)
    {
        Mesh->CollisionTriangles.Array.AddItem(F);
        Root.Children.AddItem(Index++);
    }
    Root.Bounds =
        FBox::FromPoints(Mesh->CollisionVertices.Array.GetData(), Mesh->CollisionVertices.Array.Num());
    Mesh->BoundingBox = Root.Bounds;
    Mesh->CollisionMaterials.Array.AddItem(FakeMaterial(0));
    return Mesh;
}
