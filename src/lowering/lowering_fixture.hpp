#pragma once

// Test helpers for lowering: a program's text lowered as the pipeline lowers
// it (scopes with the predefined constants, the instruction builders, the
// waveform table, a message collection), a stand-in for the built-in
// function library, and an evaluator with a bare return statement for the
// tests of functions that return values.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "asm/asm_commands.hpp"
#include "compilation/awg_compiler_config.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "device/device_constants.hpp"
#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_ast_convert.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/builtin_functions.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "lowering/frontend_lowering.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/scopes_fixture.hpp"
#include "lowering/waveform_functions.hpp"
#include "waveform/table/wavetable_exception.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek::testing {

// Built-ins by name, each a function of the arguments; `calls` records
// every call as name(arg types).
class StubBuiltins : public BuiltinFunctions {
  public:
    using Handler =
        std::function<std::shared_ptr<EvalResults>(const std::vector<EvalResultValue>&)>;

    bool functionExists(const std::string& name) const override {
        return handlers.count(name) != 0;
    }
    std::shared_ptr<EvalResults> call(const std::string& name,
                                      const std::vector<EvalResultValue>& args,
                                      std::shared_ptr<Resources> scope) override {
        std::string text = name + "(";
        for (std::size_t i = 0; i < args.size(); ++i) {
            text += (i > 0 ? ", " : "") + str(args[i].type);
        }
        calls.push_back(text + ")");
        scopes.push_back(scope);
        const auto handler = handlers.find(name);
        if (handler == handlers.end()) {
            throw CustomFunctionsException("calling unknown function '" + name + "'");
        }
        return handler->second(args);
    }

    std::map<std::string, Handler> handlers;
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<Resources>> scopes;
};

// The lowering evaluator with a bare return statement: the returned value
// (if any) becomes the function scope's return value, a var is copied into
// the return register, and the statement branches to the innermost return
// label. Enough to test calls of functions that return values.
class ReturningEvaluator : public LoweringEvaluator {
  public:
    using LoweringEvaluator::evaluate;
    TeskEvalResult evaluate(const TeskReturnStatement& node, const TeskScope& scope,
                            FrontendLoweringContext& context,
                            FrontendLoweringState& state) const override {
        publishLine(node.line, context);
        auto result = std::make_shared<EvalResults>();
        if (node.expr() != nullptr) {
            const TeskEvalResult value = evaluateChild(*node.expr(), scope, context, state);
            result->asmList.append(value->asmList);
            if (!value->values.empty()) {
                const EvalResultValue returned = value->values.back();
                result->values.push_back(returned);
                scope->setReturnValue(returned.value);
                if (returned.type == VarType::Var) {
                    result->asmList.append(context.asmCommands->addi(
                        AsmRegister(scope->getReturnReg()), returned.reg, 0));
                }
            }
        }
        if (!state.returnLabels.empty()) {
            result->addAssembler(context.asmCommands->br(state.returnLabels.back(), false));
        }
        result->returned = true;
        return result;
    }
};

struct Lowering {
    explicit Lowering(AwgDeviceType kind = AwgDeviceType::baltor)
        : scopes(kind), constants(getDeviceConstants(kind)) {
        AWGCompilerConfig config;
        config.deviceType = kind;
        table =
            std::make_shared<WavetableFront>(constants, Address32{0}, 0, boost::filesystem::path{});
        commands = std::make_shared<AsmCommands>(
            config, table, [this](const std::string& text) { messages.warningMessage(text); });
        commands->scratchRegister = [this] { return scopes.global->getRegisterNumber(); };
    }

