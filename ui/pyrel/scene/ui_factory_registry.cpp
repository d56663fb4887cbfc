/*
 * Routes every creation request to the factory installed for it and answers null when that factory
 * is missing. CreateBehaviour builds on CreateElement, which takes its key from
 * CreateKeyForElement; CreateKeyframe uses the same key lookup, so an element and its key frames
 * get matching key types. InstallFactoryRegistry must run before code that goes through the global
 * record, and ClearFactoryRegistry ends the use of that record and its factories.
 */
#include "ui/pyrel/scene/ui_factory_registry.h"

#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/behaviours/ui_event_handler.h"
#include "ui/pyrel/files/ui_typed_reader.h"

namespace pyrel
{
FactoryRegistry* g_UiFactoryRegistry = nullptr;

namespace
{
// These values are the Type argument of the public CreateKey, so renumbering them changes what its
// callers get. KEY_None and the unused values 1 and 6 fall into the default case there and answer
// null.
enum EKeyType : s32
{
    KEY_None = 0,
    KEY_Scale = 2,
    KEY_Rect = 3,
    KEY_Image = 4,
    KEY_Shape = 5,
    KEY_Text = 7,
};

// Key type of each element kind.
constexpr s32 GKeyTypeOfKind[ELEMENT_KindCount] = {
    KEY_Scale, KEY_Scale, KEY_Scale, KEY_Scale, KEY_Scale, // the area and button-like instances
    KEY_Image, KEY_Shape, KEY_None,                        // IMAGE, RECTSHAPE, MOVIE
    KEY_Text,  KEY_Scale, KEY_Scale, KEY_Rect,             // TEXT, EDITBOX, LIST, PLACEHOLDER
    KEY_None,  KEY_None,                                   // SLIDER, RICHTEXT
};

// The unsigned cast covers both ends with one comparison: -1 becomes 4294967295 and fails like any
// kind past the end. The key table may only be indexed after this test.
bool IsKnownKind(s32 Kind)
{
    return u32(Kind) < u32(ELEMENT_KindCount);
}
} // namespace

// Only the visitor and reader factories are destroyed through delete, since they alone have
// virtual destructors. The other nine go back as raw memory and no destructor runs, so a host
// subclass of one of them must not hold members that need destruction.
FactoryRegistry::~FactoryRegistry()
{
    UiFree(Scenes);
    UiFree(Symbols);
    UiFree(Behaviours);
    UiFree(Keyframes);
    UiFree(Keys);
    UiFree(Elements);
    delete Visitors;
    UiFree(Actions);
    delete Readers;
    UiFree(Spare);
    UiFree(StringTables);
}

Scene* FactoryRegistry::CreateScene()
{
    return Scenes ? Scenes->CreateScene() : nullptr;
}

Area* FactoryRegistry::CreateSymbol(s32 Kind)
{
    if (!Symbols) return nullptr;
    switch (Kind)
    {
    case OBJECT_Page:
        return Symbols->CreatePage();
    case OBJECT_Area:
        return Symbols->CreateArea();
    case OBJECT_Button:
        return Symbols->CreateButton();
    case OBJECT_CheckBox:
        return Symbols->CreateCheckBox();
    case OBJECT_Cursor:
        return Symbols->CreateCursor();
    default:
        return nullptr;
    }
}

Element* FactoryRegistry::CreateElement(s32 Kind)
{
    if (!Elements) return nullptr;
    Element* Created = nullptr;
    switch (Kind)
    {
    case ELEMENT_AreaInstance:
        Created = Elements->CreateAreaInstance();
        break;
    case ELEMENT_AutonomousAreaInstance:
        Created = Elements->CreateAutonomousAreaInstance();
        break;
    case ELEMENT_ButtonInstance:
        Created = Elements->CreateButtonInstance();
        break;
    case ELEMENT_CheckBoxInstance:
        Created = Elements->CreateCheckBoxInstance();
        break;
    case ELEMENT_RadioButtonInstance:
        Created = Elements->CreateRadioButtonInstance();
        break;
    case ELEMENT_Image:
        Created = Elements->CreateImage();
        break;
    case ELEMENT_RectShape:
        Created = Elements->CreateRectShape();
        break;
    case ELEMENT_Text:
        Created = Elements->CreateText();
        break;
    case ELEMENT_EditBox:
        Created = Elements->CreateEditBox();
        break;
    case ELEMENT_List:
        Created = Elements->CreateList();
        break;
    case ELEMENT_Placeholder:
        Created = Elements->CreatePlaceholder();
        break;
    default:
        return nullptr; // MOVIE, SLIDER, RICHTEXT and unknown kinds
    }
    // A failed creation has to leave here, because the next step calls into the new element.
    if (!Created) return nullptr;
    // The key follows the kind the element reports, not the one asked for.
    Created->CurrentKey = CreateKeyForElement(Created->GetKind());
    return Created;
}

Bitmap* FactoryRegistry::CreateBitmap()
{
    return Elements ? Elements->CreateBitmap() : nullptr;
}

ElementBehaviour* FactoryRegistry::CreateBehaviour(s32 Kind)
{
    // Refused kinds leave before an element is made, so nothing has to be undone. In the order of
    // the key table, SLIDER and RICHTEXT are the last two kinds, which the comparison with
    // ELEMENT_Slider excludes together.
    if (!IsKnownKind(Kind) || Kind >= ELEMENT_Slider || Kind == ELEMENT_Movie || !Behaviours) return nullptr;
    // The element arrives with its current key already set. From here it belongs to the behaviour,
    // or to this function if no behaviour is made.
    Element* Placed = CreateElement(Kind);
    ElementBehaviour* Created;
    switch (Kind)
    {
    case ELEMENT_ButtonInstance:
    case ELEMENT_EditBox:
    case ELEMENT_List:
        Created = Behaviours->CreateInteractiveBehaviour(Placed);
        break;
    case ELEMENT_CheckBoxInstance:
        Created = Behaviours->CreateCheckBoxBehaviour(Placed);
        break;
    case ELEMENT_RadioButtonInstance:
        Created = Behaviours->CreateRadioBehaviour(Placed);
        break;
    default:
        Created = Behaviours->CreateDefaultBehaviour(Placed);
        break;
    }
    // A behaviour that was not made cannot take the element: free it here.
    if (!Created) delete Placed;
    return Created;
}

ColorKey* FactoryRegistry::CreateKey(s32 Type)
{
    if (!Keys) return nullptr;
    switch (Type)
    {
    case KEY_Scale:
        return Keys->CreateScaleKey();
    case KEY_Rect:
        return Keys->CreateRectKey();
    case KEY_Image:
        return Keys->CreateImageKey();
    case KEY_Shape:
        return Keys->CreateShapeKey();
    case KEY_Text:
        return Keys->CreateTextKey();
    default:
        return nullptr;
    }
}

ColorKey* FactoryRegistry::CreateKeyForElement(s32 Kind)
{
    // The range test comes first because Kind indexes the table. For example, ELEMENT_Text gives
    // KEY_Text (7) and so a text key, while ELEMENT_Movie gives KEY_None and so null.
    return IsKnownKind(Kind) ? CreateKey(GKeyTypeOfKind[Kind]) : nullptr;
}

Keyframe* FactoryRegistry::CreateKeyframe(s32 Kind)
{
    if (!Keyframes) return nullptr;
    // A null key does not stop the creation: the key frame is still requested, without a key.
    ColorKey* Key = CreateKeyForElement(Kind);
    Keyframe* Created = Keyframes->CreateKeyframe(Key);
    // A key frame that was not made cannot take the key: free it here.
    if (!Created) delete Key;
    return Created;
}

UiVisitor* FactoryRegistry::CreateSceneLoader(Scene* LoadedScene, UiPathBase* BasePath, SceneList* Scenes)
{
    return Visitors ? Visitors->CreateSceneLoader(LoadedScene, BasePath, Scenes) : nullptr;
}

Action* FactoryRegistry::CreateAction(s32 Kind)
{
    return Actions ? Actions->CreateAction(Kind) : nullptr;
}

EventHandler* FactoryRegistry::CreateEventHandler(s32 Kind)
{
    // Event handlers are made directly, not through a factory, so this works whichever factories
    // are installed and a host cannot substitute its own class here.
    return Kind == HANDLER_ActionEventHandler ? new ActionEventHandler : nullptr;
}

TypedReader* FactoryRegistry::CreateReader()
{
    return Readers ? Readers->CreateReader() : nullptr;
}

StringTable* FactoryRegistry::CreateStringTable()
{
    return StringTables ? StringTables->CreateStringTable() : nullptr;
}

StringEntry* FactoryRegistry::CreateStringEntry()
{
    return StringTables ? StringTables->CreateStringEntry() : nullptr;
}

void InstallFactoryRegistry(SceneFactory* Scenes, SymbolFactory* Symbols, BehaviourFactory* Behaviours,
                            KeyframeFactory* Keyframes, KeyFactory* Keys, ElementFactory* Elements,
                            VisitorFactory* Visitors, ActionFactory* Actions, ReaderFactory* Readers,
                            SpareFactory* Spare, StringTableFactory* StringTables)
{
    FactoryRegistry* Registry = new FactoryRegistry;
    // Set even when the allocation failed, so the global never keeps pointing at an older record
    // after this call.
    g_UiFactoryRegistry = Registry;
    // The factories have not been stored at this point, so on failure they still belong to the
    // caller.
    if (!Registry) return;
    Registry->Scenes = Scenes;
    Registry->Symbols = Symbols;
    Registry->Behaviours = Behaviours;
    Registry->Keyframes = Keyframes;
    Registry->Keys = Keys;
    Registry->Elements = Elements;
    Registry->Visitors = Visitors;
    Registry->Actions = Actions;
    Registry->Readers = Readers;
    Registry->Spare = Spare;
    Registry->StringTables = StringTables;
}

FactoryRegistry* GetFactoryRegistry()
{
    return g_UiFactoryRegistry;
}

void ClearFactoryRegistry()
{
    // Also frees the eleven factories through the destructor, so the host must not use its own
    // pointers to them afterwards. Clearing twice does no harm, because deleting null does
    // nothing.
    delete g_UiFactoryRegistry;
    g_UiFactoryRegistry = nullptr;
}
} // namespace pyrel
