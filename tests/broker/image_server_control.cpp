/*
 * Runs MyImage objects inside a test process, acts on them by number and appends what happens to
 * them to a log file. The log, the objects and the switches live in one State that the control
 * shares with its callbacks. Those callbacks, held by event receivers, the echo object and the
 * remote-client watch, refer to State weakly and do nothing once it is gone. Publish fills an
 * object before it connects the receiver.
 */
#include "image_server_control.h"

#include "image_event_log.h"
#include "objects/echo_object.h"

#include "host/my_image.h"

#include "broker/safearray.h"
#include "remoting/remote_clients.h"
#include "remoting/running_object_table.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace varnel::test {
namespace {

// Both lower bounds are 0, so a 2 x 2 grid has upper bounds 1 and 1. The returned Variant takes
// over the array, so callers free nothing.
Variant FilledGrid(uint32_t width, uint32_t height, int32_t value)
{
    const SAFEARRAYBOUND bounds[2] = {{width, 0}, {height, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    // Widening width first keeps the product out of 32-bit arithmetic.
    std::fill_n(static_cast<int32_t*>(array->pvData), size_t{width} * height, value);
    return Variant::AdoptArray(VT_I4, array);
}

} // namespace

struct ImageServerControl::State {
    std::FILE* log = nullptr;
    int eventDelayMs = 0;
    bool writingInProcess = false;
    std::vector<ComPtr<MyImage>> objects;
    ComPtr<EchoObject> echo;

    // Null for 0, for a number past the end and for a dropped object, so callers test the result.
    MyImage* Object(uint number) const
    {
        return number >= 1 && number <= objects.size() ? objects[number - 1].get() : nullptr;
    }

    void Log(uint number, const char* what) const
    {
        if (log) {
            std::fprintf(log, "%u %s\n", number, what);
            std::fflush(log);
        }
    }

    void WriteInProcess(MyImage& object, Variant grid)
    {
        // An event raised while the put runs finds the flag set, and the change handler leaves it
        // out of the log.
        writingInProcess = true;
        object.put_ImageData(&grid);
        writingInProcess = false;
    }

    // The receiver may outlive the control: an object that a client still holds dies only
    // when the broker lets go of it, as the application ends.
    static void Advise(const std::shared_ptr<State>& state, MyImage& object, uint number)
    {
        // State owns the object, whose connection point keeps the receiver and these handlers; a
        // strong pointer here would make a cycle.
        const std::weak_ptr<State> weak = state;
        const auto changed = [weak, number] {
            const auto self = weak.lock();
            if (!self || self->writingInProcess)
                return;
            // Sleeps on the thread that delivers the event, after the in-process check, so the
            // server's own writes are not slowed.
            if (self->eventDelayMs > 0)
                QThread::msleep(static_cast<unsigned long>(self->eventDelayMs));
            self->Log(number, "event");
        };
        const auto destroyed = [weak, number] {
            if (const auto self = weak.lock())
                self->Log(number, "destroyed");
        };
        ComPtr<IConnectionPoint> point;
        object.FindConnectionPoint(MyImage::SourceInterface(), point.put());
        const auto sink = MakeObject<ImageEventLog>(MyImage::SourceInterface(), changed, destroyed);
        uint32_t cookie = 0;
        point->Advise(sink.get(), &cookie);
    }
};

ImageServerControl::ImageServerControl(const QString& logPath) : state_(std::make_shared<State>())
{
    state_->log = std::fopen(logPath.toLocal8Bit().constData(), "a");
}

ImageServerControl::~ImageServerControl()
{
    // Objects that die here still log their destruction, because the log is closed only after they
    // are released.
    state_->objects.clear();
    state_->echo.Reset();
    if (state_->log)
        std::fclose(std::exchange(state_->log, nullptr));
}

bool ImageServerControl::valid() const
{
    return state_->log != nullptr;
}

uint ImageServerControl::Publish(int tag)
{
    const ComPtr<MyImage> object = MyImage::Create();
    const uint number = static_cast<uint>(state_->objects.size()) + 1;
    object->SetLabel("tag " + std::to_string(tag));
    state_->WriteInProcess(*object, FilledGrid(2, 2, tag));
    State::Advise(state_, *object, number);
    state_->objects.push_back(object);
    return number;
}

void ImageServerControl::PublishEcho()
{
    // The echo is object 0 in the log.
    // Weakly: the state holds the echo.
    state_->echo = MakeObject<EchoObject>([state = std::weak_ptr<State>(state_)](std::u16string_view name) {
        const std::string line = "asked " + std::string(name.begin(), name.end());
        if (const auto alive = state.lock())
            alive->Log(0, line.c_str());
    });
    // A weak registration does not keep the echo alive; state_->echo does.
    uint32_t cookie = 0;
    RegisterActiveObject(state_->echo.get(), *GUID::Parse(kEchoClassId), ACTIVEOBJECT_WEAK, &cookie);
}

void ImageServerControl::Unpublish(uint number)
{
    if (MyImage* object = state_->Object(number))
        object->Unpublish();
}

void ImageServerControl::Remark(const QString& remark) { SetActiveObjectsRemark(remark.toStdString()); }

void ImageServerControl::Drop(uint number)
{
    // The slot is emptied, not erased, so later objects keep their numbers and Publish never
    // reuses one.
    if (state_->Object(number))
        state_->objects[number - 1].Reset();
}

void ImageServerControl::WatchForNoClients()
{
    WhenNoRemoteClientHolds([weak = std::weak_ptr<State>(state_)] {
        if (const auto self = weak.lock())
            self->Log(0, "no client holds");
    });
}

void ImageServerControl::SetEventDelay(int milliseconds)
{
    state_->eventDelayMs = milliseconds;
}

void ImageServerControl::StoreGrid(uint number, uint width, uint height)
{
    if (MyImage* object = state_->Object(number))
        state_->WriteInProcess(*object, FilledGrid(width, height, 7));
}

void ImageServerControl::Quit()
{
    QCoreApplication::quit();
}

} // namespace varnel::test
