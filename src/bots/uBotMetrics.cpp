/*
 * Renders the bots' monitoring figures as Prometheus exposition text and keeps a file on disk
 * holding the latest render. BotMetricsText walks the bots once per metric family: first a state
 * sample per bot, then each entry of BotFigures, then program-wide counts by activity and the
 * restart total. TBotMetricsFile remembers the text it last wrote (FWritten) and the change count
 * it wrote for (FWrittenChanges). Update skips rendering when neither has changed and the file
 * still looks intact. Write replaces the file through a temporary file and a rename.
 */
#include "bots/uBotMetrics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>

#include "bots/uBotStatus.h"
#include "bots/uLichessBot.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

// A figure with one value per bot.
struct TBotFigure {
  // Metric name, written both on the HELP and TYPE lines and at the start of every sample of the
  // family.
  const char* Name;
  const char* Type;
  const char* Help;
  // Reads the figure's value from a bot; called only for bots that pass Known.
  uint64_t (*Value)(const TLichessBot& bot);
  // Whether the bot has the figure; every bot has it without.
  bool (*Known)(const TLichessBot& bot) = nullptr;
};

// The results of games count once the bot has named its account.
bool AccountKnown(const TLichessBot& bot) {
  // An empty account name means the bot has not reported one yet, so its win, loss and draw
  // samples are left out rather than shown as 0.
  return !bot.Account().empty();
}

// Emitted in this order after the state family; entries without Known get one sample for every
// bot.
constexpr TBotFigure BotFigures[] = {
    {"movarix_bot_memory_bytes", "gauge",
     "Resident memory of the bot's process tree at the last sample; 0 while it does not run.",
     [](const TLichessBot& bot) -> uint64_t {
       // From the state, which costs no look at the process.
       const TBotState state = bot.State();
       // A starting, running or stopping bot may still have a process, so its sampled memory is
       // reported; in every other state the gauge reads 0.
       return state == bsStarted || state == bsTryingStart || bot.Stopping() ? bot.Memory() : 0;
     }},
    {"movarix_bot_value_errors_total", "counter", "Value errors the bot reported.",
     [](const TLichessBot& bot) -> uint64_t { return bot.ValueErrorCount(); }},
    {"movarix_bot_errors_total", "counter", "Errors the bot reported.",
     [](const TLichessBot& bot) -> uint64_t { return bot.ErrorCount(); }},
    {"movarix_bot_fails_total", "counter", "Times the bot's process ended after it had connected.",
     [](const TLichessBot& bot) -> uint64_t { return bot.FailCount(); }},
    {"movarix_bot_starts_total", "counter", "Starts of the bot's process.",
     [](const TLichessBot& bot) -> uint64_t { return bot.StartCount(); }},
    {"movarix_bot_queued_games", "gauge", "Games the bot has queued.",
     [](const TLichessBot& bot) -> uint64_t { return bot.QueuedGames(); }},
    {"movarix_bot_used_games", "gauge", "Games the bot is playing.",
     [](const TLichessBot& bot) -> uint64_t { return bot.UsedGames(); }},
    {"movarix_bot_played_games_total", "counter", "Games the bot has played.",
     [](const TLichessBot& bot) -> uint64_t { return bot.PlayedGames(); }},
    {"movarix_bot_games_won_total", "counter", "Games the bot's account has won since the program started.",
     [](const TLichessBot& bot) -> uint64_t { return bot.RunResults().Won; }, AccountKnown},
    {"movarix_bot_games_lost_total", "counter", "Games the bot's account has lost since the program started.",
     [](const TLichessBot& bot) -> uint64_t { return bot.RunResults().Lost; }, AccountKnown},
    {"movarix_bot_games_drawn_total", "counter", "Games the bot has drawn since the program started.",
     [](const TLichessBot& bot) -> uint64_t { return bot.RunResults().Drawn; }, AccountKnown},
};

// Writes the two comment lines that must precede a family's samples, e.g. "# HELP movarix_bots The
// bots by state." then "# TYPE movarix_bots gauge".
void AppendFamily(std::string& out, const char* name, const char* type, const char* help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// name{labels,extra} value
void AppendSample(std::string& out, const char* name, std::string_view labels, std::string_view extra,
                  uint64_t value) {
  // extra, when not empty, starts with its own comma, so labels plus extra form one label list,
  // e.g. movarix_bot_state{bot="a",state="running"} 1.
  out += name;
  out += '{';
  out += labels;
  out += extra;
  out += "} ";
  // 24 chars hold the 20 decimal digits of the largest uint64_t, so to_chars cannot run out of
  // room here.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  out += '\n';
}

}  // namespace

// Invalid UTF-8 is replaced first, then the three characters the label syntax reserves are
// escaped, e.g. a"b\c becomes a\"b\\c and a line feed becomes the two characters \n.
std::string MetricLabelValue(std::string_view text) {
  std::string value;
  for (const char c : ValidUtf8Text(text)) {
    if (c == '\\' || c == '"') {
      value += '\\';
      value += c;
    } else if (c == '\n') {
      value += "\\n";
    } else {
      value += c;
    }
  }
  return value;
}

