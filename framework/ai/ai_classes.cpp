// The framework AI classes' companions: the goal-type table's destroy and
// copy.
#include "framework/ai/goals.h"

#include "framework/framework_classes.h"
#include "framework/tarsis.h"

FFactoryTypeTable GGoalTypeTable;

namespace
{
// Empties each record's parameter strings, its parameter records and its
// name, every one returning its storage; the table keeps its records.
void EmptyGoalTypeRecords(FFactoryTypeTable& Table)
{
    for (FFactoryTypeDesc& Record : Table)
    {
        for (FFactoryParamDesc& Param : Record.Params)
            for (FString& Text : Param.Strings)
                Text.Empty();
        Record.Params.Empty();
        Record.Name.Empty();
    }
}
} // namespace

void UEGoalFactory::DestroyTypeTable(FFactoryTypeTable* Table, bool bFree)
{
    if (!Table) return;
    EmptyGoalTypeRecords(*Table);
    Table->Empty();
    if (bFree) delete Table;
}

FFactoryTypeTable* UEGoalFactory::CopyTypeTable(FFactoryTypeTable* To, const FFactoryTypeTable* From)
{
    if (To == From) return To;
    EmptyGoalTypeRecords(*To);
    // The records go, and the storage is sized for From's records at once.
    To->Empty(From->Num());
    for (const FFactoryTypeDesc& Record : *From)
        To->AddItem(Record);
    return To;
}
