// A callee that replaces what an in/out argument of a remote call holds: the server frees
// the old value once and the new one once, which the sanitizer build checks at its exit.

#include "peer_process.h"
#include "remote_calls.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace varnel::test {
namespace {

// The same text goes to the server as its argument and to LookUp, so both sides agree on the
// class.
constexpr const char* kReplacerClsid = "{6C3F0A9E-2B71-4D85-9E14-7A0B3C5D8F62}";
constexpr DISPID kReplace = 1;
constexpr DISPID kQuit = 2;

// Passes at most one positional argument; a null argument makes the count 0. The callee gets the
// address of the caller's own Variant.
HRESULT CallMethod(IDispatch* object, DISPID member, Variant* argument, Variant* result)
{
    DISPPARAMS params{argument, nullptr, argument ? 1u : 0u, 0};
    return object->Invoke(member, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

struct InOutCase {
    const char* name;
    // Builds the value when the test runs, so each run owns a fresh one.
    std::function<Variant()> argument;
    friend void PrintTo(const InOutCase& c, std::ostream* out) { *out << c.name; }
};

class RemoteInOutArgument : public ::testing::TestWithParam<InOutCase> {};

TEST_P(RemoteInOutArgument, ServerFreesTheReplacedValueAndItsReplacementOnce)
{
    PeerProcess server(QStringLiteral(VARNEL_IN_OUT_SERVER), {QString::fromLatin1(kReplacerClsid)});
    // The lookup must wait for this line, or it could run before the server has its object ready.
    ASSERT_EQ(server.firstLine(), QStringLiteral("ready"));
    ComPtr<IDispatch> object = LookUp(kReplacerClsid);
    ASSERT_TRUE(object);

    Variant argument = GetParam().argument();
    Variant result;
    ASSERT_EQ(CallMethod(object.get(), kReplace, &argument, &result), S_OK);
    // The bytes are 7, 8 and 9 as little-endian 32-bit integers, expected whichever argument was
    // sent.
    const ArrayShape written{VT_I4, {{0, 3}}, {7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0}};
    EXPECT_EQ(ShapeOf(result), written);

    EXPECT_EQ(CallMethod(object.get(), kQuit, nullptr, nullptr), S_OK);
    object.Reset();
    ASSERT_TRUE(server.WaitForExit());
    // An error found by the sanitizer at exit would show up as a nonzero code.
    EXPECT_EQ(server.ExitCode(), 0);
}

// An array and a string are freed by different functions, so each kind of held value gets its own
// case.
INSTANTIATE_TEST_SUITE_P(Values, RemoteInOutArgument,
                         ::testing::Values(InOutCase{"Array", [] { return Int32Grid(4, 2, [](uint32_t x, uint32_t y) {
                                                                    return static_cast<int32_t>(10 * y + x);
                                                                }); }},
                                           InOutCase{"String", [] { return Variant::String(u"held by the call"); }}),
                         [](const ::testing::TestParamInfo<InOutCase>& info) { return CaseName(info.param.name); });

} // namespace
} // namespace varnel::test
