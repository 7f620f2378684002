/*
 * Tests the settings store TDIniFile. The on-disk layout is checked byte for byte: a byte-order
 * mark, CR LF line ends and a blank line before each section. Other tests cover parsing of
 * hand-written, unreadable and damaged files and the typed helpers, which read or write through
 * one function chosen by a save flag. Registered routines are replayed on registering,
 * unregistering, ReadWriteAll and a change of file name. IniTest gives each test its own temporary
 * folder. Tests that check messages install a recording common output and reset it to nullptr
 * before that output goes away.
 */
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <regex>
#include <sstream>

#include "log/RecordingOutput.h"
#include "log/uFileReportToLog.h"
#include "log/uMessages.h"
#include "settings/uDIniFile.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;

const std::string Bom = "\xEF\xBB\xBF";

class IniTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder. If it fails, the
  // ASSERT ends the test before Path can point anywhere.
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "ini_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
  }
  // Removes the folder with everything the test left in it, including kept copies of damaged
  // files.
  void TearDown() override { fs::remove_all(FDir); }

  std::string Path(const std::string& name) const { return (fs::path(FDir) / name).string(); }

  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

  std::string FDir;
};

// One WriteString call: used both for the layout cases and for the writes that must be refused.
struct TWrite {
  std::string Section, Ident, Value;
};

TEST_F(IniTest, WritesTheExactLayout) {
  struct TCase {
    std::vector<TWrite> Writes;
    std::vector<std::string> EmptiedSections;
    std::string Bytes;  // after the byte-order mark
  };
  // A CR LF comes before every section header, so the text starts with an empty line and sections
  // are separated by one. The mark is added only in the file. An emptied section keeps its header
  // but loses its keys. Blanks and characters such as ";" and "[" inside names and values are
  // stored as given.
  const TCase cases[] = {
      {{{"A", "b", "c"}}, {}, "\r\n[A]\r\nb=c\r\n"},
      {{{"A", "b", "c"}, {"B", "d", "e"}, {"A", "f", ""}}, {}, "\r\n[A]\r\nb=c\r\nf=\r\n\r\n[B]\r\nd=e\r\n"},
      {{{"A", " k ", " v = w "}, {"a", ";x", "[y]"}}, {}, "\r\n[A]\r\n k = v = w \r\n\r\n[a]\r\n;x=[y]\r\n"},
      {{{"A", "b", "c"}, {"B", "d", "e"}}, {"A"}, "\r\n[A]\r\n\r\n[B]\r\nd=e\r\n"},
      {{{"A", "b", "c"}, {"B", "d", "e"}}, {"B"}, "\r\n[A]\r\nb=c\r\n\r\n[B]\r\n"},
  };
  for (const TCase& c : cases) {
    const std::string path = Path("layout.ini");
    fs::remove(path);
    {
      TDIniFile ini(path);
      // Reading a key of a file that does not exist gives the default.
      EXPECT_EQ(ini.ReadString("A", "b", "default"), "default");
      for (const TWrite& w : c.Writes)
        ini.WriteString(w.Section, w.Ident, w.Value);
      for (const std::string& s : c.EmptiedSections)
        ini.EmptySection(s);
      // Writes leave the store unsaved until Save succeeds.
      EXPECT_FALSE(ini.FileSaved());
      EXPECT_EQ(ini.AsString(), c.Bytes);
      EXPECT_TRUE(ini.Save());
      EXPECT_TRUE(ini.FileSaved());
    }
    // The saved file is the mark followed by exactly the text AsString gave.
    EXPECT_EQ(ReadBytes(path), Bom + c.Bytes) << c.Bytes;
  }
}

TEST_F(IniTest, ParsesLinesAsWrittenAndKeepsTheirOrder) {
  struct TCase {
    std::string Input;
    std::string AsString;
  };
  // "[Sec" without a closing bracket still names section "Sec", and "[T]]" loses one "]" to become
  // "T]". "[]" is a section with an empty name, and "=v" is a key with an empty name. A line
  // without "=" becomes a key with an empty value.
  const TCase cases[] = {
      {"[A]\r\nb=c\r\n", "\r\n[A]\r\nb=c\r\n"},
      // CR, LF and CR LF all end lines; empty lines vanish; lines before the first section are dropped.
      {"x=1\r[A]\nb=c\r\n\r\n\nd=e", "\r\n[A]\r\nb=c\r\nd=e\r\n"},
      // Blanks around "=" belong to name and value; only the first "=" splits; no comment syntax.
      {"[A]\n a = b=c \n;note\nplain", "\r\n[A]\r\n a = b=c \r\n;note=\r\nplain=\r\n"},
      // An opening bracket without a closing one names a section; only one final "]" is taken off.
      {"[Sec\nk=v\n[T]]\n[]\n=v", "\r\n[Sec]\r\nk=v\r\n\r\n[T]]\r\n\r\n[]\r\n=v\r\n"},
      // Letter case makes different sections; a repeated name opens another section.
      {"[A]\nk=1\n[a]\nk=2\n[A]\nk=3", "\r\n[A]\r\nk=1\r\n\r\n[a]\r\nk=2\r\n\r\n[A]\r\nk=3\r\n"},
  };
  for (const TCase& c : cases) {
    TDIniFile ini;
    ini.ParseString(c.Input);
    EXPECT_EQ(ini.AsString(), c.AsString) << c.Input;
  }
  TDIniFile ini;
  // Lookups stop at the first match. ReadString("A", "k") finds the first [A] and gives "1". The
  // third section, index 2, keeps both of its k lines, "3" at index 0 and "4" at index 1.
  ini.ParseString("[A]\nk=1\n[a]\nk=2\n[A]\nk=3\nk=4");
  EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
  EXPECT_EQ(ini.ReadString("a", "k", ""), "2");
  EXPECT_EQ(ini.GetSectionIndex("a"), 1);
  EXPECT_EQ(ini.GetValueIndex(2, "k"), 0);
  EXPECT_EQ(ini.GetKeyValue(2, 1), "4");
  // An index outside the sections gives an empty name rather than an error.
  EXPECT_EQ(ini.GetSectionName(-1), "");
  std::vector<std::string> lines = {"old"};
  // ReadSection replaces the vector's content with name=value lines, and a missing section leaves
  // the vector empty.
  ini.ReadSection("A", lines);
  EXPECT_EQ(lines, std::vector<std::string>{"k=1"});
  ini.ReadSection("missing", lines);
  EXPECT_TRUE(lines.empty());
}

