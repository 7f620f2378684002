/*
 * Tests the web update check, the version parsing and the usage report. TProjectVersion parses
 * dotted four-part versions and compares them. The web update module fetches a version text from a
 * local HTTP server, compares it with its own version 1 and then asks to download, informs or
 * warns through a recording output. DoLoad runs that check only when the stored last update is old
 * enough or was never set. The usage report tests cover the XML document, its multipart upload,
 * when a report is due and the GUID text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "LocalHttpServer.h"
#include "app/uProjectVersion.h"
#include "app/uUsageReport.h"
#include "app/uWebUpdate.h"
#include "log/RecordingOutput.h"
#include "settings/uDIniFile.h"
#include "util/uDateTime.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;
using testing::LocalHttpServer;
using testing::RecordingOutput;

TEST(ProjectVersion, ReadingWritingAndComparing) {
  struct Case {
    const char* Text;
    const char* Written;
  };
  const Case cases[] = {
      {"1.0.0.1", "1.0.0.1"},
      {"1", "1.0.0.0"},
      {"N/A", "N/A"},
      {"<html>error</html>", "N/A"},
      {"2.5.x.7", "2.5.0.0"},
      {"1.2.3.4+abc", "1.2.3.4"},
      {"70000.1", "4464.1.0.0"},
      {"3.99999999999", "3.0.0.0"},
  };
  // Missing parts become 0 and text after the numbers is dropped; a part that isn't a number ends
  // reading, so 2.5.x.7 loses its 7. Parts keep their low 16 bits, as in 70000 − 65536 = 4464. A
  // part too big to read counts as 0, and text with no number reads as N/A.
  for (const auto& c : cases)
    EXPECT_EQ(TProjectVersion::FromString(c.Text).ToString(), c.Written) << c.Text;
  EXPECT_GT(TProjectVersion::FromString("1.0.0.1"), TProjectVersion::FromString("1"));
  // Missing parts compare as zeros, so 1 equals 1.0.0.0.
  EXPECT_EQ(TProjectVersion::FromString("1.0.0.0"), TProjectVersion::FromString("1"));
  EXPECT_LT(TProjectVersion::FromString("0.9.0.0"), TProjectVersion::FromString("1"));
  EXPECT_LT(TProjectVersion::FromString("1.2.3.4+a"), TProjectVersion::FromString("1.2.3.5"));
}

// A module whose program version is 1 and which records the download instead of opening a browser.
class TestWebUpdate : public TWebUpdateApplicationModule {
 public:
  // Counts how often the download page was opened, in place of a browser.
  int Downloads = 0;
  using TWebUpdateApplicationModule::DoLoad;

 protected:
  std::string ProgramVersion() const override { return "1"; }
  void OpenDownloadPage() override { ++Downloads; }
};

class WebUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array; the result is
    // a new folder for this test alone.
    char pattern[] = "/tmp/movarix-web-XXXXXX";
    Folder = mkdtemp(pattern);
    Ini = std::make_unique<TDIniFile>((Folder / "local.ini").string());
    // The module reads and writes its schedule through this ini.
    SetLocalMainIni(Ini.get());
    SetCommonOutput(Output);
    Server.SetAnswer("/page/version.txt", {200, "1.0.0.1", ""});
    Module.SetWebVersionURL(Server.Url("/page/version.txt"));
    Module.SetWebDownloadURL("https://example.org/page");
  }
  void TearDown() override {
    // The pointers are cleared before the ini is destroyed and its folder removed.
    SetCommonOutput(nullptr);
    SetLocalMainIni(nullptr);
    Ini.reset();
    fs::remove_all(Folder);
  }
  // With no messages it returns mlNone and empty text, so an expected silent outcome compares
  // equal.
  std::pair<TMessageLevel, std::string> LastMessage() const {
    return Output->Messages.empty() ? std::pair<TMessageLevel, std::string>{mlNone, ""}
                                    : Output->Messages.back();
  }

  fs::path Folder;
  std::unique_ptr<TDIniFile> Ini;
  std::shared_ptr<RecordingOutput> Output = std::make_shared<RecordingOutput>();
  LocalHttpServer Server;
  TestWebUpdate Module;
};

TEST_F(WebUpdateTest, TheThreeVersionOutcomes) {
  struct Case {
    const char* WebVersion;
    TMessageLevel Level;
    const char* Message;
    int Downloads;
  };
  const Case cases[] = {
      {"1.0.0.1", mlNone, "", 1},
      {"1.0.0.0", mlInformation, "You are using the latest version 1.", 0},
      {"0.9.0.0", mlWarning, "You are using newer version 1 that version 0.9.0.0 on the web!", 0},
  };
  for (const auto& c : cases) {
    Output->Messages.clear();
    Output->Questions.clear();
    Output->Answer = mbYes;
    Module.Downloads = 0;
    Server.SetAnswer("/page/version.txt", {200, c.WebVersion, ""});
    Module.CheckForUpdate();
    EXPECT_EQ(Module.Downloads, c.Downloads) << c.WebVersion;
    if (c.Downloads) {
      ASSERT_EQ(Output->Questions.size(), 1u);
      EXPECT_EQ(Output->Questions[0],
                "New version 1.0.0.1 is available. Your version is 1. Do you want to download it?");
    } else {
      EXPECT_EQ(LastMessage(), std::make_pair(c.Level, std::string(c.Message)));
    }
    // Every outcome records the check time; 1.0/24 of a day allows one hour.
    EXPECT_NEAR(Module.LastUpdate(), Now(), 1.0 / 24);
  }
}

TEST_F(WebUpdateTest, ARedirectIsFollowedAndNoAnswerMeansNoDownload) {
  // The 301 points at the path that holds the version, so reaching the question shows the redirect
  // was followed.
  Server.SetAnswer("/moved/version.txt", {301, "", Server.Url("/page/version.txt")});
  Module.SetWebVersionURL(Server.Url("/moved/version.txt"));
  // Answering No keeps the download page closed, though the question was still asked.
  Output->Answer = mbNo;
  Module.CheckForUpdate();
  EXPECT_EQ(Output->Questions.size(), 1u);
  EXPECT_EQ(Module.Downloads, 0);
}

TEST_F(WebUpdateTest, AFailedFetchIsReportedAndLeavesTheScheduleAlone) {
  Server.SetAnswer("/page/version.txt", {500, "oops", ""});
  Module.CheckForUpdate();
  EXPECT_EQ(LastMessage(),
            std::make_pair(mlError, "'HTTP error 500', can not receive project version from '" +
                                        Server.Url("/page/version.txt") + "'!"));
  // A failed fetch leaves LastUpdate at 0, which the schedule test below treats as never checked.
  EXPECT_EQ(Module.LastUpdate(), 0);

  // Port 1 has no listener, so the connection itself fails.
  Module.SetWebVersionURL("http://127.0.0.1:1/version.txt");  // nothing listens there
  Module.CheckForUpdate();
  EXPECT_EQ(LastMessage().first, mlError);
  EXPECT_EQ(Module.LastUpdate(), 0);
}

TEST_F(WebUpdateTest, TheCheckRunsOnlyOncePerPeriod) {
  struct Case {
    double DaysAgo;
    bool Checks;
  };
  // A check 13 days ago is too recent and one 14.2 days ago is due, so the period lies between
  // them; a LastUpdate of 0 is always due.
  const Case cases[] = {{13, false}, {14.2, true}, {0, true}};  // 0: never checked
  for (const auto& c : cases) {
    Module.SetLastUpdate(c.DaysAgo == 0 ? 0 : Now() - c.DaysAgo);
    // Counting the server's requests shows whether DoLoad fetched the version.
    const int before = Server.RequestCount();
    Module.DoLoad();
    EXPECT_EQ(Server.RequestCount() - before, c.Checks ? 1 : 0) << c.DaysAgo;
  }
  // With automatic checks off, DoLoad fetches nothing even when it has never checked.
  Module.AutomaticallyCheckForUpdate().SetValue(false);
  Module.SetLastUpdate(0);
  const int before = Server.RequestCount();
  Module.DoLoad();
  EXPECT_EQ(Server.RequestCount(), before);
}

TEST(UsageReport, DocumentHoldsEveryElementInOrder) {
  TUsageReportData data;
  data.GUID = "{01234567-89AB-4CDE-8F01-23456789ABCD}";
  data.ProjectName = "Movarix";
  data.RunCount = 25;
  data.MemoryTotalPhys = 1LL << 34;
  const std::string xml = UsageReportDocument(data);
  const char* elements[] = {"GUID",
                            "ComputerName",
                            "ProjectName",
                            "ProjectVersion",
                            "RunCount",
                            "RunTime",
                            "ReadCount",
                            "WriteCount",
                            "ReadBytes",
                            "WriteBytes",
                            "OSName",
                            "OSMajor",
                            "OSMinor",
                            "OSBuild",
                            "CPU",
                            "CPUName",
                            "CPUFrequency",
                            "LogicalProcessorCount",
                            "MemoryTotalPhys",
                            "MemoryTotalPageFile"};
  // Each element is searched from where the previous one was found, so an element out of order is
  // not found and the test fails.
  size_t position = xml.find("<root>");
  ASSERT_NE(position, std::string::npos);
  for (const char* element : elements) {
    const size_t next = xml.find(std::string("<") + element, position);
    ASSERT_NE(next, std::string::npos) << element;
    position = next;
  }
  EXPECT_NE(xml.find("<RunCount>25</RunCount>"), std::string::npos);
  // 1 << 34 is 17179869184, printed in full.
  EXPECT_NE(xml.find("<MemoryTotalPhys>17179869184</MemoryTotalPhys>"), std::string::npos);
  // Child elements are indented by two spaces.
  EXPECT_NE(xml.find("  <GUID>{01234567-89AB-4CDE-8F01-23456789ABCD}</GUID>"), std::string::npos);
  EXPECT_NE(static_cast<unsigned char>(xml[0]), 0xEF);
}

TEST(UsageReport, OnlyTheExactAnswerDoneCountsAsSuccess) {
  LocalHttpServer server;
  struct Case {
    const char* Response;
    bool Success;
  };
  // Only the exact text "Done." counts; without the dot, or with an empty answer, the send fails.
  for (const Case& c : {Case{"Done.", true}, Case{"Done", false}, Case{"", false}}) {
    server.SetAnswer("/usage_info.php", {200, c.Response, ""});
    EXPECT_EQ(SendUsageReport(server.Url("/usage_info.php"), "<root/>"), c.Success) << c.Response;
  }
  // LastRequest holds the upload from the final pass of the loop.
  const std::string request = server.LastRequest();
  EXPECT_NE(request.find("POST /usage_info.php"), std::string::npos);
  EXPECT_NE(request.find("multipart/form-data"), std::string::npos);
  EXPECT_NE(request.find("name=\"data\""), std::string::npos);
  EXPECT_NE(request.find("charset=utf-8"), std::string::npos);
  EXPECT_NE(request.find("<root/>"), std::string::npos);
  // An unreachable server gives false rather than an exception.
  EXPECT_FALSE(SendUsageReport("http://127.0.0.1:1/usage_info.php", "<root/>"));
}

TEST(UsageReport, DueAfterTwentyStartsOrThirtyMinutes) {
  struct Case {
    uint64_t RunCount, EarlierRunTimeMs, LastCount, LastTimeMs;
    bool Due;
  };
  constexpr uint64_t minute = 60000;
  // A report is due after 20 starts or 30 minutes since the last one: 44−25 = 19 starts with 69−40
  // = 29 minutes is not due, 45−25 = 20 starts is due, and 70−40 = 30 minutes is due.
  const Case cases[] = {
      {1, 0, 0, 0, false},
      {19, 29 * minute, 0, 0, false},
      {20, 0, 0, 0, true},
      {1, 30 * minute, 0, 0, true},
      {44, 69 * minute, 25, 40 * minute, false},
      {45, 0, 25, 40 * minute, true},
      {30, 70 * minute, 25, 40 * minute, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UsageReportDue(c.RunCount, c.EarlierRunTimeMs, c.LastCount, c.LastTimeMs), c.Due)
        << c.RunCount << " " << c.EarlierRunTimeMs;
}

TEST(UsageReport, IdentifiersAreBracedVersionFourGUIDs) {
  const std::string a = NewGUIDText();
  const std::string b = NewGUIDText();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 38u);
  EXPECT_EQ(a.front(), '{');
  // In a braced GUID, index 15 is the first digit of the third group, the version digit, which
  // must be 4; the 38 characters are 32 hex digits, four dashes and two braces.
  EXPECT_EQ(a[15], '4');
  EXPECT_EQ(a.back(), '}');
}

}  // namespace
}  // namespace movarix
