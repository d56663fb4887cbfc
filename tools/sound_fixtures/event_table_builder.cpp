/*
 * Sums the directory size first, so that the list offsets, counted from the start of the file, can
 * be written before the lists themselves.
 */
#include "tools/sound_fixtures/event_table_builder.h"

namespace
{
void PutU32(std::vector<u8>& Out, u32 Value)
{
    for (int i = 0; i < 4; ++i)
        Out.push_back(u8(Value >> (8 * i)));
}
} // namespace

std::vector<u8> BuildEventTable(const std::vector<EventTableMap>& Maps)
{
    // Starts at 8 because the size includes the header: a single map named "Fix" gives 8 + 2 + 3 +
    // 8 = 21, where its list begins.
    u32 ulDirectorySize = 8;
    for (const EventTableMap& Map : Maps)
        ulDirectorySize += 2 + u32(Map.Name.size()) + 8;
    std::vector<u8> Out;
    PutU32(Out, ulDirectorySize);
    PutU32(Out, u32(Maps.size()));
    u32 ulListOffset = ulDirectorySize;
    for (const EventTableMap& Map : Maps)
    {
        Out.push_back(u8(Map.Name.size()));
        Out.push_back(u8(Map.Name.size() >> 8));
        Out.insert(Out.end(), Map.Name.begin(), Map.Name.end());
        PutU32(Out, ulListOffset);
        PutU32(Out, u32(Map.Events.size()));
        ulListOffset += u32(Map.Events.size()) * 8;
    }
    for (const EventTableMap& Map : Maps)
        for (const auto& [ulKey, ulValue] : Map.Events)
        {
            PutU32(Out, ulKey);
            PutU32(Out, ulValue);
        }
    return Out;
}
