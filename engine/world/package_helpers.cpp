/*
 * Logs players in for a client's viewports, decides which actors get a render record, advances a
 * pawn by one step toward its destination, draws a random direction and scans short texts. The
 * routines do not call one another and keep no state between calls; their results go into the
 * objects passed in or the return value. The render record test rules actors out by flag and class
 * first and judges lights last. The move step sets the pawn's acceleration, turns it through the
 * level's MoveActor and may raise an event on its controller, so it has to be called again for
 * each further step.
 */
#include "engine/world/package_helpers.h"

#include "core/base/runtime_helpers.h"
#include "engine/actor/actor_events.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/runtime/viewport.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr u32 kMotionEmptyGroup = 0x10;     // MotionFlags bit 4: a group counts only with members
constexpr u32 kMotionNoRecord = 0x20;       // MotionFlags bit 5
constexpr u32 kKindNoRecord = 0x20000000;   // KindFlags bit 29
constexpr u32 kKindLightRecord = 0x4000000; // KindFlags bit 26
constexpr u32 kLightDynamicBits = 0x1F00;   // RuntimeFlags bits 8 to 12
constexpr u32 kLightMovingBits = 0x700;     // RuntimeFlags bits 8 to 10
constexpr float kMinDestinationDistance = 0.01f;
constexpr float kMaxDestinationTurn = 3000.0f;
constexpr float kPlayMoveToDestRate = 0.1f;

// The count of the member array that follows the actor part: only static
// mesh groups have one; other actors are not held back by it.
s32 MemberCount(AActor* Actor)
{
    if (Actor->IsA(AStaticMeshGroup::StaticClass()))
        return static_cast<AStaticMeshGroup*>(Actor)->Members.Num();
    // Any count but 0 will do here: NeedsRenderRecord only asks whether the count is 0, so an
    // actor that is no group passes that test.
    return 1;
}
} // namespace

void SpawnViewportPlayers(UClient* Client, ULevel* Level, const FURLRecord& URL)
{
    for (UViewport* Viewport : Client->Viewports)
    {
        // Declared inside the loop, so each login starts with an empty text and sees nothing of
        // the one before.
        FString Error;
        Level->LoginViewportPlayer(Viewport, 0, 0, URL, Error);
    }
}

bool NeedsRenderRecord(AActor* Actor)
{
    if (Actor->MotionFlags & kMotionNoRecord) return false;
    if ((Actor->MotionFlags & kMotionEmptyGroup) && MemberCount(Actor) == 0) return false;
    if (Actor->IsA(AInfo::StaticClass()) || Actor->IsA(ANavigationPoint::StaticClass()) ||
        Actor->IsA(ABrush::StaticClass()))
        return false;
    if (Actor->Brush && Actor->DrawType == DT_Brush) return false;
    if (Actor->KindFlags & kKindNoRecord) return false;
    if (Actor->IsA(ACamera::StaticClass()) || Actor->IsA(AKeypoint::StaticClass())) return false;
    const bool bLight = Actor->IsA(ALight::StaticClass());
    // From here on only lights are in question. Other actors have passed every exclusion, and with
    // GUseCollisionHash set lights pass as well.
    if (GUseCollisionHash || !bLight) return true;
    if (!(Actor->RuntimeFlags & kLightDynamicBits)) return false;
    // Bits 8 to 10 settle it at once. A light with only bit 11 or 12 set goes on to the tests of
    // its type and effect.
    if (Actor->RuntimeFlags & kLightMovingBits) return true;
    const ALight* Light = static_cast<ALight*>(Actor);
    if ((Light->LightEffect >= 21 && Light->LightEffect <= 37) || Light->LightType != 1 ||
        (Actor->KindFlags & kKindLightRecord))
        return true;
    // Reached only with LightType 1 and without the KindFlags bit. Effect 8 then gives no record,
    // while effect 9 falls to the default and gets one.
    switch (Light->LightEffect)
    {
    case 0:
    case 8:
    case 12:
    case 20:
        return false;
    default:
        return true;
    }
}