    // Parses, converts and lowers `text`; the tree stays for the results'
    // lifetime.
    FrontEndLoweringFacade::Result run(const std::string& text,
                                       const TeskAstEvaluator* evaluator = nullptr) {
        TeskParserContext parser;
        const TeskParseResult parsed = parseTesk(parser, text);
        if (parsed.status != 0) {
            throw std::runtime_error("the test program does not parse: " + text);
        }
        tree = toTeskAst(parsed.root);
        if (evaluator != nullptr) {
            return FrontEndLoweringFacade::lower(*evaluator, scopes.global, tree.get(), messages,
                                                 commands, builtins, generator, table, 131072, {},
                                                 program);
        }
        return FrontEndLoweringFacade::lower(scopes.global, tree.get(), messages, commands,
                                             builtins, generator, table, 131072, {}, program);
    }
    // The same as the pipeline lowers: the tree's top-level statements (and
    // the statements of the functions defined there) are destroyed as they
    // are evaluated; `tree` keeps what is left.
    FrontEndLoweringFacade::Result runReleasing(const std::string& text,
                                                const TeskAstEvaluator* evaluator = nullptr) {
        TeskParserContext parser;
        TeskParseResult parsed = parseTesk(parser, text);
        if (parsed.status != 0) {
            throw std::runtime_error("the test program does not parse: " + text);
        }
        tree = toTeskAstReleasing(std::move(parsed.root));
        if (!tree) {
            return lowerNode(*std::make_unique<TeskStmtList>(
                               EValueCategory::eNOVALUECATEGORY, 0, EDirection::eINOUT,
                               VarType::NoType, std::vector<TeskAstNodePtr>{}),
                           evaluator);
        }
        const LoweringEvaluator lowering;
        return FrontEndLoweringFacade::lowerReleasing(
            evaluator != nullptr ? *evaluator : lowering, scopes.global, *tree, messages, commands,
            builtins, generator, table, 131072);
    }
    // Lowers a tree built by hand.
    FrontEndLoweringFacade::Result lowerNode(const TeskAstNode& root,
                                             const TeskAstEvaluator* evaluator = nullptr) {
        if (evaluator != nullptr) {
            return FrontEndLoweringFacade::lower(*evaluator, scopes.global, &root, messages,
                                                 commands, builtins, generator, table, 131072);
        }
        return FrontEndLoweringFacade::lower(scopes.global, &root, messages, commands, builtins,
                                             generator, table, 131072);
    }
    // When set, run() writes the records of the program's top level here.
    AsmList* program = nullptr;

    FrontEndLoweringFacade::Result runReturning(const std::string& text) {
        const ReturningEvaluator evaluator;
        return run(text, &evaluator);
    }

    // Every message as "E|W|I <line>: <text>".
    std::vector<std::string> report() const {
        std::vector<std::string> lines;
        for (const auto& message : messages.messages()) {
            const char* kind = message.type == CompilerMessage::error     ? "E"
                               : message.type == CompilerMessage::warning ? "W"
                                                                          : "I";
            lines.push_back(std::string(kind) + " " + std::to_string(message.line) + ": " +
                            message.text);
        }
        return lines;
    }

    // The builtin `name` as a handler that returns `make(args)`.
    void builtin(const std::string& name, StubBuiltins::Handler handler) {
        if (!builtins) {
            builtins = std::make_shared<StubBuiltins>();
        }
        builtins->handlers[name] = std::move(handler);
    }

    Compilation scopes;
    DeviceConstants constants;
    std::shared_ptr<WavetableFront> table;
    std::shared_ptr<AsmCommands> commands;
    CompilerMessageCollection messages;
    std::shared_ptr<StubBuiltins> builtins;
    // The waveform functions (none unless a test sets them).
    std::shared_ptr<WaveformFunctions> generator;
    TeskAstNodePtr tree;
};

// The instruction texts of a program list; a placeholder as "placeholder
// <type>", a label as "<name>:".
inline std::vector<std::string> listing(const AsmList& list) {
    std::vector<std::string> lines;
    for (const auto& entry : list) {
        if (entry.node) {
            lines.push_back("placeholder " + Node::type2str(entry.node->type));
            continue;
        }
        std::string text = entry.instruction.str(false);
        while (!text.empty() && (text.front() == '\t' || text.front() == ' ')) {
            text.erase(text.begin());
        }
        lines.push_back(text);
    }
    return lines;
}

}  // namespace tarvek::testing
