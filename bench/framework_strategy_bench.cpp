// The generic strategy's frame work for a group of 10 members, CPU: scoring
// every member (7 actions from 8 AI properties), the greedy capped
// assignment, and both together as a group does them each turn; and, as the
// baseline in the same run, the same greedy assignment over a plain score
// table in C++ (no member objects, no assignment look-ups). heap_calls
// counts the engine allocator's calls per frame (the turn allocates
// nothing).
#include "bench/counting_forwarder.h"
#include "bench/engine_heap_setup.h"
#include "core/object/class.h"
#include "framework/ai/strategies.h"
#include "framework/pawn/pawns.h"
#include "framework/tests/support/framework_world.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

// Times the strategy object's scoring and assignment against a greedy pass over a bare float table
// holding the same scores. One world, built on first use and shared by the benchmarks, makes the
// members, scores them once and copies the result into the table. Each benchmark fetches that
// world before handing its body to the counting runner, so building it is neither timed nor
// counted. The object system must be running before the world is first asked for.
constexpr s32 kMembers = 10;

// Ten members with assignments of a script class that names their pawns, and
// a generic strategy whose caps hand out every action.
struct FStrategyBenchWorld
{
    UEStrategyGenericNPC* Strategy = nullptr;
    // Indexed by member, then action; filled once by the constructor and only read afterwards.
    float Plain[kMembers][SACTION_Count] = {};

    FStrategyBenchWorld()
    {
        UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText("StrategyBench", 1));
        // A script class assembled by hand, with its parent and constructor taken from UObject and
        // a single object property. The property has to be linked as Children before
        // LayoutProperties runs, because the layout gives it the offset that the member loop below
        // writes through.
        UClass* Assignment =
            CreateObject<UClass>(UClass::StaticClass(), Pkg, FName::FromText("BenchAssignment", 1), 0);
        Assignment->SuperField = UObject::StaticClass();
        Assignment->ClassConstructor = UObject::StaticClass()->ClassConstructor;
        Assignment->ProbeMaskIndex = Assignment->IgnoreMaskIndex = 0xff;
        UObjectProperty* PawnField = CreateObject<UObjectProperty>(UObjectProperty::StaticClass(), Assignment,
                                                                   FName::FromText("AssignmentPawn", 1), 0);
        PawnField->PropertyClass = AEAIPawn::StaticClass();
        Assignment->Children = PawnField;
        FArchive Ar;
        Assignment->LayoutProperties(Ar, 1);

        Strategy = new (Pkg, FName::FromText("BenchStrategy", 1)) UEStrategyGenericNPC;
        for (s32 a = 0; a < SACTION_Count; a++)
        {
            // Gives whole weights from -2 to 4, so scores differ between actions and some terms
            // count against an action. For a = 2 and p = 3, (6 + 15) % 7 is 0 and the weight is
            // -2.
            for (s32 p = 0; p < AIPAWN_PropertyCount; p++)
                Strategy->Weights[a][p] = float((a * 3 + p * 5) % 7) - 2.0f;
            Strategy->ActionSettings[a] = {1.0f + 0.25f * float(a), a == 0 ? 0 : 3, 0};
        }
        for (s32 i = 0; i < kMembers; i++)
        {
            const std::string Name = "BenchMember" + std::to_string(i);
            ATestEAIPawn* Pawn = new (Pkg, FName::FromText((Name + "Pawn").c_str(), 1)) ATestEAIPawn;
            Pawn->Health = 100;
            for (u8& Allowed : Pawn->ActionAllowed)
                Allowed = 1;
            for (s32 p = 0; p < AIPAWN_PropertyCount; p++)
            {
                UEAIProperty* Property =
                    new (Pkg, FName::FromText((Name + "Property" + std::to_string(p)).c_str(), 1))
                        UEAIProperty;
                Property->MinValue = 0.0f;
                Property->MaxValue = 8.0f;
                // Stays within the 0 to 8 range set just above: member 4, property 2 gives (4 + 6)
                // % 9 = 1.
                Property->Value = float((i + p * 3) % 9);
                Pawn->AIProperties[p] = Property;
            }
            // The class exists only at run time, so no C++ member names its pawn field; the
            // pointer is stored at the offset the layout computed.
            UObject* Member = UObject::CreateObject(Assignment, Pkg, FName::FromText(Name.c_str(), 1), 0,
                                                    nullptr, GErrorDevice, 0);
            *reinterpret_cast<UObject**>(reinterpret_cast<u8*>(Member) + PawnField->Offset) = Pawn;
            Strategy->Members.AddItem(Member);
        }
        // Runs once the member list is complete, and before the first scoring.
        Strategy->SetupMembers();
        Strategy->ScoreAllMembers();
        // Copies the strategy's own scores, so the baseline chooses from the same numbers without
        // touching member objects.
        for (s32 i = 0; i < kMembers; i++)
            for (s32 a = 0; a < SACTION_Count; a++)
                Plain[i][a] = Strategy->ScoreRows.GetData()[i].Scores.GetData()[a];
    }

    // The greedy assignment over Plain, as the strategy does it.
    s32 AssignPlain(u8 (&Assigned)[kMembers]) const
    {
        s32 Counts[SACTION_Count] = {};
        bool Taken[kMembers] = {};
        s32 Given = 0;
        for (s32 Pass = 0; Pass < kMembers; Pass++)
        {
            // The comparison below is strict, so a score must beat this floor to be chosen, and a
            // tie keeps the lower member index, then the lower action index.
            float Best = STRATEGY_ImpossibleScore;
            s32 Chosen = -1, Action = 0;
            for (s32 j = 0; j < kMembers; j++)
            {
                if (Taken[j]) continue;
                for (s32 k = 0; k < SACTION_Count; k++)
                {
                    const FStrategyActionSettings& S = Strategy->ActionSettings[k];
                    // An action drops out when its count reaches its cap. A cap of 0 equals the
                    // starting count, so such an action is never given; a cap of 3 closes after
                    // the third member.
                    if (S.Cap == Counts[k] || (S.ActionFlags & SACTIONF_Off)) continue;
                    if (Plain[j][k] > Best)
                    {
                        Best = Plain[j][k];
                        Chosen = j;
                        Action = k;
                    }
                }
            }
            // No free member has an open action scoring above the floor. Later passes would find
            // the same, so the loop stops, and members left over keep whatever Assigned held
            // before.
            if (Chosen < 0) break;
            Assigned[Chosen] = u8(Action);
            Taken[Chosen] = true;
            Counts[Action]++;
            Given++;
        }
        return Given;
    }
};

