#include "core/script/script_verifier.h"

#include "core/object/properties.h"
#include "core/script/script.h"
#include "core/text/output_device.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr u16 kDefaultCase = 0xFFFF;
// The short-circuit operators, whose second operand follows a Skip token.
constexpr u8 kAndAnd = 130;
constexpr u8 kOrOr = 132;
constexpr s32 kMaxDepth = 1024;
// The bytes of the temporary every native reads an operand into: the widest
// value a native hands back (a string, a quaternion) fits it.
constexpr s32 kOperandSize = 16;
// Array, map and structure types nest at most this deep in a comparison.
constexpr s32 kMaxTypeDepth = 8;

bool IsRegistered(const Native& Entry)
{
    return !(Entry == MakeNative(&UObject::execUnknownToken));
}

UClass* OwnerClassOf(UStruct* Node)
{
    for (UObject* O = Node; O; O = O->Outer)
        if (UClass* Class = UClass::CastObject(O)) return Class;
    return nullptr;
}

// How a variable token's property is checked.
enum class EScope
{
    Own,     // the frame's object: the class chain of the code's class
    Context, // a context object: the chain of the context's static class
};

// What a value is, as far as writing it goes.
enum class EKind : u8
{
    Nothing,  // no value is written
    Any,      // (targets only) a buffer that takes any value of its size
    Plain,    // bytes without pointers: bytes, ints, bools, floats, names, vectors, plain structures
    Object,   // an object or class reference
    String,   // a string
    Array,    // a dynamic array
    Map,      // a map
    Delegate, // a delegate
    Struct,   // a structure that holds pointers
    Unknown,  // a native's value of a type nobody declared
};

struct FType
{
    EKind Kind = EKind::Nothing;
    s32 Size = 0;
    UClass* Class = nullptr;        // an object: its static class (null: the none constant)
    UClass* MetaClass = nullptr;    // a class: the class it names or lies below
    UProperty* Property = nullptr;  // a variable's property, or the property that gives the type
    UFunction* Signature = nullptr; // a delegate: the functions it may call
    bool Variable = false;          // the expression names a variable (NR_Variable)
    bool Anything = false;          // a delegate made from a name: checked where it is stored
    FName Name = FName(NAME_None);
};

FType Plain(s32 Size)
{
    FType T;
    T.Kind = EKind::Plain;
    T.Size = Size;
    return T;
}
FType Of(EKind Kind, s32 Size)
{
    FType T;
    T.Kind = Kind;
    T.Size = Size;
    return T;
}
FType ObjectOf(UClass* Class, UClass* MetaClass = nullptr)
{
    FType T = Of(EKind::Object, s32(sizeof(UObject*)));
    T.Class = Class;
    T.MetaClass = MetaClass;
    return T;
}

bool IsPlainStruct(UStruct* Struct)
{
    return Struct && !Struct->RefLink && !Struct->ConstructorLink;
}

// The type of a property's value: all its elements, or one.
FType TypeOf(UProperty* P, bool Whole = true, s32 Depth = 0)
{
    FType T;
    T.Property = P;
    T.Size = s32(P->ElementSize) * (Whole ? s32(P->ArrayDim) : 1);
    if (UByteProperty::CastObject(P) || UIntProperty::CastObject(P) || UFloatProperty::CastObject(P) ||
        UNameProperty::CastObject(P) || UBoolProperty::CastObject(P))
        T.Kind = EKind::Plain;
    else if (UClassProperty* C = UClassProperty::CastObject(P))
    {
        T.Kind = EKind::Object;
        T.Class = UClass::StaticClass();
        T.MetaClass = C->MetaClass ? C->MetaClass : UObject::StaticClass();
    }
    else if (UObjectProperty* O = UObjectProperty::CastObject(P))
    {
        T.Kind = EKind::Object;
        T.Class = O->PropertyClass ? O->PropertyClass : UObject::StaticClass();
        if (T.Class->IsChildOf(UClass::StaticClass())) T.MetaClass = UObject::StaticClass();
    }
    else if (UStrProperty::CastObject(P))
        T.Kind = EKind::String;
    else if (UArrayProperty::CastObject(P))
        T.Kind = EKind::Array;
    else if (UMapProperty::CastObject(P))
        T.Kind = EKind::Map;
    else if (UDelegateProperty* D = UDelegateProperty::CastObject(P))
    {
        T.Kind = EKind::Delegate;
        T.Signature = D->Function;
    }
    else if (UStructProperty* S = UStructProperty::CastObject(P))
        T.Kind = IsPlainStruct(S->Struct) ? EKind::Plain : EKind::Struct;
    else if (UFixedArrayProperty* F = UFixedArrayProperty::CastObject(P))
        T.Kind = F->Inner && Depth < kMaxTypeDepth && TypeOf(F->Inner, true, Depth + 1).Kind == EKind::Plain
                     ? EKind::Plain
                     : EKind::Unknown;
    else
        T.Kind = EKind::Unknown;
    return T;
}

bool SameSignature(UFunction* A, UFunction* B, s32 Depth = 0);

// Whether a variable of type B may stand for one of type A (and back): the
// same kind, size and, where pointers are involved, the same inner types.
bool SameType(const FType& A, const FType& B, s32 Depth = 0)
{
    if (A.Kind != B.Kind || A.Size != B.Size || Depth > kMaxTypeDepth) return false;
    switch (A.Kind)
    {
    case EKind::Object:
        return A.Class == B.Class && A.MetaClass == B.MetaClass;
    case EKind::Array:
    {
        UArrayProperty* PA = UArrayProperty::CastObject(A.Property);
        UArrayProperty* PB = UArrayProperty::CastObject(B.Property);
        return PA && PB && PA->Inner && PB->Inner &&
               SameType(TypeOf(PA->Inner, true, Depth + 1), TypeOf(PB->Inner, true, Depth + 1), Depth + 1);
    }
    case EKind::Map:
    {
        UMapProperty* PA = UMapProperty::CastObject(A.Property);
        UMapProperty* PB = UMapProperty::CastObject(B.Property);
        return PA && PB && PA->Key && PB->Key && PA->Value && PB->Value &&
               SameType(TypeOf(PA->Key, true, Depth + 1), TypeOf(PB->Key, true, Depth + 1), Depth + 1) &&
               SameType(TypeOf(PA->Value, true, Depth + 1), TypeOf(PB->Value, true, Depth + 1), Depth + 1);
    }
    case EKind::Struct:
    {
        UStructProperty* PA = UStructProperty::CastObject(A.Property);
        UStructProperty* PB = UStructProperty::CastObject(B.Property);
        return PA && PB && PA->Struct == PB->Struct;
    }
    case EKind::Delegate:
        return SameSignature(A.Signature, B.Signature, Depth + 1);
    case EKind::Unknown:
        return A.Property == B.Property;
    default:
        return true;
    }
}

