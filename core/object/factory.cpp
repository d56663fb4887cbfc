// Factories and object import.
#include "core/object/factory.h"
#include "core/text/output_device.h"

#include "core/io/file_manager.h"
#include "core/text/localize.h"
#include "core/text/parse.h"
#include "core/object/properties.h"
#include "core/base/runtime_helpers.h"
#include "core/object/utility_classes.h"

#include <cstddef>
#include <utility>

namespace
{
// Byte distance from Object to Member. Member has to lie inside Object, since the result is used
// as a property offset.
s32 FactoryOffsetIn(const void* Object, const void* Member)
{
    return s32(static_cast<const u8*>(Member) - static_cast<const u8*>(Object));
}

FName FactoryName(const char* Text)
{
    return FName::FromText(Text, 1);
}

// The constructor runs during static initialisation, so the getter slots are filled before main
// begins. It stores only the getters' addresses, so no class object is built at that point.
struct FFactoryClassesInstaller
{
    FFactoryClassesInstaller() { appInstallFactoryClasses(); }
} GFactoryClassesInstaller;

// In-place ascending sort, which does nothing for a count of 0 or 1. Equal priorities can change
// places: 2a, 2b, 1 becomes 1, 2b, 2a, because the first swap carries 2a to the end.
void SelectionSort(UFactory** F, s32 Count)
{
    for (s32 i = 0; i + 1 < Count; i++)
    {
        s32 Best = i;
        for (s32 j = i + 1; j < Count; j++)
            if (F[j]->ImportPriority < F[Best]->ImportPriority) Best = j;
        if (Best != i) std::swap(F[i], F[Best]);
    }
}

// Imports through one candidate; none when it does not apply or its read fails.
UObject* TryFactory(UFactory* Factory, UObject* Owner, UClass* InClass, UObject* InOuter, FName InName,
                    u32 Flags, const char* FileName, FFeedbackContext* Warn)
{
    // An empty name asks for a new object and a non-empty one for an import. A factory with
    // FACTORY_CreatesNew answers only the first kind, and the others only the second. That flag is
    // tested first, so it wins over FACTORY_ReadsText.
    const bool NoFile = appStricmp(FileName, "") == 0;
    if (Factory->FactoryOptions & FACTORY_CreatesNew)
        return NoFile ? Factory->FactoryCreateNew(InClass, InOuter, InName, Flags, nullptr, Warn) : nullptr;
    if (NoFile) return nullptr;
    const char* Type = appFileExtension(FileName);
    if (Factory->FactoryOptions & FACTORY_ReadsText)
    {
        // Text lives only until this call returns, so the factory must copy what it keeps. Cursor
        // is a local too: how far the factory advances it is not passed on.
        FString Text;
        if (!LoadTextFile(Text, FileName, GFileManagerMain)) return nullptr;
        const char* Start = *Text;
        const char* Cursor = Start;
        return Factory->FactoryCreateText(Owner, InClass, InOuter, InName, Flags, nullptr, Type, &Cursor,
                                          Start + Text.Len(), Warn);
    }
    TArray<u8> Bytes;
    if (!LoadFileBytes(Bytes, FileName, GFileManagerMain)) return nullptr;
    // A terminating zero lets text-minded readers stop at the end.
    Bytes.AddItem(0);
    const u8* Cursor = Bytes.GetData();
    // The end pointer leaves out the added zero: a 3-byte file gives Num() 4 and an end at data +
    // 3. An empty file therefore gives a cursor equal to its end.
    return Factory->FactoryCreateBinary(InClass, InOuter, InName, Flags, nullptr, Type, &Cursor,
                                        Bytes.GetData() + Bytes.Num() - 1, Warn);
}
} // namespace

void appInstallFactoryClasses()
{
    GCoreStartupGetters[CORESLOT_Factory] = &UFactory::StaticClass;
    GCoreStartupGetters[CORESLOT_TextBufferFactory] = &UTextBufferFactory::StaticClass;
}

