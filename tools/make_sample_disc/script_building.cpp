/*
 * Turns the script blocks listed in a folder of text files into assembled, verified functions on
 * the disc's classes. A definition asks for its block by "Owner.Function", and the first lookup
 * reads the whole folder into a table kept for the rest of the run, along with any fault. The
 * block's $ words are then filled in, DefineCode does the rest, and a fault is restated as a place
 * in the listing file.
 */
#include "tools/make_sample_disc/script_building.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace disc_script
{
namespace
{
// The assembler's fault "<function>: line N: ..." as "<file>:<line>: ...",
// the block's line N counted from its "code" line; other faults after the
// block's place.
std::string ListingPlace(const FScriptListing& Listed, const std::string& Fault)
{
    const size_t Line = Fault.find(": line ");
    // Without the marker Line is npos, and Line + 7 would wrap round to a small index.
    const size_t Colon = Line == std::string::npos ? Line : Fault.find(':', Line + 7);
    const size_t Sep = Listed.Where.rfind(':');
    if (Colon == std::string::npos || Sep == std::string::npos) return Listed.Where + ": " + Fault;
    const s32 At = std::atoi(Listed.Where.c_str() + Sep + 1) + std::atoi(Fault.c_str() + Line + 7);
    return Listed.Where.substr(0, Sep + 1) + std::to_string(At) + ": " + Fault.substr(0, Line) +
           Fault.substr(Colon);
}
} // namespace

const FScriptListings* SampleDiscScriptListings(std::string& Error)
{
    static FScriptListings Listings;
    static std::string Fault;
    static bool Read = false;
    if (!Read)
    {
        // Set before the reading, so a failed read is not tried again: later calls return the same
        // Fault.
        Read = true;
        // Every listing of the folder, in the order of their names (a block
        // named in two files is a fault whichever comes first).
        std::vector<std::filesystem::path> Files;
        std::error_code Failed;
        for (const auto& Entry : std::filesystem::directory_iterator(SAMPLE_DISC_SCRIPT_DIR, Failed))
            if (Entry.path().extension() == ".txt") Files.push_back(Entry.path());
        if (Failed) Fault = std::string(SAMPLE_DISC_SCRIPT_DIR) + ": cannot be read";
        std::sort(Files.begin(), Files.end());
        for (const auto& File : Files)
            if (Fault.empty() && !ReadScriptListings(File.string(), Listings, Fault)) break;
    }
    // Also clears whatever the caller's Error held when the listings are good.
    Error = Fault;
    return Fault.empty() ? &Listings : nullptr;
}

const FScriptListing* ListedCode(const std::string& Block, std::string& Error)
{
    const FScriptListings* Listings = SampleDiscScriptListings(Error);
    if (!Listings) return nullptr;
    const auto Found = Listings->find(Block);
    if (Found != Listings->end()) return &Found->second;
    Error = std::string(SAMPLE_DISC_SCRIPT_DIR) + " lists no code " + Block;
    return nullptr;
}

bool DefineListedCode(UClass* Owner, UFunction* Function, const FSymbolResolver& Resolve, std::string& Error,
                      const FListedValues& Values)
{
    const FScriptListing* Listed =
        ListedCode(std::string(Owner->GetName()) + "." + Function->GetName(), Error);
    if (!Listed) return false;
    // Each "$Name" word becomes its value.
    std::string Code;
    for (size_t At = 0; At < Listed->Code.size();)
    {
        const size_t Dollar = Listed->Code.find('$', At);
        // With no $ left, the count is huge and substr stops at the end, so this copies the rest.
        Code += Listed->Code.substr(At, Dollar - At);
        if (Dollar == std::string::npos) break;
        size_t End = Dollar + 1;
        // Only white space ends a name, so "$Scale," would look up "Scale,".
        while (End < Listed->Code.size() && !std::isspace(u8(Listed->Code[End])))
            End++;
        const std::string Name = Listed->Code.substr(Dollar + 1, End - Dollar - 1);
        const auto Found =
            std::find_if(Values.begin(), Values.end(), [&](const auto& V) { return V.first == Name; });
        if (Found == Values.end())
        {
            Error = Listed->Where + ": no value for $" + Name;
            return false;
        }
        Code += Found->second;
        At = End;
    }
    // Function must be laid out by now. A verifier fault comes after DefineCode has added it to
    // Owner, so it stays in the class's field list.
    if (DefineCode(Owner, Function, Code.c_str(), Resolve, Error)) return true;
    Error = ListingPlace(*Listed, Error);
    return false;
}

bool DefineListedEvent(UClass* Owner, const char* Name, const FSymbolResolver& Resolve, std::string& Error)
{
    UFunction* Event = MakeFunction(Owner, Name, 0);
    LayOut(Event);
    return DefineListedCode(Owner, Event, Resolve, Error);
}
} // namespace disc_script
