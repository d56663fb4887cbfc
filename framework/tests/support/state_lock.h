// Test support for state locks: a script class below a native class with two
// states, "s_Held" (labels Begin and Later) and "s_Other", and the check that
// a locked object refuses the other state but still jumps to a label of its
// own state, while an unlocked one changes state.
#pragma once

#include "engine/actor/tests/support/event_recorder.h"

#include <gtest/gtest.h>

// Over a fixture derived from ScriptTest.
template <class TBase> class TStateLockTest : public TBase
{
protected:
    // A finished script class below Super with the two states.
    UClass* MakeStateLockClass(const char* Name, UClass* Super)
    {
        UClass* Class = this->MakeClass(Name, Super);
        this->FinishState(this->AddState(Class, "s_Held"), R"(
            begin: Stop
            later: Stop
            labels: LabelTable Begin @begin Later @later None)");
        this->FinishState(this->AddState(Class, "s_Other"), "Stop");
        this->FinishClass(Class);
        return Class;
    }
    // Object (of such a class) in "s_Held": locked by setting LockBit in
    // LockWord, then unlocked.
    void ExpectStateLock(UObject* Object, u32& LockWord, u32 LockBit)
    {
        if (!Object->StateFrame) Object->CreateStateFrame();
        ASSERT_EQ(Object->GotoState(this->N("s_Held")), 1);
        LockWord |= LockBit;
        EXPECT_EQ(Object->GotoStateAndLabel(this->N("s_Other"), this->N("Begin")), 0);
        EXPECT_TRUE(Object->IsCurrentState(this->N("s_Held")));
        const u8* Begin = Object->StateFrame->Code;
        EXPECT_EQ(Object->GotoStateAndLabel(this->N("s_Held"), this->N("Later")), 1);
        EXPECT_TRUE(Object->IsCurrentState(this->N("s_Held")));
        EXPECT_NE(Object->StateFrame->Code, Begin);
        LockWord &= ~LockBit;
        Object->GotoStateAndLabel(this->N("s_Other"), FName(NAME_None));
        EXPECT_TRUE(Object->IsCurrentState(this->N("s_Other")));
    }
};
