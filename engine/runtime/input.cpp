// The input object: its configuration, key state, event bracket, the per-class
// input-property lists and the property look-ups the binding language uses.
#include "engine/runtime/input.h"

#include "core/base/address_word.h"
#include "core/base/input_globals.h"
#include "core/base/launcher_services.h"
#include "core/memory/memory_stack.h"
#include "core/object/class.h"
#include "core/object/properties.h"
#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "engine/runtime/input_actions.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* kUserIni = "User.ini";
constexpr const char* kInputSection = "Engine.Input";
constexpr const char* kControllerSection = "Engine.PlayerController";
// The load flags that bring in the script part of a native class.
constexpr u32 kScriptPartLoadFlags = 0x2002;
// The low byte of a class's cache identifier for its input-property list.
constexpr u64 kInputPropertiesCacheTag = 31;

// Registration names are made here with 1 as the second argument; look-ups elsewhere in this file
// pass 0 and treat an empty name as "not found".
FName NameOf(const char* Text)
{
    return FName::FromText(Text, 1);
}

// Null either when the name itself is unknown or when UInteractions holds no such enumeration yet;
// callers must test the result.
UEnum* FindInputKeyEnum()
{
    const FName Name = FName::FromText("EInputKey", 0);
    return Name.IsNone() ? nullptr : FindFieldOfClass<UEnum>(UInteractions::StaticClass(), Name);
}

// The key enumeration, with the script part of UInteractions loaded first
// when the input registers before it (the native classes register before
// any script package loads), so that every key gets its binding property.
UEnum* LoadInputKeyEnum()
{
    if (UEnum* Keys = FindInputKeyEnum()) return Keys;
    UClass* Interactions = UInteractions::StaticClass();
    // The loaded object is not used: the second look-up decides. If that still finds nothing,
    // registration adds no key properties, but the aliases are registered all the same.
    UObject::LoadObject(UClass::StaticClass(), Interactions->Outer, *Interactions->Name, nullptr,
                        kScriptPartLoadFlags);
    return FindInputKeyEnum();
}

// Valid keys are 0 to 254, the bounds of Bindings. KeyDown has 256 bytes, so this check is the
// tighter one and covers both arrays.
bool IsKey(s32 Key)
{
    return Key >= 0 && Key < INPUT_KEYS;
}

// Visits the input properties of the object's class until Visit answers true.
template <class TVisit> void ForEachInputProperty(UObject* Object, TVisit&& Visit)
{
    // A null object visits nothing, so callers may pass GetController() unchecked.
    if (!Object) return;
    FCacheItem* Item = nullptr;
    const u32* List = UInput::GetInputProperties(Object->Class, Item);
    if (!List) return;
    // Word 0 is the count and the properties follow it: a count of 3 means indices 1, 2 and 3.
    for (u32 i = 1; i <= List[0]; i++)
        if (Visit(appWordToPointer<UProperty>(List[i]))) break;
    // An early stop only breaks the loop, so it still comes through here and the list locked by
    // GetInputProperties is released once.
    FMemoryCache::Unlock(Item);
}

// The first input property of the name that is a TProperty.
template <class TProperty> TProperty* FindInputProperty(UObject* Object, FName Name)
{
    TProperty* Found = nullptr;
    if (Name.IsNone()) return nullptr;
    ForEachInputProperty(Object,
                         [&](UProperty* Property)
                         {
                             // A property of the right name but another type leaves Found null and
                             // the search goes on. The list has the class's own fields first, so
                             // they win over a super class's field of the same name and type.
                             if (Property->Name == Name) Found = TProperty::CastObject(Property);
                             return Found != nullptr;
                         });
    // Found points at the property object and not into the cached list, so it stays usable after
    // the list is unlocked.
    return Found;
}

// For a boolean this is the address of the whole word; the caller applies the property's BitMask.
u8* ValueOf(UObject* Object, UProperty* Property)
{
    return reinterpret_cast<u8*>(Object) + Property->Offset;
}