// The return value of a function, or null.
UProperty* ReturnOf(UFunction* F)
{
    for (UField* Field = F->Children; Field; Field = Field->Next)
    {
        UProperty* P = UProperty::CastObject(Field);
        if (!P || !(P->PropertyFlags & CPF_Parm)) break;
        if (P->PropertyFlags & CPF_ReturnParm) return P;
    }
    return nullptr;
}

// Parameters (return value included) of the same types and passing, in order.
bool SameSignature(UFunction* A, UFunction* B, s32 Depth)
{
    if (A == B) return true;
    if (!A || !B || Depth > kMaxTypeDepth) return false;
    UField* FA = A->Children;
    UField* FB = B->Children;
    for (s32 Guard = 0; Guard < 256; Guard++)
    {
        UProperty* PA = FA ? UProperty::CastObject(FA) : nullptr;
        UProperty* PB = FB ? UProperty::CastObject(FB) : nullptr;
        const bool ParmA = PA && (PA->PropertyFlags & CPF_Parm);
        const bool ParmB = PB && (PB->PropertyFlags & CPF_Parm);
        if (!ParmA || !ParmB) return ParmA == ParmB;
        constexpr u32 kPassing = CPF_OutParm | CPF_ReturnParm;
        if ((PA->PropertyFlags & kPassing) != (PB->PropertyFlags & kPassing) || PA->Offset != PB->Offset ||
            !SameType(TypeOf(PA, true, Depth + 1), TypeOf(PB, true, Depth + 1), Depth + 1))
            return false;
        FA = FA->Next;
        FB = FB->Next;
    }
    return false;
}

// The function of that name that a call on an object of Class finds when the
// object is of exactly that class: through its chain of super classes.
UFunction* StaticFunction(UClass* Class, FName Name)
{
    s32 Guard = 0;
    for (UStruct* S = Class; S && Guard < 4096; S = S->GetSuperStruct())
        for (UField* F = S->Children; F && ++Guard < 4096; F = F->Next)
            if (F->Outer == S && F->Name == Name)
                if (UFunction* Function = UFunction::CastObject(F)) return Function;
    return nullptr;
}

// The types of Core's natives and casts: the result, then one letter per
// operand. Values: b byte, i a four-byte plain value (int, float, bool,
// name), v vector, r rotator, q quaternion, s string, o object, c class,
// - nothing. Operands the native changes in place (upper case): B byte,
// I four bytes, V vector, R rotator, K a frame of four vectors.
struct FNativeType
{
    u16 Number;
    const char* Form;
};
// clang-format off
constexpr FNativeType kCoreNatives[] = {
    {112, "sss"}, {113, "-iii"}, {114, "ioo"}, {115, "iss"}, {116, "iss"}, {117, "-i"}, {118, "-i"},
    {119, "ioo"}, {120, "iss"}, {121, "iss"}, {122, "iss"}, {123, "iss"}, {124, "iss"}, {125, "is"},
    {126, "iss"}, {127, "ssii"}, {128, "ssi"}, {129, "ii"}, {131, "iii"}, {133, "bBb"}, {134, "bBb"},
    {135, "bBb"}, {136, "bBb"}, {137, "bB"}, {138, "bB"}, {139, "bB"}, {140, "bB"}, {141, "ii"},
    {142, "irr"}, {143, "ii"}, {144, "iii"}, {145, "iii"}, {146, "iii"}, {147, "iii"}, {148, "iii"},
    {149, "iii"}, {150, "iii"}, {151, "iii"}, {152, "iii"}, {153, "iii"}, {154, "iii"}, {155, "iii"},
    {156, "iii"}, {157, "iii"}, {158, "iii"}, {159, "iIi"}, {160, "iIi"}, {161, "iIi"}, {162, "iIi"},
    {163, "iI"}, {164, "iI"}, {165, "iI"}, {166, "iI"}, {167, "ii"}, {168, "sss"}, {169, "ii"},
    {170, "iii"}, {171, "iii"}, {172, "iii"}, {173, "iii"}, {174, "iii"}, {175, "iii"}, {176, "iii"},
    {177, "iii"}, {178, "iii"}, {179, "iii"}, {180, "iii"}, {181, "iii"}, {182, "iIi"}, {183, "iIi"},
    {184, "iIi"}, {185, "iIi"}, {186, "ii"}, {187, "ii"}, {188, "ii"}, {189, "ii"}, {190, "ii"},
    {191, "ii"}, {192, "ii"}, {193, "ii"}, {194, "ii"}, {195, "i"}, {196, "iii"}, {203, "irr"},
    {210, "iii"}, {211, "vv"}, {212, "vvi"}, {213, "viv"}, {214, "vvi"}, {215, "vvv"}, {216, "vvv"},
    {217, "ivv"}, {218, "ivv"}, {219, "ivv"}, {220, "vvv"}, {221, "-Vi"}, {222, "-Vi"}, {223, "-Vv"},
    {224, "-Vv"}, {225, "iv"}, {226, "vv"}, {227, "-VVV"}, {228, "iv"}, {229, "-rVVV"}, {230, "-rVVV"},
    {231, "-sii"}, {232, "-s"}, {234, "ssi"}, {235, "ss"}, {236, "si"}, {237, "is"}, {242, "iii"},
    {243, "iii"}, {244, "iii"}, {245, "iii"}, {246, "iiii"}, {247, "iiii"}, {248, "iiii"}, {249, "iii"},
    {250, "iii"}, {251, "iiii"}, {252, "v"}, {254, "iii"}, {255, "iii"}, {258, "icc"}, {275, "vvr"},
    {276, "vvr"}, {281, "ii"}, {284, "i"}, {287, "rri"}, {288, "rir"}, {289, "rri"}, {290, "-Ri"},
    {291, "-Ri"}, {296, "vvv"}, {297, "-Vv"}, {300, "vvv"}, {303, "ii"}, {316, "rrr"}, {317, "rrr"},
    {318, "-Rr"}, {319, "-Rr"}, {320, "ri"}, {444, "ii"}, {445, "i"}, {500, "ii"}, {501, "ii"},
    {502, "iii"}, {503, "iii"}, {504, "iii"}, {505, "iii"}, {506, "iiiii"}, {507, "iiiii"},
    {508, "vvvii"}, {509, "-"}, {510, "-"}, {719, "rvvv"}, {806, "-Kr"}, {807, "rr"}, {808, "i"},
    {809, "-i"}, {810, "-"}, {812, "ssss"}, {813, "ss"}, {814, "-ss"}, {815, "ioi"}, {816, "io"},
    {817, "osci"}, {818, "osc"}, {819, "-"}, {820, "-"}, {821, "-"}, {822, "is"}, {1200, "qr"},
    {1201, "vqv"}, {1704, "-isi"},
};
constexpr FNativeType kCoreCasts[] = {
    {57, "vr"}, {58, "ib"}, {59, "ib"}, {60, "ib"}, {61, "bi"}, {62, "ii"}, {63, "ii"}, {64, "bi"},
    {65, "ii"}, {66, "ii"}, {67, "bi"}, {68, "ii"}, {69, "ii"}, {71, "io"}, {72, "ii"}, {73, "bs"},
    {74, "is"}, {75, "is"}, {76, "is"}, {77, "vs"}, {78, "rs"}, {79, "iv"}, {80, "rv"}, {81, "ir"},
    {82, "sb"}, {83, "si"}, {84, "si"}, {85, "si"}, {86, "so"}, {87, "si"}, {88, "sv"}, {89, "sr"},
};
// clang-format on

