#pragma once

#include "broker/com_ptr.h"
#include "broker/pixel_grid.h"

namespace varnel::client {

// The picture that Varnel publishes as "Varnel.MyImage", reached through the broker as the
// plug-in reaches it. Every failure is a Failure with the exit code that fits it.

ComPtr<IDispatch> FindHostPicture();

// The grid as the object holds it now.
PixelGrid ReadGrid(IDispatch& picture);
// Replaces the object's grid, after which the host repaints.
void WriteGrid(IDispatch& picture, const PixelGrid& grid);

} // namespace varnel::client
