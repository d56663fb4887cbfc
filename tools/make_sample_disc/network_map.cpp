#include "tools/make_sample_disc/network_map.h"

#include "engine/gameplay/navigation.h"
#include "tools/make_sample_disc/match_rules.h"
#include "tools/make_sample_disc/mesh_content.h"
#include "tools/map_package/map_package_builder.h"

namespace
{
// A piece that turns on its own: it is movable and ticks (from its zone's
// list in the active-list mode), and its physics step ("nothing": it stays in
// place) turns it at a fixed rate.
struct FNetworkMapPiece
{
    const char* Name;
    FVector Location;
    FRotator RotationRate;
};

constexpr FNetworkMapPiece kNetworkMapPieces[] = {
    {"SpinnerNorth", {-384.0f, 384.0f, 96.0f, 0.0f}, {0, 8192, 0}},
    {"SpinnerSouth", {-384.0f, -384.0f, 96.0f, 0.0f}, {4096, -6144, 2048}},
    {"SpinnerEast", {384.0f, 352.0f, 128.0f, 0.0f}, {-1000, 3000, 0}},
};
} // namespace

void AddNetworkMapContent(FMapPackageBuilder& Builder)
{
    Builder.AddActor(APlayerStart::StaticClass(), "PlayerStart1", {512.0f, 0.0f, 64.0f, 0.0f});
    AddMatchGameInfo(Builder);
    s32 Index = 0;
    for (const FNetworkMapPiece& Piece : kNetworkMapPieces)
    {
        AActor* Actor = Builder.AddActor(AActor::StaticClass(), Piece.Name, Piece.Location);
        ShowSampleDiscPiece(Actor, Index++);
        Actor->RotationRate = Piece.RotationRate;
        Actor->MotionFlags |= MF_FixedRotation;
        Actor->ListFlags |= LF_ZoneTickList;
        Actor->AttachFlags |= AF_Movable;
        Actor->PhysicsMode = PHYS_Nothing;
    }
}
