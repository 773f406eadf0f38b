// The subcommands' arguments: each subcommand describes its options in a
// table of (name, alias, takes a value, field), and one parser fills the
// subcommand's plain record from the arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace cli {

using Args = std::span<const std::string_view>;

// An option's value as given (empty for an option that takes none);
// unset when the option was not given.
using OptionValue = std::optional<std::string_view>;

template <class Record>
struct Option {
  std::string_view name;   // as typed: "--min", "-o"
  std::string_view alias;  // a second spelling, or empty
  bool takesValue;         // the next argument, whatever it looks like, is its value
  OptionValue Record::*field;
  bool (*accepts)(std::string_view value) = nullptr;  // null: any value
  bool once = false;  // given twice is a usage error; otherwise the last one counts
};

inline constexpr size_t kAnyNumber = std::numeric_limits<size_t>::max();

// A subcommand's whole syntax: its usage line, its options, and where the
// other arguments (files, folders) go.
template <class Record>
struct Syntax {
  std::string_view usage;  // without the leading "usage: "
  std::span<const Option<Record>> options = {};
  std::vector<std::string_view> Record::*operands;
  size_t minOperands = 1;
  size_t maxOperands = 1;
  // An argument that starts with this and is none of the options is a usage
  // error. Empty: every argument that is not an option is an operand, so
  // that file names starting with '-' stay possible.
  std::string_view optionPrefix = {};
};

// Fills `out` from args; false on a usage error: an unknown option, a
// missing or refused value, an option given twice that may be given once,
// or too few or too many operands. Options and operands may come in any
// order.
template <class Record>
bool parseArguments(Args args, const Syntax<Record>& syntax, Record& out) {
  auto& operands = out.*syntax.operands;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const Option<Record>* option = nullptr;
    for (const auto& o : syntax.options)
      if (arg == o.name || (!o.alias.empty() && arg == o.alias)) option = &o;
    if (!option) {
      if (!syntax.optionPrefix.empty() && arg.starts_with(syntax.optionPrefix)) return false;
      operands.push_back(arg);
      continue;
    }
    OptionValue& value = out.*option->field;
    if (option->once && value) return false;
    if (!option->takesValue) {
      value = std::string_view();
      continue;
    }
    if (i + 1 == args.size()) return false;
    const std::string_view given = args[++i];
    if (option->accepts && !option->accepts(given)) return false;
    value = given;
  }
  return operands.size() >= syntax.minOperands && operands.size() <= syntax.maxOperands;
}

// The value of a decimal number written with 1 to maxDigits digits and
// nothing else, when it lies within lo..hi.
std::optional<uint32_t> decimalValue(std::string_view text, size_t maxDigits, uint32_t lo,
                                     uint32_t hi);

}  // namespace cli
