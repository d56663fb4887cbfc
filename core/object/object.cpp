// Objects: the object table, the name hash, allocation, registration, start-up
// and the look-up helpers.
#include "core/object/object.h"

#include "core/object/class.h"
#include "core/text/config_cache.h"
#include "core/object/properties.h"
#include "core/base/launcher_services.h"
#include "core/text/localize.h"
#include "core/text/output_device.h"
#include "core/text/parse.h"
#include "core/base/runtime_helpers.h"
#include "core/package/linker.h"
#include "core/script/script.h"
#include "core/base/address_word.h"
#include "core/base/trace.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

// Objects are kept findable in two ways at once: by number through this table and by name through
// hash chains linked by HashNext. Native objects constructed before start-up wait in a queue, with
// raw text pointers in their Name and Outer fields, until StartObjectSystem registers them. Later
// objects pass through AllocateObject, which fills the header and the property values and enters
// the object in table and hash before its constructor runs. The destructor undoes both entries and
// frees the slot, and replacing an object reuses its address and its index.
TArray<UObject*> GObjectTable;
// Table slots emptied by destructors. The list is used last in, first out, and AllocateObject
// depends on that order when it replaces an object.
TArray<s32> GFreeObjectIndices;
// The bucket is the name's index masked with OBJECT_HASH_BUCKETS - 1, so the bucket count has to
// be a power of two.
UObject* GObjectNameHash[OBJECT_HASH_BUCKETS];

// Allocation fills the header before the class constructor runs.
#define OBJECT_HEADER(Object, Field) appObjectField(Object, &UObject::Field)

// Head of the queue of native objects constructed before start-up. It borrows HashNext, which is
// free until the object enters the name hash.
UObject* GPendingRegistrations = nullptr;
TArray<UObject*> GRegistrationBatch;
// Above zero while RegisterPendingObjects runs. During that time AllocateObject accepts classes
// that have no table index yet.
s32 GRegistrationDepth = 0;
s32 GObjectSystemStarted = 0;
UPackage* GTransientPackage = nullptr;
// The next number handed out as a name when g_bNoFName is set and names have no text to build on.
s32 GNextHashedUniqueName = 1000;
s32 GNoPurge = 0;

// Getters for the start-up slots that StartObjectSystem leaves null in its own list; a slot left
// null in both is passed over.
UClass* (*GCoreStartupGetters[CORESLOT_Count])() = {};

namespace
{
// The load hook until a loader installs its own: it finds only what is already in memory and
// ignores the file name and the flags.
UObject* FindInMemory(UClass* InClass, UObject* InOuter, const char* Path, const char*, u32)
{
    // This moves InOuter down to the innermost outer and Path on to the last part, which the
    // search below then uses.
    if (!UObject::ResolveDottedName(InOuter, Path, 0, 1)) return nullptr;
    return UObject::FindObject(InClass, InOuter, FName::FromText(Path, 0), 0);
}
void NoConfig(UObject*) {}
void FreeStateFrame(FObjectStateFrame* Frame)
{
    GAllocator->Free(Frame);
}
void* NoDllExport(UPackage*, const char*, s32)
{
    return nullptr;
}

// Every native class-object slot, so a restart can forget them.
constexpr s32 kMaxClassSlots = 4096;
UClass** GClassSlots[kMaxClassSlots];
s32 GClassSlotCount = 0;

// A class counts as a child of itself. A null C or a null Base gives false, because the walk ends
// at null before comparing it.
bool ClassIsChildOf(const UClass* C, const UClass* Base)
{
    for (; C; C = static_cast<const UClass*>(C->SuperField))
        if (C == Base) return true;
    return false;
}
// Core's localised text Key to Out, its "%s" places filled with Texts: the
// text comes from the disc, so nothing else in it is a format.
void PrintCoreText(FOutputDevice* Out, const char* Key, std::initializer_list<const char*> Texts)
{
    char Text[1024];
    appFillPlaceholders(Text, sizeof(Text), LocalizeError(Key, "Core"), Texts.begin(), s32(Texts.size()));
    // Out may be null; the text is then built and dropped.
    if (Out) Out->Serialize(Text, FName(NAME_Log));
}
} // namespace

// The hooks start with stand-alone defaults, so this code can call them without a null test before
// other layers put theirs in.
UObject* (*GLoadObjectHook)(UClass*, UObject*, const char*, const char*, u32) = FindInMemory;
void (*GLoadConfigHook)(UObject*) = NoConfig;
void (*GLoadLocalizedHook)(UObject*) = NoConfig;
void (*GDeleteStateFrameHook)(FObjectStateFrame*) = FreeStateFrame;
void* (*GDllExportHook)(UPackage*, const char*, s32) = NoDllExport;

void appRememberClassSlot(UClass** Slot)
{
    // The slot array has a fixed size, so more than kMaxClassSlots registrations without a
    // ForgetObjectSystem between them fail here.
    check(GClassSlotCount < kMaxClassSlots);
    GClassSlots[GClassSlotCount++] = Slot;
}

// ---------------------------------------------------------------------------
// Construction.

UObject::UObject(ENativeConstructor, const char* InName, const char* InPackageName, u32 InFlags)
    : Index(-1), HashNext(nullptr), StateFrame(nullptr), Linker(nullptr), LinkerIndex(-1),
      Outer(reinterpret_cast<UObject*>(const_cast<char*>(InPackageName))), ObjectFlags(InFlags | OF_Native),
      Name(FName::FromNumber(s32(appPointerToWord(InName)))), Reserved(0), HostPadding(0)
{
    // Class is set by the class's link step. Before start-up the object waits
    // in the pending queue, linked through HashNext.
    if (!GObjectSystemStarted)
    {
        // Pushed at the head, so the queue runs from the newest object to the oldest. Until
        // RegisterObject runs, Name holds the address of the name text and Outer that of the
        // package text; neither may be used as a name or an object before then.
        HashNext = GPendingRegistrations;
        GPendingRegistrations = this;
    }
}

