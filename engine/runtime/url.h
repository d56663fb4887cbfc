// The URL record: protocol, host, port, map, options and portal of a level
// address, as the game engine browses to it and the level keeps it. A value
// type of strings; parsing and the URL defaults belong to the game engine.
#pragma once

#include "core/containers/string.h"

enum EURLParseMode : s32
{
    URLMODE_New = 0,
    URLMODE_KeepOptions = 1,
    URLMODE_Relative = 2,
};

struct FURLRecord
{
    FString Protocol;
    FString Host;
    s32 Port = 0;
    FString Map;
    TArray<FString> Options; // "key=value" or a bare word, in order
    FString Portal;
    s32 bValid = 0;
};
