// Vector and rotator natives: arithmetic, comparisons, the vector functions of
// script, rotation of vectors and frames, and rotator normalisation.
#include "core/natives/natives_support.h"
#include "core/base/runtime_helpers.h"

namespace
{
inline u32 WriteVector(void* Result, FVector V)
{
    V.W = 0.0f;
    return WriteResult(Result, V);
}

// V times the reciprocal of B (one reciprocal, three products); zero for B 0.
inline FVector DivideVector(const FVector& V, float B)
{
    if (B == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    return V * (1.0f / B);
}

inline FVector MultiplyComponents(const FVector& A, const FVector& B)
{
    return {A.X * B.X, A.Y * B.Y, A.Z * B.Z, 0.0f};
}

inline FRotator ScaleRotator(const FRotator& R, float F)
{
    return {appTruncToInt(float(R.Pitch) * F), appTruncToInt(float(R.Yaw) * F),
            appTruncToInt(float(R.Roll) * F)};
}
inline FRotator DivideRotator(const FRotator& R, float F)
{
    if (F == 0.0f) return {0, 0, 0};
    return ScaleRotator(R, 1.0f / F);
}

// One component of RotRand: 2 × appRand() with 32-bit wrap-around, then the
// signed remainder by 65535.
inline s32 RandomAngle()
{
    const s32 Doubled = s32(u32(appRand()) * 2u);
    return Doubled % 65535;
}

// The operands of the operator natives besides vectors and rotators (whose
// readers, FVectorOperand and FRotatorOperand, use the value in place): a
// float, read at once, and the missing second operand of a unary operator.
struct FFloatOperand
{
    float Value;
    explicit FFloatOperand(FScriptFrame& Stack) : Value(ReadParam<float>(Stack)) {}
    float Get() const { return Value; }
};
struct FNoOperand
{
    explicit FNoOperand(FScriptFrame&) {}
    s32 Get() const { return 0; }
};

// The bytes of a value a compound assignment reads and writes: a vector's
// fourth word stays as the variable held it.
template <class T> constexpr size_t kStoredBytes = sizeof(T);
template <> constexpr size_t kStoredBytes<FVector> = 12;

template <class T> T LoadValue(const u8* Variable)
{
    T Value{};
    if (Variable) std::memcpy(static_cast<void*>(&Value), Variable, kStoredBytes<T>);
    return Value;
}
template <class T> void StoreValue(u8* Variable, const T& Value)
{
    if (Variable) std::memcpy(Variable, static_cast<const void*>(&Value), kStoredBytes<T>);
}

// The result of an operator native: a vector with its fourth word cleared, a
// comparison as the 32-bit word byte code reads, other values as they are.
inline u32 WriteValue(void* Result, const FVector& V)
{
    return WriteVector(Result, V);
}
inline u32 WriteValue(void* Result, bool Value)
{
    return WriteBool(Result, Value);
}
template <class T> u32 WriteValue(void* Result, const T& Value)
{
    return WriteResult(Result, Value);
}

// An operator native on the vector and rotator side: operands A and B (of
// the reader kinds TA and TB) are evaluated in order, the parameters are
// finished, and then Op of their values is the result.
template <class TA, class TB, class TOp> u32 StructOperator(FScriptFrame& Stack, void* Result, TOp Op)
{
    const TA A(Stack);
    const TB B(Stack);
    FinishParms(Stack);
    return WriteValue(Result, Op(A.Get(), B.Get()));
}

// A compound assignment: the out variable of kind T becomes Op of its value
// and operand B (reader kind TB); it delivers nothing.
template <class T, class TB, class TOp> u32 StructAssign(FScriptFrame& Stack, TOp Op)
{
    u8* Variable = ReadOutParam(Stack);
    const TB B(Stack);
    FinishParms(Stack);
    StoreValue<T>(Variable, Op(LoadValue<T>(Variable), B.Get()));
    return NR_NoValue;
}
} // namespace

// An operator native whose result is Expression of A and B.
#define DEFINE_STRUCT_OPERATOR(TName, TNumber, TA, TB, Expression)                                           \
    u32 UObject::exec##TName(FScriptFrame& Stack, void* Result)                                              \
    {                                                                                                        \
        return StructOperator<TA, TB>(Stack, Result,                                                         \
                                      []([[maybe_unused]] const auto& A, [[maybe_unused]] const auto& B)     \
                                      { return Expression; });                                               \
    }                                                                                                        \
    IMPLEMENT_NATIVE(UObject, TName, TNumber)

// A compound assignment whose variable A of kind T becomes Expression of A and B.
#define DEFINE_STRUCT_ASSIGN(TName, TNumber, T, TB, Expression)                                              \
    u32 UObject::exec##TName(FScriptFrame& Stack, void* Result)                                              \
    {                                                                                                        \
        (void)Result;                                                                                        \
        return StructAssign<T, TB>(Stack, [](const T& A, const auto& B) { return Expression; });             \
    }                                                                                                        \
    IMPLEMENT_NATIVE(UObject, TName, TNumber)

// ---------------------------------------------------------------------------
// Vector arithmetic.

DEFINE_STRUCT_OPERATOR(Subtract_PreVector, 211, FVectorOperand, FNoOperand, -A)
DEFINE_STRUCT_OPERATOR(Multiply_VectorFloat, 212, FVectorOperand, FFloatOperand, A* B)
DEFINE_STRUCT_OPERATOR(Multiply_FloatVector, 213, FFloatOperand, FVectorOperand, B* A)
DEFINE_STRUCT_OPERATOR(Divide_VectorFloat, 214, FVectorOperand, FFloatOperand, DivideVector(A, B))
DEFINE_STRUCT_OPERATOR(Add_VectorVector, 215, FVectorOperand, FVectorOperand, A + B)
DEFINE_STRUCT_OPERATOR(Subtract_VectorVector, 216, FVectorOperand, FVectorOperand, A - B)
DEFINE_STRUCT_OPERATOR(Multiply_VectorVector, 296, FVectorOperand, FVectorOperand, MultiplyComponents(A, B))
DEFINE_STRUCT_OPERATOR(EqualEqual_VectorVector, 217, FVectorOperand, FVectorOperand, A == B)
DEFINE_STRUCT_OPERATOR(NotEqual_VectorVector, 218, FVectorOperand, FVectorOperand, !(A == B))
DEFINE_STRUCT_OPERATOR(Dot_VectorVector, 219, FVectorOperand, FVectorOperand, A.Dot(B))
DEFINE_STRUCT_OPERATOR(Cross_VectorVector, 220, FVectorOperand, FVectorOperand, A.Cross(B))

// ---------------------------------------------------------------------------
// Compound vector assignments: they change the variable and deliver nothing.

DEFINE_STRUCT_ASSIGN(MultiplyEqual_VectorFloat, 221, FVector, FFloatOperand, A* B)
DEFINE_STRUCT_ASSIGN(DivideEqual_VectorFloat, 222, FVector, FFloatOperand, DivideVector(A, B))
DEFINE_STRUCT_ASSIGN(AddEqual_VectorVector, 223, FVector, FVectorOperand, A + B)
DEFINE_STRUCT_ASSIGN(SubtractEqual_VectorVector, 224, FVector, FVectorOperand, A - B)
DEFINE_STRUCT_ASSIGN(MultiplyEqual_VectorVector, 297, FVector, FVectorOperand, MultiplyComponents(A, B))

// ---------------------------------------------------------------------------
// Vector functions.

u32 UObject::execVSize(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    return WriteResult<float>(Result, appSqrt(A.Dot(A)));
}
IMPLEMENT_NATIVE(UObject, VSize, 225)

u32 UObject::execVSizeSq(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    return WriteResult<float>(Result, A.Dot(A));
}
IMPLEMENT_NATIVE(UObject, VSizeSq, 228)

u32 UObject::execNormal(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    return WriteVector(Result, A.NormalOrZero());
}
IMPLEMENT_NATIVE(UObject, Normal, 226)

u32 UObject::execMirrorVectorByNormal(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand VOperand(Stack);
    const FVectorOperand NOperand(Stack);
    FinishParms(Stack);
    const FVector V = VOperand.Get();
    const FVector N = NOperand.Get().NormalOrZero();
    return WriteVector(Result, V - N * (2.0f * V.Dot(N)));
}
IMPLEMENT_NATIVE(UObject, MirrorVectorByNormal, 300)

u32 UObject::execVRand(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    FVector V;
    do
    {
        V.X = 2.0f * appFrand() - 1.0f;
        V.Y = 2.0f * appFrand() - 1.0f;
        V.Z = 2.0f * appFrand() - 1.0f;
        V.W = 0.0f;
    } while (V.SizeSquared() > 1.0f);
    return WriteVector(Result, V.NormalOrZero());
}
IMPLEMENT_NATIVE(UObject, VRand, 252)

// ---------------------------------------------------------------------------
// Rotation of vectors and frames.

u32 UObject::execLessLess_VectorRotator(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand VOperand(Stack);
    const FRotatorOperand ROperand(Stack);
    FinishParms(Stack);
    const FVector V = VOperand.Get();
    const FRotator R = ROperand.Get();
    return WriteVector(Result, V.TransformDirection(GMathConstants.IdentityCoords.DivideByRotator(R)));
}
IMPLEMENT_NATIVE(UObject, LessLess_VectorRotator, 275)

u32 UObject::execGreaterGreater_VectorRotator(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand VOperand(Stack);
    const FRotatorOperand ROperand(Stack);
    FinishParms(Stack);
    const FVector V = VOperand.Get();
    const FRotator R = ROperand.Get();
    return WriteVector(Result, V.TransformDirection(GMathConstants.IdentityCoords.RotateByRotator(R)));
}
IMPLEMENT_NATIVE(UObject, GreaterGreater_VectorRotator, 276)

u32 UObject::execGetAxes(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FRotatorOperand ROperand(Stack);
    u8* X = ReadOutParam(Stack);
    u8* Y = ReadOutParam(Stack);
    u8* Z = ReadOutParam(Stack);
    FinishParms(Stack);
    const FRotator R = ROperand.Get();
    const FCoords Axes = GMathConstants.IdentityCoords.DivideByRotator(R);
    StoreValue<FVector>(X, Axes.XAxis);
    StoreValue<FVector>(Y, Axes.YAxis);
    StoreValue<FVector>(Z, Axes.ZAxis);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, GetAxes, 229)

u32 UObject::execGetUnAxes(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FRotatorOperand ROperand(Stack);
    u8* X = ReadOutParam(Stack);
    u8* Y = ReadOutParam(Stack);
    u8* Z = ReadOutParam(Stack);
    FinishParms(Stack);
    const FRotator R = ROperand.Get();
    const FCoords Axes = GMathConstants.IdentityCoords.RotateByRotator(R);
    StoreValue<FVector>(X, Axes.XAxis);
    StoreValue<FVector>(Y, Axes.YAxis);
    StoreValue<FVector>(Z, Axes.ZAxis);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, GetUnAxes, 230)

u32 UObject::execInvert(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* X = ReadOutParam(Stack);
    u8* Y = ReadOutParam(Stack);
    u8* Z = ReadOutParam(Stack);
    FinishParms(Stack);
    // All three are read before any is written: they may name one variable.
    const FCoords Frame{
        {0.0f, 0.0f, 0.0f, 0.0f}, LoadValue<FVector>(X), LoadValue<FVector>(Y), LoadValue<FVector>(Z)};
    const FCoords Inverse = Frame.Inverse();
    StoreValue<FVector>(X, Inverse.XAxis);
    StoreValue<FVector>(Y, Inverse.YAxis);
    StoreValue<FVector>(Z, Inverse.ZAxis);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Invert, 227)

u32 UObject::execOrthoRotation(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand XOperand(Stack);
    const FVectorOperand YOperand(Stack);
    const FVectorOperand ZOperand(Stack);
    FinishParms(Stack);
    const FVector X = XOperand.Get();
    const FVector Y = YOperand.Get();
    const FVector Z = ZOperand.Get();
    const FCoords Frame{{0.0f, 0.0f, 0.0f, 0.0f}, X, Y, Z};
    return WriteResult(Result, Frame.ToRotator());
}
IMPLEMENT_NATIVE(UObject, OrthoRotation, 719)

u32 UObject::execDivCoordsByRotator(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* Variable = ReadOutParam(Stack);
    const FRotatorOperand ROperand(Stack);
    FinishParms(Stack);
    const FRotator R = ROperand.Get();
    if (!Variable) return NR_NoValue;
    FCoords Frame;
    std::memcpy(static_cast<void*>(&Frame), Variable, sizeof(FCoords));
    const FCoords Turned = Frame.DivideByRotator(R);
    // Origin and axes only; each fourth word keeps what the variable held.
    for (s32 i = 0; i < 4; i++)
        std::memcpy(Variable + i * 16, reinterpret_cast<const u8*>(&Turned) + i * 16, 12);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, DivCoordsByRotator, 806)

// ---------------------------------------------------------------------------
// Rotators.

u32 UObject::execNormalize(FScriptFrame& Stack, void* Result)
{
    const FRotatorOperand ROperand(Stack);
    FinishParms(Stack);
    const FRotator R = ROperand.Get();
    return WriteResult(Result, R.Normalize());
}
IMPLEMENT_NATIVE(UObject, Normalize, 807)

DEFINE_STRUCT_OPERATOR(EqualEqual_RotatorRotator, 142, FRotatorOperand, FRotatorOperand, A == B)
DEFINE_STRUCT_OPERATOR(NotEqual_RotatorRotator, 203, FRotatorOperand, FRotatorOperand, !(A == B))
DEFINE_STRUCT_OPERATOR(Multiply_RotatorFloat, 287, FRotatorOperand, FFloatOperand, ScaleRotator(A, B))
DEFINE_STRUCT_OPERATOR(Multiply_FloatRotator, 288, FFloatOperand, FRotatorOperand, ScaleRotator(B, A))
DEFINE_STRUCT_OPERATOR(Divide_RotatorFloat, 289, FRotatorOperand, FFloatOperand, DivideRotator(A, B))
DEFINE_STRUCT_ASSIGN(MultiplyEqual_RotatorFloat, 290, FRotator, FFloatOperand, ScaleRotator(A, B))
DEFINE_STRUCT_ASSIGN(DivideEqual_RotatorFloat, 291, FRotator, FFloatOperand, DivideRotator(A, B))
DEFINE_STRUCT_OPERATOR(Add_RotatorRotator, 316, FRotatorOperand, FRotatorOperand, A + B)
DEFINE_STRUCT_OPERATOR(Subtract_RotatorRotator, 317, FRotatorOperand, FRotatorOperand, A - B)
DEFINE_STRUCT_ASSIGN(AddEqual_RotatorRotator, 318, FRotator, FRotatorOperand, A + B)
DEFINE_STRUCT_ASSIGN(SubtractEqual_RotatorRotator, 319, FRotator, FRotatorOperand, A - B)

u32 UObject::execRotRand(FScriptFrame& Stack, void* Result)
{
    const u32 bRoll = ReadParam<u32>(Stack);
    FinishParms(Stack);
    FRotator R;
    R.Yaw = RandomAngle();
    R.Pitch = RandomAngle();
    R.Roll = bRoll ? RandomAngle() : 0;
    return WriteResult(Result, R);
}
IMPLEMENT_NATIVE(UObject, RotRand, 320)
