// Test support: an output device that keeps every line with its category.
#pragma once

#include "core/text/output_device.h"

#include <string>
#include <vector>

class FCaptureDevice : public FOutputDevice
{
public:
    void Serialize(const char* Text, FName Category) override { Lines.push_back({Text, Category}); }
    struct FLine
    {
        std::string Text;
        FName Category;
    };
    std::vector<FLine> Lines;
};
