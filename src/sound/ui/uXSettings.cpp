/*
 * Parses the XSETTINGS property bytes to find one string setting: a header whose first byte gives
 * the byte order, then a count and that many records of type, name and value. TReader moves
 * through the bytes and fails rather than read past the end. XSettingsString stops at the first
 * string record with the wanted name; DesktopXSetting finds the settings manager's window and
 * reads the property from it.
 */
#include "sound/ui/uXSettings.h"

#include <cstdint>

#include "log/ui/uX11.h"

namespace movarix {

namespace {

// Reads the numbers of the settings in the byte order they were written in, never past the end.
class TReader {
 public:
  TReader(std::string_view bytes, bool bigEndian) : FBytes(bytes), FBigEndian(bigEndian) {}
  bool Skip(size_t count) {
    // Comparing with the remaining bytes, not FPos + count, keeps a huge count from overflowing.
    if (count > FBytes.size() - FPos) return Fail();
    FPos += count;
    return true;
  }
  bool Number(size_t size, uint32_t& value) {
    if (size > FBytes.size() - FPos) return Fail();
    value = 0;
    for (size_t i = 0; i < size; ++i) {
      // Big-endian data is read from the first byte, little-endian from the last; bytes 01 02 give
      // 0x0102 and 0x0201 respectively.
      const auto byte = static_cast<uint8_t>(FBytes[FPos + (FBigEndian ? i : size - 1 - i)]);
      value = value << 8 | byte;
    }
    FPos += size;
    return true;
  }
  // count bytes, then the padding to a multiple of 4.
  bool Text(size_t count, std::string_view& text) {
    if (count > FBytes.size() - FPos) return Fail();
    text = FBytes.substr(FPos, count);
    return Skip(count + (4 - count % 4) % 4);
  }

 private:
  bool Fail() {
    // Moving to the end makes every later read fail too.
    FPos = FBytes.size();
    return false;
  }
  std::string_view FBytes;
  bool FBigEndian;
  size_t FPos = 0;
};

enum TSettingType : uint8_t { stInteger, stString, stColor };

}  // namespace

std::string XSettingsString(std::string_view settings, std::string_view name) {
  if (settings.empty()) return {};
  TReader reader(settings, settings[0] != 0);
  uint32_t count = 0;
  // Skips the byte-order word and the serial, then reads the number of settings.
  if (!reader.Skip(4) || !reader.Skip(4) || !reader.Number(4, count)) return {};
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t type = 0, nameLength = 0, length = 0;
    std::string_view settingName, value;
    // Each record: type, one unused byte, name length, padded name, a four-byte serial.
    if (!reader.Number(1, type) || !reader.Skip(1) || !reader.Number(2, nameLength) ||
        !reader.Text(nameLength, settingName) || !reader.Skip(4))
      return {};
    switch (type) {
      case stInteger:
        if (!reader.Skip(4)) return {};
        break;
      case stString:
        if (!reader.Number(4, length) || !reader.Text(length, value)) return {};
        if (settingName == name) return std::string(value);
        break;
      case stColor:
        if (!reader.Skip(8)) return {};
        break;
      // An unknown type has an unknown length, so the rest cannot be walked.
      default:
        return {};
    }
  }
  return {};
}

std::string DesktopXSetting(std::string_view name) {
  const uint32_t manager = ScreenSelectionOwner("_XSETTINGS_S");
  if (manager == 0) return {};
  return XSettingsString(WindowProperty(manager, "_XSETTINGS_SETTINGS"), name);
}

}  // namespace movarix
