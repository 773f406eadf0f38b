// The check a new file name must pass before a rename: an 8.3 name of
// characters below 0x80, without blanks or any of "+,;=[]" and with at most
// one dot. Portable; the window layer shows the message on refusal.
#pragma once

#include <string>
#include <string_view>

namespace flopdex {

// The rule a new name breaks, for the message that refuses it.
inline constexpr char kShortNameRule[] =
    "a name has at most 8 characters, then a dot and at most 3 more (8.3), of plain letters, "
    "digits and signs, without spaces or any of + , ; = [ ]";

// The refusal of a name: the name as typed, then the rule.
std::string invalidNameText(std::string_view name);

bool validateShortName(std::string_view name);

}  // namespace flopdex
