// Every operator on every kind of operand: each combination is either lowered
// to one value (or, for an assignment, stored) or reported as an error; none
// throws, and none leaves more than one value.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/operator_test_support.hpp"

namespace tarvek {
namespace {

using testing::OperatorLowering;

constexpr const char* kDeclarations =
    "var x = 3; const c = 2; cvar k = 1.5; string s = 'a'; wave w = ones(4); void v() { c; }\n";

const std::vector<std::string> kOperands = {"x", "c", "k", "s", "w", "nothing()", "v()", "-2.5"};

TEST(OperatorMatrix, EveryCombinationIsLoweredOrReported) {
    const std::vector<std::string> binary = {"+",  "-",  "*",  "/",  "%", "<<", ">>", ">",  "<",
                                             "<=", ">=", "==", "!=", "&", "|",  "^",  "&&", "||"};
    std::vector<std::string> statements;
    for (const std::string& a : kOperands) {
        for (const std::string& op : binary) {
            for (const std::string& b : kOperands) {
                statements.push_back(a + " " + op + " " + b + ";");
            }
        }
        for (const char* unary : {"-", "+", "~", "!"}) {
            statements.push_back(unary + a + ";");
        }
        statements.push_back(a + "++;");
        statements.push_back("--" + a + ";");
        for (const char* target : {"x", "c", "k", "s", "w", "w[1]"}) {
            statements.push_back(std::string(target) + " = " + a + ";");
            statements.push_back(std::string(target) + " += " + a + ";");
        }
    }
    for (const std::string& statement : statements) {
        OperatorLowering l;
        l.run(kDeclarations);
        ASSERT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
        const std::size_t before = l.report().size();
        TeskEvalResult result;
        try {
            result = l.run(statement).second;
        } catch (const std::exception& e) {
            ADD_FAILURE() << statement << ": " << e.what();
            continue;
        }
        const bool reported = l.messages.hadCompilerError() && l.report().size() > before;
        const bool assignment =
            statement.find('=') != std::string::npos && statement.find("==") == std::string::npos &&
            statement.find("<=") == std::string::npos &&
            statement.find(">=") == std::string::npos && statement.find("!=") == std::string::npos;
        // Unary plus hands its operand on as it is, and stepping something
        // without a value does nothing.
        const bool passesNothing = statement == "+nothing();" || statement == "nothing()++;" ||
                                   statement == "--nothing();";
        EXPECT_LE(result->values.size(), 1u) << statement;
        if (!reported && !assignment && !passesNothing) {
            EXPECT_EQ(result->values.size(), 1u) << statement;
        }
    }
}

}  // namespace
}  // namespace tarvek
