// The jump anchor's camera placement: the view's location and rotation from
// the anchor's set-up and the lie of its links.
#include "game/camera/jump_anchor.h"
#include "game/camera/player_cam.h"

#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{

// The trace flags of the general placement's side test.
constexpr u32 kAnchorSideTraceFlags = TRACE_World | TRACE_GroupD;

// The view at Location looking at the anchor (roll 0).
FRotator LookingAt(const FVector& Anchor, const FVector& Location)
{
    return (Anchor - Location).ToRotator();
}

// V is a copy, so a caller's own vector keeps its height.
FVector Raised(FVector V, float Height)
{
    V.Z += Height;
    return V;
}

} // namespace

// Each axis is the forward vector of the anchor's rotation turned a quarter turn (16384 of 65536):
// up in pitch for U, in yaw for the two sides. The sides keep the anchor's pitch, so SMinus is the
// exact opposite of SPlus only while the anchor is level.
AKVTJumpAnchor::FAnchorAxes AKVTJumpAnchor::Axes() const
{
    const FRotator R = Rotation;
    return {CameraForward(R), CameraForward({R.Pitch + 16384, R.Yaw, R.Roll}),
            CameraForward({R.Pitch, R.Yaw + 16384, R.Roll}), CameraForward({R.Pitch, R.Yaw - 16384, R.Roll})};
}

// Starts from a layout where every "No" flag is true and clears flags as links are found, so null
// entries leave no mark. Where several links share a class, the last one in the array supplies the
// point.
AKVTJumpAnchor::FLinkLayout AKVTJumpAnchor::ClassifyLinks() const
{
    FLinkLayout Layout;
    const FVector U = Axes().U;
    for (s32 i = 0; i < Links.Num(); i++)
    {
        const AActor* Link = Links[i];
        if (!Link) continue;
        Layout.bAllNull = false;
        const FVector& E = Link->Location;
        const float D = U.Dot((E - Location).NormalOrZero());
        // D is the sine of the link's angle off the plane. From a level anchor, a link 100 out and
        // 60 up gives 0.51 and is vertical; 100 out and 50 up gives 0.45 and is level. A link on
        // the anchor itself gives 0, also level.
        if (D >= 0.5f || D <= -0.5f)
        {
            // More than 30 degrees off the anchor's plane.
            Layout.NoVertical = false;
            // Above and below go by world height, not along U. With a tilted anchor a vertical
            // link may lie at the same Z; both flags then stay true, and PlaceCamera, which tests
            // NoBelow first, treats the link as above.
            if (E.Z > Location.Z) Layout.NoAbove = false;
            if (E.Z < Location.Z) Layout.NoBelow = false;
            Layout.VerticalPoint = E;
        }
        else
        {
            Layout.NoLevel = false;
            Layout.LevelPoint = E;
        }
    }
    return Layout;
}