s32 CompareFactoryPriority(const UFactory* A, const UFactory* B)
{
    // Subtracting in 64 bits avoids signed overflow, and the clamp then keeps the sign in the s32
    // result. For priorities 0x7FFFFFFF and -1 the difference is 0x80000000, which is returned as
    // 0x7FFFFFFF.
    const s64 Difference = s64(A->ImportPriority) - s64(B->ImportPriority);
    return Difference > 0x7FFFFFFF ? 0x7FFFFFFF : Difference < -0x7FFFFFFF ? -0x7FFFFFFF : s32(Difference);
}

void appSortFactoriesByPriority(UFactory** F, s32 Count)
{
    // Quicksort on the middle element's priority, recursing into the smaller
    // side so the depth stays logarithmic; small ranges finish by selection.
    while (Count > 8)
    {
        // The priority is copied because the swaps below may move the middle element.
        const s32 Pivot = F[Count / 2]->ImportPriority;
        s32 i = 0;
        s32 j = Count - 1;
        while (i <= j)
        {
            // Both scans stop on a priority equal to the pivot. The pivot itself bounds the first
            // pass, and the elements already swapped bound the later ones, so no index check is
            // needed.
            while (F[i]->ImportPriority < Pivot)
                i++;
            while (F[j]->ImportPriority > Pivot)
                j--;
            if (i <= j) std::swap(F[i++], F[j--]);
        }
        // [0, j] holds priorities <= Pivot, [i, Count) >= Pivot.
        if (j + 1 < Count - i)
        {
            // With Count 20, j 4 and i 5, the left 5 elements are sorted by recursion and the loop
            // goes on with the right 15.
            appSortFactoriesByPriority(F, j + 1);
            F += i;
            Count -= i;
        }
        else
        {
            appSortFactoriesByPriority(F + i, Count - i);
            Count = j + 1;
        }
    }
    SelectionSort(F, Count);
}

// ---------------------------------------------------------------------------
// UFactory.

UFactory::UFactory()
{
    Description.Flags = 0;
    InContextCommand.Flags = 0;
    OutOfContextCommand.Flags = 0;
}

// Declares the members as properties of the class by their offset from this. Only addresses are
// taken here; no member value is read.
void UFactory::StaticConstructor()
{
    UClass* C = GetClass();
    new (C, FactoryName("Description"), OF_Public)
        UStrProperty(EC_CppProperty, FactoryOffsetIn(this, &Description), "", 0);
    new (C, FactoryName("InContextCommand"), OF_Public)
        UStrProperty(EC_CppProperty, FactoryOffsetIn(this, &InContextCommand), "", 0);
    new (C, FactoryName("OutOfContextCommand"), OF_Public)
        UStrProperty(EC_CppProperty, FactoryOffsetIn(this, &OutOfContextCommand), "", 0);
    UArrayProperty* FormatsProperty = new (C, FactoryName("Formats"), OF_Public)
        UArrayProperty(EC_CppProperty, FactoryOffsetIn(this, &Formats), "", 0);
    // The element property has the array property as its outer, and its offset is 0 because it
    // counts from the start of an element.
    if (FormatsProperty)
        new (FormatsProperty, FactoryName("StrProperty0"), OF_Public) UStrProperty(EC_CppProperty, 0, "", 0);
}

void UFactory::Serialize(FArchive& Ar)
{
    UObject::Serialize(Ar);
    // Loading and saving archives skip the two class references here; other archives, such as ones
    // that walk references, do visit them. The locals are written back so that a reference changed
    // by the archive is kept.
    if (!Ar.IsLoading() && !Ar.IsSaving())
    {
        UObject* Produced = reinterpret_cast<UObject*>(ProducedClass);
        UObject* ContextRef = reinterpret_cast<UObject*>(ContextClassRef);
        Ar.SerializeObjectRef(Produced);
        Ar.SerializeObjectRef(ContextRef);
        ProducedClass = static_cast<UClass*>(Produced);
        ContextClassRef = static_cast<UClass*>(ContextRef);
    }
}

