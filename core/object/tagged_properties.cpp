/*
 * Writes a structure's properties as a list of tags and values, and reads such a list back into
 * memory. Writing compares each array element with its default, measures what differs, and emits a
 * tag followed by the value. Reading takes one tag at a time, finds the property by name through
 * the structure and its supers, then stores the value or discards as many bytes as the tag
 * announces. Both directions share one tag operator, whose fields must be handled in a fixed order
 * because the info byte decides which fields follow. The name mode selects the table that turns
 * type codes into names.
 */
#include "core/object/tagged_properties.h"

#include "core/text/output_device.h"
#include "core/base/runtime_helpers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
enum : s32
{
    // Room for 255 characters and the terminating zero.
    kOldStringBufferSize = 256,
    kOldStringDefaultLimit = 254,
    kDiscardChunk = 256,
};

// Type names by code, per name mode. Code 0 is "None" in both, so fixed-array
// tags (classic) and delegate tags (hashed) never match on reading.
constexpr EName kClassicCodeNames[16] = {
    NAME_None,           NAME_ByteProperty,   NAME_IntProperty,     NAME_BoolProperty,  NAME_FloatProperty,
    NAME_ObjectProperty, NAME_NameProperty,   NAME_StringProperty,  NAME_ClassProperty, NAME_ArrayProperty,
    NAME_StructProperty, NAME_VectorProperty, NAME_RotatorProperty, NAME_StrProperty,   NAME_DelegateProperty,
    NAME_MapProperty,
};
// The two tables agree up to code 13 and differ in the last two: code 14 is a delegate in classic
// mode but a map here, and a map is 15 in classic mode. A list therefore has to be read in the
// name mode it was written in.
constexpr EName kHashedCodeNames[16] = {
    NAME_None,
    NAME_ByteProperty,
    NAME_IntProperty,
    NAME_BoolProperty,
    NAME_FloatProperty,
    NAME_ObjectProperty,
    NAME_NameProperty,
    NAME_StringProperty,
    NAME_ClassProperty,
    NAME_ArrayProperty,
    NAME_StructProperty,
    NAME_VectorProperty,
    NAME_RotatorProperty,
    NAME_StrProperty,
    NAME_MapProperty,
    NAME_FixedArrayProperty,
};

bool IsStructCode(u8 Code)
{
    return PropertyTypeNameOfCode(Code) == FName(NAME_StructProperty);
}

bool IsBoolCode(u8 Code)
{
    return PropertyTypeNameOfCode(Code) == FName(NAME_BoolProperty);
}

// "Touching" lists are rebuilt at run time and never stored; the name is
// looked up once per name mode without adding it.
FName TouchingName()
{
    // One slot per name mode, because a name found in one mode is not valid for comparisons in the
    // other. The first answer is kept, including None when the name does not exist.
    static bool Looked[2] = {false, false};
    static FName Found[2];
    const s32 Mode = g_bNoFName ? 1 : 0;
    if (!Looked[Mode])
    {
        Found[Mode] = FName::FromText("Touching", 0);
        Looked[Mode] = true;
    }
    return Found[Mode];
}

// Properties that no tagged or binary list stores for this archive.
bool IsSkippedByFlags(const UProperty* Property, const FArchive& Ar)
{
    // Native properties are left out in both directions, transient ones only for persistent
    // archives, and skip-save ones only while saving, so an older list that holds a skip-save
    // value can still be read.
    const u32 Flags = Property->PropertyFlags;
    return (Flags & CPF_Native) || ((Flags & CPF_Transient) && Ar.IsPersistent()) ||
           ((Flags & CPF_SkipSave) && Ar.IsSaving());
}

// A structure's own fields come before those of its supers, so a redeclared name resolves to the
// most derived property. The cast comes after the name test, so a function or other field of the
// same name does not end the search.
UProperty* FindTaggedProperty(UStruct* Struct, FName Name)
{
    for (UStruct* S = Struct; S; S = S->GetSuperStruct())
        for (UField* F = S->Children; F; F = F->Next)
            if (F->Name == Name)
                if (UProperty* Property = UProperty::CastObject(F)) return Property;
    return nullptr;
}

