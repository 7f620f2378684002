/*
 * Runs a fake system-bus endpoint on a Unix socket in a fresh temporary folder, served by one
 * background thread that takes one client at a time. Each client first passes a short text
 * handshake. Its bytes are then cut into whole D-Bus messages, read with TReader and answered with
 * messages built by TWriter and sent by SendAll. Hello gets a reply at once, while Inhibit calls
 * are recorded and held until the test calls Answer. The test's methods and the thread share
 * FCalls, FAnswers, FStopping and FLockEnd under FLock, and they wake the thread through the FStop
 * eventfd.
 */
#include "FakeLogind.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace movarix::test {

namespace {

constexpr uint8_t MethodCall = 1, MethodReturn = 2;
constexpr uint8_t FieldMember = 3, FieldReplySerial = 5, FieldDestination = 6, FieldSender = 7,
                  FieldSignature = 8, FieldUnixFds = 9;

// Little-endian D-Bus marshalling, aligned from the start of the message.
class TWriter {
 public:
  std::string Data;
  // Pads with zero bytes to the next multiple of n, counted from the start of Data, so Data must
  // begin at the message start for the padding to match the wire format; for example, a size of 13
  // with n = 8 becomes 16.
  void Align(size_t n) { Data.resize((Data.size() + n - 1) / n * n, '\0'); }
  void Byte(uint8_t v) { Data.push_back(static_cast<char>(v)); }
  void U32(uint32_t v) {
    Align(4);
    for (int i = 0; i < 4; ++i)
      Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void String(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    Data += s;
    Byte(0);
  }
  void Signature(const std::string& s) {
    Byte(static_cast<uint8_t>(s.size()));
    Data += s;
    Byte(0);
  }
};

class TReader {
 public:
  // Holds a reference to data, so that string must outlive the reader; position is an offset from
  // the message start, which makes Align match the writer's padding.
  TReader(const std::string& data, size_t position) : FData(data), FPosition(position) {}
  size_t Position() const { return FPosition; }
  void Align(size_t n) { FPosition = (FPosition + n - 1) / n * n; }
  uint8_t Byte() { return static_cast<uint8_t>(At(FPosition++)); }
  uint32_t U32() {
    Align(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= uint32_t{Byte()} << (8 * i);
    return v;
  }
  std::string String() {
    const uint32_t length = U32();
    std::string s = FData.substr(FPosition, length);
    FPosition += length + 1;
    return s;
  }
  std::string Signature() {
    const uint8_t length = Byte();
    std::string s = FData.substr(FPosition, length);
    FPosition += length + 1u;
    return s;
  }

 private:
  char At(size_t i) const {
    if (i >= FData.size()) throw std::runtime_error("message ends early");
    return FData[i];
  }
  const std::string& FData;
  size_t FPosition;
};

struct TMessage {
  uint8_t Type = 0;
  uint32_t Serial = 0;
  std::string Member, Signature;
  std::vector<std::string> Strings;  // the body's strings, for a body of strings only
};

// The size of the first whole message in the buffer, 0 while it is incomplete.
size_t MessageSize(const std::string& buffer) {
  // The fixed header is 16 bytes: endianness, type, flags and version, then the body length at
  // offset 4, the serial at 8 and the header-field array length at 12.
  if (buffer.size() < 16) return 0;
  TReader r(buffer, 4);
  const uint32_t body = r.U32();
  r.U32();
  const uint32_t fields = r.U32();
  // The fields start at 16 and the body starts at the next multiple of 8 after them; for example,
  // 110 bytes of fields and a 20-byte body give (16 + 110 + 7) / 8 * 8 + 20 = 148.
  const size_t size = (16 + size_t{fields} + 7) / 8 * 8 + body;
  return buffer.size() >= size ? size : 0;
}

TMessage Parse(const std::string& data) {
  if (data[0] != 'l') throw std::runtime_error("only little-endian messages are understood here");
  TMessage m;
  TReader r(data, 1);
  m.Type = r.Byte();
  r.Byte();
  r.Byte();
  r.U32();
  m.Serial = r.U32();
  const size_t end = 16 + r.U32();
  while (r.Position() < end) {
    // Each header field is a (byte, variant) struct aligned to 8: a code, the variant's signature,
    // then its value; values that are not text are read as 4-byte numbers and dropped.
    r.Align(8);
    const uint8_t code = r.Byte();
    const std::string type = r.Signature();
    std::string text;
    if (type == "s" || type == "o")
      text = r.String();
    else if (type == "g")
      text = r.Signature();
    else
      r.U32();
    if (code == FieldMember) m.Member = text;
    if (code == FieldSignature) m.Signature = text;
  }
  r.Align(8);
  // Strings are collected only when the signature is made of s alone; an empty signature passes
  // this test and yields none, and an Inhibit call with ssss yields its four arguments.
  if (m.Signature.find_first_not_of('s') == std::string::npos)
    for (size_t i = 0; i < m.Signature.size(); ++i)
      m.Strings.push_back(r.String());
  return m;
}

// A method return to the call with the serial; body "s" (a text) or "h" (descriptor 0 sent along).
std::string Return(uint32_t serial, uint32_t replySerial, const std::string& sender, const std::string& type,
                   const std::string& text) {
  // The body is built separately so its length is known for the header; for h it is the index 0
  // into the descriptors sent with the message.
  TWriter body;
  if (type == "s")
    body.String(text);
  else
    body.U32(0);
  TWriter m;
  for (const char c : std::string{'l', char(MethodReturn), 0, 1})
    m.Byte(static_cast<uint8_t>(c));
  m.U32(static_cast<uint32_t>(body.Data.size()));
  m.U32(serial);
  TWriter fields;
  // Four zero bytes hold the place of the field-array length, written later, so this writer's
  // Align counts from offset 16 just as in the sent message.
  fields.Data = m.Data + std::string(4, '\0');  // the fields are aligned from the message start
  const auto field = [&](uint8_t code, const std::string& signature) {
    fields.Align(8);
    fields.Byte(code);
    fields.Signature(signature);
  };
  field(FieldReplySerial, "u");
  fields.U32(replySerial);
  field(FieldSender, "s");
  fields.String(sender);
  field(FieldDestination, "s");
  fields.String(":1.42");
  field(FieldSignature, "g");
  fields.Signature(type);
  // A reply that carries a descriptor must declare how many; one here, matching the single
  // SCM_RIGHTS entry SendAll attaches.
  if (type == "h") {
    field(FieldUnixFds, "u");
    fields.U32(1);
  }
  const uint32_t length = static_cast<uint32_t>(fields.Data.size() - 16);
  m.U32(length);
  m.Data = m.Data + fields.Data.substr(16);
  m.Align(8);
  return m.Data + body.Data;
}

// Sends data in one sendmsg call, with descriptor attached as SCM_RIGHTS when it is not negative;
// a short write counts as failure, and MSG_NOSIGNAL makes a closed peer an error instead of
// SIGPIPE.
bool SendAll(int socket, const std::string& data, int descriptor = -1) {
  iovec part{const_cast<char*>(data.data()), data.size()};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (descriptor >= 0) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&header);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &descriptor, sizeof(int));
  }
  return sendmsg(socket, &header, MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

}  // namespace

TFakeLogind::TFakeLogind() {
  char pattern[] = "/tmp/movarix-logind-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("no folder for the fake logind");
  FFolder = pattern;
  FSocketPath = FFolder + "/bus";
  FListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, FSocketPath.c_str(), sizeof address.sun_path - 1);
  if (bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(FListener, 4) != 0)
    throw std::runtime_error("the fake logind cannot listen");
  FStop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
    FHadAddress = true;
    FPreviousAddress = previous;
  }
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + FSocketPath).c_str(), 1);
  FThread = std::thread([this] { Serve(); });
}

