/*
 * Tests importing objects from files through factories, using four small factory classes whose
 * create calls append to GCalls, so that a test can compare the exact sequence of attempts. Each
 * factory states what it produces, which options it has and its priority in StaticConstructor, and
 * ImportObjectFromFile chooses and orders its candidates from those values. The fixture empties
 * the records and touches the factory classes before each test, because the import is never told
 * which factory to use. The last test leaves the object system aside and checks the priority sort
 * on bare factories.
 */
#include "core/object/factory.h"

#include "core/text/localize.h"
#include "core/object/utility_classes.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/tests/support/object_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// What the test factories saw, in call order.
std::vector<std::string> GCalls;
// Bytes handed to the binary factory, including the one that BufferEnd points at.
std::vector<u8> GBytesSeen;

class UImported : public UObject
{
    DECLARE_CLASS(UImported, UObject, 0, Core)
    UImported() {}
};
// Requested by the first test although the factories declare UImported, which shows that a factory
// for a parent class also serves a request for its child.
class UImportedChild : public UImported
{
    DECLARE_CLASS(UImportedChild, UImported, 0, Core)
    UImportedChild() {}
};

// Creates a UImported whatever class was requested, which is why the first test checks its result
// against the parent class.
UImported* Make(UObject* Outer, FName Name)
{
    return ::CreateObject<UImported>(UImported::StaticClass(), Outer, Name, 0);
}

// Reads bytes; priority 5.
class UBytesFactory : public UFactory
{
    DECLARE_CLASS(UBytesFactory, UFactory, 0, Core)
    UBytesFactory() {}
    void StaticConstructor()
    {
        // FactoryOptions is not set here, so the import calls this factory through
        // FactoryCreateBinary and not through the text or create-new methods.
        appObjectField(this, &UBytesFactory::ProducedClass) = UImported::StaticClass();
        appObjectField(this, &UBytesFactory::ImportPriority) = 5;
    }
    UObject* FactoryCreateBinary(UClass*, UObject* InOuter, FName InName, u32, UObject* Context,
                                 const char* Type, const u8** Buffer, const u8* BufferEnd,
                                 FFeedbackContext*) override
    {
        // Type is the file's extension, so thing.dat is recorded as "bytes:dat". A context object
        // would add ":context", so an entry without it shows that the context was null.
        GCalls.push_back(std::string("bytes:") + Type + (Context ? ":context" : ""));
        // The end of an assign range is exclusive, so BufferEnd + 1 takes in the zero that the
        // importer puts after the data. A four-byte file is recorded as five bytes.
        GBytesSeen.assign(*Buffer, BufferEnd + 1);
        return Make(InOuter, InName);
    }
};

// Reads text but declines; priority 1, so it is tried before the bytes.
class UDecliningTextFactory : public UFactory
{
    DECLARE_CLASS(UDecliningTextFactory, UFactory, 0, Core)
    UDecliningTextFactory() {}
    void StaticConstructor()
    {
        appObjectField(this, &UDecliningTextFactory::ProducedClass) = UImported::StaticClass();
        appObjectField(this, &UDecliningTextFactory::FactoryOptions) = FACTORY_ReadsText;
        appObjectField(this, &UDecliningTextFactory::ImportPriority) = 1;
    }
    UObject* FactoryCreateText(UObject*, UClass*, UObject*, FName, u32, UObject*, const char*,
                               const char** Buffer, const char* BufferEnd, FFeedbackContext*) override
    {
        // Building the string from *Buffer stops at the first zero, so the file "ab\0c" is
        // recorded as "ab". The terminator is therefore checked separately at BufferEnd, the real
        // end of the data.
        GCalls.push_back("text:" + std::string(*Buffer) + (*BufferEnd == 0 ? ":terminated" : ""));
        // Null means declined: the import goes on to the next candidate, here the bytes factory.
        return nullptr;
    }
};

// Makes objects without a file; priority 3.
class UNewFactory : public UFactory
{
    DECLARE_CLASS(UNewFactory, UFactory, 0, Core)
    UNewFactory() {}
    void StaticConstructor()
    {
        appObjectField(this, &UNewFactory::ProducedClass) = UImported::StaticClass();
        appObjectField(this, &UNewFactory::FactoryOptions) = FACTORY_CreatesNew;
        // Lies between the text factory (1) and the bytes factory (5). Had the import not skipped
        // this factory for a named file, "new" would appear right after the text attempt.
        appObjectField(this, &UNewFactory::ImportPriority) = 3;
    }
    UObject* FactoryCreateNew(UClass*, UObject* InOuter, FName InName, u32, UObject*,
                              FFeedbackContext*) override
    {
        GCalls.push_back("new");
        return Make(InOuter, InName);
    }
};