// Reads one value of the user ini; the target keeps its value when the key
// is missing.
template <class T> void ReadUserValue(const char* Section, const char* Key, T& Value)
{
    // Without a config cache the caller's default stands, the same result as a missing key.
    if (!GConfigCache) return;
    if constexpr (std::is_same_v<T, float>)
        GConfigCache->GetFloat(Section, Key, Value, kUserIni);
    else
        GConfigCache->GetInt(Section, Key, Value, kUserIni);
}

// The configuration properties shared by both input classes, added to the
// class of the default data being registered.
void RegisterInputProperties(UInput* Defaults)
{
    // The class is taken from the object, so the same code registers on UInput or on UInput2,
    // depending on whose StaticConstructor called it.
    UClass* Class = Defaults->GetClass();
    Class->ClassConfigName = NameOf("User");
    // Offsets are measured on the live default object, so the member passed in must belong to
    // Defaults itself.
    auto OffsetOf = [Defaults](const void* Member)
    { return s32(static_cast<const u8*>(Member) - reinterpret_cast<const u8*>(Defaults)); };

    // Fields go to the front of their owner's list: the last one first.
    const FInputAlias Sample{};
    auto FieldOffset = [&Sample](const void* Member)
    { return s32(static_cast<const u8*>(Member) - reinterpret_cast<const u8*>(&Sample)); };
    // The script structure mirrors FInputAlias; its two property types and offsets must change
    // together with that struct.
    UStruct* Alias = new (Class, NameOf("Alias"), OF_Public) UStruct(nullptr);
    new (Alias, NameOf("Command"), OF_Public)
        UStrProperty(EC_CppProperty, FieldOffset(&Sample.Command), "", CPF_Config);
    new (Alias, NameOf("Alias"), OF_Public)
        UNameProperty(EC_CppProperty, FieldOffset(&Sample.Alias), "", CPF_Config);
    FArchive Layout;
    // The structure is laid out before the Aliases property below is built on it.
    Alias->LayoutProperties(Layout, 1);

    // One binding string per named key; the name drops the enumerator's "IK_".
    if (UEnum* Keys = LoadInputKeyEnum())
        for (s32 Key = (Keys->Names.Num() < INPUT_KEYS ? Keys->Names.Num() : INPUT_KEYS) - 1; Key >= 0; Key--)
        {
            // The loop starts at the smaller of the name count and 255, less one, and goes down:
            // with 300 names the first key is 254. Going down leaves the lowest key at the front
            // of the field list.
            const FName KeyName = Keys->Names[Key];
            if (KeyName.IsNone()) continue;
            FName PropertyName = KeyName;
            // With g_bNoFName set the text is not examined, and the property keeps the
            // enumerator's full name.
            if (!g_bNoFName)
            {
                const char* Text = *KeyName;
                // "IK_A" has four characters and gives "A"; a bare "IK_" has three, gives the
                // empty name and is skipped below.
                PropertyName = std::strlen(Text) > 3 ? NameOf(Text + 3) : FName(NAME_None);
            }
            // "IK_None" names no key.
            if (PropertyName.IsNone()) continue;
            // The enumerator's position is the key number: it picks the Bindings entry that this
            // property loads into.
            new (Class, PropertyName, OF_Public)
                UStrProperty(EC_CppProperty, OffsetOf(&Defaults->Bindings[Key]), "RawKeys", CPF_Config);
        }

    UStructProperty* Aliases = new (Class, NameOf("Aliases"), OF_Public)
        UStructProperty(EC_CppProperty, OffsetOf(&Defaults->Aliases), "Aliases", CPF_Config, Alias);
    // One property spans the whole array: its offset is that of the first alias and ArrayDim
    // covers all 32.
    Aliases->ArrayDim = INPUT_ALIASES;
}
} // namespace

// ---------------------------------------------------------------------------
// Construction and configuration.

