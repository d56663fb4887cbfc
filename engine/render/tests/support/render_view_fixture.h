// Test support: what a render view needs around it. A test level (its model's
// one node x = 100 splits zone 0 behind from zone 1 in front, whose zone info
// has its own near and far distances), a 480 x 272 viewport drawing through a
// recording render interface (which notes each full level frame) with a
// canvas, its player controller in the level and a recording static-mesh
// draw for the actors the views draw, installed for the fixture's life.
#pragma once

#include "engine/mesh/static_mesh.h"
#include "engine/render/canvas.h"
#include "engine/render/level_render_frame.h"
#include "engine/render/model.h"
#include "engine/render/platform_render.h"
#include "engine/render/render_lists.h"
#include "engine/render/render_view.h"
#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/world/tests/support/test_player.h"

#include <cstring>
#include <string>
#include <vector>

class FRenderViewWorld
{
public:
    static constexpr s32 kFrontZoneNear = 10;
    static constexpr s32 kFrontZoneFar = 5000;

    // What was asked: full level frames (with the viewport actor's field of
    // view at the time) and records drawn by the actor drawing (with the
    // light records of their lists, in order, the view's field of view and
    // the viewing controller's).
    struct FCalls
    {
        UViewport* Viewport = nullptr;
        s32 LevelFrames = 0; // full level frames drawn
        std::vector<AActor*> DrawnActors;
        std::vector<std::vector<FLightRenderRecord*>> DrawnLights;
        std::vector<void*> DrawnViews;
        std::vector<std::pair<float, float>> FieldsOfView;
        std::vector<s32> RenderModes; // the controller's at each actor draw
    };

    FRenderViewWorld(UObject* Outer, const char* Prefix) : Builder(Outer, Prefix), Prefix(Prefix)
    {
        Current() = &Calls;
        Level = Builder.Level;
        Info = Builder.Info;
        Model = Builder.Model;
        Info->NearDistance = 150;
        Info->FarDistance = 32765;
        Model->ZoneCount = 2;
        Model->Nodes[0].FrontZone = 1;
        FrontZone = new (Outer, Name("FrontZone")) ATestLevelInfo;
        FrontZone->NearDistance = kFrontZoneNear;
        FrontZone->FarDistance = kFrontZoneFar;
        Model->Zones[1].ZoneActor = FrontZone;

        Viewport = new (Outer, Name("Viewport")) UTestViewport;
        Viewport->SizeX = 480;
        Viewport->SizeY = 272;
        Viewport->ScaleX = Viewport->ScaleY = 1.0f;
        Viewport->LetterboxRatio = 1.66f;
        Viewport->RenderInterface = &RI;
        Controller = Builder.AddActor<ATestPlayerController>("Controller");
        Controller->ViewRenderMode = RENDER_MODE_NORMAL;
        Controller->FieldOfView = 90.0f;
        Viewport->Actor = Controller;
        Canvas = new (Outer, Name("Canvas")) UCanvas;
        Canvas->Batch = nullptr;
        Canvas->Init(Viewport);
        Viewport->Canvas = Canvas;

        Calls.Viewport = Viewport;
        // Actors the views draw are made static meshes (MakeDrawn): their
        // draw reaches the console's static-mesh draw, recorded here.
        Block = new (Outer, Name("Block")) UStaticMesh;
    }
    // Leaves 0..9 for the scene passes (9 in zone 1, the others in zone 0)
    // without lights, the node touching every zone with no bound or surface,
    // no zone hops, and the level's dynamic actors from index 1.
    void UseLeaves()
    {
        Model->Leaves.AddZeroed(10);
        for (FModelLeaf& Leaf : Model->Leaves)
            Leaf.FirstLight = -1;
        Model->Leaves[9].Zone = 1;
        Model->Nodes[0].TouchedZones = ~u64(0);
        Model->Nodes[0].RenderBoundIndex = -1;
        Model->Nodes[0].SurfaceIndex = -1;
        std::memset(Level->ZoneDistance, 0, sizeof(Level->ZoneDistance));
        Level->FirstDynamicActor = 1;
    }
    // Gives Actor the static mesh the recorded draw reports.
    void MakeDrawn(AActor* Actor)
    {
        Actor->DrawType = DT_StaticMesh;
        Actor->StaticMesh = Block;
    }
    ~FRenderViewWorld()
    {
        Canvas->DestroyObject();
        Current() = nullptr;
    }
    FRenderViewWorld(const FRenderViewWorld&) = delete;
    FRenderViewWorld& operator=(const FRenderViewWorld&) = delete;

    static FCalls*& Current()
    {
        static FCalls* Active = nullptr;
        return Active;
    }
    // Camera views only.
    static void NoteFieldOfView(FRenderView* View)
    {
        if (auto* Camera = dynamic_cast<FCameraRenderView*>(View))
            Current()->FieldsOfView.push_back({Camera->FieldOfView, View->Viewport->Actor->FieldOfView});
    }

    class FStaticDrawRecorder : public FLayeredRenderBackend
    {
    public:
        FStaticDrawRecorder() : FLayeredRenderBackend(RBP_StaticMeshDraw) {}
        void DrawStaticMeshActor(FActorRenderRecord* Item, FLevelRenderView* View, FLightNode* Lights,
                                 UStaticMesh*) override
        {
            FCalls& C = *Current();
            C.DrawnActors.push_back(Item->Actor);
            C.DrawnViews.push_back(static_cast<FRenderView*>(View));
            std::vector<FLightRenderRecord*> Drawn;
            for (FLightNode* Node = Lights; Node; Node = Node->Next)
                Drawn.push_back(Node->Light);
            C.DrawnLights.push_back(Drawn);
            C.RenderModes.push_back(View->Viewport->Actor->ViewRenderMode);
            NoteFieldOfView(View);
        }
    };

    // A full level frame draws the glow once: the viewport actor's field of
    // view is noted then.
    class FFrameRecordingInterface : public FFakeRenderInterface
    {
    public:
        void DrawGlow() override
        {
            FFakeRenderInterface::DrawGlow();
            FCalls* C = Current();
            if (!C) return; // no world set up
            C->LevelFrames++;
            const float Fov = C->Viewport->Actor->FieldOfView;
            C->FieldsOfView.push_back({Fov, Fov});
        }
    };

    FTestLevelBuilder Builder;
    FCalls Calls;
    FFrameRecordingInterface RI;
    FFakeTransformState TransformState;
    UTestLevel* Level = nullptr;
    ALevelInfo* Info = nullptr;
    UModel* Model = nullptr;
    ATestLevelInfo* FrontZone = nullptr;
    UTestViewport* Viewport = nullptr;
    ATestPlayerController* Controller = nullptr;
    UCanvas* Canvas = nullptr;
    UStaticMesh* Block = nullptr;
    FStaticDrawRecorder StaticDraws;

private:
    FName Name(const char* Text) { return FName::FromText((Prefix + Text).c_str(), 1); }
    std::string Prefix;
};
