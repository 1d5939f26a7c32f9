// The version information of an executable file: its standard strings, and the parts of its
// FileVersion string.
#pragma once

#include <string>

class TCEVersionInfo {
public:
    // Reads the running executable at once.
    TCEVersionInfo();
    explicit TCEVersionInfo(const std::string& FileName);

    // Refills every property from FileName. A file without version information, or without a
    // translation table, gives kInfoNotAvailable everywhere; a string the file lacks is empty.
    void GetInfo(const std::string& FileName);

    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string Internalname;
    std::string LegalCopyright;
    std::string LegalTradeMarks;
    std::string OriginalFilename;
    std::string ProductName;
    std::string ProductVersion;
    std::string Comments;
    std::string MajorVersion;
    std::string MinorVersion;
    std::string Release;
    std::string Build;
};

// The CompanyName string of a file's version information, read with the W calls (a path of any
// characters); empty when the file has none.
std::wstring CompanyNameOf(const std::wstring& FileName);
