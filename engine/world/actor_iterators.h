// The loop protocol of the iterator natives. Script compiles an iterator
// loop as the iterator's call, a 16-bit end offset (the loop's IteratorPop
// from the start of the function's byte code), the body and IteratorNext;
// break and return leave through IteratorPop. The native runs the whole loop
// itself: it hands the body one candidate a pass and runs the body's
// expressions until one of the two tokens.
//
// Costs: nothing allocates; a pass is one candidate search and the body's
// own expressions. Query-based iterators keep their hit list on the main
// memory stack under a mark released when the loop ends.
#pragma once

#include "core/script/script.h"

class AActor;

// Byte-code tokens that end a loop body.
constexpr u8 EX_IteratorPop = 0x30;
constexpr u8 EX_IteratorNext = 0x31;

class FScriptIteratorLoop
{
public:
    // Reads the end offset at the code pointer (after the call's parameters);
    // the body starts after it. An end offset outside the function's code
    // stops the function (Valid() false).
    explicit FScriptIteratorLoop(FScriptFrame& InStack);
    bool Valid() const { return EndOffset >= 0; }
    // Runs the body once. True when it reached IteratorNext (the code pointer
    // is back at the body start); false when it left the loop through
    // IteratorPop (the code pointer just past it) or stopped on bad code.
    bool RunBody();
    // The set is exhausted: the code pointer goes just past the loop's
    // IteratorPop.
    void Finish();

private:
    FScriptFrame& Stack;
    s32 EndOffset = -1;
    u8* BodyStart = nullptr;
};

// The common loop: Next hands out the candidates (null: the set is
// exhausted). Each pass clears the out actor, then stores the candidate in
// it before the body runs; after the last pass the out actor is null.
template <class FNext> void RunActorIteratorLoop(FScriptFrame& Stack, u8* OutActor, FNext&& Next)
{
    FScriptIteratorLoop Loop(Stack);
    if (!Loop.Valid()) return;
    for (;;)
    {
        if (OutActor) std::memset(OutActor, 0, sizeof(AActor*));
        AActor* Candidate = Next();
        if (!Candidate)
        {
            Loop.Finish();
            return;
        }
        std::memcpy(OutActor ? OutActor : GDiscardResult, &Candidate, sizeof(Candidate));
        if (!Loop.RunBody()) return;
    }
}
