// Who made Velmora and where it lives on the web: the About box's credit and home-page lines.
// Kept here, in one place, so that a fork changes them without touching the dialog.
#pragma once

#include <string>

inline constexpr char kAuthorName[] = "the Velmora developers";
inline constexpr char kAuthorMail[] = "velmora@velmora.example";
inline constexpr char kHomePage[] = "https://velmora.example";

// The credit line's mail link. Mail programs take the subject and body as they stand here,
// blanks and quote marks included, so nothing is percent-encoded.
inline std::string AuthorMailLink() {
    return std::string("mailto:") + kAuthorMail +
           "?subject=" + "Velmora:" + "&body=" + "Please leave the 'Velmora:' in the subject";
}
