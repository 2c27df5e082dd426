#include "Application.h"

#include "Dialogs.h"
#include "Errors.h"
#include "FileError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <new>

QString ApplicationTitle(const QString& programPath) {
    QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) name.truncate(dot);
    // The first character keeps its case; only the rest is lowered.
    return name.left(1) + name.mid(1).toLower();
}

QString ApplicationTitle() {
    return ApplicationTitle(QCoreApplication::applicationFilePath());
}

bool InstallQtRussian(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

QString ShownText(const QString& text) {
    if (text.size() <= kShownCharacters) return text;
    // The start gets one character fewer than the end when they cannot have as many; each
    // part gives up half a pair rather than split it.
    const qsizetype room = kShownCharacters - 1;
    qsizetype head = room / 2;
    qsizetype tail = room - head;
    if (text[head - 1].isHighSurrogate()) --head;
    if (text[text.size() - tail].isLowSurrogate()) --tail;
    return text.left(head) + QChar(0x2026) + text.right(tail);
}

QString ErrorBoxText(const std::string& message) {
    QString text = ShownText(QString::fromUtf8(message));
    if (!text.isEmpty() && text.back() > u'.') text += u'.';
    return text;
}

QString FileDetailText(const std::string& path) {
    const QString name = QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
    if (name.isEmpty()) return name;
    return ShownText(QDir::cleanPath(QFileInfo(name).absoluteFilePath()));
}

void ForFile(const std::string& path, const std::function<void()>& work) {
    try {
        work();
    } catch (const FileError&) {
        throw;
    } catch (const std::exception& e) {
        throw FileError::About(path, e);
    }
}

void RunHandler(DialogProvider& dialogs, const std::function<void()>& handler) {
    QString error;
    QString detail;
    try {
        handler();
        return;
    } catch (const FileError& e) {
        error = ErrorBoxText(e.what());
        detail = FileDetailText(e.Path());
    } catch (const PlatformError& e) {
        error = ErrorBoxText(e.what());
    } catch (const std::bad_alloc&) {
        error = ErrorBoxText(OutOfMemoryError().what());
    } catch (const std::exception& e) {
        // Not one of ours, but better shown than ending the program from inside the event loop.
        error = ErrorBoxText(e.what());
    }
    // The box runs outside the catch block, so a handler started from its event loop cannot
    // meet a half-handled exception.
    dialogs.ShowErrorBox(ApplicationTitle(), error, detail);
}