// Moves forward by reading rather than seeking, in pieces of at most 256 bytes: 600 bytes go as
// 256, 256 and 88. A count of zero or less reads nothing, and an archive error ends the loop.
void DiscardBytes(FArchive& Ar, s32 Count)
{
    u8 Scratch[kDiscardChunk];
    while (Count > 0 && !Ar.Error)
    {
        const s32 Step = Count < kDiscardChunk ? Count : kDiscardChunk;
        Ar.Serialize(Scratch, Step);
        Count -= Step;
    }
}

// Bytes left before the end of the data being read: the archive's read limit
// or its end, whichever comes first; -1 when neither is known.
s32 BytesLeftInData(FArchive& Ar)
{
    s32 Left = Ar.RemainingBytes();
    const s32 Position = Ar.Tell();
    if (Ar.ReadLimit != -1 && Position != -1)
    {
        const s32 ToLimit = Ar.ReadLimit > Position ? Ar.ReadLimit - Position : 0;
        // A negative Left means the archive could not tell, so the limit replaces it. With 500
        // bytes remaining, a limit of 100 and position 40, the answer is 60.
        if (Left < 0 || ToLimit < Left) Left = ToLimit;
    }
    return Left;
}

// Up to 32 bool properties share one word, so only the masked bit may change; storing a whole word
// would wipe the neighbouring flags.
void SetBit(void* Word, u32 Mask, bool On)
{
    u32& Bits = *static_cast<u32*>(Word);
    Bits = On ? (Bits | Mask) : (Bits & ~Mask);
}

// A pre-tagged string value: zero-terminated text of at most Limit bytes.
// Text past what the 256-byte buffer holds is read and dropped.
void ReadOldString(FArchive& Ar, const FPropertyTagRecord& Tag, UStrProperty* Property, u8* Data)
{
    char Text[kOldStringBufferSize];
    // A tag without a size leaves the terminating zero as the only end mark, so the default limit
    // bounds the loop.
    const s32 Limit = Tag.Size ? Tag.Size : kOldStringDefaultLimit;
    s32 Stored = 0;
    for (s32 Read = 0; Read < Limit && !Ar.Error; Read++)
    {
        char C = 0;
        Ar << C;
        if (!C) break;
        if (Stored < kOldStringBufferSize - 1) Text[Stored++] = C;
    }
    Text[Stored] = 0;
    // The index is checked only after the text has been consumed, so an element that has no place
    // here is dropped without losing the position in the stream.
    if (Tag.ArrayIndex < Property->ArrayDim)
        *reinterpret_cast<FString*>(Data + Property->Offset + Tag.ArrayIndex * Property->ElementSize) = Text;
}

// Bytes of the data being read (up to the read limit when one is set), or -1
// when the archive cannot tell (a stream whose positions are not the data's).
s32 DataSize(FArchive& Ar)
{
    if (Ar.ReadLimit != -1) return Ar.ReadLimit;
    return Ar.RemainingBytes() < 0 ? -1 : Ar.TotalSize();
}

