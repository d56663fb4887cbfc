// Test support: programmed answers for the level's line trace and spot
// checks, for tests of the code above the level (movement, AI, framework,
// game) that need a wall here and a clear line there without building
// geometry. While an FScriptedTraces lives it is the level's trace seam:
//
//   FScriptedTraces Traces;
//   Traces.OnSegment(From, To, FScriptedTraces::Blocked(Wall, HitPoint, Normal, 0.5f));
//   Traces.QueueTrace(FScriptedTraces::Clear());   // the next trace, whatever its segment
//
// Answers are taken per call first (queued, in order), then per segment (or
// per spot: the first table entry within its tolerance), then by the
// fallback: the level's own query (the default), or a clear line and a free
// spot. Every call is recorded.
#pragma once

#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>
#include <deque>
#include <optional>
#include <vector>

class FScriptedTraces : public FTraceSeam
{
public:
    // A trace answer: blocked with Hit, or clear.
    struct FTraceAnswer
    {
        bool bBlocked = false;
        FTraceHit Hit;
    };
    // A spot answer: whether it is free (fits), and for the nearest-hit check
    // the hit; for the extent fit, where the spot moves by.
    struct FSpotAnswer
    {
        bool bFree = true;
        FTraceHit Hit;
        FVector Shift{0, 0, 0, 0};
    };
    struct FTraceCall
    {
        AActor* Source;
        FVector Start;
        FVector End;
        FVector Extent;
        u32 TraceFlags;
    };
    enum ESpotKind
    {
        SPOT_Nearest,
        SPOT_FreeForActor,
        SPOT_AdjustExtent,
    };
    struct FSpotCall
    {
        ESpotKind Kind;
        FVector Location;
        FVector Extent;
        AActor* Actor; // the free-spot test's actor
    };

    static FTraceAnswer Clear() { return {}; }
    static FTraceAnswer Blocked(AActor* Actor, const FVector& Location, const FVector& Normal, float Time)
    {
        FTraceAnswer Answer;
        Answer.bBlocked = true;
        Answer.Hit.Actor = Actor;
        Answer.Hit.Location = Location;
        Answer.Hit.Normal = Normal;
        Answer.Hit.Time = Time;
        return Answer;
    }
    static FSpotAnswer Free(const FVector& Shift = {0, 0, 0, 0})
    {
        FSpotAnswer Answer;
        Answer.Shift = Shift;
        return Answer;
    }
    static FSpotAnswer Taken(AActor* By = nullptr, const FVector& Location = {0, 0, 0, 0})
    {
        FSpotAnswer Answer;
        Answer.bFree = false;
        Answer.Hit.Actor = By;
        Answer.Hit.Location = Location;
        return Answer;
    }

    FScriptedTraces() : Previous(GTraceSeam) { GTraceSeam = this; }
    ~FScriptedTraces() override { GTraceSeam = Previous; }
    FScriptedTraces(const FScriptedTraces&) = delete;
    FScriptedTraces& operator=(const FScriptedTraces&) = delete;

    void QueueTrace(const FTraceAnswer& Answer) { TraceQueue.push_back(Answer); }
    // Start..End matched within Tolerance on every component.
    void OnSegment(const FVector& Start, const FVector& End, const FTraceAnswer& Answer,
                   float Tolerance = 0.01f)
    {
        Segments.push_back({Start, End, Tolerance, Answer});
    }
    void ForgetSegments() { Segments.clear(); }
    void QueueSpot(ESpotKind Kind, const FSpotAnswer& Answer) { SpotQueues[Kind].push_back(Answer); }
    void OnSpot(ESpotKind Kind, const FVector& Location, const FSpotAnswer& Answer, float Tolerance = 0.01f)
    {
        SpotTable.push_back({Kind, Location, Tolerance, Answer});
    }

    // Without a programmed answer: false runs the level's own query, true
    // answers a clear line and a free spot (the extent fit then runs the
    // level's own search over those answers).
    bool bClearByDefault = false;
    std::vector<FTraceCall> Traces;
    std::vector<FSpotCall> Spots;