TEST_F(IniTest, DeletionsFindTheFirstMatchAndMarkTheFileUnsaved) {
  TDIniFile ini;
  ini.ParseString("[A]\na=1\nb=2\n[B]\nc=3\n[A]\nd=4");
  // Parsing leaves the store saved, and deletions that find nothing leave it saved.
  EXPECT_TRUE(ini.FileSaved());
  ini.DeleteValue("A", "missing");
  ini.DeleteSection("missing");
  ini.EmptySection("missing");
  EXPECT_TRUE(ini.FileSaved());
  ini.DeleteValue("A", "a");
  EXPECT_FALSE(ini.FileSaved());
  // Deleting a section removes only the first one of that name. After the next call, the later [A]
  // remains.
  ini.DeleteSection("B");
  EXPECT_EQ(ini.AsString(), "\r\n[A]\r\nb=2\r\n\r\n[A]\r\nd=4\r\n");
  ini.DeleteSection("A");
  EXPECT_EQ(ini.AsString(), "\r\n[A]\r\nd=4\r\n");
  EXPECT_EQ(ini.SectionCount(), 1);
}

// Writes the value with RWNum, checks the stored text and reads it back into a different variable.
template <class T>
void ExpectNumRoundTrip(T value, const std::string& text) {
  // The save flag true writes and false reads. The variable read into starts at a value different
  // from the expected one (2 when the value is 1, otherwise 1), so the test fails if the read
  // leaves it unchanged.
  TDIniFile ini;
  ini.RWNum("S", "k", value, true);
  EXPECT_EQ(ini.ReadString("S", "k", "?"), text) << typeid(T).name();
  T read = value == T(1) ? T(2) : T(1);
  ini.RWNum("S", "k", read, false);
  EXPECT_EQ(read, value) << text;
}

TEST_F(IniTest, NumbersRoundTripInTheirFixedForm) {
  ExpectNumRoundTrip<int8_t>(-128, "-128");
  ExpectNumRoundTrip<uint8_t>(255, "255");
  ExpectNumRoundTrip<int16_t>(-32768, "-32768");
  ExpectNumRoundTrip<uint16_t>(65535, "65535");
  ExpectNumRoundTrip<int32_t>(std::numeric_limits<int32_t>::min(), "-2147483648");
  ExpectNumRoundTrip<uint32_t>(4294967295u, "4294967295");
  ExpectNumRoundTrip<int64_t>(std::numeric_limits<int64_t>::min(), "-9223372036854775808");
  ExpectNumRoundTrip<int64_t>(1234567890123, "1234567890123");
  ExpectNumRoundTrip<uint64_t>(std::numeric_limits<uint64_t>::max(), "18446744073709551615");
  ExpectNumRoundTrip<intptr_t>(-5, "-5");
  // Floating-point values are stored in the shortest text that reads back exactly. The exponent
  // uses a capital E with no plus sign or leading zeros, as in 1E20 and 1.5E-7.
  ExpectNumRoundTrip<double>(0.1, "0.1");
  ExpectNumRoundTrip<double>(0.5, "0.5");
  ExpectNumRoundTrip<double>(1234.25, "1234.25");
  ExpectNumRoundTrip<double>(1E20, "1E20");
  ExpectNumRoundTrip<double>(1.5E-7, "1.5E-7");
  ExpectNumRoundTrip<double>(-2.75, "-2.75");
  ExpectNumRoundTrip<float>(0.5f, "0.5");
  ExpectNumRoundTrip<long double>(1234.25L, "1234.25");
}

