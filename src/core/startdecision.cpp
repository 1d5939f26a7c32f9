#include "core/startdecision.h"

TStartAction DecideStart(const TStartFacts& Facts) {
    if (Facts.FolderWritable && Facts.RunKeyWritable)
        return TStartAction::Open;
    if (Facts.Elevation == TElevationType::Limited)
        return TStartAction::RelaunchElevated;
    return TStartAction::ReadOnly;
}
