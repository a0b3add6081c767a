#pragma once

// Scoped changes of the lowering state: each puts back what it changed when
// it goes, also when a failure unwinds the evaluation.

namespace tarvek {

// Sets a flag for as long as it lives, then restores the flag's earlier
// value.
class FlagScope {
  public:
    FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag = value; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
    bool saved_;
};

}  // namespace tarvek
