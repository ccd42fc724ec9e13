#include "git/git_colour.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "git/ascii_case.h"

extern char** environ;

namespace duotext {
namespace {

// A colour setting as git reads one: off, on, or on where the output is
// a terminal that is not dumb.
enum class ColourSetting { kNever, kAlways, kAuto };

// The settings that decide color.diff, as far as they were found.
struct ColourSettings {
  std::optional<ColourSetting> colorDiff;  // color.diff
  std::optional<ColourSetting> diffColor;  // diff.color, its older name
  std::optional<ColourSetting> colorUi;    // color.ui
};

// A boolean as git reads one: the words in any case, or a decimal
// number; none for anything else (git would refuse it).
std::optional<bool> GitBool(std::string_view text) {
  for (std::string_view word : {"true", "yes", "on"}) {
    if (SameIgnoringCase(text, word)) {
      return true;
    }
  }
  for (std::string_view word : {"false", "no", "off", ""}) {
    if (SameIgnoringCase(text, word)) {
      return false;
    }
  }
  std::size_t start = text.starts_with('-') ? 1 : 0;
  if (start == text.size() || text.size() - start > 9) {
    return std::nullopt;
  }
  bool zero = true;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return std::nullopt;
    }
    zero = zero && text[i] == '0';
  }
  return !zero;
}

// A colour setting's value; no value at all ("[color] diff") is true.
std::optional<ColourSetting> ColourValue(
    const std::optional<std::string>& value) {
  if (!value) {
    return ColourSetting::kAuto;
  }
  if (SameIgnoringCase(*value, "never")) {
    return ColourSetting::kNever;
  }
  if (SameIgnoringCase(*value, "always")) {
    return ColourSetting::kAlways;
  }
  if (SameIgnoringCase(*value, "auto")) {
    return ColourSetting::kAuto;
  }
  std::optional<bool> on = GitBool(*value);
  if (!on) {
    return std::nullopt;
  }
  return *on ? ColourSetting::kAuto : ColourSetting::kNever;
}

// Takes "section.key" = "value" into "settings" where it is one of
// theirs; false for a value git would refuse.
bool Take(std::string_view section, std::string_view key,
          const std::optional<std::string>& value, ColourSettings* settings) {
  std::optional<ColourSetting>* slot = nullptr;
  if (SameIgnoringCase(section, "color") && SameIgnoringCase(key, "diff")) {
    slot = &settings->colorDiff;
  } else if (SameIgnoringCase(section, "diff") &&
             SameIgnoringCase(key, "color")) {
    slot = &settings->diffColor;
  } else if (SameIgnoringCase(section, "color") &&
             SameIgnoringCase(key, "ui")) {
    slot = &settings->colorUi;
  } else {
    return true;
  }
  std::optional<ColourSetting> setting = ColourValue(value);
  if (!setting) {
    return false;
  }
  *slot = setting;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-';
}