UInput::UInput()
{
    // Only a look-up, with no loading, so KeyEnum may be null; the key-name methods test for that.
    KeyEnum = FindInputKeyEnum();
    Viewport = nullptr;
    HeldKey = 0;
    NextRepeatTime = 0.0f;
    TapDeadline = 0.0f;
    LongPressTime = 0.0f;
    CurrentEvent = IE_None;
    PreviousEvent = IE_None;
    EventDelta = 1.0f;
    std::memset(KeyDown, 0, sizeof(KeyDown));

    // Each default is set before its read, because a missing key leaves the variable as it was.
    FirstRepeatDelay = 0.4f;
    ReadUserValue(kInputSection, "FirstRepeatDelay", FirstRepeatDelay);
    AnalogThreshold = 0.98f;
    ReadUserValue(kInputSection, "AnalogThreshold", AnalogThreshold);
    // GetBool fills a signed integer, so the value passes through a local and is stored as exactly
    // 0 or 1.
    s32 AnalogAsPad = 0;
    if (GConfigCache) GConfigCache->GetBool(kInputSection, "UseAnalogAsPad", AnalogAsPad, kUserIni);
    UseAnalogAsPad = AnalogAsPad ? 1u : 0u;
    TapDelay = 0.0f;
    ReadUserValue(kInputSection, "TapDelay", TapDelay);
    TapDelayAnalog = 0.0f;
    ReadUserValue(kInputSection, "TapDelayAnalog", TapDelayAnalog);
    InitLongPressDelay();
}

void UInput::StaticConstructor()
{
    RegisterInputProperties(this);
}

void UInput2::StaticConstructor()
{
    RegisterInputProperties(this);
}

void UInput::Serialize(FArchive& Ar)
{
    USubsystem::Serialize(Ar);
    // The cast hands the archive the member itself, so a loading archive can replace the pointer.
    // It relies on the UObject part lying at the start of UEnum.
    Ar << reinterpret_cast<UObject*&>(KeyEnum);
}

void UInput::Init(UViewport* InViewport)
{
    // Set first, because ClearInputState reaches the controller and the platform input through it.
    Viewport = InViewport;
    ClearInputState();
    // ClearInputState ends with EndEvent, which may move an unfinished event into PreviousEvent;
    // this drops it so that a new viewport starts without history.
    PreviousEvent = IE_None;
    s32 ControlType = 0;
    ReadUserValue(kControllerSection, "ControlType", ControlType);
    APlayerController* Controller = GetController();
    if (!Controller) return;
    struct
    {
        u8 ControlType;
    } Parms{u8(ControlType)};
    // The control type is sent even when the ini has none, as 0. It is narrowed to a byte for the
    // event.
    Controller->CallEvent(Controller->FindEventFunction(NameOf("PlayerControlTypeGiven"), 0), &Parms);

    // The camera tuning values load only as a full set.
    static const char* const TuningKeys[] = {"PexMovesCeilPercent1", "PexMovesCeilPercent2",
                                             "CamMovesCeilPercent1", "CamMovesCeilPercent2",
                                             "CamMovesCeilPercent3"};
    // Fetched again because the script event may have changed the viewport's actor. A null
    // controller is caught by the look-ups below, which then find nothing.
    Controller = GetController();
    s32* Values[5];
    // The first pass only collects addresses. One missing property returns before anything is
    // written, so the second loop runs with five valid pointers.
    for (s32 i = 0; i < 5; i++)
        if (!(Values[i] = FindIntInput(Controller, FName::FromText(TuningKeys[i], 0)))) return;
    for (s32 i = 0; i < 5; i++)
        ReadUserValue(kControllerSection, TuningKeys[i], *Values[i]);
}

APlayerController* UInput::GetController() const
{
    // Read through the viewport on each call, never stored, so a change of player is seen at once.
    return Viewport ? Viewport->Actor : nullptr;
}

// ---------------------------------------------------------------------------
// Key state and events.

void UInput::BeginEvent(s32 Event, float Delta)
{
    // PreviousEvent changes only when a real event is replaced. A press that has ended leaves
    // Previous = IE_Press and Current = IE_None; a release then begins with Previous still
    // IE_Press, so an action can tell what came before.
    if (CurrentEvent != IE_None) PreviousEvent = CurrentEvent;
    CurrentEvent = Event;
    EventDelta = Delta;
}

void UInput::EndEvent()
{
    if (CurrentEvent != IE_None) PreviousEvent = CurrentEvent;
    CurrentEvent = IE_None;
    EventDelta = 1.0f;
}

