// Object casts and the primitive conversions reached through GCastTable:
// between bytes, ints, bools, floats, strings, names, objects, vectors and
// rotators, with their text forms. No conversion reports an error.
#include "core/natives/natives_scalar.h"

#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "core/math/rotator.h"
#include "core/base/runtime_helpers.h"

#include <climits>
#include <cmath>
#include <cstdio>

// A string result made here. Nobody reads a discarded one, so it is not
// built in the shared discard buffer, whose bytes need not form a string.
static u32 WriteStringResult(void* Result, const char* Text)
{
    if (Result != GDiscardResult) *static_cast<FString*>(Result) = Text;
    return NR_Value;
}

// Hands back the address of the text instead of building a string; NR_TextPointer tells the caller
// which of the two it got. The text must therefore stay valid after the conversion returns, which
// rules out a local buffer.
static u32 WriteTextPointer(void* Result, const char* Text)
{
    SetTextPointerResult(Result, Text);
    return NR_TextPointer;
}

// The text after the next comma, or the end of the text when there is none.
static const char* AfterComma(const char* Text)
{
    const char* Comma = appStrchr(Text, ',');
    // Returning the terminator lets callers parse a missing component as empty text, which gives
    // 0.
    return Comma ? Comma + 1 : Text + appStrlen(Text);
}

// ---------------------------------------------------------------------------
// Object casts.

u32 UObject::execDynamicCast(FScriptFrame& Stack, void* Result)
{
    // The class stands in the byte code ahead of the object expression, so it has to be read
    // first.
    UClass* Class = Stack.ReadObject<UClass>();
    UObject* Object = ReadParam<UObject*>(Stack);
    // A null class lets any object through, but a null object never passes. A failed cast yields
    // null and the script runs on.
    const bool Passes = Object && (!Class || Object->IsA(Class));
    return WriteResult<UObject*>(Result, Passes ? Object : nullptr);
}
IMPLEMENT_NATIVE(UObject, DynamicCast, 46)

// Passes a class object that is the given class or below it.
u32 UObject::execMetaCast(FScriptFrame& Stack, void* Result)
{
    UClass* Meta = Stack.ReadObject<UClass>();
    UObject* Object = ReadParam<UObject*>(Stack);
    // The order of the tests matters: the object must be known to be a class before the
    // static_cast. Unlike in the dynamic cast, a null class here lets nothing through.
    const bool Passes =
        Object && Meta && Object->IsA(UClass::StaticClass()) && static_cast<UClass*>(Object)->IsChildOf(Meta);
    return WriteResult<UObject*>(Result, Passes ? Object : nullptr);
}
IMPLEMENT_NATIVE(UObject, MetaCast, 19)

// The conversion runs for this object; a code past the table, like an empty
// entry, gives no value.
u32 UObject::execPrimitiveCast(FScriptFrame& Stack, void* Result)
{
    const u8 Code = Stack.ReadByte();
    // The code is a raw byte from the script, so it is checked before it indexes the table.
    if (Code >= CAST_TABLE_SIZE) return NR_NoValue;
    // The conversion gets the same frame and result, and reads its own operand from the code that
    // follows the cast byte.
    return (this->*GCastTable[Code].Func)(Stack, Result);
}
IMPLEMENT_NATIVE(UObject, PrimitiveCast, 57)

// ---------------------------------------------------------------------------
// Between bytes, ints, bools and floats.

#define DEFINE_SCALAR_CAST(TName, TCode, TFrom, TTo, Expression)                                             \
    u32 UObject::exec##TName(FScriptFrame& Stack, void* Result)                                              \
    {                                                                                                        \
        const TFrom V = ReadParam<TFrom>(Stack);                                                             \
        return WriteResult<TTo>(Result, Expression);                                                         \
    }                                                                                                        \
    IMPLEMENT_CAST(UObject, TName, TCode)

