/*
 * Scores how well a free-text query names a sample place. Both sides first pass through
 * normalizeName, so comparison ignores ASCII case, ASCII punctuation and a few multi-byte
 * separators. matchScore tries each name for equality, prefix and containment. Only when no name
 * matches and withAddress is set does it fall back to requiring every query word somewhere in the
 * joined name and address parts.
 */
#include "devserver/TextMatch.h"

#include <algorithm>
#include <vector>

namespace devserver {

namespace {

bool startsAt(const std::string& s, std::size_t i, const char* piece) {
    return s.compare(i, std::char_traits<char>::length(piece), piece) == 0;
}

// Splits on spaces, tabs, commas and line breaks; a run of separators yields no empty words.
std::vector<std::string> words(const std::string& query) {
    std::vector<std::string> out;
    std::string current;
    for (char c : query) {
        if (c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r') {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

}  // namespace

std::string normalizeName(const std::string& text) {
    // Multi-byte characters that read as separators.
    static const char* const kDropped[] = {"\u3000", "\uff08", "\uff09", "\u00b7", "\u30fb", "\uff0c", "\u3001"};
    std::string out;
    out.reserve(text.size());
    // Advances one byte for ASCII and for kept non-ASCII bytes, so a multi-byte character is
    // copied byte by byte; only a whole separator sequence is skipped at once.
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z') out.push_back(char(c - 'A' + 'a'));
            else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(char(c));
            ++i;  // blanks, punctuation and control characters are dropped
            continue;
        }
        bool dropped = false;
        for (const char* piece : kDropped) {
            if (startsAt(text, i, piece)) {
                i += std::char_traits<char>::length(piece);
                dropped = true;
                break;
            }
        }
        if (!dropped) out.push_back(text[i++]);
    }
    return out;
}

int matchScore(const SamplePlace& place, const std::string& query, bool withAddress) {
    std::string q = normalizeName(query);
    if (q.empty()) return 0;
    int best = 0;
    for (const std::string* name : {&place.nameCn, &place.nameEn}) {
        std::string n = normalizeName(*name);
        if (n.empty()) continue;
        int score = 0;
        // Example: query "Old Town" against the name "old town hall" normalizes to "oldtown" and
        // "oldtownhall", which is a prefix, so the score is 80.
        if (n == q) score = 100;
        else if (n.rfind(q, 0) == 0) score = 80;
        else if (n.find(q) != std::string::npos) score = 60;
        else if (q.find(n) != std::string::npos) score = 50;
        best = std::max(best, score);
    }
    // The address fallback runs only when no name matched at all.
    if (best > 0 || !withAddress) return best;

    std::string haystack;
    for (const std::string* part :
         {&place.nameEn, &place.nameCn, &place.streetEn, &place.streetCn, &place.districtEn, &place.districtCn,
          &place.cityEn, &place.cityCn, &place.provinceEn, &place.provinceCn, &place.countryEn, &place.countryCn})
        haystack += normalizeName(*part) + "|";
    auto list = words(query);
    if (list.empty()) return 0;
    for (const auto& w : list) {
        std::string nw = normalizeName(w);
        // A word made only of punctuation normalizes to empty and is skipped instead of failing
        // the match.
        if (nw.empty()) continue;
        if (haystack.find(nw) == std::string::npos) return 0;
    }
    return 30;
}

}  // namespace devserver