template <size_t N> const char* FindForm(const FNativeType (&Table)[N], s32 Number)
{
    for (const FNativeType& Entry : Table)
        if (Entry.Number == Number) return Entry.Form;
    return nullptr;
}

// The type a letter of a native's form stands for.
FType LetterType(char Letter)
{
    switch (Letter)
    {
    case 'b':
    case 'B':
        return Plain(1);
    case 'i':
    case 'I':
        return Plain(4);
    case 'v':
    case 'V':
    case 'r':
    case 'R':
        return Plain(12);
    case 'q':
        return Plain(16);
    case 'K':
        return Plain(64);
    case 's':
        return Of(EKind::String, s32(sizeof(FString)));
    case 'o':
        return ObjectOf(UObject::StaticClass());
    case 'c':
        return ObjectOf(UClass::StaticClass(), UObject::StaticClass());
    default:
        return FType();
    }
}

class FScriptVerifier
{
public:
    explicit FScriptVerifier(UStruct* InNode)
        : Node(InNode), Function(UFunction::CastObject(InNode)), OwnerClass(OwnerClassOf(InNode)),
          Code(InNode->Script.GetData()), Size(InNode->Script.Num())
    {
    }

    s32 Run(const char** OutReason)
    {
        StatementStarts.assign(size_t(Size), false);
        CaseValues.assign(size_t(Size), FType());
        std::vector<s32> LabelTables;
        u8 Previous = 0;
        Overrides();
        while (Offset < Size && !Failed)
        {
            // A label table is data: the interpreter passes over its token and
            // would run its entries as tokens. Only code that cannot go on
            // past the statement before it (or a state's code that starts
            // with it) may hold one.
            if (Code[Offset] == EX_LabelTable)
            {
                const bool RunInto =
                    Offset == 0 ? Function != nullptr
                                : Previous != EX_Stop && Previous != EX_Return && Previous != EX_Jump;
                if (RunInto) Fail(Offset, "label table where the code runs into it");
                LabelTables.push_back(Offset);
            }
            StatementStarts[size_t(Offset)] = true;
            Previous = Statement();
        }
        // Jumps and labels must land where a statement starts: anywhere else
        // the interpreter would read operands as tokens; nor on a label table.
        for (const FTarget& T : Targets)
        {
            if (!Failed && !StatementStarts[size_t(T.To)]) Fail(T.At, "target inside a statement");
            for (s32 Table : LabelTables)
                if (!Failed && T.To == Table) Fail(T.At, "target at a label table");
        }
        Switches();
        // The label table that state changes read.
        if (UState* State = UState::CastObject(Node); State && !Function && State->LabelTableOffset != 0xFFFF)
        {
            Offset = State->LabelTableOffset;
            Labels();
        }
        if (Failed && OutReason)
        {
            // A made reason outlives this verifier until the next fault (a
            // fixed buffer: nothing static holds heap memory).
            static char LastReason[sizeof(ReasonText)];
            std::snprintf(LastReason, sizeof(LastReason), "%s", Reason);
            *OutReason = LastReason;
        }
        return Failed ? FaultOffset : -1;
    }

private:
    bool Fail(s32 At, const char* Why)
    {
        if (!Failed)
        {
            Failed = true;
            FaultOffset = At;
            Reason = Why;
        }
        return false;
    }
    bool Fits(s32 Bytes)
    {
        return Offset >= 0 && Bytes <= Size - Offset ? true : Fail(Offset, "token cut short");
    }
    u8 Byte()
    {
        if (!Fits(1)) return 0;
        return Code[Offset++];
    }
    u16 Word()
    {
        if (!Fits(2)) return 0;
        u16 V;
        std::memcpy(&V, Code + Offset, 2);
        Offset += 2;
        return V;
    }
    u32 Int()
    {
        if (!Fits(4)) return 0;
        u32 V;
        std::memcpy(&V, Code + Offset, 4);
        Offset += 4;
        return V;
    }
    UObject* Object() { return appWordToPointer<UObject>(Int()); }
    FName Name()
    {
        const s32 At = Offset;
        const u32 Word = Int();
        if (Failed) return FName(NAME_None);
        if (!g_bNoFName && (Word >= u32(GNames.Num()) || !GNames[s32(Word)]))
        {
            Fail(At, "name not in the name table");
            return FName(NAME_None);
        }
        return FName::FromNumber(s32(Word));
    }
    void Text()
    {
        while (!Failed && Byte() != 0)
        {
        }
    }
    void Target(u32 To, s32 At)
    {
        if (To >= u32(Size))
            Fail(At, "target outside the code");
        else
            Targets.push_back({s32(To), At});
    }

    // An override keeps the parameters of the function it overrides: calls
    // by name are checked against the function the caller's class has.
    void Overrides()
    {
        if (!Function || !OwnerClass) return;
        UClass* Above = Function->Outer == OwnerClass ? OwnerClass->GetSuperClass() : OwnerClass;
        UFunction* Overridden = Above ? StaticFunction(Above, Function->Name) : nullptr;
        if (Overridden && Overridden != Function && !SameSignature(Function, Overridden))
            Fail(0, "override with other parameters than the function it overrides");
    }

    // ---------------------------------------------------------------------
    // Types.

    // Whether a value of type Value may be written where Target says.
    bool Accepts(const FType& Target, const FType& Value, s32 At)
    {
        if (Failed) return false;
        if (Value.Kind == EKind::Nothing) return true;
        // A variable is named, not written: the reader copies from it.
        if (Target.Kind == EKind::Any)
            return Value.Variable || Value.Size <= Target.Size ? true
                                                               : Fail(At, "value wider than its target");
        if (Target.Kind == EKind::Nothing) return Fail(At, "value where none is taken");
        if (Value.Kind == EKind::Unknown) return Fail(At, "value of a type that is not known");
        if (Value.Size > Target.Size) return Fail(At, "value wider than its target");
        if (Value.Variable && Value.Size < Target.Size) return Fail(At, "variable narrower than its target");
        if (Value.Kind != Target.Kind) return Fail(At, "value of another type");
        switch (Target.Kind)
        {
        case EKind::Object:
            if (!Value.Class) return true; // none
            if (Target.Class && !Value.Class->IsChildOf(Target.Class))
                return Fail(At, "object of a class outside the target's");
            if (Target.MetaClass && Target.MetaClass != UObject::StaticClass() &&
                !(Value.MetaClass && Value.MetaClass->IsChildOf(Target.MetaClass)))
                return Fail(At, "class outside the target's");
            return true;
        case EKind::Delegate:
            if (Value.Anything)
            {
                // A delegate made from a name calls the function of that name.
                UFunction* Named = StaticFunction(Value.Class, Value.Name);
                return !Target.Signature || (Named && SameSignature(Named, Target.Signature))
                           ? true
                           : Fail(At, "delegate of a function with other parameters");
            }
            return SameType(Target, Value) ? true : Fail(At, "delegate with other parameters");
        case EKind::Array:
        case EKind::Map:
        case EKind::Struct:
        case EKind::Unknown:
            return SameType(Target, Value) ? true : Fail(At, "value of another type");
        default:
            return true;
        }
    }