bool MoveTowardDestinationStep(APawn* Pawn, float DeltaTime)
{
    AController* Controller = Pawn->Controller;
    const u32 Flags = Controller ? Controller->ControllerFlags : 0;
    FVector Delta = Pawn->MoveDestination - Pawn->Location;
    // Height is dropped before the distance is taken, so with this option the arrival test and the
    // speed are horizontal too.
    if (Flags & CTRL_DestOptionA) Delta.Z = 0.0f;
    const float Distance = Delta.Size();
    if (Distance < kMinDestinationDistance || Pawn->MoveToPointSpeed == 0.0f) return false;

    const float Speed = Pawn->MoveToPointSpeed;
    const FVector Step = Delta.NormalOrZero() * (DeltaTime * Speed);
    // A step that would pass the point ends on it.
    const FVector& Reach = Distance > Step.Size() ? Step : Delta;
    // The field receives distance over time, so DeltaTime must not be 0. With 10 units left at
    // speed 100, a step of 0.05 gives 5 / 0.05 = 100, while a step of 0.2 would cover 20, is cut
    // to 10 and gives 50.
    Pawn->Acceleration = {Reach.X / DeltaTime, Reach.Y / DeltaTime, Reach.Z / DeltaTime, 0.0f};

    if (Controller && !(Flags & CTRL_DestOptionD))
    {
        s32 YawDiff = std::abs((Pawn->Rotation.Yaw & 0xFFFF) - (Pawn->DesiredYaw & 0xFFFF));
        // Yaw runs round a circle of 65536, so the shorter way is taken: 1000 and 65000 differ by
        // 64000, which becomes 1536.
        if (YawDiff > 32767) YawDiff = 65536 - YawDiff;
        // The share of the turn equals the share of the distance covered, so both end together: a
        // yaw difference of 8192 with 10 of 100 units covered turns by 819.2.
        float Turn = float(YawDiff) * Speed * DeltaTime / Distance;
        if (Turn > kMaxDestinationTurn) Turn = kMaxDestinationTurn;
        FRotator NewRotation = Pawn->Rotation;
        NewRotation.Yaw = AActor::StepAngleTowards(Pawn->Rotation.Yaw, Pawn->DesiredYaw, Turn);
        FTraceHit Hit;
        Pawn->Level->MoveActor(Pawn, kZeroVector, NewRotation, Hit, 0, 0, 0,
                               (Flags & CTRL_DestOptionC) ? 1 : 0);
    }

    if (Controller && (Flags & CTRL_Player) && (Flags & CTRL_PlayMoveToDest))
    {
        struct
        {
            float Rate;
        } Parms{kPlayMoveToDestRate};
        RaiseNamedEvent(Controller, "PlayMoveToDest", &Parms);
    }
    return true;
}

void RandomUnitVector(FVector& Out)
{
    FVector V;
    float Size;
    // Draws points in a cube and keeps those inside the unit ball; without the upper limit
    // directions would crowd toward the cube's corners. The lower limit avoids dividing by a tiny
    // length. Each try takes three numbers, so the seeded sequence advances by a varying amount.
    do
    {
        const float X = 1.0f - 2.0f * appSeededFrand();
        const float Y = 1.0f - 2.0f * appSeededFrand();
        const float Z = 1.0f - 2.0f * appSeededFrand();
        V = {X, Y, Z, 0.0f};
        Size = V.Size();
    } while (Size < 0.1f || Size > 1.0f);
    Out = {V.X / Size, V.Y / Size, V.Z / Size, 0.0f};
}

bool HasNoSpace(const char* Text)
{
    return std::strchr(Text, ' ') == nullptr;
}

// The result points into Text itself. The scan stops at the terminator before comparing it, so a
// zero passed as A or B is not found.
const char* FindFirstOf(const char* Text, char A, char B)
{
    for (; *Text; ++Text)
        if (*Text == A || *Text == B) return Text;
    return nullptr;
}

bool IsValueSixOrSeven(u32 Value)
{
    return Value == 6 || Value == 7;
}
