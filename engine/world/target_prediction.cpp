// Moving-target prediction: where a shot of a given speed meets a target
// that keeps its velocity, held within a largest lead angle.
#include "core/base/runtime_math.h"
#include "core/text/output_device.h"
#include "engine/actor/geometry.h"
#include "engine/world/controller.h"

#include <cmath>

namespace
{

constexpr float kLeadMinDistanceSquared = 40000.0f; // 200 units
constexpr float kLeadMinTargetSpeed = 1.0f;         // per axis
constexpr float kLeadMinShotSpeed = 1.0f;
constexpr float kLeadMinAngle = 0.01f; // degrees
constexpr float kLeadRootTolerance = 0.0001f;
constexpr float kLeadMinSecondRoot = 0.001f;
constexpr float kLeadDampingDistance = 700.0f;
constexpr float kLeadDampingMin = 0.8f;
constexpr float kLeadDampingMax = 2.2f;

bool HasNaN(const FVector& V)
{
    return appIsNaN(V.X) || appIsNaN(V.Y) || appIsNaN(V.Z);
}

// Whether P lies within MaxRadians of the line of sight Start -> Target.
bool WithinLeadAngle(const FVector& Start, const FVector& Target, const FVector& P, float MaxRadians)
{
    if (HasNaN(P)) return false;
    const float Cosine = (Target - Start).NormalOrZero().Dot((P - Start).NormalOrZero());
    return std::acos(Cosine) <= MaxRadians;
}

} // namespace

FVector AController::CompensateMovement(const FVector& Start, AActor* Target, float ShotSpeed, float MaxAngle)
{
    if (!Target) return kZeroVector;
    FVector V = Target->Velocity;
    if (Target->Base) V = V + Target->Base->Velocity;
    const FVector T = Target->Location;
    const FVector D = T - Start;
    const float AbsAngle = std::fabs(MaxAngle);
    if (D.SizeSquared() < kLeadMinDistanceSquared) return kZeroVector;
    if (std::fabs(V.X) < kLeadMinTargetSpeed && std::fabs(V.Y) < kLeadMinTargetSpeed &&
        std::fabs(V.Z) < kLeadMinTargetSpeed)
        return kZeroVector;
    if (ShotSpeed < kLeadMinShotSpeed || AbsAngle < kLeadMinAngle) return kZeroVector;

    // |D + V t| = ShotSpeed t.
    const float A = V.Dot(V) - ShotSpeed * ShotSpeed;
    const float B = 2.0f * D.Dot(V);
    const float C = D.SizeSquared();
    float Time;
    if (std::fabs(A) > kLeadRootTolerance)
    {
        // A negative discriminant is not tested: the roots become not-a-number
        // and the angle check below sends the prediction to the clamp.
        const float Root = std::sqrt(B * B - 4.0f * A * C);
        const float T1 = (Root - B) / (2.0f * A);
        const float T2 = (-B - Root) / (2.0f * A);
        if (T1 < kLeadRootTolerance && T2 < kLeadRootTolerance) return kZeroVector;
        if (T1 < kLeadRootTolerance)
            Time = T2;
        else if (T2 < kLeadMinSecondRoot)
            Time = T1;
        else
            Time = T1 < T2 ? T1 : T2;
    }
    else
    {
        if (std::fabs(B) <= kLeadRootTolerance)
        {
            GLogDevice->Printf("WARNING: CompensateMovement could not compute future target position.");
            return kZeroVector;
        }
        Time = -C / B;
    }
    FVector P = T + V * Time;

    const float MaxRadians = DegreesToRadians(AbsAngle);
    if (!WithinLeadAngle(Start, T, P, MaxRadians))
    {
        // The point on the target's path where it crosses the plane through
        // Start turned MaxAngle off the line of sight.
        const FVector Axis = D.Cross((T + V) - Start).NormalOrZero();
        // 65535 units a turn here, one short of the rotation's own count (kept
        // as the aim code has always turned it: the clamp lands just inside).
        const FVector R = D.RotateAboutAxis(s32(AbsAngle / 360.0f * 65535.0f), Axis);
        const FVector N = R.Cross(D).Cross(R).NormalOrZero();
        P = LinePlaneIntersectionByPoint(T, T + V, Start, N);
        if (!WithinLeadAngle(Start, T, P, MaxRadians)) return kZeroVector;
    }

    const FVector Lead = P - T;
    if (!(ControllerFlags & CTRL_Player)) return Lead;
    float Damping = D.Size() / kLeadDampingDistance;
    if (Damping < kLeadDampingMin) Damping = kLeadDampingMin;
    if (Damping > kLeadDampingMax) Damping = kLeadDampingMax;
    return {Lead.X / Damping, Lead.Y / Damping, Lead.Z / Damping, 0.0f};
}
