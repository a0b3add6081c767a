/*
 * Rethrows a captured exception and sorts it by type into the text for the user and a flag that
 * tells whether the text is the exception's own. Handlers are tried from top to bottom: two
 * foreign types with wording of their own, then the compiler's types, then the general handlers.
 */
#include "compiler/failure_text.hpp"

#include <new>

#include <boost/numeric/conversion/converter_policies.hpp>

#include "builtins/math_compiler.hpp"
#include "compilation/compiler_exception.hpp"
#include "elf/elf_exception.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "lowering/waveform_generator_exception.hpp"
#include "nodes/node_value_exception.hpp"
#include "prefetch/cache_exception.hpp"
#include "value/resources_exception.hpp"
#include "value/value_exception.hpp"
#include "waveform/files/csv_exception.hpp"
#include "waveform/table/memory_allocator.hpp"
#include "waveform/table/wavetable_exception.hpp"

namespace tarvek {

StageFailure describeFailure(const std::exception_ptr& failure, const char* stage) {
    const auto own = [](const std::exception& e) { return StageFailure{e.what(), true}; };
    try {
        // `failure` must hold an exception: rethrowing a null pointer is undefined.
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc and bad_numeric_cast both derive from std::exception, so their handlers
        // must stand before the general one, or its text would replace theirs.
        return {std::string("out of memory while ") + stage +
                    ": the program asks for more memory than the compiling process can get",
                false};
    } catch (const boost::numeric::bad_numeric_cast&) {
        return {
            "number out of range: a value beyond the 32-bit integer range is used where an "
            "integer is needed",
            false};
    } catch (const Exception& e) {
        // A new exception type of the compiler that derives from none of the types listed here
        // needs its own handler, or it ends as an internal compiler error and loses its text.
        return own(e);
    } catch (const CompilerException& e) {
        return own(e);
    } catch (const ResourcesException& e) {
        return own(e);
    } catch (const ValueException& e) {
        return own(e);
    } catch (const VarTypeException& e) {
        return own(e);
    } catch (const CustomFunctionsException& e) {
        return own(e);
    } catch (const CustomFunctionsValueException& e) {
        return own(e);
    } catch (const WaveformGeneratorException& e) {
        return own(e);
    } catch (const WaveformGeneratorValueException& e) {
        return own(e);
    } catch (const MathCompilerException& e) {
        return own(e);
    } catch (const NodeValueException& e) {
        return own(e);
    } catch (const WavetableException& e) {
        return own(e);
    } catch (const AllocatorException& e) {
        return own(e);
    } catch (const CacheException& e) {
        return own(e);
    } catch (const CsvException& e) {
        return own(e);
    } catch (const ElfException& e) {
        return own(e);
    } catch (const std::exception&) {
        // With the stage "evaluating the program" this reads "internal compiler error while
        // evaluating the program".
        return {std::string("internal compiler error while ") + stage, false};
    } catch (...) {
        // Reached by thrown objects that do not derive from std::exception; they offer no what().
        return {errMsg[ErrorMessageT::MSG_258], false};
    }
}

}  // namespace tarvek
