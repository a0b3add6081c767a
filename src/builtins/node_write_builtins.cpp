// Writing instrument settings by node path.
//
// A node with a fast address is written directly: the value's words and the
// fast address go to the fast-write addresses (22 to 25), and the node is
// recorded as direct. Every other node is written through the node-write
// request: a request code, the node's address, the value's words and a
// third value go to the request addresses (16 to 20), then a TRAP hands the
// request to the instrument; the node is recorded as soft. In a device group
// a request is followed by the group's synchronisation.

#include <algorithm>
#include <optional>

#include "asm/asm_commands.hpp"
#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"
#include "builtins/node_value_words.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/logging.hpp"
#include "foundation/number_compare.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "lowering/resources.hpp"
#include "nodes/node_map.hpp"
#include "nodes/node_path.hpp"
#include "nodes/oscillator_grouping.hpp"
#include "value/var_type.hpp"

namespace tarvek {

namespace {

const AsmRegister r0(0);

// Sequencer addresses of the node-write request.
constexpr std::uint32_t kRequestCode = 16;
constexpr std::uint32_t kRequestNode = 17;
constexpr std::uint32_t kRequestLow = 18;
constexpr std::uint32_t kRequestHigh = 19;
constexpr std::uint32_t kRequestThird = 20;
// Sequencer addresses of the fast node write.
constexpr std::uint32_t kFastNodeOneWord = 22;
constexpr std::uint32_t kFastLow = 23;
constexpr std::uint32_t kFastNodeTwoWords = 24;
constexpr std::uint32_t kFastHigh = 25;

// Request codes by how the value is written.
constexpr std::int32_t kCodeInteger = 1;
constexpr std::int32_t kCodeLong = 2;
constexpr std::int32_t kCodeFloat = 3;
constexpr std::int32_t kCodeDouble = 4;
constexpr std::int32_t kCodeFloatFromRegister = 12;
constexpr std::int32_t kCodeDoubleFromRegister = 13;

// The argument the value and the third value are in, for messages that
// name an argument.
constexpr std::uint64_t kValueArgument = 1;
constexpr std::uint64_t kThirdArgument = 2;

// One word of a node's value: a register (a run-time value, or r0 for a
// zero high word) or a compile-time immediate.
struct Word {
    std::optional<AsmRegister> reg;
    std::int32_t immediate = 0;
};

Word fromRegister(AsmRegister reg) {
    return {reg, 0};
}
Word fromImmediate(std::int32_t value) {
    return {std::nullopt, value};
}

// What a node write stores: the request code, the value's one or two words,
// and whether the request carries the third value.
struct NodeWords {
    std::int32_t code = 0;
    Word low;
    std::optional<Word> high;
    bool withThird = true;
};

EvalResultValue constDouble(double value) {
    return {VarType::Const, VarSubType::None, Value(value), AsmRegister(-1)};
}

// A conversion of the value (or the third value) of a node write; a value
// that has no device word is refused naming the node and the value.
template <typename Convert>
auto converted(const std::string& nodeText, std::uint64_t argument, Convert&& convert) {
    try {
        return convert();
    } catch (const NodeValueException& e) {
        throw CustomFunctionsValueException("node '" + nodeText + "': " + e.what(), argument);
    }
}

}  // namespace

CustomFunctions::Result CustomFunctions::setInt(const Args& args,
                                                std::shared_ptr<Resources> scope) {
    if (args.size() != 2) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_188]);
    }
    if (args[0].type != VarType::String) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_189, str(args[0].type)));
    }
    if (args[1].type != VarType::Var && !isCompileTime(args[1])) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_190, str(args[1].type)));
    }
    return writeToNode(args[0], args[1], constDouble(1.0), std::move(scope));
}

