// String natives: joining, ordering and equality, length and search, cutting
// and the character conversions. String operands arrive as texts (never null);
// a string result is assigned to the FString the caller placed in the result
// area, except when the caller discards the value.
#include "core/natives/natives_support.h"
#include "core/base/runtime_helpers.h"

namespace
{
// Assigns Count characters of Text to the result through a string that may
// borrow a pool buffer.
u32 WriteCharacters(void* Result, const char* Text, s32 Count)
{
    if (FString* Out = ResultString(Result))
    {
        FString Made;
        Made.Flags = SF_TryPool;
        if (Count > 0)
        {
            Made.InitText(Text, Count + 1);
            Made.GetData()[Count] = 0;
        }
        *Out = Made;
    }
    return NR_Value;
}

inline bool IsResultText(const FString& Out, const char* Text)
{
    return Out.Num() && Text == Out.GetData();
}

// A then, when Separator, one space, then B; either operand may be the
// result string itself, whose old value is then used.
u32 Join(FScriptFrame& Stack, void* Result, bool Separator)
{
    FTextOperand A(Stack);
    FTextOperand B(Stack);
    FinishParms(Stack);
    FString* Out = ResultString(Result);
    if (!Out) return NR_Value;
    FString SavedB;
    SavedB.Flags = SF_TryPool;
    const bool BIsResult = IsResultText(*Out, B.Text);
    if (BIsResult) SavedB = B.Text;
    if (!IsResultText(*Out, A.Text)) *Out = A.Text;
    if (Separator) *Out += " ";
    *Out += BIsResult ? *SavedB : B.Text;
    return NR_Value;
}

// The sign of strcmp of the two operands.
s32 CompareOperands(FScriptFrame& Stack)
{
    FTextOperand A(Stack);
    FTextOperand B(Stack);
    FinishParms(Stack);
    return appStrcmp(A.Text, B.Text);
}

// strtol in base 16 consumes the whole text (the empty text included).
bool IsWhollyHex(const char* Text)
{
    char* End = nullptr;
    appStrtol(Text, &End, 16);
    return !End || *End == 0;
}

// Hashed names print as their hash: a hex text matches a plain text when it
// is the hash text of the plain text made a name.
bool HashTextMatches(const char* HexText, const char* PlainText)
{
    const FName Made = FName::FromText(PlainText, 1);
    return appStrcmp(HexText, *Made) == 0;
}
} // namespace

// ---------------------------------------------------------------------------
// Joining.

u32 UObject::execConcat_StringString(FScriptFrame& Stack, void* Result)
{
    return Join(Stack, Result, false);
}
IMPLEMENT_NATIVE(UObject, Concat_StringString, 112)

u32 UObject::execAt_StringString(FScriptFrame& Stack, void* Result)
{
    return Join(Stack, Result, true);
}
IMPLEMENT_NATIVE(UObject, At_StringString, 168)

// ---------------------------------------------------------------------------
// Ordering and equality.

u32 UObject::execLess_StringString(FScriptFrame& Stack, void* Result)
{
    return WriteBool(Result, CompareOperands(Stack) < 0);
}
IMPLEMENT_NATIVE(UObject, Less_StringString, 115)

u32 UObject::execGreater_StringString(FScriptFrame& Stack, void* Result)
{
    return WriteBool(Result, CompareOperands(Stack) > 0);
}
IMPLEMENT_NATIVE(UObject, Greater_StringString, 116)

u32 UObject::execLessEqual_StringString(FScriptFrame& Stack, void* Result)
{
    return WriteBool(Result, CompareOperands(Stack) <= 0);
}
IMPLEMENT_NATIVE(UObject, LessEqual_StringString, 120)

u32 UObject::execGreaterEqual_StringString(FScriptFrame& Stack, void* Result)
{
    return WriteBool(Result, CompareOperands(Stack) >= 0);
}
IMPLEMENT_NATIVE(UObject, GreaterEqual_StringString, 121)

u32 UObject::execEqualEqual_StringString(FScriptFrame& Stack, void* Result)
{
    return WriteBool(Result, CompareOperands(Stack) == 0);
}
IMPLEMENT_NATIVE(UObject, EqualEqual_StringString, 122)

u32 UObject::execNotEqual_StringString(FScriptFrame& Stack, void* Result)
{
    return WriteBool(Result, CompareOperands(Stack) != 0);
}
IMPLEMENT_NATIVE(UObject, NotEqual_StringString, 123)