    // One expression whose value is written where Target says.
    FType Value(const FType& Target, EScope Scope = EScope::Own, UClass* Context = nullptr)
    {
        const s32 At = Offset;
        const FType T = Token(Scope, Context);
        Accepts(Target, T, At);
        return T;
    }
    // One expression whose value is let go (a statement's, a dropped argument).
    FType Discarded(EScope Scope = EScope::Own, UClass* Context = nullptr)
    {
        return Value(Of(EKind::Any, SCRIPT_VALUE_MAX), Scope, Context);
    }
    // One expression that must name a variable.
    FType Variable(const char* Why, EScope Scope = EScope::Own, UClass* Context = nullptr)
    {
        const s32 At = Offset;
        const FType T = Token(Scope, Context);
        if (!Failed && !T.Variable) Fail(At, Why);
        return T;
    }
    // One operand a native reads into its temporary (or changes in place) as
    // its form's letter says.
    void NativeOperand(char Letter)
    {
        const s32 At = Offset;
        if (Letter >= 'A' && Letter <= 'Z')
        {
            // Changed in place: a variable at least as wide as what the
            // native writes, or nothing (the native then works on scratch).
            const FType T = Token(EScope::Own, nullptr);
            if (Failed || T.Kind == EKind::Nothing) return;
            if (!T.Variable)
                Fail(At, "operand changed in place that is no variable");
            else if (T.Kind != EKind::Plain)
                Fail(At, "value of another type");
            else if (T.Size < LetterType(Letter).Size)
                Fail(At, "variable narrower than what the native writes");
            return;
        }
        const FType T = Token(EScope::Own, nullptr);
        if (Failed || T.Kind == EKind::Nothing) return;
        if (!T.Variable && T.Size > kOperandSize && !(T.Kind == EKind::String && Letter == 's'))
        {
            Fail(At, "value wider than its target");
            return;
        }
        // A value nobody typed may stand for a plain operand (its bytes are
        // only computed with), never for a string or an object the native
        // follows.
        if (T.Kind == EKind::Unknown)
        {
            if (LetterType(Letter).Kind != EKind::Plain) Fail(At, "value of a type that is not known");
            return;
        }
        FType Wanted = LetterType(Letter);
        // A narrower value or variable is zero-extended into the temporary;
        // a text operand's temporary is a whole string.
        if (Wanted.Size < kOperandSize) Wanted.Size = kOperandSize;
        FType Given = T;
        Given.Variable = false;
        Accepts(Wanted, Given, At);
    }

    // Each argument up to the end of the parameters, which it steps over.
    template <class F> void ArgumentList(F&& Each)
    {
        for (s32 Index = 0; !Failed; Index++)
        {
            if (Offset >= Size)
            {
                Fail(Offset, "arguments without an end");
                return;
            }
            if (Code[Offset] == EX_EndFunctionParms)
            {
                Offset++;
                return;
            }
            Each(Index);
        }
    }
    // Arguments of a call, each against its parameter; those past the last
    // parameter are evaluated and let go.
    void Arguments(UFunction* Callee)
    {
        UField* Field = Callee ? Callee->Children : nullptr;
        ArgumentList(
            [&](s32)
            {
                UProperty* P = Field ? UProperty::CastObject(Field) : nullptr;
                if (!P || !(P->PropertyFlags & CPF_Parm))
                {
                    Discarded();
                    return;
                }
                const FType Parm = TypeOf(P);
                if (P->PropertyFlags & CPF_OutParm)
                {
                    // A variable becomes the parameter for the call: its type
                    // must be the parameter's own.
                    const s32 At = Offset;
                    const FType T = Token(EScope::Own, nullptr);
                    if (!Failed && T.Variable && !SameType(Parm, T))
                        Fail(At, "out argument of another type");
                    else if (!T.Variable)
                        Accepts(Parm, T, At);
                }
                else
                    Value(Parm);
                Field = Field->Next;
            });
    }
    // A native's arguments as its form gives them; with no form known each
    // is read into an operand temporary. A native of known form given more
    // operands than it reads fails: the statement loop runs the int steps in
    // place and takes the byte after their last operand for the end of the
    // parameters.
    void NativeArguments(const char* Form)
    {
        const s32 Known = Form && Form[0] ? s32(std::strlen(Form + 1)) : 0;
        ArgumentList(
            [&](s32 Index)
            {
                if (Index < Known)
                    NativeOperand(Form[1 + Index]);
                else if (Form)
                    Fail(Offset, "more operands than the native reads");
                else
                    Value(Of(EKind::Any, kOperandSize));
            });
    }
    // The type a native's value has: Core's table, the declaring function of
    // another package, or not known. On: the class of the object it runs on.
    // The class a native runs on comes from its record, whether or not a
    // package that declares the number is loaded yet; a native that neither
    // a record nor a declaration names is refused.
    FType NativeCall(s32 At, s32 Number, UClass* On)
    {
        if (const char* Form = FindForm(kCoreNatives, Number))
        {
            NativeArguments(Form);
            return LetterType(Form[0]);
        }
        const FNativeRecord* Record = appNativeRecordAt(Number);
        if (Record && !RecordedNativeRunsOn(At, Number, *Record, On)) return FType();
        if (UFunction* Declared = DeclaredNative(Number))
        {
            if (!NativeRunsOn(At, Number, On)) return FType();
            Arguments(Declared);
            UProperty* Return = ReturnOf(Declared);
            return Return ? TypeOf(Return) : FType();
        }
        if (!Record && !Failed)
        {
            std::snprintf(ReasonText, sizeof(ReasonText), "native %d of no known class", Number);
            Fail(At, ReasonText);
            return FType();
        }
        NativeArguments(nullptr);
        return Of(EKind::Unknown, kOperandSize);
    }
    // The class of the native's record: On must lie below it (a class whose
    // class object is not built has no objects yet, so nothing lies below
    // it); Object's natives run on any object.
    bool RecordedNativeRunsOn(s32 At, s32 Number, const FNativeRecord& Record, UClass* On)
    {
        UClass* const* Slot = appNativeClassSlot(Number);
        if (!Slot || (*Slot && On && On->IsChildOf(*Slot))) return true;
        if (Failed) return false;
        std::snprintf(ReasonText, sizeof(ReasonText),
                      "native %d (%s) of class %s called on an object of class %s", Number, Record.Name,
                      Record.Class + 1, On ? On->GetName() : "None");
        return Fail(At, ReasonText);
    }
    // The function a package declares for a native number.
    UFunction* DeclaredNative(s32 Number)
    {
        if (!DeclaredScanned)
        {
            DeclaredScanned = true;
            for (s32 i = 0; i < GObjectTable.Num(); i++)
                if (UFunction* F = UFunction::CastObject(UObject::GetIndexedObject(i)); F && F->NativeIndex)
                    Declared.push_back(F);
        }
        for (UFunction* F : Declared)
            if (F->NativeIndex == Number) return F;
        return nullptr;
    }

