#include "settings/app_state.h"

#include "documents/files/file_io.h"

#include <QByteArrayView>
#include <QDir>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <string>

namespace {

// A string from the file as it is. QString::fromStdString would drop a leading U+FEFF.
QString from_json_string(const nlohmann::json &value)
{
    const auto &text = value.get_ref<const std::string &>();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace

namespace {

QString &chosen_home_folder()
{
    static QString folder;
    return folder;
}

} // namespace

QString home_folder()
{
    const QString &chosen = chosen_home_folder();
    return chosen.isEmpty() ? QDir::homePath() : chosen;
}

void set_home_folder(const QString &folder) { chosen_home_folder() = folder; }

const QString &SETTINGS_FILE()
{
    static const QString file = QDir(home_folder()).filePath(QStringLiteral(".quillo_settings.json"));
    return file;
}

QByteArray serialize_state(const AppState &state)
{
    // ordered_json keeps the keys in insertion order, and dump(2, ' ', true) gives exactly the
    // file's layout: 2-space indent, "[]" for an empty list, \uXXXX escapes (surrogate pairs
    // above U+FFFF) for everything beyond ASCII, no final newline.
    nlohmann::ordered_json json;
    json["recent_files"] = nlohmann::ordered_json::array();
    for (const QString &path : state.recent_files) {
        json["recent_files"].push_back(path.toStdString());
    }
    json["word_wrap"] = state.word_wrap;
    json["font_family"] = state.font_family.toStdString();
    json["font_size"] = state.font_size;
    // A QString always converts to valid UTF-8, so the replace handler never comes into play; it
    // keeps dump() from throwing all the same.
    const std::string text = json.dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<AppState> parse_state(const QByteArray &bytes)
{
    // The JSON parser skips a byte-order mark and stops at a NUL byte; neither belongs in a
    // settings file, and both make the whole file invalid.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.contains('\0') || !QByteArrayView(bytes).isValidUtf8()) {
        return std::nullopt;
    }
    // Parsed without exceptions: invalid JSON comes back as a "discarded" value. For a key that
    // occurs twice the parser keeps the later value.
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }

    // Every field starts at its default; a value of the wrong JSON type keeps the default, so a
    // hand-edited file can never produce a record that cannot open a document.
    AppState state = AppState::defaults();
    if (const auto it = json.find("recent_files"); it != json.end() && it->is_array()) {
        for (const auto &entry : *it) {
            if (entry.is_string()) {
                state.recent_files.append(from_json_string(entry));
            }
        }
    }
    if (const auto it = json.find("word_wrap"); it != json.end() && it->is_boolean()) {
        state.word_wrap = it->get<bool>();
    }
    if (const auto it = json.find("font_family"); it != json.end() && it->is_string()) {
        state.font_family = from_json_string(*it);
    }
    if (const auto it = json.find("font_size"); it != json.end() && it->is_number_integer()) {
        // is_number_integer() covers unsigned values too; compare before narrowing.
        const bool in_range = it->is_number_unsigned()
            ? it->get<std::uint64_t>() <= static_cast<std::uint64_t>(MAX_FONT_SIZE)
            : it->get<std::int64_t>() <= MAX_FONT_SIZE;
        if (in_range && it->get<std::int64_t>() >= 1) {
            state.font_size = static_cast<int>(it->get<std::int64_t>());
        }
    }
    return state;
}

AppState load_state(const QString &file)
{
    // Whatever goes wrong (no file, unreadable, a named pipe, a device, a folder, too large, not a
    // settings file) the program runs on the defaults; nothing is reported, and start-up never waits.
    QByteArray bytes;
    if (!read_whole_file(file, bytes, MAX_SETTINGS_FILE_SIZE).ok) {
        return AppState::defaults();
    }
    return parse_state(bytes).value_or(AppState::defaults());
}

void save_state(const AppState &state, const QString &file)
{
    // A failed write (read-only folder, full disk) is ignored: the record in memory stays as it
    // is and the program goes on.
    static_cast<void>(write_whole_file(file, serialize_state(state)));
}
