// The jump anchor: a point of the level the player's pawn hangs from or
// leaps between, listing the points it links to. When the camera's Anchor
// is a jump anchor, the anchor answers where the view should stand and how
// it looks (PlaceCamera): from its fixed view, its look target or its forced
// camera mode, else from how its links lie around it and on which side of
// it the view is. A call classifies the links once and costs at most one
// line trace.
#pragma once

#include "game/game_classes.h"

// AKVTJumpAnchor::AnchorFlags bit 0.
constexpr u32 JUMPANCHOR_ForceCameraMode = 0x1; // bForceCameraMode: CameraMode overrides the links

class AKVTJumpAnchor : public AActor
{
    DECLARE_CLASS(AKVTJumpAnchor, AActor, CLASS_Config, Korvath)
public:
    AKVTJumpAnchor() {}

    // How the links lie around the anchor (the link classification).
    struct FLinkLayout
    {
        bool NoVertical = true, NoLevel = true, NoBelow = true, NoAbove = true;
        FVector LevelPoint{0, 0, 0, 0};    // the last level link's location
        FVector VerticalPoint{0, 0, 0, 0}; // the last vertical link's location
        bool bAllNull = true;              // no link is set (an empty array too)
    };
    // The anchor's axes: forward, up and the two sides.
    struct FAnchorAxes
    {
        FVector F, U, SPlus, SMinus;
    };

    // Where the view should be and how it should look. ViewLocation is the
    // view's location; only the height between the two request points and
    // the forward axis of RequestRotation are read; bIgnoreForcedMode
    // disables bForceCameraMode for this call.
    void PlaceCamera(const FVector& ViewLocation, FVector& OutLocation, FRotator& OutRotation,
                     const FVector& RequestPointA, const FVector& RequestPointB,
                     const FRotator& RequestRotation, u8 bIgnoreForcedMode);

    FLinkLayout ClassifyLinks() const;
    FAnchorAxes Axes() const;

    // The per-case placements; each writes Location and Rotation.
    void PlaceTowardLinkPoint(const FVector& LevelPoint, FVector& Location, FRotator& Rotation);
    void PlaceBesideLookTarget(const FVector& ViewLocation, FVector& Location, FRotator& Rotation);
    void PlaceMode1(const FRotator& RequestRotation, FVector& Location, FRotator& Rotation);
    void PlaceMode2(FVector& Location, FRotator& Rotation);
    void PlaceMode3And4(FVector& Location, FRotator& Rotation);
    void PlaceSingleLinkAbove(FVector& Location, FRotator& Rotation);
    void PlaceSingleLinkBelow(FVector& Location, FRotator& Rotation);
    // Without a level point (the one link is null) the view stays where it
    // is (bHasLevelPoint false): ViewLocation and the rotation looking from it.
    void PlaceSingleLinkLevel(const FVector& LevelPoint, bool bHasLevelPoint, const FVector& ViewLocation,
                              FVector& Location, FRotator& Rotation);
    void PlaceTwoLinksVertical(float RequestHeight, FVector& Location, FRotator& Rotation);
    void PlaceTwoLinksLevel(const FRotator& RequestRotation, FVector& Location, FRotator& Rotation);
    void PlaceLevelAndAbove(const FVector& VerticalPoint, float RequestHeight, FVector& Location,
                            FRotator& Rotation);
    void PlaceLevelAndBelow(const FVector& VerticalPoint, float RequestHeight, FVector& Location,
                            FRotator& Rotation);
    // The placement of three or more links (or none, with a mode outside 1..4).
    void PlaceGeneral(const FVector& ViewLocation, bool bForced, FVector& Location, FRotator& Rotation);

    // --- Fields, in script declaration order.
    TArray<AActor*> Links; // null entries allowed
    AActor* LookTarget;    // framed together with the anchor
    AActor* FixedView;     // its location and rotation are the view
    u32 AnchorFlags;       // JUMPANCHOR_ForceCameraMode
    AActor* ViewPoint;     // the anchor view of the camera's anchor natives
    s32 CameraYawOffset;   // the general placement's turn away from the viewer's side
    u8 CameraMode;         // 1, 2, 3 and 4 select a mode placement
};
