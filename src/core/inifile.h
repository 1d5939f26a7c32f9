// Velmora's own INI reader and writer for options.ini. It exists because the Windows profile
// functions cannot reach the section with the empty name ("[]"), where the command file is named.
//
// Reading: lines end in CR LF, LF or CR and are trimmed of spaces and control characters; empty
// lines and lines beginning with ";" are skipped; "[name]" opens a section (name trimmed, "[]" is
// the empty name); lines before the first section are ignored; a line splits at its first "="
// into key and value, both trimmed; a line without "=" is carried along as it is but names no
// key. Section names and keys match without regard to ASCII case. A section named twice is one
// section: the later lines join the first.
//
// Writing: sections in the order read, new ones at the end; an existing key is replaced where it
// stands, a new key goes to the end of its section; each section is "[name]", its lines, and one
// empty line, with CR LF line ends. Comments and blank lines are not kept.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct TIniLine {
    bool IsKey = false;
    std::string Key;    // when IsKey
    std::string Value;  // the value when IsKey; otherwise the carried-along line as read
};

struct TIniSection {
    std::string Name;
    std::vector<TIniLine> Lines;
};

class TIniFile {
public:
    void Clear();
    void LoadFromText(const std::string& Text);
    std::string SaveToText() const;

    // A missing file reads as empty; a file that exists but cannot be read raises EFileError.
    void LoadFromFile(const std::string& Path);
    // Replaces the file as a whole (a failed write leaves the old file); raises EFileError.
    void SaveToFile(const std::string& Path) const;

    bool ValueExists(const std::string& Section, const std::string& Key) const;
    std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const;
    // A decimal integer with an optional sign, or hexadecimal behind "0x"/"0X"; anything else,
    // a value outside the 32-bit range included, gives Default.
    int32_t ReadInteger(const std::string& Section, const std::string& Key, int32_t Default) const;

    // Key and value are written as given; they must hold no line break, and a key no "=" and no
    // leading ";" or "[", or the file would read back differently.
    void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
    void WriteInteger(const std::string& Section, const std::string& Key, int32_t Value);

    const std::vector<TIniSection>& Sections() const { return sections_; }

private:
    std::vector<TIniSection> sections_;
    std::unordered_map<std::string, size_t> index_;  // lower-case name -> position in sections_

    const TIniSection* FindSection(const std::string& Name) const;
    TIniSection& AddSection(const std::string& Name);
    const TIniLine* FindKey(const std::string& Section, const std::string& Key) const;
};
