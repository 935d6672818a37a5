// The second process of the in/out argument tests: one object, registered under the class
// its one argument names, whose method Replace (DISPID 1) does what a callee may do to an
// in/out argument: it frees what the argument holds and writes a new array there, and
// returns a copy of that array. Quit (DISPID 2) ends the process, so a sanitizer's report
// of a double free or a leak shows in its exit. It prints "ready" once it can be called.

#include "broker/untyped_dispatch.h"
#include "broker/variant.h"
#include "remoting/running_object_table.h"
#include "remoting/table/class_name_owners.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

#include <cstdio>

namespace varnel::test {
namespace {

constexpr DISPID kReplace = 1;
constexpr DISPID kQuit = 2;
constexpr int32_t kReplacement[] = {7, 8, 9};

Variant Replacement()
{
    const SAFEARRAYBOUND bound{std::size(kReplacement), 0};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 1, &bound);
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kReplacement)); ++i)
        SafeArrayPutElement(array, &i, &kReplacement[i]);
    return Variant::AdoptArray(VT_I4, array);
}

class ArgumentReplacer final : public UntypedDispatch<RefCounted<IDispatch>> {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        return QueryOneInterface<IDispatch>(this, iid, object, {IID_IUnknown, IID_IDispatch});
    }
    HRESULT Invoke(DISPID member, const IID&, LCID, uint16_t, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   uint32_t*) override
    {
        if (member == kQuit) {
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
            return S_OK;
        }
        if (member != kReplace)
            return DISP_E_MEMBERNOTFOUND;
        if (!params || params->cArgs != 1 || !result)
            return DISP_E_BADPARAMCOUNT;
        VARIANT* argument = &params->rgvarg[0];
        VariantClear(argument);
        *argument = Replacement().Detach();
        return VariantCopy(result, argument);
    }
};

} // namespace
} // namespace varnel::test

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const auto clsid = argc == 2 ? varnel::GUID::Parse(argv[1]) : std::nullopt;
    if (!clsid) {
        std::fprintf(stderr, "usage: in_out_server {CLSID}\n");
        return 2;
    }
    const auto object = varnel::MakeObject<varnel::test::ArgumentReplacer>();
    uint32_t cookie = 0;
    if (const varnel::HRESULT hr = varnel::RegisterActiveObject(object.get(), *clsid, varnel::ACTIVEOBJECT_STRONG, &cookie);
        varnel::FAILED(hr)) {
        std::fprintf(stderr, "in_out_server: cannot register: 0x%08X\n", static_cast<unsigned>(hr));
        return 1;
    }
    // The registration claims the class name without waiting; a question sent after it on
    // the same connection is answered after it, and then every other program finds the object.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (varnel::remoting::ClassNameOwner(bus, *clsid) != bus.baseService()) {
        std::fprintf(stderr, "in_out_server: the class name is not ours\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const int status = application.exec();
    varnel::RevokeActiveObject(cookie, nullptr);
    return status;
}
