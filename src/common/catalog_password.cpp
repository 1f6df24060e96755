#include "common/catalog_password.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "files/file_services.h"
#include "jet/text.h"

namespace gamebox {
namespace {

constexpr std::string_view kSpace = " \t\r\n\f\v";
// A settings file is a few lines; anything far larger is not one.
constexpr uint64_t kMaxSettingsBytes = 1 << 20;

std::string_view Trim(std::string_view s) {
  auto begin = s.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  auto end = s.find_last_not_of(kSpace);
  return s.substr(begin, end - begin + 1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// QSettings quotes values with surrounding spaces or separators and escapes control characters;
// what it leaves unquoted loses its outer whitespace. A ";" outside quotes starts a comment.
std::string UnescapeIniValue(std::string_view raw) {
  raw = Trim(raw);
  std::string out;
  std::size_t keep = 0;  // length of out that trailing-whitespace trimming must not cut into
  bool quoted = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '"') {
      quoted = !quoted;
      keep = out.size();
      continue;
    }
    if (!quoted && c == ';') break;
    if (c == '\\' && i + 1 < raw.size()) {
      char e = raw[++i];
      switch (e) {
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'v':
          out += '\v';
          break;
        case 'x': {
          uint32_t cp = 0;
          std::size_t digits = 0;
          while (i + 1 < raw.size() && digits < 6 && HexDigit(raw[i + 1]) >= 0) {
            cp = cp * 16 + static_cast<uint32_t>(HexDigit(raw[++i]));
            ++digits;
          }
          jet::AppendUtf8(out, cp);
          break;
        }
        default:
          out += e;
          break;  // \" \\ \; \, \' \?
      }
      keep = out.size();
      continue;
    }
    out += c;
    if (quoted) keep = out.size();
  }
  // Trailing whitespace outside quotes.
  while (out.size() > keep && kSpace.find(out.back()) != std::string_view::npos) out.pop_back();
  if (out.starts_with("@@")) return out.substr(1);
  if (out.starts_with("@String(") && out.ends_with(")")) return out.substr(8, out.size() - 9);
  return out;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return {};
}

}  // namespace

std::string SettingsFilePath() {
  std::string base;
  // The XDG rules say a relative XDG_CONFIG_HOME is invalid and must be ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return {};
    base = home + "/.config";
  }
  return base + "/gamebox/gamebox.ini";
}

std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section,
                                        std::string_view key) {
  // A file that cannot be read counts as missing; one that is no regular file (a named pipe)
  // is refused at once, so start-up never waits on it.
  std::string content;
  try {
    content = files::ReadSmallFile(path, kMaxSettingsBytes);
  } catch (const files::FileError&) {
    return std::nullopt;
  }
  std::istringstream in(content);
  std::string line;
  bool in_section = false;
  std::optional<std::string> found;
  while (std::getline(in, line)) {
    std::string_view text = Trim(line);
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    if (text[0] == '[') {
      auto close = text.find(']');
      in_section = close != std::string_view::npos && text.substr(1, close - 1) == section;
      continue;
    }
    if (!in_section) continue;
    auto eq = text.find('=');
    if (eq == std::string_view::npos || Trim(text.substr(0, eq)) != key) continue;
    found = UnescapeIniValue(text.substr(eq + 1));  // the last one wins, as in QSettings
  }
  return found;
}

std::string CatalogPasswordSetting() {
  if (const char* env = std::getenv(kCatalogPasswordVariable); env != nullptr) return env;
  std::string path = SettingsFilePath();
  if (!path.empty()) {
    if (auto value = ReadIniValue(path, "App", "CatalogPassword")) return *value;
  }
  return kDefaultCatalogPassword;
}

}  // namespace gamebox
