// Test support for the AI controller's cover, hide-point and perception
// queries: the framework pawn fixture with an AI controller that answers the
// hide-point rationing events (IsTimedOut for the points a test lists) and
// notes them, the pawn at the origin on an anchor point from which every
// hide point is linked (the path distance is the link's length), cover
// points facing +X, and the group zone's point list.
#pragma once

#include "framework/tests/support/epawn_fixture.h"

#include "engine/actor/tests/support/test_actor.h"
#include "engine/runtime/input.h"
#include "engine/world/tests/support/test_path_node.h"

#include "core/object/properties.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Answers any event whose name a test lists by writing its bytes at an
// offset of the parameter block, and notes the events.
template <class TBase> class TAnsweringSlots : public TBase
{
public:
    void CallEvent(UFunction* Function, void* Parms) override
    {
        if (!Function) return;
        const std::string Name = Function->GetName();
        Events.push_back(Name);
        const auto Found = Answers.find(Name);
        if (Found != Answers.end() && Parms)
            std::memcpy(static_cast<u8*>(Parms) + Found->second.first, Found->second.second.data(),
                        Found->second.second.size());
    }
    std::vector<std::string> Events;
    std::map<std::string, std::pair<size_t, std::vector<u8>>> Answers;
};

// Answers IsTimedOut (true for the points in TimedOut) and notes the points
// asked about and handed out with their seconds.
class ACoverController : public ATestEAIController
{
    DECLARE_CLASS(ACoverController, ATestEAIController, 0, Core)
public:
    ACoverController() {}
    void CallEvent(UFunction* Function, void* Parms) override
    {
        if (!Function) return;
        const std::string Name = Function->GetName();
        Events.push_back(Name);
        if (Name == "IsTimedOut")
        {
            struct FQuery
            {
                AActor* Point;
                u32 bTimedOut;
            }* Query = static_cast<FQuery*>(Parms);
            Asked.push_back(Query->Point);
            Query->bTimedOut = TimedOut.count(Query->Point) ? 1 : 0;
        }
        else if (Name == "TimeoutHidePoint")
        {
            struct FTimeout
            {
                AActor* Point;
                float Seconds;
            }* Timeout = static_cast<FTimeout*>(Parms);
            Timeouts.push_back({Timeout->Point, Timeout->Seconds});
        }
        else if (Name == "AttackFromCover")
            AttackSides.push_back(*static_cast<u8*>(Parms));
        else if (Answers.count(Name))
            std::memcpy(static_cast<u8*>(Parms) + Answers[Name].first, Answers[Name].second.data(),
                        Answers[Name].second.size());
    }
    std::set<AActor*> TimedOut;
    std::vector<AActor*> Asked;
    std::vector<std::pair<AActor*, float>> Timeouts;
    std::vector<std::string> Events;
    std::vector<u8> AttackSides; // the bytes AttackFromCover was sent
    // Other events: bytes written at an offset of the parameter block.
    std::map<std::string, std::pair<size_t, std::vector<u8>>> Answers;
};