s32 UInput::UpdateKeyState(s32 Key, s32 Event)
{
    // Holds, taps and long presses do not change the key state and pass through with 1.
    if (Event != IE_Press && Event != IE_Release) return 1;
    // A number outside the key table is no key: nothing to press or release.
    if (!IsKey(Key)) return 0;
    const u8 Down = Event == IE_Press ? 1 : 0;
    // A second press without a release between, or a release of a key that is up, answers 0 and
    // changes nothing.
    if (KeyDown[Key] == Down) return 0;
    KeyDown[Key] = Down;
    return 1;
}

s32 UInput::ProcessKeyEvent(FOutputDevice& Ar, s32 Key, s32 Event, void* List, float Delta)
{
    // A compiled list takes precedence: the binding text is not consulted, and the answer is 1
    // even when the list is empty.
    if (List)
    {
        BeginEvent(Event, Delta);
        FInputAction::RunList(*static_cast<FInputActionList*>(List), this, CurrentEvent, PreviousEvent);
        EndEvent();
        return 1;
    }
    // An unbound key returns before BeginEvent, so it leaves the event history alone.
    if (!IsKey(Key) || !Bindings[Key].Len()) return 0;
    BeginEvent(Event, Delta);
    // A copy: a command may rebind the key while its text is being read.
    const FString Binding = Bindings[Key];
    RunBinding(*Binding, Ar, nullptr);
    EndEvent();
    return 1;
}

s32 UInput::ProcessAxisEvent(s32 Key, float Value)
{
    if (!IsKey(Key) || !Bindings[Key].Len()) return 0;
    // Every "|" ends a piece here, quoted or not.
    TArray<char> Text;
    const s32 Length = Bindings[Key].Len();
    // One more than the length, so that the copy below brings the terminating zero along.
    Text.Add(Length + 1);
    std::memcpy(Text.GetData(), *Bindings[Key], size_t(Length) + 1);
    for (char* Piece = Text.GetData(); Piece;)
    {
        // Each bar is overwritten with a zero in the private copy: "A|B" runs "A", then "B". A
        // trailing bar yields one last empty piece.
        char* Bar = std::strchr(Piece, '|');
        if (Bar) *Bar = 0;
        // The event pair is saved and put back around each piece, so moving a stick does not
        // disturb the press and release history of the buttons. PreviousEvent is not advanced for
        // the axis hold.
        const s32 SavedCurrent = CurrentEvent, SavedPrevious = PreviousEvent;
        CurrentEvent = IE_Hold;
        EventDelta = Value;
        RunBinding(Piece, *GLogDevice, nullptr);
        CurrentEvent = SavedCurrent;
        PreviousEvent = SavedPrevious;
        Piece = Bar ? Bar + 1 : nullptr;
    }
    return 1;
}

void UInput::RunAxisActions(void* List, float Value)
{
    if (!List) return;
    const FInputActionList& Actions = *static_cast<FInputActionList*>(List);
    // The count is fixed before the first action, so actions appended meanwhile do not run in this
    // call.
    const s32 Count = Actions.Num();
    for (s32 i = 0; i < Count; i++)
    {
        const s32 SavedCurrent = CurrentEvent, SavedPrevious = PreviousEvent;
        // Unlike ProcessAxisEvent, this goes through BeginEvent, so an event already open shows up
        // as PreviousEvent for the action; both values are restored afterwards.
        BeginEvent(IE_Hold, Value);
        FInputAction::Run(Actions[i], this, IE_Hold, PreviousEvent);
        CurrentEvent = SavedCurrent;
        PreviousEvent = SavedPrevious;
    }
}

void UInput::ProcessHeldKeys(FOutputDevice& Ar)
{
    (void)Ar;
    if (!GMainLoopRunning || !Viewport) return;
    // KeyDown, as kept by UpdateKeyState, decides which keys are held. A key whose action list is
    // null falls back to its binding text inside ProcessKeyEvent.
    for (s32 Key = 0; Key < INPUT_KEYS; Key++)
        if (KeyDown[Key]) ProcessKeyEvent(*GLogDevice, Key, IE_Hold, Viewport->GetKeyActionList(Key), 1.0f);
}

