#include "bots/uBotRow.h"

#include "bots/uLichessBot.h"
#include "process/uPipedExternalApplication.h"
#include "util/uFormat.h"

namespace movarix {

namespace {

constexpr uint32_t RGB(uint32_t r, uint32_t g, uint32_t b) {
  return r | (g << 8) | (b << 16);
}

struct TStateLook {
  const char* Text;
  TBotTint Tint;
};

constexpr TStateLook StateLooks[] = {
    {"\u2013", btNone},              // bsNone
    {"Trying to log on", btOrange},  // bsTryingStart
    {"Failed to start", btRed},      // bsStartFailed
    {"", btNone},                    // bsLetterFailed
    {"Running", btGreen},            // bsStarted
    {"Stopped", btNone},             // bsStopped
};

void Append(std::string& text, const char* part) {
  if (!text.empty()) text += " | ";
  text += part;
}

// A counter, tinted only when it is not zero.
TBotCell IntegerCell(uint64_t value, TBotTint tintWhenSet = btNone) {
  return TBotCell::OfInteger(value, value != 0 ? tintWhenSet : btNone);
}

TBotCell TextCell(std::string text, TBotTint tint = btNone) {
  return TBotCell::OfText(std::move(text), tint);
}

}  // namespace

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

std::string BotStatusText(const TLichessBot& bot, TBotTint& tint) {
  const TBotState state = bot.State();
  const TStateLook look = state <= bsStopped ? StateLooks[state] : TStateLook{"", btNone};
  std::string text = look.Text;
  tint = look.Tint;
  if (bot.RequiredStart()) {
    Append(text, "Scheduled to start");
    tint = btYellowGreen;
  }
  if (bot.RequiredStop()) {
    Append(text, "Scheduled to stop");
    tint = btYellow;
  }
  return text;
}

TBotCell BotCell(const TLichessBot& bot, int32_t rowIndex, int32_t colIndex) {
  TPipedExternalApplication& application = bot.ExternalApplication();
  const bool noProcess = application.Handle() == InvalidProcessHandle;
  switch (colIndex) {
    case bcNumber:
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
      return noProcess ? TextCell("N/A") : IntegerCell(bot.AllocatedMemoryPeak());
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
      if (exitCode == StillActive) return TextCell("?");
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
    default:
      return TBotCell{};
  }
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
