/*
 * Translates between device kinds and text, and names the channel layout of a quensa group. The
 * two name sets are separate: baltor is displayed as DORVKA, but only the platform name baltor is
 * accepted on input, so the translations do not undo each other. None of the functions changes any
 * state. A new kind needs an entry in both the switch and the table.
 */
#include "compilation/awg_compiler_config.hpp"

#include <locale>
#include <utility>

#include <boost/algorithm/string/predicate.hpp>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"

namespace tarvek {

std::string AWGCompilerConfig::getAwgDeviceTypeString(AwgDeviceType kind) {
    // Without a default label, a compiler can warn when a new kind is left out of the switch.
    switch (kind) {
        case AwgDeviceType::baltor:
            return "DORVKA";
        case AwgDeviceType::quensa:
            return "TAVIK";
        case AwgDeviceType::fendral:
            return "DORVRE";
        case AwgDeviceType::vardel_qa:
            return "KELORE";
        case AwgDeviceType::vardel_sg:
            return "KELOVI";
        case AwgDeviceType::vardel_qc_sg:
            return "KELONO (SG)";
        case AwgDeviceType::vardel_li:
            return "KELOKA";
        case AwgDeviceType::palmevo:
            return "JARNKA";
        case AwgDeviceType::duvrik:
            return "PIRELKA";
        case AwgDeviceType::unsupported:
            break;
    }
    return "";
}

AwgDeviceType AWGCompilerConfig::getAwgDeviceTypeFromString(const std::string& name) {
    static const std::pair<const char*, AwgDeviceType> platforms[] = {
        {"baltor", AwgDeviceType::baltor},       {"quensa", AwgDeviceType::quensa},
        {"fendral", AwgDeviceType::fendral},     {"vardel_qa", AwgDeviceType::vardel_qa},
        {"vardel_sg", AwgDeviceType::vardel_sg}, {"vardel_qc_sg", AwgDeviceType::vardel_qc_sg},
        {"vardel_li", AwgDeviceType::vardel_li}, {"palmevo", AwgDeviceType::palmevo},
        {"duvrik", AwgDeviceType::duvrik},
    };
    // A default-constructed locale copies the global one, so that locale decides how upper and
    // lower case match.
    const std::locale locale;
    for (const auto& [platform, kind] : platforms) {
        if (boost::algorithm::iequals(name, platform, locale)) {
            return kind;
        }
    }
    // The throw ends the function, so no fallback kind is ever returned.
    BOOST_THROW_EXCEPTION(
        RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_219, name)));
}

std::string AWGCompilerConfig::getChannelGroupingModeString() const {
    if (deviceType != AwgDeviceType::quensa) {
        return "";
    }
    // Three devices, for example, yield the empty string.
    switch (deviceCount) {
        case 1:
            return "4x2";
        case 2:
            return "2x4";
        case 4:
            return "1x8";
        default:
            return "";
    }
}

}  // namespace tarvek
