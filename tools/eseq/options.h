// The subcommands' arguments: each subcommand describes its options in a
// table of (name, alias, takes a value, field), and one parser fills the
// subcommand's plain record from the arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

using Args = std::span<const std::string_view>;

// An option's value as given (empty for an option that takes none);
// unset when the option was not given.
using OptionValue = std::optional<std::string_view>;

template <class Record>
struct Option {
  std::string_view name = {};   // as typed: "--min", "-o"
  std::string_view alias = {};  // a second spelling, or empty
  bool takesValue = false;      // the next argument, whatever it looks like, is its value
  OptionValue Record::*field = nullptr;
  bool (*accepts)(std::string_view value) = nullptr;  // null: any value
  bool once = false;              // given twice is a usage error; otherwise the last one counts
  std::string_view value = {};    // the value's placeholder in the help ("MS")
  std::string_view help = {};     // what the option does, for --help
  std::string_view allowed = {};  // the values `accepts` takes, for the usage error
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
  std::string_view about = {};  // what the subcommand does, for --help
};

// Ends the options: every argument after it is an operand.
inline constexpr std::string_view kEndOfOptions = "--";
inline constexpr std::string_view kHelpOption = "--help";

// Fills `out` from args; false on a usage error: an unknown option, a
// missing or refused value, an option given twice that may be given once,
// or too few or too many operands, with what was wrong in *why. Options
// and operands may come in any order, up to "--".
template <class Record>
bool parseArguments(Args args, const Syntax<Record>& syntax, Record& out,
                    std::string* why = nullptr) {
  auto refuse = [&](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    if (why) why->assign(a).append(b).append(c);
    return false;
  };
  auto& operands = out.*syntax.operands;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const Option<Record>* option = nullptr;
    if (!optionsEnded && arg == kEndOfOptions) {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded)
      for (const auto& o : syntax.options)
        if (arg == o.name || (!o.alias.empty() && arg == o.alias)) option = &o;
    if (!option) {
      if (!optionsEnded && !syntax.optionPrefix.empty() && arg.starts_with(syntax.optionPrefix))
        return refuse("unknown option ", arg);
      operands.push_back(arg);
      continue;
    }
    OptionValue& value = out.*option->field;
    if (option->once && value) return refuse(option->name, " is given more than once");
    if (!option->takesValue) {
      value = std::string_view();
      continue;
    }
    if (i + 1 == args.size()) return refuse(arg, " needs a value");
    const std::string_view given = args[++i];
    if (option->accepts && !option->accepts(given)) {
      std::string what(arg);
      what.append(" ").append(given.empty() ? "''" : given).append(": ");
      return refuse(what, option->allowed.empty() ? "not a value it takes" : option->allowed);
    }
    value = given;
  }
  if (operands.size() < syntax.minOperands) return refuse("too few arguments");
  if (operands.size() > syntax.maxOperands)
    return refuse("too many arguments: ", operands[syntax.maxOperands], " is one too many");
  return true;
}

// True when the arguments ask for the help: "--help" before any "--".
bool asksForHelp(Args args);

// One line of the help's option list.
std::string optionHelpLine(std::string_view name, std::string_view alias, std::string_view value,
                           std::string_view help);
// Prints the usage line, `about` and the option lines to stdout; returns 0.
int printHelp(std::string_view usage, std::string_view about, std::string_view optionLines);
// Prints "eseq: <why>" and the usage line to stderr; returns 2.
int usageError(std::string_view why, std::string_view usage);

// The subcommand's arguments read into `out`: nothing when the subcommand
// goes on, or the exit code when it ends here, after its help (0) or a
// usage error (2).
template <class Record>
std::optional<int> readArguments(Args args, const Syntax<Record>& syntax, Record& out) {
  if (asksForHelp(args)) {
    std::string lines;
    for (const auto& o : syntax.options) lines += optionHelpLine(o.name, o.alias, o.value, o.help);
    return printHelp(syntax.usage, syntax.about, lines);
  }
  std::string why;
  if (!parseArguments(args, syntax, out, &why)) return usageError(why, syntax.usage);
  return std::nullopt;
}

// The value of a decimal number written with 1 to maxDigits digits and
// nothing else, when it lies within lo..hi.
std::optional<uint32_t> decimalValue(std::string_view text, size_t maxDigits, uint32_t lo,
                                     uint32_t hi);

}  // namespace cli
