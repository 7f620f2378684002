// The same-user Unix socket through which another shell controls a running supervisor: where it lies,
// its listening end, a client's connection, the peer check, and the format of requests and replies.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace movarix {

// The longest request line, its "\n" included.
inline constexpr size_t MaxControlRequestBytes = 4096;

// The socket of the supervisor of this user's settings: in <XDG_RUNTIME_DIR>/<internal name>/ when that
// folder exists, else in the folder "Control/" of the local data folder; named after the local data
// folder's identity ("control-<device>-<inode>.sock"), so that each settings folder has its own. Empty when
// the local data folder does not exist (then no supervisor runs on it).
std::string ControlSocketFileName();

// A request: its fields (the command, then its arguments) separated by tabs, a backslash, tab or line
// feed inside a field written "\\", "\t", "\n", and a line feed at the end.
std::string EncodeControlRequest(const std::vector<std::string>& fields);
// The fields of one request line without its line feed; false with the reason in error when the line is
// empty, not UTF-8, or holds an unknown escape.
bool DecodeControlRequest(std::string_view line, std::vector<std::string>& fields, std::string& error);

// A reply: "ok" or "error", a line feed, then the text; the server closes the connection after it.
std::string EncodeControlReply(bool ok, std::string_view text);
// False when the reply has no such first line.
bool DecodeControlReply(std::string_view reply, bool& ok, std::string& text);

// Makes the folder (mode 0700) unless it exists; raises when it is not a folder of this user or cannot be
// kept private.
void RequirePrivateFolder(const std::string& folder);

// The listening end of the socket: created in a private folder with mode 0600, in place of a socket that
// no program answers on any more. Raises when another program answers on it, and on any system error.
class TControlListener {
 public:
  explicit TControlListener(std::string fileName);
  // Closes the socket and removes its file, unless another program has put its own there since.
  ~TControlListener();
  TControlListener(const TControlListener&) = delete;
  TControlListener& operator=(const TControlListener&) = delete;

  // Non-blocking, close-on-exec.
  int Handle() const { return FHandle; }
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
  int FHandle = -1;
  dev_t FDevice = 0;
  ino_t FInode = 0;
};

// The user of the process at the other end of a connected Unix socket; false when it cannot be read.
bool PeerUserId(int handle, uid_t& uid);

enum TControlConnect { crConnected, crNoServer, crRefused };
// Connects to the socket (blocking, close-on-exec) and checks that the server runs as this user. Without
// a server (no file, nobody listening) gives crNoServer; when the socket may not be used or the server is
// another user, crRefused with the reason in error.
TControlConnect ConnectControlSocket(const std::string& fileName, int& handle, std::string& error);

}  // namespace movarix