// Out of the automatic choice, though it would accept anything.
class UHiddenFactory : public UFactory
{
    DECLARE_CLASS(UHiddenFactory, UFactory, 0, Core)
    UHiddenFactory() {}
    void StaticConstructor()
    {
        appObjectField(this, &UHiddenFactory::ProducedClass) = UImported::StaticClass();
        appObjectField(this, &UHiddenFactory::FactoryOptions) = FACTORY_ReadsText | FACTORY_CreatesNew;
        // The negative priority is what keeps the factory out. Merely sorted, -1 would come before
        // 1 and "hidden" would be the first entry in GCalls.
        appObjectField(this, &UHiddenFactory::ImportPriority) = -1;
    }
    UObject* FactoryCreateText(UObject*, UClass*, UObject* InOuter, FName InName, u32, UObject*, const char*,
                               const char**, const char*, FFeedbackContext*) override
    {
        GCalls.push_back("hidden");
        return Make(InOuter, InName);
    }
    UObject* FactoryCreateNew(UClass*, UObject* InOuter, FName InName, u32, UObject*,
                              FFeedbackContext*) override
    {
        GCalls.push_back("hidden");
        return Make(InOuter, InName);
    }
};

class FactoryTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        GCalls.clear();
        GBytesSeen.clear();
        for (UClass* C : {UBytesFactory::StaticClass(), UDecliningTextFactory::StaticClass(),
                          UNewFactory::StaticClass(), UHiddenFactory::StaticClass()})
            ASSERT_NE(C, nullptr);
    }

    // Counts the factories still in the object table, passing over empty slots and objects that
    // carry OF_ClassObjectBit. Zero after an import shows that the instances it worked with are
    // gone, on success as well as on failure.
    s32 LiveFactories()
    {
        s32 Count = 0;
        for (UObject* O : GObjectTable)
            if (O && O->IsA(UFactory::StaticClass()) && !(O->ObjectFlags & OF_ClassObjectBit)) Count++;
        return Count;
    }

    // Must be declared before UseFiles, which is built from it and destroyed before it.
    FMemoryFileManager Files;
    ScopedMainFileManager UseFiles{Files};
    FCapturingAnsiFeedback Feedback;
};

TEST_F(FactoryTest, CandidatesRunInPriorityOrderAndNeverOutliveTheImport)
{
    // The explicit length of 4 keeps the embedded zero; a plain literal would end the file after
    // "ab".
    Files.SetText("thing.dat", std::string("ab\0c", 4));
    UObject* Result = UFactory::ImportObjectFromFile(nullptr, UImportedChild::StaticClass(), OUTER_Transient,
                                                     FName::FromText("Made", 1), 0, "thing.dat", &Feedback);
    ASSERT_NE(Result, nullptr);
    EXPECT_TRUE(Result->IsA(UImported::StaticClass()));
    EXPECT_STREQ(Result->GetName(), "Made");
    // The creates-new factory is skipped with a file name; the hidden one is
    // never asked; every factory gets no context.
    EXPECT_EQ(GCalls, (std::vector<std::string>{"text:ab:terminated", "bytes:dat"}));
    // The byte buffer is the file plus one terminating zero.
    EXPECT_EQ(GBytesSeen, (std::vector<u8>{'a', 'b', 0, 'c', 0}));
    EXPECT_EQ(LiveFactories(), 0);
    EXPECT_TRUE(Feedback.Lines.empty());
}

TEST_F(FactoryTest, EmptyFileNameTriesOnlyFactoriesThatCreateNew)
{
    // An empty name and a null name must behave alike. The record is cleared on each pass, or the
    // second one would find "new" twice.
    for (const char* Name : {"", static_cast<const char*>(nullptr)})
    {
        GCalls.clear();
        UObject* Result = UFactory::ImportObjectFromFile(nullptr, UImported::StaticClass(), OUTER_Transient,
                                                         FName(NAME_None), 0, Name, &Feedback);
        EXPECT_NE(Result, nullptr);
        EXPECT_EQ(GCalls, std::vector<std::string>{"new"});
    }
    EXPECT_EQ(LiveFactories(), 0);
}