// Each bot's bot="…" label is built once and reused by every family, and the six ,state="…"
// suffixes are built once. The order labels[i] == bots[i] must hold.
std::string BotMetricsText(const std::vector<TLichessBot*>& bots) {
  std::vector<std::string> labels;
  labels.reserve(bots.size());
  size_t labelBytes = 0;
  for (const TLichessBot* bot : bots) {
    labels.push_back("bot=\"" + MetricLabelValue(bot->Name()) + "\"");
    labelBytes += labels.back().size();
  }
  std::array<std::string, BotActivityCount> states;
  for (size_t a = 0; a < states.size(); ++a)
    states[a] = std::string(",state=\"") + BotActivityNames[a] + "\"";
  std::string text;
  // Rough size estimate so that most renders need no reallocation; it does not limit the output.
  text.reserve(2048 + bots.size() * 1024 + labelBytes * 16);
  AppendFamily(
      text, "movarix_bot_state", "gauge",
      "The bot's state (label state: running, starting, stopping, scheduled, failed or idle); always 1.");
  for (size_t i = 0; i < bots.size(); ++i)
    AppendSample(text, "movarix_bot_state", labels[i], states[BotActivity(*bots[i])], 1);
  for (const TBotFigure& figure : BotFigures) {
    AppendFamily(text, figure.Name, figure.Type, figure.Help);
    for (size_t i = 0; i < bots.size(); ++i)
      if (!figure.Known || figure.Known(*bots[i]))
        AppendSample(text, figure.Name, labels[i], {}, figure.Value(*bots[i]));
  }
  AppendFamily(text, "movarix_bots", "gauge", "The bots by state.");
  const TBotActivityCounts counts = CountBotActivities(bots);
  for (size_t a = 0; a < states.size(); ++a)
    AppendSample(text, "movarix_bots", std::string_view(states[a]).substr(1), {}, counts[a]);
  uint64_t restarts = 0;
  for (const TLichessBot* bot : bots)
    restarts += bot->StartCount() > 1 ? bot->StartCount() - 1 : 0;
  AppendFamily(text, "movarix_restarts_total", "counter", "Starts of bots that had been started before.");
  // A program-wide value, so the sample has no label braces.
  text += "movarix_restarts_total " + std::to_string(restarts) + "\n";
  return text;
}

TBotMetricsFile::TBotMetricsFile(std::string fileName) : FFileName(std::move(fileName)) {}

// Compares sizes only, so a replacement file of the same length counts as still held.
bool TBotMetricsFile::HoldsWritten() const {
  // A file that was removed or replaced by someone else is written again.
  struct stat st {};
  // FWritten is empty before the first successful write and after a failed one, so both cases
  // report false and force a write.
  return !FWritten.empty() && stat(FFileName.c_str(), &st) == 0 &&
         static_cast<size_t>(st.st_size) == FWritten.size();
}

std::string TBotMetricsFile::Update(const std::vector<TLichessBot*>& bots, uint64_t changeCount) {
  // A matching count alone is not enough; if the file vanished, the text is rendered and written
  // again.
  if (FWrittenChanges == changeCount && HoldsWritten()) return {};
  std::string failure = Write(BotMetricsText(bots));
  // A failure forgets the count, so the next call retries even if nothing changed.
  FWrittenChanges = failure.empty() ? std::optional(changeCount) : std::nullopt;
  return failure;
}

std::string TBotMetricsFile::Write(const std::string& text) {
  // Same text and intact file: no write. A changed text is written even if the file looks intact.
  if (text == FWritten && HoldsWritten()) return {};
  // Cleared before touching the disk, so any failure below leaves HoldsWritten false and the next
  // call writes again.
  FWritten.clear();
  // Beside the file, so that the rename replaces it in one step; a collector reading "*.prom" skips it.
  const std::string temporary = FFileName + ".tmp";
  // O_TRUNC discards a temporary file left by an earlier interrupted attempt.
  const int handle = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (handle < 0) return EIOException(temporary, errno).Message();
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(handle, text.data() + done, text.size() - done);
    // A write interrupted by a signal is retried without counting anything as written.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      const int error = written < 0 ? errno : ENOSPC;
      close(handle);
      unlink(temporary.c_str());
      return EIOException(temporary, error).Message();
    }
    done += static_cast<size_t>(written);
  }
  // If close fails, the rename is skipped, so a possibly incomplete temporary file never replaces
  // the real one. Both failures remove the temporary file.
  if (close(handle) != 0 || rename(temporary.c_str(), FFileName.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return EIOException(FFileName, error).Message();
  }
  // Recorded only after the rename succeeds, so FWritten always matches what the file at FFileName
  // held when it was written.
  FWritten = text;
  return {};
}

}  // namespace movarix