class CoverTest : public EPawnTest
{
protected:
    const char* Prefix() const override { return "CV"; }
    virtual std::vector<const char*> ControllerEvents() const { return {"IsTimedOut", "TimeoutHidePoint"}; }
    void SetUp() override
    {
        EPawnTest::SetUp();
        UClass* ControllerClass = MakeClass("CoverController", ACoverController::StaticClass());
        for (const char* Event : ControllerEvents())
            AddRecordingHandler(ControllerClass, Event);
        FinishClass(ControllerClass);
        ControllerClass->Defaults = ACoverController::StaticClass()->Defaults;
        Brain = World->Place<ACoverController>(Spawn(ControllerClass, "Brain"));
        Brain->Pawn = Pawn;
        Brain->AIPawn = Pawn;
        Pawn->Controller = Pawn->AIController = Brain;
        Brain->GameInfo = World->Game;
        Brain->GroupAI = World->Group;
        World->Player->EPawn = World->PlayerPawn;
        World->PlayerPawn->Location = kZeroVector;
        World->Traces.bClearByDefault = true;
        Pawn->Location = kZeroVector;
        Anchor = MakeNode("Anchor", kZeroVector);
        Pawn->CurrentNavPoint = Anchor;
        UnlistPoints();
    }
    ATestPathNode* MakeNode(const char* Name, const FVector& Location)
    {
        ATestPathNode* Node = World->AddActor<ATestPathNode>(Name);
        Node->Location = Location;
        Node->KindFlags |= KF_NavigationPoint;
        return Node;
    }
    // The level's point list back to the anchor alone, with no links.
    void UnlistPoints()
    {
        World->Info->NavigationPointList = Anchor;
        Anchor->NextNavPoint = nullptr;
        Anchor->OutLinks.Empty();
        Links.clear();
        Brain->Asked.clear();
        Brain->Timeouts.clear();
    }
    UReachSpec* Link(ANavigationPoint* From, ANavigationPoint* To, s32 Length)
    {
        UReachSpec* Spec =
            new (Pkg, N((std::string(From->GetName()) + "To" + To->GetName()).c_str())) UReachSpec;
        Spec->FromPoint = From;
        Spec->ToPoint = To;
        Spec->LinkLength = Length;
        Spec->MaxRadius = Spec->MaxHeight = 100;
        Spec->LinkFlags = 0x100;
        From->OutLinks.AddItem(Spec);
        return Spec;
    }
    // A listed point at Location that the anchor links to.
    ANavigationPoint* HidePoint(const char* Name, const FVector& Location)
    {
        ATestPathNode* Point = MakeNode(Name, Location);
        Point->NextNavPoint = World->Info->NavigationPointList;
        World->Info->NavigationPointList = Point;
        Links.push_back(Link(Anchor, Point, 100 + s32(Links.size())));
        return Point;
    }
    // Count paths leaving Point (back to the anchor).
    void GivePaths(ANavigationPoint* Point, s32 Count)
    {
        for (s32 i = Point->OutLinks.Num(); i < Count; i++)
            Link(Point, Anchor, 100);
    }
    // A cover point at Location facing Yaw, usable as a destination, both
    // lean sides, covering 60 degrees either side.
    ANavigationPoint* CoverPoint(const char* Name, const FVector& Location, s32 Yaw)
    {
        ATestPathNode* Point = MakeNode(Name, Location);
        Point->Rotation = {0, Yaw, 0};
        Point->NavFlags = NAVCOVER_Destination;
        Point->LeanSides = 3;
        Point->FacingHalfAngle = 60.0f;
        return Point;
    }
    // The group zone's points, in order (the group's point-list object).
    void GiveZone(std::initializer_list<ANavigationPoint*> Points)
    {
        if (!ZoneHolder)
        {
            UClass* HolderClass = MakeClass("CoverZoneHolder");
            AddProperty<UObjectProperty>(HolderClass, "Points")->PropertyClass = UESList::StaticClass();
            FinishClass(HolderClass);
            ZoneHolder = Spawn(HolderClass, "ZoneHolder");
            ZoneField = FindFieldOfClass<UObjectProperty>(HolderClass, N("Points"));
        }
        UESList* List = World->MakeList(("Zone" + std::to_string(ZoneCount++)).c_str());
        for (ANavigationPoint* Point : Points)
            List->Append(Point);
        *reinterpret_cast<UObject**>(reinterpret_cast<u8*>(ZoneHolder) + ZoneField->Offset) = List;
        World->Group->PointListObject = ZoneHolder;
        Pawn->AIGroup = World->Group;
    }
    // The operand naming Object (made known to the assembler).
    std::string ObjectOperand(UObject* Object)
    {
        Symbols[Object->GetName()] = Object;
        return std::string("ObjectConst ") + Object->GetName();
    }
    FNativeCallResult CallNative(u32 (AEAIController::*Native)(FScriptFrame&, void*), const char* Operands,
                                 void* Result)
    {
        FNativeCallHarness Harness(Resolver(), Locals);
        return Harness.Call(Brain, static_cast<FNativeFunction>(Native), Operands, Result);
    }

    ACoverController* Brain = nullptr;
    ATestPathNode* Anchor = nullptr;
    std::vector<UReachSpec*> Links;
    UObject* ZoneHolder = nullptr;
    UObjectProperty* ZoneField = nullptr;
    s32 ZoneCount = 0;
};
