// UTF-8, the one way the game reads and writes it: key scripts, typed text and
// the text screen's file all go through these two functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Decodes one UTF-8 character starting at text[i]; returns its length, or 0 when
// the bytes there are not well-formed UTF-8 (overlong forms and surrogates included).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& c);

// Appends c (at most U+10FFFF) to out in UTF-8.
void AppendUtf8(std::string& out, char32_t c);
