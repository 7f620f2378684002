/*
 * Implements the supervisor's control socket: locating its file for each settings folder, creating
 * the listening end, connecting as a client with a same-user check, and the request and reply
 * formats. A server builds TControlListener on ControlSocketFileName, checks accepted peers with
 * PeerUserId and decodes request lines. A client calls ConnectControlSocket, sends a line from
 * EncodeControlRequest and decodes the whole reply once the server closes. The listener records
 * its file's device and inode so that its destructor removes only a file it created itself.
 */
#include "process/uControlSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/uFiles.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"
#include "util/uUtf8.h"

namespace movarix {

namespace {

constexpr int ListenBacklog = 16;

sockaddr_un AddressOf(const std::string& fileName) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminating NUL, so a name exactly as long as sun_path is refused
  // as well.
  if (fileName.size() >= sizeof address.sun_path) throw EIOException(fileName, ENAMETOOLONG);
  std::memcpy(address.sun_path, fileName.c_str(), fileName.size() + 1);
  return address;
}

int NewSocket(const std::string& fileName, int flags) {
  const int handle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  if (handle < 0) throw EIOException(fileName, errno);
  return handle;
}

// The errno of a connection attempt; 0 when a program accepts connections there. Does not wait for a
// program that is too busy to take one (that one counts as answering).
int TryConnect(const std::string& fileName) {
  const sockaddr_un address = AddressOf(fileName);
  const int handle = NewSocket(fileName, SOCK_NONBLOCK);
  const int result = connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // A nonblocking connect to a Unix socket whose backlog is full fails with EAGAIN. That still
  // proves a listener exists, so it is reported as 0, like a success.
  const int error = result == 0 || errno == EAGAIN || errno == EINPROGRESS ? 0 : errno;
  close(handle);
  return error;
}

void AppendEscaped(std::string& out, const std::string& field) {
  for (const char c : field) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

std::string ControlSocketFileName() {
  const std::string local = ProjectLocalAppDataDir();
  struct stat identity {};
  // stat supplies the device and inode that name the socket. A missing folder means no settings
  // and so no supervisor; only other errors are raised.
  if (local.empty() || stat(local.c_str(), &identity) != 0) {
    if (local.empty() || errno == ENOENT || errno == ENOTDIR) return {};
    throw EIOException(local, errno);
  }
  std::string folder = local + "Control/";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The runtime folder is preferred when it is set and present. The file name still carries the
  // local folder's identity, so two settings folders of one user get different sockets there.
  if (runtime && *runtime && DirectoryExists(runtime))
    folder = IncludeTrailingPathDelimiter(runtime) + ProjectInfo().GetProjectInfo(piInternalName) + "/";
  return folder + "control-" + std::to_string(identity.st_dev) + "-" + std::to_string(identity.st_ino) +
         ".sock";
}

std::string EncodeControlRequest(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    AppendEscaped(line, fields[i]);
  }
  return line + '\n';
}

// Splitting and unescaping happen in one pass: each real tab starts a new field. A line holding
// one tab gives two empty fields, and "a\\tb" written with an escape gives one field holding a
// tab.
bool DecodeControlRequest(std::string_view line, std::vector<std::string>& fields, std::string& error) {
  fields.clear();
  if (line.empty()) {
    error = "The request is empty.";
    return false;
  }
  if (!IsValidUtf8(line)) {
    error = "The request is not UTF-8 text.";
    return false;
  }
  fields.emplace_back();
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
      continue;
    }
    if (c != '\\') {
      fields.back() += c;
      continue;
    }
    // A backslash at the very end reads as '\0', which is no known escape, so a trailing lone
    // backslash makes the request invalid.
    const char next = i + 1 < line.size() ? line[++i] : '\0';
    if (next == '\\' || next == 't' || next == 'n') {
      fields.back() += next == '\\' ? '\\' : next == 't' ? '\t' : '\n';
      continue;
    }
    error = "The request holds an unknown escape.";
    fields.clear();
    return false;
  }
  return true;
}

std::string EncodeControlReply(bool ok, std::string_view text) {
  std::string reply = ok ? "ok\n" : "error\n";
  reply += text;
  return reply;
}

