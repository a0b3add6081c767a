/*
 * Fills the static scope with the constants of one device kind, then watches the lookups made in
 * it. init runs through a fixed sequence of groups, most of them gated by the kind, and hands each
 * entry to addConst as a double. The order of the groups is the order of declaration, which the
 * tests compare entry by entry. getVariable relies on init having run: it notes a use of the
 * sample rate first, asks the base class, and warns only about a constant that was found.
 */
#include "lowering/static_resources.hpp"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "compilation/awg_compiler_config.hpp"
#include "device/device_constants.hpp"
#include "foundation/error_messages.hpp"
#include "value/resources_exception.hpp"

namespace tarvek {

namespace {

using Kind = AwgDeviceType;

// An empty list matches nothing.
bool isOneOf(Kind kind, std::initializer_list<Kind> kinds) {
    for (const Kind candidate : kinds) {
        if (candidate == kind) {
            return true;
        }
    }
    return false;
}

// Bit `index` as a signed 32-bit value (bit 31 gives INT32_MIN).
double bit(unsigned index) {
    // The shift is done unsigned and converted afterwards, so bit 31 becomes the sign: index 30
    // gives 1073741824, index 31 gives -2147483648. The index must stay below 32, the width of the
    // shifted type.
    return static_cast<double>(static_cast<std::int32_t>(std::uint32_t{1} << index));
}

// The sample-rate codes of a kind, fastest first, numbered from 0.
constexpr const char* kRatesBaltor[] = {
    "AWG_RATE_1800MHZ", "AWG_RATE_900MHZ", "AWG_RATE_450MHZ", "AWG_RATE_225MHZ", "AWG_RATE_112MHZ",
    "AWG_RATE_56MHZ",   "AWG_RATE_28MHZ",  "AWG_RATE_14MHZ",  "AWG_RATE_7MHZ",   "AWG_RATE_3P5MHZ",
    "AWG_RATE_1P8MHZ",  "AWG_RATE_880KHZ", "AWG_RATE_440KHZ", "AWG_RATE_220KHZ",
};
// The value of a rate is its position in the list, so inserting or moving an entry renumbers those
// behind it. AWG_RATE_2400MHZ is 0 and AWG_RATE_293KHZ is 13.
constexpr const char* kRatesQuensa[] = {
    "AWG_RATE_2400MHZ", "AWG_RATE_1200MHZ", "AWG_RATE_600MHZ",  "AWG_RATE_300MHZ",
    "AWG_RATE_150MHZ",  "AWG_RATE_75MHZ",   "AWG_RATE_37P5MHZ", "AWG_RATE_18P75MHZ",
    "AWG_RATE_9P4MHZ",  "AWG_RATE_4P5MHZ",  "AWG_RATE_2P34MHZ", "AWG_RATE_1P2MHZ",
    "AWG_RATE_586KHZ",  "AWG_RATE_293KHZ",
};
constexpr const char* kRatesVardel[] = {
    "AWG_RATE_2000MHZ", "AWG_RATE_1000MHZ", "AWG_RATE_500MHZ",   "AWG_RATE_250MHZ",
    "AWG_RATE_125MHZ",  "AWG_RATE_62P5MHZ", "AWG_RATE_31P25MHZ", "AWG_RATE_15P63MHZ",
    "AWG_RATE_7P81MHZ", "AWG_RATE_3P9MHZ",  "AWG_RATE_1P95MHZ",  "AWG_RATE_976KHZ",
    "AWG_RATE_488KHZ",  "AWG_RATE_244KHZ",
};
// The same names and codes as the first four of kRatesVardel; the slower rates are not declared
// for the kinds that use this list.
constexpr const char* kRatesLi[] = {
    "AWG_RATE_2000MHZ",
    "AWG_RATE_1000MHZ",
    "AWG_RATE_500MHZ",
    "AWG_RATE_250MHZ",
};
constexpr const char* kRatesPalmevo[] = {
    "AWG_RATE_6000MHZ",
    "AWG_RATE_3000MHZ",
    "AWG_RATE_1500MHZ",
    "AWG_RATE_750MHZ",
};

// Bit numbers of the sequencer's trigger word, 0 to 31.
constexpr const char* kTriggerIndices[] = {
    "AWG_ANA_TRIGGER1_INDEX",
    "AWG_ANA_TRIGGER2_INDEX",
    "AWG_DIG_TRIGGER1_INDEX",
    "AWG_DIG_TRIGGER2_INDEX",
    "AWG_DEMOD_TRIGGER1_INDEX",
    "AWG_DEMOD_TRIGGER2_INDEX",
    "AWG_DEMOD_TRIGGER3_INDEX",
    "AWG_DEMOD_TRIGGER4_INDEX",
    "AWG_DEMOD_TRIGGER5_INDEX",
    "AWG_DEMOD_TRIGGER6_INDEX",
    "AWG_DEMOD_TRIGGER7_INDEX",
    "AWG_DEMOD_TRIGGER8_INDEX",
    "AWG_DEMODRATEMAX_TRIGGER1_INDEX",
    "AWG_DEMODRATE_TRIGGER1_INDEX",
    "AWG_DEMODRATE_TRIGGER2_INDEX",
    "AWG_DEMODRATE_TRIGGER3_INDEX",
    "AWG_DEMODRATE_TRIGGER4_INDEX",
    "AWG_DEMODRATE_TRIGGER5_INDEX",
    "AWG_DEMODRATE_TRIGGER6_INDEX",
    "AWG_DEMODRATE_TRIGGER7_INDEX",
    "AWG_DEMODRATE_TRIGGER8_INDEX",
    "AWG_MDS_RE_TRIGGER_INDEX",
    "AWG_MDS_FE_TRIGGER_INDEX",
    "AWG_MDS_LVL1_TRIGGER_INDEX",
    "AWG_MDS_LVL0_TRIGGER_INDEX",
    "AWG_TELAR_TRIGGER_INDEX",
    "AWG_CNT_TRIGGER0_INDEX",
    "AWG_CNT_TRIGGER1_INDEX",
    "AWG_MAP_TRIGGER_INDEX",
    "AWG_WAIT_TRIGGER_INDEX",
    "AWG_TS_TRIGGER_INDEX",
    "AWG_TIME_TRIGGER_INDEX",
};
// init passes positions in this table to bit(), which takes 0 to 31 only.
static_assert(std::size(kTriggerIndices) == 32);

// The link trigger and the two counter triggers have no mask constant.
bool hasTriggerMask(unsigned index) {
    // Leaves out indices 25, 26 and 27, so 29 of the 32 triggers get a mask. Their _INDEX
    // constants are still declared.
    return index < 25 || index > 27;
}

struct NamedValue {
    const char* name;
    double value;
};

// The SUPPRESS and ENABLE names carry the same four bits, so a value alone does not tell which of
// the two was meant.
constexpr NamedValue kOutputBits[] = {
    {"AWG_SUPPRESS_CHAN1_SIGOUT1", 1}, {"AWG_SUPPRESS_CHAN1_SIGOUT2", 2},
    {"AWG_SUPPRESS_CHAN2_SIGOUT1", 4}, {"AWG_SUPPRESS_CHAN2_SIGOUT2", 8},
    {"AWG_ENABLE_CHAN1_SIGOUT1", 1},   {"AWG_ENABLE_CHAN1_SIGOUT2", 2},
    {"AWG_ENABLE_CHAN2_SIGOUT1", 4},   {"AWG_ENABLE_CHAN2_SIGOUT2", 8},
};

constexpr NamedValue kMathConstants[] = {
    {"M_E", 2.718281828459045},         {"M_LOG2E", 1.4426950408889634},
    {"M_LOG10E", 0.4342944819032518},   {"M_LN2", 0.6931471805599453},
    {"M_LN10", 2.302585092994046},      {"M_PI", 3.141592653589793},
    {"M_PI_2", 1.5707963267948966},     {"M_PI_4", 0.7853981633974483},
    {"M_1_PI", 0.3183098861837907},     {"M_2_PI", 0.6366197723675814},
    {"M_2_SQRTPI", 1.1283791670955126}, {"M_SQRT2", 1.4142135623730951},
    {"M_SQRT1_2", 0.7071067811865476},
};

struct Deprecation {
    const char* name;
    const char* replacement;
};

// The replacement goes into the message as it stands, which is why each entry brings its own
// quotes. An entry has no effect on a kind that does not declare the name.
constexpr Deprecation kDeprecated[] = {
    {constAwgMonitorTrigger, "'startQA' function"},
    {constAwgIntegrationTrigger, "'startQA' function"},
    {constAwgIntegrationArm, "'startQA' function"},
    {telarDataRobanRegister, "'TELAR_DATA_PROCESSED_A'"},
    {telarDataRobanDecoder, "'TELAR_DATA_PROCESSED_B'"},
};

}  // namespace

StaticResources::StaticResources(WarningCallback callback)
    : Resources("static", std::weak_ptr<Resources>()), warningCallback(std::move(callback)) {}

StaticResources::~StaticResources() = default;

void StaticResources::init(const AWGCompilerConfig& config, const DeviceConstants& constants) {
    const Kind kind = config.deviceType;
    const auto constant = [this](const std::string& constName, double value) {
        addConst(constName, value, VarSubType::None);
    };
    // Gives each name its position: code++ passes the value before the increment, so the first
    // name gets 0.
    const auto numbered = [&constant](const auto& names) {
        double code = 0;
        for (const char* constName : names) {
            constant(constName, code++);
        }
    };
    // Numbers the names from 0 and gives each its own bit: with a count of 10, QA_INT_0 is 1 and
    // QA_INT_9 is 512. The count may not exceed 32.
    const auto masks = [&constant](const char* prefix, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            constant(prefix + std::to_string(i), bit(i));
        }
    };

