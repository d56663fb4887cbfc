// Object lifetime: the root set, the kill list, the once-only destroy, finish
// and fatal-release steps, and the garbage collector with its reachability
// marker.
#include "core/object/object.h"

#include <cstring>

TArray<UObject*> GRootObjects;
// Objects waiting for DeleteKilledObjects. DeleteUnreachable also empties this list.
TArray<UObject*> GKilledObjects;

namespace
{
// Looked up by the marker and kept between collections until ForgetReachabilityClasses clears
// them.
UClass* GActorClass = nullptr;
UClass* GReachSpecClass = nullptr;
s32 GFatalReleaseDone = 0;

// A class counts as its own child, and a null C gives false.
bool IsChild(const UClass* C, const UClass* Base)
{
    for (; C; C = static_cast<const UClass*>(C->SuperField))
        if (C == Base) return true;
    return false;
}
} // namespace

// Clearing the pointers makes the next marker look both classes up again, and clearing the flag
// lets ReleaseAllOnFatalError run once more.
void ForgetReachabilityClasses()
{
    GActorClass = nullptr;
    GReachSpecClass = nullptr;
    GFatalReleaseDone = 0;
}

// Marks what is reachable. A reached object is queued and its references are
// walked from the queue, so reference chains of any length cost no stack.
class FReachabilityMarker : public FArchive
{
public:
    FReachabilityMarker()
    {
        if (!GActorClass)
            GActorClass = UObject::LoadClass(UObject::StaticClass(), nullptr, "Engine.Actor", nullptr, 2);
        if (!GReachSpecClass)
            GReachSpecClass =
                UObject::LoadClass(UObject::StaticClass(), nullptr, "Engine.ReachSpec", nullptr, 2);
        // Every object starts out unreachable and marking removes the bit. The class lookups come
        // first, so an object they add to the table is flagged too.
        for (UObject* O : GObjectTable)
            if (O) O->ObjectFlags |= OF_Unreachable | OF_GarbageTag;
        // The bit works in reverse during marking: it is set on every name here and cleared when
        // SerializeName meets the name, so a bit still set afterwards means the name was not met.
        if (!g_bNoFName)
            for (FNameEntry* E : GNames)
                if (E) E->Flags |= NAMEF_InUse;
    }
    ~FReachabilityMarker() override { Pending.Empty(); }

    FArchive& SerializeName(FName& N) override
    {
        if (!g_bNoFName && N.GetIndex() < u32(GNames.Num()) && GNames[s32(N.GetIndex())])
            GNames[s32(N.GetIndex())]->Flags &= ~NAMEF_InUse;
        return *this;
    }

    FArchive& SerializeObjectRef(UObject*& Reference) override
    {
        // The reference may sit at any byte address (script code).
        UObject* Object;
        std::memcpy(&Object, &Reference, sizeof(Object));
        if (!Object) return *this;
        // References to such an object are set to null where they are stored, and the object is
        // not queued through them.
        if (Object->ObjectFlags & OF_ClearReferences)
        {
            Object = nullptr;
            std::memcpy(&Reference, &Object, sizeof(Object));
            return *this;
        }
        // An object already reached is not queued again, which is what ends reference cycles.
        if (!(Object->ObjectFlags & OF_Unreachable)) return *this;
        // A reference to an actor from another actor or from a reach spec does not keep it alive;
        // some other holder must. If the actor class was not found, the rule is off.
        if (GActorClass && CurrentObject && IsChild(Object->Class, GActorClass))
        {
            if (IsChild(CurrentObject->Class, GActorClass)) return *this;
            if (GReachSpecClass && IsChild(CurrentObject->Class, GReachSpecClass)) return *this;
        }
        Object->ObjectFlags &= ~(OF_Unreachable | OF_SerializeReached);
        if (Object->ObjectFlags & OF_GarbageTag) Pending.AddItem(Object);
        return *this;
    }

    // Walks the references of every queued object.
    void Drain()
    {
        while (Pending.Num())
        {
            UObject* Object = Pending.Last();
            // The object leaves the queue before it is serialized, because its references are
            // appended to the same array.
            Pending.Remove(Pending.Num() - 1);
            UObject* Saved = CurrentObject;
            CurrentObject = Object;
            Object->Serialize(*this);
            CurrentObject = Saved;
        }
    }

    // The object whose references are being walked. It is null for roots and kept objects, so the
    // actor rule does not apply to them.
    UObject* CurrentObject = nullptr;

private:
    TArray<UObject*> Pending;
};

void UObject::AddToRootSet(UObject* Object)
{
    GRootObjects.AddItem(Object);
}

void UObject::RemoveFromRootSet(UObject* Object)
{
    GRootObjects.RemoveItem(Object);
}

void UObject::AddToKillList(UObject* Object)
{
    GKilledObjects.AddItem(Object);
}

void UObject::DeleteKilledObjects()
{
    // An object queued twice is deleted once: later entries for a deleted
    // object are cleared before it goes.
    for (s32 i = 0; i < GKilledObjects.Num(); i++)
    {
        UObject* Object = GKilledObjects[i];
        if (!Object) continue;
        for (s32 j = i + 1; j < GKilledObjects.Num(); j++)
            if (GKilledObjects[j] == Object) GKilledObjects[j] = nullptr;
        // The outer loop reads the list size on each pass, so objects queued during a deletion are
        // handled before the list is emptied.
        DeleteObject(Object, 3);
    }
    GKilledObjects.Empty();
}

