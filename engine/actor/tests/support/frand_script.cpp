/*
 * Hooks the random-number override for one scope; the constructor saves the previous hook and
 * script and the destructor restores them, so nested scopes must end in reverse order.
 */
#include "engine/actor/tests/support/frand_script.h"

ScopedFrandScript* ScopedFrandScript::Active = nullptr;

ScopedFrandScript::ScopedFrandScript(std::initializer_list<float> Frand, std::initializer_list<float> Seeded)
    : Saved(GFrandOverride), SavedActive(Active)
{
    Queues[0].assign(Frand);
    Queues[1].assign(Seeded);
    Active = this;
    GFrandOverride = &ScopedFrandScript::Answer;
}

ScopedFrandScript::~ScopedFrandScript()
{
    GFrandOverride = Saved;
    Active = SavedActive;
}

bool ScopedFrandScript::Answer(s32 Seeded, float& Value)
{
    ScopedFrandScript* Script = Active;
    const int Which = Seeded ? 1 : 0;
    Script->Counts[Which]++;
    // The draw is already counted; returning false leaves Value untouched.
    if (Script->Queues[Which].empty()) return false;
    Value = Script->Queues[Which].front();
    Script->Queues[Which].pop_front();
    return true;
}
