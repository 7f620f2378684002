// The control socket: the request and reply format, the private folder, taking the place of a socket
// nobody answers on, never that of a live one, and the client's view of it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "process/uControlSocket.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

class TTempFolder {
 public:
  TTempFolder() {
    std::string name = "/tmp/movarix-socket-XXXXXX";
    if (!mkdtemp(name.data())) ADD_FAILURE() << "mkdtemp";
    FPath = name + "/";
  }
  ~TTempFolder() { std::filesystem::remove_all(FPath); }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A socket file left behind by a program that ended: bound, never removed.
void LeaveDeadSocket(const std::string& fileName) {
  const int handle = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, fileName.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(handle);
}

TEST(ControlSocket, RequestFieldsSurviveTheirEncoding) {
  const std::vector<std::vector<std::string>> requests = {
      {"status"},
      {"stop", "alpha/config", "my bot"},
      {"stop", "tab\there", "line\nfeed", "back\\slash\\t", "\u00e9\u2654"},
      {"start", ""},
  };
  for (const std::vector<std::string>& fields : requests) {
    const std::string line = EncodeControlRequest(fields);
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    std::vector<std::string> decoded;
    std::string error;
    EXPECT_TRUE(DecodeControlRequest(std::string_view(line).substr(0, line.size() - 1), decoded, error))
        << error;
    EXPECT_EQ(decoded, fields);
  }
}

TEST(ControlSocket, MalformedRequestsSayWhy) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "The request is empty."},
      {"stop\t\xc3", "The request is not UTF-8 text."},
      {"\xed\xa0\x80", "The request is not UTF-8 text."},
      {"stop\ta\\qb", "The request holds an unknown escape."},
      {"stop\ta\\", "The request holds an unknown escape."},
  };
  for (const auto& [line, reason] : cases) {
    std::vector<std::string> fields{"left over"};
    std::string error;
    EXPECT_FALSE(DecodeControlRequest(line, fields, error)) << line;
    EXPECT_EQ(error, reason) << line;
    EXPECT_TRUE(fields.empty());
  }
}

TEST(ControlSocket, RepliesCarryTheirOutcome) {
  bool ok = false;
  std::string text;
  ASSERT_TRUE(DecodeControlReply(EncodeControlReply(true, "a\nb\n"), ok, text));
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, "a\nb\n");
  ASSERT_TRUE(DecodeControlReply(EncodeControlReply(false, "No."), ok, text));
  EXPECT_FALSE(ok);
  EXPECT_EQ(text, "No.");
  for (const char* garbage : {"", "ok", "fine\ntext", "OK\n"})
    EXPECT_FALSE(DecodeControlReply(garbage, ok, text)) << garbage;
}

TEST(ControlSocket, ListensPrivatelyAndTakesOnlyTheSocketOfAProgramThatEnded) {
  TTempFolder folder;
  const std::string fileName = folder.Path() + "control/x.sock";
  int client = -1;
  std::string error;
  EXPECT_EQ(ConnectControlSocket(fileName, client, error), crNoServer);

  std::filesystem::create_directory(folder.Path() + "control");
  chmod((folder.Path() + "control").c_str(), 0755);
  LeaveDeadSocket(fileName);
  EXPECT_EQ(ConnectControlSocket(fileName, client, error), crNoServer) << "nobody answers a dead socket";
  auto listener = std::make_unique<TControlListener>(fileName);
  EXPECT_EQ(ModeOf(folder.Path() + "control"), 0700u);
  EXPECT_EQ(ModeOf(fileName), 0600u);

  // A second program does not take the place of a live one, and leaves it as it was.
  EXPECT_THROW(TControlListener second(fileName), Exception);
  ASSERT_EQ(ConnectControlSocket(fileName, client, error), crConnected) << error;
  uid_t peer = 1;
  EXPECT_TRUE(PeerUserId(client, peer));
  EXPECT_EQ(peer, geteuid());
  close(client);

  listener.reset();
  EXPECT_FALSE(std::filesystem::exists(fileName)) << "the socket goes with its program";
  // A socket put in its place by another program stays.
  listener = std::make_unique<TControlListener>(fileName);
  ASSERT_EQ(unlink(fileName.c_str()), 0);
  LeaveDeadSocket(fileName);
  listener.reset();
  EXPECT_TRUE(std::filesystem::exists(fileName));
}

TEST(ControlSocket, RefusesAPlaceThatIsNotItsOwn) {
  TTempFolder folder;
  // A file where the socket belongs is not removed.
  std::filesystem::create_directory(folder.Path() + "control");
  const std::string fileName = folder.Path() + "control/x.sock";
  { std::ofstream(fileName) << "data"; }
  EXPECT_THROW(TControlListener listener(fileName), Exception);
  EXPECT_TRUE(std::filesystem::exists(fileName));
  // A file where the folder belongs.
  { std::ofstream(folder.Path() + "file") << "data"; }
  EXPECT_THROW(RequirePrivateFolder(folder.Path() + "file/"), Exception);
  // A name longer than a socket address holds.
  EXPECT_THROW(TControlListener listener(folder.Path() + std::string(120, 'n')), EIOException);
}

}  // namespace
}  // namespace movarix
