/*
 * Calls a gauge object through IDispatch the way a late-bound client does: names are resolved to
 * DISPIDs, then a DISPID, flags and arguments are routed to a slot. The gauge logs each slot it
 * runs, so the tests can tell a call that was refused from one that ran and then failed. Two
 * helpers hide the raw calling convention, and a table of refused calls fixes which error wins.
 * The final test checks that a slot table at odds with the type library is rejected when the
 * dispatcher is built.
 */
#include "objects/gauge_object.h"

#include "runtime/runtime_error.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel::test {
namespace {

class DispatchRouterTest : public ::testing::Test {
protected:
    // Takes arguments in reading order and reverses them for the call: MoveBy(3, 4) travels as {4,
    // 3} and is logged as "MoveBy 3 4". The named DISPIDs are passed exactly as given. A null
    // result is allowed and means the caller wants no value.
    HRESULT Invoke(DISPID member, uint16_t flags, std::vector<Variant> arguments = {}, std::vector<DISPID> named = {},
                   VARIANT* result = nullptr)
    {
        // The platform passes arguments last first.
        std::vector<Variant> reversed(arguments.rbegin(), arguments.rend());
        // Points into the local vectors without copying, so it is valid only for the call below.
        DISPPARAMS params{reversed.data(), named.data(), static_cast<uint32_t>(reversed.size()),
                          static_cast<uint32_t>(named.size())};
        return gauge->Invoke(member, GUID_NULL, LOCALE_NEUTRAL, flags, &params, result, nullptr, nullptr);
    }

    DISPID IdOf(const char16_t* name, HRESULT* hr = nullptr)
    {
        const char16_t* names[] = {name};
        // Zero is not DISPID_UNKNOWN, so a test that sees the unknown value knows the lookup wrote
        // it.
        DISPID id = 0;
        const HRESULT result = gauge->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_NEUTRAL, &id);
        if (hr)
            *hr = result;
        return id;
    }

    ComPtr<Gauge> gauge = MakeObject<Gauge>();
};

TEST_F(DispatchRouterTest, NamesResolveIgnoringCase)
{
    // Case is matched letter by letter: GRÖßE finds the member, whereas GRÖSSE, the usual
    // upper-case spelling of the same word, is a different and unknown name.
    const std::vector<std::pair<const char16_t*, DISPID>> cases{
        {u"Level", kLevel}, {u"level", kLevel}, {u"LEVEL", kLevel}, {u"lEvEl", kLevel},
        {u"reset", kReset}, {u"MOVEBY", kMoveBy}, {u"GRÖSSE", DISPID_UNKNOWN}, {u"GRÖßE", kSize},
    };
    for (const auto& [name, id] : cases) {
        HRESULT hr = S_OK;
        EXPECT_EQ(IdOf(name, &hr), id) << std::u16string(name).size();
        EXPECT_EQ(hr, id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK);
    }
}

TEST_F(DispatchRouterTest, UnknownNamesAndParameterNamesAreUnknownName)
{
    HRESULT hr = S_OK;
    EXPECT_EQ(IdOf(u"Levels", &hr), DISPID_UNKNOWN);
    EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
    EXPECT_EQ(IdOf(u"", &hr), DISPID_UNKNOWN);
    EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);

    // The library's parameters have no names: the member is found, the parameter is not.
    const char16_t* names[] = {u"MoveBy", u"x"};
    DISPID ids[2] = {0, 0};
    // One unknown name fails the whole call, yet each entry is still filled in, so the caller can
    // see which one was missing.
    EXPECT_EQ(gauge->GetIDsOfNames(GUID_NULL, names, 2, LOCALE_NEUTRAL, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], kMoveBy);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(DispatchRouterTest, InvokeReachesTheSlotOfTheMemberAndKind)
{
    Variant result;
    // DISPID_PROPERTYPUT as the named argument marks the value being assigned, as the platform's
    // convention has it.
    ASSERT_EQ(Invoke(kLevel, DISPATCH_PROPERTYPUT, {Variant::Int32(5)}, {DISPID_PROPERTYPUT}), S_OK);
    // Late-bound readers ask for a method or a property at once.
    ASSERT_EQ(Invoke(kLevel, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, {}, &result), S_OK);
    ASSERT_EQ(Invoke(kReset, DISPATCH_METHOD), S_OK);
    ASSERT_EQ(Invoke(kMoveBy, DISPATCH_METHOD, {Variant::Int32(3), Variant::Int32(4)}), S_OK);

    EXPECT_EQ(gauge->calls, (std::vector<std::string>{"put_Level 5", "get_Level", "Reset", "MoveBy 3 4"}));
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 5);
}

TEST_F(DispatchRouterTest, PutWithoutTheNamedArgumentIsAccepted)
{
    EXPECT_EQ(Invoke(kLevel, DISPATCH_PROPERTYPUT, {Variant::Int32(8)}), S_OK);
    EXPECT_EQ(gauge->level.lVal, 8);
}

TEST_F(DispatchRouterTest, CombinedFlagsReachTheMemberTheArgumentsFit)
{
    Variant result;
    // With both kinds allowed, the argument decides: one value makes it a put, none makes it a
    // get.
    const uint16_t getOrPut = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
    ASSERT_EQ(Invoke(kLevel, getOrPut, {Variant::Int32(9)}, {DISPID_PROPERTYPUT}), S_OK);
    ASSERT_EQ(Invoke(kLevel, getOrPut, {}, {}, &result), S_OK);
    EXPECT_EQ(gauge->calls, (std::vector<std::string>{"put_Level 9", "get_Level"}));
    EXPECT_EQ(result.lVal, 9);
}