TEST_F(FactoryTest, MissingFileOrUnproducedClassReportsNoImport)
{
    UObject* Result = UFactory::ImportObjectFromFile(nullptr, UImported::StaticClass(), OUTER_Transient,
                                                     FName(NAME_None), 0, "absent.dat", &Feedback);
    EXPECT_EQ(Result, nullptr);
    // The missing file ends the import before any create method is called.
    EXPECT_TRUE(GCalls.empty());
    ASSERT_EQ(Feedback.Lines.size(), 1u);
    // The localised message is looked up; with no localisation file it comes
    // back as its marker, and the file name is not lost either way.
    EXPECT_NE(Feedback.Lines[0].find("NoFindImport"), std::string::npos);

    Feedback.Lines.clear();
    // This time the file exists, but no factory produces a UPackage, so the import fails for want
    // of a candidate.
    Files.SetText("thing.dat", "x");
    EXPECT_EQ(UFactory::ImportObjectFromFile(nullptr, UPackage::StaticClass(), OUTER_Transient,
                                             FName(NAME_None), 0, "thing.dat", &Feedback),
              nullptr);
    EXPECT_TRUE(GCalls.empty());
    EXPECT_EQ(Feedback.Lines.size(), 1u);
    EXPECT_EQ(LiveFactories(), 0);
}

TEST_F(FactoryTest, TextFilesImportIntoTextBuffers)
{
    const UObject* Defaults = UTextBufferFactory::StaticClass()->GetDefaultObject();
    ASSERT_NE(Defaults, nullptr);
    EXPECT_EQ(appObjectField(Defaults, &UFactory::ProducedClass), UTextBuffer::StaticClass());
    // Masking with both bits checks that text reading is on and creating new is off, while leaving
    // other options free.
    EXPECT_EQ(appObjectField(Defaults, &UFactory::FactoryOptions) & (FACTORY_CreatesNew | FACTORY_ReadsText),
              u32(FACTORY_ReadsText));
    const TArray<FString>& Formats = appObjectField(Defaults, &UFactory::Formats);
    ASSERT_EQ(Formats.Num(), 1);
    EXPECT_STREQ(*Formats[0], "txt;Text files");

    // The line break is part of the check: the carriage return has to reach BufferText unchanged.
    Files.SetText("notes.txt", "first line\r\nsecond");
    UTextBuffer* Text =
        ImportObject<UTextBuffer>(UObject::FindOrCreatePackage(nullptr, FName::FromText("P", 1)),
                                  FName::FromText("Notes", 1), 0, "notes.txt", &Feedback);
    ASSERT_NE(Text, nullptr);
    EXPECT_EQ(Text->GetClass(), UTextBuffer::StaticClass());
    EXPECT_STREQ(Text->GetName(), "Notes");
    EXPECT_STREQ(Text->GetOuter()->GetName(), "P");
    EXPECT_STREQ(*Text->BufferText, "first line\r\nsecond");
    EXPECT_EQ(LiveFactories(), 0);
}

TEST(FactorySort, OrdersByPriorityAtEverySize)
{
    // Sizes around the selection cut-off and beyond, with many ties.
    for (s32 Count : {0, 1, 2, 8, 9, 17, 100})
    {
        std::vector<s32> Priorities;
        // 7919 leaves 2 when divided by 13, so the values run -3, -1, 1, 3, 5, 7, 9, -2, 0 and so
        // on, repeating after 13 items. Ties therefore occur only at sizes 17 and 100.
        for (s32 i = 0; i < Count; i++)
            Priorities.push_back((i * 7919) % 13 - 3);
        struct FFake
        {
            // Raw storage in which a UFactory is built in place, so the sort can be tested without
            // creating real objects.
            alignas(UFactory) u8 Bytes[sizeof(UFactory)];
        };
        // Allocated once at full size, because List holds pointers into it that a later growth
        // would break.
        std::vector<FFake> Memory(static_cast<size_t>(Count));
        std::vector<UFactory*> List;
        for (s32 i = 0; i < Count; i++)
        {
            UFactory* F = new (Memory[size_t(i)].Bytes) UFactory;
            F->ImportPriority = Priorities[size_t(i)];
            List.push_back(F);
        }
        appSortFactoriesByPriority(List.data(), Count);
        for (s32 i = 1; i < Count; i++)
            EXPECT_LE(List[size_t(i - 1)]->ImportPriority, List[size_t(i)]->ImportPriority) << Count;
        // The order check alone would accept a list in which one factory had overwritten another.
        // Comparing with the sorted input shows that no priority was lost or doubled.
        std::vector<s32> Sorted;
        for (UFactory* F : List)
            Sorted.push_back(F->ImportPriority);
        std::sort(Priorities.begin(), Priorities.end());
        EXPECT_EQ(Sorted, Priorities) << Count;
    }
}
} // namespace
