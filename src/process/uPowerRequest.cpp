#include "process/uPowerRequest.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include "files/uProjectInfo.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

// The few calls of the system bus library that an inhibitor lock needs, looked up at run time: a system
// without the library or without a system bus simply keeps the count.
class TLogind {
 public:
  static TLogind& Instance() {
    static TLogind logind;
    return logind;
  }

  // A descriptor that holds the lock until it is closed, or -1.
  int Inhibit(const char* what, const std::string& who, const std::string& why) {
    if (!FCallMethod) return -1;
    void* bus = nullptr;
    if (FOpenSystem(&bus) < 0 || !bus) return -1;
    TBusError error{};
    void* reply = nullptr;
    int descriptor = -1;
    if (FCallMethod(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                    "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss", what, who.c_str(),
                    why.c_str(), "block") >= 0) {
      int received = -1;
      // the reply owns its descriptor
      if (FMessageRead(reply, "h", &received) >= 0 && received >= 0)
        descriptor = fcntl(received, F_DUPFD_CLOEXEC, 3);
    }
    if (reply) FMessageUnref(reply);
    FErrorFree(&error);
    FBusUnref(bus);
    return descriptor;
  }

 private:
  struct TBusError {
    const char* Name;
    const char* Message;
    int NeedFree;
  };

  TLogind() {
    FLibrary = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!FLibrary) return;
    FOpenSystem = reinterpret_cast<decltype(FOpenSystem)>(dlsym(FLibrary, "sd_bus_open_system"));
    FMessageRead = reinterpret_cast<decltype(FMessageRead)>(dlsym(FLibrary, "sd_bus_message_read"));
    FMessageUnref = reinterpret_cast<decltype(FMessageUnref)>(dlsym(FLibrary, "sd_bus_message_unref"));
    FBusUnref = reinterpret_cast<decltype(FBusUnref)>(dlsym(FLibrary, "sd_bus_unref"));
    FErrorFree = reinterpret_cast<decltype(FErrorFree)>(dlsym(FLibrary, "sd_bus_error_free"));
    auto callMethod = reinterpret_cast<decltype(FCallMethod)>(dlsym(FLibrary, "sd_bus_call_method"));
    if (FOpenSystem && FMessageRead && FMessageUnref && FBusUnref && FErrorFree) FCallMethod = callMethod;
  }

  void* FLibrary = nullptr;
  int (*FOpenSystem)(void**) = nullptr;
  int (*FCallMethod)(void*, const char*, const char*, const char*, const char*, TBusError*, void**,
                     const char*, ...) = nullptr;
  int (*FMessageRead)(void*, const char*, ...) = nullptr;
  void* (*FMessageUnref)(void*) = nullptr;
  void* (*FBusUnref)(void*) = nullptr;
  void (*FErrorFree)(TBusError*) = nullptr;
};

}  // namespace

TSystemPowerRequest::~TSystemPowerRequest() {
  ReleaseInhibitor();
}

void TSystemPowerRequest::Increment() {
  if (FCount == 0 && !FCreated) {
    FReason = FTitle;
    FCreated = true;
  }
  if (FCount == 0)
    FInhibitor =
        TLogind::Instance().Inhibit(FRequestType == PowerRequestDisplayRequired ? "idle:sleep" : "sleep",
                                    ProjectInfo().GetProjectInfo(piProductName), FReason);
  ++FCount;
}

void TSystemPowerRequest::Decrement() {
  if (FCount == 0) throw Exception("Can not decrement request which hasn't been incremented.");
  --FCount;
  if (FCount == 0) ReleaseInhibitor();
}

void TSystemPowerRequest::ReleaseInhibitor() {
  if (FInhibitor < 0) return;
  close(FInhibitor);
  FInhibitor = -1;
}

}  // namespace movarix
