#pragma once
// A GNU message catalogue (.mo file) read whole into memory: the reader the
// program uses where there is no libintl (the Windows build), of the same files
// msgfmt makes for gettext.

#include <string>
#include <string_view>
#include <unordered_map>

namespace wirak {

class MoFile {
  public:
    // Reads `path`. False, with the catalogue left empty, when the file cannot
    // be read or is not a whole catalogue (wrong magic number, a table or a text
    // outside the file).
    bool load(const std::string& path);

    // The translation of `key` (the message id, or "context\004id"), or nullptr
    // when the catalogue has none. The pointer lives as long as this object.
    const char* find(std::string_view key) const;

    size_t size() const { return texts_.size(); }
    // Every message id with its translation, the header's empty id left out.
    const std::unordered_map<std::string, std::string>& texts() const { return texts_; }

  private:
    std::unordered_map<std::string, std::string> texts_;
};

}  // namespace wirak