    if (isOneOf(kind, {Kind::baltor, Kind::fendral})) {
        numbered(kRatesBaltor);
        constant(constAwgMonitorTrigger, 32);
        constant(constAwgIntegrationTrigger, 16);
        // Ten set bits moved up to bits 16 to 25, which is 67043328.
        constant(constAwgIntegrationArm, 1023 << 16);
    }
    if (kind == Kind::quensa) {
        numbered(kRatesQuensa);
    }
    if (isOneOf(kind, {Kind::vardel_qa, Kind::vardel_sg, Kind::vardel_qc_sg})) {
        numbered(kRatesVardel);
    }
    if (kind == Kind::fendral) {
        masks("QA_INT_", 10);
        // The union of the ten masks above: 2^10 - 1.
        constant("QA_INT_ALL", 1023);
        constant("QA_INT_NONE", 0);
        constant("TELAR_DATA_RAW", 0);
    }
    if (kind == Kind::vardel_qa) {
        masks("QA_INT_", 16);
        constant("QA_INT_ALL", 65535);
        constant("QA_INT_NONE", 0);
        masks("QA_GEN_", 16);
        constant("QA_GEN_ALL", 65535);
        constant("QA_GEN_NONE", 0);
        // Zero here and for fendral, but a shifted base for the kinds further down. The conditions
        // exclude each other, so one kind declares the name only once.
        constant("TELAR_DATA_RAW", 0);
    }
    if (isOneOf(kind, {Kind::vardel_li, Kind::duvrik})) {
        numbered(kRatesLi);
    }
    if (kind == Kind::palmevo) {
        numbered(kRatesPalmevo);
    }
    if (isOneOf(kind, {Kind::quensa, Kind::vardel_sg, Kind::vardel_qc_sg})) {
        const std::int32_t shift = constants.dataTypeShiftBase;
        // An upper limit of 30 keeps the base positive, since bit 31 would come out as INT32_MIN;
        // a negative shift would turn into a huge unsigned index.
        if (shift < 0 || shift > 30) {
            throw ResourcesException(
                "Internal compiler exception, data type shift base out of range: " +
                std::to_string(shift));
        }
        const double base = bit(static_cast<unsigned>(shift));
        constant("TELAR_DATA_RAW", base);
        // The deprecated name and its replacement share one value, so a program can switch names
        // without a change in meaning. With a shift of 10 the base is 1024 and both are 1025.
        constant(telarDataRobanRegister, base + 1);
        constant("TELAR_DATA_PROCESSED_A", base + 1);
        constant(telarDataRobanDecoder, base + 2);
        constant("TELAR_DATA_PROCESSED_B", base + 2);
        if (kind == Kind::vardel_qc_sg) {
            constant("QA_DATA_RAW", base + 3);
            constant("QA_DATA_PROCESSED", base + 4);
        }
    }
    // NaN means that no rate was configured. A configured rate wins for any kind; without one,
    // quensa gets no constant at all, and a program that reads it there fails instead of using a
    // default.
    if (!std::isnan(config.sampleRate)) {
        constant(constDeviceSampleRate, config.sampleRate);
    } else if (kind != Kind::quensa) {
        constant(constDeviceSampleRate, constants.sampleRate);
    }
    numbered(kTriggerIndices);
    if (isOneOf(kind, {Kind::vardel_li, Kind::palmevo, Kind::duvrik})) {
        constant("AWG_GRID_TRIGGER", 32);
    }
    // These names count from 1 while the bits count from 0: AWG_TRIGGER1 is 1 and AWG_TRIGGER8 is
    // 128.
    for (unsigned i = 0; i < 8; ++i) {
        constant("AWG_TRIGGER" + std::to_string(i + 1), bit(i));
    }
    for (unsigned i = 0; i < std::size(kTriggerIndices); ++i) {
        if (hasTriggerMask(i)) {
            const std::string indexName = kTriggerIndices[i];
            // Cuts the suffix off the index name, so AWG_DIG_TRIGGER1_INDEX with value 2 also
            // yields AWG_DIG_TRIGGER1 with value 4. The names in the table must therefore all end
            // in _INDEX.
            constant(indexName.substr(0, indexName.size() - std::string("_INDEX").size()), bit(i));
        }
    }
    if (kind != Kind::vardel_qa) {
        constant("AWG_CHAN1", 1);
        constant("AWG_CHAN2", 2);
        constant("AWG_MARKER1", 1);
        constant("AWG_MARKER2", 2);
    }
    for (const NamedValue& entry : kOutputBits) {
        constant(entry.name, entry.value);
    }
    if (kind != Kind::vardel_qa) {
        constant("AWG_OSC_PHASE_START", 1);
        constant("AWG_OSC_PHASE_MIDDLE", 0);
        constant("AWG_USERREG_SWEEP_COUNT0", 35);
        constant("AWG_USERREG_SWEEP_COUNT1", 36);
    }
    for (const NamedValue& entry : kMathConstants) {
        constant(entry.name, entry.value);
    }
    // These two bypass the helper because they carry the Bool subtype.
    addConst("true", 1, VarSubType::Bool);
    addConst("false", 0, VarSubType::Bool);
}

Resources::Variable* StaticResources::getVariable(const std::string& name) {
    // Has to come before the lookup, whose null result returns early: the use counts even where
    // the constant is not declared.
    if (name == constDeviceSampleRate) {
        sampleRateUsed = true;
    }
    Variable* variable = Resources::getVariable(name);
    if (variable == nullptr) {
        return nullptr;
    }
    // Reached only for a constant that exists, so a deprecated name unknown to this kind returns
    // null without a warning.
    for (const Deprecation& entry : kDeprecated) {
        if (name == entry.name) {
            warningCallback(ErrorMessages::format(ErrorMessageT::MSG_52, name, entry.replacement));
            break;
        }
    }
    return variable;
}

}  // namespace tarvek
