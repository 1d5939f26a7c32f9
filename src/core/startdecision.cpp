/*
 * Turns the window's writing rights and elevation into one start action, and builds the sentence
 * shown when the window's account is not the user at the desktop.
 */
#include "core/startdecision.h"

#include "core/stringutils.h"

TStartAction DecideStart(const TStartFacts& Facts) {
    if (Facts.FolderWritable && Facts.RunKeyWritable)
        return TStartAction::Open;
    if (Facts.Elevation == TElevationType::Limited)
        return TStartAction::RelaunchElevated;
    return TStartAction::ReadOnly;
}

std::string OtherAccountNotice(const std::string& DesktopSid,
                               const std::string& DesktopName,
                               const std::string& OwnSid,
                               const std::string& OwnName) {
    // SIDs compare without ASCII case, and an empty SID on either side gives no notice at all.
    if (DesktopSid.empty() || OwnSid.empty() || SameTextAscii(DesktopSid, OwnSid))
        return std::string();
    return "This window runs as " + OwnName + ", not as " + DesktopName +
           ", the user at this desktop: the entries it shows as its own are " + OwnName + "'s.";
}
