#include "picture_file/decoder_warnings.h"

#include <atomic>

namespace varnel::picture_file {
namespace {

thread_local DecoderWarnings* active = nullptr;
// Other threads may log while a collection runs; their messages go on to this handler.
std::atomic<QtMessageHandler> previous{nullptr};

} // namespace

DecoderWarnings::DecoderWarnings()
{
    active = this;
    previous = qInstallMessageHandler(&DecoderWarnings::Handle);
}

DecoderWarnings::~DecoderWarnings()
{
    qInstallMessageHandler(previous);
    active = nullptr;
}

void DecoderWarnings::Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (active && type == QtWarningMsg && active->first_.isEmpty())
        active->first_ = message;
    previous.load()(type, context, message); // never null: Qt hands out its default handler
}

} // namespace varnel::picture_file