// Makes one temporary factory per suitable class, tries them from the lowest ImportPriority
// upwards and returns the first object produced. A null InClass matches no factory, so the result
// is then null.
UObject* UFactory::ImportObjectFromFile(UObject* Owner, UClass* InClass, UObject* InOuter, FName InName,
                                        u32 Flags, const char* FileName, FFeedbackContext* Warn)
{
    if (!FileName) FileName = "";
    // One factory of every factory class that makes InClass (or a super
    // class of it) and is among the candidates of the automatic choice.
    UClass* FactoryClass = UFactory::StaticClass();
    TArray<UFactory*> Candidates;
    // CreateObject may add to this table during the walk. The new entries are factories, not
    // classes, so the cast passes over them.
    for (s32 i = 0; i < GObjectTable.Num(); i++)
    {
        UClass* Class = UClass::CastObject(GObjectTable[i]);
        if (!Class || !Class->IsChildOf(FactoryClass)) continue;
        // Default data carries the class object's virtual table, not a
        // factory's: its values are read through the bytes.
        const UObject* Default = Class->GetDefaultObject();
        if (!Default) continue;
        UClass* Produced = appObjectField(Default, &UFactory::ProducedClass);
        // A factory that produces UTextBuffer qualifies for UTextBuffer and its subclasses, but
        // not for a super class of it.
        if (!Produced || !InClass || !InClass->IsChildOf(Produced)) continue;
        // A negative priority keeps a factory class out of the automatic choice; 0 still takes
        // part.
        if (appObjectField(Default, &UFactory::ImportPriority) < 0) continue;
        if (UFactory* Made =
                static_cast<UFactory*>(::CreateObject<UObject>(Class, OUTER_Transient, FName(NAME_None), 0)))
            Candidates.AddItem(Made);
    }
    appSortFactoriesByPriority(Candidates.GetData(), Candidates.Num());

    UObject* Result = nullptr;
    for (s32 i = 0; i < Candidates.Num() && !Result; i++)
        Result = TryFactory(Candidates[i], Owner, InClass, InOuter, InName, Flags, FileName, Warn);

    // Every candidate is deleted, including those never tried, so a produced object must not
    // depend on its factory.
    for (s32 i = 0; i < Candidates.Num(); i++)
        UObject::DeleteObject(Candidates[i], 3);

    // Reached both when no class qualified and when every candidate returned null; the message
    // does not tell the two apart.
    if (!Result && Warn)
    {
        // The text comes from the disc: only its "%s" place is filled.
        char Text[1024];
        appFillPlaceholders(Text, sizeof(Text), LocalizeError("NoFindImport", "Core"), &FileName, 1);
        Warn->Serialize(Text, FName(NAME_Log));
    }
    return Result;
}

// ---------------------------------------------------------------------------
// UTextBufferFactory.

void UTextBufferFactory::StaticConstructor()
{
    // Runs on default data, which is no constructed factory: written through the bytes.
    appObjectField(this, &UTextBufferFactory::ProducedClass) = UTextBuffer::StaticClass();
    // A reference into the default data, so the assignment below changes the stored options and
    // leaves the other flag bits as they were.
    u32& Options = appObjectField(this, &UTextBufferFactory::FactoryOptions);
    Options = (Options & ~u32(FACTORY_CreatesNew)) | FACTORY_ReadsText;
    appObjectField(this, &UTextBufferFactory::Formats).AddItem(FString("txt;Text files"));
}

// Makes a UTextBuffer whatever InClass asks for. The text is taken up to its terminating zero, not
// to BufferEnd, and a null buffer gives empty text.
UObject* UTextBufferFactory::FactoryCreateText(UObject* Owner, UClass* InClass, UObject* InOuter,
                                               FName InName, u32 Flags, UObject* Context, const char* Type,
                                               const char** Buffer, const char* BufferEnd,
                                               FFeedbackContext* Warn)
{
    (void)Owner, (void)Context, (void)Type, (void)BufferEnd, (void)Warn;
    (void)InClass;
    UObject* Memory = UObject::AllocateObject(UTextBuffer::StaticClass(), InOuter, InName, Flags, nullptr,
                                              GErrorDevice, nullptr, 0);
    if (!Memory) return nullptr;
    // AllocateObject supplies the memory under the given name and outer; the constructor then runs
    // in place on that same block.
    UTextBuffer* Text = new (static_cast<void*>(Memory)) UTextBuffer(nullptr);
    Text->BufferText = Buffer && *Buffer ? *Buffer : "";
    return Text;
}
