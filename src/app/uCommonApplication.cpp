/*
 * Drives the life of the application object. Construction registers the object as the one
 * application and sets the exit code to 1. Create runs the initialization sequence, and Run does
 * the main work. Each shared service is owned by a unique_ptr field and also published through a
 * global setter. Finalize clears those setters and frees the services in reverse order, and it
 * always ends with ReleaseInstance and the optional restart, even when a freeing step throws.
 * Create, Destroy and Run report an Exception instead of passing it on.
 */
#include "app/uCommonApplication.h"

#include <unistd.h>

#include <atomic>

#include "app/uApplicationModule.h"
#include "app/uApplicationStatistics.h"
#include "app/uArguments.h"
#include "files/uFiles.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"
#include "log/uFileLogger.h"
#include "log/uFileReportToLog.h"
#include "log/uLogger.h"
#include "log/uMessages.h"
#include "process/uExternalApplication.h"
#include "process/uSystemInfo.h"
#include "settings/uDIniFile.h"
#include "settings/uDictionary.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

// Taken when the program's units are initialized, before the application object exists.
const TTimeSpan ProcessStartTime = MainTimer.Value();

// Starts at 1, so a process that ends before the main work returns normally reports failure. It is
// atomic, so any thread may read or set it.
std::atomic<int32_t> ExitCodeValue{1};
// Each constructor sets this to its own object; the destructor clears it only while it still names
// that object.
std::atomic<TCommonApplication*> TheApplication{nullptr};

const std::string& InternalName() {
  return ProjectInfo().GetProjectInfo(piInternalName);
}

// Creates the settings file object in <folder><internal name>.ini, creating the folder first.
std::unique_ptr<TDIniFile> CreateSettingsFile(const std::string& folder) {
  CreateDirectoryChain(folder);
  return std::make_unique<TDIniFile>(folder + InternalName() + ".ini");
}

// Runs the step and then, also when it raised, the next one.
template <class Step, class Next>
void ThenFinally(Step step, Next next) {
  // next runs exactly once on either path: in the handler before the same exception is rethrown,
  // or after step returned. If next itself throws in the handler, its exception replaces step's.
  try {
    step();
  } catch (...) {
    next();
    throw;
  }
  next();
}

}  // namespace

int32_t ApplicationExitCode() {
  return ExitCodeValue.load();
}
void SetApplicationExitCode(int32_t value) {
  ExitCodeValue.store(value);
}

TCommonApplication* CommonApplication() {
  return TheApplication.load();
}

namespace {

// The size limit and the backups kept of every log file, from section "Log" of the main settings file.
void ReadLogFileSettings(TDIniFile& ini) {
  // Starts from the current settings, so a key missing from the file keeps its present value.
  TLogFileSettings settings = LogFileSettings();
  settings.SizeLimit = ini.ReadNum(LogSettingsSection, LogFileSizeLimitKey, settings.SizeLimit);
  settings.Backups = static_cast<uint32_t>(
      ini.ReadNum(LogSettingsSection, LogFileBackupsKey, static_cast<uint64_t>(settings.Backups)));
  SetLogFileSettings(settings);
}

}  // namespace

// --- TCommonApplication

TCommonApplication::TCommonApplication() {
  // The file routines and the loggers lie below what they report to; they are connected before any use.
  ConnectFileReportToLog();
  // Passed as a lambda, so the system is asked only when the source is called, not during
  // construction.
  SetOperatingSystemVersionSource([] { return OperatingSystem().NameAndVersion(); });
  TheApplication.store(this);
  SetApplicationExitCode(1);
}

TCommonApplication::~TCommonApplication() {
  TCommonApplication* self = this;
  // compare_exchange_strong needs an lvalue for the expected value. The pointer is cleared only
  // when it still names this object, so freeing an older object never drops a newer one.
  TheApplication.compare_exchange_strong(self, nullptr);
}

void TCommonApplication::Create() {
  try {
    Initialize();
    // Set only after every step of Initialize returned; after a failure, Run does nothing.
    // Exceptions not derived from Exception are not caught here.
    FInitialized = true;
  } catch (const Exception& e) {
    ReportException(e);
  }
}

void TCommonApplication::Destroy() {
  // Guards against finalizing twice, for example a direct Destroy followed by the one
  // TApplicationDeleter makes.
  if (FDestroyed) return;
  FDestroyed = true;
  // Cleared before Finalize, so Run returns at once from here on.
  FInitialized = false;
  try {
    Finalize();
  } catch (const Exception& e) {
    ReportException(e);
  }
}

void TCommonApplication::Initialize() {
  // The order matters: the main log exists before later steps can report, the main settings file
  // is open before the log-file limits are read, and arguments are parsed before modules load. A
  // throwing step stops the sequence; what was already created waits for Finalize.
  InitializeLog();
  InitializeMainIni();
  InitializeLocalMainIni();
  InitializeStatistics();
  InitializeDictionary();
  InitializeArguments();
  InitializeModules();
}

void TCommonApplication::InitializeLog() {
  CreateMainLog();
}