TEST_F(DispatchRouterTest, GetWithoutAResultPlaceStillRuns)
{
    // A string owns memory, unlike a number, so the value fetched here has to be released even
    // though nobody receives it.
    gauge->level = Variant::String(u"dropped without a leak");
    EXPECT_EQ(Invoke(kLevel, DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(gauge->calls, std::vector<std::string>{"get_Level"});
}

// A call that must fail before it reaches a slot. The arguments member is only a count; the test
// fills in that many integers.
struct RefusedCall {
    const char* name;
    DISPID member;
    uint16_t flags;
    int arguments;
    std::vector<DISPID> named;
    HRESULT expected;
};

class RefusedCallTest : public DispatchRouterTest, public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(RefusedCallTest, ReachesNoSlot)
{
    const RefusedCall& call = GetParam();
    // Each argument is 1 while the level starts at 0, so a put that slipped through would show in
    // the level as well as in the log.
    std::vector<Variant> arguments(static_cast<size_t>(call.arguments), Variant::Int32(1));
    Variant result;
    EXPECT_EQ(Invoke(call.member, call.flags, arguments, call.named, &result), call.expected);
    EXPECT_TRUE(gauge->calls.empty());
    EXPECT_EQ(gauge->level.lVal, 0);
}

// An unknown member or kind gives DISP_E_MEMBERNOTFOUND, a bad named argument DISP_E_PARAMNOTFOUND
// and a wrong number DISP_E_BADPARAMCOUNT. Names are judged before the number: a get with one
// plain argument is a bad count, but the same get with that argument named is reported as a
// parameter not found.
INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedCallTest,
    ::testing::Values(
        RefusedCall{"UnknownDispid", 77, DISPATCH_METHOD | DISPATCH_PROPERTYGET, 0, {}, DISP_E_MEMBERNOTFOUND},
        RefusedCall{"PutOfAMethod", kReset, DISPATCH_PROPERTYPUT, 1, {DISPID_PROPERTYPUT}, DISP_E_MEMBERNOTFOUND},
        RefusedCall{"PutOfAReadOnlyProperty", kSize, DISPATCH_PROPERTYPUT, 1, {DISPID_PROPERTYPUT},
                    DISP_E_MEMBERNOTFOUND},
        RefusedCall{"PutByReference", kLevel, DISPATCH_PROPERTYPUTREF, 1, {DISPID_PROPERTYPUT},
                    DISP_E_MEMBERNOTFOUND},
        RefusedCall{"NoKindAtAll", kLevel, 0, 0, {}, DISP_E_MEMBERNOTFOUND},
        RefusedCall{"PutWithoutValue", kLevel, DISPATCH_PROPERTYPUT, 0, {}, DISP_E_BADPARAMCOUNT},
        RefusedCall{"PutWithTwoValues", kLevel, DISPATCH_PROPERTYPUT, 2, {}, DISP_E_BADPARAMCOUNT},
        RefusedCall{"GetWithAnArgument", kLevel, DISPATCH_PROPERTYGET, 1, {}, DISP_E_BADPARAMCOUNT},
        RefusedCall{"MethodShortOfArguments", kMoveBy, DISPATCH_METHOD, 1, {}, DISP_E_BADPARAMCOUNT},
        RefusedCall{"PutWithAnotherNamedArgument", kLevel, DISPATCH_PROPERTYPUT, 1, {0}, DISP_E_PARAMNOTFOUND},
        RefusedCall{"PutWithTwoNamedArguments", kLevel, DISPATCH_PROPERTYPUT, 1, {DISPID_PROPERTYPUT, 0},
                    DISP_E_PARAMNOTFOUND},
        RefusedCall{"GetWithANamedArgument", kLevel, DISPATCH_PROPERTYGET, 1, {DISPID_PROPERTYPUT},
                    DISP_E_PARAMNOTFOUND}),
    RowName{});

TEST_F(DispatchRouterTest, HandsOutItsTypeInformation)
{
    uint32_t count = 0;
    EXPECT_EQ(gauge->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(gauge->GetTypeInfo(0, LOCALE_NEUTRAL, info.put()), S_OK);
    EXPECT_EQ(info->Type().name, "_Gauge");
    // Index 0 is the only one. The failed call must also leave the pointer empty, not holding the
    // information fetched before.
    EXPECT_EQ(gauge->GetTypeInfo(1, LOCALE_NEUTRAL, info.put()), DISP_E_BADINDEX);
    EXPECT_FALSE(info);
}

TEST(DispatchTableCheckTest, TableThatDisagreesWithTheLibraryStopsConstruction)
{
    // Each wrong table starts as a copy of the right one and differs in one entry, so a throw can
    // only come from that difference.
    auto table = IGauge::Slots();
    auto missing = table;
    missing.pop_back(); // slot 11 of Größe
    auto extra = table;
    extra.push_back({12, [](IGauge&, std::span<VARIANT* const>, VARIANT*) { return S_OK; }});
    auto moved = table;
    // The number of entries stays right here, so a check that merely compared sizes would miss it.
    moved[2].slot = 13;

    for (const auto& wrong : {missing, extra, moved})
        EXPECT_THROW(Dispatcher<IGauge>(GaugeTypeInfo(), wrong), RuntimeError);
    // The unchanged table is the control: it shows the throws above come from the edits and not
    // from the type information.
    EXPECT_NO_THROW(Dispatcher<IGauge>(GaugeTypeInfo(), table));
}

} // namespace
} // namespace varnel::test
