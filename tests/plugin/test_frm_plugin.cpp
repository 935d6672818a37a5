// The plug-in window on Qt's offscreen platform, with a stand-in for the host's object
// registered in this process under the class that "Varnel.MyImage" names.
#include "plugin/frmPlugin.h"

#include "broker/class_registry.h"
#include "broker/safearray.h"
#include "broker/untyped_dispatch.h"
#include "broker/variant.h"
#include "remoting/running_object_table.h"
#include "support/accessible_lookup.h"
#include "ui/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel {
namespace {

constexpr DISPID kImageData = 0x68030000;
const CLSID kMyImageClass = *GUID::Parse("{2F13DEBA-04ED-4A3B-9372-16DB0ABD610C}");

// Holds whatever ImageData is given to hand out, and records what is put into it.
class StandInImage final : public UntypedDispatch<RefCounted<IDispatch>> {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        return QueryOneInterface<IDispatch>(this, iid, object, {IID_IUnknown, IID_IDispatch});
    }
    HRESULT GetIDsOfNames(const IID&, const char16_t* const* names, uint32_t count, LCID, DISPID* ids) override
    {
        // The comparison is exact, so the name has to arrive already in lower case: "ImageData"
        // would be answered with DISP_E_UNKNOWNNAME.
        if (count != 1 || std::u16string(names[0]) != u"imagedata")
            return DISP_E_UNKNOWNNAME;
        ids[0] = kImageData;
        return S_OK;
    }
    HRESULT Invoke(DISPID member, const IID&, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, uint32_t*) override
    {
        if (member != kImageData)
            return DISP_E_MEMBERNOTFOUND;
        // A put returns before the counter below, so reads counts gets alone. The value to store
        // is the first entry of rgvarg.
        if (flags & DISPATCH_PROPERTYPUT) {
            put = Variant(params->rgvarg[0]);
            return S_OK;
        }
        ++reads;
        // The caller gets a copy and value stays, so the two reads of one Get Data see the same
        // content.
        return VariantCopy(result, &value);
    }

    Variant value;
    Variant put;
    int reads = 0;
};

// Each bound is an element count followed by a lower bound: {5, 0}, {4, 0} makes columns 0 to 4
// and rows 0 to 3.
Variant Grid(VARTYPE type, std::initializer_list<SAFEARRAYBOUND> bounds, int32_t fill)
{
    SAFEARRAY* array = SafeArrayCreate(type, static_cast<uint32_t>(bounds.size()), bounds.begin());
    // Only VT_I4 is filled, as the loop writes 4 bytes per element: a 4 x 4 grid of VT_I2 has 32
    // bytes, and 16 such writes would need 64. With one value for all elements, the storage order
    // of the dimensions does not matter.
    if (type == VT_I4)
        for (uint64_t i = 0; i < SafeArrayElementCount(array); ++i)
            static_cast<int32_t*>(array->pvData)[i] = fill;
    return Variant::AdoptArray(type, array);
}

class FrmPluginTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The sink holds a pointer to this fixture, so TearDown must replace it before the fixture
        // goes.
        ui::SetMessageSink([this](const std::string& prompt, const std::string&) { messages_.push_back(prompt); });
    }
    void TearDown() override
    {
        // The cookie is still 0 in a test that published nothing.
        RevokeActiveObject(cookie_, nullptr);
        ui::SetMessageSink({});
    }

    void PublishStandIn()
    {
        ASSERT_EQ(RegisterProgID(u"Varnel.MyImage", kMyImageClass), S_OK);
        // A weak registration does not keep the object alive. image_ does that, and it outlives
        // the revocation in TearDown.
        ASSERT_EQ(RegisterActiveObject(image_.get(), kMyImageClass, ACTIVEOBJECT_WEAK, &cookie_), S_OK);
    }

    void Click(const QString& caption)
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->text() == caption) {
                // The search ends with the click, because the handler may close the window and
                // leave dead pointers in the list being walked.
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << caption.toStdString();
    }
    void GetData() { Click(QStringLiteral("Get Data")); }
    // Qt writes a visible ampersand as two in a caption, and text() returns it that way, so both
    // are needed for a match.
    void CloseAndTransfer() { Click(QStringLiteral("Close Plugin && Transfer Data")); }

    bool Shown()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->windowTitle() == QStringLiteral("Plugin"))
                return widget->isVisible();
        return false;
    }

    ComPtr<StandInImage> image_ = MakeObject<StandInImage>();
    uint32_t cookie_ = 0;
    std::vector<std::string> messages_;
    // Declared last so that it is destroyed first, while image_ and messages_ still exist.
    frmPlugin form_;
};