    // A native of a class other than Object reads the object it runs on as
    // an object of that class: the object's class must lie below the class
    // of every declaration of the number (a package may declare the number
    // again in a class of its own), and the declarations must agree on the
    // parameters the arguments are checked against.
    bool NativeRunsOn(s32 At, s32 Number, UClass* On)
    {
        UFunction* First = nullptr;
        for (UFunction* F : Declared)
        {
            if (F->NativeIndex != Number) continue;
            if (!First)
                First = F;
            else if (!SameSignature(F, First))
                return Fail(At, "native declared again with other parameters");
            UClass* Owner = OwnerClassOf(F);
            if (!Owner || Owner == UObject::StaticClass() || (On && On->IsChildOf(Owner))) continue;
            std::snprintf(ReasonText, sizeof(ReasonText),
                          "native %d (%s) of class %s called on an object of class %s", Number, F->GetName(),
                          Owner->GetName(), On ? On->GetName() : "None");
            return Fail(At, ReasonText);
        }
        return true;
    }

    // The function of that name in the state whose code this is (or one of
    // its super states): a call by name on the frame's own object finds it
    // before the class's while the object is in that state.
    UFunction* StateFunction(FName Called)
    {
        UState* State = UState::CastObject(Function ? Node->Outer : Node);
        if (!State || UClass::CastObject(State)) return nullptr;
        s32 Guard = 0;
        for (UField* S = State; S && Guard < 4096; S = S->SuperField)
            if (UState* Each = UState::CastObject(S); Each && !UClass::CastObject(S))
                for (UField* F = Each->Children; F && ++Guard < 4096; F = F->Next)
                    if (F->Outer == Each && F->Name == Called)
                        if (UFunction* Found = UFunction::CastObject(F)) return Found;
        return nullptr;
    }

    // A script call's type: the function's return value; its arguments are
    // checked against its parameters.
    FType Call(UFunction* Callee)
    {
        Arguments(Callee);
        UProperty* Return = Callee ? ReturnOf(Callee) : nullptr;
        return Return ? TypeOf(Return) : FType();
    }

    // The class an expression's object is of, as far as it is known.
    static UClass* StaticClassOf(const FType& T) { return T.Class ? T.Class : UObject::StaticClass(); }

    // The target a Return writes: the function's return value; state code's
    // Return writes nowhere that matters.
    FType ReturnTarget() const
    {
        if (!Function) return Of(EKind::Any, SCRIPT_VALUE_MAX);
        UProperty* Return = ReturnOf(Function);
        return Return ? TypeOf(Return) : FType();
    }

    // ---------------------------------------------------------------------
    // Structure.

    // A statement: one token; a Switch is followed by its first Case.
    u8 Statement()
    {
        const s32 At = Offset;
        const u8 T = Offset < Size ? Code[Offset] : 0;
        Discarded();
        if (T == EX_Switch && !Failed && (Offset >= Size || Code[Offset] != EX_Case))
            Fail(At, "switch without a case");
        return T;
    }

    template <class T> T* Operand(const char* Why)
    {
        const s32 At = Offset;
        UObject* O = Object();
        if (Failed) return nullptr;
        T* Typed = O ? T::CastObject(O) : nullptr;
        if (!Typed) Fail(At, Why);
        return Typed;
    }

    static s32 ValueSize(UProperty* P) { return s32(P->ArrayDim) * s32(P->ElementSize); }

    // A local of the function, inside its frame.
    UProperty* Local(const char* Why)
    {
        const s32 At = Offset;
        UProperty* P = Operand<UProperty>(Why);
        if (!P) return nullptr;
        if (!Function || P->Outer != Function || P->Offset < 0 ||
            P->Offset + ValueSize(P) > Function->GetStructSize())
            Fail(At, Why);
        return P;
    }

    // A property of a class, inside its instances: of the code's class chain,
    // or of the context's static class chain.
    UProperty* Member(EScope Scope, UClass* Context, const char* Why)
    {
        const s32 At = Offset;
        UProperty* P = Operand<UProperty>(Why);
        if (!P) return nullptr;
        UClass* Holder = UClass::CastObject(P->Outer);
        UClass* Reader = Scope == EScope::Context ? Context : OwnerClass;
        if (!Holder || !Reader || !Reader->IsChildOf(Holder) || P->Offset < s32(sizeof(UObject)) ||
            P->Offset + ValueSize(P) > Holder->GetStructSize())
            Fail(At, Why);
        return P;
    }

    static FType VariableOf(UProperty* P, bool Whole = true)
    {
        if (!P) return FType();
        FType T = TypeOf(P, Whole);
        T.Variable = true;
        return T;
    }

    // A context: object, skip size, result size, member. The skip must end
    // exactly where the member does; a none context writes the result size's
    // zero bytes, which must fit the member's type.
    FType ContextOperands(s32 TokenAt, bool OfClass, EScope Scope, UClass* Outer)
    {
        // The object is evaluated on the object the token runs on.
        const s32 ObjectAt = Offset;
        const FType Holder = Value(Of(EKind::Any, kOperandSize), Scope, Outer);
        if (Failed) return FType();
        if (Holder.Kind != EKind::Object)
        {
            Fail(ObjectAt, "context of something that is no object");
            return FType();
        }
        UClass* Context = StaticClassOf(Holder);
        if (OfClass)
        {
            if (Holder.Class && !Holder.Class->IsChildOf(UClass::StaticClass()))
            {
                Fail(ObjectAt, "class context of something that is no class");
                return FType();
            }
            // The member runs on the class's default object.
            Context = Holder.MetaClass ? Holder.MetaClass : UObject::StaticClass();
        }
        const u16 Distance = Word();
        const u8 ResultSize = Byte();
        const s32 MemberStart = Offset;
        FType Result = Token(EScope::Context, Context);
        if (!Failed && MemberStart + s32(Distance) != Offset)
            Fail(TokenAt, "context skip not at the member's end");
        // ClassContext writes only a result size of 1 or 4.
        const s32 Zeroed = OfClass ? (ResultSize == 1 || ResultSize == 4 ? ResultSize : 0) : ResultSize;
        if (!Failed && Zeroed > 0 && Zeroed > (Result.Kind == EKind::Nothing ? 0 : Result.Size))
            Fail(TokenAt, "context result size wider than its member");
        return Result;
    }

