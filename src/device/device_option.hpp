#pragma once

// Installable device options, the option set a device carries and the
// splitting of the caller's option text into option names.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/iterator/iterator_facade.hpp>

#include "device/device_family.hpp"

namespace tarvek {

// "10G" and "16W" are written _10G and _16W.
enum class DeviceOption : std::uint32_t {
    MF = 0,
    MD = 1,
    FF = 2,
    PLL = 3,
    PID = 4,
    MOD = 5,
    RT = 6,
    UHS = 7,
    AWG = 8,
    DIG = 9,
    _10G = 10,
    QE = 11,
    F5M = 12,
    RUB = 13,
    BOX = 14,
    IA = 15,
    WEB = 16,
    CNT = 17,
    NOUI = 18,
    ME = 19,
    PC = 20,
    QA = 21,
    SKW = 22,
    _16W = 23,
    QC2CH = 24,
    QC4CH = 25,
    QC6CH = 26,
    RTR = 27,
    PLUS = 28,
    LRT = 29,
    F200M = 30,
};

// The option's name; MF and RT are "MFK" and "RTK" when `family` is exactly
// NESK. A value outside the enumeration gives "".
std::string toString(DeviceOption option, DeviceFamily family);

// Exact, case-sensitive lookup (no trimming). Throws Exception for an empty or
// unknown name.
DeviceOption toDeviceOption(const std::string& name);

// Trims white space at both ends of `text`, then splits at every line feed.
// Adjacent line feeds give empty names; names keep inner white space.
std::vector<std::string> splitDeviceOptions(const std::string& text);

class DeviceOptionSet;

// Walks a set's options in ascending byte-wise order of their names.
class DeviceOptionSetConstIterator
    : public boost::iterator_facade<DeviceOptionSetConstIterator, const DeviceOption,
                                    boost::forward_traversal_tag> {
  public:
    DeviceOptionSetConstIterator() = default;

  private:
    friend class boost::iterator_core_access;
    friend class DeviceOptionSet;
    using Position = std::map<std::string, DeviceOption>::const_iterator;
    explicit DeviceOptionSetConstIterator(Position position) : position_(position) {}

    const DeviceOption& dereference() const { return position_->second; }
    void increment() { ++position_; }
    bool equal(const DeviceOptionSetConstIterator& other) const {
        return position_ == other.position_;
    }

    Position position_;
};

// The options installed on one device. The family is fixed at construction
// and decides how the members are named (and so the iteration order).
class DeviceOptionSet {
  public:
    using const_iterator = DeviceOptionSetConstIterator;

    explicit DeviceOptionSet(DeviceFamily family = DeviceFamily::none);
    DeviceOptionSet(const std::initializer_list<DeviceOption>& options, DeviceFamily family);

    void insert(DeviceOption option);
    bool contains(DeviceOption option) const { return members_.count(option) != 0; }
    bool empty() const { return members_.empty(); }
    std::size_t size() const { return members_.size(); }
    DeviceFamily family() const { return family_; }

    const_iterator begin() const { return const_iterator(names_.begin()); }
    const_iterator end() const { return const_iterator(names_.end()); }

    // Same members; family and naming are not compared.
    friend bool operator==(const DeviceOptionSet& a, const DeviceOptionSet& b) {
        return a.members_ == b.members_;
    }

  private:
    std::unordered_set<DeviceOption> members_;
    std::map<std::string, DeviceOption> names_;
    DeviceFamily family_;
};

// A set of `family` with every name of `names` that is an option; empty and
// unknown names are skipped without a message.
DeviceOptionSet toDeviceOptions(const std::vector<std::string>& names, DeviceFamily family);

// The members' names written for `family`, in the set's order, joined by
// `separator`.
std::string toString(const DeviceOptionSet& set, DeviceFamily family, const std::string& separator);

}  // namespace tarvek