CustomFunctions::Result CustomFunctions::setDouble(const Args& args,
                                                   std::shared_ptr<Resources> scope) {
    if (args.size() != 2 && args.size() != 3) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_184]);
    }
    const EvalResultValue third = args.size() == 3 ? args[2] : constDouble(1.0);
    if (args[0].type != VarType::String) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_185, str(args[0].type)));
    }
    if (args[1].type != VarType::Var && !isCompileTime(args[1])) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_186, str(args[1].type)));
    }
    if (!isCompileTime(third)) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_187, str(third.type)));
    }
    return writeToNode(args[0], args[1], third, std::move(scope));
}

CustomFunctions::Result CustomFunctions::writeToNode(EvalResultValue node, EvalResultValue value,
                                                     EvalResultValue third,
                                                     std::shared_ptr<Resources> scope) {
    auto results = std::make_shared<EvalResults>();
    // A path parameter of a user function names no node until the function
    // is called.
    if (node.subType == VarSubType::Arg) {
        return results;
    }
    const std::string nodeText = node.value.toString();
    const std::optional<std::string> own = ownNodePath(nodeText);
    if (!own) {
        return results;  // a node of another device of the group
    }
    const std::string& path = *own;
    const NodeMapItem item = lookupNode(path);

    // The core and the sine generators of this sequencer; the arithmetic is
    // done in 64 bits, so no index wraps onto this core.
    const std::int64_t devices = config.deviceCount;
    const auto otherSequencer = [&] {
        return CustomFunctionsValueException(
            ErrorMessages::format(
                ErrorMessageT::MSG_133,
                sequencerNumber(config.deviceIndex, config.deviceCount, config.awgIndex), path),
            0);
    };
    if (auto core = numberedNodeGroup(path, "awgs")) {
        if (devices == 2) {
            *core /= 2;
        } else if (devices == 4) {
            *core /= 4;
        }
        if (*core != config.awgIndex) {
            throw otherSequencer();
        }
    }
    if (auto core = numberedNodeGroup(path, "sines")) {
        *core /= devices == 2 ? 4 : 2;
        if (devices == 4) {
            *core /= 4;
        }
        if (*core != config.awgIndex) {
            throw otherSequencer();
        }
    }
    if (isSineOscillatorSelection(path)) {
        const auto& options = config.deviceOptions;
        if (std::find(options.begin(), options.end(), "MF") == options.end()) {
            throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::MSG_132, path),
                                                0);
        }
        state.usedOptions.insert("MF");
    }

    const bool fast = item.fastAddr.has_value();
    addNodeAccess(item, fast ? AccessMode::Direct : AccessMode::Soft);
    const AsmRegister r(scope->getRegisterNumber());

    // The value's words.
    const bool runtime = value.type == VarType::Var;
    const Value& x = value.value;
    const auto precisionLost = [&](const char* kind) {
        warn(ErrorMessages::format(ErrorMessageT::MSG_128, nodeText, kind));
    };
    const auto twoWords = [](NodeWords words, std::uint64_t word) {
        words.low = fromImmediate(lowHalf(word));
        words.high = fromImmediate(highHalf(word));
        return words;
    };
    const auto valueWord = [&](auto convert) {
        return converted(nodeText, kValueArgument, convert);
    };
    NodeWords words;
    switch (item.type) {
        case NodeMapType::Integer:
            words.code = kCodeInteger;
            if (runtime) {
                words.low = fromRegister(value.reg);
            } else {
                const std::int32_t word = valueWord([&] { return integerWord(x); });
                if (!floatEqual(x.toDouble(), static_cast<double>(word))) {
                    precisionLost("integer");
                }
                words.low = fromImmediate(word);
            }
            break;
        case NodeMapType::Long:
            words.code = kCodeLong;
            if (runtime) {
                words.low = fromRegister(value.reg);
                words.high = fromRegister(r0);
            } else {
                const double d = x.toDouble();
                const std::int64_t word = valueWord([&] { return NodeMap::toLong(d); });
                if (d != static_cast<double>(word)) {
                    precisionLost("long");
                }
                words = twoWords(words, static_cast<std::uint64_t>(word));
            }
            break;
        case NodeMapType::Float:
            if (runtime) {
                if (fast) {
                    throw CustomFunctionsException(
                        ErrorMessages::format(ErrorMessageT::MSG_127, nodeText));
                }
                words.code = kCodeFloatFromRegister;
                words.low = fromRegister(value.reg);
            } else {
                words.code = kCodeFloat;
                words.low = fromImmediate(
                    static_cast<std::int32_t>(valueWord([&] { return singleBits(x.toDouble()); })));
            }
            break;
        case NodeMapType::Double:
            if (runtime) {
                if (fast) {
                    throw CustomFunctionsException(
                        ErrorMessages::format(ErrorMessageT::MSG_127, nodeText));
                }
                words.code = kCodeDoubleFromRegister;
                words.low = fromRegister(value.reg);
            } else {
                words.code = kCodeDouble;
                words = twoWords(words, valueWord([&] { return doubleBits(x.toDouble()); }));
            }
            break;
        case NodeMapType::Frequency:
            if (runtime) {
                throw CustomFunctionsException(
                    ErrorMessages::format(ErrorMessageT::MSG_129, nodeText));
            }
            words.code = kCodeLong;
            words.withThird = false;
            words = twoWords(words, static_cast<std::uint64_t>(valueWord([&] {
                                 return NodeMap::toFrequency(x.toDouble(), getSampleClock());
                             })));
            break;
        case NodeMapType::Phase:
            if (runtime) {
                throw CustomFunctionsException(
                    ErrorMessages::format(ErrorMessageT::MSG_130, nodeText));
            }
            words.code = kCodeFloat;
            words.withThird = false;
            words.low = fromImmediate(static_cast<std::int32_t>(
                valueWord([&] { return NodeMap::toPhase(NodeMap::toSingle(x.toDouble())); })));
            break;
        default:
            logging::detail::LogRecord(logging::Severity::debug)
                << "Unknown NodeMapType with code " << static_cast<std::uint32_t>(item.type) << ".";
            return results;
    }

    const auto store = [&](const Word& word, std::uint32_t address) {
        if (word.reg) {
            results->addAssembler(asmCommands->suser(*word.reg, address));
        } else {
            results->asmList.append(asmCommands->addi(r, r0, word.immediate));
            results->addAssembler(asmCommands->suser(r, address));
        }
    };

    if (fast) {
        store(words.low, kFastLow);
        if (words.high) {
            store(*words.high, kFastHigh);
        }
        const auto fastAddress = fromImmediate(static_cast<std::int32_t>(item.fastAddress()));
        store(fastAddress, item.size() == 2 ? kFastNodeTwoWords : kFastNodeOneWord);
        return results;
    }

    std::optional<Word> thirdWord;
    if (words.withThird) {
        thirdWord = fromImmediate(static_cast<std::int32_t>(converted(
            nodeText, kThirdArgument, [&] { return singleBits(third.value.toDouble()); })));
    }
    store(fromImmediate(words.code), kRequestCode);
    store(fromImmediate(static_cast<std::int32_t>(getNodeAddress(item))), kRequestNode);
    store(words.low, kRequestLow);
    if (words.high) {
        store(*words.high, kRequestHigh);
    }
    if (thirdWord) {
        store(*thirdWord, kRequestThird);
    }
    if (config.deviceType == AwgDeviceType::quensa) {
        // The Tavik sequencer reads address 0 and writes it back before the
        // TRAP.
        const AsmRegister loaded(scope->getRegisterNumber());
        results->addAssembler(asmCommands->luser(loaded, 0));
        results->addAssembler(asmCommands->suser(loaded, 0));
    }
    results->addAssembler(asmCommands->trap());
    if (config.deviceCount >= 2) {
        addSyncCommand(results, scope);
    }
    return results;
}

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"setInt", "setInt", &CustomFunctions::setInt, baltor | quensa | fendral},
    {"setDouble", "setDouble", &CustomFunctions::setDouble, baltor | quensa | fendral},
};

}  // namespace

std::span<const BuiltinRow> nodeWriteBuiltinRows() {
    return kRows;
}

}  // namespace tarvek