// One element of a dynamic array stored under its own tag. The array grows to
// hold the index; an index beyond the size of the data itself cannot come from
// a writer and is skipped, so that a corrupt tag cannot ask for gigabytes.
void ReadDynamicArrayElement(FArchive& Ar, const FPropertyTagRecord& Tag, UArrayProperty* Property, u8* Data)
{
    FArray& Array = *reinterpret_cast<FArray*>(Data + Property->Offset);
    UProperty* Inner = Property->Inner;
    const s32 ElementSize = Inner->ElementSize;
    if (Tag.ArrayIndex >= Array.Num)
    {
        const s32 Limit = DataSize(Ar);
        // The comparison is on how far the array would grow, in 64 bits. With 10 elements and 100
        // bytes of data, index 109 is accepted and index 110 is discarded. A negative limit means
        // the size is unknown and turns the check off.
        if (Limit >= 0 && s64(Tag.ArrayIndex) - Array.Num >= s64(Limit))
        {
            DiscardBytes(Ar, Tag.Size);
            return;
        }
        const s32 OldNum = Array.Num;
        const s32 NewNum = Tag.ArrayIndex + 1;
        if (NewNum > Array.Max)
        {
            // Eight spare slots save a reallocation for every following element. Index 5 in an
            // empty array gives 6 elements and room for 14, so indices up to 13 fit without
            // another one.
            Array.Max = NewNum + 8;
            Array.Realloc(ElementSize);
        }
        // Elements equal to their defaults have no tag, so indices may be skipped. The whole new
        // range is cleared because the gaps must read as zero and SerializeItem must find an empty
        // value, not leftover heap bytes.
        std::memset(static_cast<u8*>(Array.Data) + OldNum * ElementSize, 0,
                    size_t(NewNum - OldNum) * ElementSize);
        Array.Num = NewNum;
    }
    // Computed after the growth above, since reallocating may move the block.
    u8* Element = static_cast<u8*>(Array.Data) + Tag.ArrayIndex * ElementSize;
    if (UBoolProperty* Bool = UBoolProperty::CastObject(Inner))
    {
        if (Ar.IsLoading()) SetBit(Element, Bool->BitMask, (Tag.Info & 0x80) != 0);
    }
    else
        Inner->SerializeItem(Ar, Element, 0);
}

// Walks the most derived structure first, then its supers, and gives each element of a fixed array
// its own tag. Data may be null; the defaults class may be null too.
void WriteTaggedProperties(UStruct* Struct, FArchive& Ar, u8* Data, UClass* DefaultsClass)
{
    // A class saved before it has default data holds zeros: write it from a
    // zeroed block rather than read through the missing one.
    std::vector<u8> Zeros;
    if (!Data)
    {
        // PropertiesSize alone may fall short of a property's end, so the block covers the
        // furthest one: offset 8 with 4 elements of 4 bytes needs 24. At least one byte is
        // allocated so that Data is not null.
        s32 Extent = Struct->PropertiesSize;
        for (UStruct* S = Struct; S; S = S->GetSuperStruct())
            for (UField* F = S->Children; F; F = F->Next)
                if (UProperty* Property = UProperty::CastObject(F))
                    Extent = std::max(Extent, Property->Offset + Property->ArrayDim * Property->ElementSize);
        Zeros.assign(size_t(std::max(Extent, 1)), 0);
        Data = Zeros.data();
    }
    const u8* Defaults = DefaultsClass ? DefaultsClass->Defaults.GetData() : nullptr;
    const s32 DefaultsCount = DefaultsClass ? DefaultsClass->Defaults.Num() : 0;
    const FName Touching = TouchingName();
    for (UStruct* S = Struct; S; S = S->GetSuperStruct())
        for (UField* F = S->Children; F; F = F->Next)
        {
            UProperty* Property = UProperty::CastObject(F);
            if (!Property) continue;
            // Without the None test, a missing "Touching" name would match any property that is
            // itself named None.
            if ((!Touching.IsNone() && Property->Name == Touching) || IsSkippedByFlags(Property, Ar))
                continue;
            for (s32 i = 0; i < Property->ArrayDim; i++)
            {
                const s32 At = Property->Offset + i * Property->ElementSize;
                // An element that does not lie wholly inside the default block gets a null default
                // and is compared with zero. This happens when the defaults class has no block yet
                // or a shorter one.
                const void* Default =
                    Defaults && At + Property->ElementSize <= DefaultsCount ? Defaults + At : nullptr;
                if (Property->Identical(Data + At, Default)) continue;
                FPropertyTagRecord Tag(Ar, Property, i, Data + At);
                Ar << Tag;
                // A bool has no value bytes: its state already went out in the top bit of the
                // tag's info byte.
                if (Property->GetClass() != UBoolProperty::StaticClass())
                    Property->SerializeItem(Ar, Data + At, 0);
            }
        }
    // The end mark is written even when every value equals its default, since the reader stops
    // only at this name or on an error.
    FName None(NAME_None);
    Ar << None;
}

