#pragma once

#include "FakeDialogs.h"
#include "MainUnit.h"
#include "TempDir.h"

#include <QDir>

#include <memory>
#include <string>
#include <vector>

// A fresh temporary folder made the process's current folder for the fixture's lifetime,
// where the window reads its "file_list.lst".
class CurrentFolder {
public:
    CurrentFolder() : previous_(QDir::currentPath()) {
        QDir::setCurrent(QString::fromStdString(dir_.Path().string()));
    }
    ~CurrentFolder() { QDir::setCurrent(previous_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

    // The full path of `name` in the folder.
    std::string File(const std::string& name) const { return dir_.File(name); }

private:
    TempDir dir_;
    QString previous_;
};

// The main window over fake dialogs, as the program makes it (FormCreate has run).
struct WindowUnderTest {
    WindowUnderTest() {
        auto fake = std::make_unique<FakeDialogs>();
        dialogs = fake.get();
        form = std::make_unique<TForm1>(std::move(fake));
    }

    // True when the window is in the built state.
    bool Built() const {
        return !form->ui.CreateNet->isEnabled() && form->ui.NoiseBut->isEnabled() &&
               form->ui.CalcBut->isEnabled();
    }
    // True when the window is in the stale state.
    bool Stale() const {
        return form->ui.CreateNet->isEnabled() && !form->ui.NoiseBut->isEnabled() &&
               !form->ui.CalcBut->isEnabled();
    }

    FakeDialogs* dialogs = nullptr;  // owned by the window
    std::unique_ptr<TForm1> form;
};

// Turns the event loop until no picture is on its way into the window's panels (a picture
// that a helper decodes comes after the handler that asked for it); false when one still is
// after `timeoutMs`.
bool WaitForPictures(const TForm1& form, int timeoutMs = 30000);

// Writes `bytes` to `path`; false when it cannot.
bool WriteBytes(const std::string& path, const std::string& bytes);
// The whole content of `path` ("" when it cannot be read).
std::string ReadBytes(const std::string& path);
