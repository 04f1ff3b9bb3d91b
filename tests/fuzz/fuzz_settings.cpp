// Fuzz target: the settings loader. Whatever bytes the file holds, parse_state must not crash, and
// a record it accepts must be usable, hold the file's strings unchanged, and survive a write and a
// read of the settings file.
#include "fuzz/fuzz_check.h"
#include "settings/app_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> recent_strings(const nlohmann::json &json)
{
    std::vector<std::string> strings;
    if (const auto it = json.find("recent_files"); it != json.end() && it->is_array()) {
        for (const auto &entry : *it) {
            if (entry.is_string()) {
                strings.push_back(entry.get<std::string>());
            }
        }
    }
    return strings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<AppState> state = parse_state(bytes);
    if (!state) {
        return 0;
    }
    FUZZ_CHECK(state->font_size >= 1 && state->font_size <= MAX_FONT_SIZE);

    // The strings are the ones the JSON parser itself reads from the file, byte for byte.
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    FUZZ_CHECK(json.is_object());
    const std::vector<std::string> recent = recent_strings(json);
    FUZZ_CHECK(static_cast<std::size_t>(state->recent_files.size()) == recent.size());
    for (std::size_t i = 0; i < recent.size(); ++i) {
        FUZZ_CHECK(state->recent_files.at(static_cast<qsizetype>(i)).toStdString() == recent[i]);
    }
    if (const auto it = json.find("font_family"); it != json.end() && it->is_string()) {
        FUZZ_CHECK(state->font_family.toStdString() == it->get<std::string>());
    }

    // The file written for the record is ASCII, reads back as the same record, and is written again
    // byte for byte.
    const QByteArray written = serialize_state(*state);
    FUZZ_CHECK(std::all_of(
        written.begin(), written.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    const std::optional<AppState> again = parse_state(written);
    FUZZ_CHECK(again.has_value() && *again == *state);
    FUZZ_CHECK(serialize_state(*again) == written);
    return 0;
}