// Reads a configuration file's text into "settings" and "worktreeConfig"
// (extensions.worktreeConfig); false for anything it does not read as
// git does: an include, a line it cannot parse.
bool ReadConfigText(std::string_view text, ColourSettings* settings,
                    bool* worktreeConfig) {
  std::size_t at = 0;
  std::string section;
  bool subsection = false;
  auto peek = [&]() { return at < text.size() ? text[at] : '\n'; };
  auto skipBlanks = [&]() {
    while (at < text.size() && IsBlank(text[at])) {
      ++at;
    }
  };
  while (at < text.size()) {
    skipBlanks();
    char c = peek();
    if (c == '\n') {
      ++at;
      continue;
    }
    if (c == '#' || c == ';') {
      at = text.find('\n', at);
      at = at == std::string_view::npos ? text.size() : at + 1;
      continue;
    }
    if (c == '[') {
      std::size_t close = text.find(']', at);
      std::size_t end = text.find('\n', at);
      if (close == std::string_view::npos || close > end) {
        return false;
      }
      std::string_view header = text.substr(at + 1, close - at - 1);
      std::size_t blank = header.find_first_of(" \t");
      subsection = blank != std::string_view::npos ||
                   header.find('.') != std::string_view::npos;
      section = std::string(header.substr(0, blank));
      for (char s : section) {
        if (!IsNameCharacter(s) && s != '.') {
          return false;
        }
      }
      std::string_view name = header.substr(0, header.find_first_of(" \t."));
      if (SameIgnoringCase(name, "include") ||
          SameIgnoringCase(name, "includeif")) {
        return false;
      }
      at = close + 1;
      continue;
    }
    // A key, then its value after "=", or none (true).
    std::size_t start = at;
    while (at < text.size() && IsNameCharacter(text[at])) {
      ++at;
    }
    std::string_view key = text.substr(start, at - start);
    if (key.empty() || section.empty()) {
      return false;
    }
    skipBlanks();
    std::optional<std::string> value;
    if (peek() == '=') {
      ++at;
      skipBlanks();
      value.emplace();
      std::string blanks;  // inner blanks, kept when more text follows
      bool quoted = false;
      while (true) {
        c = peek();
        if (c == '\n') {
          if (quoted) {
            return false;
          }
          break;
        }
        ++at;
        if (!quoted && (c == '#' || c == ';')) {
          at = text.find('\n', at);
          at = at == std::string_view::npos ? text.size() : at;
          break;
        }
        if (!quoted && IsBlank(c)) {
          blanks += c;
          continue;
        }
        *value += blanks;
        blanks.clear();
        if (c == '"') {
          quoted = !quoted;
        } else if (c == '\\') {
          char e = peek();
          ++at;
          if (e == '\n') {
            continue;  // the value goes on on the next line
          }
          const std::string_view kFrom = "ntb\\\"";
          const std::string_view kTo = "\n\t\b\\\"";
          std::size_t which = kFrom.find(e);
          if (which == std::string_view::npos) {
            return false;
          }
          *value += kTo[which];
        } else {
          *value += c;
        }
      }
    } else if (peek() != '\n' && peek() != '#' && peek() != ';') {
      return false;
    }
    at = text.find('\n', at);
    at = at == std::string_view::npos ? text.size() : at + 1;
    if (subsection) {
      continue;
    }
    if (SameIgnoringCase(section, "extensions") &&
        SameIgnoringCase(key, "worktreeconfig")) {
      std::optional<bool> on = value ? GitBool(*value) : true;
      if (!on) {
        return false;
      }
      *worktreeConfig = *on;
    }
    if (!Take(section, key, value, settings)) {
      return false;
    }
  }
  return true;
}

// Reads the file "path" as ReadConfigText does; a file that does not
// exist holds no settings.
bool ReadConfigFile(const std::string& path, ColourSettings* settings,
                    bool* worktreeConfig = nullptr) {
  bool unused = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR;
  }
  std::string text;
  char buffer[8192];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return got == 0 &&
         ReadConfigText(text, settings,
                        worktreeConfig != nullptr ? worktreeConfig : &unused);
}

const char* Variable(const char* name) {
  const char* value = getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Takes a "key=value" (or a key alone) that git passes in the
// environment; false for one git would refuse.
bool TakeParameter(std::string_view key,
                   const std::optional<std::string>& value,
                   ColourSettings* settings) {
  std::size_t dot = key.find('.');
  if (dot == std::string_view::npos ||
      key.find('.', dot + 1) != std::string_view::npos) {
    // A key with a subsection is none of the colour settings.
    return dot != std::string_view::npos;
  }
  return Take(key.substr(0, dot), key.substr(dot + 1), value, settings);
}

// Reads GIT_CONFIG_PARAMETERS, the settings of "git -c": words in single
// quotes ('\'' for a quote), each "'key'='value'", "'key=value'" or
// "'key'".
bool ReadConfigParameters(std::string_view text, ColourSettings* settings) {
  std::size_t at = 0;
  auto quotedWord = [&](std::string* word) {
    if (at >= text.size() || text[at] != '\'') {
      return false;
    }
    ++at;
    while (true) {
      std::size_t close = text.find('\'', at);
      if (close == std::string_view::npos) {
        return false;
      }
      *word += text.substr(at, close - at);
      at = close + 1;
      if (text.substr(at, 3) != "\\''") {
        return true;
      }
      *word += '\'';
      at += 3;
    }
  };
  while (true) {
    while (at < text.size() && text[at] == ' ') {
      ++at;
    }
    if (at == text.size()) {
      return true;
    }
    std::string key;
    if (!quotedWord(&key)) {
      return false;
    }
    std::optional<std::string> value;
    if (at < text.size() && text[at] == '=') {
      ++at;
      value.emplace();
      if (!quotedWord(&*value)) {
        return false;
      }
    } else if (std::size_t equals = key.find('=');
               equals != std::string_view::npos) {
      value = key.substr(equals + 1);
      key.resize(equals);
    }
    if (!TakeParameter(key, value, settings)) {
      return false;
    }
  }
}

// The first line of the file "path", without its line end; none when it
// cannot be read.
std::optional<std::string> FirstLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) {
    return std::nullopt;
  }
  return line;
}

