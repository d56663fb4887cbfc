// The decoded form of a script function's body: the statements the
// statement loop runs in place (int and float arithmetic and comparisons,
// Lets, the int and float assignments, the jumps, returns and final calls)
// decoded once into a list of operations whose operands are resolved to
// places (a local, a variable of the object, a constant, a temporary), and
// run by a dispatch loop without the per-token table and property checks.
//
// Built at a function's first call and kept in a table beside the functions,
// good while the field layout epoch it was built under holds and the native
// table still holds, for every token the form stands for, the machine's own
// native (checked once at each entry). Where the form meets a statement it
// does not decode, or a run-time case it leaves to the natives (an element
// outside its array), the statement loop takes over at that statement with
// the interpreter globals as the statements before left them. The form gives
// the same values, variables, discarded results, globals and faults as the
// statement loop.
#include "core/script/script_decoded.h"

#include "core/core_startup.h"
#include "core/memory/heap_leftovers.h"
#include "core/script/script_run.h"

#include "core/object/field_layout_epoch.h"
#include "core/object/properties.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include <sys/mman.h>

namespace
{
// An operand's place: a base (the frame's locals, the object, the form's
// constants, the run's temporaries) and a byte offset.
enum EBase : u32
{
    B_Locals = 0,
    B_Self = 1,
    B_Consts = 2,
    B_Temps = 3,
};
constexpr u32 kBaseShift = 28;
constexpr u32 kOffsetMask = (1u << kBaseShift) - 1;
inline u32 MakeRef(EBase Base, u32 Offset)
{
    return u32(Base) << kBaseShift | Offset;
}
constexpr u32 kMaxTemps = 16;     // words of temporaries a statement may use
constexpr s32 kDirectLocals = 64; // a directly called function's locals, in a block of this size
constexpr u32 kDirectParms = 8;

#define DECODED_OPS(X)                                                                                       \
    X(IAdd)                                                                                                  \
    X(ISub)                                                                                                  \
    X(IMul)                                                                                                  \
    X(IDiv)                                                                                                  \
    X(FAdd)                                                                                                  \
    X(FSub)                                                                                                  \
    X(FMul)                                                                                                  \
    X(FDiv)                                                                                                  \
    X(ILess)                                                                                                 \
    X(IGreater)                                                                                              \
    X(ILessEqual)                                                                                            \
    X(IGreaterEqual)                                                                                         \
    X(IEqual)                                                                                                \
    X(INotEqual)                                                                                             \
    X(FLess)                                                                                                 \
    X(FGreater)                                                                                              \
    X(FLessEqual)                                                                                            \
    X(FGreaterEqual)                                                                                         \
    X(FEqual)                                                                                                \
    X(FNotEqual)                                                                                             \
    X(JNotILess)                                                                                             \
    X(JNotIGreater)                                                                                          \
    X(JNotILessEqual)                                                                                        \
    X(JNotIGreaterEqual)                                                                                     \
    X(JNotIEqual)                                                                                            \
    X(JNotINotEqual)                                                                                         \
    X(JNotFLess)                                                                                             \
    X(JNotFGreater)                                                                                          \
    X(JNotFLessEqual)                                                                                        \
    X(JNotFGreaterEqual)                                                                                     \
    X(JNotFEqual)                                                                                            \
    X(JNotFNotEqual)                                                                                         \
    X(LoopILess)                                                                                             \
    X(LoopIGreater)                                                                                          \
    X(LoopILessEqual)                                                                                        \
    X(LoopIGreaterEqual)                                                                                     \
    X(LoopIEqual)                                                                                            \
    X(LoopINotEqual)                                                                                         \
    X(LoopFLess)                                                                                             \
    X(LoopFGreater)                                                                                          \
    X(LoopFLessEqual)                                                                                        \
    X(LoopFGreaterEqual)                                                                                     \
    X(LoopFEqual)                                                                                            \
    X(LoopFNotEqual)                                                                                         \
    X(JumpIfNot)                                                                                             \
    X(Jump)                                                                                                  \
    X(Move)                                                                                                  \
    X(MoveByte)                                                                                              \
    X(IAddEqual)                                                                                             \
    X(ISubtractEqual)                                                                                        \
    X(IPreIncrement)                                                                                         \
    X(IPreDecrement)                                                                                         \
    X(IPostIncrement)                                                                                        \
    X(IPostDecrement)                                                                                        \
    X(FMultiplyEqual)                                                                                        \
    X(FDivideEqual)                                                                                          \
    X(FAddEqual)                                                                                             \
    X(FSubtractEqual)                                                                                        \
    X(ElementMember)                                                                                         \
    X(ArrayLength)                                                                                           \
    X(CallStatement)                                                                                         \
    X(DirectStatement)                                                                                       \
    X(DirectValue)                                                                                           \
    X(CallValue)                                                                                             \
    X(LetCall)                                                                                               \
    X(ReturnVariable)                                                                                        \
    X(ReturnValue)                                                                                           \
    X(ReturnNothing)                                                                                         \
    X(ReturnCall)                                                                                            \
    X(Resume)

enum EOp : u8
{
#define DECODED_ENUM(N) OP_##N,
    DECODED_OPS(DECODED_ENUM)
#undef DECODED_ENUM
};

// The first op of each family, in the order of their natives.
constexpr u8 kCompareOps[2] = {OP_ILess, OP_FLess};
constexpr u8 kJumpCompareOps[2] = {OP_JNotILess, OP_JNotFLess};

// The assignment operators of one operand type: their tokens from
// FirstToken on, in the order of their natives and of their ops (from
// FirstOp on); the first WithValue of them take a value after the target.
struct FAssignFamily
{
    u8 FirstToken;
    u8 FirstOp;
    u32 WithValue;
    std::span<const FNativeFunction> Natives;
};
constexpr FNativeFunction GFloatAssigns[] = {
    &UObject::execMultiplyEqual_FloatFloat, &UObject::execDivideEqual_FloatFloat,
    &UObject::execAddEqual_FloatFloat, &UObject::execSubtractEqual_FloatFloat};
constexpr FAssignFamily kIntAssigns{kFirstIntAssign, OP_IAddEqual, 2, GIntAssigns};
constexpr FAssignFamily kFloatAssigns{182, OP_FMultiplyEqual, 4, GFloatAssigns};

// Flags of an op that ends a statement.
enum EOpFlags : u8
{
    OF_Globals = 1,    // the statement leaves the globals naming the variable Globals gives
    OF_LetPending = 2, // a Let: clears the pending DynArrayLength target
};

// What a call writes into the globals before it runs, so that they name
// what the statement read before the call as they would in the statement
// loop.
enum EGlobalsBefore : u8
{
    GB_Keep,     // as they are
    GB_Variable, // the variable BeforeGlobals gives
    GB_NoAddress // no address (an argument that was no variable), the property BeforeGlobals gives (if any)
};

// What the globals name after a statement whose last variable read is a
// plain variable.
struct FGlobalsPlace
{
    UProperty* Property;
    u32 Ref;
};

struct FOp
{
    u8 Op;
    u8 Flags = 0;
    u8 Width = 4;
    u8 Pad = 0;
    u32 A = 0, B = 0, D = 0;
    u32 Target = 0; // op index of a jump's target
    u16 Globals = 0;
    u8 Before = 0; // a call: what the globals name before it (EGlobalsBefore)
    u8 Pad2 = 0;
    u16 BeforeGlobals = 0; // the place Before names
    u32 Stmt = 0;          // code offset of the statement this op belongs to
    u32 End = 0;           // code offset after the operation's tokens (calls, returns)
    u32 Size = 0;          // element size (ElementMember)
    void* Ptr = nullptr;   // a property or function
    void* Ptr2 = nullptr;  // a second property; a direct call's decoded callee
    void* Ptr3 = nullptr;  // a direct call's table slot
};

struct FNeed
{
    u8 Token;
    FNativeFunction Func;
};

// A run of items inside a form's block.
template <class T> struct TSpan
{
    T* Items = nullptr;
    u32 Num = 0;
    T* data() const { return Items; }
    T* begin() const { return Items; }
    T* end() const { return Items + Num; }
};

// A decoded form: one block from the forms' own memory (see FormMemory),
// its lists after the header.
struct FDecodedFunction
{
    TSpan<FOp> Ops;
    TSpan<u32> Consts;
    TSpan<FGlobalsPlace> Globals; // index 0 unused
    TSpan<FNeed> Needs;
    TSpan<u32> Args;    // a direct call's argument places, then its parameters' offsets
    s32 Statements = 0; // decoded before the hand-over
    const u8* Script = nullptr;
    s32 Size = 0;
    size_t BlockSize = 0;
};

// A list of fixed capacity: decoding takes nothing from the heap (a form
// that is kept is copied out once, at its size). A push past the capacity is
// dropped and marks the list full; the statement then is not decoded.
template <class T, u32 N> struct TFixedList
{
    T Items[N];
    u32 Num = 0;
    bool Full = false;

    void push_back(const T& Item)
    {
        if (Num < N)
            Items[Num++] = Item;
        else
            Full = true;
    }
    size_t size() const { return Num; }
    bool empty() const { return Num == 0; }
    void resize(size_t Size) { Num = u32(Size); }
    void pop_back() { Num--; }
    T& back() { return Items[Num - 1]; }
    T& operator[](size_t i) { return Items[i]; }
    const T* begin() const { return Items; }
    const T* end() const { return Items + Num; }
};

// The longest body decoded; a longer one runs on the statement loop.
constexpr s32 kMaxDecodedScript = 16384;
// The callees decoded while their caller is (a chain of direct calls).
constexpr u32 kDecodeLevels = 4;

struct FDecodeScratch
{
    TFixedList<FOp, 1024> Ops;
    TFixedList<u32, 256> Consts;
    TFixedList<FGlobalsPlace, 512> Globals;
    TFixedList<FNeed, 128> Needs;
    TFixedList<u32, 256> Args;
    s32 Statements = 0;
    const u8* Script = nullptr;
    s32 Size = 0;
    s32 OpAt[kMaxDecodedScript + 1];

