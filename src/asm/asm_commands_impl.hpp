#pragma once

// The instructions whose form differs between sequencer generations. The
// instruction builders ask one encoder variant, chosen once per compilation
// from the target kind, for these; the variants hold no state.
//
// Every operation from wwvfq on returns one program-list entry stamped with
// the given source line. An instruction the generation lacks is refused with
// ResourcesException "<NAME> is not a valid opcode".

#include <cstdint>
#include <memory>
#include <string>

#include "asm/asm_list.hpp"
#include "device/awg_device_type.hpp"

namespace tarvek {

class AsmCommandsImpl {
  public:
    virtual ~AsmCommandsImpl() = default;

    // The Quensa variant for the kinds quensa, vardel_*, palmevo and duvrik;
    // the Baltor variant for every other value (baltor, fendral, unsupported).
    static std::unique_ptr<AsmCommandsImpl> getInstance(AwgDeviceType kind);

    // Whether the play word can come from a register, and with it marker
    // bits in the play configuration.
    virtual bool isCWVFRSupported() const = 0;
    virtual AsmList::Asm wwvfq(std::int32_t line) const = 0;
    virtual AsmList::Asm wprf(std::int32_t line) const = 0;
    // A play of the waveform at the address in `a`, of length `n` when `b`
    // is r0, else of the length in `b`.
    virtual AsmList::Asm wvf(AsmRegister a, AsmRegister b, std::int32_t n,
                             std::int32_t line) const = 0;
    virtual AsmList::Asm wvfi(AsmRegister a, AsmRegister b, std::int32_t n,
                              std::int32_t line) const = 0;
    // A dummy play (no waveform data) of kind zero or hold.
    virtual AsmList::Asm wvfs(Assembler::PlayDummyType kind, AsmRegister a, std::int32_t n,
                              std::int32_t line) const = 0;
    // A table play.
    virtual AsmList::Asm wvft(AsmRegister a, std::int32_t n, std::int32_t line) const = 0;
    // A branch to `label` when `a` is zero (always for r0); `noOptimize` is
    // the entry's flag.
    virtual AsmList::Asm brz(AsmRegister a, const std::string& label, bool noOptimize,
                             std::int32_t line) const = 0;
    // Shift `a` left or right by one bit in place.
    virtual AsmList::Asm ssl(AsmRegister a, std::int32_t line) const = 0;
    virtual AsmList::Asm ssr(AsmRegister a, std::int32_t line) const = 0;
    // Load the triggered digital input into `a`.
    virtual AsmList::Asm ldiotrig(AsmRegister a, std::int32_t line) const = 0;
};

// Baltor and Fendral.
class AsmCommandsImplBaltor final : public AsmCommandsImpl {
  public:
    bool isCWVFRSupported() const override { return false; }
    AsmList::Asm wwvfq(std::int32_t line) const override;
    AsmList::Asm wprf(std::int32_t line) const override;
    AsmList::Asm wvf(AsmRegister a, AsmRegister b, std::int32_t n,
                     std::int32_t line) const override;
    AsmList::Asm wvfi(AsmRegister a, AsmRegister b, std::int32_t n,
                      std::int32_t line) const override;
    AsmList::Asm wvfs(Assembler::PlayDummyType kind, AsmRegister a, std::int32_t n,
                      std::int32_t line) const override;
    AsmList::Asm wvft(AsmRegister a, std::int32_t n, std::int32_t line) const override;
    AsmList::Asm brz(AsmRegister a, const std::string& label, bool noOptimize,
                     std::int32_t line) const override;
    AsmList::Asm ssl(AsmRegister a, std::int32_t line) const override;
    AsmList::Asm ssr(AsmRegister a, std::int32_t line) const override;
    AsmList::Asm ldiotrig(AsmRegister a, std::int32_t line) const override;
};

// Quensa and every later generation.
class AsmCommandsImplQuensa final : public AsmCommandsImpl {
  public:
    bool isCWVFRSupported() const override { return true; }
    AsmList::Asm wwvfq(std::int32_t line) const override;
    AsmList::Asm wprf(std::int32_t line) const override;
    AsmList::Asm wvf(AsmRegister a, AsmRegister b, std::int32_t n,
                     std::int32_t line) const override;
    AsmList::Asm wvfi(AsmRegister a, AsmRegister b, std::int32_t n,
                      std::int32_t line) const override;
    AsmList::Asm wvfs(Assembler::PlayDummyType kind, AsmRegister a, std::int32_t n,
                      std::int32_t line) const override;
    AsmList::Asm wvft(AsmRegister a, std::int32_t n, std::int32_t line) const override;
    AsmList::Asm brz(AsmRegister a, const std::string& label, bool noOptimize,
                     std::int32_t line) const override;
    AsmList::Asm ssl(AsmRegister a, std::int32_t line) const override;
    AsmList::Asm ssr(AsmRegister a, std::int32_t line) const override;
    AsmList::Asm ldiotrig(AsmRegister a, std::int32_t line) const override;
};

}  // namespace tarvek
