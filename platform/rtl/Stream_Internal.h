// Inside the streams (Stream.cpp, Stream_Atomic.cpp, Stream_CleanUp.cpp) only: the position
// arithmetic of seeks, the names a save gives what it leaves, and the test hook saves ask.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/Errors.h"
#include "platform/rtl/OpenFile.h"
#include "platform/rtl/Stream.h"

namespace korb::streamdetail {

// The position a seek leads to; before the start or beyond int64 raises EReadError.
inline int64_t newPosition(int64_t current, int64_t size, int64_t offset, SeekOrigin origin) {
    int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? current : size;
    if (offset < 0 && base < -offset) throw EReadError("Stream seek before the start");
    if (offset > 0 && base > INT64_MAX - offset) throw EReadError("Stream seek out of range");
    return base + offset;
}

// "Cannot create file "PATH". " and the system's reason.
inline EFCreateError cannotCreate(const std::string& path, int error) {
    return EFCreateError("Cannot create file \"" + PathInMessage(path) + "\". " + std::strerror(error));
}

// Temporaries are named ".NAME.XXXXXX.korbsave" beside the file NAME (hidden, and told apart
// from every other file by the random middle part and the suffix), "NAME.XXXXXX.korbsave" in the
// user's state folder.
inline constexpr std::string_view kTemporarySuffix = ".korbsave";
inline constexpr size_t kTemporaryRandom = 6;  // letters and digits
// A kept copy of a save in place that did not finish: ".NAME.XXXXXX.INODE.korbcopy" beside the
// file (older copies: ".NAME.XXXXXX.korbcopy"), "NAME.XXXXXX.DEVICE.INODE.korbcopy" in the state
// folder. Another program's file found in the place of the file and not put back:
// ".NAME.XXXXXX.korbkept". No clean-up takes either.
inline constexpr std::string_view kKeptCopySuffix = ".korbcopy";
inline constexpr std::string_view kKeptOtherSuffix = ".korbkept";

// The start of a temporary's name before its random part: ".NAME." beside the file, "NAME." in
// the state folder.
inline std::string temporaryHead(const std::string& target, bool inStateFolder) {
    return (inStateFolder ? "" : ".") + target + ".";
}

// Whether the two are one file.
inline bool sameFile(const struct ::stat& a, const struct ::stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `part` is the random part of a save's name: kTemporaryRandom letters and digits.
inline bool isRandomPart(std::string_view part) {
    return part.size() == kTemporaryRandom && std::all_of(part.begin(), part.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

// Whether `name` is HEAD + "XXXXXX.korbsave": a temporary of the file whose head it is.
inline bool isTemporaryOf(std::string_view name, std::string_view head) {
    if (name.size() != head.size() + kTemporaryRandom + kTemporarySuffix.size()) return false;
    if (name.substr(0, head.size()) != head) return false;
    if (name.substr(head.size() + kTemporaryRandom) != kTemporarySuffix) return false;
    return isRandomPart(name.substr(head.size(), kTemporaryRandom));
}

// The number that ends `text` after its last dot, and the text before that dot.
inline std::optional<uint64_t> splitLastNumber(std::string_view& text) {
    const size_t dot = text.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view digits = text.substr(dot + 1);
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    text = text.substr(0, dot);
    return value;
}

inline std::filesystem::path folderOf(const std::filesystem::path& file) {
    std::filesystem::path dir = file.parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

// Whether the test hook makes the call at `point` fail; errno then holds the error it chose.
bool faultAt(const char* point);

}  // namespace korb::streamdetail