    bool Full() const { return Ops.Full || Consts.Full || Globals.Full || Needs.Full || Args.Full; }
    void Clear()
    {
        Ops.resize(0);
        Consts.resize(0);
        Globals.resize(0);
        Needs.resize(0);
        Args.resize(0);
        Ops.Full = Consts.Full = Globals.Full = Needs.Full = Args.Full = false;
        Statements = 0;
    }
};
FDecodeScratch GDecodeScratch[kDecodeLevels];

// ---------------------------------------------------------------------------
// The table of decoded forms.

struct FDecodedSlot
{
    const UFunction* Function = nullptr;
    u32 Epoch = 0;
    FDecodedFunction* Form = nullptr;
};
constexpr u32 kDecodedSlots = 4096;
FDecodedSlot GDecodedSlots[kDecodedSlots];
// Forms replaced while a decoded run was going on, freed once none is.
FDecodedFunction* GRetiredForms = nullptr;
u32 GDecodedDepth = 0;
// The functions whose forms are being decoded (a call decodes its callee).
struct FDecodingList
{
    const UFunction* Items[8];
    u32 Num = 0;
    size_t size() const { return Num; }
    void push_back(const UFunction* F) { Items[Num++] = F; }
    void pop_back() { Num--; }
    const UFunction* const* begin() const { return Items; }
    const UFunction* const* end() const { return Items + Num; }
} GDecoding;

// The forms and the functions they are keyed by lived on the heap a soft
// restart discards: the table forgets them without freeing, and the scratch
// (cleared before each decode, so never read across) holds nothing used.
const bool GDecodedFormsForgotten =
    (appForgetAtRestart(
         []
         {
             for (FDecodedSlot& Slot : GDecodedSlots)
                 Slot = FDecodedSlot();
             GRetiredForms = nullptr;
             GDecodedDepth = 0;
             GDecoding = FDecodingList();
         }),
     appStaticHoldsNoEngineMemory(GDecodeScratch, sizeof(GDecodeScratch)), true);

inline FDecodedSlot& SlotOf(const UFunction* Function)
{
    const uintptr_t Key = reinterpret_cast<uintptr_t>(Function);
    return GDecodedSlots[((Key >> 4) ^ (Key >> 16)) & (kDecodedSlots - 1)];
}
void BuildForm(FDecodedSlot& Slot, UFunction* Function);

// ---------------------------------------------------------------------------
// The decoder.

bool IsPlainWordVariable(const UProperty* P)
{
    return P && appIsPlainWord(P) && P->Offset >= 0;
}

class FDecoder
{
public:
    FDecoder(UFunction* InFunction, FDecodeScratch& InOut)
        : Function(InFunction), Out(InOut), Code(InFunction->Script.GetData()),
          Size(u32(InFunction->Script.Num()))
    {
    }

    void Run()
    {
        Out.Script = Code;
        Out.Size = s32(Size);
        Out.Globals.push_back({});
        s32* const OpAt = Out.OpAt;
        std::fill(OpAt, OpAt + Size + 1, -1);
        u32 Pos = 0;
        while (Pos < Size)
        {
            const size_t Mark = Out.Ops.size();
            const size_t ConstMark = Out.Consts.size();
            const size_t GlobalsMark = Out.Globals.size();
            u32 Next = Pos;
            Stmt = Pos;
            Temps = 0;
            Effect = false;
            Last = {};
            if (!Statement(Next) || Out.Full())
            {
                Out.Ops.resize(Mark);
                Out.Consts.resize(ConstMark);
                Out.Globals.resize(GlobalsMark);
                break;
            }
            OpAt[Pos] = s32(Mark);
            Out.Statements++;
            Pos = Next;
        }
        // Whatever is left (a statement not decoded, the end of the body)
        // goes to the statement loop.
        FOp Resume{OP_Resume};
        Resume.Stmt = Pos;
        Out.Ops.push_back(Resume);
        // Jumps to a statement start; any other target leaves the jump's
        // statement to the statement loop (which faults where it must).
        for (size_t i = 0; i < Out.Ops.size(); i++)
        {
            FOp& Op = Out.Ops[i];
            const bool Jumps = Op.Op == OP_Jump || Op.Op == OP_JumpIfNot ||
                               (Op.Op >= OP_JNotILess && Op.Op <= OP_JNotFNotEqual);
            if (!Jumps) continue;
            const u32 Offset = Op.Target;
            if (Offset < Size && OpAt[Offset] >= 0)
                Op.Target = u32(OpAt[Offset]);
            else
            {
                // The statement's first op becomes the hand-over.
                const s32 First = OpAt[Op.Stmt];
                FOp& F = Out.Ops[First >= 0 ? size_t(First) : i];
                const u32 At = Op.Stmt;
                F = FOp{OP_Resume};
                F.Stmt = At;
            }
        }
        // A jump onto a condition that is a statement of one compare takes
        // the compare's place (a loop's closing jump).
        for (size_t i = 0; i < Out.Ops.size(); i++)
        {
            FOp& Op = Out.Ops[i];
            if (Op.Op != OP_Jump) continue;
            const FOp& Cond = Out.Ops[Op.Target];
            if (Cond.Op < OP_JNotILess || Cond.Op > OP_JNotFNotEqual || OpAt[Cond.Stmt] != s32(Op.Target))
                continue;
            const u32 Stmt = Op.Stmt, After = Op.Target + 1;
            Op = Cond;
            Op.Op = u8(OP_LoopILess + (Cond.Op - OP_JNotILess));
            Op.Size = After;
            Op.Stmt = Stmt;
        }
    }

private:
    // An operand as decoded: its place, or a constant not yet placed.
    struct FValue
    {
        u32 Ref = 0;
        bool Constant = false;
        u32 Bits = 0;
        u8 Width = 4;
    };
    // The last variable read of the statement so far.
    struct FLastRead
    {
        enum EKind : u8
        {
            None,
            Static,
            Dynamic,
            NoAddress // an argument of a call: the address cleared, the property as Property (or as it was)
        } Kind = None;
        UProperty* Property = nullptr;
        u32 Ref = 0;
    };

