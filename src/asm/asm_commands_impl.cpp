/*
 * Chooses the encoder variant for a target kind and raises the two refusals the instruction
 * builders share, one for a register that cannot be used and one for an opcode the target lacks.
 * Both refusals throw, so no code after a call to them runs.
 */
#include "asm/asm_commands_impl.hpp"

#include <boost/throw_exception.hpp>

#include "asm/builder_checks.hpp"
#include "foundation/error_messages.hpp"
#include "value/resources_exception.hpp"

namespace tarvek {

std::unique_ptr<AsmCommandsImpl> AsmCommandsImpl::getInstance(AwgDeviceType kind) {
    constexpr AwgDeviceMask quensaEncoded = AwgDeviceType::quensa | AwgDeviceType::vardel_qa |
                                            AwgDeviceType::vardel_sg | AwgDeviceType::vardel_qc_sg |
                                            AwgDeviceType::vardel_li | AwgDeviceType::palmevo |
                                            AwgDeviceType::duvrik;
    // Only a single kind selects the Quensa form; 0 and combinations do not.
    const auto bits = static_cast<AwgDeviceMask>(kind);
    // The second test is true for powers of two only: 8 & 7 is 0, so 8 goes on to the mask test,
    // while 6 & 5 leaves 4, so 6 gets the Baltor variant.
    if (bits != 0 && (bits & (bits - 1)) == 0 && isIn(kind, quensaEncoded)) {
        return std::make_unique<AsmCommandsImplQuensa>();
    }
    return std::make_unique<AsmCommandsImplBaltor>();
}

namespace detail {

[[noreturn]] void refuseRegister(const std::string& name) {
    BOOST_THROW_EXCEPTION(ResourcesException(ErrorMessages::format(ErrorMessageT::MSG_0, name)));
}

[[noreturn]] void refuseOpcode(const char* name) {
    BOOST_THROW_EXCEPTION(ResourcesException(ErrorMessages::format(ErrorMessageT::MSG_11, name)));
}

}  // namespace detail
}  // namespace tarvek