UObject::~UObject()
{
    // An index of -1 means the object was never entered or is already out. After a critical error
    // the table and hash are left as they are, and AllocateObject checks for that case.
    if (Index != -1 && GObjectSystemStarted && !GCriticalError)
    {
        // Runs while the object is still in table and hash, so code called from here can still
        // look it up.
        DestroyOnce(this);
        // The bucket is found from Name, so Name must still be the one the object was entered
        // under.
        RemoveFromNameHash(this);
        GObjectTable[Index] = nullptr;
        // Appended last, where AllocateObject expects to find it when it takes the same index
        // back.
        GFreeObjectIndices.AddItem(Index);
        Index = -1;
    }
    // The state frame is released even for objects that never had a table entry.
    if (StateFrame)
    {
        GDeleteStateFrameHook(StateFrame);
        StateFrame = nullptr;
    }
}

void UObject::FreeObjectMemory(void* Memory)
{
    if (Memory) GAllocator->Free(Memory);
}

// Bit 1 of Flags also frees the memory. With any value lacking it, such as the 2 passed by
// AllocateObject, only the destructor runs and the storage stays for reuse.
void UObject::DeleteObject(UObject* Object, u32 Flags)
{
    if (!Object) return;
    Object->~UObject();
    if (Flags & 1) FreeObjectMemory(Object);
}

s32 UObject::ReservedQuery(s32, s32, void** Result)
{
    if (Result) *Result = nullptr;
    return 0;
}

bool UObject::IsA(const UClass* SomeBase) const
{
    return ClassIsChildOf(Class, SomeBase);
}