    bool Has(u32 Pos, u32 Bytes) const { return Pos <= Size && Bytes <= Size - Pos; }
    u32 Word(u32 Pos) const
    {
        u32 V;
        std::memcpy(&V, Code + Pos, 4);
        return V;
    }
    u16 Half(u32 Pos) const
    {
        u16 V;
        std::memcpy(&V, Code + Pos, 2);
        return V;
    }
    // Records that the form stands for Func at Token: false when the table
    // holds another native there now (the statement is then left to the
    // statement loop).
    bool Need(u8 Token, FNativeFunction Func)
    {
        if (!Func || !appTableRuns(Token, Func)) return false;
        for (const FNeed& N : Out.Needs)
            if (N.Token == Token) return true;
        Out.Needs.push_back({Token, Func});
        return true;
    }
    // Whether Field is one of Struct's own fields, or of its supers'. Only
    // the pointers are compared: an operand word is read as a property only
    // once it is found there, so code the interpreter never reaches (or a
    // word that names nothing) is never followed.
    static bool IsFieldOf(const UStruct* Struct, const void* Field)
    {
        for (const UStruct* S = Struct; S; S = static_cast<const UStruct*>(S->SuperField))
            for (const UField* F = S->Children; F; F = F->Next)
                if (F == Field) return true;
        return false;
    }
    bool IsLocal(const void* Field) const
    {
        for (const UField* F = Function->Children; F; F = F->Next)
            if (F == Field) return true;
        return false;
    }
    // A field of the structures that hold the function (its state, its class
    // and their supers).
    bool IsInstanceField(const void* Field) const
    {
        for (UObject* O = Function->Outer; O; O = O->Outer)
            if (UStruct* S = UStruct::CastObject(O); S && IsFieldOf(S, Field)) return true;
        return false;
    }
    u32 Constant(u32 Bits)
    {
        for (size_t i = 0; i < Out.Consts.size(); i++)
            if (Out.Consts[i] == Bits) return MakeRef(B_Consts, u32(i * 4));
        Out.Consts.push_back(Bits);
        return MakeRef(B_Consts, u32((Out.Consts.size() - 1) * 4));
    }
    bool Temp(u32& Ref)
    {
        if (Temps == kMaxTemps) return false;
        Ref = MakeRef(B_Temps, 4 * Temps++);
        return true;
    }
    u32 Place(const FValue& V) { return V.Constant ? Constant(V.Bits) : V.Ref; }
    FOp& Emit(u8 Kind)
    {
        FOp Op{Kind};
        Op.Stmt = Stmt;
        Out.Ops.push_back(Op);
        return Out.Ops.back();
    }
    // Marks Op as the statement's last: the globals it leaves.
    void EndStatement(FOp& Op, bool Let)
    {
        if (Let) Op.Flags |= OF_LetPending;
        if (Last.Kind == FLastRead::Static)
        {
            Out.Globals.push_back({Last.Property, Last.Ref});
            Op.Globals = u16(Out.Globals.size() - 1);
            Op.Flags |= OF_Globals;
        }
    }

    // A local or instance variable at Pos, as its native finds it.
    bool Variable(u32& Pos, UProperty*& Property, u32& Ref, bool PlainWord)
    {
        if (!Has(Pos, 5)) return false;
        const u8 Token = Code[Pos];
        if (Token > EX_InstanceVariable) return false;
        UProperty* P = appWordToPointer<UProperty>(Word(Pos + 1));
        if (!P || !(Token == EX_LocalVariable ? IsLocal(P) : IsInstanceField(P))) return false;
        if (!UProperty::CastObject(P) || P->Offset < 0 || u32(P->Offset) > kOffsetMask) return false;
        if (PlainWord && !IsPlainWordVariable(P)) return false;
        if (Token == EX_LocalVariable)
        {
            // Only the function's own locals keep their offsets during a
            // call: out parameters are re-pointed at the caller's variables.
            if ((P->PropertyFlags & CPF_OutParm) ||
                P->Offset + s32(P->ElementSize) * P->ArrayDim > Function->PropertiesSize ||
                !Need(EX_LocalVariable, &UObject::execLocalVariable))
                return false;
        }
        else if (!Need(EX_InstanceVariable, &UObject::execInstanceVariable))
            return false;
        Property = P;
        Ref = MakeRef(Token == EX_LocalVariable ? B_Locals : B_Self, u32(P->Offset));
        Pos += 5;
        return true;
    }

    // A value operand of 4 bytes (the int and float natives' operands, a
    // condition, a Let's value), decoded into a place.
    bool Value(u32& Pos, FValue& V)
    {
        if (!Has(Pos, 1)) return false;
        const u8 Token = Code[Pos];
        switch (Token)
        {
        case EX_LocalVariable:
        case EX_InstanceVariable:
        {
            UProperty* P;
            if (!Variable(Pos, P, V.Ref, true)) return false;
            Last = {FLastRead::Static, P, V.Ref};
            return true;
        }
        case EX_IntConst:
        case EX_FloatConst:
            if (!Has(Pos, 5) ||
                !Need(Token, Token == EX_IntConst ? &UObject::execIntConst : &UObject::execFloatConst))
                return false;
            V.Constant = true;
            V.Bits = Word(Pos + 1);
            Pos += 5;
            return true;
        case EX_IntConstByte:
        case EX_ByteConst:
            if (!Has(Pos, 2) ||
                !Need(Token, Token == EX_IntConstByte ? &UObject::execIntConstByte : &UObject::execByteConst))
                return false;
            V.Constant = true;
            V.Bits = Code[Pos + 1];
            V.Width = Token == EX_ByteConst ? 1 : 4;
            Pos += 2;
            return true;
        case EX_IntZero:
        case EX_IntOne:
        case EX_True:
        case EX_False:
            if (!Need(Token, Token == EX_IntZero  ? &UObject::execIntZero
                             : Token == EX_IntOne ? &UObject::execIntOne
                             : Token == EX_False  ? &UObject::execFalse
                                                  : &UObject::execTrue))
                return false;
            V.Constant = true;
            V.Bits = Token == EX_IntOne || Token == EX_True;
            Pos += 1;
            return true;
        case EX_StructMember:
            return ElementMember(Pos, V);
        case EX_DynArrayLength:
        {
            // The length of an array variable as a value; the globals name
            // the array.
            u32 At = Pos + 1;
            UProperty* Array;
            u32 ArrayRef;
            if (!Variable(At, Array, ArrayRef, false) || !appIsExactly<UArrayProperty>(Array) ||
                !Need(EX_DynArrayLength, &UObject::execDynArrayLength) || !Temp(V.Ref))
                return false;
            FOp& Op = Emit(OP_ArrayLength);
            Op.A = ArrayRef;
            Op.D = V.Ref;
            Last = {FLastRead::Static, Array, ArrayRef};
            Pos = At;
            return true;
        }
        case EX_FinalFunction:
        {
            if (!Temp(V.Ref)) return false;
            FOp Op{OP_CallValue};
            if (!Call(Pos, Op, true)) return false;
            Op.D = V.Ref;
            Out.Ops.push_back(Op);
            Effect = true;
            Last = {FLastRead::Dynamic};
            return true;
        }
        default:
            break;
        }
        u8 Kind;
        if (!Operator(Token, Kind)) return false;
        if (!Temp(V.Ref)) return false;
        return Binary(Pos, Kind, V.Ref);
    }