// Tries the sources of a view in strict order and stops at the first that applies: fixed view,
// mode, look target, then link count and layout. Reordering the tests changes which placement
// wins.
void AKVTJumpAnchor::PlaceCamera(const FVector& ViewLocation, FVector& OutLocation, FRotator& OutRotation,
                                 const FVector& RequestPointA, const FVector& RequestPointB,
                                 const FRotator& RequestRotation, u8 bIgnoreForcedMode)
{
    if (FixedView)
    {
        OutLocation = FixedView->Location;
        OutRotation = FixedView->Rotation;
        return;
    }
    const FLinkLayout Layout = ClassifyLinks();
    const bool bForced = (AnchorFlags & JUMPANCHOR_ForceCameraMode) && !bIgnoreForcedMode;
    if (bForced || Layout.bAllNull)
    {
        // A mode outside 1 to 4 only leaves the switch, so the choice goes on with the look target
        // and the links even when the mode is forced.
        switch (CameraMode)
        {
        case 1:
            return PlaceMode1(RequestRotation, OutLocation, OutRotation);
        case 2:
            return PlaceMode2(OutLocation, OutRotation);
        case 3:
        case 4:
            return PlaceMode3And4(OutLocation, OutRotation);
        default:
            break;
        }
    }
    if (LookTarget)
    {
        if (!Layout.NoLevel) return PlaceTowardLinkPoint(Layout.LevelPoint, OutLocation, OutRotation);
        return PlaceBesideLookTarget(ViewLocation, OutLocation, OutRotation);
    }
    const float RequestHeight = RequestPointA.Z - RequestPointB.Z;
    // The count includes null entries: one level link beside a null one is still placed as two
    // level links.
    if (Links.Num() == 2)
    {
        if (Layout.NoVertical) return PlaceTwoLinksLevel(RequestRotation, OutLocation, OutRotation);
        if (Layout.NoLevel) return PlaceTwoLinksVertical(RequestHeight, OutLocation, OutRotation);
        // Here one link is level and the other vertical, since both flags were cleared by just two
        // entries. VerticalPoint is therefore that one vertical link.
        if (Layout.NoBelow)
            return PlaceLevelAndAbove(Layout.VerticalPoint, RequestHeight, OutLocation, OutRotation);
        return PlaceLevelAndBelow(Layout.VerticalPoint, RequestHeight, OutLocation, OutRotation);
    }
    if (Links.Num() == 1)
    {
        if (Layout.NoVertical)
            return PlaceSingleLinkLevel(Layout.LevelPoint, !Layout.NoLevel, ViewLocation, OutLocation,
                                        OutRotation);
        // A single vertical link cannot be both above and below, so one of these two tests holds
        // and a lone link does not reach PlaceGeneral.
        if (Layout.NoBelow) return PlaceSingleLinkAbove(OutLocation, OutRotation);
        if (Layout.NoAbove) return PlaceSingleLinkBelow(OutLocation, OutRotation);
    }
    PlaceGeneral(ViewLocation, bForced, OutLocation, OutRotation);
}

void AKVTJumpAnchor::PlaceGeneral(const FVector& ViewLocation, bool bForced, FVector& Location,
                                  FRotator& Rotation)
{
    const FVector& A = this->Location;
    const FAnchorAxes Ax = Axes();
    const FVector V = A - ViewLocation;
    // For a level anchor C is how far the view stands toward SPlus. With the anchor at the origin
    // facing +X and the view at (400, 100), V is (-400, -100) and C is 100, so SPlus is taken.
    // Unless the mode is forced, a view less than 5 units to that side still gets SMinus.
    const float C = V.X * Ax.F.Y - V.Y * Ax.F.X;
    const FVector& S = C < (bForced ? 0.0f : 5.0f) ? Ax.SMinus : Ax.SPlus;
    FVector Point = A + Ax.F * 400.0f + S * 400.0f;
    // Without a Level the trace is skipped and the first side stands.
    FTraceHit Hit;
    // Blocked from the view: the other side, not traced again.
    if (Level && !Level->TraceLine(Hit, this, Point, ViewLocation, kAnchorSideTraceFlags, kZeroVector))
        Point = A + Ax.F * 400.0f - S * 400.0f;
    Rotation = (A - Point).NormalOrZero().ToRotator();
    // The turn goes by the side the viewer is on, not by the side Point ended on, so a blocked
    // trace does not change its sign. A forced mode gets no turn.
    if (!bForced)
    {
        const FVector D = (ViewLocation - A).NormalOrZero();
        if (D.Dot(Ax.SPlus) < 0.0f)
            Rotation.Yaw += CameraYawOffset;
        else
            Rotation.Yaw -= CameraYawOffset;
    }
    float Height = 0.0f;
    for (s32 i = 0; i < Links.Num(); i++)
    {
        if (!Links[i]) continue;
        // This limit is about 11.5 degrees from level in world space, finer than the one in
        // ClassifyLinks, so a link classed as level can still shift the view. The steps add up
        // without a cap: two links up and one down give 125.
        const float Z = (Links[i]->Location - A).NormalOrZero().Z;
        if (Z >= 0.2f) Height += 125.0f;
        if (Z <= -0.2f) Height -= 125.0f;
    }
    // The rotation keeps looking from the unraised point.
    Location = Raised(Point, Height);
}

