// The travel records the other program leaves in the travel-data area: the
// input is the block's text (the first byte chooses the hashed-name mode),
// parsed to the end, and every string it yields escaped and read back.
#include "framework/player/travel_records.h"
#include "fuzz/support/fuzz_support.h"

#include <cstdlib>
#include <string>

namespace
{

class FFuzzTravelSink final : public FTravelRecordSink
{
public:
    void OnHealth(s32) override {}
    void OnIcon(s32) override {}
    void OnGoal(FAddGoalParms& Goal) override
    {
        for (const FString* Text : {&Goal.NoteSection, &Goal.NoteKey, &Goal.ShrinkPackage})
        {
            FString Escaped;
            AppendTravelEscaped(Escaped, **Text);
            if (UnescapeTravelText(*Escaped) != *Text) std::abort();
        }
    }
    void OnPlayerStats(const FTravelPlayerStats&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size == 0) return 0;
    FFuzzCore Core((Data[0] & 1) != 0);
    FuzzGuarded(
        [&]
        {
            const std::string Text(reinterpret_cast<const char*>(Data) + 1, Size - 1);
            FFuzzTravelSink Sink;
            ParseTravelRecords(Text.c_str(), Sink);
        });
    return 0;
}
