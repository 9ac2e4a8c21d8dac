// The COM scope every thread opens. Linux has no COM, so the scope is empty;
// it is kept so that threads open and close it where the handheld does.
#pragma once

namespace os {

class ComInit {
  public:
    ComInit() = default;
    ~ComInit() = default;
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
};

}  // namespace os
