// The framework's data classes: the player info's construction and field
// order, and the destructors that return the strings and arrays of the
// player info, the note (last declared first), the training data and the
// transmission record.
#include "framework/player/player_info.h"

#include "framework/tests/support/free_recorder.h"
#include "framework/tests/support/framework_world.h"

#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// An instantiable player information, made by the tests both in raw memory and as a named object.
class ATestEPlayerInfo : public TNeutralActorSlots<AEPlayerInfo>
{
    DECLARE_CLASS(ATestEPlayerInfo, AEPlayerInfo, 0, Core)
public:
    ATestEPlayerInfo() {}
};

// Reads a member pointer's bits as a byte offset, which is how the Itanium C++ ABI represents a
// pointer to a data member. The cast compiles only while both types have the same size. It serves
// classes with bases and virtual functions, for which offsetof is only conditionally supported.
template <class T, class M> size_t OffsetOfMember(M T::*Member)
{
    return size_t(std::bit_cast<std::ptrdiff_t>(Member));
}

class TarsisDataClasses : public ObjectSystemTest
{
protected:
    UPackage* Pkg() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("DataClasses", 1)); }
    // Creates a named object in the test's package, so that DeleteObject can later destroy it like
    // any other object.
    template <class T> T* Make(const char* Name) { return new (Pkg(), FName::FromText(Name, 1)) T; }
};

TEST_F(TarsisDataClasses, ThePlayerInfoConstructsItsNamesAndStrings)
{
    alignas(16) u8 Memory[sizeof(ATestEPlayerInfo)];
    // The memory is filled with a pattern first, so a name or string that the constructor leaves
    // untouched shows up as 0xCD bytes instead of passing as a lucky zero.
    std::memset(Memory, 0xCD, sizeof(Memory));
    ATestEPlayerInfo* Info = new (Memory) ATestEPlayerInfo;
    const FName None(NAME_None);
    EXPECT_EQ(Info->MapLabel, None);
    for (FName Name : {Info->Tag, Info->ScriptNames[0], Info->ScriptNames[1], Info->ScriptNameC,
                       Info->GroupMemberName, Info->AttachBone, Info->EventNameA, Info->EventNameB})
        EXPECT_EQ(Name, None);
    // A constructed string is empty but still readable: dereferencing it gives a valid text of no
    // characters.
    EXPECT_EQ(Info->PlayerName.Len(), 0);
    for (const FString& Text : Info->PlayerStringsC)
        EXPECT_STREQ(*Text, "");
    EXPECT_STREQ(*Info->PlayerText, "");

    // The script class lays its data out in this order.
    EXPECT_EQ(OffsetOfMember(&AEPlayerInfo::PlayerName), sizeof(AActor));
    EXPECT_LT(OffsetOfMember(&AEPlayerInfo::BrightnessSetting),
              OffsetOfMember(&AEPlayerInfo::PlayerStringsA));
    // From FNA on the fields are four bytes each: the four counters at 0 to 12, NOISYN at 16,
    // PlayStartTime at 24 and MapLabel at 28. Inserting or reordering a field in this run breaks
    // the sums.
    const size_t Stats = OffsetOfMember(&AEPlayerInfo::FNA);
    EXPECT_EQ(OffsetOfMember(&AEPlayerInfo::NBKL), Stats + 12);
    EXPECT_EQ(OffsetOfMember(&AEPlayerInfo::NOISYN), Stats + 16);
    EXPECT_EQ(OffsetOfMember(&AEPlayerInfo::PlayStartTime), Stats + 24);
    EXPECT_EQ(OffsetOfMember(&AEPlayerInfo::MapLabel), Stats + 28);
    EXPECT_LT(OffsetOfMember(&AEPlayerInfo::MapId), Stats);
    // The flags and the name take four bytes each, so NoteId and Priority follow without a gap.
    EXPECT_EQ(OffsetOfMember(&UENote::NoteId), OffsetOfMember(&UENote::NoteFlags) + 4);
    EXPECT_EQ(OffsetOfMember(&UENote::Priority), OffsetOfMember(&UENote::NoteId) + 4);
}

TEST_F(TarsisDataClasses, DestroyingThePlayerInfoReturnsItsStrings)
{
    ATestEPlayerInfo* Info = Make<ATestEPlayerInfo>("Info");
    Info->PlayerName = "Player";
    // One entry of an array is enough to show that the destructor reaches the array's elements,
    // not just the single strings.
    Info->PlayerStringsA[2] = "A2";
    Info->PlayerStringsC[12] = "C12";
    Info->PlayerText = "Text";
    // The addresses are taken while the object lives, because its strings cannot be asked once it
    // is deleted.
    std::vector<const void*> Storage = {*Info->PlayerName, *Info->PlayerStringsA[2],
                                        *Info->PlayerStringsC[12], *Info->PlayerText};
    // Created after the strings are filled, so that blocks freed while assigning them are not
    // counted.
    FFreeRecorder Recorder;
    UObject::DeleteObject(Info, 3);
    for (const void* Block : Storage)
        EXPECT_TRUE(Recorder.WasFreed(Block));
}

TEST_F(TarsisDataClasses, ANoteReturnsItsEightStringsLastFirst)
{
    UENote* Note = Make<UENote>("Note");
    EXPECT_EQ(Note->NoteId, FName(NAME_None));
    // Listed in the order of declaration, which the comparison of neighbours below depends on.
    FString* Strings[] = {&Note->NoteTextA,   &Note->NoteTextB,     &Note->NoteSection, &Note->NoteKey,
                          &Note->NotePackage, &Note->ShrinkSection, &Note->ShrinkKey,   &Note->ShrinkPackage};
    std::vector<const void*> Storage;
    for (s32 i = 0; i < 8; i++)
    {
        *Strings[i] = ("Note" + std::to_string(i)).c_str();
        Storage.push_back(**Strings[i]);
    }
    FFreeRecorder Recorder;
    UObject::DeleteObject(Note, 3);
    // -1 stands for a block that was never freed. This is ruled out for all eight first, since a
    // -1 would make the order comparison meaningless.
    for (s32 i = 0; i < 8; i++)
        ASSERT_NE(Recorder.FreeOrder(Storage[i]), -1) << i;
    // C++ destroys members in reverse order of declaration, so string 7 is freed first and string
    // 0 last: each one has a higher position than its successor.
    for (s32 i = 0; i < 7; i++)
        EXPECT_GT(Recorder.FreeOrder(Storage[i]), Recorder.FreeOrder(Storage[i + 1])) << i;
}

TEST_F(TarsisDataClasses, TrainingDataAndTransmissionsReturnTheirStorage)
{
    UETrainingData* Training = Make<UETrainingData>("Training");
    Training->TrainingText = "Lesson";
    // Filling the array gives it a storage block of its own, whose address is checked along with
    // the strings.
    for (s32 i = 0; i < 10; i++)
        Training->TrainingEntries.AddItem(i);
    UETransmissionObj* Transmission = Make<UETransmissionObj>("Transmission");
    Transmission->TransmissionTextA = "Hello";
    Transmission->TransmissionTextB = "There";
    const std::vector<const void*> Storage = {*Training->TrainingText, Training->TrainingEntries.GetData(),
                                              *Transmission->TransmissionTextA,
                                              *Transmission->TransmissionTextB};
    // One recorder covers both deletions, so the four blocks can be checked together afterwards.
    FFreeRecorder Recorder;
    UObject::DeleteObject(Training, 3);
    UObject::DeleteObject(Transmission, 3);
    for (const void* Block : Storage)
        EXPECT_TRUE(Recorder.WasFreed(Block));
}

} // namespace
