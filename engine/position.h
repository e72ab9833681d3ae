#pragma once

// A position in a book: a content document (by its index among the spine's items) and a
// place in its DOM. Text offsets count UTF-16 code units of the node's text.

#include <cstdint>
#include <tuple>

#include "engine/dom.h"

namespace engine {

struct Position {
    enum class Kind : std::uint8_t { Begin, Node, End };
    std::uint32_t item = 0;
    Kind kind = Kind::Begin;
    std::uint32_t node = kNoNode;
    std::uint32_t offset = 0;

    static Position Begin(std::uint32_t item) { return {item, Kind::Begin, kNoNode, 0}; }
    static Position End(std::uint32_t item) { return {item, Kind::End, kNoNode, 0}; }
    static Position At(std::uint32_t item, std::uint32_t node, std::uint32_t offset) {
        return {item, Kind::Node, node, offset};
    }
    // Document order: begin, then nodes in DOM order, then end.
    friend bool operator<(const Position& a, const Position& b) { return a.key() < b.key(); }
    friend bool operator==(const Position& a, const Position& b) { return a.key() == b.key(); }

private:
    std::tuple<std::uint32_t, int, std::uint32_t, std::uint32_t> key() const {
        int rank = kind == Kind::Begin ? 0 : kind == Kind::Node ? 1 : 2;
        return {item, rank, kind == Kind::Node ? node : 0, kind == Kind::Node ? offset : 0};
    }
};

}  // namespace engine
