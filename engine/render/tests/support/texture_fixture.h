// Test support for textures and fonts: a started object system with a
// recording texture preparation, a client whose first-mip table the test sets,
// makers of textures, palettes and mips, and memory archives whose reader
// attaches lazy arrays so deferred texels can be loaded later.
#pragma once

#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/render/texture.h"
#include "engine/world/tests/support/test_player.h"

#include "core/base/runtime_helpers.h"
#include "core/tests/support/game_clock.h"
#include "core/tests/support/object_fixture.h"
#include "core/tests/support/lazy_array_list.h"

#include <string>
#include <vector>

// Reads like a package: lazy arrays remember this reader and their position.
class FLazyReader : public FObjectReader
{
public:
    explicit FLazyReader(TArray<u8>& Bytes) : FObjectReader(Bytes) {}
    void AttachLazyArray(FLazyArrayRecord* Record) override { LazyArrays.Attach(this, Record, Tell()); }
    void DetachLazyArray(FLazyArrayRecord* Record) override { LazyArrays.Detach(Record); }
    FLazyArrayList LazyArrays;
};

class TextureTest : public ObjectSystemTest
{
public:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Client = MakeObject<UTestClient>();
    }
    void TearDown() override
    {
        if (GClient == Client) UObject::DeleteObject(Client, 3);
        ObjectSystemTest::TearDown();
    }

    template <class T> T* MakeObject()
    {
        FName Name = FName::FromText(("X" + std::to_string(Count++)).c_str(), 1);
        return new (UObject::FindOrCreatePackage(nullptr, FName::FromText("TextureTests", 1)), Name) T;
    }
    UTexture* MakeTexture() { return MakeObject<UTexture>(); }
    UPalette* MakePalette(s32 Colors)
    {
        UPalette* P = MakeObject<UPalette>();
        P->Colors.AddZeroed(Colors);
        return P;
    }
    // A U x V level of one byte a texel, every byte Fill.
    static void AddMip(UTexture* Texture, s32 U, s32 V, u8 Fill)
    {
        FMipLevel& Mip = Texture->Mips[Texture->Mips.Add()];
        Mip.USize = U;
        Mip.VSize = V;
        for (s32 i = 0; i < U * V; i++)
            Mip.DataArray.Array.AddItem(Fill);
    }
    static TArray<u8> Save(UObject* Object, s32 SecondaryVersion = 35)
    {
        TArray<u8> Bytes;
        FObjectWriter Writer(Bytes);
        Writer.SecondaryVersion = SecondaryVersion;
        Object->Serialize(Writer);
        return Bytes;
    }
    static std::vector<u8> AsVector(const TArray<u8>& Bytes)
    {
        return std::vector<u8>(Bytes.GetData(), Bytes.GetData() + Bytes.Num());
    }

    FFakeTextureSetUp Prepared;
    UTestClient* Client = nullptr; // GClient while the test runs
    ScopedGameClock GameClock;

private:
    s32 Count = 0;
};