// The weights put the view past the link, drawn toward the target. With the anchor at the origin,
// the target at (100, 0) and the link at (0, 300), it stands at (60, 420). LookTarget must be set;
// PlaceCamera tests it first.
void AKVTJumpAnchor::PlaceTowardLinkPoint(const FVector& LevelPoint, FVector& Location, FRotator& Rotation)
{
    const FVector& A = this->Location;
    Location = A + (LookTarget->Location - A) * 0.6f + (LevelPoint - A) * 1.4f;
    Rotation = LookingAt(A, Location);
    Rotation.Yaw += 1100;
}

void AKVTJumpAnchor::PlaceBesideLookTarget(const FVector& ViewLocation, FVector& Location, FRotator& Rotation)
{
    const FVector& A = this->Location;
    const FAnchorAxes Ax = Axes();
    // Q is negative when the view is on the SPlus side, so the view keeps to its present side;
    // exactly between the two it goes to SMinus.
    const float Q = Ax.SPlus.Dot((A - ViewLocation).NormalOrZero());
    Location = A + (LookTarget->Location - A) * 0.6f + (Q < 0.0f ? Ax.SPlus : Ax.SMinus) * 560.0f;
    Rotation = LookingAt(A, Location);
    Rotation.Yaw += Q < 0.0f ? 2000 : -2000;
}

void AKVTJumpAnchor::PlaceMode1(const FRotator& RequestRotation, FVector& Location, FRotator& Rotation)
{
    const FVector& A = this->Location;
    const FAnchorAxes Ax = Axes();
    // True when the requested look runs against the anchor's forward axis or square to it; it
    // picks the side and the signs of roll and yaw together.
    const bool bFacing = Ax.F.Dot(CameraForward(RequestRotation)) <= 0.0f;
    Location = Raised(A + Ax.F * 450.0f + (bFacing ? Ax.SPlus : Ax.SMinus) * 350.0f, 225.0f);
    Rotation = LookingAt(A, Location);
    Rotation.Roll += bFacing ? 3684 : -3684;
    Rotation.Yaw += bFacing ? 1200 : -1200;
}

void AKVTJumpAnchor::PlaceMode2(FVector& Location, FRotator& Rotation)
{
    const FVector& A = this->Location;
    // The view looks steeply down from here; the added pitch lifts the aim, so the anchor sits
    // below the middle.
    Location = Raised(A + Axes().F * 450.0f, 400.0f);
    Rotation = LookingAt(A, Location);
    Rotation.Pitch += 1000;
}

void AKVTJumpAnchor::PlaceMode3And4(FVector& Location, FRotator& Rotation)
{
    const FVector& A = this->Location;
    const FAnchorAxes Ax = Axes();
    // Any mode but 3 is placed as 4, the mirror image, so the caller must pass only these two.
    const bool bMode3 = CameraMode == 3;
    Location = Raised(A + (bMode3 ? Ax.SPlus : Ax.SMinus) * 425.0f + Ax.F * 400.0f, 150.0f);
    Rotation = LookingAt(A, Location);
    Rotation.Yaw += bMode3 ? 500 : -500;
}

void AKVTJumpAnchor::PlaceSingleLinkAbove(FVector& Location, FRotator& Rotation)
{
    const FVector& A = this->Location;
    // Standing below the anchor, the view already looks up; the extra pitch tips it further toward
    // the link. PlaceSingleLinkBelow does the reverse from above.
    Location = Raised(A + Axes().F * 400.0f, -175.0f);
    Rotation = LookingAt(A, Location);
    Rotation.Pitch += 1000;
}

void AKVTJumpAnchor::PlaceSingleLinkBelow(FVector& Location, FRotator& Rotation)
{
    const FVector& A = this->Location;
    Location = Raised(A + Axes().F * 500.0f, 200.0f);
    Rotation = LookingAt(A, Location);
    Rotation.Pitch -= 1000;
}

