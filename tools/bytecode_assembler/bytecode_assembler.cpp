// The byte-code assembler: a tokeniser over the listing, a table of token
// names with their fixed operand kinds, and label patching.
#include "tools/bytecode_assembler/bytecode_assembler.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace
{
// One spelling of the listing and what it assembles to: the token byte, then one operand per
// letter of Operands, read left to right. A new letter needs a case in FAssembler::Statement,
// which has no default branch.
struct FTokenForm
{
    const char* Name;
    u8 Token;
    const char* Operands; // b byte, w word, i int, f float, o object, n name, t text, L label table
};

// Names match exactly, case included, and the first match wins. The fixed forms also fix the size:
// CallDelegate with "on" is one token byte, an object word and a name word, 1 + 4 + 4 = 9 bytes.
const FTokenForm kTokens[] = {
    {"LocalVariable", 0x00, "o"},
    {"InstanceVariable", 0x01, "o"},
    {"DefaultVariable", 0x02, "o"},
    {"Return", 0x04, ""},
    {"Switch", 0x05, "b"},
    {"Jump", 0x06, "w"},
    {"JumpIfNot", 0x07, "w"},
    {"Stop", 0x08, ""},
    {"Assert", 0x09, "w"},
    {"Case", 0x0A, "w"},
    {"Nothing", 0x0B, ""},
    {"LabelTable", 0x0C, "L"},
    {"GotoLabel", 0x0D, ""},
    {"EatString", 0x0E, ""},
    {"Let", 0x0F, ""},
    {"DynArrayElement", 0x10, ""},
    {"New", 0x11, ""},
    {"ClassContext", 0x12, ""},
    {"MetaCast", 0x13, "o"},
    {"LetBool", 0x14, ""},
    {"EndFunctionParms", 0x16, ""},
    {"Self", 0x17, ""},
    {"Skip", 0x18, "w"},
    {"Context", 0x19, ""},
    {"ArrayElement", 0x1A, ""},
    {"VirtualFunction", 0x1B, "n"},
    {"FinalFunction", 0x1C, "o"},
    {"IntConst", 0x1D, "i"},
    {"FloatConst", 0x1E, "f"},
    {"StringConst", 0x1F, "t"},
    {"ObjectConst", 0x20, "o"},
    {"NameConst", 0x21, "n"},
    {"RotationConst", 0x22, "iii"},
    {"VectorConst", 0x23, "fff"},
    {"ByteConst", 0x24, "b"},
    {"IntZero", 0x25, ""},
    {"IntOne", 0x26, ""},
    {"True", 0x27, ""},
    {"False", 0x28, ""},
    {"NativeParm", 0x29, "o"},
    {"NoObject", 0x2A, ""},
    {"IntConstByte", 0x2C, "b"},
    {"BoolVariable", 0x2D, ""},
    {"DynamicCast", 0x2E, "o"},
    {"Iterator", 0x2F, ""},
    {"IteratorPop", 0x30, ""},
    {"IteratorNext", 0x31, ""},
    {"StructCmpEq", 0x32, "o"},
    {"StructCmpNe", 0x33, "o"},
    {"StructMember", 0x36, "o"},
    {"DynArrayLength", 0x37, ""},
    {"GlobalFunction", 0x38, "n"},
    {"PrimitiveCast", 0x39, "b"},
    {"DynArrayInsert", 0x40, ""},
    {"DynArrayRemove", 0x41, ""},
    {"DebugMarker", 0x42, ""},
    {"CallDelegate", 0x43, "on"},
    {"DelegateFromName", 0x44, "n"},
    {"LetDelegate", 0x45, ""},
    {"ReturnNothing", 0x46, ""},
};

// The natives listings call by name, with their numbers in the engine's
// native table.
struct FNativeName
{
    const char* Name;
    u16 Number;
};

// A native left out here can still be called by its number, since the Native statement takes
// either. NativeNumber searches this table from the top.
const FNativeName kNatives[] = {
    {"Concat_StringString", 112},
    {"EqualEqual_ObjectObject", 114},
    {"NotEqual_ObjectObject", 119},
    {"EqualEqual_StringString", 122},
    {"Not_PreBool", 129},
    {"Add_IntInt", 146},
    {"Less_IntInt", 150},
    {"Greater_IntInt", 151},
    {"LessEqual_IntInt", 152},
    {"GreaterEqual_IntInt", 153},
    {"EqualEqual_IntInt", 154},
    {"NotEqual_IntInt", 155},
    {"And_IntInt", 156},
    {"Or_IntInt", 158},
    {"AddEqual_IntInt", 161},
    {"SubtractEqual_IntInt", 162},
    {"Multiply_FloatFloat", 171},
    {"Add_FloatFloat", 174},
    {"Subtract_FloatFloat", 175},
    {"Less_FloatFloat", 176},
    {"Greater_FloatFloat", 177},
    {"LessEqual_FloatFloat", 178},
    {"GreaterEqual_FloatFloat", 179},
    {"NotEqual_FloatFloat", 181},
    {"AddEqual_FloatFloat", 184},
    {"SubtractEqual_FloatFloat", 185},
    {"Sin", 187},
    {"Cos", 188},
    {"Multiply_VectorFloat", 212},
    {"Add_VectorVector", 215},
    {"Subtract_VectorVector", 216},
    {"NotEqual_VectorVector", 218},
    {"Dot_VectorVector", 219},
    {"Normal", 226},
    {"EqualEqual_NameName", 254},
    {"NotEqual_NameName", 255},
    {"PlayAnim", 259},
    {"LoopAnim", 260},
    {"PlaySound", 264},
    {"SetLocation", 267},
    {"Spawn", 278},
    {"Destroy", 279},
    {"SetTimer", 280},
    {"AllActors", 304},
    {"RunCurrentGoal", 523},
    {"RefreshMessage", 667},
    {"SetPhysics", 686},
    {"DestroyInPool", 771},
    {"Append", 774},
    {"InsertBefore", 776},
    {"Localize", 812},
    {"DynamicLoadObject", 817},
    {"ProcessImpact", 1221},
    {"PlaceFollow", 1245},
    {"AimFollow", 1246},
    {"OrbitFollow", 1247},
    {"PlaceFreeLook", 1248},
    {"AimFreeLook", 1249},
    {"SetupMembers", 1310},
    {"FillPool", 1311},
    {"EnablePlacementReport", 1315},
    {"ReportPlayerPlacement", 1316},
    {"InitAIProperties", 1512},
    {"ScoreAllMembers", 1514},
    {"AssignActions", 1515},
    {"ChooseDestinationNearPlayer", 1702},
    {"OpenPageWithParam", 1806},
    {"OpenPageExWithParam", 1808},
    {"CloseTopPage", 1809},
    {"ShowMapGoal", 1851},
    {"ShowGoalCompleted", 1852},
};

const FTokenForm* FindTokenForm(const std::string& Name)
{
    for (const FTokenForm& T : kTokens)
        if (Name == T.Name) return &T;
    return nullptr;
}

// A place in the code that waits for a label's offset. Labels may be used before they are defined,
// so the value is written as zeros first and filled in by Run once the whole listing has been
// read.
struct FLabelUse
{
    // An index into the code and not a pointer, because the code vector moves its storage as it
    // grows.
    s32 At;    // where the 16- or 32-bit value goes
    s32 Width; // 2 or 4
    s32 Base;  // subtracted from the label's offset (0 for absolute)
    // True for a ">label" operand until its token's last operand is out; only then is Base known.
    bool PendingBase;
    std::string Label;
    // Kept because an unknown label shows only after the last line was read, and the message
    // should name the line that used it.
    s32 Line;
};

class FAssembler
{
public:
    // Both the text and the resolver are held by reference, so they must outlive Run. The text may
    // not be null; AssembleBytecode passes an empty one instead.
    FAssembler(const char* InText, const FSymbolResolver& InResolve) : Cursor(InText), Resolve(InResolve) {}

    // Works in two passes: the statements emit code and collect labels and uses, then the uses are
    // patched. It consumes the cursor and adds to Out, so an assembler serves for one run.
    FAssembledCode Run()
    {
        std::string Word;
        while (Fail.empty() && Next(Word))
            Statement(Word);
        for (const FLabelUse& Use : Uses)
        {
            if (!Fail.empty()) break;
            auto Found = Out.Labels.find(Use.Label);
            if (Found == Out.Labels.end())
            {
                Error("unknown label " + Use.Label, Use.Line);
                break;
            }
            // For "Skip >End" with the token at offset 10, the operand lies at 11 and 12 and Base
            // is 13; with End at 20 the value is 7. "Skip @End" has Base 0 and gives 20.
            const s32 Value = Found->second - Use.Base;
            // A 16-bit operand is unsigned, so a ">label" that lies behind its base fails here, as
            // does an offset above 65535.
            if (Use.Width == 2 && (Value < 0 || Value > 0xFFFF))
            {
                Error("label out of reach " + Use.Label, Use.Line);
                break;
            }
            // Copies the low Width bytes of the value, which relies on a little-endian host as
            // Value does.
            std::memcpy(&Out.Code[Use.At], &Value, Use.Width);
        }
        Out.Error = Fail;
        // A failed run returns no code, so half-patched placeholders never reach the caller. This
        // also lets the operand methods go on emitting after an error.
        if (!Fail.empty()) Out.Code.clear();
        return Out;
    }

private:
    const char* Cursor;
    const FSymbolResolver& Resolve;
    FAssembledCode Out;
    std::vector<FLabelUse> Uses;
    std::string Fail;
    s32 Line = 1;

    void Error(const std::string& Text, s32 AtLine = 0)
    {
        // Only the first error is kept. Later ones often follow from it, as when an unterminated
        // text also makes Operand report a missing operand.
        if (Fail.empty()) Fail = "line " + std::to_string(AtLine ? AtLine : Line) + ": " + Text;
    }

    // The next word; quoted texts come back with their quotes.
    bool Next(std::string& Word)
    {
        // True always comes with at least one character in Word, so callers may look at Word[0]
        // without a check. False means the end of the listing or an unterminated text, and only
        // the latter sets Fail.
        Word.clear();
        for (;;)
        {
            while (*Cursor && std::isspace(u8(*Cursor)))
                if (*Cursor++ == '\n') Line++;
            // Comment marks count only where a word would start; inside a word such as a//b they
            // are plain characters. The newline is left for the whitespace loop, which counts the
            // line.
            if ((Cursor[0] == '/' && Cursor[1] == '/') || Cursor[0] == '#' || Cursor[0] == ';')
            {
                while (*Cursor && *Cursor != '\n')
                    Cursor++;
                continue;
            }
            break;
        }
        if (!*Cursor) return false;
        if (*Cursor == '"')
        {
            Word += *Cursor++;
            while (*Cursor && *Cursor != '"')
            {
                // The backslash is dropped and the next character taken as it stands, so an
                // escaped quote does not end the text. There are no control escapes: a backslash
                // before n gives the letter n.
                if (*Cursor == '\\' && Cursor[1]) Cursor++;
                Word += *Cursor++;
            }
            if (*Cursor != '"')
            {
                Error("unterminated text");
                return false;
            }
            Word += *Cursor++;
            return true;
        }
        while (*Cursor && !std::isspace(u8(*Cursor)))
            Word += *Cursor++;
        return true;
    }
    bool Operand(std::string& Word)
    {
        // Newlines are plain whitespace, so operands may stand on later lines. The end of the
        // listing, a normal stop for Run, is an error here because a statement is still open.
        if (Next(Word)) return true;
        Error("missing operand");
        return false;
    }

    void Emit(const void* Bytes, s32 Count)
    {
        const u8* B = static_cast<const u8*>(Bytes);
        Out.Code.insert(Out.Code.end(), B, B + Count);
    }
    void EmitByte(u8 B) { Out.Code.push_back(B); }

    bool Number(const std::string& Word, long long& Value)
    {
        char* End = nullptr;
        // Base 0 lets the prefix choose: 0x10 is 16, 010 is 8 and 10 is ten. The whole word must
        // be consumed, so 12x is an error.
        Value = std::strtoll(Word.c_str(), &End, 0);
        if (Word.empty() || *End) Error("not a number: " + Word);
        return Fail.empty();
    }

    // A 16- or 32-bit value that may name a label.
    void Value(s32 Width)
    {
        std::string Word;
        if (!Operand(Word)) return;
        if (Word[0] == '@' || Word[0] == '>')
        {
            // The use must be recorded before the zeros go out, while the code's size is still the
            // operand's own offset. The zeros keep the width right, so labels after it get their
            // final offsets.
            Uses.push_back({s32(Out.Code.size()), Width, 0, Word[0] == '>', Word.substr(1), Line});
            const s32 Zero = 0;
            Emit(&Zero, Width);
            return;
        }
        long long V;
        if (!Number(Word, V)) return;
        // Writes the low Width bytes, so -1 gives FF FF in 16 bits.
        Emit(&V, Width); // little-endian host
    }

    void ObjectOperand()
    {
        std::string Word;
        if (!Operand(Word)) return;
        UObject* Object = nullptr;
        if (Word != "None")
        {
            // None never reaches the resolver. Without a resolver every other symbol counts as
            // unknown.
            Object = Resolve ? Resolve(Word) : nullptr;
            if (!Object) Error("unknown symbol " + Word);
        }
        const u32 W = appPointerToWord(Object);
        Emit(&W, 4);
    }

    FName NameOperand()
    {
        std::string Word;
        if (!Operand(Word)) return FName(NAME_None);
        // Quotes around a name are optional: 'Tick' and Tick give the same name, and 'None' is
        // None too.
        if (Word.size() >= 2 && Word.front() == '\'' && Word.back() == '\'')
            Word = Word.substr(1, Word.size() - 2);
        const FName N = Word == "None" ? FName(NAME_None) : FName::FromText(Word.c_str(), 1);
        const u32 W = N.GetIndex();
        Emit(&W, 4);
        // The name is returned as well as emitted so that a label table can see its closing None.
        // A missing operand also returns None, which ends that table's loop.
        return N;
    }

    void Statement(const std::string& Word)
    {
        if (Word.size() > 1 && Word.back() == ':')
        {
            // A label emits nothing; it marks the offset of whatever statement comes next, or the
            // end of the code when none does.
            Out.Labels[Word.substr(0, Word.size() - 1)] = s32(Out.Code.size());
            return;
        }
        if (Word == "Native")
        {
            std::string N;
            long long Number;
            if (!Operand(N)) return;
            // The name table is asked first. A word that starts with a letter and is not in it is
            // reported as an unknown native; anything else must read as a number.
            if (const s32 Named = NativeNumber(N); Named >= 0)
                Number = Named;
            else if (std::isalpha(u8(N[0])))
                return Error("unknown native " + N);
            else if (!this->Number(N, Number))
                return;
            if (Number < 0 || Number >= NATIVE_TABLE_SIZE) return Error("native number out of range");
            // Numbers from 256 up take two bytes, the high part added to EX_HighNative0.
            // SetLocation, 267, becomes EX_HighNative0 + 1 and 11; Concat_StringString, 112, is
            // the single byte 112.
            if (Number >= 256) EmitByte(u8(EX_HighNative0 + Number / 256));
            EmitByte(u8(Number % 256));
            return;
        }
        if (Word == "SkipSize")
        {
            // A context's skip word and result-size byte; the skip counts
            // from after the byte.
            std::string Target, Size;
            long long Number;
            if (!Operand(Target) || !Operand(Size) || !this->Number(Size, Number)) return;
            if (Target.empty() || Target[0] != '>') return Error("SkipSize needs >label");
            // The base is known at once: two bytes of skip word and one of size. With the word at
            // offset 50 the base is 53, and a label at 60 gives 7. This branch returns before the
            // loop that settles pending bases, so it has to be set here.
            Uses.push_back(
                {s32(Out.Code.size()), 2, s32(Out.Code.size()) + 3, false, Target.substr(1), Line});
            EmitByte(0);
            EmitByte(0);
            EmitByte(u8(Number));
            return;
        }
        if (Word == "Word")
        {
            Value(2);
            return;
        }
        if (Word == "Raw")
        {
            std::string B;
            long long Number;
            if (!Operand(B) || !this->Number(B, Number)) return;
            EmitByte(u8(Number));
            return;
        }
        const FTokenForm* Form = FindTokenForm(Word);
        if (!Form) return Error("unknown token " + Word);
        EmitByte(Form->Token);
        // Marks where this token's label uses begin, so the loop at the end settles the bases of
        // these alone.
        const size_t FirstUse = Uses.size();
        for (const char* K = Form->Operands; *K && Fail.empty(); K++)
        {
            std::string Text;
            long long Number;
            switch (*K)
            {
            case 'b':
                if (Operand(Text) && this->Number(Text, Number)) EmitByte(u8(Number));
                break;
            case 'w':
                Value(2);
                break;
            case 'i':
                Value(4);
                break;
            case 'f':
                if (Operand(Text))
                {
                    const float F = std::strtof(Text.c_str(), nullptr);
                    Emit(&F, 4);
                }
                break;
            case 'o':
                ObjectOperand();
                break;
            case 'n':
                NameOperand();
                break;
            case 't':
                if (Operand(Text))
                {
                    if (Text.size() < 2 || Text.front() != '"') return Error("text operand must be quoted");
                    // Drops the two quotes and closes with a zero byte: "ab" takes three bytes,
                    // and an empty text just the zero.
                    Emit(Text.data() + 1, s32(Text.size() - 2));
                    EmitByte(0);
                }
                break;
            case 'L':
                while (Fail.empty())
                {
                    // Entries are pairs of a name word and a 32-bit offset, eight bytes each.
                    // NameOperand has already emitted the word for None, so the zero below
                    // completes the closing pair; one label and None make 1 + 8 + 8 = 17 bytes.
                    if (NameOperand().IsNone())
                    {
                        const s32 Zero = 0;
                        Emit(&Zero, 4);
                        break;
                    }
                    Value(4);
                }
                break;
            }
        }
        // The ">label" form measures from the end of this token's operands.
        for (size_t i = FirstUse; i < Uses.size(); i++)
            if (Uses[i].PendingBase)
            {
                // Must wait until all operands are out, since those after the label move the end
                // too.
                Uses[i].Base = s32(Out.Code.size());
                Uses[i].PendingBase = false;
            }
    }
};
} // namespace

