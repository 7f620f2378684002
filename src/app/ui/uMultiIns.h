// The single-instance guard of the desktop program: a local server named after the program file and the
// user. A second start of the same program tells the first one to come to the front and ends; with
// multi-instance run allowed it runs beside it and leaves the first one alone.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace movarix {

// The server's socket: in the user's runtime folder (else the temporary folder), named after the program
// file's name, the user and the full path of the program file, so copies in two folders are two programs.
std::string InstanceServerName(const std::string& exeFileName);

class TInstanceGuard {
 public:
  explicit TInstanceGuard(std::string serverName);
  // Closes the server, so that a program started after this one's end becomes the first instance.
  ~TInstanceGuard();
  TInstanceGuard(const TInstanceGuard&) = delete;
  TInstanceGuard& operator=(const TInstanceGuard&) = delete;

  // Whether the program may go on. When another instance runs: with allowMultipleInstance it answers true
  // and does nothing else; otherwise it sends that instance this program's command line, which makes it
  // come to the front, and answers false. Otherwise this program becomes the first instance and serves
  // later starts; a failure to do so is reported and still answers true.
  bool RegisterInstance(bool allowMultipleInstance, const std::string& commandLine);
  bool FirstInstance() const { return FServer != nullptr; }

  // Called on the main thread with the command line of each later start.
  std::function<void(const std::string& commandLine)> OnActivate;

 private:
  bool AnotherInstanceRuns(bool allowMultipleInstance, const std::string& commandLine);
  void Serve();

  std::string FServerName;
  std::unique_ptr<QLocalServer> FServer;
};

}  // namespace movarix
