// The actor's script math: colour operators, a random direction inside a
// cone, the distance from a point to a segment and the conversions between
// world space and the actor's own frame. Pure functions of their operands and
// the actor's Location and Rotation.
#include "core/base/runtime_helpers.h"
#include "core/base/runtime_math.h"
#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "engine/actor/actor.h"
#include "engine/actor/actor_natives.h"
#include "engine/actor/geometry.h"

namespace
{
// Colour results write red, green and blue only: the destination keeps its
// alpha byte.
u32 WriteColorRGB(void* Result, s32 R, s32 G, s32 B)
{
    FColor* Out = static_cast<FColor*>(Result);
    // The casts keep the low eight bits and do not clamp: 300 is stored as 44 and -10 as 246.
    Out->R = u8(R);
    Out->G = u8(G);
    Out->B = u8(B);
    return NR_Value;
}

u32 ScaleColor(void* Result, const FColor& C, float Scale)
{
    // Truncating to an integer first matters, as converting an out-of-range float straight to a
    // byte is undefined in C++. A channel of 200 scaled by 1.5 becomes 300 and then wraps to 44.
    return WriteColorRGB(Result, appTruncToInt(float(C.R) * Scale), appTruncToInt(float(C.G) * Scale),
                         appTruncToInt(float(C.B) * Scale));
}

// A + Sign × B per byte, wrapping.
u32 CombineColors(FScriptFrame& Stack, void* Result, s32 Sign)
{
    // Each operand needs its own local, because the reference points into that local when the
    // operand names no variable.
    u8 LocalA[16], LocalB[16];
    const FColor& A = ReadStructRefAs<FColor>(Stack, LocalA);
    const FColor& B = ReadStructRefAs<FColor>(Stack, LocalB);
    FinishParms(Stack);
    // The three sums are complete before anything is written, so Result may share storage with A
    // or B.
    return WriteColorRGB(Result, A.R + Sign * B.R, A.G + Sign * B.G, A.B + Sign * B.B);
}

const FCoords& Identity()
{
    return GMathConstants.IdentityCoords;
}

// The frame conversions: the vector operand (less Before when given) in the
// frame's axes, plus After when given.
u32 ConvertFrame(FScriptFrame& Stack, void* Result, const FCoords& Frame, const FVector* Before,
                 const FVector* After)
{
    u8 Local[16];
    // V is a copy, so the arithmetic below leaves the script's own variable untouched.
    FVector V = ReadStructRefAs<FVector>(Stack, Local);
    FinishParms(Stack);
    // Before is taken off ahead of the turn and After is added behind it, so a world point equal
    // to Location becomes the local origin, and the local origin becomes Location.
    if (Before) V = V - *Before;
    V = V.TransformDirection(Frame);
    if (After) V = *After + V;
    return WriteResult(Result, V);
}
} // namespace

u32 AActor::execMultiply_ColorFloat(FScriptFrame& Stack, void* Result)
{
    u8 LocalA[16];
    const FColor& A = ReadStructRefAs<FColor>(Stack, LocalA);
    // An omitted factor reads as 0 and gives black.
    const float B = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    return ScaleColor(Result, A, B);
}
IMPLEMENT_NATIVE(AActor, Multiply_ColorFloat, 728)

u32 AActor::execMultiply_FloatColor(FScriptFrame& Stack, void* Result)
{
    // Operands come off the script stream in their written order, so the factor must be read
    // before the colour here.
    const float A = ReadParamOr<float>(Stack, 0.0f);
    u8 LocalB[16];
    const FColor& B = ReadStructRefAs<FColor>(Stack, LocalB);
    FinishParms(Stack);
    return ScaleColor(Result, B, A);
}
IMPLEMENT_NATIVE(AActor, Multiply_FloatColor, 726)

u32 AActor::execAdd_ColorColor(FScriptFrame& Stack, void* Result)
{
    return CombineColors(Stack, Result, 1);
}
IMPLEMENT_NATIVE(AActor, Add_ColorColor, 727)

u32 AActor::execSubtract_ColorColor(FScriptFrame& Stack, void* Result)
{
    return CombineColors(Stack, Result, -1);
}
IMPLEMENT_NATIVE(AActor, Subtract_ColorColor, 725)