    // AndAnd and OrOr: A, then a Skip token with its word and B, then the end
    // of the parameters; the skip passes over B and that end. B is written
    // into the operator's own result, a bool word.
    FType ShortCircuitOperands(s32 TokenAt)
    {
        NativeOperand('i');
        if (Failed) return FType();
        if (Offset >= Size || Code[Offset] != EX_Skip)
        {
            Fail(Offset, "short-circuit operator without its skip");
            return FType();
        }
        Offset++;
        const u16 Distance = Word();
        const s32 Start = Offset;
        Value(Plain(4));
        if (Failed) return FType();
        if (Offset >= Size || Code[Offset] != EX_EndFunctionParms || Start + s32(Distance) != Offset + 1)
            Fail(TokenAt, "short-circuit skip not past its operand");
        Offset++;
        return Plain(4);
    }

    // A variable that BoolVariable reads: its property must be a bool.
    FType BoolOperand(EScope Scope, UClass* Context)
    {
        const s32 At = Offset;
        const u8 T = Offset < Size ? Code[Offset] : 0;
        FType Variable;
        if (T == EX_Context || T == EX_ClassContext)
            Variable = Token(Scope, Context);
        else if (T != EX_LocalVariable && T != EX_InstanceVariable && T != EX_DefaultVariable &&
                 T != EX_StructMember)
        {
            Fail(At, "bool variable of another kind");
            return FType();
        }
        else
        {
            Offset++;
            UProperty* P = T == EX_LocalVariable  ? Local("local that is not the function's")
                           : T == EX_StructMember ? StructMemberOperand()
                                                  : Member(Scope, Context, "property outside the object");
            if (T == EX_StructMember)
                Variable = StructMemberTail(P, Scope, Context);
            else
                Variable = VariableOf(P);
        }
        if (!Failed && !(Variable.Property && UBoolProperty::CastObject(Variable.Property)))
            Fail(At, "bool variable of another kind");
        FType Result = Plain(4);
        Result.Property = Variable.Property;
        return Result;
    }

    // StructMember: the member, then the structure it is read from.
    UProperty* StructMemberOperand()
    {
        const s32 MemberAt = Offset;
        UProperty* P = Operand<UProperty>("member that is no property");
        UStruct* Holder = P ? UStruct::CastObject(P->Outer) : nullptr;
        if (P && (!Holder || P->Offset < 0 || P->Offset + ValueSize(P) > Holder->GetStructSize()))
            Fail(MemberAt, "member outside its structure");
        return P;
    }
    FType StructMemberTail(UProperty* Member, EScope Scope, UClass* Context)
    {
        const s32 At = Offset;
        const FType Whole = Token(Scope, Context);
        if (Failed || !Member) return FType();
        // The member's offset applies to a variable only when that variable
        // holds the member's structure (or one below it).
        if (Whole.Variable)
        {
            UStructProperty* S = Whole.Property ? UStructProperty::CastObject(Whole.Property) : nullptr;
            bool Holds = false;
            s32 Guard = 0;
            for (UStruct* Below = S ? S->Struct : nullptr; Below && ++Guard < 256;
                 Below = Below->GetSuperStruct())
                if (Below == Member->Outer) Holds = true;
            if (!Holds || Whole.Size < Member->Offset + ValueSize(Member))
            {
                Fail(At, "member of a structure the variable does not hold");
                return FType();
            }
            return VariableOf(Member);
        }
        return TypeOf(Member);
    }

    // Label entries {name, code offset} up to the one named None.
    void Labels()
    {
        while (!Failed)
        {
            const s32 Entry = Offset;
            const u32 LabelName = Int();
            const u32 LabelOffset = Int();
            if (Failed) break;
            if (!g_bNoFName && (LabelName >= u32(GNames.Num()) || !GNames[s32(LabelName)]))
                Fail(Entry, "name not in the name table");
            if (LabelName == 0) break;
            Target(LabelOffset, Entry);
        }
    }

    // Each switch reads its case values in the form of its kind byte (0 text,
    // 1 a byte, else a word): every case its chain reaches must give one, and
    // the chain must end.
    void Switches()
    {
        for (const FSwitch& S : SwitchList)
        {
            std::vector<bool> Seen(size_t(Size), false);
            s32 At = S.FirstCase;
            while (!Failed && At >= 0 && At + 3 <= Size && Code[At] == EX_Case)
            {
                if (Seen[size_t(At)])
                {
                    Fail(S.At, "case chain that comes back on itself");
                    break;
                }
                Seen[size_t(At)] = true;
                u16 Next;
                std::memcpy(&Next, Code + At + 1, 2);
                if (Next == kDefaultCase) break;
                FType Wanted = LetterType(S.Kind == 0 ? 's' : 'i');
                if (Wanted.Size < kOperandSize) Wanted.Size = kOperandSize;
                const FType& Given = CaseValues[size_t(At)];
                if (Given.Kind == EKind::Unknown)
                    Fail(At, "case value of another type");
                else if (Given.Kind != EKind::Nothing && Given.Kind != Wanted.Kind)
                    Fail(At, "case value of another type");
                else if (!Given.Variable && Given.Size > Wanted.Size)
                    Fail(At, "value wider than its target");
                At = Next;
            }
        }
    }

    FType Token(EScope Scope = EScope::Own, UClass* Context = nullptr)
    {
        if (Failed) return FType();
        if (++Depth > kMaxDepth)
        {
            Fail(Offset, "expressions nested too deep");
            return FType();
        }
        const FType Result = TokenBody(Scope, Context);
        Depth--;
        return Result;
    }

