// Room descriptions: the text is parsed as a level description; one that
// parses is built into a level model, which is then asked where a few points
// lie and traced through from the first room's middle.
#include "engine/render/model.h"
#include "engine/world/collision/trace_hit.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"
#include "tools/room_model/room_model.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzInput In(Data, Size);
    const std::string Text(reinterpret_cast<const char*>(In.Rest()), In.Left());
    FRoomLayout Layout;
    std::string Error;
    if (!ParseRoomLayout(Text, Layout, Error)) return 0;
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            UModel* Model = static_cast<UModel*>(MakeFuzzObject(UModel::StaticClass(), "Rooms"));
            if (!Model) return;
            BuildRoomModel(Layout, *Model);
            Model->FinishLoad();
            const FRoomBox& First = Layout.Rooms[0];
            const FVector Middle = (First.Min + First.Max) * 0.5f;
            FTraceHit Hit;
            (void)Model->CheckPoint(Hit, nullptr, Middle, {0, 0, 0, 0});
            (void)Model->CheckPoint(Hit, nullptr, Middle, {8, 8, 16, 0});
            (void)Model->LocatePoint(nullptr, Middle);
            for (const FRoomBox& Room : Layout.Rooms)
            {
                const FVector Far = Room.Max + FVector{50, 50, 50, 0};
                (void)Model->CheckLine(Hit, nullptr, Far, Middle, {0, 0, 0, 0}, 0, 0);
                (void)Model->CheckLine(Hit, nullptr, Far, Middle, {8, 8, 16, 0}, 0, 0);
                (void)Model->IsLineClear(Far, Middle);
            }
        });
    return 0;
}
