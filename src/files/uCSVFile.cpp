/*
 * Reads CSV records into rows ordered by wanted column names, and writes CSV text and CSV data
 * files. ParseCSVRecord splits one record and pulls further lines from a line source while a
 * quoted field is still open. CSVText writes rows so that ParseCSVRecord reads them back. TCSVFile
 * reads its lines either from a TFile (Open) or from lines split out of a string (OpenText). On
 * its first call Eof reads the header and maps file columns to ColumnNames; each Eof then reads
 * one data row ahead, and ReadLine hands that row over. WriteCSVData appends to an existing file
 * through a protected copy, or writes a new file with a "#" header line.
 */
#include "files/uCSVFile.h"

#include "files/uFile.h"
#include "files/uFiles.h"

namespace movarix {

namespace {

// All three characters split fields on reading. A field holding any of them must therefore be
// quoted when written, whichever delimiter CSVText uses.
bool IsSeparator(char c) {
  return c == '\t' || c == ',' || c == ';';
}

// Each quote is doubled inside the surrounding quotes, so a"b becomes "a""b".
std::string Quoted(const std::string& text) {
  std::string result = "\"";
  for (char c : text) {
    if (c == '"') result += '"';
    result += c;
  }
  return result + "\"";
}

// A field is quoted when it holds a separator, a double quote or a line end; so is a row's first field when
// unquoted it would make a remark ("#...") or an empty line.
bool NeedsQuotes(const std::string& field, bool first, size_t fieldCount) {
  // A row made of one empty field would be written as an empty line, which ReadFields skips. With
  // more fields, the delimiters keep the line from being empty.
  if (first && ((field.empty() && fieldCount == 1) || (!field.empty() && field.front() == '#'))) return true;
  for (char c : field)
    if (IsSeparator(c) || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

}  // namespace

// Walks the line once with pos. Each field is an optional quoted part followed by unquoted text up
// to the next separator, so "a"b,c gives the fields ab and c.
std::vector<std::string> ParseCSVRecord(const std::string& line,
                                        const std::function<bool(std::string&)>& readLine) {
  std::vector<std::string> fields;
  std::string current = line;
  size_t pos = 0;
  for (;;) {
    std::string field;
    // Blanks before an opening quote are dropped. When no quote follows, pos stays where it is and
    // the blanks become part of the unquoted field.
    const size_t firstNonBlank = current.find_first_not_of(' ', pos);
    if (firstNonBlank != std::string::npos && current[firstNonBlank] == '"') {
      pos = firstNonBlank + 1;
      for (;;) {
        if (pos >= current.size()) {
          // The line ends inside the quotes: the record goes on in the next line.
          std::string next;
          // Without a line source, or at the end of input, the field ends with what was gathered
          // so far.
          if (!readLine || !readLine(next)) break;
          // Lines joined inside one field are separated by CR LF, whatever line end the source
          // had.
          field += "\r\n";
          current = std::move(next);
          pos = 0;
          continue;
        }
        if (current[pos] != '"') {
          field += current[pos++];
          continue;
        }
        // Inside quotes, a doubled quote gives one quote character and does not close the field.
        if (pos + 1 < current.size() && current[pos + 1] == '"') {
          field += '"';
          pos += 2;
          continue;
        }
        // The closing quote is passed over; any text after it, up to the separator, is appended
        // unquoted.
        ++pos;
        break;
      }
    }
    while (pos < current.size() && !IsSeparator(current[pos]))
      field += current[pos++];
    fields.push_back(std::move(field));
    // A trailing separator yields a final empty field: "a," gives "a" and "". An empty line gives
    // a single empty field.
    if (pos >= current.size()) return fields;
    ++pos;  // the separator
  }
}

// An empty row adds only CR LF, and reading skips such a line.
std::string CSVText(const std::vector<std::vector<std::string>>& rows, const std::string& delimiter) {
  std::string text;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) text += delimiter;
      text += NeedsQuotes(row[i], i == 0, row.size()) ? Quoted(row[i]) : row[i];
    }
    text += "\r\n";
  }
  return text;
}

TCSVFile::TCSVFile() = default;

// Closing here lets a protected TFile finish normally instead of being forced closed by its own
// destructor.
TCSVFile::~TCSVFile() {
  Close();
}

bool TCSVFile::Open(const std::string& fileName) {
  // Any earlier source is dropped first. When the open fails, the object therefore stays closed.
  Close();
  auto file = std::make_unique<TFile>();
  if (!file->Open(fileName, fmReadOnly, OpenSequentialScan)) return false;
  FFile = std::move(file);
  FErrors.clear();
  FRowIndex = 0;
  // Lines come through TFile::Readln, so they reach the parser already converted from the file's
  // charset.
  FReadLine = [this](std::string& line) { return FFile->Readln(line); };
  return true;
}

// Splits at LF and drops one CR before it; a final LF adds no empty line. For example,
// "a\r\n\r\nb" gives the lines "a", "" and "b".
void TCSVFile::OpenText(const std::string& text) {
  Close();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    FTextLines.push_back(std::move(line));
    start = end + 1;
  }
  FErrors.clear();
  FRowIndex = 0;
  FReadLine = [this](std::string& line) {
    if (FTextLineIndex >= FTextLines.size()) return false;
    line = FTextLines[FTextLineIndex++];
    return true;
  };
}