TEST_F(FrmPluginTest, GetDataPaintsTheHostsGrid)
{
    const auto description = [] { return test::AccessibleDescription(QStringLiteral("Plugin"), QStringLiteral("Picture")); };
    EXPECT_EQ(description(), QStringLiteral("no picture yet: Get Data fetches Varnel's"));
    PublishStandIn();
    image_->value = Grid(VT_I4, {{5, 0}, {4, 0}}, 0x0000FF);
    // Taken before the fetch, at a point outside the 5 x 4 grid, to show later that painting
    // touched only the grid's own area.
    const int32_t background = form_.picture().Point(10, 10);
    GetData();
    EXPECT_EQ(description(), QStringLiteral("Varnel's picture, 5 x 4 pixels"));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(form_.pixels().UpperBound(1), 4);
    // The grid's last column and row, so a loop that stopped one short would be noticed.
    EXPECT_EQ(form_.picture().Point(4, 3), 0x0000FF);
    EXPECT_EQ(form_.picture().Point(10, 10), background) << "the rest keeps what it showed";
    EXPECT_TRUE(form_.modifyImage().Enabled());
    EXPECT_EQ(image_->reads, 2) << "one read tests for an array, the second is the one painted";
}

TEST_F(FrmPluginTest, WithoutAHostGetDataSaysWhatToDoAndThePluginStays)
{
    GetData();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Start Varnel"), std::string::npos) << messages_[0];
    EXPECT_TRUE(form_.Loaded());
    EXPECT_FALSE(form_.holdsImage());

    PublishStandIn(); // the user starts the host and tries again
    image_->value = Grid(VT_I4, {{2, 0}, {2, 0}}, 0x00FF00);
    GetData();
    // The list was not cleared, so the one message is still that of the first attempt and the
    // second added none.
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(form_.picture().Point(1, 1), 0x00FF00);
}

TEST_F(FrmPluginTest, AValueThatCannotBeShownChangesNothing)
{
    PublishStandIn();
    image_->value = Grid(VT_I4, {{3, 0}, {3, 0}}, 0x0000FF);
    GetData();
    ASSERT_EQ(form_.pixels().UpperBound(1), 2);

    // Each grid breaks one condition and also differs from the 3 x 3 grid on show: the upper
    // bounds of their first dimension are 3, 5 and 4 instead of 2, so a grid taken over by mistake
    // would change pixels().
    const std::vector<std::pair<const char*, Variant>> refused = {
        {"16-bit integers", Grid(VT_I2, {{4, 0}, {4, 0}}, 0)},
        {"one dimension", Grid(VT_I4, {{6, 0}}, 0x00FF00)},
        {"columns from 1", Grid(VT_I4, {{4, 1}, {4, 0}}, 0x00FF00)},
    };
    for (const auto& [name, value] : refused) {
        image_->value = value;
        messages_.clear();
        GetData();
        EXPECT_EQ(messages_.size(), 1u) << name;
        EXPECT_EQ(form_.pixels().UpperBound(1), 2) << name << ": mPixels stays";
        EXPECT_EQ(form_.picture().Point(1, 1), 0x0000FF) << name << ": the picture stays";
    }
}

TEST_F(FrmPluginTest, NoArrayIsNoFailure)
{
    PublishStandIn();
    const int32_t background = form_.picture().Point(1, 1);
    GetData();
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(form_.modifyImage().Enabled());
    EXPECT_FALSE(form_.pixels().HasStorage());
    EXPECT_EQ(form_.picture().Point(1, 1), background);
}

TEST_F(FrmPluginTest, CloseAndTransferHandsBackTheAreaAndEnds)
{
    PublishStandIn();
    // Larger than the 593 x 377 picture area both ways, so the size sent back cannot be the size
    // fetched.
    image_->value = Grid(VT_I4, {{700, 0}, {500, 0}}, 0x123456);
    GetData();
    CloseAndTransfer();
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(form_.Loaded());

    const PixelGrid sent = PixelGrid::FromVariant(image_->put);
    ASSERT_EQ(sent.UpperBound(1), 593) << "the plug-in's area plus one column, whatever size it fetched";
    ASSERT_EQ(sent.UpperBound(2), 377);
    // The last pixel inside the area. Column 593 and row 377 lie just past it and carry -1 instead
    // of a colour.
    EXPECT_EQ(sent.At(592, 376), 0x123456);
    EXPECT_EQ(sent.At(593, 0), -1);
    EXPECT_EQ(sent.At(0, 377), -1);
}

TEST_F(FrmPluginTest, AFailedTransferBringsTheWindowBack)
{
    form_.Show();
    // A mark to find again at the end, which shows that the picture survives the failed transfer.
    form_.picture().PSet(2, 2, 0x00FF00);
    CloseAndTransfer(); // before any Get Data
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Get Data first"), std::string::npos) << messages_[0];
    EXPECT_TRUE(form_.Loaded());
    EXPECT_TRUE(Shown());
    EXPECT_EQ(form_.MousePointer(), 0);
    EXPECT_EQ(form_.picture().Point(2, 2), 0x00FF00);
}

} // namespace
} // namespace varnel
