// Object states: the per-object state frame, state changes with their
// EndState and BeginState events, labels, state queries and the state
// frame's part of object serialisation.
#include "core/script/script.h"

#include <cstring>

// Keeps an object's place in its script states. GotoState swaps the frame's state node and fires
// the leaving and entering events, and GotoLabel then points the frame's code at a label, so a
// state entered without a label has no running code. Both work on the object's StateFrame and give
// up with 0 when there is none. The serialiser stores the code pointer as an offset into the
// node's script, so Node and Code must stay a matching pair.
s32 GScriptStateLinked = 0;

FObjectStateFrame::FObjectStateFrame(UClass* InClass, UObject* InObject)
    : FScriptFrame(InClass, InObject, nullptr), StateNode(InClass)
{
    // Without a code position the new frame starts with no state code to run, standing on the
    // class itself, which means no state.
    Code = nullptr;
}

namespace
{
void DeleteStateFrame(FObjectStateFrame* Frame)
{
    if (!Frame) return;
    Frame->~FObjectStateFrame();
    GAllocator->Free(Frame);
}

// The (re)installed deleter; the state frame has a virtual table, so it is
// destroyed before its block is freed.
struct FStateFrameHookInit
{
    FStateFrameHookInit() { GDeleteStateFrameHook = DeleteStateFrame; }
} GStateFrameHookInit;

FObjectStateFrame* NewStateFrame(UObject* Object)
{
    void* Memory = GAllocator->Malloc(sizeof(FObjectStateFrame), "ObjectStateFrame");
    if (!Memory) return nullptr;
    return new (Memory) FObjectStateFrame(Object->Class, Object);
}

// A label entry read in place from a label table (unaligned).
struct FLabelRead
{
    FName Name;
    s32 Code;
};
} // namespace

void UObject::CreateStateFrame()
{
    if (StateFrame) DeleteStateFrame(StateFrame);
    StateFrame = NewStateFrame(this);
    if (StateFrame) ObjectFlags |= OF_HasStateFrameData;
}

s32 UObject::GotoState(FName NewState)
{
    if (!StateFrame) return 0;
    StateFrame->LatentAction = 0;
    // A frame standing on the class counts as None here, so no EndState is sent when the object
    // was in no state.
    const FName OldState = StateFrame->StateNode == Class ? FName(NAME_None) : StateFrame->StateNode->Name;

    UState* Target = nullptr;
    if (NewState == FName(NAME_Auto))
    {
        // The search runs from the object's own class upwards, so an auto state in a subclass wins
        // over one in its super class.
        for (UStruct* S = Class; S && !Target; S = S->GetSuperStruct())
            for (UField* F = S->Children; F; F = F->Next)
                if (UState* State = UState::CastObject(F); State && (State->StateFlags & STATE_Auto))
                {
                    Target = State;
                    break;
                }
        if (Target) NewState = Target->Name;
    }
    else
        Target = LookupState(NewState);
    // An unknown name is not an error: the object leaves its state and falls back to its class,
    // and the result is 0.
    if (!Target)
    {
        NewState = FName(NAME_None);
        Target = Class;
    }

    // Leaving the old state.
    if (!OldState.IsNone() && NewState != OldState && appProbeDelivers(this, FName(NAME_EndState)) &&
        !(ObjectFlags & OF_InEndState))
    {
        NotifyStateChange(OldState, NewState, 1);
        // Cleared before the event so that, if set afterwards, it shows the event itself entered a
        // state; that change stands and 2 is returned.
        ObjectFlags &= ~OF_StateChanged;
        ObjectFlags |= OF_InEndState;
        CallEvent(FindEventFunction(FName(NAME_EndState), 0), nullptr);
        ObjectFlags &= ~OF_InEndState;
        if (ObjectFlags & OF_StateChanged) return 2;
    }

    StateFrame->Node = Target;
    StateFrame->StateNode = Target;
    StateFrame->Code = nullptr;
    // A probe passes if the state or the class has it and the ignore mask keeps its bit: 0001 or
    // 0110 gives 0111, and with an ignore mask of 1101 leaves 0101.
    StateFrame->ProbeMask = (Target->GetProbeMask() | Class->GetProbeMask()) & Target->GetIgnoreMask();

    if (!NewState.IsNone() && NewState != OldState && appProbeDelivers(this, FName(NAME_BeginState)))
    {
        NotifyStateChange(OldState, NewState, 0);
        ObjectFlags &= ~OF_StateChanged;
        CallEvent(FindEventFunction(FName(NAME_BeginState), 0), nullptr);
        if (ObjectFlags & OF_StateChanged) return 2;
    }

    if (NewState.IsNone()) return 0;
    // Tells an outer GotoState, waiting on its event, that a state was entered meanwhile.
    ObjectFlags |= OF_StateChanged;
    return 1;
}