    FType TokenBody(EScope Scope, UClass* Context)
    {
        const s32 At = Offset;
        const u8 T = Byte();
        if (Failed) return FType();
        // The end of parameters does not move on: anywhere but at the end of
        // an argument list it would be run again and again.
        if (T == EX_EndFunctionParms)
        {
            Fail(At, "end of parameters outside an argument list");
            return FType();
        }
        // Tokens that only the function runner or a statement may meet: inside
        // an expression they would end it, leave it or run differently.
        const bool Statement = Depth == 1;
        if (!Statement &&
            (T == EX_Return || T == EX_ReturnNothing || T == EX_LabelTable || T == EX_Jump ||
             T == EX_JumpIfNot || T == EX_Stop || T == EX_Switch || T == EX_Case || T == EX_Iterator))
        {
            Fail(At, "statement token inside an expression");
            return FType();
        }
        // The interpreter passes over a token with no native (Return and the
        // label table are read by the function runner and the state code).
        // One whose stored form has operands would make them run as tokens.
        if (T < EX_HighNative0 && T != EX_Return && T != EX_ReturnNothing && T != EX_LabelTable &&
            !IsRegistered(GNativeTable[T]))
        {
            if (T == EX_Skip) Fail(At, "skip outside a short-circuit operator");
            return FType();
        }
        if (T == kAndAnd || T == kOrOr) return ShortCircuitOperands(At);
        switch (T)
        {
        case EX_LocalVariable:
            return VariableOf(Local("local that is not the function's"));
        case EX_InstanceVariable:
        case EX_DefaultVariable:
            return VariableOf(Member(Scope, Context, "property outside the object"));
        case EX_NativeParm:
            return VariableOf(Local("parameter that is not the function's"));
        case EX_Return:
            // Return ReturnNothing ends the function there; what follows is
            // the next statement (a jump may land on it).
            if (Offset < Size && Code[Offset] == EX_ReturnNothing)
                Offset++;
            else
                Value(ReturnTarget());
            return FType();
        case EX_ReturnNothing: // met as a statement it is passed over
            return FType();
        case EX_GotoLabel:
            NativeOperand('i');
            return FType();
        case EX_EatString:
            Value(LetterType('s'));
            return FType();
        case EX_DynArrayLength:
        {
            const s32 ArrayAt = Offset;
            const FType Array = Variable("length of something that is no array", Scope, Context);
            if (!Failed && Array.Kind != EKind::Array) Fail(ArrayAt, "length of something that is no array");
            FType Length = Plain(4);
            Length.Property = Array.Property; // a Let's target: the array it resizes
            return Length;
        }
        case EX_Switch:
        {
            const u8 Kind = Byte();
            NativeOperand(Kind == 0 ? 's' : 'i');
            if (!Failed) SwitchList.push_back({At, Offset, Kind});
            return FType();
        }
        case EX_PrimitiveCast:
        {
            const u8 Cast = Byte();
            if (!Failed && (Cast >= CAST_TABLE_SIZE || !IsRegistered(GCastTable[Cast])))
            {
                Fail(At, "cast code not registered");
                return FType();
            }
            if (const char* Form = FindForm(kCoreCasts, Cast))
            {
                NativeOperand(Form[1]);
                return LetterType(Form[0]);
            }
            Value(Of(EKind::Any, kOperandSize));
            return Of(EKind::Unknown, kOperandSize);
        }
        case EX_Jump:
            Target(Word(), At);
            return FType();
        case EX_JumpIfNot:
            Target(Word(), At);
            NativeOperand('i');
            return FType();
        case EX_Assert:
            Word();
            NativeOperand('i');
            return FType();
        case EX_Case:
        {
            const u16 Next = Word();
            if (Next != kDefaultCase)
            {
                if (!Failed && (Next >= u32(Size) || Code[Next] != EX_Case))
                    Fail(At, "case offset not at a case");
                const FType Label = Discarded();
                if (!Failed) CaseValues[size_t(At)] = Label;
            }
            return FType();
        }
        case EX_LabelTable:
            Labels();
            return FType();
        case EX_Let:
        {
            const s32 TargetAt = Offset;
            const u8 TargetToken = Offset < Size ? Code[Offset] : 0;
            const FType Target = Token(Scope, Context);
            if (Failed) return FType();
            if (TargetToken == EX_DynArrayLength) // a new length for the array
                NativeOperand('i');
            else if (!Target.Variable && !Target.Property)
                Fail(TargetAt, "assignment to something that is no variable");
            else
            {
                FType Into = Target;
                Into.Variable = false;
                Value(Into);
            }
            return FType();
        }
        case EX_LetBool:
        {
            const s32 TargetAt = Offset;
            const FType Target = Token(Scope, Context);
            if (!Failed && !(Target.Property && UBoolProperty::CastObject(Target.Property)))
                Fail(TargetAt, "bool assignment to something that is no bool");
            NativeOperand('i');
            return FType();
        }
        case EX_LetDelegate:
        {
            const s32 TargetAt = Offset;
            const FType Target = Token(Scope, Context);
            if (!Failed && !(Target.Variable && Target.Kind == EKind::Delegate))
                Fail(TargetAt, "delegate assignment to something that is no delegate");
            FType Into = Target;
            Into.Variable = false;
            Value(Into);
            return FType();
        }
        case EX_ArrayElement: // index, then the variable
        {
            NativeOperand('i');
            const FType Whole = Variable("element of something that is no variable", Scope, Context);
            return Failed ? FType() : VariableOf(Whole.Property, false);
        }
        case EX_DynArrayElement: // index, then the array
        {
            NativeOperand('i');
            const s32 ArrayAt = Offset;
            const FType Array = Variable("element of something that is no array", Scope, Context);
            if (Failed) return FType();
            UArrayProperty* P = Array.Property ? UArrayProperty::CastObject(Array.Property) : nullptr;
            if (!P || !P->Inner)
            {
                Fail(ArrayAt, "element of something that is no array");
                return FType();
            }
            return VariableOf(P->Inner);
        }
        case EX_New: // outer, name, flags, class
        {
            NativeOperand('o');
            NativeOperand('i');
            NativeOperand('i');
            const s32 ClassAt = Offset;
            const FType Made = Token(EScope::Own, nullptr);
            if (!Failed && Made.Kind != EKind::Nothing &&
                !(Made.Kind == EKind::Object &&
                  (!Made.Class || Made.Class->IsChildOf(UClass::StaticClass()))))
                Fail(ClassAt, "new object of something that is no class");
            return ObjectOf(Made.MetaClass ? Made.MetaClass : UObject::StaticClass());
        }
        case EX_DynArrayInsert:
        case EX_DynArrayRemove:
        {
            const s32 ArrayAt = Offset;
            const FType Array = Variable("array operation on something that is no array", Scope, Context);
            if (!Failed && Array.Kind != EKind::Array)
                Fail(ArrayAt, "array operation on something that is no array");
            NativeOperand('i');
            NativeOperand('i');
            return FType();
        }
        case EX_ClassContext:
            return ContextOperands(At, true, Scope, Context);
        case EX_Context:
            return ContextOperands(At, false, Scope, Context);
        case EX_MetaCast:
        {
            UClass* Meta = Operand<UClass>("cast to something that is no class");
            NativeOperand('o');
            return ObjectOf(UClass::StaticClass(), Meta);
        }
        case EX_DynamicCast:
        {
            UClass* Cast = Operand<UClass>("cast to something that is no class");
            NativeOperand('o');
            return ObjectOf(Cast, Cast && Cast->IsChildOf(UClass::StaticClass()) ? UObject::StaticClass()
                                                                                 : nullptr);
        }
        case EX_StructMember:
        {
            UProperty* P = StructMemberOperand();
            return StructMemberTail(P, Scope, Context);
        }
        case EX_StructCmpEq:
        case EX_StructCmpNe:
        {
            UStruct* Struct = Operand<UStruct>("comparison of something that is no structure");
            for (s32 i = 0; i < 2 && !Failed; i++)
            {
                const s32 OperandAt = Offset;
                const FType Side = Discarded(Scope, Context);
                // The comparison reads the structure's size at the variable.
                if (Side.Variable && Struct && Side.Size < Struct->GetStructSize())
                    Fail(OperandAt, "comparison of a variable narrower than the structure");
            }
            return Plain(4);
        }
        case EX_VirtualFunction:
        case EX_GlobalFunction:
        {
            const FName Called = Name();
            if (Failed) return FType();
            UClass* On = Scope == EScope::Context ? Context : OwnerClass;
            UFunction* Callee =
                Scope == EScope::Own && T == EX_VirtualFunction ? StateFunction(Called) : nullptr;
            if (!Callee && On) Callee = StaticFunction(On, Called);
            if (!Callee)
            {
                Fail(At, "call of a function the class does not have");
                return FType();
            }
            return Call(Callee);
        }
        case EX_FinalFunction:
        {
            UFunction* Callee = Operand<UFunction>("call of something that is no function");
            if (!Callee) return FType();
            // The function runs on the object the call is made on: its code
            // reads that object as its own class's.
            UClass* Owner = OwnerClassOf(Callee);
            UClass* On = Scope == EScope::Context ? Context : OwnerClass;
            if (Owner && !(On && On->IsChildOf(Owner)))
            {
                Fail(At, "call of a function of another class");
                return FType();
            }
            return Call(Callee);
        }
        case EX_IntConst:
        case EX_FloatConst:
            Int();
            return Plain(4);
        case EX_StringConst:
        {
            // The text-pointer form writes only the string's count word.
            Text();
            FType Pointer = LetterType('s');
            Pointer.Size = s32(offsetof(FArray, Num) + sizeof(s32));
            return Pointer;
        }
        case EX_ObjectConst:
        {
            UObject* O = Object();
            if (!O) return ObjectOf(nullptr);
            UClass* AsClass = UClass::CastObject(O);
            return ObjectOf(O->Class, AsClass);
        }
        case EX_NameConst:
            Name();
            return Plain(4);
        case EX_DelegateFromName:
        {
            FType Made = Of(EKind::Delegate, s32(sizeof(FScriptDelegate)));
            Made.Name = Name();
            Made.Anything = true;
            Made.Class = Scope == EScope::Context ? Context : OwnerClass;
            return Made;
        }
        case EX_RotationConst:
        case EX_VectorConst:
            Int(), Int(), Int();
            return Plain(12);
        case EX_ByteConst:
            Byte();
            return Plain(1);
        case EX_IntConstByte:
            Byte();
            return Plain(4);
        case EX_IntZero:
        case EX_IntOne:
        case EX_True:
        case EX_False:
            return Plain(4);
        case EX_NoObject:
            return ObjectOf(nullptr);
        case EX_Self:
            return ObjectOf(Scope == EScope::Context ? Context : OwnerClass);
        case EX_BoolVariable:
            return BoolOperand(Scope, Context);
        case EX_Iterator:
            // The iterator native that follows reads the loop's end word;
            // anything else would leave the word to run as tokens.
            if (Offset >= Size || Code[Offset] < EX_HighNative0)
            {
                Fail(At, "iterator without an iterator call");
                return FType();
            }
            Discarded();
            Target(Word(), At);
            return FType();
        case EX_CallDelegate:
        {
            const s32 PropertyAt = Offset;
            UDelegateProperty* P =
                Operand<UDelegateProperty>("delegate call through something that is no delegate");
            UClass* Holder = P ? UClass::CastObject(P->Outer) : nullptr;
            UClass* On = Scope == EScope::Context ? Context : OwnerClass;
            if (P && (!Holder || !On || !On->IsChildOf(Holder) || P->Offset < s32(sizeof(UObject)) ||
                      P->Offset + ValueSize(P) > Holder->GetStructSize()))
                Fail(PropertyAt, "delegate outside the object");
            const s32 NameAt = Offset;
            const FName Fallback = Name();
            if (Failed) return FType();
            // Without an object the delegate calls the function of the
            // fallback name on this one: it must take the same parameters.
            UFunction* Signature = P->Function;
            UFunction* Named = On ? StaticFunction(On, Fallback) : nullptr;
            if (Named && Signature && !SameSignature(Named, Signature))
            {
                Fail(NameAt, "delegate fallback with other parameters");
                return FType();
            }
            if (!Signature)
            {
                Fail(PropertyAt, "delegate call without the delegate's parameters");
                return FType();
            }
            return Call(Signature);
        }
        case EX_DebugMarker:
            // The interpreter reads a debug record after it, which the stored
            // form does not know: its bytes were read as tokens.
            Fail(At, "debug record");
            return FType();
        default:
            if (T >= EX_HighNative0 && T < EX_FirstNative)
            {
                const u8 Low = Byte();
                const s32 Number = (T - EX_HighNative0) * 256 + Low;
                if (!Failed && !IsRegistered(GNativeTable[Number]))
                {
                    Fail(At, "native not registered");
                    return FType();
                }
                return NativeCall(At, Number, Scope == EScope::Context ? Context : OwnerClass);
            }
            if (T >= EX_FirstNative)
            {
                if (!IsRegistered(GNativeTable[T]))
                {
                    Fail(At, "native not registered");
                    return FType();
                }
                return NativeCall(At, T, Scope == EScope::Context ? Context : OwnerClass);
            }
            return FType(); // every other token has no operands and no value (an unknown one is passed over)
        }
    }

