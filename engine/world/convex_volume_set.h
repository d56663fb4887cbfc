// The renderer's convex volume sets: a region made of convex volumes (plane
// sets) minus other convex volumes, asked whether a box, a sphere or a
// six-faced solid lies in it. The renderer keeps 64 of them and fills their
// lists as it walks a view.
//
// Costs: a test runs the plane-set test of each listed volume until the
// answer is known; a list node is one small allocation, freed with the set.
#pragma once

#include "core/math/box.h"
#include "core/math/plane.h"
#include "engine/render/frustum_planes.h"

class FConvexVolumeSet
{
public:
    // One volume of a list; the set owns its nodes, not the volumes.
    struct FNode
    {
        FFrustumPlanes* Volume;
        FNode* Next;
    };

    FConvexVolumeSet() = default;
    // The set frees its list nodes, so refilling the renderer's sets leaks nothing.
    virtual ~FConvexVolumeSet() { Empty(); }
    FConvexVolumeSet(const FConvexVolumeSet&) = delete;
    FConvexVolumeSet& operator=(const FConvexVolumeSet&) = delete;

    // Adds a volume to the front of the region's volumes or of those taken
    // out of it.
    void Include(FFrustumPlanes* Volume) { IncludeList = new FNode{Volume, IncludeList}; }
    void Exclude(FFrustumPlanes* Volume) { ExcludeList = new FNode{Volume, ExcludeList}; }
    // Frees both lists' nodes.
    void Empty();

    // True when some included volume holds part of the shape and no
    // excluded volume holds all of it; false with no included volume.
    virtual bool IntersectBox(const FBox& Box);
    virtual bool IntersectSphere(const FSphere& Sphere);
    // True when a face of the solid reaches into some included volume; the
    // excluded volumes are not asked.
    virtual bool IntersectSolid(const FBoxCorners& Box);

    FNode* IncludeList = nullptr;
    FNode* ExcludeList = nullptr;

private:
    template <class TTest> bool Intersect(TTest Test);
};
