/*
 * Settles on one plugin path from the sources gathered in a PluginSearch. A file given or named by
 * the variable ends the choice at once, unchecked; otherwise the remaining folders go into one
 * list, probed in order of precedence.
 */
#include "host/plugin_file.h"

#include <cstdlib>

#include "host/shared_library.h"

namespace host {

namespace {
std::string inFolder(const std::string& folder) { return folder + "/" + kPluginFileName; }
}  // namespace

PluginSearch PluginSearch::fromEnvironment() {
  PluginSearch s;
  // getenv answers null for an unset variable, which a std::string must not be assigned. A
  // variable set to nothing counts as unset later.
  if (const char* v = std::getenv(kPluginFileVariable)) s.file = v;
  if (const char* v = std::getenv(kPluginPathVariable)) s.folders = v;
  return s;
}

std::vector<std::string> splitSearchPath(const std::string& folders) {
  std::vector<std::string> out;
  size_t start = 0;
  // With <=, the last piece ends at size() and the next start, size() + 1, stops the loop:
  // "/a::/b" split at ':' gives "/a" and "/b".
  while (start <= folders.size()) {
    size_t end = folders.find(kSearchPathSeparator, start);
    if (end == std::string::npos) end = folders.size();
    if (end > start) out.push_back(folders.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

PluginChoice choosePluginFile(const PluginSearch& search) {
  PluginChoice choice;
  if (!search.given.empty()) {
    choice.path = search.given;
    choice.how = search.givenHow;
    return choice;
  }
  if (!search.file.empty()) {
    choice.path = search.file;
    choice.how = std::string("from ") + kPluginFileVariable;
    return choice;
  }
  std::vector<PluginFolder> folders;
  for (const std::string& f : splitSearchPath(search.folders))
    folders.push_back({f, std::string("from ") + kPluginPathVariable});
  for (const PluginFolder& f : search.hostFolders)
    if (!f.path.empty()) folders.push_back(f);  // a host that cannot tell its folder has none
  if (!search.installFolder.empty()) folders.push_back({search.installFolder, "installed"});
  // Runs on after a match so that `looked` names every folder; the path.empty() test keeps the
  // first match.
  for (const PluginFolder& f : folders) {
    choice.looked += (choice.looked.empty() ? "" : ", ") + f.path;
    if (choice.path.empty() && shlib::fileExists(inFolder(f.path))) {
      choice.path = inFolder(f.path);
      choice.how = f.how;
    }
  }
  if (choice.path.empty()) choice.error = std::string(kPluginFileName) + " is in none of " + choice.looked;
  return choice;
}

std::string thisModuleFolder() {
  const std::string folder = shlib::folderHolding(reinterpret_cast<const void*>(&thisModuleFolder));
  return folder.empty() ? std::string(".") : folder;
}

}  // namespace host
