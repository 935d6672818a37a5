#pragma once

#include "broker/grid_changes/grid_version.h"
#include "broker/safearray.h"

#include <vector>

namespace varnel::remoting {

// An array as the grid it travels as, for its version and its changes: the bounds listed
// dimension 1 first, and the data block read in place. It reads the array while it lives,
// so the array must outlive it and stay unwritten meanwhile.
class ArrayGrid {
public:
    explicit ArrayGrid(const SAFEARRAY& array);
    ArrayGrid(const ArrayGrid&) = delete;
    ArrayGrid& operator=(const ArrayGrid&) = delete;

    const grid_changes::GridView& View() const { return view_; }
    uint64_t Version() const { return grid_changes::GridVersion(view_); }

private:
    std::vector<grid_changes::GridBound> bounds_;
    grid_changes::GridView view_;
};

} // namespace varnel::remoting
