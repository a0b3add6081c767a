// The assembler's text entries: assembly text read one line at a time by the
// generated scanner and parser, then assembled (assembleString,
// assembleFile) or handed back as line trees
// (assembleStringToExpressionsVec).

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "asm/asm_scanner_support.hpp"
#include "asm/awg_assembler_impl.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "foundation/logging.hpp"

#include "asm/asm_grammar.hpp"
#define YYSTYPE ASMSTYPE
#include "asm/asm_scanner.hpp"

namespace tarvek {

namespace {

constexpr const char* kSyntaxError = "Syntax error while assembling machine code";

// One scanner over one line. The scanner, its buffer, the nodes the parser
// built and the copies of the line's tokens are released however the parse
// ends.
class LineScanner {
  public:
    LineScanner(AsmParserContext& context) : context_(context) {
        if (asmlex_init_extra(&context, &scanner_) != 0) {
            scanner_ = nullptr;
        }
    }
    ~LineScanner() {
        if (buffer_ != nullptr) {
            asm_delete_buffer(buffer_, scanner_);
        }
        if (scanner_ != nullptr) {
            asmlex_destroy(scanner_);
        }
        // The line's trees hold copies of every text they need.
        context_.releaseNodes();
        context_.cleanStringCopies();
    }
    LineScanner(const LineScanner&) = delete;
    LineScanner& operator=(const LineScanner&) = delete;

    bool ready() const { return scanner_ != nullptr; }

    // The scanner reads a copy of the line that ends in the two NUL bytes it
    // needs; bytes of every value, NUL included, are read as they are.
    void scan(std::string_view line, std::vector<char>& copy) {
        if (line.size() > kMaxAsmLineLength) {
            BOOST_THROW_EXCEPTION(
                RIZUZCompilerException("Lexer error while assembling machine code: line too long"));
        }
        copy.assign(line.begin(), line.end());
        copy.push_back('\0');
        copy.push_back('\0');
        buffer_ = asm_scan_buffer(copy.data(), copy.size(), scanner_);
        if (buffer_ == nullptr) {
            detail::asmScannerFailure("cannot scan the line");
        }
    }
    yyscan_t scanner() const { return scanner_; }

  private:
    AsmParserContext& context_;
    yyscan_t scanner_ = nullptr;
    YY_BUFFER_STATE buffer_ = nullptr;
};

// Calls `visit` with each line of `text`: lines end at line feeds; a last
// line without one counts, nothing follows a final line feed.
template <typename Visit>
void forEachLine(const std::string& text, Visit&& visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            visit(std::string_view(text).substr(start));
            return;
        }
        visit(std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
}

// The text after the first "//" of a line; empty without one.
std::string commentOf(std::string_view line) {
    const auto at = line.find("//");
    return at == std::string_view::npos ? std::string() : std::string(line.substr(at + 2));
}

}  // namespace

AsmExpression::Ptr AWGAssemblerImpl::getAST(std::string_view line) {
    LineScanner scanner(parserContext_);
    if (!scanner.ready()) {
        logging::detail::LogRecord(logging::Severity::error) << "Couldn't initialize asmParser\n";
        return nullptr;
    }
    scanner.scan(line, scanBuffer_);
    AsmExpression::Ptr result;
    if (asmparse(&parserContext_, &result, scanner.scanner()) != 0) {
        logging::detail::LogRecord(logging::Severity::error) << "asmParser error\n";
        return nullptr;
    }
    return result;
}

void AWGAssemblerImpl::assembleString(const std::string& text) {
    beginAssembly();
    currentLine_ = 0;
    std::vector<AsmExpression::Ptr> expressions;
    std::vector<std::uint64_t> lineNumbers;
    forEachLine(text, [&](std::string_view line) {
        // Errors of this line carry its number, whatever earlier lines did.
        parserContext_.setLineNumber(static_cast<std::int32_t>(currentLine_ + 1));
        auto expression = getAST(line);
        ++currentLine_;
        if (expression) {
            expression->optDisabled = !parserContext_.doOpt();
            if (expression->command != Assembler::LABEL) {
                listingLines_.emplace_back(line);
            }
            expressions.push_back(std::move(expression));
            lineNumbers.push_back(currentLine_);
        }
        parserContext_.endLineComment();
    });
    assembleExpressions(expressions, lineNumbers);
}

void AWGAssemblerImpl::assembleFile(const std::string& path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    std::ifstream file;
    if (exists && !error) {
        file.open(path, std::ios::binary);
    }
    std::ostringstream contents;
    if (file.is_open()) {
        contents << file.rdbuf();
    }
    if (!file.is_open() || file.bad() || !contents) {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_113, path)));
    }
    sourceFileName_ = path;
    sourceText_ = std::move(contents).str();
    assembleString(sourceText_);
}

std::vector<AsmExpression::Ptr> AWGAssemblerImpl::assembleStringToExpressionsVec(
    const std::string& text) {
    beginAssembly();
    currentLine_ = 0;
    std::vector<AsmExpression::Ptr> expressions;
    forEachLine(text, [&](std::string_view line) {
        parserContext_.setLineNumber(static_cast<std::int32_t>(currentLine_ + 1));
        auto expression = getAST(line);
        ++currentLine_;
        if (expression) {
            listingLines_.emplace_back(line);
            expression->comment = commentOf(line);
            expression->optDisabled = !parserContext_.doOpt();
            expressions.push_back(std::move(expression));
        } else if (parserContext_.isLineComment()) {
            listingLines_.emplace_back(line);
            auto comment = std::make_shared<AsmExpression>();
            comment->command = Assembler::COMMENT;
            comment->comment = commentOf(line);
            expressions.push_back(std::move(comment));
            parserContext_.incrementProgramCounter();
        }
        parserContext_.endLineComment();
    });
    if (parserContext_.hadSyntaxError()) {
        std::cout << getReport() << '\n';
        BOOST_THROW_EXCEPTION(RIZUZCompilerException(kSyntaxError));
    }
    return expressions;
}

}  // namespace tarvek
