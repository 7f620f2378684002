// Counted power requests: while a request is incremented, the computer is meant to stay awake.
#pragma once

#include <cstdint>
#include <string>

namespace movarix {

enum TPowerRequestType : uint8_t {
  PowerRequestDisplayRequired,
  PowerRequestSystemRequired,
  PowerRequestAwayModeRequired,
  PowerRequestExecutionRequired
};

class TCustomPowerRequest {
 public:
  virtual ~TCustomPowerRequest() = default;
  // Nothing in this base class.
  virtual void Increment() {}
  virtual void Decrement() {}

  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& value) { FTitle = value; }
  TPowerRequestType RequestType() const { return FRequestType; }
  void SetRequestType(TPowerRequestType value) { FRequestType = value; }
  uint32_t Count() const { return FCount; }

 protected:
  std::string FTitle = "?";
  uint32_t FCount = 0;
  TPowerRequestType FRequestType = PowerRequestDisplayRequired;
};

// The request of this system. It keeps the count and the reason (the title at the first increment); the
// system offers it no sleep inhibitor, so holding the request changes nothing outside the program.
class TSystemPowerRequest : public TCustomPowerRequest {
 public:
  void Increment() override;
  // Raises "Can not decrement request which hasn't been incremented." when the count is 0.
  void Decrement() override;
  // The title taken at the first increment; empty before it.
  const std::string& Reason() const { return FReason; }

 private:
  bool FCreated = false;
  std::string FReason;
};

}  // namespace movarix
