#pragma once

#include <memory>

namespace tarvek::utils {

// Base of class trees whose objects are copied through a base pointer.
template <typename T>
class Clonable {
  public:
    virtual ~Clonable() = default;
    std::unique_ptr<T> clone() const { return doClone(); }

  protected:
    Clonable() = default;
    Clonable(const Clonable&) = default;
    Clonable& operator=(const Clonable&) = default;

  private:
    virtual std::unique_ptr<T> doClone() const = 0;
};

}  // namespace tarvek::utils