// An object is not in itself, since the walk starts at its outer. A null SomeOuter gives false,
// even for an outermost object.
bool UObject::IsIn(const UObject* SomeOuter) const
{
    for (UObject* O = Outer; O; O = O->Outer)
        if (O == SomeOuter) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Table and hash.

void UObject::AddToObjectTable(UObject* Object, s32 InIndex)
{
    // -1 asks for a slot to be chosen; any other value is the index of a replaced object, which
    // the new one takes over.
    if (InIndex == -1)
    {
        if (GFreeObjectIndices.Num())
        {
            // Freed slots are filled before the table grows, so an index may name a different
            // object later on.
            InIndex = GFreeObjectIndices.Last();
            GFreeObjectIndices.Remove(GFreeObjectIndices.Num() - 1);
        }
        else
            InIndex = GObjectTable.AddItem(nullptr);
    }
    GObjectTable[InIndex] = Object;
    OBJECT_HEADER(Object, Index) = InIndex;
    // Name must already be set, because the bucket is computed from it.
    AddToNameHash(Object);
}

void UObject::AddToNameHash(UObject* Object)
{
    // Head is a reference into the bucket array, so assigning it below updates the bucket. The
    // newest object comes first and is found first among equal matches.
    UObject*& Head = GObjectNameHash[OBJECT_HEADER(Object, Name).GetIndex() & (OBJECT_HASH_BUCKETS - 1)];
    OBJECT_HEADER(Object, HashNext) = Head;
    Head = Object;
}

void UObject::RemoveFromNameHash(UObject* Object)
{
    // Link points at the pointer that leads to the current object, so the head of a chain needs no
    // special case. Removing B from A, B, C writes C into A's HashNext. An object that is not in
    // the chain changes nothing.
    UObject** Link = &GObjectNameHash[Object->Name.GetIndex() & (OBJECT_HASH_BUCKETS - 1)];
    while (*Link)
    {
        if (*Link == Object)
            *Link = Object->HashNext;
        else
            Link = &(*Link)->HashNext;
    }
}

void UObject::AttachToLinker(UObject* Object, ULinkerLoad* InLinker, s32 InLinkerIndex)
{
    // The old linker is told first, while the object still holds the old index. The hook is null
    // until one is installed, and then nobody is told.
    if (Object->Linker && GDetachExportHook) GDetachExportHook(Object->Linker, Object->LinkerIndex);
    Object->Linker = InLinker;
    Object->LinkerIndex = InLinkerIndex;
}
void (*GDetachExportHook)(ULinkerLoad* Linker, s32 ExportIndex) = nullptr;

// Valid means that the table slot named by the object's index points back at this very object.
// Objects still waiting for registration have index -1 and fail.
bool UObject::IsValidObject(const UObject* Object)
{
    return Object && Object->Index >= 0 && Object->Index < GObjectTable.Num() &&
           GObjectTable[Object->Index] == Object;
}

// Null for an index out of range and also for a slot whose object has been destroyed.
UObject* UObject::GetIndexedObject(s32 InIndex)
{
    return InIndex >= 0 && InIndex < GObjectTable.Num() ? GObjectTable[InIndex] : nullptr;
}

// ---------------------------------------------------------------------------
// Allocation.

UObject* UObject::AllocateObject(UClass* InClass, UObject* InOuter, FName InName, u32 InFlags,
                                 UObject* Template, FOutputDevice* Error, void* CallerMemory,
                                 s32 CopySubobjects)
{
    if (!Error) Error = GErrorDevice;
    if (!InClass)
    {
        Error->Printf("Empty class for object %s", *InName);
        return nullptr;
    }
    // Registering an object may need a package before the package class itself has an index, so
    // the test is lifted while registration runs.
    if (InClass->Index == -1 && GRegistrationDepth == 0)
    {
        Error->Printf("Unregistered class for %s", *InName);
        return nullptr;
    }
    if (InClass->ClassFlags & CLASS_Abstract)
    {
        char NameText[NAME_SIZE];
        appStrncpy(NameText, *InName, NAME_SIZE);
        PrintCoreText(Error, "Abstract", {NameText, *InClass->Name});
        return nullptr;
    }
    // Only packages may stand outermost; objects of other classes need an outer.
    if (!InOuter && InClass != UPackage::StaticClass())
    {
        char ClassText[NAME_SIZE];
        appStrncpy(ClassText, *InClass->Name, NAME_SIZE);
        PrintCoreText(Error, "NotPackaged", {ClassText, *InName});
        return nullptr;
    }
    // ClassWithin names the class the outer must be or derive from. A null outer passes, which
    // after the test above can only happen for a package.
    if (InOuter && InClass->ClassWithin && !ClassIsChildOf(InOuter->Class, InClass->ClassWithin))
    {
        char T1[NAME_SIZE], T2[NAME_SIZE], T3[NAME_SIZE];
        appStrncpy(T1, *InClass->Name, NAME_SIZE);
        appStrncpy(T2, *InName, NAME_SIZE);
        appStrncpy(T3, InOuter->Class ? *InOuter->Class->Name : "None", NAME_SIZE);
        PrintCoreText(Error, "NotWithin", {T1, T2, T3, *InClass->ClassWithin->Name});
        return nullptr;
    }
    // Done after the checks above, so a refused request does not use up a number.
    if (InName.IsNone()) InName = GenerateUniqueName(InOuter, InClass);

    // The search takes InClass and its subclasses. An object of an unrelated class with the same
    // name and outer is not found, and both then exist side by side.
    UObject* Existing = FindObject(InClass, InOuter, InName, 0);
    bool WasClass = false;
    UClass* KeptWithin = nullptr;
    u16 KeptAbstract = 0;
    FClassConstructor KeptConstructor = nullptr;
    UObject* Object;
    s32 TableIndex = -1;
    if (!Existing)
    {
        // Memory given by the caller is used only for a new object; a replacement is built in the
        // old object's storage instead.
        Object = static_cast<UObject*>(
            CallerMemory ? CallerMemory : GAllocator->Malloc(u32(InClass->GetStructSize()), *InName));
        if (!Object) return nullptr;
    }
    else
    {
        // Being native and the keep-on-replace bits pass from the old object to the new one,
        // whatever flags the caller gave.
        InFlags |= Existing->ObjectFlags & (OF_Native | OF_KeepOnReplace);
        // Address and index both stay the same, so pointers and indices held elsewhere lead to the
        // new object.
        TableIndex = Existing->Index;
        if (UClass* OldClass = UClass::CastObject(Existing);
            OldClass && Existing->Class == UClass::StaticClass())
        {
            // The object replaced is itself a class. Its outer rule, abstract bit and constructor
            // would be lost when the values are filled in again, so they are put back at the end.
            WasClass = true;
            KeptWithin = OldClass->ClassWithin;
            KeptAbstract = OldClass->ClassFlags & CLASS_Abstract;
            KeptConstructor = OldClass->ClassConstructor;
        }
        // The destructor runs but the storage is kept, since 2 lacks the freeing bit.
        DeleteObject(Existing, 2);
        // The destructor has just appended the index to the free list, and it is taken off again
        // because the new object uses it. With index 57, 57 is appended, removed here, and slot 57
        // is filled by AddToObjectTable below.
        if (Existing->Index == -1)
            GFreeObjectIndices.Remove(GFreeObjectIndices.Num() - 1);
        else
            RemoveFromNameHash(Existing); // a critical error kept it in the table and hash
        Object = Existing;
    }
    if (InClass->ClassFlags & CLASS_Transient) InFlags |= OF_Transient;

    // No constructor has run yet, so each header field is written by hand. Class and Name must be
    // in place before the calls below, which read them.
    OBJECT_HEADER(Object, Index) = -1;
    OBJECT_HEADER(Object, HashNext) = nullptr;
    OBJECT_HEADER(Object, StateFrame) = nullptr;
    OBJECT_HEADER(Object, Linker) = nullptr;
    OBJECT_HEADER(Object, LinkerIndex) = -1;
    OBJECT_HEADER(Object, Outer) = InOuter;
    OBJECT_HEADER(Object, ObjectFlags) = InFlags;
    OBJECT_HEADER(Object, Name) = InName;
    OBJECT_HEADER(Object, Class) = InClass;
    OBJECT_HEADER(Object, Reserved) = 0u;
    OBJECT_HEADER(Object, HostPadding) = 0u;

    s32 Size = InClass->GetStructSize();
    // A template is taken to be at least as large as InClass. With none, the size passed is 0 and
    // the class's own defaults are used.
    InitPropertyValues(Object, Size, InClass, Template, Template ? Size : 0, Object, CopySubobjects);
    AddToObjectTable(Object, TableIndex);
    // Configuration comes after the defaults so that it overrides them, and localised text comes
    // after configuration.
    if (InClass->ClassFlags & CLASS_PerObjectConfig)
    {
        LoadConfig(Object);
        LoadLocalizedValues(Object);
    }
    if (WasClass)
    {
        // Not yet constructed as a class object: written through the bytes.
        appObjectField(Object, &UClass::ClassWithin) = KeptWithin;
        appObjectField(Object, &UClass::ClassConstructor) = KeptConstructor;
        // Or-ed in, so the abstract bit can be added here but is never cleared.
        appObjectField(Object, &UClass::ClassFlags) |= KeptAbstract;
    }
    // The object is in table and hash but not constructed; the caller still has to run a
    // constructor on it.
    return Object;
}

bool SerializeCheckedObjectRef(FArchive& Ar, UObject*& Ref, UClass* Class, const char* Field,
                               UClass* MetaClass)
{
    Ar.SerializeObjectRef(Ref);
    return CheckLoadedObjectRef(Ar, Ref, Class, Field, MetaClass);
}

bool CheckLoadedObjectRef(FArchive& Ar, UObject*& Ref, UClass* Class, const char* Field, UClass* MetaClass)
{
    // Only loaded references are checked. When not loading, and for an empty reference, the answer
    // is true and nothing changes.
    if (!Ar.IsLoading() || !Ref) return true;
    // A null Class accepts an object of any class.
    bool Accepted = !Class || Ref->IsA(Class);
    if (Accepted && MetaClass)
    {
        // With a MetaClass the reference must itself be a class, and one that is or derives from
        // MetaClass.
        UClass* AsClass = UClass::CastObject(Ref);
        Accepted = AsClass && AsClass->IsChildOf(MetaClass);
    }
    if (Accepted) return true;
    UObject* Found = Ref;
    // Cleared before the report, so the caller's field no longer holds the refused object; Found
    // keeps it for the message.
    Ref = nullptr;
    Ar.ReportRefusedReference(Field, Found, MetaClass ? MetaClass : Class);
    return false;
}

UObject* UObject::CreateObject(UClass* InClass, UObject* InOuter, FName InName, u32 InFlags,
                               UObject* Template, FOutputDevice* Error, s32 CopySubobjects)
{
    // A class with no constructor (one whose code was never bound) would hand
    // back memory with no virtual table: nothing is made.
    if (InClass && !InClass->ClassConstructor)
    {
        char ClassText[NAME_SIZE];
        appStrncpy(ClassText, *InClass->Name, NAME_SIZE);
        (Error ? Error : GErrorDevice)
            ->Printf("No constructor for class %s of object %s", ClassText, *InName);
        return nullptr;
    }
    UObject* Object =
        AllocateObject(InClass, InOuter, InName, InFlags, Template, Error, nullptr, CopySubobjects);
    // AllocateObject has reported its own failures, so a null is simply passed on.
    if (Object) ConstructKeepingPropertyValues(Object, InClass);
    return Object;
}

// Runs the class's constructor without losing the property values that
// allocation put in place (defaults, template, per-object configuration and
// localised values): C++ members such as strings and arrays would otherwise be
// reset to empty by their own constructors. Native members that are not
// properties keep what the constructor gave them. An empty string or array
// owns no storage, so writing the saved bytes back leaks nothing.
void UObject::ConstructKeepingPropertyValues(UObject* Object, UClass* InClass)
{
    // Only the values that C++ constructors reset are kept: those of the
    // class's constructor list (strings, arrays, maps and structures holding
    // them). A native constructor that sets a plain member keeps its value.
    s32 Total = 0;
    // Properties lying inside the UObject header are left out here and in the copying below. An
    // array of 4 elements of 16 bytes adds 64.
    for (UProperty* P = InClass->ConstructorLink; P; P = P->ConstructorLinkNext)
        if (P->Offset >= s32(sizeof(UObject))) Total += s32(P->ArrayDim) * s32(P->ElementSize);
    // Nothing needs saving, so the constructor can run directly.
    if (Total == 0)
    {
        InClass->ClassConstructor(Object);
        return;
    }
    alignas(16) u8 Local[512];
    TArray<u8> Heap;
    u8* Saved = Local;
    // Up to 512 bytes are kept on the stack. 40 elements of 16 bytes make 640 and go to the heap
    // array instead.
    if (Total > s32(sizeof(Local)))
    {
        Heap.Add(Total);
        Saved = Heap.GetData();
    }
    u8* Bytes = reinterpret_cast<u8*>(Object);
    // Saving and restoring use the same walk with the same skips, so At gives each property the
    // same place both times. The constructor must therefore leave the ConstructorLink list
    // unchanged.
    auto Move = [&](bool Save)
    {
        s32 At = 0;
        for (UProperty* P = InClass->ConstructorLink; P; P = P->ConstructorLinkNext)
        {
            if (P->Offset < s32(sizeof(UObject))) continue;
            const size_t Size = size_t(P->ArrayDim) * size_t(P->ElementSize);
            if (Save)
                std::memcpy(Saved + At, Bytes + P->Offset, Size);
            else
                std::memcpy(Bytes + P->Offset, Saved + At, Size);
            At += s32(Size);
        }
    };
    // The order matters: save, construct, then write back over the members the constructor has
    // just emptied.
    Move(true);
    InClass->ClassConstructor(Object);
    Move(false);
}

FName UObject::GenerateUniqueName(UObject* InOuter, UClass* InClass)
{
    // Without name texts the name is just the next number, and no search for a clash is made.
    if (g_bNoFName) return FName::FromNumber(GNextHashedUniqueName++);
    char Base[NAME_SIZE];
    appStrncpy(Base, *InClass->Name, NAME_SIZE);
    s32 Length = s32(std::strlen(Base));
    // Digits at the end are dropped so that they do not run into the new number: a class named
    // Light2 gives Light0, Light1 and so on.
    while (Length > 0 && Base[Length - 1] >= '0' && Base[Length - 1] <= '9')
        Base[--Length] = 0;
    u16 LocalCounter = InClass->UniqueNameCounter;
    for (;;)
    {
        // Before the main loop runs, the class's counter moves on with each try. While it runs, a
        // local copy counts instead, so each call starts from the same number and walks up to the
        // first free one. The counter is 16 bits wide, so 65535 is followed by 0.
        u16 Number = GMainLoopRunning ? LocalCounter++ : InClass->UniqueNameCounter++;
        char Digits[16];
        s32 DigitCount = std::snprintf(Digits, sizeof(Digits), "%i", s32(Number));
        char Candidate[NAME_SIZE];
        // The base is cut so that the whole name has at most 62 characters. With a base of 61 and
        // the number 123, 59 are kept and 3 digits follow.
        s32 Keep = Length < 62 - DigitCount ? Length : 62 - DigitCount;
        std::memcpy(Candidate, Base, size_t(Keep));
        // The extra byte copies the terminating zero.
        std::memcpy(Candidate + Keep, Digits, size_t(DigitCount) + 1);
        FName Result = FName::FromText(Candidate, 1);
        // The null class makes an object of any class in this outer count as a clash.
        if (!FindObject(nullptr, InOuter, Result, 0)) return Result;
    }
}

// ---------------------------------------------------------------------------
// Registration and start-up.

void UObject::RegisterObject()
{
    // Outer and Name still hold the text addresses stored by the native constructor. Running this
    // twice would read a real object and name as text; RegisterIfUnregistered prevents that by
    // testing the index.
    const char* PackageText = reinterpret_cast<const char*>(Outer);
    const char* NameText = appWordToPointer<const char>(Name.GetIndex());
    Outer = FindOrCreatePackage(nullptr, FName::FromText(PackageText, 1));
    Name = FName::FromText(NameText, 1);
    LinkerIndex = -1;
    // Comes last, because the hash needs the real name rather than the stored address.
    AddToObjectTable(this, -1);
}

void UObject::RegisterIfUnregistered(UObject* Object)
{
    if (Object->Index == -1) Object->RegisterObject();
}

void UObject::RegisterPendingObjects()
{
    // Only the outermost call does the work; a nested one just raises and lowers the depth.
    if (++GRegistrationDepth == 1)
    {
        for (UObject* O = GPendingRegistrations; O;)
        {
            // The link is read before it is cleared, since HashNext will belong to the name hash
            // once the object is registered.
            UObject* NextObject = O->HashNext;
            O->HashNext = nullptr;
            GRegistrationBatch.AddItem(O);
            O = NextObject;
        }
        GPendingRegistrations = nullptr;
        // An object already registered by the time its turn comes is skipped.
        for (s32 i = 0; i < GRegistrationBatch.Num(); i++)
            RegisterIfUnregistered(GRegistrationBatch[i]);
        GRegistrationBatch.Empty();
    }
    GRegistrationDepth--;
}

void UObject::StartObjectSystem()
{
    GObjectTable.Empty(28000);
    GNoPurge = appFindSwitch(appGetCommandLine(), "NOGC") ? 1 : 0;
    std::memset(GObjectNameHash, 0, sizeof(GObjectNameHash));
    GReleaseAllOnFatalError = &UObject::ReleaseAllOnFatalError;

    // The Core classes in their fixed order; later layers fill the gaps.
    UClass* (*const Own[CORESLOT_Count])() = {
        &UObject::StaticClass,
        &UClass::StaticClass,
        nullptr,
        nullptr,
        &UProperty::StaticClass,
        &UStructProperty::StaticClass,
        &UField::StaticClass,
        &UMapProperty::StaticClass,
        &UArrayProperty::StaticClass,
        &UFixedArrayProperty::StaticClass,
        &UStrProperty::StaticClass,
        &UNameProperty::StaticClass,
        &UClassProperty::StaticClass,
        &UObjectProperty::StaticClass,
        &UFloatProperty::StaticClass,
        &UBoolProperty::StaticClass,
        &UIntProperty::StaticClass,
        &UByteProperty::StaticClass,
        &UDelegateProperty::StaticClass,
        nullptr,
        nullptr,
        nullptr,
        &UPackage::StaticClass,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        &UEnum::StaticClass,
        nullptr,
        &UConst::StaticClass,
        &UFunction::StaticClass,
        &UStruct::StaticClass,
    };
    // The slots are visited in order. An entry in Own wins, and an installed getter is used only
    // where Own has null.
    for (s32 i = 0; i < CORESLOT_Count; i++)
    {
        if (Own[i])
            Own[i]();
        else if (GCoreStartupGetters[i])
            GCoreStartupGetters[i]();
    }
    // Set after the getters, so that native objects they construct join the pending queue, and
    // before registration, which empties that queue. Native objects constructed from here on no
    // longer join it.
    GObjectSystemStarted = 1;
    RegisterPendingObjects();

    UClass* PackageClass = UPackage::StaticClass();
    // Made by hand with no flags, where FindOrCreatePackage would have made it public.
    UObject* Transient = AllocateObject(PackageClass, nullptr, FName::FromText("Transient", 1), 0, nullptr,
                                        GErrorDevice, nullptr, 0);
    if (Transient)
    {
        PackageClass->ClassConstructor(Transient);
        GTransientPackage = static_cast<UPackage*>(Transient);
        // Nothing else need refer to this package, so it is entered as a root.
        AddToRootSet(Transient);
    }
}

void ForgetReachabilityClasses();
void ForgetProbeMaskTables();

void UObject::ForgetObjectSystem()
{
    // The heap these lived on is gone or about to go: drop without freeing.
    auto Forget = [](FArray& A) { A.Data = nullptr, A.Num = 0, A.Max = 0; };
    Forget(GObjectTable);
    Forget(GFreeObjectIndices);
    Forget(GRegistrationBatch);
    Forget(GRootObjects);
    Forget(GKilledObjects);
    std::memset(GObjectNameHash, 0, sizeof(GObjectNameHash));
    GPendingRegistrations = nullptr;
    GRegistrationDepth = 0;
    GObjectSystemStarted = 0;
    GTransientPackage = nullptr;
    GNextHashedUniqueName = 1000;
    GNoPurge = 0;
    // Each class pointer is set to null through its remembered address, so none of them points
    // into the old heap after a restart.
    for (s32 i = 0; i < GClassSlotCount; i++)
        *GClassSlots[i] = nullptr;
    GClassSlotCount = 0;
    ForgetReachabilityClasses();
    ForgetProbeMaskTables();
    // Removed only if it is still the one StartObjectSystem set; a handler installed since then
    // stays.
    if (GReleaseAllOnFatalError == &UObject::ReleaseAllOnFatalError) GReleaseAllOnFatalError = nullptr;
}

// ---------------------------------------------------------------------------
// Helpers.

bool UObject::ResolveDottedName(UObject*& InPackage, const char*& InName, s32 Create, s32 Report)
{
    // A path starting with ini: or usr: names a configuration value that holds the real path. It
    // must contain a dot and fit the 1024-byte buffer, otherwise it is treated as an ordinary
    // path.
    if ((appStrnicmp(InName, "ini:", 4) == 0 || appStrnicmp(InName, "usr:", 4) == 0) &&
        std::strlen(InName) < 1024 && std::strchr(InName, '.'))
    {
        const bool User = appStrnicmp(InName, "usr:", 4) == 0;
        char Section[1024];
        appStrncpy(Section, InName + 4, 1024);
        // The last dot divides section from key, so ini:A.B.Key looks up Key in section A.B.
        char* Dot = std::strrchr(Section, '.');
        *Dot = 0;
        char* Value = appStaticString();
        // Having no configuration cache counts the same as a missing key.
        if (!GConfigCache ||
            !GConfigCache->GetString(Section, Dot + 1, Value, 1024, User ? "User" : "System"))
        {
            if (Report) ReportCoreError("ConfigNotFound", InName);
            return false;
        }
        // The value found is then split at its own dots by the loop below.
        InName = Value;
    }
    // Each turn takes one part off the front and makes it the outer for the next. With a null
    // package, A.B.C ends with InPackage as B inside A and InName as C. On failure both references
    // may already have moved.
    while (const char* Dot = std::strchr(InName, '.'))
    {
        char Part[NAME_SIZE];
        s32 Length = s32(Dot - InName);
        // Paths come from text; a part too long to be a name names nothing.
        if (Length >= NAME_SIZE) return false;
        std::memcpy(Part, InName, size_t(Length));
        Part[Length] = 0;
        if (Create)
            InPackage = FindOrCreatePackage(InPackage, FName::FromText(Part, 1));
        else
        {
            // Looked up without creating packages; a text that gives no name cannot belong to any
            // object.
            FName PartName = FName::FromText(Part, 0);
            UObject* Found =
                PartName.IsNone() ? nullptr : FindObject(UPackage::StaticClass(), InPackage, PartName, 0);
            // A package is preferred, but any other object of that name may serve as the outer
            // too.
            if (!Found && !PartName.IsNone())
                Found = FindObject(UObject::StaticClass(), InPackage, PartName, 0);
            if (!Found) return false;
            InPackage = Found;
        }
        InName = Dot + 1;
    }
    // The last part must fit a name as well, though by now the package may have been found or
    // created.
    return appStrlen(InName) < NAME_SIZE;
}

const char* UObject::BuildPathText(const UObject* Object, const UObject* StopOuter, char* Buffer)
{
    if (!Buffer) Buffer = appStaticString();
    Buffer[0] = 0;
    // Reached only by the first call: the recursion below stops before it gets to StopOuter.
    // StopOuter must be null or one of the object's outers.
    if (Object == StopOuter)
    {
        std::strcpy(Buffer, "None");
        return Buffer;
    }
    if (Object->Outer != StopOuter)
    {
        // The outer's path is written first, so the text reads from the outermost object inwards.
        // The caller's buffer must have room for the whole path.
        BuildPathText(Object->Outer, StopOuter, Buffer);
        std::strcat(Buffer, ".");
    }
    std::strcat(Buffer, *Object->Name);
    return Buffer;
}

bool UObject::IsOfAnyClass(const UObject* Object, const TArray<UClass*>* Classes)
{
    // No list matches nothing, while a null entry inside a list matches every object.
    if (!Classes) return false;
    for (UClass* C : *Classes)
        if (!C || ClassIsChildOf(Object->Class, C)) return true;
    return false;
}

void UObject::ParsePropertyAssignments(UObject* Object, const char* Text)
{
    if (!Text) return;
    // Goes from the object's class up through its bases and stops before UObject, so header fields
    // cannot be set from text.
    for (UStruct* S = Object->Class; S && S != UObject::StaticClass(); S = S->GetSuperStruct())
        for (UField* F = S->Children; F; F = F->Next)
        {
            UProperty* P = UProperty::CastObject(F);
            if (!P) continue;
            char Key[NAME_SIZE + 2];
            // The two bytes beyond NAME_SIZE leave room for the equals sign and the zero. A
            // property whose key is not in the text keeps its value.
            std::snprintf(Key, sizeof(Key), "%s=", *P->Name);
            FString Value;
            if (ParseKeyString(Text, Key, Value))
                P->ImportText(*Value, reinterpret_cast<u8*>(Object) + P->Offset, PPF_Localized);
        }
}

bool UObject::ExecObjectCommand(const char*, FOutputDevice&)
{
    return false;
}

// ---------------------------------------------------------------------------
// Look-up and loading.

UObject* UObject::FindObject(UClass* InClass, UObject* InOuter, FName InName, s32 ExactClass)
{
    // A null InClass matches every object. Otherwise subclasses match too, unless ExactClass is
    // set.
    auto ClassMatches = [&](UObject* O)
    { return !InClass || (ExactClass ? O->Class == InClass : ClassIsChildOf(O->Class, InClass)); };
    UObject* Bucket = GObjectNameHash[InName.GetIndex() & (OBJECT_HASH_BUCKETS - 1)];
    const bool AnyOuter = InOuter == ANY_OUTER;
    // Different names can share a bucket, so the name is compared as well. For ANY_OUTER this
    // first pass takes only outermost objects, which therefore win over nested ones of the same
    // name.
    for (UObject* O = Bucket; O; O = O->HashNext)
        if (O->Name == InName && O->Outer == (AnyOuter ? nullptr : InOuter) && ClassMatches(O)) return O;
    // The second pass accepts the name under whatever outer it has.
    if (AnyOuter)
        for (UObject* O = Bucket; O; O = O->HashNext)
            if (O->Name == InName && ClassMatches(O)) return O;
    return nullptr;
}

UObject* UObject::FindObjectNamed(UClass* InClass, UObject* InOuter, const char* Text, s32 ExactClass)
{
    const FName InName = FName::FromOuterText(Text, 1);
    return InName.IsNone() ? nullptr : FindObject(InClass, InOuter, InName, ExactClass);
}

UPackage* UObject::FindOrCreatePackage(UObject* InOuter, FName InName)
{
    // When names are plain numbers there is no text that could contain dots.
    if (!g_bNoFName)
    {
        char Text[NAME_SIZE];
        appStrncpy(Text, *InName, NAME_SIZE);
        const char* Rest = Text;
        if (std::strchr(Text, '.'))
        {
            // A name A.B makes or finds package A and leaves B as the name to look up inside it.
            ResolveDottedName(InOuter, Rest, 1, 0);
            InName = FName::FromText(Rest, 1);
        }
    }
    if (UObject* Found = FindObject(UPackage::StaticClass(), InOuter, InName, 0))
        return static_cast<UPackage*>(Found);
    UObject* Package = AllocateObject(UPackage::StaticClass(), InOuter, InName, OF_Public, nullptr,
                                      GErrorDevice, nullptr, 0);
    // AllocateObject leaves the object unconstructed, so the constructor is run on its memory
    // here.
    if (Package) UPackage::ConstructInPlace(Package);
    return static_cast<UPackage*>(Package);
}

UObject* UObject::LoadObject(UClass* InClass, UObject* InOuter, const char* Path, const char* FileName,
                             u32 LoadFlags)
{
    return GLoadObjectHook(InClass, InOuter, Path, FileName, LoadFlags);
}

UClass* UObject::LoadClass(UClass* BaseClass, UObject* InOuter, const char* Path, const char* FileName,
                           u32 LoadFlags)
{
    UObject* Result =
        LoadObject(UClass::StaticClass(), InOuter, Path, FileName, LoadFlags | LOAD_ReportMissing);
    UClass* Class = static_cast<UClass*>(Result);
    if (Class && BaseClass && !Class->IsChildOf(BaseClass))
    {
        char ClassPath[256];
        // Copied out first, because the second GetObjectPath call below asks for a scratch text of
        // its own.
        appStrncpy(ClassPath, GetObjectPath(Class, nullptr), sizeof(ClassPath));
        ReportCoreError("LoadClassMismatch", ClassPath, GetObjectPath(BaseClass, nullptr));
    }
    return Class;
}

const char* UObject::GetObjectPath(const UObject* Object, char* Buffer)
{
    if (!Buffer) Buffer = appStaticString();
    if (!Object)
        std::strcpy(Buffer, "None");
    else if (g_bNoFName)
        std::snprintf(Buffer, 1024, "%s ", *Object->Class->Name);
    else
        BuildPathText(Object, nullptr, Buffer);
    return Buffer;
}

void UObject::InitPropertyValues(void* Data, s32 DataSize, UClass* DefaultsClass, void* Defaults,
                                 s32 DefaultsSize, UObject* SubobjectRoot, s32 CopySubobjects)
{
    u8* D = static_cast<u8*>(Data);
    // The header is left alone throughout the copy and fill; callers set it themselves.
    const s32 Header = s32(sizeof(UObject));
    // A template passed in wins; the class's stored defaults are used only when there is none.
    if (!Defaults && DefaultsClass && DefaultsClass->Defaults.Num())
    {
        Defaults = DefaultsClass->Defaults.GetData();
        DefaultsSize = DefaultsClass->Defaults.Num();
    }
    s32 Copied = Header;
    if (Defaults && DefaultsSize > Header)
    {
        // With a header of 64 bytes, defaults of 200 and data of 240, bytes 64 to 199 are copied
        // and 200 to 239 are zeroed. The defaults must not be larger than the data.
        std::memcpy(D + Header, static_cast<u8*>(Defaults) + Header, size_t(DefaultsSize - Header));
        Copied = DefaultsSize;
    }
    if (DataSize > Copied) std::memset(D + Copied, 0, size_t(DataSize - Copied));
    // Transient properties are taken again from the class defaults, so a template's run-time
    // values for them are not carried over.
    if (CopySubobjects && SubobjectRoot && DefaultsClass && DefaultsClass->Defaults.Num())
        for (UStruct* S = SubobjectRoot->Class; S; S = S->GetSuperStruct())
            for (UField* F = S->Children; F; F = F->Next)
                if (UProperty* P = UProperty::CastObject(F); P && (P->PropertyFlags & CPF_Transient))
                {
                    s32 Bytes = P->ArrayDim * P->ElementSize;
                    // The property must lie wholly inside both the defaults and the data, or it is
                    // skipped.
                    if (P->Offset + Bytes <= DefaultsClass->Defaults.Num() && P->Offset + Bytes <= DataSize)
                        std::memcpy(D + P->Offset, DefaultsClass->Defaults.GetData() + P->Offset,
                                    size_t(Bytes));
                }
    if (Defaults && DefaultsClass && !(DefaultsClass->ClassFlags & CLASS_NoDefaults))
        for (UProperty* P = DefaultsClass->ConstructorLink; P; P = P->ConstructorLinkNext)
            if (P->Offset < DefaultsSize)
            {
                // The byte copy above left strings and arrays pointing at storage the defaults
                // own. Clearing them first makes CopyCompleteValue start from an empty value
                // instead of working on that shared storage.
                std::memset(D + P->Offset, 0, size_t(P->ArrayDim * P->ElementSize));
                P->CopyCompleteValue(D + P->Offset, static_cast<u8*>(Defaults) + P->Offset, SubobjectRoot);
            }
}

void UObject::InitClassDefaultObject(void* Defaults, UClass* InClass, s32 SetOuter)
{
    UObject* D = static_cast<UObject*>(Defaults);
    // The default data dispatches virtual calls as a class object does.
    std::memcpy(static_cast<void*>(D), static_cast<void*>(InClass), sizeof(void*));
    // Everything in the header after the virtual table pointer is cleared, then the few fields
    // needed are set.
    std::memset(reinterpret_cast<u8*>(D) + sizeof(void*), 0, sizeof(UObject) - sizeof(void*));
    D->Class = InClass;
    D->Index = -1;
    if (SetOuter) D->Outer = InClass->Outer;
    UClass* SuperClass = InClass->GetSuperClass();
    // The values begin as the superclass's defaults, and properties this class adds start at zero.
    // Without a superclass everything after the header is zero.
    InitPropertyValues(D, InClass->PropertiesSize, SuperClass, nullptr, 0, SetOuter ? D : nullptr, 0);
}

// ---------------------------------------------------------------------------
// Script-side operations that the object system answers itself; calls,
// events, states and exec commands are the script machine's.

void UObject::NotifyStateChange(FName, FName, s32) {}
s32 UObject::FindCommandId(const char*&, s32)
{
    return 0;
}
void UObject::HandleLanguageSwitch()
{
    // Reads the localised values again, so the object's texts follow the new language.
    LoadLocalizedValues(this);
}
s32 UObject::QueryFlagBit(s32)
{
    return 0;
}

// Object data: name, outer and class for archives that only walk references
// (the collector's marker), then the property values.
void UObject::Serialize(FArchive& Ar)
{
    ObjectFlags |= OF_SerializeReached;
    // Class objects are left out here and at the property step below, as they are not described by
    // a class's property list in the same way.
    if (Class != UClass::StaticClass()) Ar.LoadObjectData(Class);
    if (Ar.IsTransacting() || (!Ar.IsLoading() && !Ar.IsSaving()))
    {
        // Copies are serialized, so a changed name or outer can be noticed before the object
        // itself is touched.
        FName SavedName = Name;
        UObject* SavedOuter = Outer;
        Ar << SavedName << SavedOuter;
        if (Ar.IsLoading() && (SavedName != Name || SavedOuter != Outer))
        {
            // The object must leave its bucket while the old name is still set; after the change
            // it is entered under the new one.
            RemoveFromNameHash(this);
            Outer = SavedOuter;
            Name = SavedName;
            Reserved = 0;
            AddToNameHash(this);
        }
        // A copy again: the archive sees the class, but what it writes back does not change the
        // object's class.
        UObject* ClassRef = Class;
        Ar << ClassRef;
    }
    if (!Ar.IsLoading() && !Ar.IsSaving() && !GQuickResolveImports)
    {
        UObject* LinkerRef = reinterpret_cast<UObject*>(Linker);
        Ar << LinkerRef;
    }
    appSerializeStateFrame(this, Ar);
    if (Class != UClass::StaticClass())
    {
        // Ordinary loading and saving write properties with tags. Transactions and reference walks
        // use the plain binary form.
        if ((Ar.IsLoading() || Ar.IsSaving()) && !Ar.IsTransacting())
            Class->SerializeTaggedProperties(Ar, this, Class);
        else
            Class->SerializeValueBinary(Ar, this, 0);
    }
    Ar.ReportArraySize(Class->PropertiesSize, Class->PropertiesSize);
}

void* UPackage::GetDllExport(UPackage* Package, const char* ExportName, s32 Checked)
{
    void* Result = GDllExportHook(Package, ExportName, Checked);
    // A missing export is only reported, and the caller gets null. A null package is printed as
    // None.
    if (!Result && GFeedback)
        GFeedback->Printf("UPackage::GetDllExport: Can't Find ExportName %s in the %s package", ExportName,
                          Package ? *Package->Name : "None");
    return Result;
}
