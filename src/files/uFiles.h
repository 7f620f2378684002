// Whole-file routines (read, write, compare), path routines, the logged file operations (copy, move,
// delete, create and remove folders, file times) and the file-dialog filters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/uFile.h"
#include "util/uDateTime.h"

namespace movarix {

// A file time: 100-nanosecond intervals since 1601-01-01 UTC; 0 when unknown.
using TFileTime = uint64_t;

// --- Whole files ---

// The file's text after its byte-order mark: UTF-8 and UTF-16 decoded, anything else read in the
// ANSI code page. False when the file cannot be opened or read.
bool ReadFileToString(const std::string& fileName, std::string& text);
// Writes the text in the charset. Without Append, a file that already holds exactly these bytes is not
// touched. With Protection the new content replaces the target only when completely written.
bool WriteStringToFile(const std::string& fileName, std::string_view text, bool append = false,
                       TBackupFolder backupFolder = bfNone, bool protection = true,
                       uint32_t flags = OpenSequentialScan, TFileCharset charset = fcUTF8);
// The file's bytes after its byte-order mark.
bool ReadFileToBuffer(const std::string& fileName, std::string& data);
// Rewrites the file with exactly these bytes (no byte-order mark).
bool WriteBufferToFile(const std::string& fileName, const void* data, size_t size);
// True when the file, after its byte-order mark, holds exactly these bytes.
bool SameFileContent(const std::string& fileName, std::string_view bytes);
// True when both files have the same size and bytes.
bool SameFileData(const std::string& fileName1, const std::string& fileName2);
// False while another writer holds the file (or it cannot be created).
bool FileCanBeOpened(const std::string& fileName);
// Copies the file to its backup folder under a dated unique name and thins that folder to maxCount.
void BackupFile(const std::string& fileName, TBackupFolder backupFolder, int maxCount);

// --- Logged file operations ---

// Raise EInOutError on failure.
void CopyFileLogged(const std::string& source, const std::string& destination, bool failIfExists = false);
void MoveFileReplacing(const std::string& source, const std::string& destination);
// Raise EIOException on failure.
bool DeleteFileLogged(const std::string& path);
bool RemoveDirectoryLogged(const std::string& path);
// False when the folder is missing; deletes its files and subfolders, and itself when deleteSelf.
bool DeleteDirectoryTree(const std::string& folder, bool deleteSelf);
// Failures are reported (ReportIOError) and answered false.
bool CreateDirectoryOne(const std::string& folder);
bool CreateDirectoryChain(const std::string& path);
// Creates the folder chain and holds the folder open; -1 (reported) on failure. The caller closes it.
int OpenDirectoryHandle(const std::string& folder);
// Raises EIOException when the file cannot be read.
uint64_t FileSizeOf(const std::string& path);
bool FileTimesOf(const std::string& path, TFileTime& creation, TFileTime& lastAccess, TFileTime& lastWrite);
// The creation time cannot be set here and is ignored; a zero time leaves that time unchanged.
bool SetFileTimesOf(const std::string& path, TFileTime creation, TFileTime lastAccess, TFileTime lastWrite);
TDateTime FileTimeToLocalDateTime(TFileTime fileTime);
TFileTime LastWriteTimeOf(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// --- Paths (folders end with "/") ---

// Expands %NAME% variables of the start-up environment; a relative path is taken from base (the
// program's folder when empty); "." and ".." are resolved.
std::string ExpandPath(const std::string& path, const std::string& base = std::string());
// Removes the program's folder from the front, then puts %NAME% for the longest folder of a variable that
// begins the path up to one of its "/". Only variables whose value is an absolute folder path of at least
// two parts (one for the framework's own folders: APPDATA, TEMP, HOME, ...) stand for a folder.
std::string ShortenPath(const std::string& path);
// The name without its last extension (the dot included); the extension with its dot.
std::string RemoveExtension(const std::string& fileName);
std::string ExtractFileExt(const std::string& fileName);
std::string ExtractFileName(const std::string& path);
// The folder part up to and including the last "/", or empty.
std::string ExtractFilePath(const std::string& path);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string InsertBeforeExtension(const std::string& fileName, const std::string& text);
// Cuts the path after its levels-th "/" counted back from the end (a final "/" ignored); false when
// there are not that many levels.
bool ParentFolder(std::string& path, int levels = 1);
// Keeps the name when nothing of that name exists, else tries base + "_" + n + suffix, n = 1 .. 9999.
bool MakeUniqueName(std::string& name);
// Folder + name without extension + " " + "yyyy-mm-dd hh_nn_ss" + extension, made unique.
bool MakeBackupName(std::string& name);
// Raises EDirectoryNotFoundException "Path "folder" not found." when the folder is missing.
void RequireDirectory(const std::string& folder);
// The path as stored in the file system (names here are stored as given).
std::string LongPathName(const std::string& path);
// The nearest existing folder of the path, ending with "/".
std::string ExistingFolderOf(const std::string& path);

// --- File-dialog filters ---

// "Any (a, b)|*.a;*.b|" (for two or more), then "Description (*.ext)|*.ext|" each, then AllFilesFilter.
std::string FileFilter(const std::vector<std::string>& extensions,
                       const std::vector<std::string>& descriptions);
// One entry: name + " (" + patterns + ")|" + patterns; an extension without "." becomes "*." + it.
std::string FileFilterEntry(const std::string& name, const std::vector<std::string>& extensions);
// "All Files (*.*)|*.*", or under another name (a translation of it).
std::string AllFilesFilter(const std::string& name = "All Files");

}  // namespace movarix
