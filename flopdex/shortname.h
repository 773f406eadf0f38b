// The check a new file name must pass before a rename: an 8.3 name of
// characters below 0x80, without blanks or any of "+,;=[]" and with at most
// one dot. Portable; the window layer shows the message on refusal.
#pragma once

#include <string_view>

namespace flopdex {

inline constexpr char kInvalidNameText[] = "The specified filename is invalid.";

bool validateShortName(std::string_view name);

}  // namespace flopdex
