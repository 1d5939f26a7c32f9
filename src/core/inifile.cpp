/*
 * Parses INI text into sections_, a list of sections in file order whose lines keep their order,
 * and writes it back the same way. index_ maps each lower-cased section name to its place in
 * sections_, so lookups ignore case. Every section lookup goes through FindSection or AddSection,
 * which keep the two in step. LoadFromText starts from Clear, so loading replaces all content.
 */
#include "core/inifile.h"

#include <limits>

#include "core/fileio.h"
#include "core/stringutils.h"

namespace {

int HexDigit(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// Result is written only on success; the caller's value is untouched on any false.
bool ParseInteger(const std::string& S, int32_t& Result) {
    size_t i = 0;
    bool negative = false;
    if (i < S.size() && (S[i] == '-' || S[i] == '+'))
        negative = S[i++] == '-';
    int base = 10;
    // The hex prefix comes after the sign, so "-0x10" gives -16. "0x-5" fails, because '-' is no
    // digit.
    if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Rejects an empty string, a bare sign, and a bare "0x".
    if (i >= S.size())
        return false;
    // A negative number may reach 2147483648 and a positive one 2147483647. "-0x80000000" hits the
    // limit exactly and gives INT32_MIN.
    const int64_t limit =
        negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (; i < S.size(); ++i) {
        int d = HexDigit(S[i]);
        if (d < 0 || d >= base)
            return false;
        value = value * base + d;
        // Checking after each digit keeps value at most the limit before the next multiply, so the
        // int64_t cannot overflow.
        if (value > limit)
            return false;
    }
    Result = static_cast<int32_t>(negative ? -value : value);
    return true;
}

}  // namespace

void TIniFile::Clear() {
    sections_.clear();
    index_.clear();
}

const TIniSection* TIniFile::FindSection(const std::string& Name) const {
    auto it = index_.find(LowerAscii(Name));
    // The pointer lasts only until the next AddSection of a new name, whose push_back may move the
    // sections.
    return it == index_.end() ? nullptr : &sections_[it->second];
}

TIniSection& TIniFile::AddSection(const std::string& Name) {
    // emplace inserts only an unknown name, and sections_.size() is exactly where the push_back
    // below puts the new section. For a known name, the first spelling seen is kept.
    auto [it, added] = index_.emplace(LowerAscii(Name), sections_.size());
    if (added)
        sections_.push_back(TIniSection{Name, {}});
    return sections_[it->second];
}

const TIniLine* TIniFile::FindKey(const std::string& Section, const std::string& Key) const {
    const TIniSection* section = FindSection(Section);
    if (!section)
        return nullptr;
    // A linear search; with a key written twice, the first line wins.
    for (const TIniLine& line : section->Lines)
        if (line.IsKey && SameTextAscii(line.Key, Key))
            return &line;
    return nullptr;
}

void TIniFile::LoadFromText(const std::string& Text) {
    Clear();
    // section is set again after every AddSection. In between, only its Lines grow, never
    // sections_, so the pointer stays valid.
    TIniSection* section = nullptr;  // none until the first header
    size_t pos = 0;
    while (pos < Text.size()) {
        size_t end = Text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = Text.size();
        const std::string_view text(Text);
        std::string line = Trimmed(text.substr(pos, end - pos));
        pos = end + 1;
        // CR LF counts as one break. A lone CR or LF ends a line too, and "\n\r" yields an empty
        // line, which is then skipped.
        if (end + 1 < Text.size() && Text[end] == '\r' && Text[end + 1] == '\n')
            ++pos;

        if (line.empty() || line[0] == ';')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = &AddSection(Trimmed(std::string_view(line).substr(1, line.size() - 2)));
            continue;
        }
        // Lines before the first header are dropped.
        if (!section)
            continue;
        TIniLine entry;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            // A line without "=" keeps its trimmed text as Value, with IsKey false, so key lookups
            // skip it.
            entry.Value = line;
        } else {
            entry.IsKey = true;
            entry.Key = Trimmed(std::string_view(line).substr(0, eq));
            entry.Value = Trimmed(std::string_view(line).substr(eq + 1));
        }
        section->Lines.push_back(std::move(entry));
    }
}

std::string TIniFile::SaveToText() const {
    std::string out;
    for (const TIniSection& section : sections_) {
        out += "[" + section.Name + "]\r\n";
        for (const TIniLine& line : section.Lines) {
            if (line.IsKey)
                out += line.Key + "=" + line.Value + "\r\n";
            else
                out += line.Value + "\r\n";
        }
        // Each section, the last included, ends with an empty line.
        out += "\r\n";
    }
    return out;
}

void TIniFile::LoadFromFile(const std::string& Path) {
    std::string text;
    // When ReadWholeFile reports false, the object is cleared, so no earlier content survives the
    // load.
    if (ReadWholeFile(Path, text))
        LoadFromText(text);
    else
        Clear();
}

void TIniFile::SaveToFile(const std::string& Path) const {
    WriteFileAtomic(Path, SaveToText());
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Key) const {
    return FindKey(Section, Key) != nullptr;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const {
    const TIniLine* line = FindKey(Section, Key);
    return line ? line->Value : Default;
}

int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Key, int32_t Default) const {
    const TIniLine* line = FindKey(Section, Key);
    int32_t value;
    if (line && ParseInteger(line->Value, value))
        return value;
    return Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Key, const std::string& Value) {
    TIniSection& section = AddSection(Section);
    for (TIniLine& line : section.Lines) {
        if (line.IsKey && SameTextAscii(line.Key, Key)) {
            // Takes the caller's spelling of the key as well, so the file shows the case last
            // written.
            line.Key = Key;
            line.Value = Value;
            return;
        }
    }
    section.Lines.push_back(TIniLine{true, Key, Value});
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Key, int32_t Value) {
    WriteString(Section, Key, std::to_string(Value));
}