TEST_F(IniTest, ReadsStoredTextByTheReadingRules) {
  const char* const Missing = nullptr;
  struct TCase {
    const char* Stored;
    int64_t Integer;  // read with default 77
    bool Boolean;     // read with default true
  };
  // Integer reading skips leading blanks and accepts repeated signs, each "-" flipping the sign:
  // "\t+-+7" reads as -7 and "--5" as 5. "," separators are dropped, so "1,234" is 1234, and
  // digits end at the first other character. Any nonzero number is true, "True" reads as 0 and so
  // false, and an empty value gives the default like a missing key.
  const TCase cases[] = {
      {Missing, 77, true},    {"", 77, true},       {"1,234", 1234, true},
      {" -12abc", -12, true}, {"\t+-+7", -7, true}, {"--5", 5, true},
      {"True", 0, false},     {"2", 2, true},       {"0", 0, false},
  };
  for (const TCase& c : cases) {
    TDIniFile ini;
    if (c.Stored) ini.WriteString("S", "k", c.Stored);
    EXPECT_EQ(ini.ReadNum("S", "k", int64_t{77}), c.Integer) << (c.Stored ? c.Stored : "missing");
    EXPECT_EQ(ini.ReadBool("S", "k", true), c.Boolean) << (c.Stored ? c.Stored : "missing");
  }
  // For floating-point values too, a missing or empty value gives the default 7.5.
  const std::pair<const char*, double> floats[] = {
      {Missing, 7.5}, {"", 7.5}, {"2.5", 2.5}, {"-1.5E-7", -1.5E-7}};
  for (const auto& [stored, expected] : floats) {
    TDIniFile ini;
    if (stored) ini.WriteString("S", "k", stored);
    EXPECT_EQ(ini.ReadNum("S", "k", 7.5), expected);
  }
}

TEST_F(IniTest, BooleansAreStoredAsDigits) {
  TDIniFile ini;
  for (bool value : {true, false}) {
    bool v = value;
    ini.RWBool("S", "b", v, true);
    // Booleans are written as "1" or "0".
    EXPECT_EQ(ini.ReadString("S", "b", ""), value ? "1" : "0");
    bool read = !value;
    ini.RWBool("S", "b", read, false);
    EXPECT_EQ(read, value);
  }
}

TEST_F(IniTest, DatesAndTimesRoundTripInTheirFixedForm) {
  const TDateTime date = 46370;                                   // 2026-12-14
  const TDateTime time = (12 * 3600 + 30 * 60 + 5.25) / 86400.0;  // 12:30:05.250
  const TDateTime def = 123.5;
  enum TKind { kDate, kTime, kDateTime };
  struct TCase {
    TKind Kind;
    TDateTime Value;
    std::string Text;
    TDateTime Read;  // what reading the text gives, starting from def
  };
  // A date writes only the date. A time writes only the clock time, so the day part of date + time
  // is ignored, and fractional seconds are trimmed: ".25", none for whole seconds. A date and time
  // writes "00:00:00" at midnight. A zero value writes an empty string, which reads back as the
  // default.
  const TCase cases[] = {
      {kDate, date, "2026-12-14", date},
      {kDate, 0, "", def},
      {kTime, time, "12:30:05.25", time},
      {kTime, 86399 / 86400.0, "23:59:59", 86399 / 86400.0},
      {kTime, date + time, "12:30:05.25", time},
      {kDateTime, date + time, "2026-12-14 12:30:05.25", date + time},
      {kDateTime, date, "2026-12-14 00:00:00", date},
      {kDateTime, 0, "", def},
  };
  for (const TCase& c : cases) {
    TDIniFile ini;
    auto rw = [&](TDateTime& v, bool save) {
      if (c.Kind == kDate) ini.RWDate("S", "k", v, save);
      if (c.Kind == kTime) ini.RWTime("S", "k", v, save);
      if (c.Kind == kDateTime) ini.RWDateTime("S", "k", v, save);
    };
    TDateTime value = c.Value;
    rw(value, true);
    EXPECT_EQ(ini.ReadString("S", "k", "?"), c.Text);
    TDateTime read = def;
    rw(read, false);
    // The tolerance is 1e-9 of a day, about 86 microseconds, because fractions of a day are not
    // exact in binary.
    EXPECT_NEAR(read, c.Read, 1e-9) << c.Text;
  }
}

TEST_F(IniTest, AMissingDateTimeReadsAsZeroAndAnEmptyOneAsTheDefault) {
  TDIniFile ini;
  // For a missing key, ReadDateTime returns 0 whatever the default, while ReadDate and ReadTime
  // return their defaults. Once an empty value is stored, ReadDateTime also gives the default.
  EXPECT_EQ(ini.ReadDateTime("S", "k", 5.0), 0.0);
  EXPECT_EQ(ini.ReadDate("S", "k", 5.0), 5.0);
  EXPECT_EQ(ini.ReadTime("S", "k", 0.25), 0.25);
  ini.WriteString("S", "k", "");
  EXPECT_EQ(ini.ReadDateTime("S", "k", 5.0), 5.0);
}

