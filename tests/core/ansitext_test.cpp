// The rule that decides whether an entry's UTF-16 text may live in Velmora's ANSI strings, over a
// small stand-in for a Western code page that, like Windows' own, offers best-fit substitutes.
#include "core/ansitext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Latin-1 as the code page: U+0000..U+00FF are the bytes themselves. A few characters beyond it
// have a best-fit letter (as "Ł" becomes "L" without WC_NO_BEST_FIT_CHARS), everything else the
// default character "?". BestFitReported says whether a best fit counts as a default character.
struct Latin1 {
    bool BestFitReported = false;

    bool ToAnsi(std::u16string_view Wide, std::string& Ansi) const {
        bool Exact = true;
        for (char16_t C : Wide) {
            if (C <= 0xFF) {
                Ansi += static_cast<char>(C);
            } else if (C == u'Ł' || C == u'Ā') {
                Ansi += C == u'Ł' ? 'L' : 'A';
                Exact = Exact && !BestFitReported;
            } else {
                Ansi += '?';
                Exact = false;
            }
        }
        return Exact;
    }
    static std::u16string FromAnsi(std::string_view Ansi) {
        std::u16string Wide;
        for (char C : Ansi)
            Wide += static_cast<char16_t>(static_cast<unsigned char>(C));
        return Wide;
    }
};

TEST(AnsiText, OnlyTextThatComesBackUnchangedConverts) {
    struct Case {
        const char* What;
        std::u16string Wide;
        bool Fits;
        std::string Ansi;
    } Cases[] = {
        {"empty", u"", true, ""},
        {"ASCII", u"Updater", true, "Updater"},
        {"Western accents", u"Caf\u00e9 \u00fcber", true,
         "Caf\xe9 \xfc"
         "ber"},
        {"a question mark of its own", u"What?", true, "What?"},
        {"Cyrillic", u"\u0414\u043c\u0438\u0442\u0440\u0438\u0439", false, "???????"},
        {"Cyrillic in a path", u"C:\\Users\\\u0414\u043c\u0438\u0442\u0440\u0438\u0439\\app.exe", false,
         "C:\\Users\\???????\\app.exe"},
        {"Chinese", u"\u4e2d\u6587.lnk", false, "??.lnk"},
        // Not reported by the conversion: only the way back shows the letter changed.
        {"best fit", u"\u0141\u00f3d\u017a", false,
         "L\xf3"
         "d?"},
        {"best fit alone", u"\u0141odz", false, "Lodz"},
        {"a zero inside", std::u16string(u"a\0b", 3), false, std::string("a\0b", 3)},
    };
    const Latin1 Codec;
    for (const Case& K : Cases) {
        std::string Ansi = "left over";
        const bool Fits = ConvertsToAnsi(
            K.Wide, [&](std::u16string_view W, std::string& A) { return Codec.ToAnsi(W, A); }, Latin1::FromAnsi, Ansi);
        EXPECT_EQ(Fits, K.Fits) << K.What;
        EXPECT_EQ(Ansi, K.Ansi) << K.What;
    }
}

TEST(AnsiText, AFailedConversionNeverFits) {
    std::string Ansi;
    EXPECT_FALSE(ConvertsToAnsi(
        u"caf\u00e9", [](std::u16string_view, std::string&) { return false; }, Latin1::FromAnsi, Ansi));
    // A conversion that claims success but gives other text is caught on the way back.
    EXPECT_FALSE(ConvertsToAnsi(
        u"caf\u00e9",
        [](std::u16string_view, std::string& A) {
            A = "cafe";
            return true;
        },
        Latin1::FromAnsi, Ansi));
    EXPECT_EQ(Ansi, "cafe");
}

// Every ANSI code page holds ASCII as the same bytes: such text is taken as it is, without a call.
TEST(AnsiText, AsciiNeedsNoConversion) {
    int Calls = 0;
    const TToAnsi Counting = [&](std::u16string_view, std::string& A) {
        ++Calls;
        A = "wrong";
        return false;
    };
    const TFromAnsi Back = [&](std::string_view) {
        ++Calls;
        return std::u16string();
    };
    std::string Ansi;
    EXPECT_TRUE(ConvertsToAnsi(u"C:\\Tools\\tray.exe -min", Counting, Back, Ansi));
    EXPECT_EQ(Ansi, "C:\\Tools\\tray.exe -min");
    EXPECT_EQ(Calls, 0);
    // A zero is no ASCII text an ...A call can take.
    EXPECT_FALSE(ConvertsToAnsi(std::u16string(u"a\0b", 3), Counting, Back, Ansi));
}

}  // namespace
