#include "Dialogs.h"

#include "Application.h"
#include "Errors.h"
#include "PictureLoader.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressDialog>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace {

// The picture dialog's preview: the selected picture scaled down to fit, and its size.
class PicturePreview : public QWidget {
public:
    explicit PicturePreview(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        canvas_ = new Canvas(picture_, this);
        canvas_->setMinimumSize(160, 160);
        canvas_->setFrameShape(QFrame::StyledPanel);
        sizeLabel_ = new QLabel(this);
        sizeLabel_->setAlignment(Qt::AlignHCenter);
        layout->addWidget(canvas_, 1);
        layout->addWidget(sizeLabel_);
    }

    // Shows `path`, or nothing when it is no picture the loader can read. A picture that a
    // helper decodes shows when it is there; choosing another file gives it up.
    void ShowFile(const QString& path) {
        loader_.Abandon();
        try {
            PictureLoad load(QFile::encodeName(path).toStdString());
            if (!load.NeedsDecoding()) {
                Show(load);
                return;
            }
            // The preview of the file chosen before is no preview of this one.
            ShowNothing();
            loader_.Start(std::move(load), [this](PictureLoad& done, std::exception_ptr error) {
                if (error) return;
                Show(done);
            });
        } catch (const std::exception&) {
            // A folder or an unreadable file simply has no preview.
            ShowNothing();
        }
    }

    // Whether a picture is on its way into the preview.
    bool Pending() const { return loader_.Pending(); }

private:
    void Show(PictureLoad& load) {
        picture_.Take(load);
        const QSize size = picture_.size();
        sizeLabel_->setText(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
        canvas_->update();
    }

    void ShowNothing() {
        picture_.Bitmap().Clear();
        sizeLabel_->clear();
        canvas_->update();
    }

private:
    class Canvas : public QFrame {
    public:
        Canvas(const TPicture& picture, QWidget* parent) : QFrame(parent), picture_(picture) {}

    protected:
        void paintEvent(QPaintEvent* event) override {
            QFrame::paintEvent(event);
            const QSize size = picture_.size();
            if (size.isEmpty()) return;
            const QRect area = contentsRect().adjusted(2, 2, -2, -2);
            // Shrink to fit, keeping the proportions; never enlarge.
            const double scale = std::min({1.0, double(area.width()) / size.width(),
                                           double(area.height()) / size.height()});
            QPainter painter(this);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.translate(area.center().x() - size.width() * scale / 2,
                              area.center().y() - size.height() * scale / 2);
            painter.scale(scale, scale);
            picture_.paint(painter, QPoint(0, 0));
        }

    private:
        const TPicture& picture_;
    };

    TPicture picture_;
    PictureLoader loader_;
    Canvas* canvas_;
    QLabel* sizeLabel_;
};

std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Qt's own filter syntax: any label, then the patterns in parentheses, blank-separated.
QStringList QtNameFilters(const std::vector<FileFilter>& filters) {
    QStringList result;
    for (const FileFilter& f : filters)
        result << QStringLiteral("%1 (%2)").arg(f.text, f.patterns.join(u' '));
    return result;
}

// Sizes at which the dialogs show their columns, places and filter texts whole; the picture
// dialog has its preview besides.
constexpr QSize kListDialogSize(900, 540);
constexpr QSize kPictureDialogSize(1000, 560);

// Widens the detail view's size, type and date columns and the side bar of places to their
// contents whenever a folder has been read, so none of them is cut.
void FitColumnsToContents(QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* sidebar = dialog.findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!tree) return;
    auto fit = [tree, sidebar, splitter] {
        for (int column = 1; column < tree->header()->count(); ++column) tree->resizeColumnToContents(column);
        if (sidebar && splitter && splitter->count() == 2) {
            const int wanted = sidebar->sizeHintForColumn(0) + sidebar->frameWidth() * 2 + 8;
            const QList<int> sizes = splitter->sizes();
            if (sizes[0] < wanted) splitter->setSizes({wanted, sizes[0] + sizes[1] - wanted});
        }
    };
    if (auto* model = qobject_cast<QFileSystemModel*>(tree->model()))
        QObject::connect(model, &QFileSystemModel::directoryLoaded, tree, fit);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, tree, fit);
    fit();
}

const std::vector<FileFilter>& LoadFilters() {
    static const std::vector<FileFilter> filters{{QStringLiteral("File List  *.lst"), {"*.lst"}}};
    return filters;
}

const std::vector<FileFilter>& SaveFilters() {
    static const std::vector<FileFilter> filters{{QStringLiteral("File List   *.lst"), {"*.lst"}}};
    return filters;
}

}  // namespace