    // The int and float operators decoded: their op, and their native.
    static bool Operator(u8 Token, u8& Kind)
    {
        switch (Token)
        {
        case 144:
            Kind = OP_IMul;
            return true;
        case 145:
            Kind = OP_IDiv;
            return true;
        case 146:
            Kind = OP_IAdd;
            return true;
        case 147:
            Kind = OP_ISub;
            return true;
        case 171:
            Kind = OP_FMul;
            return true;
        case 172:
            Kind = OP_FDiv;
            return true;
        case 174:
            Kind = OP_FAdd;
            return true;
        case 175:
            Kind = OP_FSub;
            return true;
        default:
            if (Token >= 150 && Token <= 155)
            {
                Kind = u8(kCompareOps[0] + (Token - 150));
                return true;
            }
            if (Token >= 176 && Token <= 181)
            {
                Kind = u8(kCompareOps[1] + (Token - 176));
                return true;
            }
            return false;
        }
    }
    static FNativeFunction OperatorNative(u8 Token)
    {
        static const FNativeFunction Ints[] = {&UObject::execMultiply_IntInt,
                                               &UObject::execDivide_IntInt,
                                               &UObject::execAdd_IntInt,
                                               &UObject::execSubtract_IntInt,
                                               nullptr,
                                               nullptr,
                                               &UObject::execLess_IntInt,
                                               &UObject::execGreater_IntInt,
                                               &UObject::execLessEqual_IntInt,
                                               &UObject::execGreaterEqual_IntInt,
                                               &UObject::execEqualEqual_IntInt,
                                               &UObject::execNotEqual_IntInt};
        static const FNativeFunction Floats[] = {&UObject::execMultiply_FloatFloat,
                                                 &UObject::execDivide_FloatFloat,
                                                 nullptr,
                                                 &UObject::execAdd_FloatFloat,
                                                 &UObject::execSubtract_FloatFloat,
                                                 &UObject::execLess_FloatFloat,
                                                 &UObject::execGreater_FloatFloat,
                                                 &UObject::execLessEqual_FloatFloat,
                                                 &UObject::execGreaterEqual_FloatFloat,
                                                 &UObject::execEqualEqual_FloatFloat,
                                                 &UObject::execNotEqual_FloatFloat};
        if (Token >= 144 && Token <= 155) return Ints[Token - 144];
        if (Token >= 171 && Token <= 181) return Floats[Token - 171];
        return nullptr;
    }

    // A binary operator at Pos (the token, two operands, EndFunctionParms)
    // computed into Dest.
    bool Binary(u32& Pos, u8 Kind, u32 Dest)
    {
        const u8 Token = Code[Pos];
        if (!Need(Token, OperatorNative(Token))) return false;
        u32 At = Pos + 1;
        FValue A, B;
        if (!Value(At, A) || !Value(At, B)) return false;
        if (!Has(At, 1) || Code[At] != EX_EndFunctionParms) return false;
        FOp& Op = Emit(Kind);
        Op.A = Place(A);
        Op.B = Place(B);
        Op.D = Dest;
        Pos = At + 1;
        return true;
    }

    // StructMember M DynArrayElement LocalVariable i Local/InstanceVariable
    // A: a member of an element indexed by an int local, read in place while
    // the element exists (otherwise the statement goes to the natives).
    bool ElementMember(u32& Pos, FValue& V)
    {
        if (Effect || !Has(Pos, 16) || Code[Pos + 5] != EX_DynArrayElement ||
            Code[Pos + 6] != EX_LocalVariable)
            return false;
        u32 At = Pos + 6;
        UProperty *Index, *Array;
        u32 IndexRef, ArrayRef;
        if (!Variable(At, Index, IndexRef, false) || Index->ElementSize < 4) return false;
        if (!Variable(At, Array, ArrayRef, false) || !appIsExactly<UArrayProperty>(Array)) return false;
        UProperty* Inner = static_cast<UArrayProperty*>(Array)->Inner;
        if (!Inner || !appIsExactly<UStructProperty>(Inner)) return false;
        const void* MemberWord = appWordToPointer<UProperty>(Word(Pos + 1));
        if (!IsFieldOf(static_cast<UStructProperty*>(Inner)->Struct, MemberWord)) return false;
        UProperty* Member = UProperty::CastObject(static_cast<UObject*>(const_cast<void*>(MemberWord)));
        if (!IsPlainWordVariable(Member) || !Need(EX_StructMember, &UObject::execStructMember) ||
            !Need(EX_DynArrayElement, &UObject::execDynArrayElement))
            return false;
        if (!Temp(V.Ref)) return false;
        FOp& Op = Emit(OP_ElementMember);
        Op.A = IndexRef;
        Op.B = ArrayRef;
        Op.D = V.Ref;
        Op.Size = Inner->ElementSize;
        Op.Target = u32(Member->Offset);
        Op.Ptr = Member;
        Last = {FLastRead::Dynamic};
        Pos = At;
        return true;
    }

    // What a call at this point of the statement writes into the globals
    // before it runs.
    void Before(FOp& Op)
    {
        if (Last.Kind == FLastRead::Static || (Last.Kind == FLastRead::NoAddress && Last.Property))
        {
            Out.Globals.push_back({Last.Property, Last.Ref});
            Op.BeforeGlobals = u16(Out.Globals.size() - 1);
        }
        Op.Before = Last.Kind == FLastRead::Static      ? GB_Variable
                    : Last.Kind == FLastRead::NoAddress ? GB_NoAddress
                                                        : GB_Keep;
    }

    // A final call at Pos: its function and arguments. A call of a function
    // of the class chain whose parameters are single ints or floats (no out
    // parameters, small locals) has its arguments decoded here and passed
    // directly; any other call runs its arguments itself, which are decoded
    // only for their length (so that no argument can fault).
    bool Call(u32& Pos, FOp& Op, bool ValueWanted)
    {
        if (!Has(Pos, 5)) return false;
        UFunction* Callee = appWordToPointer<UFunction>(Word(Pos + 1));
        if (!Callee || !Need(EX_FinalFunction, &UObject::execFinalFunction)) return false;
        const size_t Mark = Out.Ops.size(), ConstMark = Out.Consts.size(), GlobalsMark = Out.Globals.size(),
                     ArgsMark = Out.Args.size();
        const u32 TempMark = Temps;
        const bool EffectMark = Effect;
        const FLastRead LastMark = Last;
        if (Op.Op == OP_CallStatement || Op.Op == OP_CallValue)
        {
            if (DirectCall(Pos, Callee, Op, ValueWanted)) return true;
            Out.Ops.resize(Mark);
            Out.Consts.resize(ConstMark);
            Out.Globals.resize(GlobalsMark);
            Out.Args.resize(ArgsMark);
            Temps = TempMark;
            Effect = EffectMark;
            Last = LastMark;
        }
        Before(Op);
        u32 At = Pos + 5;
        const u32 Args = At;
        // The arguments are decoded only for their length: what they emit
        // is dropped.
        bool Ok = true;
        for (s32 n = 0; Ok && Has(At, 1) && Code[At] != EX_EndFunctionParms; n++)
        {
            FValue Arg;
            Effect = false;
            Ok = n < 32 && Value(At, Arg);
        }
        Ok = Ok && Has(At, 1) && Code[At] == EX_EndFunctionParms;
        Out.Ops.resize(Mark);
        Out.Consts.resize(ConstMark);
        Out.Globals.resize(GlobalsMark + (Op.Before != GB_Keep && Op.BeforeGlobals ? 1 : 0));
        Temps = TempMark;
        Effect = EffectMark;
        Last = LastMark;
        if (!Ok) return false;
        Op.Stmt = Stmt;
        Op.Ptr = Callee;
        Op.B = Args;
        Op.End = At + 1;
        Pos = At + 1;
        return true;
    }

