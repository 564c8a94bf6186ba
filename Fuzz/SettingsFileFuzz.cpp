// The settings file read at start: any bytes read as settings or as a file the format refuses,
// and settings read are written back to a file that reads as the same settings, so that the
// first save after a start changes no value it did not mean to. The whole input is the file.
#include "CorvaneUI/Platform/JsonSettingsFormat.h"
#include "FuzzInput.h"

#include <QBuffer>

#include <cstdio>
#include <cstdlib>

using namespace corvane;

namespace {

void fail(const char *what) {
    std::fprintf(stderr, "settings file: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    QByteArray bytes(input.text().data(), static_cast<qsizetype>(input.text().size()));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    QSettings::SettingsMap settings;
    if (!ui::JsonSettingsFormat::read(file, settings))
        return 0;

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    if (!ui::JsonSettingsFormat::write(out, settings))
        fail("settings read could not be written");
    out.close();
    QBuffer back(&written);
    back.open(QIODevice::ReadOnly);
    QSettings::SettingsMap again;
    if (!ui::JsonSettingsFormat::read(back, again))
        fail("the file written does not read");
    if (again != settings)
        fail("the file written reads as other settings");
    return 0;
}