void AKVTJumpAnchor::PlaceSingleLinkLevel(const FVector& LevelPoint, bool bHasLevelPoint,
                                          const FVector& ViewLocation, FVector& Location, FRotator& Rotation)
{
    const FVector& A = this->Location;
    if (!bHasLevelPoint)
    {
        // The only link is null: there is no direction to turn away from,
        // so the view stays where it is, looking at the anchor.
        Location = ViewLocation;
        Rotation = LookingAt(A, Location);
        return;
    }
    // Steps away from the link, so the anchor stands between it and the view, then out in front.
    Location = A - (LevelPoint - A).NormalOrZero() * 250.0f + Axes().F * 400.0f;
    Rotation = LookingAt(A, Location);
    // Raised after the rotation is taken, so the view is not tipped down to make up for the 50
    // units.
    Location.Z += 50.0f;
}

void AKVTJumpAnchor::PlaceTwoLinksVertical(float RequestHeight, FVector& Location, FRotator& Rotation)
{
    const FVector& A = this->Location;
    // Equal request heights count as down.
    const bool bUp = RequestHeight > 0.0f;
    Location = Raised(A + Axes().F * 575.0f, bUp ? 200.0f : -200.0f);
    Rotation = LookingAt(A, Location);
    Rotation.Pitch += bUp ? 400 : -400;
}

void AKVTJumpAnchor::PlaceTwoLinksLevel(const FRotator& RequestRotation, FVector& Location,
                                        FRotator& Rotation)
{
    const FVector& A = this->Location;
    const FAnchorAxes Ax = Axes();
    // Chooses the side by the same test as PlaceMode1.
    const bool bFacing = Ax.F.Dot(CameraForward(RequestRotation)) <= 0.0f;
    Location = A + (bFacing ? Ax.SPlus : Ax.SMinus) * 450.0f + Ax.F * 350.0f;
    Rotation = LookingAt(A, Location);
    Location.Z += 50.0f;
}

void AKVTJumpAnchor::PlaceLevelAndAbove(const FVector& VerticalPoint, float RequestHeight, FVector& Location,
                                        FRotator& Rotation)
{
    const FVector& A = this->Location;
    const FAnchorAxes Ax = Axes();
    const FVector Dir = (VerticalPoint - A).NormalOrZero();
    const bool bLeft = Ax.SPlus.Dot(Dir) < 0.0f;
    // From 100 up, the view stands on the far side of the anchor from the vertical link, raised by
    // a quarter of the height: 200 gives 50. Any lesser height, negative ones included, puts it
    // toward the link and shifts it the other way: 50 lowers it by 15, -200 raises it by 60.
    if (RequestHeight >= 100.0f)
    {
        Location = Raised(A - Dir * 175.0f + Ax.F * 375.0f, RequestHeight * 0.25f);
        Rotation = LookingAt(A, Location);
        Rotation.Pitch += 2600;
        Rotation.Yaw += 500;
    }
    else
    {
        Location = Raised(A + Dir * 400.0f + Ax.F * 300.0f, -(RequestHeight * 0.3f));
        Rotation = LookingAt(A, Location);
        Rotation.Pitch += 1100;
        Rotation.Yaw += bLeft ? 2500 : -2500;
    }
    Rotation.Roll = bLeft ? 1796 : -1796;
}

void AKVTJumpAnchor::PlaceLevelAndBelow(const FVector& VerticalPoint, float RequestHeight, FVector& Location,
                                        FRotator& Rotation)
{
    const FVector& A = this->Location;
    const FAnchorAxes Ax = Axes();
    const FVector Dir = (VerticalPoint - A).NormalOrZero();
    const bool bLeft = Ax.SPlus.Dot(Dir) < 0.0f;
    // The counterpart of PlaceLevelAndAbove for a link below: -200 or any drop of at least 100
    // takes the far side and still raises the view, here by 50. Otherwise the shift has the sign
    // of the height: 200 raises by 60, -50 lowers by 15.
    if (RequestHeight <= -100.0f)
    {
        Location = Raised(A - Dir * 300.0f + Ax.F * 375.0f, -(RequestHeight * 0.25f));
        Rotation = LookingAt(A, Location);
        Rotation.Pitch -= 1200;
    }
    else
    {
        Location = Raised(A + Dir * 450.0f + Ax.F * 375.0f, RequestHeight * 0.3f);
        Rotation = LookingAt(A, Location);
        Rotation.Pitch -= 750;
    }
    Rotation.Roll = bLeft ? 1796 : -1796;
}