DEFINE_SCALAR_CAST(ByteToInt, 58, u8, s32, s32(V))
DEFINE_SCALAR_CAST(ByteToBool, 59, u8, u32, V != 0)
DEFINE_SCALAR_CAST(ByteToFloat, 60, u8, float, float(V))
DEFINE_SCALAR_CAST(IntToByte, 61, s32, u8, u8(V))
DEFINE_SCALAR_CAST(IntToBool, 62, s32, u32, V != 0)
DEFINE_SCALAR_CAST(IntToFloat, 63, s32, float, float(V))
DEFINE_SCALAR_CAST(BoolToByte, 64, u32, u8, u8(V & 1))
DEFINE_SCALAR_CAST(BoolToInt, 65, u32, s32, s32(V & 1))
DEFINE_SCALAR_CAST(BoolToFloat, 66, u32, float, float(V & 1))
DEFINE_SCALAR_CAST(FloatToByte, 67, float, u8, u8(appTruncToInt(V)))
DEFINE_SCALAR_CAST(FloatToInt, 68, float, s32, appTruncToInt(V))
DEFINE_SCALAR_CAST(FloatToBool, 69, float, u32, V != 0.0f)
DEFINE_SCALAR_CAST(ObjectToBool, 71, UObject*, u32, V != nullptr)
DEFINE_SCALAR_CAST(NameToBool, 72, FName, u32, !V.IsNone())

// ---------------------------------------------------------------------------
// From strings.

#define DEFINE_STRING_CAST(TName, TCode, TTo, Expression)                                                    \
    u32 UObject::exec##TName(FScriptFrame& Stack, void* Result)                                              \
    {                                                                                                        \
        FString Temp;                                                                                        \
        const char* Text = ReadTextParam(Stack, Temp);                                                       \
        return WriteResult<TTo>(Result, Expression);                                                         \
    }                                                                                                        \
    IMPLEMENT_CAST(UObject, TName, TCode)

static u32 TextToBool(const char* Text)
{
    // The two words match in any letter case. Other text counts by its leading integer, so "2"
    // gives 1, while "yes" and "0.5" give 0.
    if (appStricmp(Text, "True") == 0) return 1;
    if (appStricmp(Text, "False") == 0) return 0;
    return appAtoi(Text) != 0;
}

static FVector TextToVector(const char* Text)
{
    FVector V{};
    // Each number is parsed from its start and ends at the next comma, so the text needs no
    // splitting. For "1.5,2" X is 1.5, Y is 2, and Z reads the empty end of the text as 0.
    const char* Y = AfterComma(Text);
    V.X = appAtof(Text);
    V.Y = appAtof(Y);
    V.Z = appAtof(AfterComma(Y));
    return V;
}

static FRotator TextToRotator(const char* Text)
{
    // Works like TextToVector but reads whole numbers, so a fraction is cut off: "16384,8.9" gives
    // pitch 16384, yaw 8 and roll 0.
    const char* Yaw = AfterComma(Text);
    FRotator R;
    R.Pitch = appAtoi(Text);
    R.Yaw = appAtoi(Yaw);
    R.Roll = appAtoi(AfterComma(Yaw));
    return R;
}

// Only the low 8 bits of the parsed number are kept, so "300" gives 44 and "-1" gives 255.
DEFINE_STRING_CAST(StringToByte, 73, u8, u8(appAtoi(Text)))
DEFINE_STRING_CAST(StringToInt, 74, s32, appAtoi(Text))
DEFINE_STRING_CAST(StringToBool, 75, u32, TextToBool(Text))
DEFINE_STRING_CAST(StringToFloat, 76, float, appAtof(Text))
DEFINE_STRING_CAST(StringToVector, 77, FVector, TextToVector(Text))
DEFINE_STRING_CAST(StringToRotator, 78, FRotator, TextToRotator(Text))

// ---------------------------------------------------------------------------
// Vectors and rotators.

u32 UObject::execVectorToBool(FScriptFrame& Stack, void* Result)
{
    const FVector V = ReadVectorParam(Stack);
    // The comparison is exact, with no tolerance: a tiny component makes the result true, negative
    // zero counts as zero, and a NaN component gives true.
    return WriteResult<u32>(Result, !(V.X == 0.0f && V.Y == 0.0f && V.Z == 0.0f));
}
IMPLEMENT_CAST(UObject, VectorToBool, 79)

u32 UObject::execVectorToRotator(FScriptFrame& Stack, void* Result)
{
    return WriteResult(Result, ReadVectorParam(Stack).ToRotator());
}
IMPLEMENT_CAST(UObject, VectorToRotator, 80)

// A whole turn counts as no turn: only the low 16 bits of each angle matter.
u32 UObject::execRotatorToBool(FScriptFrame& Stack, void* Result)
{
    const FRotator R = ReadRotatorParam(Stack);
    // Joining the angles with OR lets one mask test all three, and set bits cannot cancel as they
    // could in a sum. An angle of 65536 counts as 0, one of 65537 as 1.
    return WriteResult<u32>(Result, ((R.Pitch | R.Yaw | R.Roll) & 0xFFFF) != 0);
}
IMPLEMENT_CAST(UObject, RotatorToBool, 81)