    bool DirectCall(u32& Pos, UFunction* Callee, FOp& Op, bool ValueWanted)
    {
        // Only a function the code's own class chain holds is looked at.
        if (!IsInstanceField(Callee) || !UFunction::CastObject(Callee)) return false;
        if (Callee->NativeIndex || (Callee->FunctionFlags & FUNC_Native) || Callee->PropertiesSize < 0 ||
            ((Callee->PropertiesSize + 15) & ~15) > kDirectLocals || Callee->ConstructorLink)
            return false;
        u32 Offsets[kDirectParms];
        u32 NumParms = 0;
        for (UField* F = Callee->Children; F; F = F->Next)
        {
            UProperty* P = UProperty::CastObject(F);
            if (!P) return false;
            if (!(P->PropertyFlags & CPF_Parm)) break;
            if ((P->PropertyFlags & CPF_OutParm) || NumParms == kDirectParms || !appIsPlainWord(P) ||
                P->Offset < 0 || P->Offset + 4 > kDirectLocals)
                return false;
            Offsets[NumParms++] = u32(P->Offset);
        }
        u32 At = Pos + 5;
        u32 Refs[kDirectParms];
        u32 NumArgs = 0;
        while (Has(At, 1) && Code[At] != EX_EndFunctionParms)
        {
            if (NumArgs == NumParms) return false;
            // Each argument starts with the address cleared.
            Last = {FLastRead::NoAddress,
                    Last.Kind == FLastRead::Static || Last.Kind == FLastRead::NoAddress ? Last.Property
                                                                                        : nullptr,
                    0};
            FValue Arg;
            if (!Value(At, Arg)) return false;
            if (Last.Kind == FLastRead::Dynamic) Last = {}; // written by its op
            Refs[NumArgs++] = Place(Arg);
        }
        if (!Has(At, 1)) return false;
        // The callee's form, run without its entry checks while it is the
        // one its slot holds: its tokens join this form's, checked at entry.
        FDecodedSlot& Slot = SlotOf(Callee);
        const FDecodedFunction* CalleeForm = nullptr;
        if (Callee == Function)
            CalleeForm =
                reinterpret_cast<const FDecodedFunction*>(&Out); // the form being made (see BuildForm)
        else if (GDecoding.size() < kDecodeLevels &&
                 std::find(GDecoding.begin(), GDecoding.end(), Callee) == GDecoding.end())
        {
            if (Slot.Function != Callee || Slot.Epoch != GFieldLayoutEpoch) BuildForm(Slot, Callee);
            CalleeForm = Slot.Form;
            if (CalleeForm)
                for (const FNeed& N : CalleeForm->Needs)
                    if (!Need(N.Token, N.Func)) CalleeForm = nullptr;
        }
        FOp& Call = Emit(ValueWanted ? OP_DirectValue : OP_DirectStatement);
        Call.Ptr = Callee;
        Call.Ptr2 = const_cast<FDecodedFunction*>(CalleeForm);
        Call.Ptr3 = &Slot;
        Call.A = u32(Out.Args.size());
        Call.Width = u8(NumArgs);
        for (u32 i = 0; i < NumArgs; i++)
            Out.Args.push_back(Refs[i]);
        for (u32 i = 0; i < NumArgs; i++)
            Out.Args.push_back(Offsets[i]);
        Before(Call);
        Call.End = At + 1;
        Op = Call;
        Out.Ops.pop_back(); // the caller places it
        Pos = At + 1;
        return true;
    }

    // A Let's or an assignment's target: a plain int or float variable.
    bool Target(u32& Pos, UProperty*& Property, u32& Ref)
    {
        if (!Variable(Pos, Property, Ref, true)) return false;
        Last = {FLastRead::Static, Property, Ref};
        return true;
    }

    bool Statement(u32& Pos)
    {
        const u8 Token = Code[Pos];
        switch (Token)
        {
        case EX_Return:
            return Return(Pos);
        case EX_Jump:
        {
            if (!Has(Pos, 3) || !Need(EX_Jump, &UObject::execJump)) return false;
            FOp& Op = Emit(OP_Jump);
            Op.Target = Half(Pos + 1);
            Pos += 3;
            return true;
        }
        case EX_JumpIfNot:
        {
            if (!Has(Pos, 3) || !Need(EX_JumpIfNot, &UObject::execJumpIfNot)) return false;
            const u16 Offset = Half(Pos + 1);
            u32 At = Pos + 3;
            if (!Has(At, 1)) return false;
            u8 Kind;
            const u8 Cond = Code[At];
            if (Operator(Cond, Kind) && Kind >= OP_ILess && Kind <= OP_FNotEqual)
            {
                if (!Binary(At, Kind, 0)) return false;
                FOp& Op = Out.Ops.back();
                Op.Op = u8(Kind < OP_FLess ? kJumpCompareOps[0] + (Kind - OP_ILess)
                                           : kJumpCompareOps[1] + (Kind - OP_FLess));
                Op.Target = Offset;
                EndStatement(Op, false);
            }
            else
            {
                FValue V;
                if (!Value(At, V)) return false;
                FOp& Op = Emit(OP_JumpIfNot);
                Op.A = Place(V);
                Op.Target = Offset;
                EndStatement(Op, false);
            }
            Pos = At;
            return true;
        }
        case EX_Let:
            return Let(Pos);
        case EX_FinalFunction:
        {
            FOp Op{OP_CallStatement};
            if (!Call(Pos, Op, false)) return false;
            Out.Ops.push_back(Op);
            return true;
        }
        default:
            for (const FAssignFamily* Family : {&kIntAssigns, &kFloatAssigns})
                if (u32(Token) - Family->FirstToken < Family->Natives.size()) return Assign(Pos, *Family);
            return false;
        }
    }

    bool Return(u32& Pos)
    {
        u32 At = Pos + 1;
        if (!Has(At, 1)) return false;
        const u8 Token = Code[At];
        if (Token == EX_ReturnNothing)
        {
            FOp& Op = Emit(OP_ReturnNothing);
            Op.End = At;
            Pos = At + 1;
            return true;
        }
        if (Token <= EX_InstanceVariable)
        {
            UProperty* P;
            u32 Ref;
            if (!Variable(At, P, Ref, false)) return false;
            FOp& Op = Emit(OP_ReturnVariable);
            Op.A = Ref;
            Op.Ptr = P;
            Op.End = At;
            Pos = At;
            return true;
        }
        if (Token == EX_FinalFunction)
        {
            FOp Op{OP_ReturnCall};
            if (!Call(At, Op, true)) return false;
            Out.Ops.push_back(Op);
            Pos = At;
            return true;
        }
        // A variable, and a length that is no value when the result is let
        // go: left to the statement loop.
        if (Token == EX_StructMember || Token == EX_DynArrayLength) return false;
        FValue V;
        if (!Value(At, V)) return false;
        FOp& Op = Emit(OP_ReturnValue);
        Op.A = Place(V);
        Op.Width = V.Width;
        Op.End = At;
        EndStatement(Op, false);
        Pos = At;
        return true;
    }

    bool Let(u32& Pos)
    {
        u32 At = Pos + 1;
        UProperty* Target;
        u32 To;
        if (!this->Target(At, Target, To) || !Has(At, 1)) return false;
        const u8 Token = Code[At];
        if (!Need(EX_Let, &UObject::execLet)) return false;
        if (Token == EX_FinalFunction)
        {
            FOp Op{OP_LetCall};
            if (!Call(At, Op, true)) return false;
            Op.D = To;
            Op.Ptr2 = Target;
            Out.Ops.push_back(Op);
            Pos = At;
            return true;
        }
        u8 Kind;
        if (Operator(Token, Kind))
        {
            if (!Binary(At, Kind, To)) return false;
            EndStatement(Out.Ops.back(), true);
            Pos = At;
            return true;
        }
        FValue V;
        if (!Value(At, V)) return false;
        FOp& Op = Emit(V.Width == 1 ? OP_MoveByte : OP_Move);
        Op.A = Place(V);
        Op.D = To;
        EndStatement(Op, true);
        Pos = At;
        return true;
    }

    // An assignment operator of one family: the target, then a value for the
    // first WithValue of them (the steps take none), then EndFunctionParms.
    bool Assign(u32& Pos, const FAssignFamily& Family)
    {
        const u32 Index = Code[Pos] - u32(Family.FirstToken);
        if (!Need(Code[Pos], Family.Natives[Index])) return false;
        u32 At = Pos + 1;
        UProperty* Target;
        u32 To;
        if (!this->Target(At, Target, To)) return false;
        const bool WithValue = Index < Family.WithValue;
        FValue B;
        if (WithValue && !Value(At, B)) return false;
        if (!Has(At, 1) || Code[At] != EX_EndFunctionParms) return false;
        FOp& Op = Emit(u8(Family.FirstOp + Index));
        Op.D = To;
        Op.B = WithValue ? Place(B) : 0;
        EndStatement(Op, false);
        Pos = At + 1;
        return true;
    }

