// A Varnel plug-in in C++: inverts the colours of the middle third of the picture's rows,
// as examples/python-plugin/invert_band.py does. The filler column and row stay.
#include <varnel/picture.h>

#include <cstdio>

int main()
try {
    varnel::Picture picture = varnel::Picture::Find();
    varnel::Grid grid = picture.Get();
    const int rows = grid.Height() - 1; // the last row and column are fillers
    for (int y = rows / 3; y < 2 * rows / 3; ++y)
        for (int32_t& cell : grid.Row(y).first(grid.Width() - 1))
            cell ^= 0xFFFFFF; // red, green and blue; the top byte is 0
    picture.Put(grid);
} catch (const varnel::Error& error) {
    std::fprintf(stderr, "invert: %s\n", error.what());
    return 1;
}