void UInput::ClearAxes(FOutputDevice& Ar)
{
    (void)Ar;
    if (!GMainLoopRunning) return;
    APlayerController* Controller = GetController();
    ForEachInputProperty(Controller,
                         [&](UProperty* Property)
                         {
                             // Only floats are zeroed here; byte properties, the buttons, keep
                             // their values, unlike in ClearInputState.
                             if (UFloatProperty::CastObject(Property))
                                 *reinterpret_cast<float*>(ValueOf(Controller, Property)) = 0.0f;
                             // False keeps the visit going, so every input property is reached.
                             return false;
                         });
}

void UInput::ClearInputState()
{
    std::memset(KeyDown, 0, INPUT_KEYS);
    APlayerController* Controller = GetController();
    ForEachInputProperty(Controller,
                         [&](UProperty* Property)
                         {
                             // Bytes and floats are reset, but integers are left alone, so the
                             // camera tuning values that Init loads survive a clear.
                             if (UByteProperty::CastObject(Property))
                                 *ValueOf(Controller, Property) = 0;
                             else if (UFloatProperty::CastObject(Property))
                                 *reinterpret_cast<float*>(ValueOf(Controller, Property)) = 0.0f;
                             return false;
                         });
    // Closes an event that was still open and sets EventDelta back to 1.
    EndEvent();
    if (Viewport) Viewport->PlatformReadInput(1, 1);
}

// ---------------------------------------------------------------------------
// Key names.

const char* UInput::GetKeyText(s32 Key)
{
    // The enumeration may hold fewer names than there are keys, hence its own bound besides IsKey.
    if (!IsKey(Key) || !KeyEnum || Key >= KeyEnum->Names.Num()) return "";
    const char* Text = *KeyEnum->Names[Key];
    // The result points into the name's own text, so the caller must not free or change it.
    return std::strlen(Text) > 3 ? Text + 3 : "";
}

s32 UInput::FindKeyByText(const char* Text, s32& Key)
{
    char Buffer[NAME_SIZE];
    // The caller gives the name without its prefix: "A" is looked up as "IK_A". Null becomes
    // "IK_", and text too long for the buffer is cut.
    std::snprintf(Buffer, sizeof(Buffer), "IK_%s", Text ? Text : "");
    const FName Name = FName::FromOuterText(Buffer, 0);
    // On failure Key is left untouched, so the caller must check the answer before using it.
    if (Name.IsNone() || !KeyEnum) return 0;
    for (s32 i = 0; i < KeyEnum->Names.Num(); i++)
        if (KeyEnum->Names[i] == Name)
        {
            Key = i;
            return 1;
        }
    return 0;
}

// ---------------------------------------------------------------------------
// Input properties.

const u32* UInput::GetInputProperties(UClass* Class, FCacheItem*& Item)
{
    // Cleared first, so a null class leaves the caller with no item to unlock.
    Item = nullptr;
    if (!Class) return nullptr;
    // The class index fills the upper bits and the tag the low byte: index 5 gives 5 * 256 + 31 =
    // 1311. The cast to u32 comes before widening so that the index is not sign-extended.
    const u64 Id = u64(u32(Class->Index)) * 256 + kInputPropertiesCacheTag;
    if (u8* Cached = GCache.Get(Id, Item)) return reinterpret_cast<const u32*>(Cached);

    // The class's own fields first, then each super class's.
    auto Walk = [Class](auto&& Visit)
    {
        // The Outer test ends the inner loop at the first field owned by another structure, so a
        // chain that runs on into a super class's fields does not list them twice.
        for (UStruct* S = Class; S; S = S->GetSuperStruct())
            for (UField* F = S->Children; F && F->Outer == S; F = F->Next)
                if (UProperty* P = UProperty::CastObject(F); P && (P->PropertyFlags & CPF_Input)) Visit(P);
    };
    u32 Count = 0;
    // Two walks with the same filter: the first sizes the block, the second fills it. Both must
    // visit the same properties, or the writes would not match the allocated size.
    Walk([&](UProperty*) { Count++; });
    // Three properties ask for 8 + 12 = 20 bytes, of which the count and the entries use 16.
    u8* Data = GCache.Create(Id, Item, s32(8 + 4 * Count), 16);
    if (!Data) return nullptr;
    u32* Words = reinterpret_cast<u32*>(Data);
    Words[0] = Count;
    u32 At = 1;
    // Entries are 32-bit words, not native pointers; readers must turn them back with
    // appWordToPointer.
    Walk([&](UProperty* P) { Words[At++] = appPointerToWord(P); });
    return Words;
}