FStrategyBenchWorld& World()
{
    static FStrategyBenchWorld W;
    return W;
}

// Swaps a counting allocator in front of the current one while Body repeats, then reports items as
// members and heap calls as an average per iteration.
template <class FRun> void RunCounted(benchmark::State& State, FRun&& Body)
{
    FAllocator* Saved = GAllocator;
    FCountingForwarder Counting(Saved);
    GAllocator = &Counting;
    for (auto _ : State)
        Body();
    // Counting lives on this stack frame, so the global pointer must be put back before the
    // function returns.
    GAllocator = Saved;
    State.SetItemsProcessed(State.iterations() * kMembers);
    State.counters["heap_calls"] = benchmark::Counter(double(Counting.Calls) / double(State.iterations()));
}

void BM_ScoreAllMembers(benchmark::State& State)
{
    UEStrategyGenericNPC* Strategy = World().Strategy;
    RunCounted(State,
               [&]
               {
                   Strategy->ScoreAllMembers();
                   benchmark::DoNotOptimize(Strategy->ScoreRows.GetData()[0].Scores.GetData()[1]);
               });
}
BENCHMARK(BM_ScoreAllMembers);

void BM_AssignActions(benchmark::State& State)
{
    // No scoring happens in the loop; the constructor has already scored the members once.
    UEStrategyGenericNPC* Strategy = World().Strategy;
    RunCounted(State,
               [&]
               {
                   Strategy->AssignActions();
                   benchmark::DoNotOptimize(Strategy->AssignedAction.GetData()[0]);
               });
}
BENCHMARK(BM_AssignActions);

void BM_ScoreAndAssignFrame(benchmark::State& State)
{
    UEStrategyGenericNPC* Strategy = World().Strategy;
    RunCounted(State,
               [&]
               {
                   // Scoring comes first so that the assignment works from this turn's scores.
                   Strategy->ScoreAllMembers();
                   Strategy->AssignActions();
                   benchmark::DoNotOptimize(Strategy->AssignedAction.GetData()[0]);
               });
}
BENCHMARK(BM_ScoreAndAssignFrame);

void BM_AssignPlainTableBaseline(benchmark::State& State)
{
    const FStrategyBenchWorld& W = World();
    // Lives outside the timed body and is reused; each call overwrites the entries of the members
    // it assigns.
    u8 Assigned[kMembers] = {};
    RunCounted(State,
               [&]
               {
                   benchmark::DoNotOptimize(W.AssignPlain(Assigned));
                   benchmark::DoNotOptimize(Assigned[0]);
               });
}
BENCHMARK(BM_AssignPlainTableBaseline);

void Prepare()
{
    // Must precede World(), whose constructor creates a package, a class and objects.
    UObject::StartObjectSystem();
    World();
}

} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "StrategyBench", &Prepare);
}