void UObject::MarkRootObjects(FReachabilityMarker& Marker, u32 KeepFlags, u32 RequiredFlags,
                              TArray<UClass*>* KeepClasses)
{
    s32 Count = GRootObjects.Num();
    SerializePackedIndex(Marker, Count);
    for (s32 i = 0; i < GRootObjects.Num(); i++)
        Marker << GRootObjects[i];
    Marker.Drain();
    for (s32 i = 0; i < GObjectTable.Num(); i++)
    {
        UObject* O = GObjectTable[i];
        if (!O) continue;
        // One bit of KeepFlags is enough, but all bits of RequiredFlags must be set. The collector
        // requires OF_GarbageTag, which the marker's constructor put on every object.
        if (((O->ObjectFlags & KeepFlags) || IsOfAnyClass(O, KeepClasses)) &&
            (O->ObjectFlags & RequiredFlags) == RequiredFlags)
        {
            // The marker may write null through the reference it gets, so it receives a local copy
            // and not the table slot.
            UObject* Ref = O;
            Marker << Ref;
            Marker.Drain();
        }
    }
}

void UObject::RunGarbageCollection(u32 KeepFlags, TArray<UClass*>* KeepClasses)
{
    FReachabilityMarker Marker;
    MarkRootObjects(Marker, KeepFlags, OF_GarbageTag, KeepClasses);
    UClass* StructClass = UStruct::StaticClass();
    for (s32 i = 0; i < GObjectTable.Num(); i++)
    {
        UObject* O = GObjectTable[i];
        // Structures have their references walked even when they are not reached themselves. This
        // keeps what they refer to, not the structure.
        if (O && IsChild(O->Class, StructClass))
        {
            O->Serialize(Marker);
            Marker.Drain();
        }
    }
    UClass* ClassClass = UClass::StaticClass();
    for (s32 i = 0; i < GObjectTable.Num(); i++)
    {
        UObject* O = GObjectTable[i];
        // Every object whose class is exactly UClass is marked as reached, so classes survive each
        // collection.
        if (O && O->Class == ClassClass)
        {
            UObject* Ref = O;
            Marker << Ref;
            Marker.Drain();
        }
    }
    DeleteUnreachable();
}

void UObject::DeleteUnreachable()
{
    // With purging turned off the marks stay on the objects but nothing is destroyed.
    if (GNoPurge) return;
    for (s32 i = 0; i < GObjectTable.Num(); i++)
    {
        UObject* O = GObjectTable[i];
        // All destroy steps run before the first deletion, so one object's destroy step can still
        // touch another unreachable object. Native objects are left out of both passes.
        if (O && (O->ObjectFlags & OF_Unreachable) && !(O->ObjectFlags & OF_Native)) DestroyOnce(O);
    }
    for (s32 i = 0; i < GObjectTable.Num(); i++)
    {
        UObject* O = GObjectTable[i];
        if (O && (O->ObjectFlags & OF_Unreachable) && !(O->ObjectFlags & OF_Native)) DeleteObject(O, 3);
    }
    // Entries may point at objects just deleted, so the list is dropped without being read.
    GKilledObjects.Empty();
}

bool UObject::DestroyOnce(UObject* Object)
{
    // Objects outside the table (index -1) are never destroyed here. The begun bit is set before
    // the call, so a nested request returns false.
    if (Object->Index == -1 || (Object->ObjectFlags & OF_DestroyBegun)) return false;
    Object->ObjectFlags |= OF_DestroyBegun;
    // Cleared here and set by the base DestroyObject, so afterwards the bit shows whether an
    // override called its base.
    Object->ObjectFlags &= ~OF_DestroyReached;
    Object->DestroyObject();
    return true;
}

void UObject::DestroyObject()
{
    ObjectFlags |= OF_DestroyReached;
    if (Class) DestroyPropertyValues(this, Class);
    AttachToLinker(this, nullptr, -1);
    LinkerIndex = Outer ? Outer->Index : 0;
}

void UObject::FinishLoadOnce(UObject* Object)
{
    if (Object->ObjectFlags & OF_NeedsFinishLoad)
    {
        // Both bits are cleared before the call, so FinishLoad runs once even if it leads back
        // here.
        Object->ObjectFlags &= ~(OF_NeedsFinishLoad | OF_FinishLoadReached);
        Object->FinishLoad();
    }
}

void UObject::FinishLoad()
{
    ObjectFlags |= OF_FinishLoadReached;
}

void UObject::ReleaseOnFatalErrorOnce(UObject* Object)
{
    if (!(Object->ObjectFlags & OF_FatalReleaseDone))
    {
        Object->ObjectFlags |= OF_FatalReleaseDone;
        Object->ReleaseOnFatalError();
    }
}

void UObject::ReleaseAllOnFatalError()
{
    if (!GObjectSystemStarted || GFatalReleaseDone) return;
    // Set before the loop, so a fatal error raised while an object releases its resources does not
    // start the pass again.
    GFatalReleaseDone = 1;
    for (s32 i = 0; i < GObjectTable.Num(); i++)
        if (GObjectTable[i]) ReleaseOnFatalErrorOnce(GObjectTable[i]);
}

void UObject::DestroyPropertyValues(void* Data, UStruct* Struct)
{
    // Properties that are not on the constructor link are skipped and their bytes stay as they
    // are.
    for (UProperty* P = Struct->ConstructorLink; P; P = P->ConstructorLinkNext)
        P->DestroyValue(static_cast<u8*>(Data) + P->Offset);
}