TEST_F(IniTest, PointsRectsAndEnumerations) {
  TDIniFile ini;
  TPoint point{-3, 40};
  ini.RWPoint("S", "p", point, true);
  TRect rect{1, -2, 300, 4000};
  ini.RWRect("S", "r", rect, true);
  // Coordinates are written as numbers joined by ";", in the order the braces give them.
  EXPECT_EQ(ini.ReadString("S", "p", ""), "-3;40");
  EXPECT_EQ(ini.ReadString("S", "r", ""), "1;-2;300;4000");
  TPoint p2{9, 9};
  TRect r2{};
  ini.RWPoint("S", "p", p2, false);
  ini.RWRect("S", "r", r2, false);
  EXPECT_EQ(p2, point);
  EXPECT_EQ(r2, rect);
  TPoint missing{5, 6};
  // A missing key leaves the variable as it was.
  ini.RWPoint("S", "none", missing, false);
  EXPECT_EQ(missing, (TPoint{5, 6}));

  enum TWindowState { wsNormal, wsMinimized, wsMaximized };
  const TEnumTypeInfo info{"TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"}};
  TWindowState state = wsMaximized;
  // The key is the type name without its leading "T", and the value is the element's name.
  ini.RWEnum("S", info, state, true);
  EXPECT_EQ(ini.ReadString("S", "WindowState", ""), "wsMaximized");
  struct TCase {
    std::string Stored;
    TWindowState Expected;  // read starting from wsMinimized
  };
  // Reading accepts an element name in any letter case or an index from 0 to 2. An out-of-range
  // number, unknown text or an empty value leaves the variable at wsMinimized.
  const TCase cases[] = {
      {"wsMaximized", wsMaximized}, {"WSNORMAL", wsNormal}, {"2", wsMaximized}, {"0", wsNormal},
      {"7", wsMinimized},           {"-1", wsMinimized},    {"x", wsMinimized}, {"", wsMinimized},
  };
  for (const TCase& c : cases) {
    ini.WriteString("S", "WindowState", c.Stored);
    TWindowState read = wsMinimized;
    ini.RWEnum("S", info, read, false);
    EXPECT_EQ(read, c.Expected) << c.Stored;
  }
}

