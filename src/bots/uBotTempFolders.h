// The temporary folder of each run of a bot: TMPDIR, TMP and TEMP of its processes point into it, so that
// what they leave there (Python's "pymp-*" folders of a bot that was killed) is removed once the run's
// whole process tree has ended; and the folders a killed supervisor left are removed at the next start.
#pragma once

#include <cstdint>
#include <string>

namespace movarix {

// The environment variables that name the temporary folder.
inline constexpr const char* TempFolderVariables[] = {"TMPDIR", "TMP", "TEMP"};

// The folder of the bots' temporary folders in the program's temporary folder, ending with "/".
std::string BotTempRoot();
// Creates the folder of one run of the bot with this mark (BotMarkVariable), only for this user. Returns
// it, ending with "/"; raises EIOException when it cannot be created.
std::string CreateBotTempFolder(const std::string& root, const std::string& mark, uint64_t run);
// Removes the folders under root whose supervisor no longer runs and whose bot no longer runs either (no
// process carries its mark). Returns how many were removed.
size_t RemoveLeftoverTempFolders(const std::string& root);

}  // namespace movarix
