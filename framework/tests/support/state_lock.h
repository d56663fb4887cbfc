// Test support for state locks: a script class below a native class with two
// states, "s_Held" (labels Begin and Later) and "s_Other", and the check that
// a locked object refuses the other state but still jumps to a label of its
// own state, while an unlocked one changes state.
#pragma once

#include "engine/actor/tests/support/event_recorder.h"

#include <gtest/gtest.h>

class StateLockTest : public EventRecorderTest
{
protected:
    // A finished script class below Super with the two states.
    UClass* MakeStateLockClass(const char* Name, UClass* Super)
    {
        UClass* Class = MakeClass(Name, Super);
        FinishState(AddState(Class, "s_Held"), R"(
            begin: Stop
            later: Stop
            labels: LabelTable Begin @begin Later @later None)");
        FinishState(AddState(Class, "s_Other"), "Stop");
        FinishClass(Class);
        return Class;
    }
    // Object (of such a class) in "s_Held": locked by setting LockBit in
    // LockWord, then unlocked.
    void ExpectStateLock(UObject* Object, u32& LockWord, u32 LockBit)
    {
        if (!Object->StateFrame) Object->CreateStateFrame();
        ASSERT_EQ(Object->GotoState(N("s_Held")), 1);
        LockWord |= LockBit;
        EXPECT_EQ(Object->GotoStateAndLabel(N("s_Other"), N("Begin")), 0);
        EXPECT_TRUE(Object->IsCurrentState(N("s_Held")));
        const u8* Begin = Object->StateFrame->Code;
        EXPECT_EQ(Object->GotoStateAndLabel(N("s_Held"), N("Later")), 1);
        EXPECT_TRUE(Object->IsCurrentState(N("s_Held")));
        EXPECT_NE(Object->StateFrame->Code, Begin);
        LockWord &= ~LockBit;
        Object->GotoStateAndLabel(N("s_Other"), FName(NAME_None));
        EXPECT_TRUE(Object->IsCurrentState(N("s_Other")));
    }
};