TEST_F(IniTest, StringsWithLineEndsAreStoredOnOneLineAndReadBackUnchanged) {
  const std::string path = Path("lines.ini");
  // The values cover line ends of every kind, backslash sequences that must not be taken as
  // escapes, control characters and an empty value. The NUL string is built with an explicit
  // 13-byte length, because the literal alone would stop at the zero byte.
  const std::vector<std::string> values = {
      "/home/me/odd\nfolder",
      "first\r\nsecond\rthird\n",
      "\\:not escaped yet",
      "C:\\dir\\file.txt",
      "tab\there and \\n literally",
      "controls \x01\x1f\x7f\x1b[31m and \\001",
      std::string("nul \0 inside", 13),
      "plain",
      "",
  };
  {
    TDIniFile ini(path);
    for (size_t i = 0; i < values.size(); ++i) {
      std::string v = values[i];
      ini.RWString("S", "k" + std::to_string(i), v, true);
      ini.RWMultilineString("M", "k" + std::to_string(i), v, true);
    }
    std::vector<std::string> list = values;
    ini.RWStrings("L", list, true);
  }
  const std::string bytes = ReadBytes(path);
  // No raw newline may reach the file. A plain value and a path with single backslashes are
  // written without escapes.
  EXPECT_EQ(bytes.find("odd\nfolder"), std::string::npos);
  EXPECT_NE(bytes.find("=plain\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("k3=C:\\dir\\file.txt\r\n"), std::string::npos);

  TDIniFile ini(path);
  // The three sections are S, M and L.
  EXPECT_EQ(ini.SectionCount(), 3);
  for (size_t i = 0; i < values.size(); ++i) {
    std::string read = "default";
    ini.RWString("S", "k" + std::to_string(i), read, false);
    EXPECT_EQ(read, values[i]);
    std::string multi = "default";
    ini.RWMultilineString("M", "k" + std::to_string(i), multi, false);
    EXPECT_EQ(multi, values[i]);
  }
  std::vector<std::string> list;
  ini.RWStrings("L", list, false);
  EXPECT_EQ(list, values);
  // In read mode, RWStringF returns the stored value rather than the default.
  EXPECT_EQ(ini.RWStringF("S", "k0", "", "def", false), values[0]);
}

TEST_F(IniTest, PlainWritesThatWouldBreakTheLayoutAreRefused) {
  const std::string path = Path("refuse.ini");
  TDIniFile ini(path);
  ini.WriteString("S", "k", "v");
  // Each write has a line end, "=" or "[" in the key, or a control character such as 0x01, 0x7F or
  // ESC somewhere. WriteString throws EArgumentException and stores nothing, so the text below
  // still holds only k=v.
  const TWrite bad[] = {{"S", "k", "a\nb"},  {"S", "k", "a\rb"},  {"S\n", "k", "v"},
                        {"S", "k=x", "v"},   {"S", "[k", "v"},    {"S", "k\r", "v"},
                        {"S", "k", "a\x01"}, {"S\x7f", "k", "v"}, {"S", "k\x1b", "v"}};
  for (const TWrite& w : bad) {
    EXPECT_THROW(ini.WriteString(w.Section, w.Ident, w.Value), EArgumentException) << w.Ident << w.Value;
  }
  EXPECT_EQ(ini.AsString(), "\r\n[S]\r\nk=v\r\n");
}

TEST_F(IniTest, StringListsReplaceLongerOnesAndAppendWhenRead) {
  TDIniFile ini;
  std::vector<std::string> three = {"a", "b", "c"};
  ini.RWStrings("L", three, true);
  std::vector<std::string> two = {"x", "y"};
  ini.RWStrings("L", two, true);
  // Writing the shorter list removes Line2 left over from the longer one.
  EXPECT_EQ(ini.AsString(), "\r\n[L]\r\nLineCount=2\r\nLine0=x\r\nLine1=y\r\n");

  std::vector<std::string> read = {"kept"};
  ini.RWStrings("L", read, false);
  // Reading appends to what the vector already holds.
  EXPECT_EQ(read, (std::vector<std::string>{"kept", "x", "y"}));

  std::vector<std::string> untouched = {"default"};
  ini.RWStrings("Missing", untouched, false);
  EXPECT_EQ(untouched, std::vector<std::string>{"default"});

  // A damaged count reads no more lines than the section has keys.
  ini.WriteString("L", "LineCount", "2000000000");
  std::vector<std::string> damaged;
  ini.RWStrings("L", damaged, false);
  // The damaged LineCount is limited by the section's three keys (LineCount, Line0, Line1). So
  // three lines are read, and the third, which has no key, is empty.
  EXPECT_EQ(damaged, (std::vector<std::string>{"x", "y", ""}));
}

TEST_F(IniTest, FileNameListsGoToMainIniWhenItExists) {
  TDIniFile main;
  TDIniFile other;
  std::vector<std::string> names = {"/a/b.txt", "/c/d\ne.txt"};
  // Without a main ini, the list goes into this file's section as Count plus keys named by index.
  // The argument "unused" is not used in what this test checks.
  other.RWFileNames("Recent", "unused", names, true);
  EXPECT_EQ(other.ReadString("Recent", "Count", ""), "2");
  EXPECT_EQ(other.ReadString("Recent", "0", ""), "/a/b.txt");

  SetMainIni(&main);
  other.RWFileNames("Files", "unused", names, true);
  std::vector<std::string> read = {"dropped"};
  other.RWFileNames("Files", "unused", read, false);
  SetMainIni(nullptr);
  EXPECT_FALSE(other.SectionExists("Files"));
  // With a main ini set, the list is stored there and not in this file. A name with a line end is
  // stored with a leading "\:" and its newline written as "\n".
  EXPECT_EQ(main.ReadString("Files", "1", ""), "\\:/c/d\\ne.txt");
  EXPECT_EQ(read, names);
}

TEST_F(IniTest, CountersAndSeparateValueFunctions) {
  TDIniFile ini;
  uint64_t counter = 5;
  // In read mode with no stored value, the counter stays 5. With "10" stored, the stored count is
  // added: 5 + 10 = 15.
  ini.ReadAndIncrementOrWrite("Statistics", "Runs", counter, false);
  EXPECT_EQ(counter, 5u);
  ini.WriteString("Statistics", "Runs", "10");
  ini.ReadAndIncrementOrWrite("Statistics", "Runs", counter, false);
  EXPECT_EQ(counter, 15u);
  counter = 18446744073709551615u;
  // Write mode stores the counter as it is, here the largest uint64_t, with no increment.
  ini.ReadAndIncrementOrWrite("Statistics", "Runs", counter, true);
  EXPECT_EQ(ini.ReadString("Statistics", "Runs", ""), "18446744073709551615");

  // These functions return a value. Read mode returns the stored value, or the default when
  // nothing is stored (4 here). Write mode stores the given value and returns it.
  EXPECT_EQ(ini.RWSGF("F", "i", 3, 4, false), 4);
  EXPECT_EQ(ini.RWSGF("F", "i", 3, 4, true), 3);
  // In read mode the 9 is ignored; the 3 stored above is returned.
  EXPECT_EQ(ini.RWSGF("F", "i", 9, 4, false), 3);
  EXPECT_EQ(ini.RWBGF("F", "b", true, false, true), true);
  EXPECT_EQ(ini.RWBGF("F", "b", false, false, false), true);
  EXPECT_EQ(ini.RWFGF("F", "f", 2.5, 1, true), 2.5);
  EXPECT_EQ(ini.RWFGF("F", "f", 0, 1, false), 2.5);
  // Reading a missing key returns the long double default unchanged.
  EXPECT_EQ(ini.RWFAF("F", "x", 0, 1.25L, false), 1.25L);
  EXPECT_EQ(ini.RWStringF("F", "s", "saved", "def", false), "def");
  EXPECT_EQ(ini.RWStringF("F", "s", "saved", "def", true), "saved");
  EXPECT_EQ(ini.RWStringF("F", "s", "other", "def", false), "saved");
}

TEST_F(IniTest, TheFileIsReadOnFirstUseNotBefore) {
  const std::string path = Path("lazy.ini");
  TDIniFile ini(path);
  // Constructing with a path reads nothing yet.
  EXPECT_FALSE(ini.InMemory());
  EXPECT_TRUE(ini.FileSaved());
  // Written after the object was made: only a read on first use can see it.
  WriteBytes(path, Bom + "\r\n[S]\r\nk=from file\r\n");
  EXPECT_FALSE(ini.InMemory());
  EXPECT_EQ(ini.ReadString("S", "k", ""), "from file");
  EXPECT_TRUE(ini.InMemory());
  // Once in memory, the file is not read again.
  WriteBytes(path, Bom + "\r\n[S]\r\nk=changed\r\n");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "from file");
}

TEST_F(IniTest, AHandWrittenFileWithoutMarkIsReadAsUtf8UnderTheCLocale) {
  // Under the C locale the codeset is ASCII. A file without a mark whose bytes are valid UTF-8
  // must still keep them unchanged.
  const std::string saved = setlocale(LC_ALL, nullptr);
  setlocale(LC_ALL, "C");
  const std::string path = Path("bots.ini");
  WriteBytes(path, "[Bots]\r\nName=caf\xC3\xA9\r\n");
  TDIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Bots", "Name", ""), "caf\xC3\xA9");
  setlocale(LC_ALL, saved.c_str());
}

// Runs the work as the user "nobody" when the test runs as the superuser, whom no permission stops.
void AsUnprivilegedUser(const std::function<void()>& work) {
  // Only when running as the superuser does the work switch effective user. TRestore switches back
  // on every way out of the function, including a failed check inside the work.
  if (geteuid() != 0) return work();
  constexpr uid_t nobody = 65534;
  // The switch is checked before TRestore exists, so a failed seteuid has nothing to undo.
  ASSERT_EQ(seteuid(nobody), 0);
  struct TRestore {
    ~TRestore() { EXPECT_EQ(seteuid(0), 0); }
  } restore;
  work();
}

TEST_F(IniTest, AFileThatCannotBeReadIsReportedOnceAndNotWrittenOver) {
  const std::string path = Path("locked.ini");
  const std::string bytes = Bom + "\r\n[S]\r\nk=kept\r\n";
  WriteBytes(path, bytes);
  // The file gets no permission at all, so opening it fails.
  fs::permissions(path, fs::perms::none);
  // A writable folder: a rewrite could replace the file whatever its own permissions.
  fs::permissions(FDir, fs::perms::all);
  // The file routines report through the message functions, as in the programs.
  ConnectFileReportToLog();
  auto output = std::make_shared<testing::RecordingOutput>();
  SetCommonOutput(output);
  AsUnprivilegedUser([&] {
    TDIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "k", "default"), "default");
    EXPECT_EQ(ini.ReadString("S", "k2", "default"), "default");
    // After a failed load, the store still keeps writes in memory and reads them back. Save
    // returns false, however, and the file keeps its bytes.
    EXPECT_TRUE(ini.LoadFailed());
    ini.WriteString("S", "other", "1");
    EXPECT_EQ(ini.ReadString("S", "other", ""), "1");
    EXPECT_FALSE(ini.Save());
    EXPECT_FALSE(ini.FileSaved());
  });
  SetCommonOutput(nullptr);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadBytes(path), bytes);
  // the error with the path and the reason, the one question of the reading, and what it means
  ASSERT_EQ(output->Messages.size(), 2u);
  EXPECT_EQ(output->Messages[0].first, mlError);
  EXPECT_EQ(output->Messages[0].second, IOErrorText(EACCES) + ": " + path);
  EXPECT_EQ(output->Messages[1].first, mlWarning);
  EXPECT_EQ(output->Messages[1].second,
            "The settings file '" + path +
                "' could not be read: this run uses the defaults and does not write "
                "over it.");
  EXPECT_EQ(output->Questions.size(), 1u);
}

