// The player's energy bank: an integer store with a maximum that the
// special powers draw on, changed over time by a list of modifiers script
// adds.
#pragma once

#include "core/object/object.h"

class UKVTEnergyBank : public UObject
{
    DECLARE_CLASS(UKVTEnergyBank, UObject, 0, Korvath)
public:
    UKVTEnergyBank() {}
};