// FStopping is set under the lock before the eventfd is written, so the thread, waking in Sleep,
// is sure to see it; the join comes before the descriptors it polls are closed.
TFakeLogind::~TFakeLogind() {
  {
    std::lock_guard lock(FLock);
    FStopping = true;
  }
  const uint64_t one = 1;
  if (write(FStop, &one, sizeof one) < 0) {
  }
  FThread.join();
  if (FHadAddress)
    setenv("DBUS_SYSTEM_BUS_ADDRESS", FPreviousAddress.c_str(), 1);
  else
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  for (const int fd : {FListener, FStop, FLockEnd})
    if (fd >= 0) close(fd);
  std::filesystem::remove_all(FFolder);
}

bool TFakeLogind::WaitForCalls(size_t count, std::chrono::milliseconds time) {
  std::unique_lock lock(FLock);
  return FChanged.wait_for(lock, time, [&] { return FCalls.size() >= count; });
}

std::vector<std::string> TFakeLogind::LastCall() {
  std::lock_guard lock(FLock);
  return FCalls.empty() ? std::vector<std::string>{} : FCalls.back();
}

// Only raises the count and wakes the thread, which answers the oldest Inhibit call still waiting
// on its current connection or, if none waits, keeps the answer for the next one there.
void TFakeLogind::Answer() {
  {
    std::lock_guard lock(FLock);
    ++FAnswers;
  }
  const uint64_t one = 1;
  if (write(FStop, &one, sizeof one) < 0) {
  }
}

