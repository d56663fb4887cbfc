// The runtime's own factories: an implementation of every factory interface
// but the action factory. A host installs them as they are or derives from
// them to replace single creators. The element factory has no creator of
// images, rectangle shapes and bitmaps (only the host can draw and load
// them): a host derives its element factory from DefaultElementFactory and
// supplies those three. Each factory is stateless; each creator allocates with
// UiAlloc and answers null when that fails.
#pragma once

#include "ui/pyrel/scene/ui_factory_registry.h"

namespace pyrel
{
class DefaultSceneFactory : public SceneFactory
{
public:
    Scene* CreateScene() override;
};

class DefaultSymbolFactory : public SymbolFactory
{
public:
    Area* CreateArea() override;
    Button* CreateButton() override;
    Cursor* CreateCursor() override;
    Page* CreatePage() override;
    CheckBox* CreateCheckBox() override;
};

class DefaultBehaviourFactory : public BehaviourFactory
{
public:
    ElementBehaviour* CreateDefaultBehaviour(Element* Placed) override;
    ElementBehaviour* CreateInteractiveBehaviour(Element* Placed) override;
    ElementBehaviour* CreateCheckBoxBehaviour(Element* Placed) override;
    ElementBehaviour* CreateRadioBehaviour(Element* Placed) override;
};

class DefaultKeyframeFactory : public KeyframeFactory
{
public:
    Keyframe* CreateKeyframe(ColorKey* Key) override;
};

class DefaultKeyFactory : public KeyFactory
{
public:
    ColorKey* CreateImageKey() override;
    ColorKey* CreateTextKey() override;
    ColorKey* CreateShapeKey() override;
    ColorKey* CreateScaleKey() override;
    ColorKey* CreateRectKey() override;
    ColorKey* CreateSpareKey() override { return nullptr; }
};

// Abstract: CreateImage, CreateRectShape and CreateBitmap are the host's.
class DefaultElementFactory : public ElementFactory
{
public:
    Element* CreateText() override;
    Element* CreatePlaceholder() override;
    UiObject* CreateSpare5() override { return nullptr; }
    Element* CreateButtonInstance() override;
    Element* CreateCheckBoxInstance() override;
    Element* CreateRadioButtonInstance() override;
    Element* CreateAreaInstance() override;
    Element* CreateAutonomousAreaInstance() override;
    // Lists with the selection shown, no centred scrolling, and no selection
    // shown without the focus.
    Element* CreateList() override;
    Element* CreateEditBox() override;
    UiObject* CreateSpare13() override { return nullptr; }
};

class DefaultVisitorFactory : public VisitorFactory
{
public:
    UiVisitor* CreateSceneLoader(Scene* LoadedScene, UiPathBase* BasePath, SceneList* Scenes) override;
    UiVisitor* CreateSpareVisitor2() override { return nullptr; }
    UiVisitor* CreateSpareVisitor3() override { return nullptr; }
    UiVisitor* CreateSpareVisitor4() override { return nullptr; }
    UiVisitor* CreateSpareVisitor5() override { return nullptr; }
    UiVisitor* CreateSpareVisitor6() override { return nullptr; }
    UiVisitor* CreateSpareVisitor7() override { return nullptr; }
    UiVisitor* CreateSpareVisitor8() override { return nullptr; }
};

class DefaultReaderFactory : public ReaderFactory
{
public:
    TypedReader* CreateReader() override;
    TypedReader* CreateBigEndianReader() override;
};

class DefaultSpareFactory : public SpareFactory
{
public:
    UiAllocated* Create() override { return nullptr; }
};

class DefaultStringTableFactory : public StringTableFactory
{
public:
    StringTable* CreateStringTable() override;
    StringEntry* CreateStringEntry() override;
};
} // namespace pyrel
