#include "core/script/script_verifier.h"

#include "core/object/properties.h"
#include "core/script/script.h"
#include "core/text/output_device.h"

#include <cstring>
#include <vector>

namespace
{
constexpr u16 kDefaultCase = 0xFFFF;
// The short-circuit operators, whose second operand follows a Skip token.
constexpr u8 kAndAnd = 130;
constexpr u8 kOrOr = 132;
constexpr s32 kMaxDepth = 1024;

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
    Context, // a context object of any class
};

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
        std::vector<s32> LabelTables;
        u8 Previous = 0;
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
        // The label table that state changes read.
        if (UState* State = UState::CastObject(Node); State && !Function && State->LabelTableOffset != 0xFFFF)
        {
            Offset = State->LabelTableOffset;
            Labels();
        }
        if (Failed && OutReason) *OutReason = Reason;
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
    void Name()
    {
        const s32 At = Offset;
        const u32 Word = Int();
        if (!g_bNoFName && !Failed && (Word >= u32(GNames.Num()) || !GNames[s32(Word)]))
            Fail(At, "name not in the name table");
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

    // A statement: one token; a Switch is followed by its first Case.
    u8 Statement()
    {
        const s32 At = Offset;
        const u8 T = Token();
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
    // or under a context of any class.
    UProperty* Member(EScope Scope, const char* Why)
    {
        const s32 At = Offset;
        UProperty* P = Operand<UProperty>(Why);
        if (!P) return nullptr;
        UClass* Holder = UClass::CastObject(P->Outer);
        const bool InChain =
            Holder && (Scope == EScope::Context || (OwnerClass && OwnerClass->IsChildOf(Holder)));
        if (!InChain || P->Offset < s32(sizeof(UObject)) ||
            P->Offset + ValueSize(P) > Holder->GetStructSize())
            Fail(At, Why);
        return P;
    }

    void Exprs(s32 Count, EScope Scope = EScope::Own)
    {
        for (s32 i = 0; i < Count && !Failed; i++)
            Token(Scope);
    }
    void Args()
    {
        while (!Failed)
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
            Token();
        }
    }
    // A context: object, skip size, result size, member. The skip must end
    // exactly where the member does.
    void ContextOperands(s32 TokenAt)
    {
        Exprs(1);
        const u16 Distance = Word();
        Byte();
        const s32 MemberStart = Offset;
        Exprs(1, EScope::Context);
        if (!Failed && MemberStart + s32(Distance) != Offset)
            Fail(TokenAt, "context skip not at the member's end");
    }

    // AndAnd and OrOr: A, then a Skip token with its word and B, then the end
    // of the parameters; the skip passes over B and that end.
    void ShortCircuitOperands(s32 TokenAt)
    {
        Exprs(1);
        if (Failed) return;
        if (Offset >= Size || Code[Offset] != EX_Skip)
        {
            Fail(Offset, "short-circuit operator without its skip");
            return;
        }
        Offset++;
        const u16 Distance = Word();
        const s32 Start = Offset;
        Exprs(1);
        if (Failed) return;
        if (Offset >= Size || Code[Offset] != EX_EndFunctionParms || Start + s32(Distance) != Offset + 1)
            Fail(TokenAt, "short-circuit skip not past its operand");
        Offset++;
    }

    // A variable that BoolVariable reads: its property must be a bool.
    void BoolOperand(EScope Scope)
    {
        const s32 At = Offset;
        const u8 T = Offset < Size ? Code[Offset] : 0;
        if (T == EX_Context || T == 0x12)
        {
            Token(Scope);
            return;
        }
        if (T != EX_LocalVariable && T != EX_InstanceVariable && T != EX_DefaultVariable && T != 0x36)
        {
            Fail(At, "bool variable of another kind");
            return;
        }
        Offset++;
        UProperty* P = T == EX_LocalVariable ? Local("local that is not the function's")
                       : T == 0x36           ? Operand<UProperty>("member that is no property")
                                             : Member(Scope, "property outside the object");
        if (T == 0x36) Exprs(1, Scope);
        if (P && !Failed && !UBoolProperty::CastObject(P)) Fail(At, "bool variable of another kind");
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

    u8 Token(EScope Scope = EScope::Own)
    {
        if (Failed) return 0;
        if (++Depth > kMaxDepth)
        {
            Fail(Offset, "expressions nested too deep");
            return 0;
        }
        const s32 At = Offset;
        const u8 T = Byte();
        if (Failed) return 0;
        // The end of parameters does not move on: anywhere but at the end of
        // an argument list it would be run again and again.
        if (T == EX_EndFunctionParms)
        {
            Fail(At, "end of parameters outside an argument list");
            return 0;
        }
        // Tokens that only the function runner or a statement may meet: inside
        // an expression they would end it, leave it or run differently.
        const bool Statement = Depth == 1;
        if (!Statement && (T == EX_Return || T == EX_ReturnNothing || T == EX_LabelTable || T == EX_Jump ||
                           T == EX_JumpIfNot || T == EX_Stop || T == EX_Switch || T == EX_Case || T == 0x2F))
        {
            Fail(At, "statement token inside an expression");
            return 0;
        }
        // The interpreter passes over a token with no native (Return and the
        // label table are read by the function runner and the state code).
        // One whose stored form has operands would make them run as tokens.
        if (T < EX_HighNative0 && T != EX_Return && T != EX_ReturnNothing && T != EX_LabelTable &&
            !IsRegistered(GNativeTable[T]))
        {
            if (T == EX_Skip) Fail(At, "skip outside a short-circuit operator");
            Depth--;
            return T;
        }
        if (T == kAndAnd || T == kOrOr)
        {
            ShortCircuitOperands(At);
            Depth--;
            return T;
        }
        switch (T)
        {
        case EX_LocalVariable:
            Local("local that is not the function's");
            break;
        case EX_InstanceVariable:
        case EX_DefaultVariable:
            Member(Scope, "property outside the object");
            break;
        case 0x29: // NativeParm
            Local("parameter that is not the function's");
            break;
        case EX_Return:
            // Return ReturnNothing ends the function there; the stored form
            // may follow it with an expression that never runs.
            if (Offset < Size && Code[Offset] == EX_ReturnNothing)
            {
                Offset++;
                if (Offset < Size) Exprs(1);
            }
            else
                Exprs(1);
            break;
        case EX_ReturnNothing: // met as a statement it is passed over
            break;
        case EX_GotoLabel:
        case EX_EatString:
        case 0x37: // DynArrayLength
            Exprs(1);
            break;
        case EX_Switch:
            Byte();
            Exprs(1);
            break;
        case 0x39: // PrimitiveCast
        {
            const u8 Cast = Byte();
            if (!Failed && (Cast >= CAST_TABLE_SIZE || !IsRegistered(GCastTable[Cast])))
                Fail(At, "cast code not registered");
            Exprs(1);
            break;
        }
        case EX_Jump:
            Target(Word(), At);
            break;
        case EX_JumpIfNot:
            Target(Word(), At);
            Exprs(1);
            break;
        case EX_Assert:
            Word();
            Exprs(1);
            break;
        case EX_Case:
        {
            const u16 Next = Word();
            if (Next != kDefaultCase)
            {
                if (!Failed && (Next >= u32(Size) || Code[Next] != EX_Case))
                    Fail(At, "case offset not at a case");
                Exprs(1);
            }
            break;
        }
        case EX_LabelTable:
            Labels();
            break;
        case EX_Let:
        case 0x10: // DynArrayElement
        case EX_LetBool:
        case 0x1A: // ArrayElement
        case EX_LetDelegate:
            Exprs(2, T == 0x1A || T == 0x10 ? Scope : EScope::Own);
            break;
        case 0x11: // New
            Exprs(4);
            break;
        case 0x40: // DynArrayInsert
        case 0x41: // DynArrayRemove
            Exprs(3);
            break;
        case 0x12: // ClassContext
        case EX_Context:
            ContextOperands(At);
            break;
        case 0x13: // MetaCast
        case 0x2E: // DynamicCast
            Operand<UClass>("cast to something that is no class");
            Exprs(1);
            break;
        case 0x36: // StructMember
        {
            const s32 MemberAt = Offset;
            UProperty* P = Operand<UProperty>("member that is no property");
            UStruct* Holder = P ? UStruct::CastObject(P->Outer) : nullptr;
            if (P && (!Holder || P->Offset < 0 || P->Offset + ValueSize(P) > Holder->GetStructSize()))
                Fail(MemberAt, "member outside its structure");
            Exprs(1, Scope);
            break;
        }
        case 0x32: // StructCmpEq
        case 0x33: // StructCmpNe
            Operand<UStruct>("comparison of something that is no structure");
            Exprs(2);
            break;
        case EX_VirtualFunction:
        case EX_GlobalFunction:
            Name();
            Args();
            break;
        case EX_FinalFunction:
            Operand<UFunction>("call of something that is no function");
            Args();
            break;
        case EX_IntConst:
        case EX_FloatConst:
            Int();
            break;
        case EX_StringConst:
            Text();
            break;
        case EX_ObjectConst:
            Object();
            break;
        case EX_NameConst:
        case EX_DelegateFromName:
            Name();
            break;
        case 0x22: // RotationConst
        case 0x23: // VectorConst
            Int(), Int(), Int();
            break;
        case EX_ByteConst:
        case EX_IntConstByte:
            Byte();
            break;
        case EX_BoolVariable:
            BoolOperand(Scope);
            break;
        case 0x2F: // Iterator
            // The iterator native that follows reads the loop's end word;
            // anything else would leave the word to run as tokens.
            if (Offset >= Size || Code[Offset] < EX_HighNative0)
            {
                Fail(At, "iterator without an iterator call");
                break;
            }
            Exprs(1);
            Target(Word(), At);
            break;
        case EX_CallDelegate:
        {
            const s32 PropertyAt = Offset;
            UProperty* P = Operand<UDelegateProperty>("delegate call through something that is no delegate");
            UClass* Holder = P ? UClass::CastObject(P->Outer) : nullptr;
            if (P &&
                (!Holder || !(Scope == EScope::Context || (OwnerClass && OwnerClass->IsChildOf(Holder))) ||
                 P->Offset < s32(sizeof(UObject)) || P->Offset + ValueSize(P) > Holder->GetStructSize()))
                Fail(PropertyAt, "delegate outside the object");
            Name();
            break;
        }
        case EX_DebugMarker:
            // The interpreter reads a debug record after it, which the stored
            // form does not know: its bytes were read as tokens.
            Fail(At, "debug record");
            break;
        default:
            if (T >= EX_HighNative0 && T < EX_FirstNative)
            {
                const u8 Low = Byte();
                if (!Failed && !IsRegistered(GNativeTable[(T - EX_HighNative0) * 256 + Low]))
                    Fail(At, "native not registered");
                Args();
            }
            else if (T >= EX_FirstNative)
            {
                if (!IsRegistered(GNativeTable[T])) Fail(At, "native not registered");
                Args();
            }
            break; // every other token has no operands (an unknown one is passed over)
        }
        Depth--;
        return T;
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
    struct FTarget
    {
        s32 To;
        s32 At;
    };
    std::vector<FTarget> Targets;
    std::vector<bool> StatementStarts;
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