    UFunction* Function;
    FDecodeScratch& Out;
    const u8* Code;
    u32 Size;
    u32 Stmt = 0;
    u32 Temps = 0;
    bool Effect = false; // a call ran earlier in the statement
    FLastRead Last;
};

// ---------------------------------------------------------------------------
// The forms' own memory: blocks in size classes of powers of two, carved
// from chunks mapped for them and reused once freed. Forms are made and
// dropped while scripts run; taking them from the heaps that script arrays
// and objects use would move where those land.

constexpr size_t kFormChunk = size_t(256) << 10;
constexpr u32 kFormClasses = 19; // 64 bytes .. 8 MB
void* GFormFree[kFormClasses] = {};
u8* GFormChunk = nullptr;
size_t GFormChunkLeft = 0;

u32 FormClassOf(size_t Size)
{
    u32 Class = 0;
    while ((size_t(64) << Class) < Size)
        Class++;
    return Class;
}

void* AllocateFormBlock(size_t Size)
{
    const u32 Class = FormClassOf(Size);
    if (Class >= kFormClasses) return nullptr;
    if (void* Block = GFormFree[Class])
    {
        std::memcpy(&GFormFree[Class], Block, sizeof(void*));
        return Block;
    }
    const size_t Bytes = size_t(64) << Class;
    if (Bytes > kFormChunk / 4)
    {
        void* Block = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return Block == MAP_FAILED ? nullptr : Block;
    }
    if (GFormChunkLeft < Bytes)
    {
        void* Chunk = mmap(nullptr, kFormChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (Chunk == MAP_FAILED) return nullptr;
        GFormChunk = static_cast<u8*>(Chunk);
        GFormChunkLeft = kFormChunk; // the rest of an older chunk is let go
    }
    void* Block = GFormChunk;
    GFormChunk += Bytes;
    GFormChunkLeft -= Bytes;
    return Block;
}

void FreeFormBlock(void* Block, size_t Size)
{
    const u32 Class = FormClassOf(Size);
    std::memcpy(Block, &GFormFree[Class], sizeof(void*));
    GFormFree[Class] = Block;
}

template <class T> TSpan<T> PlaceList(u8*& At, const T* Items, size_t Num)
{
    At = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(At) + 15) & ~uintptr_t(15));
    TSpan<T> Span{reinterpret_cast<T*>(At), u32(Num)};
    for (size_t i = 0; i < Num; i++)
        new (Span.Items + i) T(Items[i]);
    At += sizeof(T) * Num;
    return Span;
}

// The form of what Scratch holds, in one block; null when no memory is had.
FDecodedFunction* MakeForm(FDecodeScratch& Scratch)
{
    const size_t Size = 16 + sizeof(FDecodedFunction) + 16 * 5 + sizeof(FOp) * Scratch.Ops.size() +
                        4 * Scratch.Consts.size() + sizeof(FGlobalsPlace) * Scratch.Globals.size() +
                        sizeof(FNeed) * Scratch.Needs.size() + 4 * Scratch.Args.size();
    void* Block = AllocateFormBlock(Size);
    if (!Block) return nullptr;
    FDecodedFunction* Form = new (Block) FDecodedFunction;
    u8* At = static_cast<u8*>(Block) + sizeof(FDecodedFunction);
    Form->Ops = PlaceList(At, Scratch.Ops.begin(), Scratch.Ops.size());
    Form->Consts = PlaceList(At, Scratch.Consts.begin(), Scratch.Consts.size());
    Form->Globals = PlaceList(At, Scratch.Globals.begin(), Scratch.Globals.size());
    Form->Needs = PlaceList(At, Scratch.Needs.begin(), Scratch.Needs.size());
    Form->Args = PlaceList(At, Scratch.Args.begin(), Scratch.Args.size());
    Form->Statements = Scratch.Statements;
    Form->Script = Scratch.Script;
    Form->Size = Scratch.Size;
    Form->BlockSize = Size;
    return Form;
}

void FreeForm(FDecodedFunction* Form)
{
    FreeFormBlock(Form, Form->BlockSize);
}

// ---------------------------------------------------------------------------
// Building forms.

void RetireForm(FDecodedFunction* Form)
{
    if (!Form) return;
    if (GDecodedDepth)
    {
        // Chained through the form's first word until no decoded run is on.
        std::memcpy(static_cast<void*>(Form), &GRetiredForms, sizeof(void*));
        GRetiredForms = Form;
    }
    else
        FreeForm(Form);
}

[[gnu::noinline]] void BuildForm(FDecodedSlot& Slot, UFunction* Function)
{
    FDecodedFunction* Form = nullptr;
    const s32 Size = Function->Script.Num();
    if (Size > 0 && Size <= kMaxDecodedScript && Function->PropertiesSize >= 0 &&
        GDecoding.size() < kDecodeLevels)
    {
        FDecodeScratch& Scratch = GDecodeScratch[GDecoding.size()];
        Scratch.Clear();
        GDecoding.push_back(Function);
        FDecoder(Function, Scratch).Run();
        GDecoding.pop_back();
        // A body whose first statement is left to the statement loop gains
        // nothing from a form.
        if (!Scratch.Ops.empty() && Scratch.Ops[0].Op != OP_Resume)
        {
            Form = MakeForm(Scratch);
            // A call of the function itself runs the form made here.
            if (Form)
                for (FOp& Op : Form->Ops)
                    if (Op.Ptr2 == &Scratch) Op.Ptr2 = Form;
        }
    }
    // Decoding a callee may have taken the slot over meanwhile.
    RetireForm(Slot.Form);
    Slot.Function = Function;
    Slot.Epoch = GFieldLayoutEpoch;
    Slot.Form = Form;
}

// ---------------------------------------------------------------------------
// The runner.

template <class T> [[gnu::always_inline]] inline T Load(const u8* At)
{
    T V;
    std::memcpy(&V, At, sizeof(T));
    return V;
}
template <class T> [[gnu::always_inline]] inline void Store(u8* At, T V)
{
    std::memcpy(At, &V, sizeof(T));
}

s32 DivideInts(s32 A, s32 B)
{
    if (B == 0) return 0;
    if (B == -1) return s32(0u - u32(A));
    return A / B;
}

[[gnu::noinline]] u32 RunStatementsFrom(FScriptFrame& Stack, void* Result, u8* Code)
{
    Stack.Code = Code;
    return appRunScriptStatements(Stack, Result);
}

struct FDepthScope
{
    FDepthScope() { GDecodedDepth++; }
    ~FDepthScope()
    {
        if (--GDecodedDepth == 0)
            while (FDecodedFunction* Form = GRetiredForms)
            {
                std::memcpy(&GRetiredForms, static_cast<void*>(Form), sizeof(void*));
                FreeForm(Form);
            }
    }
};

// Locals and Self: Stack's own, handed over in registers (a frame just made
// is read back field by field, never as one wide load of its stores).
u32 RunForm(FScriptFrame& Stack, void* Result, const FDecodedFunction& Form, u8* Locals, UObject* Self);

// A directly called function's body on its decoded form: the entry checks of
// appRunScriptBody, without the look-up of the form.
[[gnu::always_inline]] inline u32 RunDecodedBody(FScriptFrame& Stack, void* Result,
                                                 const FDecodedFunction& Form, UFunction* Function,
                                                 u8* Locals, UObject* Self)
{
    const u32 Singular = Function->FunctionFlags & FUNC_Singular;
    if (Self->ObjectFlags & Singular) return NR_NotRun;
    if (!appProbeDelivers(Self, Function->Name)) return NR_NotRun;
    if (Singular) Self->ObjectFlags |= Singular;
    const u32 Code = RunForm(Stack, Result, Form, Locals, Self);
    if (Singular) Self->ObjectFlags &= ~Singular;
    return Code;
}

