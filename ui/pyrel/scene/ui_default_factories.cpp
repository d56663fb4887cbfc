/*
 * Allocates the concrete class behind each factory interface, with no setup beyond the
 * constructor. FactoryRegistry calls these creators and adds what they leave out: it sets an
 * element's current key, and it makes the key for a key frame and the element for a behaviour
 * before asking for either. The factories keep no pointer to what they make, so the caller has to
 * free it or hand it on.
 */
#include "ui/pyrel/scene/ui_default_factories.h"

#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/scene/ui_scene_loader.h"
#include "ui/pyrel/text/ui_string_table.h"
#include "ui/pyrel/files/ui_typed_reader.h"

namespace pyrel
{
Scene* DefaultSceneFactory::CreateScene()
{
    return new Scene;
}

Area* DefaultSymbolFactory::CreateArea()
{
    return new Area;
}

Button* DefaultSymbolFactory::CreateButton()
{
    return new Button;
}

Cursor* DefaultSymbolFactory::CreateCursor()
{
    return new Cursor;
}

Page* DefaultSymbolFactory::CreatePage()
{
    return new Page;
}

CheckBox* DefaultSymbolFactory::CreateCheckBox()
{
    return new CheckBox;
}

ElementBehaviour* DefaultBehaviourFactory::CreateDefaultBehaviour(Element* Placed)
{
    // Placed may arrive null, because the registry passes on whatever CreateElement answered. If
    // this allocation fails, the caller still owns Placed.
    return new ElementBehaviour(Placed);
}

ElementBehaviour* DefaultBehaviourFactory::CreateInteractiveBehaviour(Element* Placed)
{
    return new InteractiveBehaviour(Placed);
}

ElementBehaviour* DefaultBehaviourFactory::CreateCheckBoxBehaviour(Element* Placed)
{
    return new CheckBoxBehaviour(Placed);
}

ElementBehaviour* DefaultBehaviourFactory::CreateRadioBehaviour(Element* Placed)
{
    return new RadioButtonBehaviour(Placed);
}

Keyframe* DefaultKeyframeFactory::CreateKeyframe(ColorKey* Key)
{
    // Key is null for element kinds without a key type, such as MOVIE.
    return new Keyframe(Key);
}

ColorKey* DefaultKeyFactory::CreateImageKey()
{
    return new ImageKey;
}

ColorKey* DefaultKeyFactory::CreateTextKey()
{
    return new TextKey;
}

ColorKey* DefaultKeyFactory::CreateShapeKey()
{
    return new ShapeKey;
}

ColorKey* DefaultKeyFactory::CreateScaleKey()
{
    return new ScaleKey;
}

ColorKey* DefaultKeyFactory::CreateRectKey()
{
    return new RectKey;
}

Element* DefaultElementFactory::CreateText()
{
    return new TextElement;
}

Element* DefaultElementFactory::CreatePlaceholder()
{
    return new PlaceholderElement;
}

Element* DefaultElementFactory::CreateButtonInstance()
{
    return new ButtonInstance;
}

// A real subclass, not a button instance with another class's table swapped in.
Element* DefaultElementFactory::CreateCheckBoxInstance()
{
    return new CheckBoxInstance;
}

// A real subclass, not a button instance with another class's table swapped in.
Element* DefaultElementFactory::CreateRadioButtonInstance()
{
    return new RadioButtonInstance;
}

Element* DefaultElementFactory::CreateAreaInstance()
{
    return new AreaInstance;
}

Element* DefaultElementFactory::CreateAutonomousAreaInstance()
{
    return new AutonomousAreaInstance;
}

Element* DefaultElementFactory::CreateList()
{
    return new ListElement(false, true, false);
}

Element* DefaultElementFactory::CreateEditBox()
{
    return new EditBoxElement;
}

UiVisitor* DefaultVisitorFactory::CreateSceneLoader(Scene* LoadedScene, UiPathBase* BasePath,
                                                    SceneList* Scenes)
{
    // Answered as a plain UiVisitor, so a derived factory can supply another loader class without
    // changing the callers.
    return new SceneLoader(LoadedScene, BasePath, Scenes);
}

TypedReader* DefaultReaderFactory::CreateReader()
{
    // The caller attaches the source before the first read, as FontReader does in the font loader.
    return new LittleEndianReader;
}

TypedReader* DefaultReaderFactory::CreateBigEndianReader()
{
    // For data stored high byte first: the bytes 01 02 read as 0x0102 here and as 0x0201 with the
    // little-endian reader.
    return new BigEndianReader;
}

StringTable* DefaultStringTableFactory::CreateStringTable()
{
    return new StringTable;
}

StringEntry* DefaultStringTableFactory::CreateStringEntry()
{
    return new StringEntry;
}
} // namespace pyrel