TEST_F(IniTest, AFileWithoutMarkIsReadInTheAnsiCodePage) {
  const std::string path = Path("ansi.ini");
  // This byte sequence is not valid UTF-8, so the file is read in the ANSI code page and the value
  // is converted to UTF-8.
  WriteBytes(path, "[S]\r\nk=caf\xE9\r\n");
  TDIniFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "k", ""), "caf\xC3\xA9");
}

TEST_F(IniTest, NothingIsWrittenForAMissingFileWithoutContentOrForUnchangedContent) {
  const std::string path = Path("same.ini");
  {
    TDIniFile ini(path);
    // Deleting a section that does not exist changes nothing, so Save succeeds without creating
    // the file.
    ini.DeleteSection("S");
    EXPECT_TRUE(ini.Save());
  }
  EXPECT_FALSE(fs::exists(path));

  WriteBytes(path, Bom + "\r\n[S]\r\nk=1\r\nt=x\r\n");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  // The modification time is set 48 hours back, so any rewrite would show in it.
  fs::last_write_time(path, old);
  {
    TDIniFile ini(path);
    int32_t k = 0;
    ini.RWNum("S", "k", k, false);
    ini.RWNum("S", "k", k, true);
    ini.WriteString("S", "t", "x");
    // Rewriting the same values marks the store unsaved. Save still succeeds, and the file's time
    // shows it was not rewritten.
    EXPECT_FALSE(ini.FileSaved());
    EXPECT_TRUE(ini.Save());
  }
  EXPECT_EQ(fs::last_write_time(path), old);
  {
    TDIniFile ini(path);
    // A real change is written by the destructor without a call to Save.
    ini.WriteString("S", "t", "y");
  }  // saved by the destructor
  EXPECT_NE(fs::last_write_time(path), old);
  EXPECT_EQ(ReadBytes(path), Bom + "\r\n[S]\r\nk=1\r\nt=y\r\n");
}