u32 AActor::execRandomConeDirection(FScriptFrame& Stack, void* Result)
{
    u8 LocalDir[16];
    const FRotator Dir = ReadStructRefAs<FRotator>(Stack, LocalDir);
    const float MaxAngle = ReadParamOr<float>(Stack, 0.0f);
    const float MinAngle = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);

    // The frame starts with its X axis along Dir, is rolled about that axis and then tilted about
    // its own Y axis. With the two turns swapped, the roll would no longer move the forward axis,
    // and all results would lie in one plane.
    FCoords C = Identity().DivideByRotator(Dir);
    // A random turn about the forward axis picks the side of the deviation.
    C = C.RotateAboutAxis(C.XAxis, DegreesToRadians((appFrand() - 0.5f) * 360.0f));
    float Angle;
    // Without a minimum the tilt is spread over -MaxAngle to MaxAngle degrees, so MaxAngle is
    // measured from the axis and is half the cone's full width.
    if (MinAngle <= 0.00001f)
        Angle = (appFrand() - 0.5f) * 2.0f * MaxAngle;
    else
    {
        // X spans the width between the limits and is then pushed away from zero by MinAngle. With
        // limits 10 and 30, a draw of 0.75 gives X = 10 and a tilt of 20, and a draw of 0.25 gives
        // -20. MaxAngle must not be below MinAngle: 10 with a minimum of 30 would give tilts of 30
        // to 50.
        const float X = (appFrand() - 0.5f) * 2.0f * (MaxAngle - MinAngle);
        Angle = X < -0.00001f ? X - MinAngle : X + MinAngle;
    }
    C = C.RotateAboutAxis(C.YAxis, DegreesToRadians(Angle));
    const FVector Out = Identity().DivideByRotator(C.ToRotator()).XAxis;
    return WriteResult(Result, Out);
}
IMPLEMENT_INDEX_NATIVE(AActor, RandomConeDirection, 733)

u32 AActor::execDistancePointToLine(FScriptFrame& Stack, void* Result)
{
    u8 LocalPoint[16];
    const FVector Point = ReadStructRefAs<FVector>(Stack, LocalPoint);
    // Declared out, only read.
    const u8* Start = ReadOutParam(Stack);
    const u8* End = ReadOutParam(Stack);
    FinishParms(Stack);
    FVector S{0, 0, 0, 0}, E{0, 0, 0, 0};
    // Twelve bytes are the three coordinates; the fourth word stays 0. An operand that yields no
    // address leaves its end of the segment at the world origin.
    if (Start) std::memcpy(&S, Start, 12);
    if (End) std::memcpy(&E, End, 12);
    return WriteResult(Result, PointDistanceToSegment(Point, S, E));
}
IMPLEMENT_NATIVE(AActor, DistancePointToLine, 711)

u32 AActor::execWorldToLocalDirection(FScriptFrame& Stack, void* Result)
{
    // Dividing by the rotation gives the frame for going from world to local; the opposite natives
    // use RotateByRotator. The two are not interchangeable.
    return ConvertFrame(Stack, Result, Identity().DivideByRotator(Rotation), nullptr, nullptr);
}
IMPLEMENT_INDEX_NATIVE(AActor, WorldToLocalDirection, 709)

u32 AActor::execWorldToLocal(FScriptFrame& Stack, void* Result)
{
    // Location is passed as Before, so the point is made relative to the actor before it is
    // turned.
    return ConvertFrame(Stack, Result, Identity().DivideByRotator(Rotation), &Location, nullptr);
}
IMPLEMENT_INDEX_NATIVE(AActor, WorldToLocal, 708)

u32 AActor::execLocalToWorldDirection(FScriptFrame& Stack, void* Result)
{
    return ConvertFrame(Stack, Result, Identity().RotateByRotator(Rotation), nullptr, nullptr);
}
IMPLEMENT_INDEX_NATIVE(AActor, LocalToWorldDirection, 707)

u32 AActor::execLocalToWorld(FScriptFrame& Stack, void* Result)
{
    // Location is passed as After: it is a world position and must not be turned with the vector.
    return ConvertFrame(Stack, Result, Identity().RotateByRotator(Rotation), nullptr, &Location);
}
IMPLEMENT_INDEX_NATIVE(AActor, LocalToWorld, 706)

u32 AActor::execInterpolateRotator(FScriptFrame& Stack, void* Result)
{
    // Alpha comes first in the script's operand order but last in the helper's arguments.
    const float Alpha = ReadParamOr<float>(Stack, 0.0f);
    u8 LocalA[16], LocalB[16];
    const FRotator A = ReadStructRefAs<FRotator>(Stack, LocalA);
    const FRotator B = ReadStructRefAs<FRotator>(Stack, LocalB);
    FinishParms(Stack);
    FRotator Out;
    SlerpRotators(Out, A, B, Alpha);
    return WriteResult(Result, Out);
}
IMPLEMENT_NATIVE(AActor, InterpolateRotator, 730)

u32 AActor::execInterpolateRotatorValue(FScriptFrame& Stack, void* Result)
{
    // Step is read first and passed last. Omitted operands read as 0, and the result goes back to
    // script as a whole number.
    const float Step = ReadParamOr<float>(Stack, 0.0f);
    const s32 Current = ReadParamOr<s32>(Stack, 0);
    const s32 Target = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    return WriteResult(Result, s32(StepAngleTowards(Current, Target, Step)));
}
IMPLEMENT_NATIVE(AActor, InterpolateRotatorValue, 729)