// "name" as a path from the folder "base" when it is relative.
std::string FromFolder(const std::string& base, const std::string& name) {
  return name.starts_with('/') ? name : base + "/" + name;
}

// The configuration file of the repository whose git folder is "gitDir":
// in the folder its "commondir" names, for a linked worktree, else in its
// own.
std::string ConfigOfGitFolder(const std::string& gitDir) {
  if (access((gitDir + "/commondir").c_str(), F_OK) != 0) {
    return gitDir + "/config";
  }
  std::optional<std::string> common = FirstLine(gitDir + "/commondir");
  return common ? FromFolder(gitDir, *common) + "/config" : "";
}

// The repository's own configuration file, found as git finds the
// repository from the directory it runs this in: the folder GIT_DIR
// names, else the nearest ".git" above, a folder or a file that names one
// ("gitdir: ..."), as in a linked worktree or a submodule. Empty where
// there is none (a bare repository, say): git is to be asked.
std::string RepositoryConfig() {
  if (const char* gitDir = Variable("GIT_DIR")) {
    return ConfigOfGitFolder(gitDir);
  }
  char* here = getcwd(nullptr, 0);
  if (here == nullptr) {
    return "";
  }
  std::string folder = here;
  free(here);
  while (true) {
    std::string top = folder == "/" ? "" : folder;
    std::string dotGit = top + "/.git";
    struct stat info;
    if (lstat(dotGit.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) {
        return ConfigOfGitFolder(dotGit);
      }
      std::optional<std::string> line =
          S_ISREG(info.st_mode) ? FirstLine(dotGit) : std::nullopt;
      if (!line || !line->starts_with("gitdir: ")) {
        return "";
      }
      return ConfigOfGitFolder(FromFolder(top, line->substr(8)));
    }
    if (folder == "/") {
      return "";
    }
    std::size_t slash = folder.rfind('/');
    folder = slash == 0 ? "/" : folder.substr(0, slash);
  }
}

}  // namespace

std::string OnAbsolutePath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string_view rest = path == nullptr ? "" : path;
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    if (folder.starts_with('/')) {
      std::string candidate = std::string(folder) + "/" + name;
      struct stat info;
      if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) {
      return "";
    }
    rest.remove_prefix(colon + 1);
  }
}

