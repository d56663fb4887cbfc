/*
 * Answers shape queries against two linked lists of plane sets: box and sphere share one walk that
 * needs a hit in the first list and then looks for a veto in the second, while the solid query
 * walks the first list alone.
 */
#include "engine/world/convex_volume_set.h"

void FConvexVolumeSet::Empty()
{
    // The head moves on before each delete, so both lists end null and can be filled again.
    for (FNode** List : {&IncludeList, &ExcludeList})
        while (FNode* Node = *List)
        {
            *List = Node->Next;
            delete Node;
        }
}

template <class TTest> bool FConvexVolumeSet::Intersect(TTest Test)
{
    bool Included = false;
    for (FNode* Node = IncludeList; Node && !Included; Node = Node->Next)
        Included = (Test(*Node->Volume) & FRUSTUM_NotOutside) != 0;
    if (!Included) return false;
    // Only a volume holding the whole shape vetoes it; a shape straddling its edge still passes.
    for (FNode* Node = ExcludeList; Node; Node = Node->Next)
        if (!(Test(*Node->Volume) & FRUSTUM_NotInside)) return false;
    return true;
}

bool FConvexVolumeSet::IntersectBox(const FBox& Box)
{
    const FVector Centre = {(Box.Min.X + Box.Max.X) * 0.5f, (Box.Min.Y + Box.Max.Y) * 0.5f,
                            (Box.Min.Z + Box.Max.Z) * 0.5f, 0.0f};
    // Half sizes: X from 2 to 10 gives centre 6 and extent 4.
    const FVector Extent = {Box.Max.X - Centre.X, Box.Max.Y - Centre.Y, Box.Max.Z - Centre.Z, 0.0f};
    return Intersect([&](const FFrustumPlanes& V)
                     { return V.TestBox(Centre.X, Centre.Y, Centre.Z, Extent.X, Extent.Y, Extent.Z); });
}

bool FConvexVolumeSet::IntersectSphere(const FSphere& Sphere)
{
    return Intersect([&](const FFrustumPlanes& V)
                     { return V.TestSphere(Sphere.X, Sphere.Y, Sphere.Z, Sphere.W); });
}

bool FConvexVolumeSet::IntersectSolid(const FBoxCorners& Box)
{
    for (FNode* Node = IncludeList; Node; Node = Node->Next)
        if (BoxTouchesPlaneSet(Box, *Node->Volume)) return true;
    return false;
}