TEST_F(IniTest, RegisteredRoutinesReadAtOnceAndWriteWhenUnregistered) {
  const std::string path = Path("rw.ini");
  WriteBytes(path, Bom + "\r\n[S]\r\nv=5\r\n");
  TDIniFile ini(path);
  // An empty routine is not registered and gives NoRWToken.
  EXPECT_EQ(ini.RegisterRW(TRWOptions()), NoRWToken);

  std::vector<std::string> calls;
  int32_t value = 0;
  int32_t other = 0;
  // Registering runs the routine once at once with save false, so value already holds 5 on the
  // next line.
  const TRWToken token = ini.RegisterRW([&](bool save) {
    calls.push_back(save ? "first write" : "first read");
    ini.RWNum("S", "v", value, save);
  });
  EXPECT_EQ(value, 5);
  const TRWToken second = ini.RegisterRW([&](bool save) {
    calls.push_back(save ? "second write" : "second read");
    ini.RWNum("S", "w", other, save);
  });
  EXPECT_NE(token, second);

  value = 7;
  // Unregistering runs the routine once with save true. Its write goes into memory only, as the
  // file check below shows.
  ini.UnregisterRW(token);
  EXPECT_EQ(ini.ReadString("S", "v", ""), "7");
  // Unregistering stores into memory only.
  EXPECT_EQ(ReadBytes(path), Bom + "\r\n[S]\r\nv=5\r\n");
  ini.UnregisterRW(token);
  // The second UnregisterRW of the same token calls nothing, so calls has only one "first write".
  // ReadWriteAll(true) then calls the one routine still registered, and the file gets w=0.
  ini.ReadWriteAll(true);
  EXPECT_EQ(ReadBytes(path), Bom + "\r\n[S]\r\nv=7\r\nw=0\r\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"first read", "second read", "first write", "second write"}));
  ini.UnregisterRW(second);

  // A routine that fails while registering is not kept, so no later call reaches it.
  int failing = 0;
  const TRWOptions broken = [&](bool) {
    ++failing;
    throw Exception("broken");
  };
  // The routine throws during the read that registering runs, so it is not kept.
  // ReadWriteAll(false) never reaches it, and failing stays 1.
  EXPECT_THROW(ini.RegisterRW(broken), Exception);
  ini.ReadWriteAll(false);
  EXPECT_EQ(failing, 1);
}

TEST_F(IniTest, ANewFileNameMakesEveryClientReloadInOrder) {
  const std::string a = Path("a.ini");
  const std::string b = Path("b.ini");
  WriteBytes(a, Bom + "\r\n[S]\r\nx=1\r\ny=2\r\n");
  WriteBytes(b, Bom + "\r\n[S]\r\nx=10\r\n");
  TDIniFile ini(a);
  std::vector<int32_t> order;
  int32_t x = 0;
  int32_t y = 0;
  const TRWToken tx = ini.RegisterRW([&](bool save) {
    order.push_back(1);
    ini.RWNum("S", "x", x, save);
  });
  const TRWToken ty = ini.RegisterRW([&](bool save) {
    order.push_back(2);
    ini.RWNum("S", "y", y, save);
  });
  ini.WriteString("S", "unsaved", "dropped");
  order.clear();
  // SetFileName discards the unsaved memory, reads b and calls each routine to read, in
  // registration order.
  ini.SetFileName(b);
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 2);  // missing in b: the variable is its own default
  EXPECT_FALSE(ini.ValueExists("S", "unsaved"));
  // Setting the same name again reloads nothing, so order keeps its two entries.
  ini.SetFileName(b);
  EXPECT_EQ(order.size(), 2u);
  ini.UnregisterRW(tx);
  ini.UnregisterRW(ty);
  // a.ini keeps the bytes written at the start: neither the unsaved key nor the values read from b
  // reach it.
  EXPECT_EQ(ReadBytes(a), Bom + "\r\n[S]\r\nx=1\r\ny=2\r\n");
}