// The unit vector the rotator faces.
u32 UObject::execRotatorToVector(FScriptFrame& Stack, void* Result)
{
    const FRotator R = ReadRotatorParam(Stack);
    // Turns the identity axes by the rotator and keeps only the X axis, which is the facing
    // direction.
    return WriteResult(Result, GMathConstants.IdentityCoords.DivideByRotator(R).XAxis);
}
// Cast codes index GCastTable and are separate from native numbers, so this 57 does not clash with
// the native PrimitiveCast above.
IMPLEMENT_CAST(UObject, RotatorToVector, 57)

// ---------------------------------------------------------------------------
// To strings.

u32 UObject::execByteToString(FScriptFrame& Stack, void* Result)
{
    // Enough for the largest byte, "255", and its terminator.
    char Text[4];
    std::snprintf(Text, sizeof(Text), "%u", unsigned(ReadParam<u8>(Stack)));
    return WriteStringResult(Result, Text);
}
IMPLEMENT_CAST(UObject, ByteToString, 82)

u32 UObject::execIntToString(FScriptFrame& Stack, void* Result)
{
    // The operand is evaluated before WriteStringResult tests for a discarded result, so the frame
    // moves past it either way.
    return WriteStringResult(Result, appIntToText(ReadParam<s32>(Stack)));
}
IMPLEMENT_CAST(UObject, IntToString, 83)

u32 UObject::execBoolToString(FScriptFrame& Stack, void* Result)
{
    // Any nonzero word gives "True". Both texts are literals that outlive the call, so a pointer
    // to them is enough.
    return WriteTextPointer(Result, ReadParam<u32>(Stack) ? "True" : "False");
}
IMPLEMENT_CAST(UObject, BoolToString, 84)

u32 UObject::execFloatToString(FScriptFrame& Stack, void* Result)
{
    // Read before the discard test, because the frame must move past the operand even when nobody
    // wants the text.
    const float V = ReadParam<float>(Stack);
    // The discard buffer need not hold a live FString, so assigning to it as one must be avoided;
    // this also saves the formatting. Otherwise the text has two decimals, so 1.239 becomes
    // "1.24".
    if (Result == GDiscardResult) return NR_Value;
    *static_cast<FString*>(Result) = FString::Printf("%.2f", V);
    return NR_Value;
}
IMPLEMENT_CAST(UObject, FloatToString, 85)

u32 UObject::execObjectToString(FScriptFrame& Stack, void* Result)
{
    UObject* Object = ReadParam<UObject*>(Stack);
    // A null object is written as "None", so the path builder is called only with a real object.
    return WriteTextPointer(Result, Object ? UObject::BuildPathText(Object, nullptr, nullptr) : "None");
}
IMPLEMENT_CAST(UObject, ObjectToString, 86)

u32 UObject::execNameToString(FScriptFrame& Stack, void* Result)
{
    // The FName is a temporary that is gone when the caller reads the pointer, so this relies on
    // its text being stored outside the FName itself.
    return WriteTextPointer(Result, *ReadParam<FName>(Stack));
}
IMPLEMENT_CAST(UObject, NameToString, 87)

u32 UObject::execVectorToString(FScriptFrame& Stack, void* Result)
{
    // The text has the comma-separated form that TextToVector parses, such as "1.00,2.50,-3.00".
    // Going to text and back keeps only two decimals of each component.
    const FVector V = ReadVectorParam(Stack);
    if (Result == GDiscardResult) return NR_Value;
    *static_cast<FString*>(Result) = FString::Printf("%0.2f,%0.2f,%0.2f", V.X, V.Y, V.Z);
    return NR_Value;
}
IMPLEMENT_CAST(UObject, VectorToString, 88)

u32 UObject::execRotatorToString(FScriptFrame& Stack, void* Result)
{
    // The angles are printed by their low 16 bits, so -16384 appears as 49152 and a whole turn of
    // 65536 as 0. Reading the text back with TextToRotator gives the same orientation, though not
    // always the same integers.
    const FRotator R = ReadRotatorParam(Stack);
    if (Result == GDiscardResult) return NR_Value;
    *static_cast<FString*>(Result) =
        FString::Printf("%i,%i,%i", R.Pitch & 0xFFFF, R.Yaw & 0xFFFF, R.Roll & 0xFFFF);
    return NR_Value;
}
IMPLEMENT_CAST(UObject, RotatorToString, 89)