void TCommonApplication::InitializeMainIni() {
  FMainIni = CreateSettingsFile(ProjectAppDataDir());
  SetMainIni(FMainIni.get());
  ReadLogFileSettings(*FMainIni);
}

void TCommonApplication::InitializeLocalMainIni() {
  FLocalMainIni = CreateSettingsFile(ProjectLocalAppDataDir());
  SetLocalMainIni(FLocalMainIni.get());
}

void TCommonApplication::InitializeStatistics() {
  FStatistics = std::make_unique<TApplicationStatistics>();
}

void TCommonApplication::InitializeDictionary() {
  FDictionary = std::make_unique<TDictionary>();
  SetDictionary(FDictionary.get());
}

void TCommonApplication::InitializeArguments() {
  FArguments = std::make_unique<TDefaultArguments>();
  // Subclasses add their arguments here, before the single Parse.
  AddArguments();
  FArguments->Parse();
  // Missing required arguments are reported before Check's validation. Either non-empty text
  // aborts the sequence, and Create reports the exception.
  if (std::string text = FArguments->ShowRequired(); !text.empty()) throw EArgumentException(text);
  if (std::string text = FArguments->Check(); !text.empty()) throw EArgumentException(text);
}

void TCommonApplication::InitializeModules() {
  FModuleManager = std::make_unique<TApplicationModuleManager>();
  AddModules();
  // AddModules registers the modules; LoadModules then loads them all.
  FModuleManager->LoadModules();
}

void TCommonApplication::Finalize() {
  // Frees in the reverse order of Initialize. Each global setter is cleared before its object is
  // reset, so no global pointer outlives its object.
  ThenFinally(
      [this] {
        // The manager is null when initialization stopped before InitializeModules; the other
        // resets are harmless on empty pointers.
        if (FModuleManager) {
          FModuleManager->UnloadModules();
          FModuleManager.reset();
        }
        FArguments.reset();
        SetDictionary(nullptr);
        FDictionary.reset();
        FStatistics.reset();
        // the settings files write themselves when freed
        SetLocalMainIni(nullptr);
        FLocalMainIni.reset();
        SetMainIni(nullptr);
        FMainIni.reset();
        // Freed last, so the steps above can still write to the main log.
        FreeMainLog();
      },
      [this] {
        ReleaseInstance();
        StartAgain();
      });
}

void TCommonApplication::StartAgain() {
  // Nothing happens unless SetRestartAfterClose(true) was called.
  if (!FRestartAfterClose) return;
  const auto [fileName, parameters] = RestartCommand();
  TExternalApplication program;
  program.SetFileName(fileName);
  program.SetParameters(parameters);
  program.SetCurrentDirectory(WorkDir());
  program.SetKeepRunning(true);
  program.Execute();
  program.ShowErrorCode();
}

std::pair<std::string, std::string> TCommonApplication::RestartCommand() const {
  return {CommandLineProgram(), CommandLineParameters()};
}

bool TCommonApplication::VersionOnly() const {
  // FArguments is null when initialization stopped before InitializeArguments; the answer is then
  // false.
  const auto* arguments = dynamic_cast<const TDefaultArguments*>(FArguments.get());
  return arguments && arguments->VersionArgument().ExistsNoUsed();
}

void TCommonApplication::Run() {
  if (!FInitialized) return;
  if (VersionOnly()) {
    SetApplicationExitCode(0);
    return;
  }
  try {
    // Measured from the program's unit initialization, so the span includes the time before the
    // application object existed.
    FInitializationSequenceTime = MainTimer.Value() - ProcessStartTime;
    if (MainLogDebug())
      MainLogAdd(
          "Initialization sequence done in " + FInitializationSequenceTime.ToStringInSeconds() + " seconds.",
          mlDebug);
    DoRun();
    // Reached only when DoRun returned normally; an exception skips both this and WriteUnused.
    SetApplicationExitCode(0);
    FArguments->WriteUnused();
  } catch (const Exception& e) {
    ReportException(e);
  }
}

void TCommonApplication::RunWithException() {
  // Needs FArguments, that is, a completed InitializeArguments. The list is cleared first, so
  // values from the earlier parse do not remain.
  FArguments->Clear();
  FArguments->Parse();
  DoRun();
}

// --- TUIApplication

TUIApplication::TUIApplication() = default;
TUIApplication::~TUIApplication() = default;

bool TUIApplication::Minimized() const {
  // False when AddArguments never ran for this object.
  return FMinimizedArgument && FMinimizedArgument->Value();
}

void TUIApplication::AddArguments() {
  TCommonApplication::AddArguments();
  FMinimizedArgument = std::make_unique<TSwitchArgument>("minimized", "Minimizes application");
  // The list only refers to the switch; this class keeps ownership in FMinimizedArgument.
  Arguments()->Add(*FMinimizedArgument);
}

void TUIApplication::Finalize() {
  // The base Finalize runs even when deleting the arguments throws.
  ThenFinally(
      [this] {
        // the list refers to the switch: the list goes first
        if (Arguments()) Arguments()->DeleteAll();
        FMinimizedArgument.reset();
      },
      [this] { TCommonApplication::Finalize(); });
}

}  // namespace movarix
