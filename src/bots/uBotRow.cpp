/*
 * Turns one bot and one grid column into a typed TBotCell: an integer, float, date-time or text,
 * plus a tint. It also renders cells and status lines as text. BotCell reads the bot and picks the
 * value and tint by column. BotStatusText builds the status column from the bot's state and
 * pending requests. BotCellText and PrintableText turn a cell into regional text that stays on one
 * line. BotTintColor maps a tint to a packed colour value.
 */
#include "bots/uBotRow.h"

#include "bots/uLichessBot.h"
#include "process/uPipedExternalApplication.h"
#include "util/uFormat.h"

namespace movarix {

namespace {

constexpr uint32_t RGB(uint32_t r, uint32_t g, uint32_t b) {
  // Packs red into the low byte, so RGB(0xFF, 0xA5, 0x00) is 0x00A5FF.
  return r | (g << 8) | (b << 16);
}

struct TStateLook {
  const char* Text;
  TBotTint Tint;
};

// Indexed by TBotState, so its rows must stay in the order of that enum's values up to bsStopped.
constexpr TStateLook StateLooks[] = {
    {"\u2013", btNone},              // bsNone
    {"Trying to log on", btOrange},  // bsTryingStart
    {"Failed to start", btRed},      // bsStartFailed
    {"", btNone},                    // bsLetterFailed
    {"Running", btGreen},            // bsStarted
    {"Stopped", btNone},             // bsStopped
};

void Append(std::string& text, const char* part) {
  // The first part goes in bare, and later parts follow " | ", e.g. "Running | Scheduled to stop".
  if (!text.empty()) text += " | ";
  text += part;
}

// A counter, tinted only when it is not zero.
TBotCell IntegerCell(uint64_t value, TBotTint tintWhenSet = btNone) {
  // A zero count keeps the default look, so for example a bot with no errors is not shown in red.
  return TBotCell::OfInteger(value, value != 0 ? tintWhenSet : btNone);
}

TBotCell TextCell(std::string text, TBotTint tint = btNone) {
  return TBotCell::OfText(std::move(text), tint);
}

}  // namespace

// Each factory fills only the fields of its kind; the others keep their defaults, which matters
// because operator== compares every field.
TBotCell TBotCell::OfInteger(uint64_t value, TBotTint tint) {
  TBotCell cell;
  cell.Kind = bvInteger;
  cell.Integer = value;
  cell.Tint = tint;
  return cell;
}

TBotCell TBotCell::OfFloat(double value) {
  TBotCell cell;
  cell.Kind = bvFloat;
  cell.Float = value;
  return cell;
}

TBotCell TBotCell::OfDateTime(double value) {
  // Stored in Float like a float; only Kind tells BotCellText and the JSON output to format it as
  // a date and time.
  TBotCell cell = OfFloat(value);
  cell.Kind = bvDateTime;
  return cell;
}

TBotCell TBotCell::OfText(std::string text, TBotTint tint) {
  TBotCell cell;
  cell.Kind = bvText;
  cell.Text = std::move(text);
  cell.Tint = tint;
  return cell;
}

uint32_t BotTintColor(TBotTint tint) {
  switch (tint) {
    case btBlue:
      return RGB(0x00, 0x00, 0xFF);
    case btGreen:
      return RGB(0x00, 0x80, 0x00);
    case btOrange:
      return RGB(0xFF, 0xA5, 0x00);
    case btRed:
      return RGB(0xFF, 0x00, 0x00);
    case btYellow:
      return RGB(0xFF, 0xFF, 0x00);
    case btYellowGreen:
      return RGB(0x9A, 0xCD, 0x32);
    case btNone:
      break;
  }
  return 0x1FFFFFFF;
}

std::string BotStatusText(const TLichessBot& bot, TBotTint& tint, bool countdown) {
  const TBotState state = bot.State();
  // States past bsStopped have no row in StateLooks and get an empty, untinted text instead of
  // reading past the table.
  TStateLook look = state <= bsStopped ? StateLooks[state] : TStateLook{"", btNone};
  // A stop under way overrides the state's own text and tint.
  if (bot.Stopping()) look = {"Stopping", btYellow};
  std::string text = look.Text;
  tint = look.Tint;
  // Only a failed start can carry a resource shortage, appended after "Failed to start".
  if (state == bsStartFailed) {
    const std::string shortage = bot.ResourceFailure();
    if (!shortage.empty()) Append(text, shortage.c_str());
  }
  if (bot.RequiredStart()) {
    Append(text, "Scheduled to start");
    // Tints are assigned in order, so a pending stop below overrides this yellow-green; the limit
    // reason never changes the tint.
    tint = btYellowGreen;
    // wait > 0 also keeps StartWaitText from ever seeing zero or a negative value.
    if (const int64_t wait = bot.StartDelayLeftMs(); countdown && wait > 0)
      Append(text, StartWaitText(wait).c_str());
  }
  if (bot.RequiredStop()) {
    Append(text, "Scheduled to stop");
    tint = btYellow;
  }
  if (const std::string reason = bot.LimitReason(); !reason.empty()) Append(text, reason.c_str());
  return text;
}

TBotCell BotCell(const TLichessBot& bot, int32_t rowIndex, int32_t colIndex) {
  TPipedExternalApplication& application = bot.ExternalApplication();
  // Looked up once; both the initialization time and exit code columns use it to show "N/A" when
  // there is no process.
  const bool noProcess = application.Handle() == InvalidProcessHandle;
  switch (colIndex) {
    case bcNumber:
      // Widened before adding 1, so row 0 is shown as 1.
      return IntegerCell(static_cast<uint64_t>(rowIndex) + 1);
    case bcName:
      return TextCell(bot.Name());
    case bcConfigurationPath:
      return TextCell(bot.FileName());
    case bcModified:
      return TBotCell::OfDateTime(bot.FileDateTime());
    case bcSize:
      return IntegerCell(bot.FileSize());
    case bcMemory:
      // Unlike the metrics gauge, memory is shown only while the bot counts as running; otherwise
      // the cell is text.
      return bot.Running() ? IntegerCell(bot.Memory()) : TextCell("N/A");
    case bcInitializationTime:
      return noProcess ? TextCell("N/A") : TBotCell::OfFloat(bot.InitializationTime().ToMilliseconds());
    case bcStatus: {
      TBotTint tint = btNone;
      std::string text = BotStatusText(bot, tint);
      return TextCell(std::move(text), tint);
    }
    case bcExitCode: {
      if (noProcess) return TextCell("N/A");
      const uint32_t exitCode = application.ExitCode();
      // An exit code equal to StillActive means the process has not ended, shown as "?".
      if (exitCode == StillActive) return TextCell("?");
      // The number is followed by " h".
      return TextCell(NumberText(exitCode, 0, osRegional, 16) + " h");
    }
    case bcValueErrors:
      return IntegerCell(bot.ValueErrorCount(), btRed);
    case bcErrors:
      return IntegerCell(bot.ErrorCount(), btRed);
    case bcFails:
      return IntegerCell(bot.FailCount(), btRed);
    case bcQueuedGames:
      return IntegerCell(bot.QueuedGames(), btBlue);
    case bcUsedGames:
      return IntegerCell(bot.UsedGames(), btBlue);
    case bcPlayedGames:
      return IntegerCell(bot.PlayedGames(), btBlue);
    case bcAccount:
      return TextCell(bot.Account());
    case bcWon:
      return IntegerCell(bot.RunResults().Won);
    case bcLost:
      return IntegerCell(bot.RunResults().Lost);
    case bcDrawn:
      return IntegerCell(bot.RunResults().Drawn);
    case bcScore: {
      const double score = bot.AllTimeResults().ScorePercent();
      // A negative score means there are no games to score, shown as "N/A".
      return score < 0 ? TextCell("N/A") : TBotCell::OfFloat(score);
    }
    default:
      // An unknown column gives an empty cell, which BotCellText renders as "".
      return TBotCell{};
  }
}

std::string StartWaitText(int64_t milliseconds) {
  // Rounds up to whole seconds before formatting: 1 ms and 1000 ms both give 1000, and 1001 ms
  // gives 2000.
  return "in " + TimeSpanText(tdMinutes, 0, false, osRegional, (milliseconds + 999) / 1000 * 1000);
}

std::string PrintableText(const std::string& text) {
  static const std::string replacement = "\uFFFD";
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: under 0x80 is 1, 110xxxxx is 2, 1110xxxx is 3,
    // 11110xxx is 4, and anything else, including a stray continuation byte, is 0 and invalid.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text is invalid.
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k)
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    // Overlong forms and surrogates are not UTF-8 either.
    if (valid && length == 2) valid = c >= 0xC2;
    if (valid && length == 3) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      // Rejects overlong three-byte forms after 0xE0 and surrogate code points after 0xED.
      valid = !(c == 0xE0 && next < 0xA0) && !(c == 0xED && next >= 0xA0);
    }
    if (valid && length == 4) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      // Rejects overlong forms after 0xF0 and code points above U+10FFFF, both after 0xF4 and for
      // lead bytes over 0xF4.
      valid = c <= 0xF4 && !(c == 0xF0 && next < 0x90) && !(c == 0xF4 && next >= 0x90);
    }
    // ASCII control characters and DEL are replaced even though they are valid UTF-8.
    if (!valid || (length == 1 && (c < 0x20 || c == 0x7F))) {
      result += replacement;
      // An invalid sequence advances by one byte only, so resynchronizing can produce several
      // replacements: 0xC0 0x80 is an overlong form whose 0x80 then has no lead byte, giving two
      // U+FFFD.
      i += valid ? length : 1;
      continue;
    }
    result.append(text, i, length);
    i += length;
  }
  return result;
}

std::string BotCellText(const TBotCell& cell) {
  switch (cell.Kind) {
    case bvInteger:
      return NumberText(cell.Integer, 0, osRegional);
    case bvFloat:
      return FloatText(osRegional, cell.Float);
    case bvDateTime:
      return DateTimeText(0, osRegional, cell.Float);
    case bvText:
      return cell.Text;
    case bvEmpty:
      break;
  }
  return std::string();
}

}  // namespace movarix
