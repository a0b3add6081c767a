#pragma once

// Interfaces a host may implement to stop a compilation early or to follow
// its progress. Stages hold them by weak reference and lock them only for a
// call; this system installs neither.

#include <memory>

namespace tarvek {

class CancelCallback {
  public:
    virtual ~CancelCallback() = default;
    // True when the compilation is to stop.
    virtual bool shouldCancel() = 0;
};

class ProgressCallback {
  public:
    virtual ~ProgressCallback() = default;
    // `fraction` from 0.0 to 1.0. The base ignores the report.
    virtual void setProgress(double fraction) { (void)fraction; }
};

// Asks the host once; false when no callback is held or it has gone.
inline bool cancelRequested(const std::weak_ptr<CancelCallback>& callback) {
    const auto locked = callback.lock();
    return locked && locked->shouldCancel();
}

inline void reportProgress(const std::weak_ptr<ProgressCallback>& callback, double fraction) {
    if (const auto locked = callback.lock()) {
        locked->setProgress(fraction);
    }
}

}  // namespace tarvek