// Reads the next tag of a list. False at the list's end ("None"), after an
// error, and for a tag whose size is negative or runs past the data: the list
// is corrupt from there on (nothing after it can be trusted to start where the
// next tag starts), so the error is set.
bool ReadNextTag(FArchive& Ar, FPropertyTagRecord& Tag)
{
    Ar << Tag;
    if (Ar.Error || Tag.Name.IsNone()) return false;
    // Measured after the tag has been consumed, so it counts from the first byte of the value.
    // When it is -1, only a negative size can be rejected.
    const s32 Left = BytesLeftInData(Ar);
    if (Tag.Size < 0 || (Left >= 0 && Tag.Size > Left))
    {
        Ar.Error = 1;
        return false;
    }
    return true;
}

// Each tag takes one of several routes: unknown name, old string, single array element, mismatch
// or plain value. The two special cases must precede the general type test, because in both the
// tag's type differs from the property's and the value would be discarded.
void ReadTaggedProperties(UStruct* Struct, FArchive& Ar, u8* Data)
{
    for (;;)
    {
        FPropertyTagRecord Tag;
        if (!ReadNextTag(Ar, Tag)) return;

        UProperty* Property = FindTaggedProperty(Struct, Tag.Name);
        const FName TagType = PropertyTypeNameOfCode(Tag.Type);
        if (!Property)
        {
            DiscardBytes(Ar, Tag.Size);
            continue;
        }
        if (TagType == FName(NAME_StringProperty) && Property->GetClass() == UStrProperty::StaticClass())
        {
            ReadOldString(Ar, Tag, static_cast<UStrProperty*>(Property), Data);
            continue;
        }
        UArrayProperty* ArrayProperty = UArrayProperty::CastObject(Property);
        // A tag for a single element carries the inner property's type, while a whole array
        // carries the array type and goes on to the general path below.
        if (ArrayProperty && ArrayProperty->Inner && TagType != FName(NAME_ArrayProperty) &&
            u32(Tag.Type) == ArrayProperty->Inner->GetTypeName().GetIndex())
        {
            ReadDynamicArrayElement(Ar, Tag, ArrayProperty, Data);
            continue;
        }
        // The index bound protects the memory after the property: for an ArrayDim of 4, indices 0
        // to 3 pass. No lower bound is needed, because a decoded index is at most 30 bits and so
        // never negative.
        bool Matches = TagType == Property->GetTypeName() && Tag.ArrayIndex < Property->ArrayDim &&
                       !IsSkippedByFlags(Property, Ar);
        if (Matches && TagType == FName(NAME_StructProperty))
        {
            // The type code says only that the value is some structure, so the stored structure
            // name must match as well before its bytes are interpreted as this one.
            UStructProperty* StructProperty = static_cast<UStructProperty*>(Property);
            Matches = StructProperty->Struct && Tag.StructName == StructProperty->Struct->Name;
        }
        if (!Matches)
        {
            DiscardBytes(Ar, Tag.Size);
            continue;
        }
        u8* Element = Data + Property->Offset + Tag.ArrayIndex * Property->ElementSize;
        if (Property->GetClass() == UBoolProperty::StaticClass())
            SetBit(Element, static_cast<UBoolProperty*>(Property)->BitMask, (Tag.Info & 0x80) != 0);
        else
            Property->SerializeItem(Ar, Element, Tag.Size);
    }
}

void TaggedHook(UStruct* Struct, FArchive& Ar, void* Data, UClass* DefaultsClass)
{
    SerializeTaggedProperties(Struct, Ar, Data, DefaultsClass);
}
} // namespace

// ---------------------------------------------------------------------------
// Tags.

FPropertyTagRecord::FPropertyTagRecord()
    : Type(0), Info(0), Name(NAME_None), StructName(NAME_None), Size(0), ArrayIndex(0)
{
}