// Two waits, each up to time: first for a lock to be handed out, then for its write ends to close;
// the fake drops its own write end right after sending, so only the client's copies keep the pipe
// open.
bool TFakeLogind::WaitForRelease(std::chrono::milliseconds time) {
  int end;
  {
    std::unique_lock lock(FLock);
    if (!FChanged.wait_for(lock, time, [&] { return FLockEnd >= 0; })) return false;
    end = FLockEnd;
  }
  pollfd wait{end, POLLIN, 0};
  // Every write end closed: the read end reports the hang-up.
  return poll(&wait, 1, static_cast<int>(time.count())) == 1 && (wait.revents & POLLHUP);
}

// Waits for the client or a word from the test; false when the fake is to stop.
bool TFakeLogind::Sleep() {
  uint64_t signals = 0;
  while (read(FStop, &signals, sizeof signals) > 0) {
  }
  std::lock_guard lock(FLock);
  return !FStopping;
}

void TFakeLogind::Serve() {
  for (;;) {
    pollfd waits[2] = {{FListener, POLLIN, 0}, {FStop, POLLIN, 0}};
    poll(waits, 2, -1);
    if (!Sleep()) return;
    // A wake-up from FStop alone, such as an Answer with no client connected, just goes back to
    // waiting.
    if (!(waits[0].revents & POLLIN)) continue;
    const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ServeClient(client);
    close(client);
  }
}

void TFakeLogind::ServeClient(int client) {
  std::string buffer;
  bool authenticated = false;
  std::vector<uint32_t> waiting;  // Inhibit calls not answered yet
  // Answers asked for before this client connected are never counted for it.
  size_t answered;
  {
    std::lock_guard lock(FLock);
    answered = FAnswers;
  }
  uint32_t serial = 1;
  for (;;) {
    pollfd waits[2] = {{client, POLLIN, 0}, {FStop, POLLIN, 0}};
    poll(waits, 2, -1);
    if (!Sleep()) return;
    if (waits[0].revents & (POLLIN | POLLHUP)) {
      char chunk[4096];
      const ssize_t n = read(client, chunk, sizeof chunk);
      if (n <= 0) return;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    // The handshake is line-based and ends with BEGIN; bytes after BEGIN in the same read stay in
    // buffer and are parsed by the message loop below in the same pass.
    while (!authenticated) {
      const size_t end = buffer.find("\r\n");
      if (end == std::string::npos) break;
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 2);
      // A D-Bus client sends one nul byte before its first line, and that byte arrives glued to
      // the line.
      if (!line.empty() && line[0] == '\0') line.erase(0, 1);
      std::string reply;
      if (line.rfind("AUTH EXTERNAL ", 0) == 0 || line.rfind("DATA", 0) == 0)
        reply = "OK 0123456789abcdef0123456789abcdef\r\n";
      else if (line == "AUTH EXTERNAL")
        reply = "DATA\r\n";
      else if (line == "NEGOTIATE_UNIX_FD")
        reply = "AGREE_UNIX_FD\r\n";
      else if (line == "BEGIN")
        authenticated = true;
      else
        reply = "REJECTED EXTERNAL\r\n";
      if (!reply.empty() && !SendAll(client, reply)) return;
    }
    while (authenticated) {
      const size_t size = MessageSize(buffer);
      if (size == 0) break;
      const TMessage m = Parse(buffer.substr(0, size));
      buffer.erase(0, size);
      if (m.Type != MethodCall) continue;
      // Hello is answered with the unique name; calls other than Hello and Inhibit get no reply.
      if (m.Member == "Hello" &&
          !SendAll(client, Return(serial++, m.Serial, "org.freedesktop.DBus", "s", ":1.42")))
        return;
      if (m.Member == "Inhibit") {
        waiting.push_back(m.Serial);
        std::lock_guard lock(FLock);
        FCalls.push_back(m.Strings);
        FChanged.notify_all();
      }
    }
    std::unique_lock lock(FLock);
    // Each answer beyond those already given, while an Inhibit waits, gets a fresh pipe; the
    // previous lock's read end is closed, so WaitForRelease always watches the newest lock.
    while (!waiting.empty() && FAnswers > answered) {
      ++answered;
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) return;
      if (FLockEnd >= 0) close(FLockEnd);
      FLockEnd = ends[0];
      FChanged.notify_all();
      lock.unlock();
      const bool sent = SendAll(client, Return(serial++, waiting.front(), ":1.1", "h", ""), ends[1]);
      // The fake's copy of the write end is closed at once, so only the client's copy keeps the
      // lock alive.
      close(ends[1]);
      waiting.erase(waiting.begin());
      if (!sent) return;
      lock.lock();
    }
  }
}

}  // namespace movarix::test
