#pragma once

#include "runtime/runtime_error.h"

#include <QString>

namespace varnel::picture_file {

// Why a picture file cannot be had: a run-time error number and the reason in plain words,
// as what(). The file's name is left out: each program names it in a message of its own form.
class PictureRefused : public RuntimeError {
public:
    PictureRefused(int32_t number, const QString& reason) : RuntimeError(number, reason.toStdString()) {}
};

} // namespace varnel::picture_file
