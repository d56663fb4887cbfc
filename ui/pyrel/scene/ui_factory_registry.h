// The factory registry: the runtime never constructs a scene object itself.
// Every scene, symbol, element, behaviour, key frame, key, action, reader,
// string table and scene loader is made through one of eleven factory
// interfaces held in one process-wide record that the host installs at
// start-up and clears at shut-down. The host substitutes its own subclasses
// (elements that draw, bitmaps backed by textures, a scene loader subclass)
// without the runtime knowing them. Every creator answers a new object owned
// by the caller, or null (allocation failure, or nothing to create).
#pragma once

#include "core/base/core_types.h"
#include "ui/pyrel/base/ui_alloc.h"
#include "ui/pyrel/scene/ui_symbols.h"

namespace pyrel
{
class Action;
class Bitmap;
class ColorKey;
class Element;
class ElementBehaviour;
class EventHandler;
class Keyframe;
class StringEntry;
class StringTable;
class TypedReader;
class UiPathBase;
class UiVisitor;

// The factories other than the visitor and reader factories hold no data and
// have no virtual destructor: the registry returns them to UiFree directly.

class SceneFactory : public UiAllocated
{
public:
    virtual Scene* CreateScene() = 0;

protected:
    ~SceneFactory() = default;
};

class SymbolFactory : public UiAllocated
{
public:
    virtual Area* CreateArea() = 0;
    virtual Button* CreateButton() = 0;
    virtual Cursor* CreateCursor() = 0;
    virtual Page* CreatePage() = 0;
    virtual CheckBox* CreateCheckBox() = 0;

protected:
    ~SymbolFactory() = default;
};

// Each behaviour takes ownership of the element it places.
class BehaviourFactory : public UiAllocated
{
public:
    virtual ElementBehaviour* CreateDefaultBehaviour(Element* Placed) = 0;
    // Buttons, edit boxes and lists.
    virtual ElementBehaviour* CreateInteractiveBehaviour(Element* Placed) = 0;
    virtual ElementBehaviour* CreateCheckBoxBehaviour(Element* Placed) = 0;
    virtual ElementBehaviour* CreateRadioBehaviour(Element* Placed) = 0;

protected:
    ~BehaviourFactory() = default;
};

class KeyframeFactory : public UiAllocated
{
public:
    // A key frame that owns Key.
    virtual Keyframe* CreateKeyframe(ColorKey* Key) = 0;

protected:
    ~KeyframeFactory() = default;
};

// Creators by key type: 4 image, 7 text, 5 shape, 2 scale, 3 rectangle.
class KeyFactory : public UiAllocated
{
public:
    virtual ColorKey* CreateImageKey() = 0;
    virtual ColorKey* CreateTextKey() = 0;
    virtual ColorKey* CreateShapeKey() = 0;
    virtual ColorKey* CreateScaleKey() = 0;
    virtual ColorKey* CreateRectKey() = 0;
    // Nothing calls it.
    virtual ColorKey* CreateSpareKey() = 0;

protected:
    ~KeyFactory() = default;
};

class ElementFactory : public UiAllocated
{
public:
    virtual Element* CreateImage() = 0;
    virtual Element* CreateText() = 0;
    virtual Element* CreateRectShape() = 0;
    virtual Element* CreatePlaceholder() = 0;
    // A bitmap that can load its image.
    virtual Bitmap* CreateBitmap() = 0;
    // Nothing calls it.
    virtual UiObject* CreateSpare5() = 0;
    virtual Element* CreateButtonInstance() = 0;
    virtual Element* CreateCheckBoxInstance() = 0;
    virtual Element* CreateRadioButtonInstance() = 0;
    virtual Element* CreateAreaInstance() = 0;
    virtual Element* CreateAutonomousAreaInstance() = 0;
    virtual Element* CreateList() = 0;
    virtual Element* CreateEditBox() = 0;
    // Nothing calls it.
    virtual UiObject* CreateSpare13() = 0;

protected:
    ~ElementFactory() = default;
};

class VisitorFactory : public UiAllocated
{
public:
    virtual ~VisitorFactory() = default;
    virtual UiVisitor* CreateSceneLoader(Scene* LoadedScene, UiPathBase* BasePath, SceneList* Scenes) = 0;
    // Nothing calls these seven.
    virtual UiVisitor* CreateSpareVisitor2() = 0;
    virtual UiVisitor* CreateSpareVisitor3() = 0;
    virtual UiVisitor* CreateSpareVisitor4() = 0;
    virtual UiVisitor* CreateSpareVisitor5() = 0;
    virtual UiVisitor* CreateSpareVisitor6() = 0;
    virtual UiVisitor* CreateSpareVisitor7() = 0;
    virtual UiVisitor* CreateSpareVisitor8() = 0;
};

// Creates the timeline actions by kind (enumeration 7).
class ActionFactory : public UiAllocated
{
public:
    virtual Action* CreateAction(s32 Kind) = 0;

protected:
    ~ActionFactory() = default;
};

class ReaderFactory : public UiAllocated
{
public:
    virtual ~ReaderFactory() = default;
    // A little-endian reader with no source yet.
    virtual TypedReader* CreateReader() = 0;
    virtual TypedReader* CreateBigEndianReader() = 0;
};

// Stored, passed and freed; the runtime never calls it.
class SpareFactory : public UiAllocated
{
public:
    virtual UiAllocated* Create() = 0;

protected:
    ~SpareFactory() = default;
};

class StringTableFactory : public UiAllocated
{
public:
    virtual StringTable* CreateStringTable() = 0;
    virtual StringEntry* CreateStringEntry() = 0;

protected:
    ~StringTableFactory() = default;
};

// The installed record. It owns its eleven factories; any may be null, and a
// creation through a null factory answers null.
class FactoryRegistry : public UiAllocated
{
public:
    virtual ~FactoryRegistry();