bool AskGitForColour(bool tty) {
  std::string git;
  if (const char* exec = Variable("GIT_EXEC_PATH"); exec && *exec == '/') {
    git = std::string(exec) + "/git";
    if (access(git.c_str(), X_OK) != 0) {
      git.clear();
    }
  }
  if (git.empty()) {
    git = OnAbsolutePath("git");
  }
  if (git.empty()) {
    return false;
  }
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  std::string tool = "git";
  std::string config = "config";
  std::string get = "--get-colorbool";
  std::string slot = "color.diff";
  std::string answer = tty ? "true" : "false";
  char* words[] = {tool.data(), config.data(), get.data(),
                   slot.data(), answer.data(), nullptr};
  pid_t child;
  int failed =
      posix_spawn(&child, git.c_str(), &actions, nullptr, words, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::string out;
  if (failed == 0) {
    char buffer[64];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0 ||
           (got < 0 && errno == EINTR)) {
      out.append(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(pipeEnds[0]);
  return out == "true\n";
}

namespace {

// Reads the system's configuration file into "settings", unless
// GIT_CONFIG_NOSYSTEM says not to. False where git's reading cannot be
// followed: a value of it git would refuse, a file of git's own prefix,
// or a file that cannot be read.
bool ReadSystemConfig(ColourSettings* settings) {
  const char* noSystem = getenv("GIT_CONFIG_NOSYSTEM");
  std::optional<bool> skipSystem =
      noSystem == nullptr ? false : GitBool(noSystem);
  if (!skipSystem) {
    return false;
  }
  if (*skipSystem) {
    return true;
  }
  std::string system;
  if (const char* named = getenv("GIT_CONFIG_SYSTEM")) {
    system = named;
  } else {
    // git built for /usr reads /etc/gitconfig; one built elsewhere
    // reads the file of its own prefix, which only git can say.
    const char* exec = getenv("GIT_EXEC_PATH");
    std::string_view folder = exec == nullptr ? "" : exec;
    if (folder != "/usr/lib/git-core" && folder != "/usr/libexec/git-core") {
      return false;
    }
    system = "/etc/gitconfig";
  }
  return ReadConfigFile(system, settings);
}

// Reads the user's configuration files into "settings": the one
// GIT_CONFIG_GLOBAL names, else the XDG one and ~/.gitconfig. False where
// one cannot be read.
bool ReadUserConfig(ColourSettings* settings) {
  if (const char* global = getenv("GIT_CONFIG_GLOBAL")) {
    return ReadConfigFile(global, settings);
  }
  const char* home = Variable("HOME");
  const char* xdg = Variable("XDG_CONFIG_HOME");
  if (xdg != nullptr || home != nullptr) {
    std::string file = xdg != nullptr
                           ? std::string(xdg) + "/git/config"
                           : std::string(home) + "/.config/git/config";
    if (!ReadConfigFile(file, settings)) {
      return false;
    }
  }
  return home == nullptr ||
         ReadConfigFile(std::string(home) + "/.gitconfig", settings);
}

// Takes the settings git's command line gave ("git -c"), in either of the
// two ways git passes them on, into "settings". False where they cannot
// be read as git reads them.
bool ReadCommandConfig(ColourSettings* settings) {
  const char* count = getenv("GIT_CONFIG_COUNT");
  const char* parameters = getenv("GIT_CONFIG_PARAMETERS");
  if (count != nullptr && parameters != nullptr) {
    return false;
  }
  if (count != nullptr) {
    char* end;
    long n = strtol(count, &end, 10);
    if (*end != '\0' || n < 0 || n > 1000) {
      return false;
    }
    for (long i = 0; i < n; ++i) {
      const char* key = getenv(("GIT_CONFIG_KEY_" + std::to_string(i)).c_str());
      const char* value =
          getenv(("GIT_CONFIG_VALUE_" + std::to_string(i)).c_str());
      if (key == nullptr || value == nullptr ||
          !TakeParameter(key, std::string(value), settings)) {
        return false;
      }
    }
  }
  return parameters == nullptr || ReadConfigParameters(parameters, settings);
}

}  // namespace

std::optional<bool> ReadGitColour(bool tty) {
  if (getenv("GIT_CONFIG") != nullptr || getenv("GIT_COMMON_DIR") != nullptr ||
      getenv("GIT_WORK_TREE") != nullptr ||
      getenv("GIT_CEILING_DIRECTORIES") != nullptr ||
      getenv("GIT_DISCOVERY_ACROSS_FILESYSTEM") != nullptr) {
    return std::nullopt;
  }
  ColourSettings settings;
  if (!ReadSystemConfig(&settings) || !ReadUserConfig(&settings)) {
    return std::nullopt;
  }
  std::string repository = RepositoryConfig();
  bool worktreeConfig = false;
  if (repository.empty() ||
      !ReadConfigFile(repository, &settings, &worktreeConfig) ||
      worktreeConfig || !ReadCommandConfig(&settings)) {
    return std::nullopt;
  }
  ColourSetting setting = settings.colorDiff   ? *settings.colorDiff
                          : settings.diffColor ? *settings.diffColor
                          : settings.colorUi   ? *settings.colorUi
                                               : ColourSetting::kAuto;
  if (setting != ColourSetting::kAuto) {
    return setting == ColourSetting::kAlways;
  }
  const char* term = getenv("TERM");
  return tty && term != nullptr && std::string_view(term) != "dumb";
}

bool GitWouldColour() {
  if (Variable("NO_COLOR") != nullptr) {
    return false;
  }
  const bool tty =
      Variable("GIT_PAGER_IN_USE") != nullptr || isatty(STDOUT_FILENO) != 0;
  std::optional<bool> read = ReadGitColour(tty);
  return read ? *read : AskGitForColour(tty);
}

}  // namespace duotext
