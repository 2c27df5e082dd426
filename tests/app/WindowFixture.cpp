/*
 * Whole-file binary write and read for the window tests, plus a wait that turns the event loop
 * until neither picture panel has a picture pending.
 */
#include "WindowFixture.h"

#include <QTest>

#include <fstream>
#include <iterator>

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return out.good();
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WaitForPictures(const TForm1& form, int timeoutMs) {
    return QTest::qWaitFor([&] { return !form.ui.Image->Pending() && !form.ui.ResultIm->Pending(); },
                           timeoutMs);
}