s32 UObject::GotoLabel(FName Label)
{
    if (!StateFrame) return 0;
    StateFrame->LatentAction = 0;
    if (!Label.IsNone())
        for (UState* S = StateFrame->StateNode; S; S = static_cast<UState*>(S->SuperField))
        {
            if (S->LabelTableOffset == 0xffff) continue;
            const s32 Size = S->Script.Num();
            // Entries are read only while they lie inside the state's code.
            for (s32 At = S->LabelTableOffset; At >= 0 && At + s32(sizeof(FLabelRead)) <= Size;
                 At += sizeof(FLabelRead))
            {
                FLabelRead Entry;
                std::memcpy(&Entry, S->Script.GetData() + At, sizeof(Entry));
                // None ends this table only; the search goes on in the super state.
                if (Entry.Name.IsNone()) break;
                if (Entry.Name != Label) continue;
                if (Entry.Code < 0 || Entry.Code >= Size)
                {
                    if (GLogDevice)
                        GLogDevice->Printf("Script fault in %s: label %s lies outside the code", *S->Name,
                                           *Label);
                    StateFrame->Code = nullptr;
                    return 0;
                }
                // The label may belong to a super state, so Node follows the code's owner while
                // StateNode keeps the current state.
                StateFrame->Node = S;
                StateFrame->Code = S->Script.GetData() + Entry.Code;
                return 1;
            }
        }
    StateFrame->Code = nullptr;
    return 0;
}

s32 UObject::GotoStateAndLabel(FName State, FName Label)
{
    const FName Current =
        !StateFrame || StateFrame->StateNode == Class ? FName(NAME_None) : StateFrame->StateNode->Name;
    // Naming the current state sends no events and only jumps to the label.
    const s32 Result = State != Current ? GotoState(State) : 1;
    // After 2 the event has already chosen another state, where this label must not be applied.
    if (Result != 1) return Result;
    return GotoLabel(Label.IsNone() ? FName(NAME_Begin) : Label);
}

bool UObject::IsInState(FName StateName)
{
    if (!StateFrame) return false;
    for (UState* S = StateFrame->StateNode; S; S = static_cast<UState*>(S->SuperField))
        if (S->Name == StateName) return true;
    return false;
}

bool UObject::IsCurrentState(FName StateName)
{
    return StateFrame && StateFrame->StateNode && StateFrame->StateNode->Name == StateName;
}

FName UObject::GetStateName()
{
    // In no state this gives the class's name, since StateNode is then the class.
    return StateFrame && StateFrame->StateNode ? StateFrame->StateNode->Name : FName(NAME_None);
}

void appSerializeStateFrame(UObject* Object, FArchive& Ar)
{
    if (Ar.IsTransacting()) return;
    if (!(Object->ObjectFlags & OF_HasStateFrameData))
    {
        if (Object->StateFrame) DeleteStateFrame(Object->StateFrame);
        Object->StateFrame = nullptr;
        return;
    }
    if (!Object->StateFrame) Object->StateFrame = NewStateFrame(Object);
    FObjectStateFrame* Frame = Object->StateFrame;
    if (!Frame) return;
    Ar << reinterpret_cast<UObject*&>(Frame->Node) << reinterpret_cast<UObject*&>(Frame->StateNode);
    if (GSwapBytes)
        for (s32 i = 7; i >= 0; i--)
            Ar.Serialize(reinterpret_cast<u8*>(&Frame->ProbeMask) + i, 1);
    else
        Ar.Serialize(&Frame->ProbeMask, 8);
    ByteOrderSerialize(Ar, &Frame->LatentAction, 4);
    if (!Frame->Node)
    {
        Frame->Code = nullptr;
        return;
    }
    // The node's script must be loaded before its size and start are used below.
    Ar.LoadObjectData(Frame->Node);
    const s32 Size = Frame->Node->Script.Num();
    // -1 stands for no running code.
    s32 Offset = Frame->Code ? s32(Frame->Code - Frame->Node->Script.GetData()) : -1;
    FPackedIndex Packed{Offset};
    Ar << Packed;
    if (Ar.IsLoading())
    {
        // A saved position outside the code is not used.
        Offset = Packed.Value;
        // With a script of 40 bytes, offset 39 is restored, while 40 and -1 give null.
        Frame->Code = Offset >= 0 && Offset < Size ? Frame->Node->Script.GetData() + Offset : nullptr;
    }
}
