// Share: the free functions the windows call for folders, settings, notices, the shell, the
// program's wave volume, and the catalogue (connection and statements).
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "jet/connection.h"

namespace gamebox {

// The maker's site (no trailing slash) and contact address: every web address derives from them.
inline const QString SiteUrl = QStringLiteral("http://www.gamebox.example");
inline const QString ContactMail = QStringLiteral("service@gamebox.example");
inline const QString VersionText = QStringLiteral("V1.0");

// --- Folders. Both end in the folder separator, so names are appended directly.

// The folder of the running program, where data.xyx, config.dat, skin.skn and blk.bmp live.
QString GetAppDir();
// Tests and tools that host the windows outside the program folder point GetAppDir elsewhere.
void OverrideAppDir(const QString& folder);
// The program's private temp folder: a folder of this process's own (InstanceFolder) inside the
// user's folder under the system temp folder, mode 0700, checked to belong to this user and not
// to be a link. Made at the first call; stays the same until the process ends. Throws
// std::runtime_error when no such folder can be had (another user's folder in the way, a link
// planted there).
QString GetTempDir();
// s followed by the folder separator, unless it already ends in one.
QString IncludeBackslash(const QString& s);

// --- Settings (config.dat, profile rules: case-insensitive names, trimmed values, one pair of
// quotes removed, at most 2047 characters; UTF-8 files as they are, others as GB18030).

// Value of key in section of config.dat in the program folder; empty when missing.
QString ReadConfig(const QString& section, const QString& key);
// The same for the given file.
QString ReadIniString(const QString& section, const QString& key, const QString& file);
// The setting CatalogPassword (environment, per-user settings file, default). Never shown.
QString CatalogPassword();

// --- Notices, shell, volume.

// Kinds: 1 warning "提示", 2 information "友好提示", 3 error "错误"; any other shows nothing.
// A modal message box owned by the main window, with one OK button.
void ShowNotice(int kind, const QString& text);
// Opens a web address or mail link with the desktop's handler; failures stay silent. True when
// the desktop took the target (a link label then shows it as visited).
bool ShellOpen(const QString& target);
// The program's own output volume: low 16 bits left, high 16 bits right, 0..0xFFFF each.
void GetWaveVolume(uint32_t& volume);
void SetWaveVolume(uint32_t volume);

// --- Catalogue.

// The connection text most recently built by ConnectCatalog. Holds the password: never shown.
extern QString ConnectionText;

// Opens the catalogue on DM's connection. On any failure shows the error notice
// "数据库连接出错，请检查配置！" and returns false; the engine's own message is not shown.
bool ConnectCatalog(const QString& path, const QString& password);

// Runs one statement on query. Modes, compared exactly: "Open" (true when the result has a row;
// the query stays open on the first row; errors pass to the caller) and "Exec" (true when it
// ran; errors only give false; the query is closed after). Any other mode runs nothing: false.
bool RunSql(jet::Query& query, const QString& sql, const QString& mode,
            const std::vector<jet::Param>& parameters = {});

// The catalogue's trimming rule (common/catalog_rules.h) on Qt text.
QString TrimCatalogText(const QString& text);

}  // namespace gamebox