// A direct call as CallScriptFunction makes it for a function of this
// shape, on the block its arguments were written into: the body (on the
// callee's form while its slot still holds it), the result as the caller
// receives it, into Dest (null: a statement's call, its value let go).
[[gnu::noinline]] void RunDirectCall(FScriptFrame& Stack, const FOp& Op, u8* Locals, u8* Dest)
{
    GUnusedResultAt = nullptr;
    UFunction* Callee = static_cast<UFunction*>(Op.Ptr);
    FScriptFrame NewStack(Callee, Stack.Object, Locals);
    const FDecodedFunction* CalleeForm = static_cast<const FDecodedFunction*>(Op.Ptr2);
    const FDecodedSlot& Slot = *static_cast<const FDecodedSlot*>(Op.Ptr3);
    const bool Decoded = CalleeForm && Slot.Form == CalleeForm && Slot.Function == Callee &&
                         Slot.Epoch == GFieldLayoutEpoch && Callee->Script.GetData() == CalleeForm->Script &&
                         Callee->Script.Num() == CalleeForm->Size;
    if (!Dest)
    {
        const u32 Code =
            Decoded ? RunDecodedBody(NewStack, GDiscardResult, *CalleeForm, Callee, Locals, Stack.Object)
                    : appRunScriptBody(Stack.Object, NewStack, GDiscardResult);
        appTakeCallResult(Code, GDiscardResult, Locals, kDirectLocals, true);
        return;
    }
    alignas(16) u8 Temp[16] = {};
    const u32 Code = Decoded ? RunDecodedBody(NewStack, Temp, *CalleeForm, Callee, Locals, Stack.Object)
                             : appRunScriptBody(Stack.Object, NewStack, Temp);
    if (appTakeCallResult(Code, Temp, Locals, kDirectLocals, false) == NR_Variable && GVarAddress)
        appCopyVariable<4>(Temp, GVarAddress);
    std::memcpy(Dest, Temp, 4);
}

