/*
 * Moves property values between text held in ini or localisation files and the memory block of an
 * object. Loads and saves walk the class and its parent structures, work out a file, section and
 * key for each flagged property, and leave the conversion to the property's own import and export
 * methods. Saving and resetting change the shared configuration cache first and then reload the
 * affected default objects from it. The UObject entry points send plain loads through replaceable
 * hooks and pass other calls straight to FObjectConfig. Without a configuration cache the
 * configuration calls return at once.
 */
#include "core/object/object_config.h"

#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "core/base/runtime_helpers.h"

#include <cstdio>
#include <cstring>

namespace
{
enum : s32
{
    kValueSize = 1024,
    kPathSize = 1024,
    kExportSize = 65536,
    kSectionTextSize = 32000,
    kNoIndex = -1,
};

// Values are loaded while allocation is still making the object, before its
// class constructor runs, so its header is read through the bytes.
template <class M> M& Field(const UObject* Object, M UObject::*Member)
{
    return appObjectField(Object, Member);
}

// An object with index -1, such as a class's default object, keeps the class form even when its
// class carries the flag.
bool UsesPerObjectForm(const UObject* Object)
{
    return (Field(Object, &UObject::Class)->ClassFlags & CLASS_PerObjectConfig) &&
           Field(Object, &UObject::Index) != kNoIndex;
}

// The ini file of a value: the one asked for, else the object's package for
// the per-object form, else the class's configuration name.
const char* ConfigFileOf(const UObject* Object, bool PerObject, const char* File, char* Buffer)
{
    if (File) return File;
    const UObject* Outer = Field(Object, &UObject::Outer);
    // The immediate Outer supplies the name, not the outermost one. An object whose Outer is named
    // "Arena" uses file "Arena"; directly in the transient package, or with no Outer, it uses the
    // class's file.
    const bool OwnFile = PerObject && Outer && Outer != reinterpret_cast<UObject*>(GTransientPackage);
    appStrncpy(Buffer, OwnFile ? *Outer->Name : *Field(Object, &UObject::Class)->ClassConfigName, NAME_SIZE);
    return Buffer;
}

// The section of a value: the object's name for the per-object form, else the
// path of the class (of the declaring class for global configuration values).
const char* SectionOf(const UObject* Object, UClass* Class, UProperty* Property, bool PerObject, char* Buffer)
{
    // The per-object form returns before the property's flags are looked at, so CPF_GlobalConfig
    // has no effect on it.
    if (PerObject)
    {
        appStrncpy(Buffer, *Field(Object, &UObject::Name), kPathSize);
        return Buffer;
    }
    UClass* Owner = Class;
    // If A declares a global property and B derives from A, both use A's section and share one
    // value. A property that is not global uses the section of Class, even when an ancestor
    // declared it.
    if (Property->PropertyFlags & CPF_GlobalConfig)
        if (UClass* Declaring = Property->FindOwnerClass()) Owner = Declaring;
    return UObject::BuildPathText(Owner, nullptr, Buffer);
}

const char* ElementKey(UProperty* Property, s32 Index, char* Buffer)
{
    // A property "Slots" with ArrayDim 3 gives "Slots[0]" to "Slots[2]", and one with ArrayDim 1
    // gives plain "Slots". Loading, saving and localisation all build their keys here, so a change
    // to the form affects them together.
    if (Property->ArrayDim > 1)
        std::snprintf(Buffer, kValueSize, "%s[%i]", *Property->Name, Index);
    else
        appStrncpy(Buffer, *Property->Name, kValueSize);
    return Buffer;
}

// Whether an ini entry's key names Property. In the hashed-name mode a key
// written back as its "%08x" text reads in as the hash of that text.
bool KeyNames(FName Key, UProperty* Property)
{
    return Key == Property->Name || (g_bNoFName && Key == FName::FromText(*Property->Name, 0));
}

// Drops every entry of Section whose key names Property; the others keep
// their order.
void RemoveEntries(FIniSection& Section, UProperty* Property)
{
    // The surviving entries are moved back into the same section object, so SaveConfig can go on
    // adding through the pointer it already holds.
    FIniSection Kept;
    for (auto& Entry : Section)
        if (!KeyNames(Entry.Key, Property)) Kept.Add(Entry.Key, Entry.Value);
    Section = std::move(Kept);
}

// A dynamic array read from every entry of its name, in file order.
void LoadArrayEntries(UArrayProperty* Property, FIniSection& Section, u8* Data)
{
    UProperty* Inner = Property->Inner;
    if (!Inner) return;
    TArray<const char*> Texts;
    for (auto& Entry : Section)
        if (KeyNames(Entry.Key, Property)) Texts.AddItem(Entry.Value);

    FArray& Array = *reinterpret_cast<FArray*>(Data + Property->Offset);
    // This releases the old elements and leaves a null, zero-sized header, which is also the final
    // state when no entry was found.
    Property->DestroyValue(&Array);
    const s32 Count = Texts.Num();
    if (!Count) return;
    const s32 ElementSize = Inner->ElementSize;
    Array.Max = Count;
    Array.Realloc(ElementSize);
    // Strings and nested arrays need a zeroed, empty state before ImportText assigns to them. With
    // 12-byte elements, three entries then land at bytes 0, 12 and 24.
    std::memset(Array.Data, 0, size_t(Count) * ElementSize);
    Array.Num = Count;
    for (s32 i = 0; i < Count; i++)
        Inner->ImportText(Texts[i], static_cast<u8*>(Array.Data) + i * ElementSize, 0);
}

// Reloads, propagated, the configuration of the default object of Root and
// of every class derived from it.
void ReloadClassTree(UClass* Root)
{
    // The table size is read on each pass, so classes appended while defaults reload are visited
    // as well.
    for (s32 i = 0; i < GObjectTable.Num(); i++)
    {
        UClass* Class = UClass::CastObject(GObjectTable[i]);
        if (!Class || !Class->IsChildOf(Root) || (Class->ClassFlags & CLASS_NoDefaults)) continue;
        // Propagation makes each default object read its ancestors' sections before its own, so a
        // change in a base class's section reaches derived defaults that do not override it.
        if (UObject* Defaults = Class->GetDefaultObject())
            FObjectConfig::LoadConfig(Defaults, 1, nullptr, nullptr);
    }
}

void LoadConfigHook(UObject* Object)
{
    FObjectConfig::LoadConfig(Object);
}

void LoadLocalizedHook(UObject* Object)
{
    FObjectConfig::LoadLocalizedValues(Object);
}

// Installed when this layer is linked in; Core start-up installs it as well.
const bool GConfigHooksInstalled = (InstallObjectConfigHooks(), true);
} // namespace

