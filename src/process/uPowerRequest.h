// Counted power requests: while a request is incremented, the computer is meant to stay awake.
#pragma once

#include <cstdint>
#include <memory>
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

class TInhibitorThread;

// The request of this system: while the count is above 0 it holds a logind inhibitor lock (idle and sleep
// for the display, sleep otherwise) when the system bus offers one; without one only the count is kept.
// The reason is the title at the first increment. The lock is asked for by a worker thread, so that
// neither Increment nor Decrement waits for the system bus; the last Decrement gives back a lock at once and
// drops an answer still to come.
class TSystemPowerRequest : public TCustomPowerRequest {
 public:
  TSystemPowerRequest();
  // Gives back the lock and ends the worker thread without waiting for the bus.
  ~TSystemPowerRequest() override;
  TSystemPowerRequest(const TSystemPowerRequest&) = delete;
  TSystemPowerRequest& operator=(const TSystemPowerRequest&) = delete;
  void Increment() override;
  // Raises "Can not decrement request which hasn't been incremented." when the count is 0.
  void Decrement() override;
  // The title taken at the first increment; empty before it.
  const std::string& Reason() const { return FReason; }
  // True while an inhibitor lock is held; it comes some time after the first increment, when the bus
  // answers.
  bool Inhibiting() const;

 private:
  bool FCreated = false;
  std::string FReason;
  std::unique_ptr<TInhibitorThread> FInhibitor;
};

}  // namespace movarix
