/*
 * Gives the UI runtime host objects and files that leave a trace a test can compare. The element
 * factory writes a name to an outside log before it makes each object. The file system makes files
 * that refer back to it for their contents and their log, so it must outlive them.
 */
#include "ui/pyrel/tests/support/ui_host_fakes.h"

#include <cstring>

namespace pyrel::test
{
Element* RecordingElementFactory::CreateImage()
{
    Created->push_back("IMAGE");
    return new RecordingImageElement;
}

Element* RecordingElementFactory::CreateRectShape()
{
    Created->push_back("RECTSHAPE");
    return new RecordingRectShapeElement;
}

Bitmap* RecordingElementFactory::CreateBitmap()
{
    Created->push_back("Bitmap");
    return new RecordingBitmap;
}

ScopedDefaultRegistry::ScopedDefaultRegistry()
{
    // Created is constructed before this body runs and destroyed after the destructor has cleared
    // the registry, so the factory's pointer to it holds throughout.
    InstallFactoryRegistry(new DefaultSceneFactory, new DefaultSymbolFactory, new DefaultBehaviourFactory,
                           new DefaultKeyframeFactory, new DefaultKeyFactory,
                           new RecordingElementFactory(Created), new DefaultVisitorFactory, nullptr,
                           new DefaultReaderFactory, new DefaultSpareFactory, new DefaultStringTableFactory);
}

namespace
{
class MemoryUiFile final : public UiFile
{
public:
    MemoryUiFile(MemoryUiFileSystem& InOwner, s32 InKind) : Owner(InOwner), Kind(InKind) {}

    s32 Open(UiPathBase& Path) override
    {
        UiString Text;
        Path.GetText(Text);
        // Logged before the lookup, so an open that fails is recorded too.
        Owner.Opened.push_back(std::to_string(Kind) + ":" + Text.CStr());
        const auto Found = Owner.Files.find(Text.CStr());
        if (Found == Owner.Files.end()) return 0;
        // Points into the map's own entry. A std::map does not move its entries, so adding other
        // paths leaves an open file intact.
        Bytes = &Found->second;
        Position = 0;
        return 1;
    }

    void Close() override { Bytes = nullptr; }

    s32 GetSize() override { return Bytes && !Owner.HideSizes ? s32(Bytes->size()) : -1; }

    s32 Read(void* Buffer, u32 Count) override
    {
        if (!Bytes) return 0;
        // Five bytes read with a Count of 4 arrive as 4, then 1, then 0.
        const size_t Delivered = std::min<size_t>(Count, Bytes->size() - Position);
        // An empty file has no data pointer to copy from.
        if (Delivered) std::memcpy(Buffer, Bytes->data() + Position, Delivered);
        Position += Delivered;
        return s32(Delivered);
    }

private:
    MemoryUiFileSystem& Owner;
    s32 Kind;
    // Null while no file is open; Read then returns 0 and GetSize -1.
    const std::vector<u8>* Bytes = nullptr;
    size_t Position = 0;
};
} // namespace

UiFile* MemoryUiFileSystem::CreateFile(s32 Kind)
{
    return new MemoryUiFile(*this, Kind);
}

UiPathBase* MemoryUiFileSystem::CreatePath(s32 Kind)
{
    PathKinds.push_back(Kind);
    return new UiPath;
}
} // namespace pyrel::test
