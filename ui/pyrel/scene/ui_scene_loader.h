// The scene loader: the visitor that reads one scene file (".pyb") into a
// scene. Each Visit reads the record of the visited object, creates the
// objects the record announces through the factory registry, lets each of
// them accept the loader in turn and attaches it to its owner. References to
// bitmaps, fonts and areas of this scene or of scenes loaded earlier are
// resolved while reading; one that cannot be resolved stays null and is
// counted, and so is a shared font that cannot be loaded. After the scene record the loader runs the
// reference check and the linked-area instancing. Every length and count read from the file is checked
// against the bytes left before anything is allocated for it; a short read, an unknown kind or a value the
// runtime cannot use marks the load failed, and every later Visit returns at once. The owner then destroys
// the half-read scene. Costs: strings pass through one reusable scratch buffer of at least 1024 bytes;
// vectors are reserved to their final size before they are filled.
#pragma once

#include "ui/pyrel/scene/ui_base_visitor.h"
#include "ui/pyrel/scene/ui_symbols.h"

namespace pyrel
{
class FileStream;
class TypedReader;
class UiFile;
class UiPathBase;

class SceneLoader : public BaseForwardingVisitor
{
public:
    // Scene: the scene being read; BasePath: against which the file's
    // relative names resolve; Scenes: the loaded scenes that references may
    // name. None is owned.
    SceneLoader(Scene* InScene, UiPathBase* InBasePath, SceneList* InScenes)
        : LoadedScene(InScene), BasePath(InBasePath), Scenes(InScenes)
    {
    }
    // Frees the scratch buffer and the reference path; the file must have
    // been closed.
    ~SceneLoader() override;
    SceneLoader(const SceneLoader&) = delete;
    SceneLoader& operator=(const SceneLoader&) = delete;

    // Opens the file and checks its header: 0, or an ESceneLoadError (2 when
    // it cannot be opened, 4, 6 or 5 from the header). On failure the file is
    // closed again.
    s32 OpenSceneFile(UiPathBase& Path);
    // 0, or 4 (magic), 6 (mark) or 5 (version), the checks in that order.
    s32 CheckSceneHeader();
    // Destroys the reader, closes and destroys the stream, destroys the file.
    void CloseSceneFile();
    // True once a record could not be read (the scene is then incomplete).
    bool HasFailed() const { return Failed; }

    void VisitScene(Scene* Object) override;
    void VisitTextElementBase(TextElementBase* Object) override;
    void VisitTextElement(TextElement* Object) override;
    void VisitImageElement(ImageElement* Object) override;
    void VisitRectShapeElement(RectShapeElement* Object) override;
    void VisitListElement(ListElement* Object) override;
    void VisitEditBoxElement(EditBoxElement* Object) override;
    void VisitAreaInstance(AreaInstance* Object) override;
    void VisitArea(Area* Object) override;
    void VisitPage(Page* Object) override;
    void VisitButton(Button* Object) override;
    void VisitCheckBox(CheckBox* Object) override;
    void VisitCursor(Cursor* Object) override;
    void VisitElementBehaviour(ElementBehaviour* Object) override;
    void VisitKeyframe(Keyframe* Object) override;
    void VisitColorKey(ColorKey* Object) override;
    void VisitRotationKey(RotationKey* Object) override;
    void VisitPositionKey(PositionKey* Object) override;
    void VisitScaleKey(ScaleKey* Object) override;
    void VisitRectKey(RectKey* Object) override;
    void VisitTextScrollKey(TextScrollKey* Object) override;
    void VisitTextKey(TextKey* Object) override;
    void VisitImageKey(ImageKey* Object) override;
    void VisitShapeKey(ShapeKey* Object) override;
    void VisitInteractiveBehaviour(InteractiveBehaviour* Object) override;
    void VisitAreaLink(AreaLink* Object) override;
    void VisitBitmap(Bitmap* Object) override;
    void VisitGotoFrameAction(GotoFrameAction* Object) override;
    void VisitContinueAction(ContinueAction* Object) override;
    void VisitStopAction(StopAction* Object) override;
    void VisitPushPageAction(PushPageAction* Object) override;
    void VisitPopPageAction(PopPageAction* Object) override;
    void VisitActionEventHandler(ActionEventHandler* Object) override;
    void VisitExternalFont(ExternalFont* Object) override;
    void VisitNamedFont(NamedFont* Object) override;
    void VisitStringTable(StringTable* Object) override;
    void VisitStringEntry(StringEntry* Object) override;

    Scene* LoadedScene;
    UiPathBase* BasePath;
    SceneList* Scenes;
    // Unresolved references of the current scene record; a shared font that
    // cannot be loaded counts as one.
    u32 ErrorCount = 0;
    // The file name of the first shared font that could not be loaded, empty
    // when every one loaded (the owner decides whether the scene can do
    // without its texts).
    UiString UnloadedFont;
    UiFile* File = nullptr;
    FileStream* Stream = nullptr;
    TypedReader* Reader = nullptr;
    u8* Scratch = nullptr;
    u32 ScratchCapacity = 0;
    // Made on the first scene-path reference and reused.
    UiPathBase* ReferencePath = nullptr;

private:
    // Primitive reads: 0 once the load has failed or when the read is short
    // (which fails the load).
    s32 ReadI32();
    u32 ReadU32();
    s16 ReadI16();
    u16 ReadU16();
    s8 ReadI8();
    u8 ReadU8();
    float ReadF32();
    // The byte of a truth value.
    u8 ReadBool() { return ReadU8(); }
    // A str into the scratch buffer, terminated; "" after a failure.
    const char* ReadText(u32* OutLength = nullptr);
    // A wstr into the scratch buffer, terminated; it ends at its first 0
    // unit.
    const char16_t* ReadWideText();
    // The scratch buffer of at least Size bytes (never smaller than 1024);
    // null, and the load failed, when it cannot be had.
    u8* GetScratch(u32 Size);
    // True when Count records of at least MinBytes each can still be in the
    // file; else the load fails.
    bool CheckCount(u32 Count, u32 MinBytes);
    // A negative count of the file is no records.
    u32 ReadCount(u32 MinBytes);
    void Fail() { Failed = true; }

    Scene* FindSceneByPathText(const char* Text);
    Bitmap* ReadBitmapReference();
    FontBase* ReadFontReference();
    NamedFont* ReadNamedFontReference();
    // Creates Count actions of the file (kind, record) and hands each to Add,
    // which answers false when it cannot take it.
    template <class F> void ReadActions(u32 Count, F&& Add);
    void ReadOptionalLink(AreaLink& Link);

    bool Failed = false;
};
} // namespace pyrel