    s32 TraceLine(ULevel* Level, FTraceHit& Hit, AActor* Source, const FVector& End, const FVector& Start,
                  u32 TraceFlags, const FVector& Extent) override
    {
        (void)Level;
        Traces.push_back({Source, Start, End, Extent, TraceFlags});
        std::optional<FTraceAnswer> Answer;
        if (!TraceQueue.empty())
        {
            Answer = TraceQueue.front();
            TraceQueue.pop_front();
        }
        else
            for (const FSegment& S : Segments)
                if (Near(S.Start, Start, S.Tolerance) && Near(S.End, End, S.Tolerance))
                {
                    Answer = S.Answer;
                    break;
                }
        if (!Answer && !bClearByDefault) return -1;
        if (Answer && Answer->bBlocked)
        {
            Hit = Answer->Hit;
            Hit.Next = nullptr;
            return 0;
        }
        Hit.Actor = nullptr;
        Hit.Time = 1.0f;
        return 1;
    }
    s32 CheckPointNearest(ULevel* Level, FTraceHit& Hit, const FVector& Location, const FVector& Extent,
                          u32 TraceFlags) override
    {
        (void)Level, (void)TraceFlags;
        const std::optional<FSpotAnswer> Answer = SpotAnswer(SPOT_Nearest, Location, Extent, nullptr);
        if (!Answer) return -1;
        if (!Answer->bFree)
        {
            Hit = Answer->Hit;
            Hit.Next = nullptr;
        }
        return Answer->bFree ? 1 : 0;
    }
    s32 IsSpotFreeForActor(ULevel* Level, const FVector& Location, const FVector& Extent,
                           AActor* Actor) override
    {
        (void)Level;
        const std::optional<FSpotAnswer> Answer = SpotAnswer(SPOT_FreeForActor, Location, Extent, Actor);
        return Answer ? s32(Answer->bFree) : -1;
    }
    s32 AdjustSpotForExtent(ULevel* Level, const FVector& Extent, FVector& Location) override
    {
        (void)Level;
        const std::optional<FSpotAnswer> Answer = SpotAnswer(SPOT_AdjustExtent, Location, Extent, nullptr);
        if (!Answer) return -1;
        if (Answer->bFree) Location = Location + Answer->Shift;
        return s32(Answer->bFree);
    }

private:
    struct FSegment
    {
        FVector Start;
        FVector End;
        float Tolerance;
        FTraceAnswer Answer;
    };
    struct FSpotEntry
    {
        ESpotKind Kind;
        FVector Location;
        float Tolerance;
        FSpotAnswer Answer;
    };
    static bool Near(const FVector& A, const FVector& B, float Tolerance)
    {
        return std::fabs(A.X - B.X) <= Tolerance && std::fabs(A.Y - B.Y) <= Tolerance &&
               std::fabs(A.Z - B.Z) <= Tolerance;
    }
    std::optional<FSpotAnswer> SpotAnswer(ESpotKind Kind, const FVector& Location, const FVector& Extent,
                                          AActor* Actor)
    {
        Spots.push_back({Kind, Location, Extent, Actor});
        std::deque<FSpotAnswer>& Queue = SpotQueues[Kind];
        if (!Queue.empty())
        {
            const FSpotAnswer Answer = Queue.front();
            Queue.pop_front();
            return Answer;
        }
        for (const FSpotEntry& E : SpotTable)
            if (E.Kind == Kind && Near(E.Location, Location, E.Tolerance)) return E.Answer;
        // The extent fit is built from the other answers unless programmed.
        if (bClearByDefault && Kind != SPOT_AdjustExtent) return Free();
        return std::nullopt;
    }

    FTraceSeam* Previous;
    std::deque<FTraceAnswer> TraceQueue;
    std::vector<FSegment> Segments;
    std::deque<FSpotAnswer> SpotQueues[3];
    std::vector<FSpotEntry> SpotTable;
};