void FObjectConfig::LoadConfig(UObject* Object, s32 Propagate, UClass* InClass, const char* File)
{
    (void)GConfigHooksInstalled;
    UClass* Class = InClass ? InClass : Field(Object, &UObject::Class);
    // This test also ends the upward recursion: the climb stops at the first ancestor without
    // CLASS_Config.
    if (!Class || !(Class->ClassFlags & CLASS_Config) || !GConfigCache) return;
    // Ancestors are handled before this class reads anything. A key missing from this class's
    // section then leaves the value an ancestor's section supplied, because a failed lookup below
    // skips the import.
    if (Propagate && Class->SuperField) LoadConfig(Object, Propagate, Class->GetSuperClass(), File);

    const bool PerObject = UsesPerObjectForm(Object);
    char FileBuffer[NAME_SIZE];
    const char* FileName = ConfigFileOf(Object, PerObject, File, FileBuffer);
    u8* Data = reinterpret_cast<u8*>(Object);
    char Section[kPathSize], Key[kValueSize], Value[kValueSize];
    // Inherited properties are included, so a derived class's section can override a value
    // declared further up.
    for (UStruct* S = Class; S; S = S->GetSuperStruct())
        for (UField* F = S->Children; F; F = F->Next)
        {
            UProperty* Property = UProperty::CastObject(F);
            if (!Property || !(Property->PropertyFlags & CPF_Config)) continue;
            SectionOf(Object, Class, Property, PerObject, Section);
            if (UArrayProperty* ArrayProperty = UArrayProperty::CastObject(Property))
            {
                // A section that exists without the key empties the array; a
                // missing section leaves it alone.
                if (FIniSection* Found = GConfigCache->FindSection(Section, 0, 1, FileName))
                    LoadArrayEntries(ArrayProperty, *Found, Data);
                continue;
            }
            if (UMapProperty::CastObject(Property))
            {
                GConfigCache->FindSection(Section, 0, 1, FileName);
                continue;
            }
            // Elements are looked up one by one, and a missing key leaves just that element
            // unchanged. With Offset 40 and ElementSize 4, element 2 is written at byte 48.
            for (s32 i = 0; i < Property->ArrayDim; i++)
                if (GConfigCache->GetString(Section, ElementKey(Property, i, Key), Value, kValueSize,
                                            FileName))
                    Property->ImportText(Value, Data + Property->Offset + i * Property->ElementSize, 0);
        }
}

