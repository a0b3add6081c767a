// The compile-time messages of a program:
//
//   error(format, values...)  reports a compiler error, which fails the
//                             compilation
//   info(format, values...)   reports an informational line
//
// Both work on every kind. The text is formatted now but travels with the
// program as a message entry at the call's line; the optimiser reports it
// for every copy of the call that ends up in the program.
//
// The format text is read by Boost.Format: positional placeholders ("%1%")
// and printf-style directives. The values are strings, or compile-time
// numbers: a whole number is printed as an integer (3.0 as "3"), any other
// as a double ("2.5").

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include <boost/format.hpp>

#include "asm/asm_commands.hpp"
#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"
#include "foundation/compiler_limits.hpp"
#include "foundation/error_messages.hpp"
#include "lowering/custom_functions_exception.hpp"

namespace tarvek {

namespace {

// The position just after the "%" that opens the next directive of `text`
// from `from` on, passing plain text and "%%" (a plain percent sign); the
// text's size when there is none.
std::size_t directiveAfter(const std::string& text, std::size_t from) {
    const std::size_t size = text.size();
    std::size_t i = from;
    while (i < size) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        ++i;
        if (i < size && text[i] == '%') {
            ++i;
            continue;
        }
        return i;
    }
    return size;
}

// Whether every number inside a directive of `text` (its argument number,
// width and precision) is at most kMaxFormatField. A directive is "%|...|",
// "%N%" (an argument by its number), or "%" followed by the argument number,
// flags, width and precision up to the letter that ends it; "%%" is a plain
// percent sign. The "%" that closes "%N%" is the directive's own, so a "%"
// after it starts the next directive, as the format engine reads it.
bool formatFieldsWithinLimit(const std::string& text) {
    const auto isDirectiveChar = [](char c) {
        return (c >= '0' && c <= '9') || c == '$' || c == '.' || c == '-' || c == '+' || c == ' ' ||
               c == '#' || c == '\'' || c == '_' || c == '=' || c == '<' || c == '>' || c == '^' ||
               c == '*';
    };
    const std::size_t size = text.size();
    std::size_t i = 0;
    while ((i = directiveAfter(text, i)) < size) {
        const bool tabulated = i < size && text[i] == '|';
        if (tabulated) {
            ++i;
        }
        if (!tabulated && i < size && text[i] >= '1' && text[i] <= '9') {
            std::size_t j = i;
            std::uint64_t argument = 0;
            while (j < size && text[j] >= '0' && text[j] <= '9') {
                argument = argument * 10 + static_cast<std::uint64_t>(text[j] - '0');
                if (argument > kMaxFormatField) {
                    return false;
                }
                ++j;
            }
            if (j < size && text[j] == '%') {
                i = j + 1;
                continue;
            }
        }
        std::uint64_t number = 0;
        while (i < size && (tabulated ? text[i] != '|' : isDirectiveChar(text[i]))) {
            if (text[i] >= '0' && text[i] <= '9') {
                number = number * 10 + static_cast<std::uint64_t>(text[i] - '0');
                if (number > kMaxFormatField) {
                    return false;
                }
            } else {
                number = 0;
            }
            ++i;
        }
    }
    return true;
}

// Whether the format engine's parse of `text` is safe: no tabulation
// directive takes a percent sign as its fill character. The engine sizes its
// table of directives by a quick count that reads such a sign as the start
// of an escaped "%%", while the parse proper takes it as the fill and the
// sign after it as one more directive, which it then writes past the table.
// The walk follows the engine's reading of a directive: "%%"; "%N%"; or an
// optional "|", argument number and "$", flags, width, precision, size
// modifiers and the conversion letter ("T" then takes the next character as
// its fill), and "|" after a bracketed one.
bool tabulationFillsSafe(const std::string& text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const std::size_t size = text.size();
    std::size_t i = 0;
    while ((i = directiveAfter(text, i)) < size) {
        if (i < size && text[i] == '|') {
            ++i;
        }
        if (i < size && text[i] != '0' && digit(text[i])) {
            while (i < size && digit(text[i])) {
                ++i;
            }
            if (i < size && text[i] == '%') {
                ++i;
                continue;
            }
            if (i < size && text[i] == '$') {
                ++i;
            }
        }
        while (i < size && std::string_view("'-=_ +0#").find(text[i]) != std::string_view::npos) {
            ++i;
        }
        while (i < size && (text[i] == '*' || digit(text[i]) || text[i] == '.')) {
            ++i;
        }
        while (i < size && std::string_view("hljzLwI").find(text[i]) != std::string_view::npos) {
            ++i;
            while (i < size && digit(text[i])) {
                ++i;
            }
        }
        if (i < size && text[i] == 'T') {
            if (i + 1 < size && text[i + 1] == '%') {
                return false;
            }
            i += 2;
        } else if (i < size) {
            ++i;
        }
    }
    return true;
}

bool isWhole(double d) {
    return d == std::trunc(d + std::copysign(0.49999999999999994, d));
}

// Feeds a compile-time number: a whole one as an integer, any other as a
// double. Whole numbers beyond 32 bits are printed with all their digits.
void feedNumber(boost::format& formatter, const Value& value) {
    const double d = value.toDouble();
    if (!isWhole(d)) {
        formatter % d;
    } else if (d >= std::numeric_limits<std::int32_t>::min() &&
               d <= std::numeric_limits<std::int32_t>::max()) {
        formatter % value.toInt();
    } else if (std::fabs(d) < 9.2233720368547758e18) {
        formatter % static_cast<std::int64_t>(d);
    } else {
        formatter % d;
    }
}

}  // namespace

