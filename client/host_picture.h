#pragma once

#include "client/host_choice.h"

#include "broker/com_ptr.h"
#include "broker/pixel_grid.h"

namespace varnel::client {

// The picture that Varnel publishes as "Varnel.MyImage", reached through the broker as the
// plug-in reaches it. Every failure is a Failure with the exit code that fits it.

inline constexpr char16_t kPictureProgId[] = u"Varnel.MyImage";

// The newest picture, or the one that choice names.
ComPtr<IDispatch> FindHostPicture(const HostChoice& choice);

// The grid as the object holds it now.
PixelGrid ReadGrid(IDispatch& picture);
// Replaces the object's grid, after which the host repaints.
void WriteGrid(IDispatch& picture, const PixelGrid& grid);

} // namespace varnel::client
