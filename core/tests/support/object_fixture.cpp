/*
 * Starts and ends the object system around each test, and moves object references and names
 * through byte arrays as plain numbers. Those numbers mean something only while the object and
 * name tables that produced them are in place.
 */
#include "core/tests/support/object_fixture.h"

#include "core/tests/support/heap_fixture.h"

void EnsureObjectTestHeap()
{
    static ScopedEngineHeap* Heap = nullptr;
    // Never deleted, so the heap's destructor doesn't run and names stay valid between tests.
    if (!Heap) Heap = new ScopedEngineHeap("ObjectTests");
}

void ObjectSystemTest::SetUp()
{
    EnsureObjectTestHeap();
    SavedNameMode = g_bNoFName;
    // Chosen before the object system starts, because names are created from then on.
    g_bNoFName = HashedNames() ? 1 : 0;
    SavedErrorDevice = GErrorDevice;
    GErrorDevice = &Errors;
    UObject::ForgetObjectSystem();
    UObject::StartObjectSystem();
}

void ObjectSystemTest::TearDown()
{
    UObject::ForgetObjectSystem();
    GErrorDevice = SavedErrorDevice;
    g_bNoFName = SavedNameMode;
}

FArchive& FObjectWriter::SerializeObjectRef(UObject*& Object)
{
    // Zero is kept for null: the object at index 0 is written as 1, and the reader subtracts one
    // again.
    s32 Ref = Object ? Object->Index + 1 : 0;
    *this << Ref;
    return *this;
}

FArchive& FObjectWriter::SerializeName(FName& Name)
{
    u32 Word = Name.GetIndex();
    *this << Word;
    return *this;
}

FArchive& FObjectReader::SerializeObjectRef(UObject*& Object)
{
    s32 Ref = 0;
    *this << Ref;
    Object = Ref > 0 ? UObject::GetIndexedObject(Ref - 1) : nullptr;
    return *this;
}

FArchive& FObjectReader::SerializeName(FName& Name)
{
    u32 Word = 0;
    *this << Word;
    Name = FName::FromNumber(s32(Word));
    return *this;
}
