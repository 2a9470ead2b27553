#pragma once

// Where something on the screen lies once it stays put: a list or a grid
// still laying out its items moves them, and a person clicks what they see
// once it stops moving.

namespace quorva::test {

// The box `read` gives once two reads, `wait` apart, find it in the same
// place; after `reads` more reads without that, the last one (empty when
// a read found nothing).
template <typename Read, typename Wait>
auto onceItStaysPut(Read read, Wait wait, int reads = 50) -> decltype(read())
{
    auto last = read();
    for (int tried = 0; last && tried < reads; ++tried) {
        wait();
        auto now = read();
        if (now && now->x == last->x && now->y == last->y)
            return now;
        last = now;
    }
    return last;
}

} // namespace quorva::test