u32 RunForm(FScriptFrame& Stack, void* Result, const FDecodedFunction& Form, u8* Locals, UObject* Self)
{
    alignas(16) u8 Temps[kMaxTemps * 4];
    u8* const Bases[4] = {Locals, reinterpret_cast<u8*>(Self),
                          reinterpret_cast<u8*>(const_cast<u32*>(Form.Consts.data())), Temps};
    u8* const Start = const_cast<u8*>(Form.Script);
    const FOp* const Ops = Form.Ops.data();
    const FGlobalsPlace* const GlobalsPlaces = Form.Globals.data();
    const FGlobalsPlace* Last = nullptr; // the globals the last statement left, not yet written
    const FOp* Op = Ops;

    auto At = [&Bases](u32 Ref) -> u8* { return Bases[Ref >> kBaseShift] + (Ref & kOffsetMask); };
    auto Sync = [&]
    {
        if (Last)
        {
            GProperty = Last->Property;
            GVarAddress = At(Last->Ref);
            Last = nullptr;
        }
    };
    // What a call's statement read before it, into the globals.
    auto Before = [&](const FOp* O)
    {
        Sync();
        if (O->Before == GB_Variable)
        {
            GProperty = GlobalsPlaces[O->BeforeGlobals].Property;
            GVarAddress = At(GlobalsPlaces[O->BeforeGlobals].Ref);
        }
        else if (O->Before == GB_NoAddress)
        {
            if (O->BeforeGlobals) GProperty = GlobalsPlaces[O->BeforeGlobals].Property;
            GVarAddress = nullptr;
        }
    };
    // The statement end of Op: the globals and the pending length target.
    auto Finish = [&](const FOp* O)
    {
        if (O->Flags) [[unlikely]]
        {
            if (O->Flags & OF_Globals) Last = &GlobalsPlaces[O->Globals];
            if (O->Flags & OF_LetPending) GDynArrayLengthPending &= ~1u;
        }
    };
    // The statement loop from Offset on, with the globals written.
    auto Resume = [&](u32 Offset) -> u32
    {
        Sync();
        return RunStatementsFrom(Stack, Result, Start + Offset);
    };

    static const void* const Labels[] = {
#define DECODED_LABEL(N) &&L_##N,
        DECODED_OPS(DECODED_LABEL)
#undef DECODED_LABEL
    };
#define NEXT goto* Labels[(++Op)->Op]
#define INT_OP(N, Expr)                                                                                      \
    L_##N:                                                                                                   \
    {                                                                                                        \
        const u32 A = Load<u32>(At(Op->A)), B = Load<u32>(At(Op->B));                                        \
        Store<u32>(At(Op->D), u32(Expr));                                                                    \
        Finish(Op);                                                                                          \
        NEXT;                                                                                                \
    }
#define FLOAT_OP(N, Expr)                                                                                    \
    L_##N:                                                                                                   \
    {                                                                                                        \
        const float A = Load<float>(At(Op->A)), B = Load<float>(At(Op->B));                                  \
        Store<float>(At(Op->D), Expr);                                                                       \
        Finish(Op);                                                                                          \
        NEXT;                                                                                                \
    }
// A comparison's value, and the jump taken when it does not hold.
#define COMPARE(N, T, Expr)                                                                                  \
    L_##N:                                                                                                   \
    {                                                                                                        \
        const T A = Load<T>(At(Op->A)), B = Load<T>(At(Op->B));                                              \
        Store<u32>(At(Op->D), (Expr) ? 1u : 0u);                                                             \
        Finish(Op);                                                                                          \
        NEXT;                                                                                                \
    }                                                                                                        \
    L_JNot##N:                                                                                               \
    {                                                                                                        \
        const T A = Load<T>(At(Op->A)), B = Load<T>(At(Op->B));                                              \
        Finish(Op);                                                                                          \
        if (!(Expr))                                                                                         \
        {                                                                                                    \
            Op = Ops + Op->Target;                                                                           \
            goto* Labels[Op->Op];                                                                            \
        }                                                                                                    \
        NEXT;                                                                                                \
    }
#define INT_COMPARE(N, Expr) COMPARE(N, s32, Expr)
#define FLOAT_COMPARE(N, Expr) COMPARE(N, float, Expr)
// A loop's closing jump onto its condition, run in its place: on to the
// statement after the condition (Size) while it holds, else to its target.
#define LOOP_COMPARE(N, T, Expr)                                                                             \
    L_Loop##N:                                                                                               \
    {                                                                                                        \
        const T A = Load<T>(At(Op->A)), B = Load<T>(At(Op->B));                                              \
        Finish(Op);                                                                                          \
        Op = Ops + ((Expr) ? Op->Size : Op->Target);                                                         \
        goto* Labels[Op->Op];                                                                                \
    }

    goto* Labels[Op->Op];

    INT_OP(IAdd, A + B)
    INT_OP(ISub, A - B)
    INT_OP(IMul, A * B)
    INT_OP(IDiv, DivideInts(s32(A), s32(B)))
    FLOAT_OP(FAdd, A + B)
    FLOAT_OP(FSub, A - B)
    FLOAT_OP(FMul, A * B)
    FLOAT_OP(FDiv, B == 0.0f ? 0.0f : A / B)
    INT_COMPARE(ILess, A < B)
    INT_COMPARE(IGreater, A > B)
    INT_COMPARE(ILessEqual, A <= B)
    INT_COMPARE(IGreaterEqual, A >= B)
    INT_COMPARE(IEqual, A == B)
    INT_COMPARE(INotEqual, A != B)
    FLOAT_COMPARE(FLess, A < B)
    FLOAT_COMPARE(FGreater, !(A <= B))
    FLOAT_COMPARE(FLessEqual, A <= B)
    FLOAT_COMPARE(FGreaterEqual, !(A < B))
    FLOAT_COMPARE(FEqual, A == B)
    FLOAT_COMPARE(FNotEqual, !(A == B))
    LOOP_COMPARE(ILess, s32, A < B)
    LOOP_COMPARE(IGreater, s32, A > B)
    LOOP_COMPARE(ILessEqual, s32, A <= B)
    LOOP_COMPARE(IGreaterEqual, s32, A >= B)
    LOOP_COMPARE(IEqual, s32, A == B)
    LOOP_COMPARE(INotEqual, s32, A != B)
    LOOP_COMPARE(FLess, float, A < B)
    LOOP_COMPARE(FGreater, float, !(A <= B))
    LOOP_COMPARE(FLessEqual, float, A <= B)
    LOOP_COMPARE(FGreaterEqual, float, !(A < B))
    LOOP_COMPARE(FEqual, float, A == B)
    LOOP_COMPARE(FNotEqual, float, !(A == B))

L_JumpIfNot:
{
    const u32 A = Load<u32>(At(Op->A));
    Finish(Op);
    if (!A)
    {
        Op = Ops + Op->Target;
        goto* Labels[Op->Op];
    }
    NEXT;
}
L_Jump:
    Op = Ops + Op->Target;
    goto* Labels[Op->Op];
L_Move:
    Store<u32>(At(Op->D), Load<u32>(At(Op->A)));
    Finish(Op);
    NEXT;
L_MoveByte:
    *At(Op->D) = *At(Op->A);
    Finish(Op);
    NEXT;

#define INT_ASSIGN(N, NewExpr, ValueExpr)                                                                    \
    L_##N:                                                                                                   \
    {                                                                                                        \
        u8* Address = At(Op->D);                                                                             \
        const u32 Old = Load<u32>(Address);                                                                  \
        [[maybe_unused]] const u32 B = Load<u32>(At(Op->B));                                                 \
        const u32 New = NewExpr;                                                                             \
        Store<u32>(Address, New);                                                                            \
        Store<u32>(GDiscardResult, ValueExpr);                                                               \
        Finish(Op);                                                                                          \
        NEXT;                                                                                                \
    }
    INT_ASSIGN(IAddEqual, Old + B, New)
    INT_ASSIGN(ISubtractEqual, Old - B, New)
    INT_ASSIGN(IPreIncrement, Old + 1u, New)
    INT_ASSIGN(IPreDecrement, Old - 1u, New)
    INT_ASSIGN(IPostIncrement, Old + 1u, Old)
    INT_ASSIGN(IPostDecrement, Old - 1u, Old)
#define FLOAT_ASSIGN(N, NewExpr)                                                                             \
    L_##N:                                                                                                   \
    {                                                                                                        \
        u8* Address = At(Op->D);                                                                             \
        const float A = Load<float>(Address);                                                                \
        const float B = Load<float>(At(Op->B));                                                              \
        const float New = NewExpr;                                                                           \
        Store<float>(Address, New);                                                                          \
        Store<float>(GDiscardResult, New);                                                                   \
        Finish(Op);                                                                                          \
        NEXT;                                                                                                \
    }
    FLOAT_ASSIGN(FMultiplyEqual, A * B)
    FLOAT_ASSIGN(FDivideEqual, B == 0.0f ? 0.0f : A / B)
    FLOAT_ASSIGN(FAddEqual, A + B)
    FLOAT_ASSIGN(FSubtractEqual, A - B)

L_ElementMember:
{
    const s32 Index = Load<s32>(At(Op->A));
    const FArray* Array = reinterpret_cast<const FArray*>(At(Op->B));
    if (Index < 0 || Index >= Array->Num || !Array->Data) [[unlikely]]
        return Resume(Op->Stmt);
    u8* Member = static_cast<u8*>(Array->Data) + size_t(Index) * Op->Size + Op->Target;
    Last = nullptr;
    GProperty = static_cast<UProperty*>(Op->Ptr);
    GVarAddress = Member;
    Store<u32>(At(Op->D), Load<u32>(Member));
    NEXT;
}
L_ArrayLength:
    Store<s32>(At(Op->D), reinterpret_cast<const FArray*>(At(Op->A))->Num);
    NEXT;
L_CallStatement:
{
    Before(Op);
    GUnusedResultAt = Start + Op->B;
    Stack.Code = Start + Op->B;
    Stack.Object->CallScriptFunction(Stack, GDiscardResult, static_cast<UFunction*>(Op->Ptr));
    if (Stack.Code != Start + Op->End) [[unlikely]]
        return Resume(u32(Stack.Code - Start));
    NEXT;
}
L_CallValue:
{
    Before(Op);
    Stack.Code = Start + Op->B;
    alignas(16) u8 Temp[16] = {};
    if (Stack.Object->CallScriptFunction(Stack, Temp, static_cast<UFunction*>(Op->Ptr)) == NR_Variable &&
        GVarAddress)
        appCopyVariable<4>(Temp, GVarAddress);
    if (Stack.Code != Start + Op->End) [[unlikely]]
        return Resume(u32(Stack.Code - Start));
    std::memcpy(At(Op->D), Temp, 4);
    NEXT;
}
L_LetCall:
{
    Before(Op);
    GDynArrayLengthPending &= ~1u;
    u8* Address = At(Op->D);
    GProperty = static_cast<UProperty*>(Op->Ptr2);
    GVarAddress = Address;
    Stack.Code = Start + Op->B;
    const u32 Code = Stack.Object->CallScriptFunction(Stack, Address, static_cast<UFunction*>(Op->Ptr));
    appLetTakeResult(Code, static_cast<UProperty*>(Op->Ptr2), Address);
    if (Stack.Code != Start + Op->End) [[unlikely]]
        return Resume(u32(Stack.Code - Start));
    NEXT;
}
L_DirectStatement:
L_DirectValue:
{
    // The arguments' values, then what the statement read before the call,
    // into the globals.
    alignas(16) u8 Locals[kDirectLocals];
    std::memset(Locals, 0, sizeof(Locals));
    const u32* Args = Form.Args.data() + Op->A;
    for (u32 i = 0, n = Op->Width; i < n; i++)
        Store<u32>(Locals + Args[n + i], Load<u32>(At(Args[i])));
    Before(Op);
    RunDirectCall(Stack, *Op, Locals, Op->Op == OP_DirectValue ? At(Op->D) : nullptr);
    NEXT;
}
L_ReturnVariable:
    GProperty = static_cast<UProperty*>(Op->Ptr);
    GVarAddress = At(Op->A);
    Stack.Code = Start + Op->End;
    return NR_Variable;
L_ReturnValue:
    Finish(Op);
    Sync();
    appStorePlainConstant(Result, Load<u32>(At(Op->A)), Op->Width);
    Stack.Code = Start + Op->End;
    return NR_Value;
L_ReturnNothing:
    Sync();
    Stack.Code = Start + Op->End;
    return NR_NoValue;
L_ReturnCall:
    Before(Op);
    Stack.Code = Start + Op->B;
    return Stack.Object->CallScriptFunction(Stack, Result, static_cast<UFunction*>(Op->Ptr));
L_Resume:
    return Resume(Op->Stmt);
#undef NEXT
#undef INT_OP
#undef FLOAT_OP
#undef INT_COMPARE
#undef COMPARE
#undef FLOAT_COMPARE
#undef LOOP_COMPARE
#undef INT_ASSIGN
#undef FLOAT_ASSIGN
}
} // namespace

bool appTryRunDecoded(FScriptFrame& Stack, void* Result, u32& Code)
{
    UFunction* Function = static_cast<UFunction*>(Stack.Node);
    FDecodedSlot& Slot = SlotOf(Function);
    if (Slot.Function != Function || Slot.Epoch != GFieldLayoutEpoch) [[unlikely]]
        BuildForm(Slot, Function);
    const FDecodedFunction* Form = Slot.Form;
    if (!Form || Stack.Code != Form->Script || Function->Script.GetData() != Form->Script ||
        Function->Script.Num() != Form->Size)
        return false;
    for (const FNeed& N : Form->Needs)
        if (!appTableRuns(N.Token, N.Func)) return false;
    // Forms replaced during the run (direct calls run inside it) are freed
    // when the outermost run ends.
    FDepthScope Depth;
    Code = RunForm(Stack, Result, *Form, Stack.Locals, Stack.Object);
    return true;
}

s32 appDecodeFunction(UFunction* Function)
{
    FDecodedSlot& Slot = SlotOf(Function);
    BuildForm(Slot, Function);
    return Slot.Form ? Slot.Form->Statements : 0;
}