TEST_F(IniTest, KeyNamesFromComponentNames) {
  // Trailing digits are dropped together with one "_" before them. "Item_" has no digits and stays
  // whole, and "42" becomes empty.
  const std::pair<std::string, std::string> stripped[] = {
      {"ShowGrid1", "ShowGrid"}, {"Item_12", "Item"}, {"Item_", "Item_"}, {"42", ""}, {"Plain", "Plain"}};
  for (const auto& [name, key] : stripped)
    EXPECT_EQ(StripNumberSuffix(name), key) << name;
  // A known control prefix is dropped, and then any digits stay: "Language1". A name without such
  // a prefix loses its number suffix instead, so "CheckBox3" gives "CheckBox" and "Other_7" gives
  // "Other". "Memo_2" keeps "_2".
  const std::pair<std::string, std::string> controls[] = {
      {"EditName", "Name"},    {"ComboBoxLanguage1", "Language1"},
      {"dbuttonPlay", "Play"}, {"ButtonOK", "OK"},
      {"MemoNotes", "Notes"},  {"CheckBox3", "CheckBox"},
      {"Memo_2", "_2"},        {"Other_7", "Other"}};
  for (const auto& [name, key] : controls)
    EXPECT_EQ(KeyFromControlName(name), key) << name;
}

TEST_F(IniTest, ADamagedFileIsKeptAsideWithOneWarningAndTheDefaultsAreUsed) {
  // A fixed seed makes the megabyte of noise the same on every run.
  std::mt19937 random(20261215);
  std::string noise;
  for (int i = 0; i < (1 << 20); ++i)
    noise += static_cast<char>(random() & 0xFF);
  const struct {
    const char* What;
    std::string Bytes;
    bool Damaged;
  } cases[] = {
      {"random bytes", noise + "\r\n[S]\r\nk=v\r\n", true},
      {"random bytes after the mark", Bom + noise + "\r\n[S]\r\nk=v\r\n", true},
      {"zeroed by a crash", std::string(4096, '\0'), true},
      {"a control character in a value", Bom + "\r\n[S]\r\nk=v\x01\r\n", true},
      {"UTF-16 with a control character", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\x02\0", 18), true},
      {"written by hand, with a tab and no mark", "[S]\nk=v\tw\n", false},
      {"an empty file", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string path = Path("Movarix.ini");
    // Each case starts from an empty folder, so only this case's kept copy is counted.
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    WriteBytes(path, c.Bytes);
    auto output = std::make_shared<testing::RecordingOutput>();
    SetCommonOutput(output);
    {
      TDIniFile ini(path);
      const std::string value = ini.ReadString("S", "k", "default");
      // A damaged file reads as all defaults. A hand-written file with a tab and no mark is still
      // read, and an empty file is not damaged but simply has no value.
      EXPECT_EQ(value == "default", c.Damaged || c.Bytes.empty()) << value;
      ini.ReadString("S", "other", "");
      ini.WriteString("S", "written", "1");
    }
    SetCommonOutput(nullptr);
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(FDir))
      if (entry.path().filename().string().starts_with("Movarix.ini.damaged-")) kept.push_back(entry.path());
    if (!c.Damaged) {
      EXPECT_TRUE(kept.empty());
      EXPECT_TRUE(output->Messages.empty());
      continue;
    }
    ASSERT_EQ(kept.size(), 1u);
    // The kept copy is named after the file, followed by ".damaged-" and a timestamp as
    // year-month-day_hour-minute-second.
    EXPECT_TRUE(std::regex_match(kept[0].filename().string(),
                                 std::regex(R"(Movarix\.ini\.damaged-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)")))
        << kept[0];
    EXPECT_EQ(ReadBytes(kept[0]), c.Bytes);
    // one warning that names both files; the settings of the run start a new file
    ASSERT_EQ(output->Messages.size(), 1u);
    EXPECT_EQ(output->Messages[0].first, mlWarning);
    EXPECT_EQ(output->Messages[0].second, "The settings file '" + path + "' is damaged: it was kept as '" +
                                              kept[0].string() + "', and the defaults are used.");
    // The settings file is replaced by a new one holding only what this run wrote.
    EXPECT_EQ(ReadBytes(path), Bom + "\r\n[S]\r\nwritten=1\r\n");
  }
}

TEST_F(IniTest, AFiftyMegabyteFileLoadsInLinearTime) {
  const std::string path = Path("big.ini");
  {
    std::ofstream out(path, std::ios::binary);
    out << Bom << "\r\n";
    const std::string filler(60, 'x');
    int section = 0;
    size_t written = 0;
    // Writes sections of 1000 keys each until 50 MiB are written. One 5 MiB line and a last
    // section follow, so the keys read below sit at the start, inside the long line and at the
    // very end.
    while (written < 50u << 20) {
      const std::string header = "[Section" + std::to_string(section++) + "]\r\n";
      out << header;
      written += header.size();
      for (int key = 0; key < 1000; ++key) {
        const std::string line = "Key" + std::to_string(key) + "=" + filler + "\r\n";
        out << line;
        written += line.size();
      }
    }
    out << "[Long]\r\nline=" << std::string(5u << 20, 'y') << "\r\n[Last]\r\nkey=end\r\n";
  }
  const auto start = std::chrono::steady_clock::now();
  TDIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Last", "key", ""), "end");
  EXPECT_EQ(ini.ReadString("Long", "line", "").size(), 5u << 20);
  EXPECT_EQ(ini.ReadString("Section0", "Key999", "").size(), 60u);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  // The 60 s limit leaves a wide margin on slow machines. A loader whose time grew with the square
  // of the file size would need far longer at 50 MiB.
  EXPECT_LT(seconds, 60);
}

}  // namespace
}  // namespace movarix