    UStruct* Node;
    UFunction* Function;
    UClass* OwnerClass;
    const u8* Code;
    s32 Size;
    s32 Offset = 0;
    s32 Depth = 0;
    bool Failed = false;
    s32 FaultOffset = -1;
    const char* Reason = "";
    char ReasonText[320] = {}; // a reason made for this fault
    struct FTarget
    {
        s32 To;
        s32 At;
    };
    std::vector<FTarget> Targets;
    std::vector<bool> StatementStarts;
    struct FSwitch
    {
        s32 At;
        s32 FirstCase;
        u8 Kind;
    };
    std::vector<FSwitch> SwitchList;
    std::vector<FType> CaseValues;
    bool DeclaredScanned = false;
    std::vector<UFunction*> Declared;
};

// A body that returns at once with no value.
const u8 kEmptyBody[] = {EX_Return, EX_ReturnNothing};
} // namespace

s32 appFindScriptFault(UStruct* Node, const char** Reason)
{
    if (!Node || Node->Script.Num() == 0) return -1;
    FScriptVerifier Verifier(Node);
    return Verifier.Run(Reason);
}

bool appVerifyScript(UStruct* Node)
{
    const char* Reason = "";
    const s32 Fault = appFindScriptFault(Node, &Reason);
    if (Fault < 0) return true;
    if (GLogDevice)
        GLogDevice->Printf("Script fault in %s at offset %d: %s; the script is dropped",
                           UObject::GetObjectPath(Node, nullptr), Fault, Reason);
    Node->Script.Empty();
    if (UFunction::CastObject(Node))
    {
        Node->Script.FSArray::Num = s32(sizeof(kEmptyBody));
        Node->Script.FSArray::Realloc(1);
        std::memcpy(Node->Script.GetData(), kEmptyBody, sizeof(kEmptyBody));
    }
    else if (UState* State = UState::CastObject(Node))
        State->LabelTableOffset = 0xFFFF;
    return false;
}

void appVerifyClassScripts(UClass* Class)
{
    // The class's own code, then its functions and states and theirs.
    struct FWalk
    {
        static void Fields(UStruct* Owner)
        {
            appVerifyScript(Owner);
            for (UField* F = Owner->Children; F; F = F->Next)
                if (F->Outer == Owner)
                    if (UStruct* Inner = UStruct::CastObject(F);
                        Inner && (UFunction::CastObject(F) || UState::CastObject(F)))
                        Fields(Inner);
        }
    };
    FWalk::Fields(Class);
}
