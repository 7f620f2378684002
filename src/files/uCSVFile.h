// CSV files read by column names (fields separated by TAB, "," or ";", optionally in double quotes that may
// span lines) and CSV data appended to a file that gets a header line when new.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace movarix {

class TFile;

class TCSVFile {
 public:
  TCSVFile();
  ~TCSVFile();
  TCSVFile(const TCSVFile&) = delete;
  TCSVFile& operator=(const TCSVFile&) = delete;

  // With it on, a line starting with "#" after the header is read without its "#" instead of skipped.
  bool AcceptRemark = false;

  // The wanted columns; every row is handed over in this order.
  void SetColumnNames(std::vector<std::string> names) { FColumnNames = std::move(names); }
  const std::vector<std::string>& ColumnNames() const { return FColumnNames; }
  // For each column of the file, the position of its name among ColumnNames, or -1.
  const std::vector<int32_t>& ColumnIndexes() const { return FColumnIndexes; }
  // Problems found while reading, each followed by "\n".
  const std::string& Errors() const { return FErrors; }
  int32_t RowIndex() const { return FRowIndex; }

  // Opens the file read-only (charset by byte-order mark, else the ANSI code page).
  bool Open(const std::string& fileName);
  // Reads CSV text held in memory instead of a file.
  void OpenText(const std::string& text);
  // True when nothing is open or no row is left; otherwise reads the next row for ReadLine.
  bool Eof();
  // The row that Eof read, in ColumnNames order (missing values empty).
  std::vector<std::string> ReadLine();
  bool Close();

  // Appends data (CSV text) to the file; a new file first gets the header line "#" + the quoted column
  // names separated by delimiter. The target is never left half-written.
  bool WriteCSVData(const std::string& fileName, const std::string& data, const std::string& delimiter);

 private:
  using TLineSource = std::function<bool(std::string&)>;

  bool IsOpen() const { return static_cast<bool>(FReadLine); }
  void ReadHeader();
  // Reads the fields of the next row (remarks and empty lines skipped); false at the end.
  bool ReadFields(std::vector<std::string>& fields, bool header);
  // Stores the fields of a data row in FRow.
  void StoreRow(const std::vector<std::string>& fields);

  std::vector<std::string> FColumnNames;
  std::vector<int32_t> FColumnIndexes;
  std::vector<std::string> FRow;
  bool FRowRead = false;
  bool FHeaderRead = false;
  int32_t FRowIndex = 0;
  std::string FErrors;
  std::unique_ptr<TFile> FFile;
  std::vector<std::string> FTextLines;
  size_t FTextLineIndex = 0;
  TLineSource FReadLine;
};

// The fields of one CSV record that starts with line; further lines are taken from readLine while a quoted
// field is open (CR LF joins them inside the field).
std::vector<std::string> ParseCSVRecord(const std::string& line,
                                        const std::function<bool(std::string&)>& readLine);

// CSV text for the rows that ParseCSVRecord reads back: fields separated by delimiter, quoted (quotes
// doubled) where needed; each row followed by CR LF.
std::string CSVText(const std::vector<std::vector<std::string>>& rows, const std::string& delimiter);

}  // namespace movarix