    Scene* CreateScene();
    // By object kind (EObjectKind); other kinds answer null.
    Area* CreateSymbol(s32 Kind);
    // By element kind (EElementKind), with the current key of the kind the
    // new element reports; MOVIE, SLIDER, RICHTEXT and other kinds answer null.
    Element* CreateElement(s32 Kind);
    Bitmap* CreateBitmap();
    // The element of the kind and a behaviour around it.
    ElementBehaviour* CreateBehaviour(s32 Kind);
    // By key type: 2 scale, 3 rectangle, 4 image, 5 shape, 7 text.
    ColorKey* CreateKey(s32 Type);
    ColorKey* CreateKeyForElement(s32 Kind);
    // A key frame with a new key for the element kind.
    Keyframe* CreateKeyframe(s32 Kind);
    UiVisitor* CreateSceneLoader(Scene* LoadedScene, UiPathBase* BasePath, SceneList* Scenes);
    Action* CreateAction(s32 Kind);
    // Kind 1 (ACTIONEVENTHANDLER) only, constructed enabled.
    EventHandler* CreateEventHandler(s32 Kind);
    TypedReader* CreateReader();
    StringTable* CreateStringTable();
    StringEntry* CreateStringEntry();

    SceneFactory* Scenes = nullptr;
    SymbolFactory* Symbols = nullptr;
    BehaviourFactory* Behaviours = nullptr;
    KeyframeFactory* Keyframes = nullptr;
    KeyFactory* Keys = nullptr;
    ElementFactory* Elements = nullptr;
    VisitorFactory* Visitors = nullptr;
    ActionFactory* Actions = nullptr;
    ReaderFactory* Readers = nullptr;
    SpareFactory* Spare = nullptr;
    StringTableFactory* StringTables = nullptr;
};

// The installed registry, null when none.
extern FactoryRegistry* g_UiFactoryRegistry;

// Makes a record of the eleven factories and installs it (null when the
// record cannot be allocated). A previous record is not destroyed.
void InstallFactoryRegistry(SceneFactory* Scenes, SymbolFactory* Symbols, BehaviourFactory* Behaviours,
                            KeyframeFactory* Keyframes, KeyFactory* Keys, ElementFactory* Elements,
                            VisitorFactory* Visitors, ActionFactory* Actions, ReaderFactory* Readers,
                            SpareFactory* Spare, StringTableFactory* StringTables);
FactoryRegistry* GetFactoryRegistry();
// Destroys the installed record, if any, and clears the global.
void ClearFactoryRegistry();
} // namespace pyrel