std::vector<FileFilter> PictureFilters(const std::vector<PictureKindInfo>& kinds) {
    std::vector<FileFilter> choices;
    for (auto kind = kinds.rbegin(); kind != kinds.rend(); ++kind) {
        const QString pattern = QStringLiteral("*.") + kind->extension;
        choices.push_back({QStringLiteral("%1 (%2)").arg(kind->description, pattern), {pattern}});
    }
    if (choices.size() > 1) {
        QStringList all;
        for (const FileFilter& choice : choices) all << choice.patterns;
        choices.insert(choices.begin(),
                       {QStringLiteral("All (%1)").arg(all.join(u';')), all});
    }
    return choices;
}

QtDialogProvider::QtDialogProvider(QWidget* parent)
    : parent_(parent), pictureFilters_(PictureFilters(RegisteredPictureKinds())) {}

std::optional<QStringList> QtDialogProvider::Run(QFileDialog& dialog,
                                                 const std::vector<FileFilter>& filters,
                                                 Memory& memory) {
    // Qt's own dialog, so the preview can be added and the filter texts shown as written.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(QtNameFilters(filters));
    const QStringList qtFilters = dialog.nameFilters();
    if (memory.filterIndex < qtFilters.size()) dialog.selectNameFilter(qtFilters[memory.filterIndex]);
    // Qt squeezes runs of blanks in filter texts; put the texts back exactly (after selecting,
    // which looks the choice up by Qt's own text).
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    for (int i = 0; combo && i < combo->count() && i < int(filters.size()); ++i)
        combo->setItemText(i, filters[size_t(i)].text);
    if (!memory.file.isEmpty()) dialog.selectFile(memory.file);
    FitColumnsToContents(dialog);

    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    memory.filterIndex = combo ? combo->currentIndex()
                               : int(qtFilters.indexOf(dialog.selectedNameFilter()));
    memory.filterIndex = std::max(0, memory.filterIndex);
    memory.file = files.first();
    return files;
}

std::optional<std::vector<std::string>> QtDialogProvider::RunOpenPictures() {
    // The picture dialog must leave the process's current folder where it was.
    const QString currentFolder = QDir::currentPath();
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setSizeGripEnabled(true);
    dialog.resize(kPictureDialogSize);

    auto* preview = new PicturePreview(&dialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, &PicturePreview::ShowFile);

    const std::optional<QStringList> files = Run(dialog, pictureFilters_, opDlg_);
    QDir::setCurrent(currentFolder);
    if (!files) return std::nullopt;
    std::vector<std::string> paths;
    for (const QString& file : *files) paths.push_back(PathBytes(file));
    return paths;
}

std::optional<std::string> QtDialogProvider::RunLoadList() {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name that does not exist is accepted; the load then reports it.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.resize(kListDialogSize);
    const std::optional<QStringList> files = Run(dialog, LoadFilters(), loadDlg_);
    if (!files) return std::nullopt;
    return PathBytes(files->first());
}

std::optional<std::string> QtDialogProvider::RunSaveList() {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("lst"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.resize(kListDialogSize);
    const std::optional<QStringList> files = Run(dialog, SaveFilters(), saveDlg_);
    if (!files) return std::nullopt;
    return PathBytes(files->first());
}

void QtDialogProvider::ShowMessageBox(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok, parent_);
    box.exec();
}

void QtDialogProvider::ShowErrorBox(const QString& title, const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent_);
    box.setInformativeText(detail);
    // Texts and paths are shown as written (a "<" in a path is no markup), and can be copied.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

namespace {

// A modal progress dialog with a Cancel button, shown once the work has lasted half a second.
class DialogProgress : public ProgressReporter {
public:
    DialogProgress(QWidget* parent, const QString& label)
        : label_(label), dialog_(QString(), QStringLiteral("Отмена"), 0, 1, parent) {
        dialog_.setWindowTitle(ApplicationTitle());
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(500);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
    }

    bool Step(size_t done, size_t total) override {
        dialog_.setMaximum(int(std::min<size_t>(total, INT32_MAX)));
        dialog_.setLabelText(label_.arg(done).arg(total));
        // A modal progress dialog handles the pending events here, the Cancel button's too.
        dialog_.setValue(int(std::min<size_t>(done, INT32_MAX)));
        return !dialog_.wasCanceled();
    }

    void NextStage(const QString& label) override {
        label_ = label;
        dialog_.setValue(0);
    }

private:
    QString label_;
    QProgressDialog dialog_;
};

}  // namespace

std::unique_ptr<ProgressReporter> QtDialogProvider::StartProgress(const QString& label) {
    return std::make_unique<DialogProgress>(parent_, label);
}
