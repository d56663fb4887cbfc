/*
 * Serialises a BankSpec into one byte vector by appending the sections in file order; no section
 * offsets are stored, so a reader has to derive them from the header's counts and sizes. BankEvent
 * and BankSilenceRecord make rows of the exact table sizes, which a caller puts in the spec before
 * calling BuildBankFile.
 */
#include "tools/sound_fixtures/bank_builder.h"
#include "tools/sound_fixtures/project_builder.h"

#include <algorithm>
#include <cstring>

namespace
{
// Keeps table rows at a fixed stride whatever the input length: a 10-byte event gets 62 zero
// bytes, a 100-byte one loses its last 28.
void AppendSized(std::vector<u8>* pOut, const std::vector<u8>& Bytes, u32 ulSize)
{
    const size_t At = pOut->size();
    pOut->resize(At + ulSize, 0);
    std::memcpy(pOut->data() + At, Bytes.data(), std::min<size_t>(Bytes.size(), ulSize));
}
} // namespace

std::vector<u8> BuildBankFile(const BankSpec& Spec)
{
    std::vector<u8> Out(kBankHeaderBytes, 0);
    const u32 a7_ulHeader[7] = {
        Spec.ulVersion,        u32(Spec.Events.size()), u32(Spec.Records.size()), u32(Spec.SubBlocks.size()),
        u32(Spec.Data.size()), Spec.a2_ulAllocation[0], Spec.a2_ulAllocation[1]};
    for (u32 i = 0; i < 7; ++i)
        PutFixtureWord(&Out, 4 * i, a7_ulHeader[i]);
    for (const std::vector<u8>& Event : Spec.Events)
        AppendSized(&Out, Event, kBankEventBytes);
    for (const std::vector<u8>& Record : Spec.Records)
        AppendSized(&Out, Record, kBankRecordBytes);
    Out.insert(Out.end(), Spec.Data.begin(), Spec.Data.end());
    // Entries carry no offset, so the contents below must follow in this same order.
    for (const BankSubBlockSpec& Block : Spec.SubBlocks)
    {
        const size_t At = Out.size();
        Out.resize(At + 8, 0);
        PutFixtureWord(&Out, u32(At), u32(Block.lKind));
        PutFixtureWord(&Out, u32(At + 4), u32(Block.Bytes.size()));
    }
    for (const BankSubBlockSpec& Block : Spec.SubBlocks)
        Out.insert(Out.end(), Block.Bytes.begin(), Block.Bytes.end());
    return Out;
}

std::vector<u8> BankEvent(u32 ulId, s32 lType, u32 ulTarget)
{
    std::vector<u8> Event(kBankEventBytes, 0);
    PutFixtureWord(&Event, 0, ulId);
    PutFixtureWord(&Event, 4, u32(lType));
    PutFixtureWord(&Event, 8, ulTarget);
    return Event;
}

std::vector<u8> BankSilenceRecord(u32 ulId, float fDuration)
{
    std::vector<u8> Record(kBankRecordBytes, 0);
    PutFixtureWord(&Record, 0, ulId);
    PutFixtureWord(&Record, 4, 8);
    // Copies the bits, not the number: 0.5f is stored as 0x3F000000.
    u32 ulDuration;
    std::memcpy(&ulDuration, &fDuration, 4);
    PutFixtureWord(&Record, 28, ulDuration);
    return Record;
}