std::string CustomFunctions::printF(const Args& args, const std::string& name) const {
    if (args.empty()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_136, name));
    }
    if (args[0].type != VarType::String) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_70, str(args[0].type), name, 1, "string"));
    }
    // A format text that is a parameter of a user function whose body is
    // checked at its definition is not known yet; that check keeps no
    // instructions, so only the kinds of the values are checked.
    const bool parameterText = args[0].subType == VarSubType::Arg;
    const std::string text = parameterText ? std::string() : args[0].value.toString();
    const auto uninterpretable = [&name] {
        return CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::MSG_168, name),
                                             0);
    };
    if (!formatFieldsWithinLimit(text) || !tabulationFillsSafe(text)) {
        throw uninterpretable();
    }
    // A text the engine cannot parse raises the engine's own exception,
    // which names the engine's types: the user gets message 168.
    boost::format formatter;
    try {
        formatter.parse(text);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        throw uninterpretable();
    }
    formatter.exceptions(boost::io::all_error_bits);
    for (std::size_t k = 1; k < args.size(); ++k) {
        const EvalResultValue& arg = args[k];
        const bool isString = arg.type == VarType::String;
        if (!isString && arg.type != VarType::Const && arg.type != VarType::CVar) {
            throw CustomFunctionsException(
                ErrorMessages::format(ErrorMessageT::MSG_70, str(arg.type), name, k + 1, "string"));
        }
        if (parameterText) {
            continue;
        }
        try {
            if (isString) {
                formatter % arg.value.toString();
            } else {
                feedNumber(formatter, arg.value);
            }
        } catch (const boost::io::too_many_args&) {
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_167, name));
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            throw uninterpretable();
        }
    }
    if (parameterText) {
        return text;
    }
    try {
        return formatter.str();
    } catch (const boost::io::too_few_args&) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_166, name));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        throw uninterpretable();
    }
}

void CustomFunctions::countFormatWork(const Args& args, const std::string& name) {
    if (args.size() < 2 || args[0].type != VarType::String ||
        args[0].subType == VarSubType::Arg) {
        return;
    }
    const std::string text = args[0].value.toString();
    std::uint64_t directives = 0;
    for (std::size_t i = directiveAfter(text, 0); i < text.size(); i = directiveAfter(text, i)) {
        ++directives;
    }
    const std::uint64_t arguments = args.size() - 1;
    const std::uint64_t left = kMaxMessageFormatWork - state.messageFormatWork;
    if (directives != 0 && arguments > left / directives) {
        state.messageFormatWork = kMaxMessageFormatWork;
        throw CustomFunctionsException(
            "too much message formatting: the directives of '" + name +
            "' and the other message functions, each matched with every argument, exceed " +
            std::to_string(kMaxMessageFormatWork) + " in one program");
    }
    state.messageFormatWork += directives * arguments;
}

void CustomFunctions::countMessageText(std::size_t length, const std::string& name) {
    const std::uint64_t left = kMaxMessageBytes - state.messageBytes;
    if (length > left) {
        state.messageBytes = kMaxMessageBytes;
        throw CustomFunctionsException("too much message output: the texts of '" + name +
                                       "' and the other message functions exceed " +
                                       std::to_string(kMaxMessageBytes) +
                                       " characters in one program");
    }
    state.messageBytes += length;
}

CustomFunctions::Result CustomFunctions::error(const Args& args, std::shared_ptr<Resources>) {
    auto results = std::make_shared<EvalResults>();
    countFormatWork(args, "error");
    const std::string text = printF(args, "error");
    countMessageText(text.size(), "error");
    results->addAssembler(asmCommands->asmMessage(text, true));
    return results;
}

CustomFunctions::Result CustomFunctions::info(const Args& args, std::shared_ptr<Resources>) {
    auto results = std::make_shared<EvalResults>();
    countFormatWork(args, "info");
    const std::string text = printF(args, "info");
    countMessageText(text.size(), "info");
    results->addAssembler(asmCommands->asmMessage(text, false));
    return results;
}

namespace {

const BuiltinRow kRows[] = {
    {"error", "error", &CustomFunctions::error, std::nullopt},
    {"info", "info", &CustomFunctions::info, std::nullopt},
};

}  // namespace

std::span<const BuiltinRow> messageBuiltinRows() {
    return kRows;
}

}  // namespace tarvek
