#include "platform/mo_file.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace wirak {

namespace {

constexpr uint32_t kMagic = 0x950412de;  // as written; 0xde120495 when byte-swapped

// The file's bytes and the byte order its writer used.
struct Image {
    std::vector<char> bytes;
    bool swapped = false;

    std::optional<uint32_t> word(size_t offset) const {
        if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
        uint32_t w = 0;
        std::memcpy(&w, bytes.data() + offset, 4);
        if (swapped) w = __builtin_bswap32(w);
        return w;
    }

    // The text that the table entry at `entry` (length, offset) names.
    std::optional<std::string> text(size_t entry) const {
        const auto length = word(entry);
        const auto offset = word(entry + 4);
        if (!length || !offset || *offset > bytes.size() || bytes.size() - *offset < *length)
            return std::nullopt;
        return std::string(bytes.data() + *offset, *length);
    }
};

}  // namespace

bool MoFile::load(const std::string& path) {
    texts_.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    Image image;
    image.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const auto magic = image.word(0);
    if (!magic) return false;
    if (*magic != kMagic) {
        image.swapped = true;
        if (image.word(0) != kMagic) return false;
    }
    const auto count = image.word(8);
    const auto ids = image.word(12);
    const auto translations = image.word(16);
    if (!count || !ids || !translations) return false;
    std::unordered_map<std::string, std::string> texts;
    for (uint32_t i = 0; i < *count; ++i) {
        const auto id = image.text(size_t{*ids} + size_t{i} * 8);
        const auto translation = image.text(size_t{*translations} + size_t{i} * 8);
        if (!id || !translation) return false;
        if (id->empty()) continue;  // the catalogue's header
        texts.emplace(*id, *translation);
    }
    texts_ = std::move(texts);
    return true;
}

const char* MoFile::find(std::string_view key) const {
    const auto it = texts_.find(std::string(key));
    return it == texts_.end() ? nullptr : it->second.c_str();
}

}  // namespace wirak
