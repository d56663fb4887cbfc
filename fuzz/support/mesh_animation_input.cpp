/*
 * Builds the names anew on every call; stored indices depend on their order here.
 */
#include "fuzz/support/mesh_animation_input.h"

std::vector<FName> MeshAnimationFuzzNames()
{
    std::vector<FName> Names = {FName(NAME_None)};
    for (const char* Text : {"Bone0", "Bone1", "Walk", "Idle", "Moving", "Footstep", "Weapon"})
        Names.push_back(FName::FromText(Text, 1));
    return Names;
}