// Header state is reset, so the next open reads a header again. FColumnNames are kept, and FErrors
// is only cleared on the next open.
bool TCSVFile::Close() {
  FReadLine = nullptr;
  FTextLines.clear();
  FTextLineIndex = 0;
  FHeaderRead = false;
  FRowRead = false;
  FColumnIndexes.clear();
  FRow.clear();
  if (!FFile) return true;
  const bool closed = FFile->Close(false, false);
  FFile.reset();
  return closed;
}

// Empty lines are always skipped. A "#" line is always taken as the header, with the "#" removed,
// but among data rows only when AcceptRemark is on. Continuation lines of a quoted field come
// straight from FReadLine and are not checked.
bool TCSVFile::ReadFields(std::vector<std::string>& fields, bool header) {
  std::string line;
  while (FReadLine(line)) {
    if (line.empty()) continue;
    if (line.front() == '#') {
      if (!header && !AcceptRemark) continue;
      line.erase(0, 1);
    }
    fields = ParseCSVRecord(line, FReadLine);
    return true;
  }
  return false;
}

void TCSVFile::ReadHeader() {
  // Set first, so that input without any line is not searched again on every Eof.
  FHeaderRead = true;
  std::vector<std::string> names;
  if (!ReadFields(names, true)) return;
  const size_t wanted = FColumnNames.size();
  // Example: with wanted names {A, B} and the header B,X,A, FColumnIndexes becomes {1, -1}. The
  // third column is then reported as "Skip column index 2 in row 1" and gets no entry.
  for (size_t i = 0; i < names.size(); ++i) {
    if (i >= wanted) {
      FErrors += "Skip column index " + std::to_string(i) + " in row 1\n";
      continue;
    }
    int32_t index = -1;
    for (size_t k = 0; k < wanted; ++k)
      if (FColumnNames[k] == names[i]) {
        index = static_cast<int32_t>(k);
        break;
      }
    // Unnamed columns get -1 without a message.
    if (index < 0 && !names[i].empty()) FErrors += "Column " + names[i] + " not used.\n";
    FColumnIndexes.push_back(index);
  }
}

void TCSVFile::StoreRow(const std::vector<std::string>& fields) {
  // FRow always has one entry per wanted name; names no column maps to stay empty. When two
  // columns map to the same name, the later one wins.
  FRow.assign(FColumnNames.size(), std::string());
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i >= FColumnIndexes.size()) {
      // FRowIndex counts data rows from 1, as Eof raises it before calling StoreRow.
      FErrors += "Skip column index " + std::to_string(i) + " in row " + std::to_string(FRowIndex) + "\n";
      continue;
    }
    if (FColumnIndexes[i] >= 0) FRow[static_cast<size_t>(FColumnIndexes[i])] = fields[i];
  }
}

bool TCSVFile::Eof() {
  if (!IsOpen()) return true;
  // Reads ahead only once: until ReadLine takes the row, further Eof calls return false without
  // reading.
  if (FRowRead) return false;
  if (!FHeaderRead) ReadHeader();
  std::vector<std::string> fields;
  if (!ReadFields(fields, false)) return true;
  ++FRowIndex;
  StoreRow(fields);
  FRowRead = true;
  return false;
}

std::vector<std::string> TCSVFile::ReadLine() {
  FRowRead = false;
  // Moves the row out. Without a preceding Eof that returned false, the result is empty.
  std::vector<std::string> row = std::move(FRow);
  FRow.clear();
  return row;
}

bool TCSVFile::WriteCSVData(const std::string& fileName, const std::string& data,
                            const std::string& delimiter) {
  // A new file gets "#" before its header. ReadFields takes that line as the header and strips the
  // "#".
  if (!FileExists(ExpandPath(fileName))) {
    std::string text = "#";
    for (size_t i = 0; i < FColumnNames.size(); ++i) {
      if (i > 0) text += delimiter;
      // Names are always quoted, so a name holding a separator or a quote survives the round trip.
      text += Quoted(FColumnNames[i]);
    }
    text += "\r\n" + data;
    return WriteStringToFile(fileName, text, false, bfNone, true, OpenSequentialScan, fcUTF8);
  }
  // Appending through a protected copy: the file is replaced only once the data is completely written.
  TFile file;
  file.SetCharset(fcUTF8);
  file.SetProtection(true);
  // Read-and-write with protection copies the existing file into the temporary first, and
  // OpenNoCharsetDetection keeps any mark at the start as ordinary bytes. The data is written
  // without conversion.
  if (!file.Open(fileName, fmReadAndWrite, OpenSequentialScan | OpenNoCharsetDetection)) return false;
  if (!file.SeekEnd() || !file.WriteNoConversion(data)) {
    // A forced close discards the temporary, so the target keeps its former contents.
    file.Close(false, true);
    return false;
  }
  // Sets the modification time, syncs the copy and then renames it over the target.
  return file.Close(true, false);
}

}  // namespace movarix
