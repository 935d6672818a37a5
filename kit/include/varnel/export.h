#pragma once

// Marks the names that libvarnel-client exports; everything else in the library is hidden,
// so that only what these headers declare is part of its ABI.
#if defined(VARNEL_CLIENT_BUILDING)
#define VARNEL_CLIENT_EXPORT __attribute__((visibility("default")))
#else
#define VARNEL_CLIENT_EXPORT
#endif
