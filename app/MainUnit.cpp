#include "MainUnit.h"

#include "AboutMain.h"
#include "Application.h"
#include "DecisionForm.h"
#include "Errors.h"
#include "Fonts.h"
#include "GroupBoxFrame.h"
#include "ImageVectors.h"
#include "ListFile.h"
#include "NetBuild.h"
#include "Noise.h"
#include "StoreBudget.h"
#include "SweepForm.h"

#include <QAbstractItemView>
#include <QByteArray>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPalette>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTextCursor>

#include <algorithm>
#include <initializer_list>

namespace {

const char* const kStartupList = "file_list.lst";

// Refusal of a build that would store nothing.
const QString kEmptyListText =
    QStringLiteral("Список эталонов пуст: добавьте фотографии, чтобы построить сеть");

// The two stages of a build in its progress dialog.
const QString kSizingText = QStringLiteral("Построение сети, шаг 1 из 2: размеры изображений, %1 из %2");
const QString kStoringText = QStringLiteral("Построение сети, шаг 2 из 2: запоминание изображений, %1 из %2");

// A build stopped by the user.
const QString kCancelledText = QStringLiteral("Построение сети прервано: сеть не построена");

// Why the explanation of the last search is empty.
const QString kListChangedText = QStringLiteral(
    "Список эталонов изменился, и прежний поиск к нему больше не относится: постройте сеть заново и "
    "выполните поиск.");
const QString kNetBuiltText =
    QStringLiteral("Сеть построена заново: выполните поиск, чтобы увидеть, как она нашла ответ.");

// How many of each code position's largest bins a search keeps for the explanation.
constexpr int32_t kKeptBins = 8;

// Entries are byte strings; an item keeps the bytes and shows them decoded as well as it can.
constexpr int kEntryRole = Qt::UserRole;

QListWidgetItem* MakeItem(const std::string& entry) {
    const QByteArray bytes(entry.data(), qsizetype(entry.size()));
    // Entries of a list file are at most 4096 bytes, but what one shows is cut further: no
    // entry costs the list more than a line of ShownText to lay out.
    auto* item = new QListWidgetItem(ShownText(QString::fromUtf8(bytes)));
    item->setData(kEntryRole, bytes);
    // A long path is cut in the middle in the list; the whole of it (up to kShownCharacters)
    // shows as a tooltip.
    item->setToolTip(item->text());
    return item;
}

// Reads a list file; an error names the file in the box.
std::vector<std::string> ReadList(const std::string& path) {
    std::vector<std::string> entries;
    ForFile(path, [&] { entries = LoadListFile(path); });
    return entries;
}

// Draws the list's entries no wider than the list, so a long one is cut (where the list's elide
// mode says) instead of running off to the right.
class FitWidthDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            size.setWidth(std::min(size.width(), view->viewport()->width()));
        return size;
    }
};

