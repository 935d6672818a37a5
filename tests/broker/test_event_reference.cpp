/*
 * Exercises a smart reference that also listens to the events of the object it holds. Handlers are
 * set on the reference and not on the object, so they stay in place as objects are assigned,
 * replaced or cleared. The test sources expose their connection point, which lets a test raise
 * events directly and count connections. Reference counts and a destruction counter show that
 * nothing keeps an old object alive, even when a handler replaces the object that is raising.
 */
#include "counting_sink.h"

#include "broker/event_loop_hooks.h"
#include "broker/event_reference.h"
#include "runtime/runtime_error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace varnel::test {
namespace {

// An event source with one connection point for kTestEvents, counting its own lifetime.
class TestSource final : public RefCounted<IConnectionPointContainer> {
public:
    // Keeps a reference to the counter, which must therefore outlive the source; the fixture owns
    // it for that reason.
    explicit TestSource(int& destroyed) : destroyed_(destroyed) {}
    ~TestSource() override { ++destroyed_; }

    static const IID& SourceInterface() { return kTestEvents; }

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IConnectionPointContainer)
            return E_NOINTERFACE;
        // The pointer handed out carries its own reference, which the caller has to release.
        AddRef();
        *object = static_cast<IConnectionPointContainer*>(this);
        return S_OK;
    }
    // The temporary smart pointer adds a reference and Detach passes it to the caller. Without the
    // Detach it would be dropped at once, leaving the caller with a pointer it does not own a
    // share in.
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override
    {
        *point = nullptr;
        if (iid != kTestEvents)
            return CONNECT_E_NOCONNECTION;
        *point = ComPtr<IConnectionPoint>(events).Detach();
        return S_OK;
    }

    // Release returns the count left after it, so the pair reads the number without changing it.
    uint32_t ReferenceCount()
    {
        AddRef();
        return Release();
    }

    // Counted separately from the source, so a test can hold on to the point and raise from it
    // after the source is destroyed.
    ComPtr<ConnectionPoint> events = MakeObject<ConnectionPoint>(kTestEvents);

private:
    int& destroyed_;
};

// A source of some other interface: it has no connection point for kTestEvents.
class MutedSource final : public RefCounted<IUnknown> {
public:
    // Claims the same events as the other source, but its QueryInterface knows no connection point
    // container, so connecting has to fail.
    static const IID& SourceInterface() { return kTestEvents; }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        *object = nullptr;
        if (iid != IID_IUnknown)
            return E_NOINTERFACE;
        AddRef();
        *object = this;
        return S_OK;
    }
};

class EventReferenceTest : public ::testing::Test {
protected:
    ComPtr<TestSource> NewSource() { return MakeObject<TestSource>(destroyed); }

    int destroyed = 0;
    int handled = 0;
};

TEST_F(EventReferenceTest, AssignmentConnectsToTheNewObjectAndCutsTheOld)
{
    auto first = NewSource();
    auto second = NewSource();
    {
        EventReference<TestSource> reference;
        // Set while the reference is still empty; the handler takes effect with the assignment and
        // carries over to the next object.
        reference.OnEvent(1, [&] { ++handled; });

        reference = first;
        first->events->Raise(1);
        EXPECT_EQ(handled, 1);

        reference = second;
        EXPECT_EQ(first->events->ConnectionCount(), 0u);
        EXPECT_EQ(first->ReferenceCount(), 1u); // only the test's own
        first->events->Raise(1);
        second->events->Raise(1);
        // One event from the first object while it was held and one from the second. The raise on
        // the first after the switch adds nothing.
        EXPECT_EQ(handled, 2);
        EXPECT_EQ(reference.get(), second.get());
    }
    // Destruction cuts the connection and releases the object.
    EXPECT_EQ(second->events->ConnectionCount(), 0u);
    EXPECT_EQ(second->ReferenceCount(), 1u);
}

TEST_F(EventReferenceTest, OnlyTheEventsWithHandlersRun)
{
    auto source = NewSource();
    EventReference<TestSource> reference;
    int other = 0;
    reference.OnEvent(1, [&] { ++handled; });
    reference.OnEvent(2, [&] { ++other; });
    reference = source;

    source->events->Raise(2);
    // No handler was set for event 3, so it must pass without effect.
    source->events->Raise(3);

    EXPECT_EQ(handled, 0);
    EXPECT_EQ(other, 1);
}

TEST_F(EventReferenceTest, AssigningNothingDisconnectsAndReleases)
{
    EventReference<TestSource> reference;
    reference.OnEvent(1, [&] { ++handled; });
    // Assigned from a temporary, so the reference is the sole owner and clearing it must destroy
    // the source.
    reference = NewSource();
    TestSource* source = reference.get();
    // Keeps the point alive beyond its source. Raising on it afterwards shows that the handler is
    // really cut off and not just unreachable.
    ComPtr<ConnectionPoint> events = source->events;

    reference = nullptr;

    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(reference);
    EXPECT_EQ(events->ConnectionCount(), 0u);
    events->Raise(1);
    EXPECT_EQ(handled, 0);
}

TEST_F(EventReferenceTest, AnObjectWithoutTheSourceIsRefusedAndTheOldConnectionStays)
{
    auto source = NewSource();
    EventReference<TestSource> reference;
    reference.OnEvent(1, [&] { ++handled; });
    reference = source;

    EventReference<MutedSource> muted;
    // The refusal is an exception, and the reference stays empty instead of keeping an object it
    // cannot listen to.
    EXPECT_THROW(muted = MakeObject<MutedSource>(), RuntimeError);
    EXPECT_FALSE(muted);

    source->events->Raise(1);
    EXPECT_EQ(handled, 1);
}

TEST_F(EventReferenceTest, HandlerMayReplaceTheObjectThatIsRaising)
{
    EventReference<TestSource> reference;
    auto replacement = NewSource();
    // Assigning from inside the handler cuts the connection that is delivering the event and
    // releases the only reference to the source, all before the handler returns.
    reference.OnEvent(1, [&] {
        ++handled;
        reference = replacement;
    });
    reference = NewSource();
    // Held by the test because the source, and with it the source's own reference to the point,
    // goes away during the raise.
    ComPtr<ConnectionPoint> events = reference->events;

    events->Raise(1);

    EXPECT_EQ(handled, 1);
    EXPECT_EQ(destroyed, 1); // the raising object went while its event ran
    EXPECT_EQ(reference.get(), replacement.get());
    // The same handler now answers the replacement. It assigns the object already held, which must
    // leave the reference intact.
    replacement->events->Raise(1);
    EXPECT_EQ(handled, 2);
}

TEST_F(EventReferenceTest, ExceptionFromAHandlerIsReportedAndTheRaiseGoesOn)
{
    std::string reported;
    // Setting a reporter returns the one before it, kept here so that it can be put back.
    const auto previous =
        SetEventHandlerErrorReporter([&](const std::exception& error) { reported = error.what(); });
    auto source = NewSource();
    EventReference<TestSource> failing;
    failing.OnEvent(1, [] { throw RuntimeError(9, "Subscript out of range"); });
    EventReference<TestSource> next;
    next.OnEvent(1, [&] { ++handled; });
    // Connected before the other, so the throwing handler runs first and the second one's count
    // proves that delivery went on.
    failing = source;
    next = source;

    EXPECT_NO_THROW(source->events->Raise(1));

    EXPECT_EQ(reported, "Subscript out of range");
    EXPECT_EQ(handled, 1);
    // The reporter writes to a string local to this test, so it must be replaced before that
    // string goes out of scope.
    SetEventHandlerErrorReporter(previous);
}

} // namespace
} // namespace varnel::test
