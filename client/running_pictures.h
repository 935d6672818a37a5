#pragma once

#include "client/host_choice.h"

#include <varnel/picture.h>

namespace varnel::client {

// The pictures that every running Varnel publishes, and the Varnels that did not answer;
// with a pid in choice, that host's only, and no other host is asked. Failure NoHost when
// none publishes one and none is silent. The path of choice is not looked at.
PictureListing ListPictures(const HostChoice& choice);

// The one entry a choice with a pid names: that host's newest picture, or the one at its
// path. Failure NoHost when there is none, HostGone when that host does not answer.
PictureEntry ChosenPicture(const HostChoice& choice);

} // namespace varnel::client