// count x N with the 32-bit wrap-around of the report's arithmetic.
int32_t WrappedProduct(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace

QStringList NetReport(const NetParams& built, int32_t count) {
    return {QStringLiteral("Размер изоб.: %1x%2").arg(built.widthBound).arg(built.heightBound),
            QStringLiteral("Количество изоб.:%1").arg(count),
            QStringLiteral("Линейный разм.:%1 (*байт)").arg(built.N),
            QStringLiteral("Общий объем запомненной памяти: %1 байт").arg(WrappedProduct(count, built.N))};
}

TForm1::TForm1(std::unique_ptr<DialogProvider> dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(std::move(dialogs)) {
    ui.setupUi(this);
    if (!dialogs_) dialogs_ = std::make_unique<QtDialogProvider>(this);
    move(8, 112);
    ApplyLook();

    connect(ui.AddBut, &QPushButton::clicked, this, [this] { Run(&TForm1::AddButClick); });
    connect(ui.DelBut, &QPushButton::clicked, this, [this] { Run(&TForm1::DelButClick); });
    connect(ui.NoiseBut, &QPushButton::clicked, this, [this] { Run(&TForm1::NoiseButClick); });
    connect(ui.LoadBut, &QPushButton::clicked, this, [this] { Run(&TForm1::LoadButClick); });
    connect(ui.SaveBut, &QPushButton::clicked, this, [this] { Run(&TForm1::SaveButClick); });
    connect(ui.CreateNet, &QPushButton::clicked, this, [this] { Run(&TForm1::CreateNetClick); });
    connect(ui.CalcBut, &QPushButton::clicked, this, [this] { Run(&TForm1::CalcButClick); });
    connect(ui.Button1, &QPushButton::clicked, this, [this] { Run(&TForm1::Button1Click); });
    connect(ui.Button2, &QPushButton::clicked, this, [this] { Run(&TForm1::Button2Click); });
    connect(ui.WhyBut, &QPushButton::clicked, this, [this] { Run(&TForm1::WhyButClick); });
    connect(ui.SweepBut, &QPushButton::clicked, this, [this] { Run(&TForm1::SweepButClick); });
    // Only the user's choices reach FileLBClick: programmatic changes block the list's signals.
    connect(ui.FileLB, &QListWidget::itemSelectionChanged, this, &TForm1::FileLBSelectionChanged);
    connect(ui.FileLB, &QListWidget::itemClicked, this, &TForm1::FileLBItemClicked);
    ui.FileLB->viewport()->installEventFilter(this);
    // A window of its own, owned by this one; empty until a search runs.
    DecisionForm = new TDecisionForm(this);
    SweepForm = new TSweepForm(this);

    Run(&TForm1::FormCreate);
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::ApplyLook() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setFont(WindowFont(11));

    const QFont title = WindowFont(19, QFont::Bold);
    for (QWidget* w : std::initializer_list<QWidget*>{ui.Label1, ui.Label2, ui.Label3, ui.GroupBox1,
                                                      ui.patGB, ui.resGB, ui.CalcBut})
        w->setFont(title);
    // The column titles take the size of their text, as their left and top stay.
    for (QLabel* label : {ui.Label1, ui.Label2, ui.Label3}) label->adjustSize();
    const QFont buttons = WindowFont(13, QFont::Bold);
    for (QWidget* w : {ui.AddBut, ui.DelBut, ui.SaveBut, ui.LoadBut, ui.CreateNet})
        w->setFont(buttons);
    ui.Button2->setFont(WindowFont(11, QFont::Bold));
    ui.WhyBut->setFont(WindowFont(11, QFont::Bold));
    ui.FileLB->setFont(SerifFont(9, QFont::Bold));
    // Full paths differ at their ends: keep the file name in sight.
    ui.FileLB->setTextElideMode(Qt::ElideMiddle);
    ui.FileLB->setItemDelegate(new FitWidthDelegate(ui.FileLB));
    // NoiseSE and NoiseBut take the group box's font.
    ui.GroupBox2->setFont(buttons);
    // The report's longest lines (100001 pictures of the largest size) fit the area only in
    // the narrow face of the window's font.
    ui.Memo->setFont(NarrowWindowFont(11));

    // The report reads as plain text on the window.
    QPalette memo = ui.Memo->palette();
    memo.setColor(QPalette::Base, memo.color(QPalette::Button));
    ui.Memo->setPalette(memo);
    // The report's lines take the whole of the small area, without the usual inner margin.
    ui.Memo->document()->setDocumentMargin(0);

    // The result box's caption is emptied at every choice and noise; its frame stays in line
    // with the input box's.
    KeepFrameWithoutTitle(ui.resGB);
}

void TForm1::Run(void (TForm1::*handler)()) {
    RunHandler(*dialogs_, [this, handler] { (this->*handler)(); });
}

// ---- States ----

void TForm1::ShowNetBuilt() {
    netBuilt_ = true;
    ui.CreateNet->setEnabled(false);
    EnableSteps();
    ForgetSearch(kNetBuiltText);
    ui.SweepBut->setEnabled(true);
    SweepForm->ShowList(builtEntries_, Net->Q());
}

void TForm1::ShowNetStale() {
    netBuilt_ = false;
    ui.CreateNet->setEnabled(true);
    EnableSteps();
    // A run on the old list stops, keeping the levels it finished.
    ui.SweepBut->setEnabled(false);
    SweepForm->ShowList(nullptr);
    // The numbers of the list the query and the panel were made from are no longer the list's.
    panelOrigin_.oldList = true;
    queryOrigin_.oldList = true;
    // So is the number of a picture chosen before the change and still on its way.
    if (ui.Image->Pending()) choiceOnOldList_ = true;
    ForgetSearch(kListChangedText);
}

void TForm1::EnableSteps() {
    // Both need the chosen picture: the noise lands on it, the search compares with its number.
    const bool ready = netBuilt_ && !ui.Image->Pending();
    ui.NoiseBut->setEnabled(ready);
    ui.CalcBut->setEnabled(ready);
}

void TForm1::ShowPicture(TPictureView& view, const std::string& path, std::function<void()> then) {
    // An error names the file in the box, whether it comes at once or from the decoding.
    ForFile(path, [&] {
        view.Load(
            path,
            [this, then = std::move(then)] {
                if (then) RunHandler(*dialogs_, then);
                EnableSteps();
            },
            [this, path](std::exception_ptr error) {
                EnableSteps();
                RunHandler(*dialogs_,
                           [&] { ForFile(path, [&] { std::rethrow_exception(error); }); });
            });
    });
}

void TForm1::KeepSearch(std::shared_ptr<const TLastSearch> search) {
    LastSearch = std::move(search);
    ui.WhyBut->setEnabled(true);
    DecisionForm->ShowSearch(LastSearch);
}

void TForm1::ForgetSearch(const QString& why) {
    LastSearch.reset();
    ui.WhyBut->setEnabled(false);
    DecisionForm->ShowNoSearch(why);
}

// ---- The list ----

std::vector<std::string> TForm1::Entries() const {
    std::vector<std::string> entries;
    entries.reserve(size_t(ui.FileLB->count()));
    for (int i = 0; i < ui.FileLB->count(); ++i) entries.push_back(Entry(i));
    return entries;
}

std::string TForm1::Entry(int32_t index) const {
    if (index < 0 || index >= ui.FileLB->count()) throw ListIndexError(index);
    return ui.FileLB->item(index)->data(kEntryRole).toByteArray().toStdString();
}

int32_t TForm1::SelectedIndex() const {
    const QList<QListWidgetItem*> selected = ui.FileLB->selectedItems();
    return selected.isEmpty() ? -1 : ui.FileLB->row(selected.first());
}

void TForm1::SetEntries(const std::vector<std::string>& entries) {
    const QSignalBlocker blocker(ui.FileLB);
    ui.FileLB->clear();
    for (const std::string& entry : entries) ui.FileLB->addItem(MakeItem(entry));
    ui.FileLB->selectionModel()->clear();
}

void TForm1::AppendEntry(const std::string& entry) {
    const QSignalBlocker blocker(ui.FileLB);
    ui.FileLB->addItem(MakeItem(entry));
}

void TForm1::FileLBSelectionChanged() {
    selectionChangedSincePress_ = true;
    // Also when the user's Ctrl+click or Ctrl+Space leaves nothing selected: FileLBClick then
    // fails on position -1, as a choice of no entry does.
    Run(&TForm1::FileLBClick);
}

void TForm1::FileLBItemClicked(QListWidgetItem* item) {
    // A click whose press or release changed the selection has run FileLBClick already.
    if (!selectionChangedSincePress_ && item && item->isSelected()) Run(&TForm1::FileLBClick);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui.FileLB->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // A press beside the entries would clear the selection; the list keeps it instead, since
        // only a click on an entry (or Ctrl+click, to leave none) is a choice.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (!ui.FileLB->indexAt(at).isValid()) return true;
        if (event->type() == QEvent::MouseButtonPress) selectionChangedSincePress_ = false;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Start and end ----

void TForm1::FormCreate() {
    Net = std::make_unique<TPrecKelv>();
    SetEntries(ReadList(kStartupList));
}

void TForm1::FormDestroy() {
    Net.reset();
}

void TForm1::WhyButClick() {
    DecisionForm->show();
    DecisionForm->raise();
    DecisionForm->activateWindow();
}

void TForm1::SweepButClick() {
    SweepForm->show();
    SweepForm->raise();
    SweepForm->activateWindow();
}

void TForm1::Button1Click() {
    // Owned by the window and kept, hidden, after it closes.
    auto* about = new TAboutForm(this);
    about->exec();
}

// ---- List operations ----

void TForm1::AddButClick() {
    const std::optional<std::vector<std::string>> files = dialogs_->RunOpenPictures();
    if (!files) return;
    for (const std::string& file : *files) AppendEntry(file);
    ShowNetStale();
}

void TForm1::DelButClick() {
    const int32_t index = SelectedIndex();
    if (index < 0) return;
    {
        const QSignalBlocker blocker(ui.FileLB);
        delete ui.FileLB->takeItem(index);
        ui.FileLB->selectionModel()->clear();
    }
    ShowNetStale();
}

void TForm1::Button2Click() {
    SetEntries({});
    ShowNetStale();
}

void TForm1::LoadButClick() {
    const std::optional<std::string> path = dialogs_->RunLoadList();
    if (!path) return;
    // Read first: a file that cannot be read leaves the list as it was.
    SetEntries(ReadList(*path));
    // Relative entries name files beside the list, so they are looked for in its folder.
    QDir::setCurrent(QFileInfo(QFile::decodeName(QByteArray::fromStdString(*path))).absolutePath());
    ShowNetStale();
}

void TForm1::SaveButClick() {
    const std::optional<std::string> path = dialogs_->RunSaveList();
    if (!path) return;
    // Load reads the entries relative to the list's own folder, so they are written from it.
    const QString current = QDir::currentPath();
    const QString folder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(*path))).absolutePath();
    std::vector<std::string> entries = Entries();
    for (std::string& entry : entries)
        entry = EntryForListIn(entry, QFile::encodeName(current).toStdString(), QFile::encodeName(folder).toStdString());
    ForFile(*path, [&] { SaveListFile(*path, entries); });
}

// ---- Build, noise and search ----

void TForm1::CreateNetClick() {
    const std::vector<std::string> entries = Entries();
    if (entries.empty()) {
        dialogs_->ShowMessageBox(kEmptyListText);
        return;
    }
    // An overlong list is refused at once, not after every picture has been read.
    CheckPictureCount(entries.size());
    // Every picture is read twice, once in each stage: for the bounds, then for its vector. Each
    // stage counts the pictures once, under its own name.
    const std::unique_ptr<ProgressReporter> progress = dialogs_->StartProgress(kSizingText);
    NetParams built;
    try {
        // A picture that fails comes out as an error that names it (ListedPictureError), so that
        // in a long list the box says which one.
        BuildStage shown = BuildStage::Sizing;
        built = BuildNet(entries, *Net, [&progress, &shown](BuildStage stage, size_t done, size_t total) {
            if (stage != shown) progress->NextStage(stage == BuildStage::Sizing ? kSizingText : kStoringText);
            shown = stage;
            return progress->Step(done, total);
        });
    } catch (const BuildCancelledError&) {
        // Like a build that fails: the window stays stale and the report stays as it was.
        dialogs_->ShowMessageBox(kCancelledText);
        return;
    }
    builtEntries_ = std::make_shared<const std::vector<std::string>>(entries);
    widthBound_ = built.widthBound;
    heightBound_ = built.heightBound;
    ui.Memo->clear();
    for (const QString& line : NetReport(built, ui.FileLB->count())) ui.Memo->appendPlainText(line);
    // The report reads from its first line.
    ui.Memo->moveCursor(QTextCursor::Start);
    ShowNetBuilt();
}

void TForm1::FileLBClick() {
    // A picture still on its way for an earlier choice is not wanted any more.
    ui.Image->Abandon();
    EnableSteps();
    const int32_t index = SelectedIndex();
    const std::string path = Entry(index);
    choiceOnOldList_ = false;
    // The rest of the choice is made once the picture is in the panel: at once for a BMP, when
    // its helper has decoded it for another kind. Until then the panel shows the picture chosen
    // before, and noise and search wait; a picture that fails changes nothing.
    ShowPicture(*ui.Image, path, [this, index] {
        panelOrigin_ = QueryOrigin{index, {}, choiceOnOldList_};
        SelectedPhoto = index;
        ui.patGB->setTitle(QStringLiteral("Фотография №%1").arg(index));
        ui.ResultIm->Abandon();
        ui.ResultIm->hide();
        ui.resGB->setTitle(QString());
    });
    EnableSteps();
}

void TForm1::NoiseButClick() {
    // Its button waits for the chosen picture; so does a call of the handler.
    if (ui.Image->Pending()) return;
    // A panel that holds no bitmap gets an empty one here and shows nothing from now on.
    TBitmap& bitmap = ui.Image->Picture().Bitmap();
    MarBitmap(256, ui.NoiseSE->Value(), bitmap);
    // The rows were changed in place, which the panel does not notice by itself.
    ui.Image->repaint();
    // What the query is made of, for the explanation of the searches on it.
    queryPicture_ = ui.Image->Picture().ToImage();
    panelOrigin_.noise.push_back(ui.NoiseSE->Value());
    queryOrigin_ = panelOrigin_;
    int32_t n = 0, q = 0, plannedCount = 0, count = 0;
    Net->GetParams(n, q, plannedCount, count);
    InputVector.Release();
    DataFromIm(bitmap, n, InputVector);
    ui.ResultIm->Abandon();
    ui.ResultIm->hide();
    ui.resGB->setTitle(QString());
}

void TForm1::CalcButClick() {
    // The answer is compared with the chosen picture's number, which is set when it has come.
    if (ui.Image->Pending()) return;
    int32_t n = 0, q = 0, plannedCount = 0, count = 0;
    Net->GetParams(n, q, plannedCount, count);
    // The search reads N elements of the query; a shorter one means no noise step since the
    // last build, which is what the button's hint asks for.
    if (InputVector.Length() < n) {
        dialogs_->ShowMessageBox(ui.CalcBut->toolTip());
        return;
    }
    // One search gives the answer and the whole decision behind it, with the bins of the winning
    // digits and of the chosen picture's digits laid open for the explanation.
    TDecision::Opening open;
    open.winners = true;
    open.pictures = {SelectedPhoto};
    auto search = std::make_shared<TLastSearch>();
    search->decision = Net->Decide(InputVector, kKeptBins, open);
    search->chosen = SelectedPhoto;
    search->entries = builtEntries_;
    search->query = queryPicture_;
    search->origin = queryOrigin_;
    search->widthBound = widthBound_;
    search->heightBound = heightBound_;
    const int32_t k = search->decision.index;
    KeepSearch(std::move(search));
    // The picture of an earlier search still on its way is not wanted any more.
    ui.ResultIm->Abandon();
    if (k == SelectedPhoto) {
        ui.ResultIm->show();
        ui.resGB->setTitle(QStringLiteral("Фотография №%1").arg(k));
        ShowPicture(*ui.ResultIm, Entry(k), {});
    } else {
        ui.resGB->setTitle(QStringLiteral("Фотография не найдена!%1").arg(k));
        if (k >= ui.FileLB->count()) {
            ui.ResultIm->hide();
        } else {
            // Shown once its picture is there.
            ShowPicture(*ui.ResultIm, Entry(k), [this] { ui.ResultIm->show(); });
        }
    }
}