u8* UInput::FindByteInput(UObject* Object, FName Name)
{
    UByteProperty* Property = FindInputProperty<UByteProperty>(Object, Name);
    return Property ? ValueOf(Object, Property) : nullptr;
}

s32* UInput::FindIntInput(UObject* Object, FName Name)
{
    UIntProperty* Property = FindInputProperty<UIntProperty>(Object, Name);
    return Property ? reinterpret_cast<s32*>(ValueOf(Object, Property)) : nullptr;
}

float* UInput::FindFloatInput(UObject* Object, FName Name)
{
    UFloatProperty* Property = FindInputProperty<UFloatProperty>(Object, Name);
    return Property ? reinterpret_cast<float*>(ValueOf(Object, Property)) : nullptr;
}

s32 UInput::TestBoolInput(UObject* Object, FName Name)
{
    UBoolProperty* Property = FindInputProperty<UBoolProperty>(Object, Name);
    // The answer is the masked bit, not 1: with mask 0x4 a true value gives 4. Compare it with
    // zero only.
    return Property ? s32(Property->BitMask & *reinterpret_cast<u32*>(ValueOf(Object, Property))) : 0;
}

u8* UInput::FindButtonInput(FName Name)
{
    APlayerController* Controller = GetController();
    // The controller is asked first, so its property hides one of the same name on the pawn.
    if (u8* Value = FindByteInput(Controller, Name)) return Value;
    AActor* Pawn = Controller ? GPlayerControllerAccess->GetPawn(Controller) : nullptr;
    return Pawn ? FindByteInput(Pawn, Name) : nullptr;
}

s32 UInput::FindConditionInput(FName Name, UBoolProperty*& Property, u32*& Word)
{
    APlayerController* Controller = GetController();
    // Property is overwritten with null on failure, while Word keeps its old value; use Word only
    // after an answer of 1.
    Property = FindInputProperty<UBoolProperty>(Controller, Name);
    if (!Property) return 0;
    Word = reinterpret_cast<u32*>(ValueOf(Controller, Property));
    return 1;
}

void UInput::CompileKeyBinding(s32 Key, void* List)
{
    if (!IsKey(Key) || !List) return;
    // Works on a copy, as ProcessKeyEvent does, so the text stays valid while RunBinding reads it.
    const FString Binding = Bindings[Key];
    // The old value is restored rather than zeroed, so a compile started within another leaves the
    // outer one still marked.
    const s32 Saved = GCompilingKeyBinding;
    GCompilingKeyBinding = 1;
    // The non-null list is what makes RunBinding append actions instead of running the commands.
    // An empty binding still comes this far.
    RunBinding(*Binding, *GLogDevice, List);
    GCompilingKeyBinding = Saved;
}

void ULevelSummary::FinishLoad()
{
    UObject::FinishLoad();
    // The title in the level's own localisation file, current language; a
    // package without one keeps the title it was saved with.
    UObject* Package = GetOuter();
    if (!Package || !GConfigCache) return;
    char FileName[256];
    // The file is named after the package: a package Foo with the extension abc reads Foo.abc.
    std::snprintf(FileName, sizeof(FileName), "%s.%s", Package->GetName(), GLanguageExt);
    char Text[1024];
    // An empty translated title counts as missing, so it does not wipe out the saved one.
    if (GConfigCache->GetString("LevelInfo0", "Title", Text, sizeof(Text), FileName) && Text[0]) Title = Text;
}
