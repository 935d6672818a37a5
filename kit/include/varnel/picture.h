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
#include <optional>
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
    std::string identifier;  // its class's programmatic identifier ("Varnel.MyImage"), or the
                             // class identifier where the host names none
};

// A host that holds the pictures' bus name but did not answer for its pictures in time.
struct UnansweredHost {
    std::string host;            // its unique bus name
    std::optional<uint32_t> pid; // its process as the bus daemon tells it; none over TCP
};

// The pictures that Picture::Survey found, and the hosts whose pictures it lacks.
struct PictureListing {
    std::vector<PictureEntry> entries; // newest first
    std::vector<UnansweredHost> silent;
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
    // of the bus is that process, TimedOut when it does not answer; no other host is asked.
    static Picture Find(uint32_t pid);
    // Every host's pictures, newest first. A host that does not answer within 2 s is left
    // out; each host is asked at once.
    static std::vector<PictureEntry> List();
    // List(), and the hosts that did not answer within its 2 s.
    static PictureListing Survey();
    // The same of the host that runs as process pid alone: the bus daemon says which host
    // that is, so no other host is asked or waited for (where it cannot tell, over TCP,
    // every host is asked and only entries of pid are kept). NotRunning when no host runs,
    // NoSuchObject when none of them is that process.
    static PictureListing Survey(uint32_t pid);
    // The picture that entry names; NoSuchObject when it has left its host's table.
    static Picture Open(const PictureEntry& entry);

    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;
    ~Picture();

    // The grid the host holds now; an empty grid when it holds none yet.
    Grid Get() const;
    // Replaces the host's grid; returns once the host has stored it and raised its change
    // event (it repaints when its plug-in command has run). Where the bus passes no
    // descriptors (TCP, a forwarded socket) it sends only what differs from the grid this
    // Picture last got or put, compressed, and the whole grid when the host holds another.
    void Put(const Grid& grid);
    // Put, but only while the host still holds the grid this Picture last got or put (by
    // its content, whoever wrote it); throws Error Changed, storing nothing, when someone
    // else's write came in between (a host that held no grid then counts as changed). Sends
    // what differs on every bus. Throws std::invalid_argument, as for a misused Grid, when
    // this Picture has neither got nor put a grid yet.
    void PutIfUnchanged(const Grid& grid);

    // Waits at most bound for a change of the picture (a Put by anyone) announced after the
    // last Put of this Picture and not yet waited for; true when one came. NoSuchObject when
    // the host has ended, BusLost when the connection is lost.
    bool WaitForChange(std::chrono::milliseconds bound = kDefaultTimeout);
    // Calls callback once for each change (changes that come while it runs count as one
    // more call), on a thread of the watch's own, one call at a time, until the watch is
    // destroyed or the host ends; the callback may call this Picture (Get, Put). An
    // exception it throws is dropped.
    ChangeWatch OnChange(std::function<void()> callback);
    // The same, and then ended once, on the watch's thread, when the host ends (an Error
    // NoSuchObject) or the connection is lost (BusLost); no callback comes after it.
    ChangeWatch OnChange(std::function<void()> callback, std::function<void(const Error&)> ended);

    // Gives the host its reference back now rather than when the last holder goes, so that
    // this program keeps no host alive (a host whose window has closed ends once nothing
    // holds its picture); the watches of this picture go on until the host ends. Get and Put
    // throw NoSuchObject after it; a second call does nothing.
    void ReleaseReference();

    // The host's unique bus name and the object's path.
    const std::string& Host() const;
    const std::string& Object() const;
    // The host's process as the bus daemon told it when the picture was found (its answer
    // waited for within Timeout()); nullopt where the daemon cannot tell (a bus over TCP).
    // NoSuchObject when the host has ended.
    std::optional<uint32_t> HostPid() const;

    std::chrono::milliseconds Timeout() const;
    void SetTimeout(std::chrono::milliseconds bound);

private:
    friend class ChangeWatch;
    struct State;
    explicit Picture(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace varnel
