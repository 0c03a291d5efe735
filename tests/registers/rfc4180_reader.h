#pragma once
// A plain RFC 4180 reader for tests: records end in CR LF, fields are separated
// by commas, a field in double quotes may hold commas, quotes (doubled) and line
// breaks. Anything else (a bare quote inside a field, text after a closing quote,
// a lone LF, a last record without its CR LF) makes it fail.

#include <string>
#include <string_view>
#include <vector>

namespace wirak::test {

inline bool readRfc4180(std::string_view text, std::vector<std::vector<std::string>>* records) {
    std::vector<std::string> record;
    std::string field;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {  // a quoted field, up to its closing quote
            ++i;
            for (;;) {
                if (i >= text.size()) return false;
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r') {
                if (text[i] == '"' || text[i] == '\n') return false;
                field += text[i++];
            }
        }
        if (i >= text.size()) return false;  // every record ends in CR LF
        if (text[i] == ',') {
            record.push_back(field);
            field.clear();
            ++i;
            continue;
        }
        if (text.compare(i, 2, "\r\n") != 0) return false;
        record.push_back(field);
        field.clear();
        records->push_back(record);
        record.clear();
        i += 2;
    }
    return true;
}

}  // namespace wirak::test