bool DecodeControlReply(std::string_view reply, bool& ok, std::string& text) {
  // Only the first line feed splits the status from the text, so the text may hold further line
  // feeds. "ok\n" alone gives ok with an empty text.
  const size_t end = reply.find('\n');
  if (end == std::string_view::npos) return false;
  const std::string_view status = reply.substr(0, end);
  if (status != "ok" && status != "error") return false;
  ok = status == "ok";
  text = reply.substr(end + 1);
  return true;
}

void RequirePrivateFolder(const std::string& folder) {
  std::string path = folder;
  // The trailing slash is dropped so that lstat examines the entry itself rather than following a
  // link to a directory. "/" is kept as it is.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) throw EIOException(path, errno);
  struct stat st {};
  // lstat, not stat: a symbolic link in the folder's place is not a directory here, so it is
  // refused instead of followed.
  if (lstat(path.c_str(), &st) != 0) throw EIOException(path, errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    throw Exception(InsertParameters("%1 is not a folder of this user.", {path}));
  // Group or other permission bits on an existing folder of this user are removed rather than
  // refused.
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) throw EIOException(path, errno);
}

TControlListener::TControlListener(std::string fileName) : FFileName(std::move(fileName)) {
  const sockaddr_un address = AddressOf(FFileName);
  RequirePrivateFolder(ExtractFilePath(FFileName));
  struct stat st {};
  // A file already at the socket's name is replaced only when it is a socket and a connection to
  // it is refused. An answer means another supervisor runs; any other error is raised.
  if (lstat(FFileName.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) throw Exception(InsertParameters("%1 is not a socket.", {FFileName}));
    const int answer = TryConnect(FFileName);
    if (answer == 0)
      throw Exception(InsertParameters("Another program answers control commands on %1.", {FFileName}));
    // Nobody listens: the socket of a program that ended without removing it.
    if (answer != ECONNREFUSED) throw EIOException(FFileName, answer);
    // ENOENT is tolerated because the file may vanish between the check and the unlink.
    if (unlink(FFileName.c_str()) != 0 && errno != ENOENT) throw EIOException(FFileName, errno);
  }
  FHandle = NewSocket(FFileName, SOCK_NONBLOCK);
  // The folder is private: nobody else can reach the socket before its mode is set.
  if (bind(FHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(FFileName.c_str(), 0600) != 0 || lstat(FFileName.c_str(), &st) != 0 ||
      listen(FHandle, ListenBacklog) != 0) {
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    close(FHandle);
    throw EIOException(FFileName, error);
  }
  FDevice = st.st_dev;
  FInode = st.st_ino;
}

TControlListener::~TControlListener() {
  struct stat st {};
  // Checking the recorded device and inode leaves alone a socket that a later listener created
  // under the same name.
  if (lstat(FFileName.c_str(), &st) == 0 && st.st_dev == FDevice && st.st_ino == FInode)
    unlink(FFileName.c_str());
  close(FHandle);
}

bool PeerUserId(int handle, uid_t& uid) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // A peer whose credentials cannot be read, or come back with an unexpected length, yields false.
  if (getsockopt(handle, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
    return false;
  uid = credentials.uid;
  return true;
}

TControlConnect ConnectControlSocket(const std::string& fileName, int& handle, std::string& error) {
  handle = -1;
  const sockaddr_un address = AddressOf(fileName);
  const int candidate = NewSocket(fileName, 0);
  if (connect(candidate, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int code = errno;
    close(candidate);
    // A missing file, a missing folder or nobody listening all mean no supervisor. Any other
    // error, such as EACCES, is a refusal that carries its message.
    if (code == ENOENT || code == ECONNREFUSED || code == ENOTDIR) return crNoServer;
    error = EIOException(fileName, code).Message();
    return crRefused;
  }
  uid_t server = 0;
  // A peer whose user cannot be read is treated as another user and refused.
  if (!PeerUserId(candidate, server) || server != geteuid()) {
    close(candidate);
    error = InsertParameters("The program at %1 runs as another user.", {fileName});
    return crRefused;
  }
  handle = candidate;
  return crConnected;
}

}  // namespace movarix
