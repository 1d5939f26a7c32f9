#include "core/versionsplit.h"

namespace {

// Takes the part of Rest before Sep and leaves Rest after it; no Sep: empty part, Rest unchanged.
std::string TakePart(std::string& Rest, char Sep) {
    size_t p = Rest.find(Sep);
    if (p == std::string::npos)
        return std::string();
    std::string part = Rest.substr(0, p);
    Rest.erase(0, p + 1);
    return part;
}

}  // namespace

void SplitFileVersion(const std::string& FileVersion,
                      std::string& Major,
                      std::string& Minor,
                      std::string& Release,
                      std::string& Build) {
    const bool hasDot = FileVersion.find('.') != std::string::npos;
    if (!hasDot && FileVersion.find(',') == std::string::npos) {
        Major = Minor = Release = Build = kInfoNotAvailable;
        return;
    }
    const char sep = hasDot ? '.' : ',';
    std::string rest = FileVersion;
    Major = TakePart(rest, sep);  // a separator is known to be there
    Minor = TakePart(rest, sep);
    Release = TakePart(rest, sep);
    Build = rest;
}
