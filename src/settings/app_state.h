#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The user's settings, kept between runs in one JSON file in the home directory. One instance
// lives in the main window for the whole run; document tabs hold references to it.
struct AppState
{
    QStringList recent_files;
    bool word_wrap = true;
    QString font_family = QStringLiteral("Segoe UI");
    int font_size = 12;

    static AppState defaults() { return AppState {}; }

    friend bool operator==(const AppState &, const AppState &) = default;
};

// Largest editor font size, in points, taken from the settings file.
inline constexpr int MAX_FONT_SIZE = 1000;

// Largest settings file read, in bytes; a larger one is no settings file of ours.
inline constexpr qint64 MAX_SETTINGS_FILE_SIZE = qint64(4) * 1024 * 1024;

// The user's home folder, where the settings file lives and the file choosers start: the system's,
// unless set_home_folder() named another before (tests do, so that the real home's settings file is
// never read or written; on Windows the system's answer follows no environment variable).
QString home_folder();
void set_home_folder(const QString &folder);

// The settings file: ".quillo_settings.json" in the home directory, fixed on first use. A constant,
// named as one, but a function: the home directory is read at first use, not at static
// initialisation, and there are no global QStrings.
const QString &SETTINGS_FILE(); // NOLINT(readability-identifier-naming): a constant's name, see above

// The exact text the settings file holds for `state`: 2-space indent, keys in field order,
// ASCII only (everything above U+007F escaped), no final newline.
QByteArray serialize_state(const AppState &state);

// The record a settings file's bytes describe, or nothing when they are no settings file at all
// (not strict UTF-8, a byte-order mark, not JSON, not an object).
std::optional<AppState> parse_state(const QByteArray &bytes);

// Reads the settings file; any problem gives the defaults. Never fails, and never waits: only a regular
// file of at most MAX_SETTINGS_FILE_SIZE bytes is read.
AppState load_state(const QString &file = SETTINGS_FILE());

// Writes the settings file in place of the old one; any failure is ignored.
void save_state(const AppState &state, const QString &file = SETTINGS_FILE());