// Value must point at the element itself, not at the start of the array. The size has to be known
// before the tag goes out, as it precedes the value, hence the trial run on a counting archive.
FPropertyTagRecord::FPropertyTagRecord(FArchive& Ar, UProperty* Property, s32 InArrayIndex, void* Value)
    : Type(0), Info(0), Name(Property->Name), StructName(NAME_None), Size(0), ArrayIndex(InArrayIndex)
{
    if (UStructProperty* StructProperty = UStructProperty::CastObject(Property))
        if (StructProperty->Struct) StructName = StructProperty->Struct->Name;
    Type = PropertyTypeCode(Property->GetTypeName());

    UBoolProperty* Bool = UBoolProperty::CastObject(Property);
    if (!Bool)
    {
        FByteCountArchive Counter(Ar);
        Property->SerializeItem(Counter, Value, 0);
        Size = Counter.Count;
    }

    // Common sizes are folded into the info byte and need no bytes of their own. Size 4 gives code
    // 2, size 200 gives code 5 with one byte, and size 300 gives code 6 with two. A bool keeps
    // size 0, so it gets code 5 and a single zero byte.
    u8 SizeCode;
    switch (Size)
    {
    case 1:
        SizeCode = 0;
        break;
    case 2:
        SizeCode = 1;
        break;
    case 4:
        SizeCode = 2;
        break;
    case 12:
        SizeCode = 3;
        break;
    case 16:
        SizeCode = 4;
        break;
    default:
        SizeCode = Size < 256 ? 5 : Size < 65536 ? 6 : 7;
        break;
    }
    const bool BoolSet = Bool && (*static_cast<const u32*>(Value) & Bool->BitMask) != 0;
    // An int property, type code 2 and size 4, gives 0x22 for element 0 and 0xA2 for element 3,
    // where the top bit announces that an index follows.
    Info = u8(Type | (SizeCode << 4) | ((ArrayIndex != 0 || BoolSet) ? 0x80 : 0));
}

// The order in the stream is name, info byte, structure name for structures only, explicit size if
// the size code asks for one, then the index if flagged. A change here alters the stored format
// for reader and writer alike.
FArchive& operator<<(FArchive& Ar, FPropertyTagRecord& Tag)
{
    Ar << Tag.Name;
    if (Tag.Name.IsNone()) return Ar;
    Ar << Tag.Info;
    // Taken from the info byte in both directions, so the tests on the type below give the writer
    // and the reader the same answer.
    Tag.Type = Tag.Info & 0x0F;
    if (IsStructCode(Tag.Type))
        Ar << Tag.StructName;
    else if (Ar.IsLoading())
        Tag.StructName = FName(NAME_None);

    switch ((Tag.Info >> 4) & 7)
    {
    case 0:
        Tag.Size = 1;
        break;
    case 1:
        Tag.Size = 2;
        break;
    case 2:
        Tag.Size = 4;
        break;
    case 3:
        Tag.Size = 12;
        break;
    case 4:
        Tag.Size = 16;
        break;
    case 5:
    {
        // The local copy serves both directions: when saving it carries the size out, when loading
        // it is overwritten and copied back. The two-byte case works the same way.
        u8 B = u8(Tag.Size);
        Ar << B;
        Tag.Size = B;
        break;
    }
    case 6:
    {
        u16 W = u16(Tag.Size);
        Ar << W;
        Tag.Size = W;
        break;
    }
    default:
        Ar << Tag.Size;
        break;
    }

    // For a bool the top bit is its value, not an index flag, so no index bytes may be consumed
    // even when it is set.
    if (!(Tag.Info & 0x80) || IsBoolCode(Tag.Type))
    {
        if (Ar.IsLoading()) Tag.ArrayIndex = 0;
        return Ar;
    }
    if (Ar.IsLoading())
    {
        u8 B0 = 0, B1 = 0, B2 = 0, B3 = 0;
        Ar << B0;
        // The top bits of the first byte give the length: 0 for one byte, 10 for two, 11 for four.
        // The bytes 0x81 0x2C decode to 0x100 + 0x2C, which is 300.
        if (!(B0 & 0x80))
            Tag.ArrayIndex = B0;
        else if (!(B0 & 0x40))
        {
            Ar << B1;
            Tag.ArrayIndex = s32((B0 & 0x7F) << 8 | B1);
        }
        else
        {
            Ar << B1 << B2 << B3;
            Tag.ArrayIndex = s32(u32(B0 & 0x3F) << 24 | u32(B1) << 16 | u32(B2) << 8 | B3);
        }
    }
    else
    {
        const u32 Index = u32(Tag.ArrayIndex);
        // Uses the shortest form, high byte first: 5 is one byte, 300 becomes 0x81 0x2C, and 20000
        // becomes 0xC0 0x00 0x4E 0x20. Two bytes stop below 0x4000 because a larger high byte
        // would set the bit that marks the long form. The long form has room for 30 bits.
        if (Index < 0x80)
        {
            u8 B = u8(Index);
            Ar << B;
        }
        else if (Index < 0x4000)
        {
            u8 B0 = u8(0x80 + (Index >> 8)), B1 = u8(Index & 0xFF);
            Ar << B0 << B1;
        }
        else
        {
            u8 B0 = u8(0xC0 + (Index >> 24)), B1 = u8(Index >> 16), B2 = u8(Index >> 8), B3 = u8(Index);
            Ar << B0 << B1 << B2 << B3;
        }
    }
    return Ar;
}