s32 NativeNumber(const std::string& Name)
{
    // -1 stands for not found, which leaves 0 free as a number; callers test for >= 0.
    for (const FNativeName& N : kNatives)
        if (Name == N.Name) return N.Number;
    return -1;
}

s32 BytecodeOperandCount(const std::string& Word)
{
    if (Word == "Native" || Word == "Raw" || Word == "Word") return 1;
    if (Word == "SkipSize") return 2;
    const FTokenForm* Form = FindTokenForm(Word);
    // -1 covers two cases: a word that is no token, and LabelTable, whose length depends on the
    // listing. Otherwise each letter is one word of the listing, so VectorConst gives 3 and Return
    // 0.
    if (!Form || std::strchr(Form->Operands, 'L')) return -1;
    return s32(std::strlen(Form->Operands));
}

FAssembledCode AssembleBytecode(const char* Listing, const FSymbolResolver& Resolve)
{
    // A null listing assembles like an empty one, to no code and no error. The assembler lives
    // only for this expression, so its reference to Resolve stays valid.
    return FAssembler(Listing ? Listing : "", Resolve).Run();
}

FAssembledCode AssembleInto(UStruct* Struct, const char* Listing, const FSymbolResolver& Resolve)
{
    FAssembledCode Result = AssembleBytecode(Listing, Resolve);
    // Returns before Struct is touched, so a listing with an error leaves the old script in place.
    if (!Result.Ok()) return Result;
    Struct->Script.Empty();
    // The count is set by hand before Realloc, which is told only the element size, one byte. The
    // storage must hold Num bytes before the copy below.
    Struct->Script.FSArray::Num = s32(Result.Code.size());
    Struct->Script.FSArray::Realloc(1);
    if (!Result.Code.empty()) std::memcpy(Struct->Script.GetData(), Result.Code.data(), Result.Code.size());
    return Result;
}
