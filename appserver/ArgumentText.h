#pragma once
// What the server makes of the text a client sends: the bounds and level of a product range, and
// the form in which a message quotes an argument back.

#include <optional>
#include <string>
#include <string_view>

namespace appserver {

// The text as a message (and the log) may quote it: each control character (C0, DEL, C1) and
// each byte that is not part of valid UTF-8 becomes U+FFFD, so that a quoted argument shows as
// text everywhere and never ends a message, moves a terminal's cursor or starts a log line.
std::string VisibleText(std::string_view text);

// Blanks (spaces) dropped from both ends; every other character stays.
std::string TrimBlanks(std::string_view text);

// A range bound as tree codes are stored: its letters and digits, the mask's separators (. - /)
// and the blanks around it dropped. Anything else (a tab, a line feed or a NUL too, at its ends
// as inside it) makes it no tree code at all: nullopt.
std::optional<std::string> RangeBoundCode(std::string_view bound);

// A level of the product tree: its digits, the blanks around them dropped (empty when none);
// nullopt when it holds anything else.
std::optional<std::string> RangeLevel(std::string_view level);

}  // namespace appserver