// Classic mode takes the low four bits of the name's index. Hashed names have no such numbering,
// so the table is searched, starting at 1 because 0 is the answer for a type it does not list.
u8 PropertyTypeCode(FName TypeName)
{
    if (!g_bNoFName) return u8(TypeName.GetIndex() & 15);
    for (u8 Code = 1; Code < 16; Code++)
        if (TypeName == FName(kHashedCodeNames[Code])) return Code;
    return 0;
}

// The mask keeps any byte within the 16 entries.
FName PropertyTypeNameOfCode(u8 Code)
{
    return FName((g_bNoFName ? kHashedCodeNames : kClassicCodeNames)[Code & 15]);
}

// ---------------------------------------------------------------------------
// Lists.

void SerializeTaggedProperties(UStruct* Struct, FArchive& Ar, void* Data, UClass* DefaultsClass)
{
    if (Ar.IsLoading())
        ReadTaggedProperties(Struct, Ar, static_cast<u8*>(Data));
    else
        WriteTaggedProperties(Struct, Ar, static_cast<u8*>(Data), DefaultsClass);
}

// Writing is identical to the checked form. Reading trusts the name alone, so an int value 7
// stored for a float property of the same name arrives as the same raw four bytes.
void SerializeTaggedPropertiesSimple(UStruct* Struct, FArchive& Ar, void* Data, UClass* DefaultsClass)
{
    if (!Ar.IsLoading())
    {
        WriteTaggedProperties(Struct, Ar, static_cast<u8*>(Data), DefaultsClass);
        return;
    }
    u8* Bytes = static_cast<u8*>(Data);
    for (;;)
    {
        FPropertyTagRecord Tag;
        if (!ReadNextTag(Ar, Tag)) return;
        UProperty* Property = FindTaggedProperty(Struct, Tag.Name);
        // The index test stays even in this form, because the element's address is computed from
        // it.
        if (!Property || Tag.ArrayIndex >= Property->ArrayDim)
        {
            // The value has no home; stepping over it keeps the next tag in
            // step with the stream.
            appDebugPrint("ERROR: properties don't match\n");
            DiscardBytes(Ar, Tag.Size);
            continue;
        }
        u8* Element = Bytes + Property->Offset + Tag.ArrayIndex * Property->ElementSize;
        if (UBoolProperty* Bool = UBoolProperty::CastObject(Property))
            SetBit(Element, Bool->BitMask, (Tag.Info & 0x80) != 0);
        else
            Property->SerializeItem(Ar, Element, Tag.Size);
    }
}

// Until this has run, the object model's hooks do not lead to these routines. A second call stores
// the same pointers again and changes nothing.
void InstallTaggedPropertyHooks()
{
    GSerializeTaggedHook = TaggedHook;
    GStructExportTextHook = ExportStructText;
    GStructImportTextHook = ImportStructText;
    GDelegateImportTextHook = ImportDelegateText;
}
