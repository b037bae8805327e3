// Fuzz target: the settings file reader on file bytes, its writer, and the
// integer parser. IniFile reads from a path, so each input is written to a
// scratch folder in memory (/dev/shm when there is one: saving syncs the file).
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/Error.h"
#include "core/FileBytes.h"
#include "core/IniFile.h"
#include "core/Settings.h"

namespace {

namespace fs = std::filesystem;

class ScratchFolder {
  public:
    ScratchFolder() {
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "orvessa-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string File() const { return (m_path / "orvessa.ini").string(); }

  private:
    fs::path m_path;
};

// An independent reading of the integer rules: optional sign, then decimal
// digits in the signed 32-bit range, or "$" / "0x" and hexadecimal digits
// whose value fits 32 bits; blanks around the whole are ignored.
bool ReferenceInteger(std::string_view text, std::int32_t& value) {
    text = core::Trim(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    if (!text.empty() && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    unsigned long long magnitude = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (base == 10 && magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    const std::uint32_t bits = static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude);
    value = static_cast<std::int32_t>(bits);
    return true;
}

void CheckInteger(std::string_view text) {
    std::int32_t value = 0, expected = 0;
    const bool ok = core::ParseIniInteger(text, value);
    FUZZ_CHECK(ok == ReferenceInteger(text, expected));
    if (ok) FUZZ_CHECK(value == expected);
}

std::string Without(std::string_view text, std::string_view bytes) {
    std::string kept;
    for (char c : text)
        if (bytes.find(c) == std::string_view::npos) kept += c;
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder folder;
    const std::string_view bytes = fuzz::Bytes(data, size);
    const std::string file = folder.File();

    CheckInteger(bytes);
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        CheckInteger(
            line.substr(line.find('=') == std::string_view::npos ? 0 : line.find('=') + 1));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }

    core::WriteFileBytes(file, bytes);
    core::IniFile ini(file);
    // Lines the program does not change are written back as they were read.
    ini.UpdateFile();
    FUZZ_CHECK(core::ReadFileBytes(file) == bytes);

    core::FileState state;
    core::ReadSettings(ini, state);
    FUZZ_CHECK(state.CurrentFile.size() <= 2047);
    const std::string otherBefore = ini.ReadString("Window", "Left", "-");
    FUZZ_CHECK(ini.ReadInteger("lastsel", "selindex", 0) == state.SelectedPosition);

    // New values, made from the input so that they hold its odd bytes.
    const std::string path = Without(bytes.substr(0, 64), "\r\n");
    std::int32_t number = 0;
    std::memcpy(&number, bytes.data(), std::min<std::size_t>(size, sizeof number));
    ini.WriteString("lastfile", "LastPathSave", path);
    ini.WriteInteger("lastsel", "selindex", number);
    try {
        ini.WriteString("lastfile", "LastPathSave", "a\nb");
        FUZZ_CHECK(false);
    } catch (const core::Error& e) {
        FUZZ_CHECK(e.what() == "Unable to write to " + file);
    }
    ini.UpdateFile();

    const core::IniFile reread(file);
    for (const core::IniFile* settings : {static_cast<const core::IniFile*>(&ini), &reread}) {
        FUZZ_CHECK(settings->ReadString("lastfile", "LastPathSave", "-") == core::Trim(path));
        FUZZ_CHECK(settings->ReadInteger("lastsel", "selindex", 0) == number);
        FUZZ_CHECK(settings->ReadString("Window", "Left", "-") == otherBefore);
    }
    return 0;
}