u32 UObject::execComplementEqual_StringString(FScriptFrame& Stack, void* Result)
{
    FTextOperand A(Stack);
    FTextOperand B(Stack);
    FinishParms(Stack);
    if (g_bNoFName)
    {
        const bool HexA = IsWhollyHex(A.Text);
        const bool HexB = IsWhollyHex(B.Text);
        if (HexA && !HexB) return WriteBool(Result, HashTextMatches(A.Text, B.Text));
        if (HexB && !HexA) return WriteBool(Result, HashTextMatches(B.Text, A.Text));
    }
    return WriteBool(Result, appStricmp(A.Text, B.Text) == 0);
}
IMPLEMENT_NATIVE(UObject, ComplementEqual_StringString, 124)

// ---------------------------------------------------------------------------
// Length and search.

u32 UObject::execLen(FScriptFrame& Stack, void* Result)
{
    FTextOperand S(Stack);
    FinishParms(Stack);
    return WriteResult<s32>(Result, appStrlen(S.Text));
}
IMPLEMENT_NATIVE(UObject, Len, 125)

u32 UObject::execInStr(FScriptFrame& Stack, void* Result)
{
    FTextOperand S(Stack);
    FTextOperand T(Stack);
    FinishParms(Stack);
    if (!*T.Text) return WriteResult<s32>(Result, 0);
    const char* Found = appStrstr(S.Text, T.Text);
    return WriteResult<s32>(Result, Found ? s32(Found - S.Text) : -1);
}
IMPLEMENT_NATIVE(UObject, InStr, 126)

// ---------------------------------------------------------------------------
// Cutting. Positions are clamped to the text; nothing is reported.

u32 UObject::execMid(FScriptFrame& Stack, void* Result)
{
    FTextOperand S(Stack);
    const s32 I = ReadParam<s32>(Stack);
    const s32 J = ReadParamOr<s32>(Stack, 65535);
    FinishParms(Stack);
    // Start and end taken as unsigned: a negative start lies past the end.
    const u32 Length = u32(appStrlen(S.Text));
    const u32 From = u32(I) < Length ? u32(I) : Length;
    u32 To = u32(I) + u32(J);
    if (To < From) To = From;
    if (To > Length) To = Length;
    return WriteCharacters(Result, S.Text + From, s32(To - From));
}
IMPLEMENT_NATIVE(UObject, Mid, 127)

u32 UObject::execLeft(FScriptFrame& Stack, void* Result)
{
    FTextOperand S(Stack);
    s32 N = ReadParam<s32>(Stack);
    FinishParms(Stack);
    const s32 Length = appStrlen(S.Text);
    N = N < 0 ? 0 : N > Length ? Length : N;
    return WriteCharacters(Result, S.Text, N);
}
IMPLEMENT_NATIVE(UObject, Left, 128)

u32 UObject::execRight(FScriptFrame& Stack, void* Result)
{
    FTextOperand S(Stack);
    s32 N = ReadParam<s32>(Stack);
    FinishParms(Stack);
    const s32 Length = appStrlen(S.Text);
    N = N < 0 ? 0 : N > Length ? Length : N;
    return WriteCharacters(Result, S.Text + (Length - N), N);
}
IMPLEMENT_NATIVE(UObject, Right, 234)

// ---------------------------------------------------------------------------
// Characters.

u32 UObject::execCaps(FScriptFrame& Stack, void* Result)
{
    FTextOperand S(Stack);
    FinishParms(Stack);
    FString* Out = ResultString(Result);
    if (!Out) return NR_Value;
    FString Made;
    Made.Flags = SF_TryPool;
    const s32 Length = appStrlen(S.Text);
    if (Length > 0)
    {
        Made.InitText(S.Text, Length + 1);
        // Only ASCII a..z change; bytes 128..255 are left as they are.
        for (char* C = Made.GetData(); *C; C++)
            if (*C >= 'a' && *C <= 'z') *C = char(*C - 32);
    }
    *Out = Made;
    return NR_Value;
}
IMPLEMENT_NATIVE(UObject, Caps, 235)

u32 UObject::execChr(FScriptFrame& Stack, void* Result)
{
    const s32 I = ReadParam<s32>(Stack);
    FinishParms(Stack);
    const char Text[2] = {char(I & 0xFF), 0};
    return WriteCharacters(Result, Text, Text[0] ? 1 : 0);
}
IMPLEMENT_NATIVE(UObject, Chr, 236)

u32 UObject::execAsc(FScriptFrame& Stack, void* Result)
{
    FTextOperand S(Stack);
    FinishParms(Stack);
    return WriteResult<s32>(Result, s32(s8(S.Text[0])));
}
IMPLEMENT_NATIVE(UObject, Asc, 237)
