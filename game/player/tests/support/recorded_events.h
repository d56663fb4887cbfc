// Test support: what the game package's native code raises on an object.
// A receiver made from a script class with the event functions (so that
// the event call finds them) records each event's name and the first words
// of its parameter block, and can answer a return word, without running
// script.
#pragma once

#include "core/object/class.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

struct FRaisedEvent
{
    std::string Name;
    u32 Words[4];
};

class FRaisedEventLog
{
public:
    // Notes the event and writes the answer set for its name (if any) into
    // the block's word AnswerWord.
    void Note(UFunction* Function, void* Parms)
    {
        if (!Function) return;
        FRaisedEvent Event{*Function->GetFName(), {}};
        if (Parms) std::memcpy(Event.Words, Parms, BlockBytes(Event.Name));
        Events.push_back(Event);
        const auto Answer = Answers.find(Event.Name);
        if (Parms && Answer != Answers.end())
            std::memcpy(static_cast<u8*>(Parms) + 4 * Answer->second.first, &Answer->second.second, 4);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> Out;
        for (const FRaisedEvent& E : Events)
            Out.push_back(E.Name);
        return Out;
    }
    // How much of an event's block to note: the raisers' blocks are as small
    // as their parameters (one word at least), so only the events whose
    // blocks are known to be larger are read further.
    static size_t BlockBytes(const std::string& Name)
    {
        static const std::map<std::string, size_t> Larger = {
            {"ThrowPawn", 16}, {"getAimPoint", 16}, {"ChangeSniperZoom", 12}};
        const auto Found = Larger.find(Name);
        return Found == Larger.end() ? 4 : Found->second;
    }
    std::vector<FRaisedEvent> Events;
    // Event name -> (word index, word) written back into its block.
    std::map<std::string, std::pair<s32, u32>> Answers;
};

// An object that records the events raised on it.
class UEventSinkTest : public UObject
{
    DECLARE_CLASS(UEventSinkTest, UObject, 0, Core)
public:
    UEventSinkTest() {}
    void CallEvent(UFunction* Function, void* Parms) override { Log.Note(Function, Parms); }
    FRaisedEventLog Log;
};
