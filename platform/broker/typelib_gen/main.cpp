#include "generation_error.h"
#include "interface_plan.h"
#include "interface_writer.h"
#include "parameter_names.h"
#include "refused_entry.h"

#include "broker/type_library.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <iostream>

// Makes the identifiers and C++ interfaces of a type library and their slot tables, so
// that the library is the one place an interface is written:
//   varnel_typelib_gen LIBRARY.json HEADER_INCLUDE_NAME OUTPUT_HEADER OUTPUT_SOURCE [NAMES...]
// where each of NAMES names a slot's arguments, as IMyImage::put_ImageData=pImageData.
namespace varnel::typelib_gen {
namespace {

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw GenerationError("cannot be read: " + file.errorString().toStdString());
    return file.readAll();
}

void WriteFile(const QString& path, const std::string& text)
{
    QFile file(path);
    // write returns -1 on an error and may accept fewer bytes than asked, so anything but the full
    // count is a failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        throw GenerationError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

int LineOf(const QByteArray& text, int offset)
{
    return static_cast<int>(text.left(offset).count('\n')) + 1;
}

// The library as the broker will read it at run time; refused here, it fails the build.
TypeLibraryData Read(const QByteArray& json)
{
    QJsonParseError error{};
    // Parsed here first because LoadTypeLibrary answers only with a library or nothing and cannot
    // say where the syntax breaks.
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw GenerationError("line " + std::to_string(LineOf(json, error.offset)) +
                              ": not JSON: " + error.errorString().toStdString());
    auto library = LoadTypeLibrary(json);
    if (!library)
        throw GenerationError(RefusedEntry(document.object()) +
                              ": the type library reader refuses it (an unknown key, a missing or "
                              "malformed value, or a clash with another entry)");
    return *library;
}

int Run(const QString& libraryPath, const std::string& headerName, const QString& headerPath,
        const QString& sourcePath, const std::vector<std::string>& parameterNames)
{
    const std::string source = QFileInfo(libraryPath).fileName().toStdString();
    try {
        LibraryPlan library = PlanLibrary(Read(ReadFile(libraryPath)));
        NameParameters(library.interfaces, parameterNames);
        WriteFile(headerPath, WriteHeader(library, source));
        WriteFile(sourcePath, WriteSource(library.interfaces, source, headerName));
    } catch (const GenerationError& error) {
        std::cerr << libraryPath.toStdString() << ": error: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace
} // namespace varnel::typelib_gen

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::cerr << "usage: varnel_typelib_gen LIBRARY.json HEADER_INCLUDE_NAME OUTPUT_HEADER OUTPUT_SOURCE "
                     "[Interface::method=name[,name...]]...\n";
        return 2;
    }
    return varnel::typelib_gen::Run(QString::fromLocal8Bit(argv[1]), argv[2], QString::fromLocal8Bit(argv[3]),
                                    QString::fromLocal8Bit(argv[4]), {argv + 5, argv + argc});
}
