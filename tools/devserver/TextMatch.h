#pragma once
// Name matching of the text searches: case-insensitive (ASCII), blanks and
// punctuation ignored, Chinese and English alike.

#include <string>

#include "devserver/SampleData.h"

namespace devserver {

// Lower-case ASCII letters; ASCII blanks and punctuation, the ideographic
// space and full-width brackets and the middle dot removed. Other UTF-8
// text (Chinese) is kept as it is.
std::string normalizeName(const std::string& text);

// How well query names a place, 0 for no match:
//   100 a name equals the query, 80 a name starts with it, 60 a name
//   contains it, 50 the query contains a whole name, and (withAddress only)
//   30 every word of the query appears in the place's names or address.
int matchScore(const SamplePlace& place, const std::string& query, bool withAddress);

}  // namespace devserver
