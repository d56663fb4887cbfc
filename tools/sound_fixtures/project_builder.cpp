/*
 * Builds the header and the data block in two separate vectors and joins them at the end, so each
 * table's offset is simply the size of the data block when that table is appended. PutFixtureWord
 * serves both vectors: it overwrites words inside the fixed-size header and extends the data block
 * when aimed at its end.
 */
#include "tools/sound_fixtures/project_builder.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr u32 kBankSetRecordBytes = 48;
constexpr u32 kBankReferenceBytes = 44;
constexpr u32 kFixedNameBytes = 36;

// Copies at most ulBytes of the name into a zeroed field of ulFieldBytes; ulBytes must not exceed
// ulFieldBytes, or the copy would overrun the field.
void AppendName(std::vector<u8>* pOut, const std::string& Name, u32 ulBytes, u32 ulFieldBytes)
{
    std::vector<u8> Field(ulFieldBytes, 0);
    std::memcpy(Field.data(), Name.data(), std::min<size_t>(Name.size(), ulBytes));
    pOut->insert(pOut->end(), Field.begin(), Field.end());
}
} // namespace

void PutFixtureWord(std::vector<u8>* pBytes, u32 ulOffset, u32 ulValue)
{
    // Writing past the end grows the vector with zeros, so an offset equal to the size appends a
    // word.
    if (pBytes->size() < ulOffset + 4) pBytes->resize(ulOffset + 4, 0);
    for (u32 i = 0; i < 4; ++i)
        (*pBytes)[ulOffset + i] = u8(ulValue >> (8 * i));
}

// Does no bounds check: the four bytes at ulOffset must exist.
u32 FixtureWord(const std::vector<u8>& Bytes, u32 ulOffset)
{
    u32 ulValue = 0;
    for (u32 i = 0; i < 4; ++i)
        ulValue |= u32(Bytes[ulOffset + i]) << (8 * i);
    return ulValue;
}

std::vector<u8> BuildProjectDescriptor(const ProjectSpec& Spec)
{
    std::vector<u8> Header(kProjectHeaderBytes, 0);
    std::vector<u8> Data(Spec.NameTable.begin(), Spec.NameTable.end());
    PutFixtureWord(&Header, kProjectVersionAt, Spec.ulVersion);
    PutFixtureWord(&Header, kProjectNameLengthAt, Spec.ulNameLength);
    // The field is 128 bytes long (0x008 to 0x088); stopping at 127 keeps a terminating zero.
    std::memcpy(Header.data() + kProjectLoadModeAt, Spec.LoadMode.data(),
                std::min<size_t>(Spec.LoadMode.size(), 127));
    PutFixtureWord(&Header, kProjectLocalisedAt, Spec.ulLocalised);
    PutFixtureWord(&Header, kProjectNameTableSizeAt, u32(Spec.NameTable.size()));
    PutFixtureWord(&Header, kProjectNameTableAt, 0);
    for (u32 t = 0; t < 4; ++t)
    {
        PutFixtureWord(&Header, kProjectTablesAt + 8 * t, u32(Data.size()));
        // The count is taken from the spec as given, not derived from the table's bytes.
        PutFixtureWord(&Header, kProjectTablesAt + 8 * t + 4, Spec.a4_Tables[t].ulCount);
        Data.insert(Data.end(), Spec.a4_Tables[t].Bytes.begin(), Spec.a4_Tables[t].Bytes.end());
    }
    PutFixtureWord(&Header, kProjectBankSetsAt, u32(Data.size()));
    PutFixtureWord(&Header, kProjectBankSetsAt + 4, u32(Spec.BankSets.size()));
    // The references start behind all the records: with 100 bytes of data and two sets they begin
    // at 100 + 2 * 48 = 196. If the first set has 3 banks, the second's begin at 196 + 3 * 44 =
    // 328.
    u32 ulReferences = u32(Data.size() + Spec.BankSets.size() * kBankSetRecordBytes);
    for (const ProjectBankSet& Set : Spec.BankSets)
    {
        AppendName(&Data, Set.Name, kFixedNameBytes, kFixedNameBytes);
        // Three words after the 36-byte name complete the 48-byte record; each lands at the end
        // because the size is read anew.
        for (u32 ulWord : {0u, ulReferences, u32(Set.Banks.size())})
            PutFixtureWord(&Data, u32(Data.size()), ulWord);
        ulReferences += u32(Set.Banks.size()) * kBankReferenceBytes;
    }
    for (const ProjectBankSet& Set : Spec.BankSets)
        for (const std::string& Bank : Set.Banks)
            AppendName(&Data, Bank, kFixedNameBytes, kBankReferenceBytes);
    PutFixtureWord(&Header, kProjectAtomicKindAt, Spec.ulAtomicKind);
    for (u32 i = 0; i < 4; ++i)
        PutFixtureWord(&Header, kProjectRollOffAt + 4 * i, u32(Spec.a4_lRollOff[i]));
    PutFixtureWord(&Header, kProjectEventTableSwitchAt, Spec.ulEventTableSwitch);
    PutFixtureWord(&Header, kProjectDataOffsetAt, Data.empty() ? 0 : kProjectHeaderBytes);
    PutFixtureWord(&Header, kProjectDataSizeAt, u32(Data.size()));
    // Applied last, so a patch wins over any field set above, data offset and size included.
    for (const auto& [ulOffset, ulValue] : Spec.Patches)
        PutFixtureWord(&Header, ulOffset, ulValue);
    Header.insert(Header.end(), Data.begin(), Data.end());
    return Header;
}
