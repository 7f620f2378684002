/*
 * Tests CSV reading and writing. ParseCSVRecord splits one record and pulls further lines through
 * a callback while a quote is open. CSVText quotes fields. TCSVFile reads text or files whose
 * header, with or without a leading '#', maps file columns onto the names given to SetColumnNames,
 * collecting problems in Errors(). SetColumnNames comes before OpenText, Open or WriteCSVData.
 * On-disk cases work in a fresh temporary folder for each test.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/uCSVFile.h"

namespace movarix {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Reads records until Eof, so input without records gives an empty list.
TRows ReadAll(TCSVFile& csv) {
  TRows rows;
  while (!csv.Eof())
    rows.push_back(csv.ReadLine());
  return rows;
}

// ',', ';' and tab all separate fields. Unquoted spaces are kept, but spaces before an opening
// quote are dropped. A quote inside an unquoted field is literal, and text after a closing quote
// is appended. A trailing separator adds an empty field. An open quote consumes the Next lines,
// joined with "\r\n" and including empty ones; at end of input the open field ends as read.
TEST(ParseCSVRecord, QuotingAndSeparators) {
  const struct {
    std::string Line;
    std::vector<std::string> Next;
    std::vector<std::string> Expected;
  } cases[] = {
      {"a,b;c\td", {}, {"a", "b", "c", "d"}},
      {"\"x, \"\"y\"\"\";z", {}, {"x, \"y\"", "z"}},
      {" a , b", {}, {" a ", " b"}},
      {"  \"q\"", {}, {"q"}},
      {"ab\"c\",d", {}, {"ab\"c\"", "d"}},
      {"\"q\"tail,x", {}, {"qtail", "x"}},
      {"a,", {}, {"a", ""}},
      {"\"first", {"second\",x"}, {"first\r\nsecond", "x"}},
      {"\"one", {"", "three\""}, {"one\r\n\r\nthree"}},
      {"\"open", {}, {"open"}},
  };
  for (const auto& c : cases) {
    size_t next = 0;
    const auto readLine = [&](std::string& line) {
      if (next >= c.Next.size()) return false;
      line = c.Next[next++];
      return true;
    };
    EXPECT_EQ(ParseCSVRecord(c.Line, readLine), c.Expected) << c.Line;
    // Each case must consume exactly its continuation lines, no more.
    EXPECT_EQ(next, c.Next.size()) << c.Line;
  }
}

TEST(CSVText, RoundTripsThroughTheReader) {
  // Fields holding the separator, a quote, a leading '#' or a line break need quoting; the last
  // row holds one empty field.
  const TRows rows = {{"plain", "with,comma", "with \"quote\""}, {"#not a remark", "two\r\nlines", ""}, {""}};
  const std::string text = CSVText(rows, ";");
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "plain;\"with,comma\";\"with \"\"quote\"\"\"");
  TCSVFile csv;
  csv.SetColumnNames({"A", "B", "C"});
  csv.OpenText("A;B;C\r\n" + text);
  const TRows read = ReadAll(csv);
  // Reading back pads the one-field row to the three named columns.
  EXPECT_EQ(read, (TRows{rows[0], rows[1], {"", "", ""}}));
  EXPECT_EQ(csv.Errors(), "");
}

TEST(TCSVFile, HeaderMapsColumnsByName) {
  TCSVFile csv;
  csv.SetColumnNames({"English", "Czech"});
  // The header's order differs from the names, so each row is reordered, and the empty line yields
  // no row. ColumnIndexes holds, for each file column, its position among the names.
  csv.OpenText("#\"Czech\";\"English\"\r\nAhoj;Hello\r\n\r\nSbohem;Bye\r\n");
  EXPECT_EQ(ReadAll(csv), (TRows{{"Hello", "Ahoj"}, {"Bye", "Sbohem"}}));
  EXPECT_EQ(csv.ColumnIndexes(), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(csv.Errors(), "");
  EXPECT_TRUE(csv.Eof());
}

TEST(TCSVFile, UnknownAndExtraColumnsAreReported) {
  TCSVFile csv;
  csv.SetColumnNames({"A", "B"});
  // X is reported once as unused. The third value of data row 1 has no header column and is
  // skipped, and missing values read as empty.
  csv.OpenText("A,X\r\n1,2,3\r\n4\r\n");
  EXPECT_EQ(ReadAll(csv), (TRows{{"1", ""}, {"4", ""}}));
  EXPECT_EQ(csv.Errors(), "Column X not used.\nSkip column index 2 in row 1\n");

  csv.SetColumnNames({"A"});
  // Reopening clears the earlier errors. Here the unmatched columns are reported by index in each
  // row instead.
  csv.OpenText("A,B,,C\r\nv\r\n");
  EXPECT_EQ(ReadAll(csv), (TRows{{"v"}}));
  EXPECT_EQ(csv.Errors(),
            "Skip column index 1 in row 1\nSkip column index 2 in row 1\nSkip column index 3 in row 1\n");
}

TEST(TCSVFile, RemarksSkippedOrReadWithoutTheHash) {
  // The first line is the header despite its '#'. Later '#' lines are skipped unless AcceptRemark
  // is set, which reads them without the hash.
  const std::string text = "#A,B\r\n1,2\r\n#3,4\r\n5,6\r\n";
  for (bool accept : {false, true}) {
    TCSVFile csv;
    csv.SetColumnNames({"A", "B"});
    csv.AcceptRemark = accept;
    csv.OpenText(text);
    const TRows expected = accept ? TRows{{"1", "2"}, {"3", "4"}, {"5", "6"}} : TRows{{"1", "2"}, {"5", "6"}};
    EXPECT_EQ(ReadAll(csv), expected) << accept;
  }
}

TEST(TCSVFile, NothingOpenOrOnlyAHeader) {
  TCSVFile csv;
  EXPECT_TRUE(csv.Eof());
  csv.SetColumnNames({"A"});
  csv.OpenText("#A\r\n");
  EXPECT_TRUE(csv.Eof());
  EXPECT_TRUE(csv.Close());
  EXPECT_TRUE(csv.Eof());
}

class TCSVFileOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and separate tests out of each other's
    // folders. remove_all clears anything left by an aborted run.
    FFolder = std::filesystem::path(testing::TempDir()) /
              ("csv-test-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(FFolder);
    std::filesystem::create_directories(FFolder);
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }

  std::string PathOf(const std::string& name) const { return (FFolder / name).string(); }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  size_t EntryCount() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(FFolder), {}));
  }

  std::filesystem::path FFolder;
};

TEST_F(TCSVFileOnDisk, ReadsUtf8WithMarkAndQuotedFieldsAcrossLines) {
  const std::string path = PathOf("Phrases.csv");
  Put(path,
      "\xEF\xBB\xBF#\"English\";\"Czech\"\r\n\"Hello, "
      "\"\"you\"\"\";Ahoj\r\n\"two\r\nlines\";\xC5\xBEluv\r\n");
  TCSVFile csv;
  csv.SetColumnNames({"Czech", "English"});
  ASSERT_TRUE(csv.Open(path));
  EXPECT_EQ(ReadAll(csv), (TRows{{"Ahoj", "Hello, \"you\""}, {"\xC5\xBEluv", "two\r\nlines"}}));
  // RowIndex counts records, so the two-line record counts once.
  EXPECT_EQ(csv.RowIndex(), 2);
  EXPECT_TRUE(csv.Close());
  // A missing file fails to open and leaves the reader at Eof.
  EXPECT_FALSE(csv.Open(PathOf("missing.csv")));
  EXPECT_TRUE(csv.Eof());
}

TEST_F(TCSVFileOnDisk, WriteCreatesWithHeaderThenAppends) {
  const std::string path = PathOf("Data.csv");
  TCSVFile csv;
  csv.SetColumnNames({"Name", "Value"});
  ASSERT_TRUE(csv.WriteCSVData(path, "a;1\r\n", ";"));
  // The first write creates the file with the byte order mark and the '#' header; the second write
  // appends only the data.
  EXPECT_EQ(Bytes(path), "\xEF\xBB\xBF#\"Name\";\"Value\"\r\na;1\r\n");
  ASSERT_TRUE(csv.WriteCSVData(path, "b;2\r\n", ";"));
  EXPECT_EQ(Bytes(path), "\xEF\xBB\xBF#\"Name\";\"Value\"\r\na;1\r\nb;2\r\n");
  // No temporary copy is left beside the file.
  EXPECT_EQ(EntryCount(), 1u);

  ASSERT_TRUE(csv.Open(path));
  EXPECT_EQ(ReadAll(csv), (TRows{{"a", "1"}, {"b", "2"}}));
  csv.Close();
}

}  // namespace
}  // namespace movarix