void FObjectConfig::SaveConfig(UObject* Object, u32 RequiredFlags, const char* File)
{
    if (!GConfigCache) return;
    UClass* Class = Object->Class;
    const bool PerObject = UsesPerObjectForm(Object);
    char FileBuffer[NAME_SIZE];
    const char* FileName = ConfigFileOf(Object, PerObject, File, FileBuffer);
    char* Text = static_cast<char*>(GAllocator->Malloc(kExportSize, "SaveConfig"));
    if (!Text) return;
    u8* Data = reinterpret_cast<u8*>(Object);
    char Section[kPathSize], Key[kValueSize];
    for (UStruct* S = Class; S; S = S->GetSuperStruct())
        for (UField* F = S->Children; F; F = F->Next)
        {
            UProperty* Property = UProperty::CastObject(F);
            // Every required bit must be present. The default asks for CPF_Config, while a
            // RequiredFlags of 0 would match every property.
            if (!Property || (Property->PropertyFlags & RequiredFlags) != RequiredFlags) continue;
            SectionOf(Object, Class, Property, PerObject, Section);
            UArrayProperty* ArrayProperty = UArrayProperty::CastObject(Property);
            if (ArrayProperty || UMapProperty::CastObject(Property))
            {
                FIniSection* Found = GConfigCache->FindSection(Section, 1, 0, FileName);
                if (!Found) continue;
                // Old entries go first because the elements are appended below. An array that
                // shrank from five elements to three loses five lines and gains three.
                RemoveEntries(*Found, Property);
                if (!ArrayProperty || !ArrayProperty->Inner) continue;
                UProperty* Inner = ArrayProperty->Inner;
                const FArray& Array = *reinterpret_cast<const FArray*>(Data + Property->Offset);
                for (s32 i = 0; i < Array.Num; i++)
                {
                    const u8* Element = static_cast<const u8*>(Array.Data) + i * Inner->ElementSize;
                    // ExportText clears its buffer itself, but this calls ExportTextItem directly.
                    // Without the reset, an element that writes nothing would repeat the previous
                    // element's text.
                    Text[0] = 0;
                    Inner->ExportTextItem(Text, Element, Element, 0);
                    // Text is reused for the next element and freed at the end, so the section
                    // needs its own copy. If the copy fails, that element is left out.
                    if (char* Copy = appConfigArenaCopy(Text)) Found->Add(Property->Name, Copy);
                }
                continue;
            }
            for (s32 i = 0; i < Property->ArrayDim; i++)
            {
                // Passing Data as its own default block turns off ExportText's comparison, so
                // values equal to the class defaults are written too.
                Property->ExportText(i, Text, Data, Data, 0);
                GConfigCache->SetString(Section, ElementKey(Property, i, Key), Text, FileName);
            }
        }
    GAllocator->Free(Text);
    GConfigCache->Flush(0, nullptr);

    // Climbs while the parent is configurable. For C derived from B derived from A, with A not
    // configurable, the reload starts at B and so covers B's other subclasses, which may share a
    // global value just saved.
    UClass* Top = Class;
    while (Top->GetSuperClass() && (Top->GetSuperClass()->ClassFlags & CLASS_Config))
        Top = Top->GetSuperClass();
    ReloadClassTree(Top);
}

void FObjectConfig::ResetConfig(UClass* Class)
{
    if (!GConfigCache) return;
    const FName System = FName::FromText("System", 0);
    const FName User = FName::FromText("User", 0);
    const char* Source = nullptr;
    // The None tests matter when a name does not resolve: a class whose configuration name is None
    // would otherwise match it.
    if (!System.IsNone() && Class->ClassConfigName == System)
        Source = "Default.ini";
    else if (!User.IsNone() && Class->ClassConfigName == User)
        Source = "DefUser.ini";
    else
        return;

    char Path[kPathSize], ConfigFile[NAME_SIZE];
    UObject::BuildPathText(Class, nullptr, Path);
    appStrncpy(ConfigFile, *Class->ClassConfigName, NAME_SIZE);
    char* Entries = static_cast<char*>(GAllocator->Malloc(kSectionTextSize, "ResetConfig"));
    if (!Entries) return;
    GConfigCache->GetSection(Path, Entries, kSectionTextSize, Source);
    // The buffer holds entries back to back, each ending in a zero byte, with an empty entry as
    // the end mark.
    for (char* Entry = Entries; *Entry;)
    {
        // The next entry is found before the '=' is overwritten, since strlen would afterwards
        // stop at the end of the key.
        char* Next = Entry + std::strlen(Entry) + 1;
        // Splitting at the first '=' keeps later ones in the value: "Pos=(X=1)" gives key "Pos"
        // and value "(X=1)". An entry without '=' is skipped.
        if (char* Equals = std::strchr(Entry, '='))
        {
            *Equals = 0;
            GConfigCache->SetString(Path, Entry, Equals + 1, ConfigFile);
        }
        Entry = Next;
    }
    GAllocator->Free(Entries);
    ReloadClassTree(Class);
}

