// Text made of pieces in one go. A chain of + makes a string for each step,
// and each of them must be destroyed when the next step throws: code at every
// step that the page carries for nothing. Concat makes one string, of the
// right size, from pieces that stay where they are.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

std::string ConcatPieces(std::initializer_list<std::string_view> pieces);

// Concat("room ", code, " is full") for "room " + code + " is full".
template <typename... Pieces>
std::string Concat(const Pieces&... pieces) {
  return ConcatPieces({std::string_view(pieces)...});
}
