#pragma once

// The picture a Varnel host publishes, for plug-ins and tools in C++:
//
//   varnel::Picture picture = varnel::Picture::Find();
//   varnel::Grid grid = picture.Get();
//   grid.At(0, 0) = 0x0000FF;            // red
//   picture.Put(grid);                   // the host repaints
//
// The library keeps a connection to the session bus of its own, on a thread of its own:
// it needs no event loop of the caller's, and works beside a Qt application or any other.
// Every call may be made from any thread; each waits at most Timeout() (30 s unless set)
// and ends within a second once the connection is lost. Failures are varnel::Error.

#include <varnel/error.h>
#include <varnel/export.h>
#include <varnel/grid.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varnel {

// One picture in some host's table, as Picture::List() gives it.
struct PictureEntry {
    std::string host;        // the host's unique bus name, e.g. ":1.42"
    std::string object;      // the object's path in that host, e.g. "/org/varnel/objects/2"
    uint32_t pid = 0;        // the host's process, as it reports itself
    std::string description; // e.g. "sunset.png, 618 x 449 pixels"
    std::chrono::system_clock::time_point registered; // by the host's clock
};

// Calls back on a thread of its own while it exists; see Picture::OnChange.
class VARNEL_CLIENT_EXPORT ChangeWatch {
public:
    ChangeWatch(ChangeWatch&& other) noexcept;
    ChangeWatch& operator=(ChangeWatch&& other) noexcept;
    // Waits for a callback that is running, then no more come.
    ~ChangeWatch();

private:
    friend class Picture;
    struct State;
    explicit ChangeWatch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// A reference to one host's picture. The reference is bound to the process that answered
// the lookup: a newer picture elsewhere does not redirect it. It is given back when the
// last of this Picture and its ChangeWatches goes (an exception unwinding included), and by
// the bus when the program ends in any way.
class VARNEL_CLIENT_EXPORT Picture {
public:
    // The bound of every call unless SetTimeout says otherwise.
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

    // The picture of the host that started this program (VARNEL_HOST_BUS_NAME and
    // VARNEL_HOST_PID in its environment), else of the host that published most recently.
    // NotRunning when there is none.
    static Picture Find();
    // The newest picture of the host that runs as process pid; NoSuchObject when no host
    // of the bus is that process.
    static Picture Find(uint32_t pid);
    // Every host's pictures, newest first. A host that does not answer within 2 s is left
    // out; each host is asked at once.
    static std::vector<PictureEntry> List();
    // The picture that entry names; NoSuchObject when it has left its host's table.
    static Picture Open(const PictureEntry& entry);

    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;
    ~Picture();

    // The grid the host holds now; an empty grid when it holds none yet.
    Grid Get() const;
    // Replaces the host's grid; returns once the host has stored it and raised its change
    // event (it repaints when its plug-in command has run).
    void Put(const Grid& grid);

    // Waits at most bound for a change of the picture (a Put by anyone) announced after the
    // last Put of this Picture and not yet waited for; true when one came. NoSuchObject when
    // the host has ended, BusLost when the connection is lost.
    bool WaitForChange(std::chrono::milliseconds bound = kDefaultTimeout);
    // Calls callback once for each change (changes that come while it runs count as one
    // more call), on a thread of the watch's own, one call at a time, until the watch is
    // destroyed or the host ends; the callback may call this Picture (Get, Put). An
    // exception it throws is dropped.
    ChangeWatch OnChange(std::function<void()> callback);

    // The host's unique bus name and the object's path.
    const std::string& Host() const;
    const std::string& Object() const;

    std::chrono::milliseconds Timeout() const;
    void SetTimeout(std::chrono::milliseconds bound);

private:
    friend class ChangeWatch;
    struct State;
    explicit Picture(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace varnel