void FObjectConfig::LoadLocalizedValues(UObject* Object, s32 Propagate, UClass* InClass)
{
    UClass* Class = InClass ? InClass : Field(Object, &UObject::Class);
    if (!Class || !(Class->ClassFlags & CLASS_Localized)) return;
    // For a default object each level reads its own class's section, whereas an ordinary object
    // reads the section of its own name at every level.
    if (Propagate && Class->SuperField) LoadLocalizedValues(Object, Propagate, Class->GetSuperClass());

    // A default object reads its class's section of its class's package.
    const bool IsDefault = Field(Object, &UObject::Index) == kNoIndex;
    // The default object of class Pawn in package Engine reads section "Pawn" of "Engine"; any
    // other object uses its own name and its immediate Outer's name.
    const UObject* Named = IsDefault ? static_cast<UObject*>(Class) : Object;
    if (!Field(Named, &UObject::Outer)) return;
    char Package[NAME_SIZE], Section[NAME_SIZE], Key[kValueSize], Value[kValueSize];
    appStrncpy(Package, *Field(Named, &UObject::Outer)->Name, NAME_SIZE);
    appStrncpy(Section, *Field(Named, &UObject::Name), NAME_SIZE);
    u8* Data = reinterpret_cast<u8*>(Object);
    for (UStruct* S = Class; S; S = S->GetSuperStruct())
        for (UField* F = S->Children; F; F = F->Next)
        {
            UProperty* Property = UProperty::CastObject(F);
            if (!Property || !(Property->PropertyFlags & CPF_Localized)) continue;
            for (s32 i = 0; i < Property->ArrayDim; i++)
            {
                appStrncpy(Value, Localize(Section, ElementKey(Property, i, Key), Package, nullptr, 1),
                           kValueSize);
                // An empty result leaves the element as it was, so a localisation file cannot
                // blank a value this way.
                if (Value[0])
                    Property->ImportText(Value, Data + Property->Offset + i * Property->ElementSize, 0);
            }
        }
}

const char* FObjectConfig::GetLanguageExt()
{
    return GLanguageExt;
}

void FObjectConfig::SetLanguageExt(const char* Text)
{
    if (appStricmp(Text, GLanguageExt) == 0) return;
    // The new extension is stored before any object is told, because their reloads look text up
    // under it.
    appStrncpy(GLanguageExt, Text, LANGUAGE_EXT_SIZE);
    // The table may grow while objects reload; objects added meanwhile already
    // read the new language.
    for (s32 i = 0; i < GObjectTable.Num(); i++)
        if (UObject* Object = GObjectTable[i]) Object->HandleLanguageSwitch();
}

void UObject::LoadConfig(UObject* Object, s32 Propagate, UClass* InClass, const char* File)
{
    // The hook takes just the object, so a call that names a class or file, or asks for
    // propagation, has to go around it.
    if (!Propagate && !InClass && !File)
        GLoadConfigHook(Object);
    else
        FObjectConfig::LoadConfig(Object, Propagate, InClass, File);
}

void UObject::SaveConfig(UObject* Object, u32 RequiredFlags, const char* File)
{
    FObjectConfig::SaveConfig(Object, RequiredFlags, File);
}

void UObject::ResetConfig(UClass* Class)
{
    FObjectConfig::ResetConfig(Class);
}

void UObject::LoadLocalizedValues(UObject* Object, s32 Propagate, UClass* InClass)
{
    if (!Propagate && !InClass)
        GLoadLocalizedHook(Object);
    else
        FObjectConfig::LoadLocalizedValues(Object, Propagate, InClass);
}

const char* UObject::GetLanguageExt()
{
    return FObjectConfig::GetLanguageExt();
}

void UObject::SetLanguageExt(const char* Text)
{
    FObjectConfig::SetLanguageExt(Text);
}

void InstallObjectConfigHooks()
{
    // Plain assignments, so installing the hooks a second time leaves the same state.
    GLoadConfigHook = LoadConfigHook;
    GLoadLocalizedHook = LoadLocalizedHook;
}
