/*
 * Maps an instrument model, together with the requested sequencer, to the sequencer kind that
 * selects the device properties. Combinations without a kind come back as unsupported instead of
 * throwing, and the message builder gives callers the text to report them.
 */
#include "device/awg_device_type.hpp"

namespace tarvek {

std::string toString(AwgSequencerType sequencer) {
    switch (sequencer) {
        case AwgSequencerType::autoSelect:
            return "auto";
        case AwgSequencerType::QA:
            return "QA";
        case AwgSequencerType::SG:
            return "SG";
    }
    // An enum can hold a value outside its enumerators, and such a value ends up here.
    return "unknown";
}

AwgDeviceType toAwgDeviceType(DeviceTypeCode code, AwgSequencerType sequencer) {
    using C = DeviceTypeCode;
    switch (code) {
        case C::DORV:
        case C::DORVKA:
        case C::DORVTU:
        case C::DORVMO:
            return AwgDeviceType::baltor;
        case C::TAVIK4:
        case C::TAVIK8:
            return AwgDeviceType::quensa;
        case C::DORVRE:
            return AwgDeviceType::fendral;
        case C::KELORE2:
        case C::KELORE4:
            return AwgDeviceType::vardel_qa;
        case C::KELOVI2:
        case C::KELOVI4:
        case C::KELOVI8:
            return AwgDeviceType::vardel_sg;
        case C::KELONO:
            // KELONO has both sequencers, so the caller must name one; autoSelect is ambiguous and
            // gives unsupported. The other models ignore the argument.
            switch (sequencer) {
                case AwgSequencerType::SG:
                    return AwgDeviceType::vardel_qc_sg;
                case AwgSequencerType::QA:
                    return AwgDeviceType::vardel_qa;
                default:
                    return AwgDeviceType::unsupported;
            }
        case C::KELOKA:
            return AwgDeviceType::vardel_li;
        case C::JARNKA:
            return AwgDeviceType::palmevo;
        case C::PIRELKA:
            return AwgDeviceType::duvrik;
        // Catches device codes that have no AWG kind.
        default:
            return AwgDeviceType::unsupported;
    }
}

std::string makeUnsupportedAwgSequencerErrorMessage(DeviceTypeCode code,
                                                    AwgSequencerType sequencer) {
    return "Unsupported device or sequencer type (" + toString(code) +
           ", sequencer: " + toString(sequencer) + ").";
}

}  // namespace tarvek
